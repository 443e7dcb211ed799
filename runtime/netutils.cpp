/*
 * Reads the IPv4 interfaces from getifaddrs as host-order address and mask pairs, then answers
 * three questions by matching an address against each interface's network: the local addresses,
 * the broadcast address for a local IP, and the local address that reaches a peer. Every call
 * rereads the interface list, so nothing is cached between calls. SyncTimeNTP asks the server
 * through os::QuerySntp and sets the clock only when server and local time agree within an hour.
 */
#include "runtime/netutils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <optional>
#include <vector>

namespace rudivi {

namespace {

struct Interface {
    std::uint32_t address; // host byte order
    std::uint32_t mask;
    bool up;
    bool loopback;
    bool Holds(std::uint32_t ip) const { return (address & mask) == (ip & mask); }
};

// The IPv4 interfaces in the system's order; empty when the list cannot be read.
std::vector<Interface> Interfaces()
{
    std::vector<Interface> list;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return list;
    for (const ifaddrs* i = all; i; i = i->ifa_next) {
        // Skips entries with no address, non-IPv4 families and entries without a netmask, since
        // Holds needs both address and mask.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask)
            continue;
        const auto* addr = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        const auto* mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask);
        list.push_back({ntohl(addr->sin_addr.s_addr), ntohl(mask->sin_addr.s_addr), (i->ifa_flags & IFF_UP) != 0,
                        (i->ifa_flags & IFF_LOOPBACK) != 0});
    }
    ::freeifaddrs(all);
    return list;
}

std::optional<std::uint32_t> ParseIPv4(const QString& text)
{
    in_addr a = {};
    // Surrounding spaces are dropped; inet_pton with AF_INET takes only the dotted four-part form,
    // and anything else gives nullopt.
    if (::inet_pton(AF_INET, text.trimmed().toLatin1().constData(), &a) != 1)
        return std::nullopt;
    return ntohl(a.s_addr);
}

QString Dotted(std::uint32_t ip)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ip >> 24).arg((ip >> 16) & 255).arg((ip >> 8) & 255).arg(ip & 255);
}

} // namespace

int GetLocalIPs(QString& list, QChar separator)
{
    QStringList ips;
    for (const Interface& i : Interfaces())
        if (i.up && !i.loopback)
            ips << Dotted(i.address);
    list = ips.join(separator);
    return 0;
}

QString GetBroadcastAddr(const QString& localIP)
{
    const QString everyone = QStringLiteral("255.255.255.255");
    const std::optional<std::uint32_t> ip = ParseIPv4(localIP);
    if (!ip)
        return everyone;
    for (const Interface& i : Interfaces()) {
        if (!i.Holds(*ip))
            continue;
        return i.loopback ? Dotted(*ip) : Dotted(*ip | ~i.mask);
    }
    return everyone;
}

QString GetLocalIPFor(const QString& peer)
{
    const std::optional<std::uint32_t> ip = ParseIPv4(peer);
    if (!ip)
        return {};
    for (const Interface& i : Interfaces())
        if (i.up && !i.loopback && i.Holds(*ip))
            return Dotted(i.address);
    return {};
}

bool SyncTimeNTP(const QString& server, const TNtpOptions& options)
{
    const std::optional<os::SntpAnswer> answer = os::QuerySntp(server, options.port, options.timeoutMs, options.now, options.error,
                                                                     options.cancelFd);
    if (!answer)
        return false;
    // Both clocks carried forward from the reply's arrival to now.
    const auto since = std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::steady_clock::now()
                                                                                       - answer->arrival);
    const auto serverNow = answer->serverTime + since;
    const auto localNow = answer->localTime + since;
    const auto difference = serverNow > localNow ? serverNow - localNow : localNow - serverNow;
    // A difference of more than an hour leaves the clock alone, yet the reply still counts as
    // success, with the reason in error.
    if (difference > std::chrono::seconds(3600)) {
        if (options.error)
            *options.error = QStringLiteral("Время сервера отличается от местного больше чем на час: часы не изменены");
        return true;
    }
    // setClock may be empty; a failure inside it shows only through error, since true is returned
    // either way.
    if (options.setClock)
        options.setClock(serverNow, options.error);
    return true;
}

} // namespace rudivi
