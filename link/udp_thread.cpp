#include "link/udp_thread.h"

#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace rudivi::link {

namespace {

// Large enough for the largest UDP payload, so nothing that arrives is cut.
constexpr std::size_t ReceiveBufferSize = 65536;
constexpr char OkAnswer[] = {'O', 'k'};

} // namespace

TUdpPeer TUdpPeer::FromText(const std::string& address, int port)
{
    TUdpPeer peer;
    peer.Addr.sin_family = AF_INET;
    peer.Addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &peer.Addr.sin_addr) != 1)
        peer.Addr.sin_family = AF_UNSPEC;
    return peer;
}

std::string TUdpPeer::AddressText() const
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &Addr.sin_addr, text, sizeof text);
    return text;
}

int TUdpPeer::Port() const
{
    return ntohs(Addr.sin_port);
}

TUDPthread::TUDPthread(const std::string& addr, int port, bool ok, TUdpMonitor monitor)
    : FAddr(addr.empty() ? "0.0.0.0" : addr)
    , FPort(port)
    , FOk(ok)
    , FMonitor(std::move(monitor))
{
    FSock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    FWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FSock >= 0) {
        const int on = 1;
        setsockopt(FSock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    // The bind is the thread's first step; done here, before the thread runs,
    // so that Bound() is settled as soon as the object exists.
    const TUdpPeer local = TUdpPeer::FromText(FAddr, FPort);
    if (FSock >= 0 && FWake >= 0 && local.IsSet()
        && bind(FSock, reinterpret_cast<const sockaddr*>(&local.Addr), sizeof local.Addr) == 0) {
        sockaddr_in bound {};
        socklen_t len = sizeof bound;
        getsockname(FSock, reinterpret_cast<sockaddr*>(&bound), &len);
        FLocalPort = ntohs(bound.sin_port);
        FBound = true;
    }
    FThread = std::thread([this] { Execute(); });
}

TUDPthread::~TUDPthread()
{
    Terminate();
    WaitFor();
    if (FSock >= 0)
        close(FSock);
    if (FWake >= 0)
        close(FWake);
}

void TUDPthread::Terminate()
{
    FTerminated.store(true);
    if (FWake >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(FWake, &one, sizeof one);
    }
}

void TUDPthread::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

bool TUDPthread::SendTo(const TUdpPeer& peer, const char* data, std::size_t length)
{
    if (FSock < 0 || !peer.IsSet())
        return false;
    if (FMonitor)
        FMonitor(*this, true, data, length, peer);
    const ssize_t sent = sendto(FSock, data, length, 0, reinterpret_cast<const sockaddr*>(&peer.Addr),
                                sizeof peer.Addr);
    return sent == static_cast<ssize_t>(length);
}

void TUDPthread::Execute()
{
    if (!FBound)
        return;
    std::vector<char> buffer(ReceiveBufferSize);
    pollfd fds[2] = {{FSock, POLLIN, 0}, {FWake, POLLIN, 0}};
    while (!FTerminated.load()) {
        // Waits for a datagram or a stop request; the stop request wakes the
        // wait at once, so ending never waits for a receive time-out.
        const int ready = poll(fds, 2, -1);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && (fds[0].revents & POLLIN))
            Receive(buffer.data(), buffer.size());
    }
}

void TUDPthread::Receive(char* buffer, std::size_t size)
{
    TUdpPeer peer;
    socklen_t len = sizeof peer.Addr;
    const ssize_t n = recvfrom(FSock, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&peer.Addr), &len);
    if (n < 0)
        return; // receive errors are ignored
    if (FMonitor)
        FMonitor(*this, false, buffer, static_cast<std::size_t>(n), peer);
    if (FOk)
        SendTo(peer, OkAnswer, sizeof OkAnswer);
}

} // namespace rudivi::link
