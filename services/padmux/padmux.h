#pragma once
// Padmux's exchange with the 144 seat consoles: one receive thread per console
// port (33100 + n) answers every datagram "Ok" and writes what a status
// datagram reports into that console's record of VotingPanels (Parse); the
// 500 ms tick ages the records, sends the commands the Server leaves in the
// block and counts the consoles (Tick). The form only wires the tray to this.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

#include "link/panels.h"
#include "runtime/os/udp_port.h"
#include "link/udp_thread.h"

namespace rudivi::padmux {

constexpr int ConsoleBasePort = kSystemConsoleBasePort;
static_assert(link::ConsoleCount == kSystemConsoleCount);
constexpr int ConsoleBroadcastPort = 30303;
constexpr int TimerInterval = 500; // ms
// ErrorDetail of error 3: two ticks of silence.
constexpr int SilenceDetail = 2 * TimerInterval;

struct TConsoleCounts {
    int Found = 0;     // alive
    int WithCards = 0; // alive with a card inserted
    int Lost = 0;      // heard once and silent now
    bool operator==(const TConsoleCounts&) const = default;
};

// The tray menu's three counter captions, rewritten only when a count changes
// (the last shown values start at -1, so the first tick shows them).
class TTrayCounters {
public:
    // True when any caption must be rewritten.
    bool Update(const TConsoleCounts& counts);
    QString FoundCaption() const;     // "Найдено\t" + found
    QString WithCardsCaption() const; // "С картами\t" + with cards
    QString LostCaption() const;      // "Потеряно\t" + lost

private:
    int FFound = -1;
    int FWithCards = -1;
    int FLost = -1;
};

// What Padmux needs from the machine's network set-up.
struct TNetwork {
    // The directed broadcast address of every local IPv4 interface.
    std::function<std::vector<std::string>()> LocalBroadcasts;
    // The directed broadcast address of the local subnet holding an address,
    // "255.255.255.255" when no local interface holds it.
    std::function<std::string(const std::string&)> BroadcastAddrFor;
};

struct TPadmuxOptions {
    std::string BindAddress = "0.0.0.0";
    int BasePort = ConsoleBasePort;
    int BroadcastPort = ConsoleBroadcastPort;
    // A record or header lock not taken within this is skipped this round.
    std::chrono::milliseconds LockLimit = link::DefaultLockLimit;
    // Where notes about stuck locks and odd commands go (stderr by default).
    std::function<void(const QString&)> Log;
};

// The start-up "?": one datagram to port `port` of every local broadcast
// address, each from a fresh socket with broadcast enabled.
void StartMessage(const TNetwork& network, int port = ConsoleBroadcastPort);

class TPadmuxServer {
public:
    TPadmuxServer(link::TPanelsBlock& block, TNetwork network, TPadmuxOptions options = {});
    ~TPadmuxServer();
    TPadmuxServer(const TPadmuxServer&) = delete;
    TPadmuxServer& operator=(const TPadmuxServer&) = delete;

    // Start-up: the initial block, the 144 receive threads (a port that is
    // taken is logged, and tried again by the tick).
    void InitialiseBlock();
    void CreateThreads();

    // The monitor hook of every console socket (runs in that console's thread).
    void Parse(int console, bool writing, const char* data, std::size_t length, const link::TUdpPeer& from);

    // One 500 ms tick. Returns the counts it made.
    TConsoleCounts Tick();

    // The broadcast target ("" until the first console is heard) and whether
    // the broadcast socket exists (the tray shows the target once it does).
    std::string BroadcastTarget() const;
    bool HasBroadcastSocket() const { return FBroadcastSock >= 0; }

    // Shutdown: ask every thread to end, wait for each, free the broadcast socket.
    void FreeServer();

private:
    struct TConsole;

    std::unique_ptr<link::TUDPthread> ConsoleThread(int console);
    // A console port another process still held when it was bound (an
    // earlier Padmux that is still ending) is bound again each tick, so that
    // console is heard as soon as the port is free rather than never.
    void BindFreedPorts();
    // The console's Unbound byte in the block, which tells the Server that
    // the console cannot be heard for want of its port.
    void MarkUnbound(int n, bool unbound);
    void TickBroadcastCommand();
    void TickConsole(int n, TConsoleCounts& counts);
    void EnsureBroadcastSocket();
    void SendToConsole(int n, std::string_view text);
    bool TakeRecord(int n);
    void NoteStuck(std::atomic<bool>& noted, const QString& what);
    void Log(const QString& text) const;

    link::TPanelsBlock& FBlock;
    TNetwork FNetwork;
    TPadmuxOptions FOptions;
    std::vector<std::unique_ptr<TConsole>> FConsoles;
    std::vector<std::unique_ptr<link::TUDPthread>> FThreads;

    mutable std::mutex FTargetLock;
    std::string FBroadcastTarget;
    std::atomic<bool> FTargetKnown {false};
    int FBroadcastSock = -1;
    std::atomic<bool> FHeaderStuck {false};
};

} // namespace rudivi::padmux
