/*
 * Binds UDP sockets to ports outside both the system's fixed ports and the ports the computer
 * reserves. On each call, OpenUdpSocket reads the ephemeral range and the reserved list from
 * /proc, and UdpPortCandidates turns them into a list of allowed ports. OpenUdpSocket then tries
 * binding from a random place in that list, wrapping around at the end. IsSystemPort,
 * SystemPortsText and the candidate filter all use the same two fixed ranges.
 */
#include "runtime/os/udp_port.h"

#include "runtime/platform_errors.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace rudivi {

namespace {

// Discovery (32999) and the message link (33000) are adjacent, so they form one range.
constexpr std::pair<int, int> kDiscoveryPorts {kSystemDiscoveryPort, kSystemMessagePort};
// The console range runs from 33100 to 33100 + 144 - 1 = 33243.
constexpr std::pair<int, int> kConsolePorts {kSystemConsoleBasePort, kSystemConsoleBasePort + kSystemConsoleCount - 1};
// Linux's own default, when the computer's setting cannot be read.
constexpr std::pair<int, int> kDefaultEphemeral {32768, 60999};
// The fallback used when the ephemeral range has no ports left after the exclusions.
constexpr std::pair<int, int> kDynamicRange {49152, 65535};
// Ports tried one after the other from a random first one before giving up.
constexpr int kBindTries = 512;

bool InRange(int port, std::pair<int, int> range)
{
    return port >= range.first && port <= range.second;
}

QString ReadProcText(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll()).trimmed();
}

std::pair<int, int> EphemeralRange()
{
    // The file holds two numbers separated by a tab, such as "32768\t60999". Any other shape falls
    // back to the default range.
    const QStringList parts = ReadProcText("/proc/sys/net/ipv4/ip_local_port_range").split(QLatin1Char('\t'));
    if (parts.size() != 2)
        return kDefaultEphemeral;
    bool ok1 = false, ok2 = false;
    const int low = parts[0].trimmed().toInt(&ok1), high = parts[1].trimmed().toInt(&ok2);
    if (!ok1 || !ok2 || low < 1 || high > 65535 || low > high)
        return kDefaultEphemeral;
    return {low, high};
}

} // namespace

bool IsSystemPort(int port)
{
    return InRange(port, kDiscoveryPorts) || InRange(port, kConsolePorts);
}

QString SystemPortsText()
{
    return QStringLiteral("%1-%2,%3-%4")
        .arg(kDiscoveryPorts.first)
        .arg(kDiscoveryPorts.second)
        .arg(kConsolePorts.first)
        .arg(kConsolePorts.second);
}

namespace os {

TPortRanges ParsePortList(const QString& text)
{
    TPortRanges ranges;
    // For example, "1,5-9" gives {1,1} and {5,9}. Items such as "9-5", "1-2-3", "x" or "0" are
    // skipped, and so are empty items like the one in "1,,2".
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = item.trimmed().split(QLatin1Char('-'));
        bool ok1 = false, ok2 = false;
        const int low = ends[0].toInt(&ok1);
        // A single port becomes a range of one port.
        const int high = ends.size() == 2 ? ends[1].toInt(&ok2) : low;
        if (ends.size() > 2 || !ok1 || (ends.size() == 2 && !ok2) || low < 1 || high > 65535 || low > high)
            continue;
        ranges.emplace_back(low, high);
    }
    return ranges;
}

std::vector<int> UdpPortCandidates(std::pair<int, int> ephemeral, const TPortRanges& reserved)
{
    const auto from = [&](std::pair<int, int> range) {
        std::vector<int> ports;
        // The bounds are clamped to 1..65535, so a wider range never yields port 0 or ports that
        // do not exist.
        for (int port = std::max(range.first, 1); port <= std::min(range.second, 65535); ++port) {
            if (IsSystemPort(port))
                continue;
            if (std::any_of(reserved.begin(), reserved.end(), [&](const auto& r) { return InRange(port, r); }))
                continue;
            ports.push_back(port);
        }
        return ports;
    };
    std::vector<int> ports = from(ephemeral);
    if (ports.empty())
        ports = from(kDynamicRange);
    return ports;
}

int OpenUdpSocket(const TUdpSocketOptions& options, QString* error)
{
    const auto fail = [&](int code) {
        if (error)
            *error = SystemErrorText(code);
        return -1;
    };
    const std::vector<int> ports =
        UdpPortCandidates(EphemeralRange(), ParsePortList(ReadProcText("/proc/sys/net/ipv4/ip_local_reserved_ports")));
    if (ports.empty())
        return fail(EADDRNOTAVAIL);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(errno);
    if (options.Broadcast) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    // A random first index spreads our sockets over the range. For example, with three candidates
    // and first = 2, the order tried is ports[2], ports[0], ports[1].
    const std::size_t first = QRandomGenerator::global()->bounded(static_cast<quint32>(ports.size()));
    // There are never more than 512 bind attempts, even when thousands of ports qualify. `ports`
    // is not empty here, so at least one attempt is made.
    const int tries = std::min<int>(kBindTries, static_cast<int>(ports.size()));
    int last = EADDRINUSE;
    for (int i = 0; i < tries; ++i) {
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = options.Address;
        local.sin_port = htons(static_cast<std::uint16_t>(ports[(first + std::size_t(i)) % ports.size()]));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0)
            return fd;
        last = errno;
        // Only a port in use is worth another try; any other refusal
        // (an address not local) is the same for every port.
        if (last != EADDRINUSE)
            break;
    }
    ::close(fd);
    // The socket is closed before this, so a failed call leaves no descriptor behind. The errno of
    // the last bind is reported.
    return fail(last);
}

std::optional<int> LocalPort(int fd)
{
    sockaddr_in local {};
    socklen_t length = sizeof local;
    // Returns none when getsockname fails, when the socket is not IPv4, or when it has no port
    // yet.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
        local.sin_port == 0)
        return std::nullopt;
    return ntohs(local.sin_port);
}

} // namespace os
} // namespace rudivi
