#include "link/discovery.h"

#include "link/socket_io.h"
#include "runtime/cp1251.h"
#include "runtime/netutils.h"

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
    return !text.isEmpty() && ::inet_pton(AF_INET, text.toLatin1().constData(), &addr) == 1;
}

sockaddr_in Endpoint(const QString& ip, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, ip.toLatin1().constData(), &a.sin_addr);
    return a;
}

// Probes one interface's network; the answer, or empty.
QString ProbeInterface(const QString& localIP, int port, const QByteArray& probe, int waitMs)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QString();
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    const sockaddr_in local = Endpoint(localIP, 0);
    const sockaddr_in target = Endpoint(GetBroadcastAddr(localIP), port);
    QString answer;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
        ::sendto(fd, probe.constData(), static_cast<size_t>(probe.size()), 0,
                 reinterpret_cast<const sockaddr*>(&target), sizeof target) >= 0) {
        const std::int64_t deadline = NowMs() + waitMs;
        char buf[1500];
        for (std::int64_t left = waitMs; left > 0; left = deadline - NowMs()) {
            if (WaitReadable(fd, nullptr, static_cast<int>(left)) != TWaitResult::Readable)
                break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0)
                continue;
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
    for (const QString& ip : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        reply = ProbeInterface(ip, port, bytes, waitMs);
        if (!reply.isEmpty())
            return true;
    }
    return false;
}

} // namespace rudivi::link
