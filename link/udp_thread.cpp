#include "link/udp_thread.h"

#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace rudivi::link {

namespace {

// Large enough for the largest UDP payload, so nothing that arrives is cut.
constexpr std::size_t ReceiveBufferSize = 65536;
// Datagrams read by one receive call at most.
constexpr std::size_t ReceiveBatch = 16;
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
    if (FSock >= 0) {
        const int on = 1;
        setsockopt(FSock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    // The bind is the thread's first step; done here, before the thread runs,
    // so that Bound() is settled as soon as the object exists.
    const TUdpPeer local = TUdpPeer::FromText(FAddr, FPort);
    if (FSock >= 0 && local.IsSet()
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
}

void TUDPthread::Terminate()
{
    FTerminated.store(true);
    // Ends a receive that waits: the socket's receiving side is shut (the
    // kernel answers "not connected" for a datagram socket, and still wakes
    // the waiting receive); sending through the socket goes on working.
    if (FSock >= 0)
        shutdown(FSock, SHUT_RD);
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
    // The datagrams waiting are read in one call, the wait for the first of
    // them included; Terminate shuts the socket's receiving side, which ends
    // that wait at once.
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<iovec> iovs(ReceiveBatch);
    std::vector<TUdpPeer> peers(ReceiveBatch);
    std::vector<mmsghdr> msgs(ReceiveBatch);
    for (std::size_t i = 0; i < ReceiveBatch; ++i) {
        // Not filled: a slot's pages are touched only by what arrives in it.
        buffers.emplace_back(new char[ReceiveBufferSize]);
        iovs[i] = {buffers[i].get(), ReceiveBufferSize};
    }
    while (!FTerminated.load()) {
        for (std::size_t i = 0; i < ReceiveBatch; ++i) {
            msgs[i] = {};
            msgs[i].msg_hdr.msg_iov = &iovs[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
            msgs[i].msg_hdr.msg_name = &peers[i].Addr;
            msgs[i].msg_hdr.msg_namelen = sizeof peers[i].Addr;
        }
        const int n = recvmmsg(FSock, msgs.data(), ReceiveBatch, MSG_WAITFORONE, nullptr);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            if (FTerminated.load())
                return;
            // Receive errors are ignored (an ICMP error of an earlier answer).
            continue;
        }
        if (FTerminated.load())
            return;
        Deliver(msgs.data(), peers.data(), static_cast<std::size_t>(n));
    }
}

void TUDPthread::Deliver(mmsghdr* msgs, TUdpPeer* peers, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (FMonitor)
            FMonitor(*this, false, static_cast<const char*>(msgs[i].msg_hdr.msg_iov->iov_base), msgs[i].msg_len,
                     peers[i]);
    if (!FOk)
        return;
    // Every answer follows its datagram's hook; the batch's answers leave together.
    if (count == 1) {
        SendTo(peers[0], OkAnswer, sizeof OkAnswer);
        return;
    }
    iovec ok{const_cast<char*>(OkAnswer), sizeof OkAnswer};
    std::vector<mmsghdr> answers(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (FMonitor)
            FMonitor(*this, true, OkAnswer, sizeof OkAnswer, peers[i]);
        answers[i].msg_hdr.msg_name = &peers[i].Addr;
        answers[i].msg_hdr.msg_namelen = sizeof peers[i].Addr;
        answers[i].msg_hdr.msg_iov = &ok;
        answers[i].msg_hdr.msg_iovlen = 1;
    }
    std::size_t sent = 0;
    while (sent < count) {
        const int n = sendmmsg(FSock, answers.data() + sent, static_cast<unsigned>(count - sent), 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            // A failed answer is skipped, as a failed sendto would be.
            ++sent;
            continue;
        }
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace rudivi::link
