/*
 * Finds the Server by broadcasting a probe on each local IPv4 address in turn and taking the first
 * reply that parses as a dotted IPv4 address. FindServer converts the probe to Windows-1251 once
 * and calls ProbeInterface for each address. Each call opens its own UDP socket bound to that
 * address, sends to that network's broadcast address and reads replies until its deadline.
 * Interfaces are tried one after another, so with no answer the total wait is about waitMs per
 * interface.
 */
#include "link/discovery.h"

#include "link/socket_io.h"
#include "runtime/cp1251.h"
#include "runtime/netutils.h"
#include "runtime/os/udp_port.h"

#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rudivi::link {

namespace {

// A dotted IPv4 address and nothing else.
bool IsIPv4Text(const QString& text)
{
    in_addr addr{};
    // inet_pton with AF_INET accepts only the dotted-decimal form, so a hostname or text after the
    // address fails.
    return !text.isEmpty() && ::inet_pton(AF_INET, text.toLatin1().constData(), &addr) == 1;
}

sockaddr_in Endpoint(const QString& ip, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port goes into network byte order. If the text does not parse, sin_addr stays zero from
    // the value-initialised struct.
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, ip.toLatin1().constData(), &a.sin_addr);
    return a;
}

// Probes one interface's network; the answer, or empty.
QString ProbeInterface(const QString& localIP, int port, const QByteArray& probe, int waitMs)
{
    // Bound to the interface's address on a port that is none of the
    // system's fixed ones (the probe waits a second for its answer).
    const int fd = os::OpenUdpSocket({Endpoint(localIP, 0).sin_addr.s_addr, true});
    if (fd < 0)
        return QString();
    const sockaddr_in target = Endpoint(GetBroadcastAddr(localIP), port);
    QString answer;
    if (::sendto(fd, probe.constData(), static_cast<size_t>(probe.size()), 0,
                 reinterpret_cast<const sockaddr*>(&target), sizeof target) >= 0) {
        const std::int64_t deadline = NowMs() + waitMs;
        char buf[1500];
        // `left` is recomputed from a fixed deadline, so ignored replies do not extend the wait.
        // With waitMs 1000, a stray reply at 300 ms leaves about 700 ms for the next wait.
        for (std::int64_t left = waitMs; left > 0; left = deadline - NowMs()) {
            if (WaitReadable(fd, nullptr, static_cast<int>(left)) != TWaitResult::Readable)
                break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // A failed recv is not fatal; the loop keeps waiting until the deadline.
            if (n < 0)
                continue;
            // Only the n bytes received are decoded, as Windows-1251.
            const QString text = FromCp1251(QByteArrayView(buf, n));
            if (IsIPv4Text(text)) {
                answer = text;
                break;
            }
        }
    }
    ::close(fd);
    return answer;
}

} // namespace

bool FindServer(int port, QString& reply, const QString& probe, int waitMs)
{
    reply.clear();
    QString list;
    GetLocalIPs(list, QLatin1Char(','));
    const QByteArray bytes = ToCp1251(probe);
    // SkipEmptyParts means that an empty address list probes nothing, and the function returns
    // false with `reply` cleared.
    for (const QString& ip : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        reply = ProbeInterface(ip, port, bytes, waitMs);
        if (!reply.isEmpty())
            return true;
    }
    return false;
}

} // namespace rudivi::link
