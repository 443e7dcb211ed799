#pragma once
// TUDPthread: a thread that owns one UDP socket bound to a port, receives the
// datagrams that arrive on it and, when asked to, answers each one with "Ok".
// The owner sees every datagram through the monitor hook, which runs inside
// the thread; the hook also sees what the socket sends (Writing set), which
// hooks normally ignore. The Server answers discovery with one, Padmux keeps
// one per console port.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>

namespace rudivi::link {

// An IPv4 address and port, as a datagram's sender or a send's target.
struct TUdpPeer {
    sockaddr_in Addr {};

    static TUdpPeer FromText(const std::string& address, int port);
    std::string AddressText() const;
    int Port() const;
    bool IsSet() const { return Addr.sin_family == AF_INET; }
};

class TUDPthread;

// Called in the receiving thread for every datagram received (Writing false)
// and for every datagram sent through the socket (Writing true). Data holds
// exactly Length bytes: what arrived, nothing more.
using TUdpMonitor = std::function<void(TUDPthread& Sender, bool Writing, const char* Data,
                                       std::size_t Length, const TUdpPeer& Peer)>;

class TUDPthread {
public:
    // Binds to addr ("0.0.0.0" when empty) and port and starts receiving at
    // once. When the bind fails the thread ends at once without a report.
    TUDPthread(const std::string& addr, int port, bool ok, TUdpMonitor monitor = {});
    // Stops the thread (terminate, wait) and then closes the socket.
    ~TUDPthread();
    TUDPthread(const TUDPthread&) = delete;
    TUDPthread& operator=(const TUDPthread&) = delete;

    // Asks the thread to end without waiting; WaitFor waits until it has.
    void Terminate();
    void WaitFor();

    // Sends one datagram through this socket (so it leaves from its port).
    // Returns false when the send failed; callers may ignore that.
    bool SendTo(const TUdpPeer& peer, const char* data, std::size_t length);

    int Sock() const { return FSock; }
    bool Bound() const { return FBound; }
    // The port the socket is bound to (the one asked for, or the one the
    // system chose for port 0); 0 when the bind failed.
    int LocalPort() const { return FLocalPort; }

private:
    void Execute();
    // Hooks each datagram of a batch, then answers them "Ok" when asked to.
    void Deliver(mmsghdr* msgs, TUdpPeer* peers, std::size_t count);

    int FSock = -1;
    std::string FAddr;
    int FPort;
    bool FOk;
    bool FBound = false;
    int FLocalPort = 0;
    TUdpMonitor FMonitor;
    std::atomic<bool> FTerminated {false};
    std::thread FThread;
};

} // namespace rudivi::link
