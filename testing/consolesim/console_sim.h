#pragma once
// A simulated hall of seat consoles for tests and benchmarks. Each console
// played has a UDP socket of its own on loopback (or a hall address) and sends
// 20-byte status datagrams to Padmux's port for it (33100 + n); one receiver
// thread records every datagram that comes back to any console ("Ok", command
// texts, "ping") and, on the broadcast port 30303, what Padmux sends to all
// ("?" and broadcast commands).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/panels.h"

namespace rudivi::testing {

// Console number for datagrams that came to the broadcast port.
constexpr int BroadcastListener = -1;
constexpr int PadmuxBasePort = 33100;
constexpr int ConsoleBroadcastPort = 30303;

struct TReceivedDatagram {
    int Console;          // 0..143, or BroadcastListener
    std::string Data;
    std::chrono::steady_clock::time_point At;
};

class TConsoleSim {
public:
    struct Options {
        std::string PadmuxAddress = "127.0.0.1";
        int BasePort = PadmuxBasePort;
        // The consoles' own address; Padmux answers to it.
        std::string LocalAddress = "127.0.0.1";
        // Listen on the broadcast port (0.0.0.0:30303) as well.
        bool ListenBroadcast = true;
        // Keep every received datagram (off: only the per-text counts).
        bool KeepDatagrams = true;
    };

    TConsoleSim();
    explicit TConsoleSim(Options options);
    ~TConsoleSim();
    TConsoleSim(const TConsoleSim&) = delete;
    TConsoleSim& operator=(const TConsoleSim&) = delete;

    // The status a console sends next; tests change it freely.
    link::TPanelStatus& Status(int console);

    // Sends the console's status once; with `advance` its counter counts up
    // by one afterwards, as a real console's does.
    bool Send(int console, bool advance = true);
    // Sends any bytes from the console's socket (short or foreign datagrams).
    bool SendRaw(int console, const std::string& bytes);
    // Sends every console in `consoles` once per `interval` until `duration`
    // has passed (interval 0: as fast as possible). Returns datagrams sent.
    std::uint64_t SendAtRate(const std::vector<int>& consoles, std::chrono::microseconds interval,
                             std::chrono::milliseconds duration);

    // Waits until `ready` holds for what was received, or `limit` passes.
    bool WaitUntil(const std::function<bool(const TConsoleSim&)>& ready,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // How many datagrams with exactly `text` a console (or the broadcast
    // listener) received.
    std::uint64_t Count(int console, const std::string& text) const;
    // Waits until Padmux has answered "Ok" to `times` more statuses of each
    // of the consoles 0..consoles-1 than when called, or `limit` passes: the
    // statuses they hold now have been heard.
    bool WaitUntilHeard(int consoles, std::uint64_t times, std::chrono::milliseconds limit) const;
    // Every datagram received, in order (when KeepDatagrams is set).
    std::vector<TReceivedDatagram> Received() const;
    std::vector<std::string> ReceivedBy(int console) const;
    void ClearReceived();

    // The local port of a console's socket (it is opened on first use).
    int LocalPort(int console);

    // Called in the receiver thread for every datagram received, under the
    // lock of what was received (so it must not call back into the
    // simulator); an empty hook removes it, after which no call is running.
    using TReceiveHook = std::function<void(int console, const std::string& data)>;
    void SetReceiveHook(TReceiveHook hook);

private:
    int SocketFor(int console);
    void ReceiveLoop();
    void Record(int console, std::string data);

    Options FOptions;
    mutable std::mutex FSocketsLock;
    std::map<int, int> FSockets;   // console -> socket
    std::map<int, link::TPanelStatus> FStatus;
    int FWake = -1;
    int FBroadcastSock = -1;
    bool FStop = false;
    std::thread FReceiver;

    mutable std::mutex FLock;
    mutable std::condition_variable FArrived;
    std::vector<TReceivedDatagram> FReceived;
    std::map<std::pair<int, std::string>, std::uint64_t> FCounts;
    TReceiveHook FHook;
};

// A hall of consoles that keep sending their status from a thread of their
// own, as real consoles do, so that Padmux hears each of them alive whenever
// the Server reads. Statuses change under the sender's lock (With).
class TConsoleHall {
public:
    TConsoleHall(TConsoleSim& sim, int consoles, std::chrono::milliseconds interval = std::chrono::milliseconds(300));
    ~TConsoleHall();
    TConsoleHall(const TConsoleHall&) = delete;
    TConsoleHall& operator=(const TConsoleHall&) = delete;

    // A console's socket is opened on its first send, on a port that is
    // none of the system's fixed ones (so never one of Padmux's).
    void Start();
    void Stop();
    // Changes the statuses between two rounds.
    void With(const std::function<void(TConsoleSim&)>& change);

private:
    TConsoleSim& FSim;
    int FConsoles;
    std::chrono::milliseconds FInterval;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FSender;
};

} // namespace rudivi::testing
