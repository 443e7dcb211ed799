/*
 * Lists the machine's IPv4 interfaces as host-order numbers, prints such numbers as dotted text,
 * picks the local address on a peer's subnet and runs the broadcast discovery probe.
 * LocalInterfaces reads the platform's list anew on each call. GetLocalIPFor and ProbeForServer
 * both consider only interfaces that are up and not loopback. ProbeForServer walks those
 * interfaces in order and hands each network's broadcast address to ProbeOne. It stops at the
 * first datagram any socket receives and decodes it through FromCp1251.
 */
#include "server/discovery_net.h"

#include "runtime/cp1251.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace rudivi::server {

std::vector<TLocalInterface> LocalInterfaces()
{
    std::vector<TLocalInterface> result;
    ifaddrs* list = nullptr;
    // A failing getifaddrs gives an empty list, so the probe then tries nothing and GetLocalIPFor
    // finds no match.
    if (::getifaddrs(&list) != 0)
        return result;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Non-IPv4 entries and those lacking an address or netmask are skipped, so every kept
        // entry has both fields filled.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask)
            continue;
        TLocalInterface iface;
        iface.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        iface.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        iface.up = (entry->ifa_flags & IFF_UP) != 0;
        iface.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        result.push_back(iface);
    }
    ::freeifaddrs(list);
    return result;
}

QString AddressText(std::uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

std::uint32_t BroadcastOf(const TLocalInterface& iface)
{
    return iface.address | ~iface.netmask;
}

QString GetLocalIPFor(const QString& peer, const std::vector<TLocalInterface>& interfaces)
{
    in_addr parsed{};
    // Only dotted IPv4 text parses; a host name or IPv6 text yields an empty result.
    if (::inet_pton(AF_INET, peer.toLatin1().constData(), &parsed) != 1)
        return {};
    const std::uint32_t peerAddress = ntohl(parsed.s_addr);
    for (const TLocalInterface& iface : interfaces) {
        if (iface.up && !iface.loopback && (iface.address & iface.netmask) == (peerAddress & iface.netmask))
            return AddressText(iface.address);
    }
    return {};
}

namespace {

// One probe to one broadcast address; the answer's bytes, if one came.
std::optional<QByteArray> ProbeOne(std::uint32_t broadcast, const QByteArray& probe, int port, int waitMs)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    // Without SO_BROADCAST the kernel refuses a sendto aimed at a broadcast address.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    target.sin_addr.s_addr = htonl(broadcast);
    std::optional<QByteArray> answer;
    if (::sendto(fd, probe.constData(), static_cast<size_t>(probe.size()), 0, reinterpret_cast<sockaddr*>(&target),
                 sizeof target) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            // The time left is recomputed on each pass, and truncation to whole milliseconds ends
            // the wait once less than 1 ms remains.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            pollfd wait{fd, POLLIN, 0};
            // A timeout or a failed poll goes back to the deadline check instead of leaving at
            // once.
            if (::poll(&wait, 1, static_cast<int>(left)) <= 0)
                continue;
            char buffer[1500];
            // Any datagram counts as the answer, and one longer than 1500 bytes is cut to that
            // length. A failed recv keeps waiting.
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got >= 0) {
                answer = QByteArray(buffer, static_cast<int>(got));
                break;
            }
        }
    }
    ::close(fd);
    return answer;
}

} // namespace

std::optional<QString> ProbeForServer(const QByteArray& probe, int port, int waitMs)
{
    for (const TLocalInterface& iface : LocalInterfaces()) {
        if (!iface.up || iface.loopback)
            continue;
        // Each interface may wait up to waitMs, so with no server the whole probe can take waitMs
        // times the number of eligible interfaces.
        if (auto answer = ProbeOne(BroadcastOf(iface), probe, port, waitMs))
            return FromCp1251(*answer);
    }
    return std::nullopt;
}

} // namespace rudivi::server
