/*
 * Implements the SNTP client: conversions between system_clock and NTP's 64-bit form, building the
 * request, vetting replies, and QuerySntp. QuerySntp resolves an IPv4 address and sends one
 * request from a connected UDP socket on a port of its own. It then polls until a vetted reply
 * arrives, the cancel descriptor becomes readable, or the deadline passes. The request's transmit
 * time, with random low bits, is the value a reply must echo in its originate field. The answer
 * adds half the round trip, less the server's hold time, to the server's transmit time.
 */
#include "runtime/os/sntp.h"

#include "runtime/os/udp_port.h"
#include "runtime/platform_errors.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rudivi::os {

namespace {

using namespace std::chrono;

constexpr std::uint64_t kUnixEpochInNtp = 2208988800u; // 1970 - 1900 in seconds
constexpr qsizetype kPacketSize = 48;
// Byte offsets of the 64-bit originate, receive and transmit timestamps within the 48-byte packet.
constexpr int kOriginateAt = 24, kReceiveAt = 32, kTransmitAt = 40;

// Reads 8 bytes at offset as a big-endian NTP time; callers check the datagram's size first.
std::uint64_t TimeAt(QByteArrayView bytes, int offset)
{
    return qFromBigEndian<std::uint64_t>(bytes.data() + offset);
}

void Tell(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A socket closed when it goes out of scope.
struct Socket {
    int fd;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Takes the first IPv4 address getaddrinfo returns. No service is passed, so the port is set
// afterwards in network order.
std::optional<sockaddr_in> Resolve(const QString& server, std::uint16_t port)
{
    if (server.trimmed().isEmpty())
        return std::nullopt;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(server.trimmed().toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    sockaddr_in addr = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::freeaddrinfo(found);
    addr.sin_port = htons(port);
    return addr;
}

} // namespace

std::uint64_t ToNtpTime(system_clock::time_point time)
{
    const auto ns = duration_cast<nanoseconds>(time.time_since_epoch()).count();
    // Floors toward minus infinity, so times before 1970 keep a fraction between 0 and 1 s: -1.5 s
    // gives secs -2 and rest 500000000 ns.
    const auto secs = static_cast<std::int64_t>(ns / 1000000000) - (ns % 1000000000 < 0 ? 1 : 0);
    const auto rest = static_cast<std::uint64_t>(ns - secs * 1000000000);
    // Masked to 32 bits, so times past the 2036 rollover wrap into the next era, as the NTP form
    // requires.
    const auto ntpSecs = static_cast<std::uint64_t>(secs + static_cast<std::int64_t>(kUnixEpochInNtp)) & 0xFFFFFFFFu;
    // rest is below 2^30, so shifting it by 32 still fits in 64 bits; 0.5 s gives a fraction of
    // 2^31.
    const std::uint64_t fraction = (rest << 32) / 1000000000u;
    return ntpSecs << 32 | fraction;
}

system_clock::time_point FromNtpTime(std::uint64_t ntp)
{
    std::int64_t secs = static_cast<std::int64_t>(ntp >> 32);
    // Top bit clear: the era that starts in 2036.
    if ((secs & 0x80000000) == 0)
        secs += std::int64_t(1) << 32;
    // Subtracting the gap between 1900 and 1970 gives Unix seconds, which are negative for times
    // before 1970.
    secs -= static_cast<std::int64_t>(kUnixEpochInNtp);
    // The fraction is below 2^32 and is multiplied by 1e9, so the product stays below 2^62; 2^31
    // gives 500000000 ns.
    const auto fractionNs = static_cast<std::int64_t>(((ntp & 0xFFFFFFFFu) * 1000000000u) >> 32);
    return system_clock::time_point(duration_cast<system_clock::duration>(seconds(secs) + nanoseconds(fractionNs)));
}

QByteArray SntpRequest(std::uint64_t originate)
{
    QByteArray packet(kPacketSize, '\0');
    packet[0] = static_cast<char>(0 << 6 | 4 << 3 | 3); // no leap warning, version 4, client
    // Only the transmit field is filled. The server copies it into its reply's originate field,
    // which ParseSntpReply compares.
    qToBigEndian(originate, packet.data() + kTransmitAt);
    return packet;
}

std::optional<SntpReply> ParseSntpReply(QByteArrayView datagram, std::uint64_t originate)
{
    if (datagram.size() < kPacketSize)
        return std::nullopt;
    const auto first = static_cast<unsigned char>(datagram[0]);
    const int leap = first >> 6, mode = first & 7;
    const int stratum = static_cast<unsigned char>(datagram[1]);
    // Leap 3 marks an unsynchronised server, and stratum 0 a kiss-of-death or unset reply; both
    // are dropped.
    if (mode != 4 || leap == 3 || stratum < 1 || stratum > 15)
        return std::nullopt;
    SntpReply reply{TimeAt(datagram, kReceiveAt), TimeAt(datagram, kTransmitAt)};
    // A zero timestamp means the server left the field unset, so such a reply is not used.
    if (reply.receive == 0 || reply.transmit == 0 || TimeAt(datagram, kOriginateAt) != originate)
        return std::nullopt;
    return reply;
}

std::optional<SntpAnswer> QuerySntp(const QString& server, std::uint16_t port, int timeoutMs, const WallClock& wallClock,
                                    QString* error, int cancelFd)
{
    const std::optional<sockaddr_in> addr = Resolve(server, port);
    if (!addr) {
        Tell(error, QStringLiteral("Адрес сервера времени не найден: ") + server);
        return std::nullopt;
    }
    // On a port of its own choosing, never one of the system's fixed ports:
    // the request waits seconds for its reply, and a console's port taken
    // that long would leave the console deaf.
    QString problem;
    Socket sock{OpenUdpSocket({}, &problem)};
    if (sock.fd < 0) {
        Tell(error, problem);
        return std::nullopt;
    }
    // Connected: the kernel passes on only datagrams from that address and port.
    if (::connect(sock.fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
        Tell(error, SystemErrorText(errno));
        return std::nullopt;
    }
    // The low bits of the fraction (below 16 microseconds) are random, so the
    // echo cannot be guessed by someone who only knows the time.
    const std::uint64_t originate = ToNtpTime(wallClock()) ^ (QRandomGenerator::system()->generate() & 0xFFFFu);
    const QByteArray request = SntpRequest(originate);
    // The steady clock marks the send, so a wall-clock step during the wait does not distort the
    // measured round trip.
    const auto sent = steady_clock::now();
    if (::send(sock.fd, request.constData(), static_cast<size_t>(request.size()), 0) != request.size()) {
        Tell(error, SystemErrorText(errno));
        return std::nullopt;
    }
    // The deadline is fixed from the send, so dropped datagrams do not extend the wait.
    const auto deadline = sent + milliseconds(timeoutMs);
    char buffer[512];
    for (;;) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p[2] = {{sock.fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        // With no cancel descriptor only the socket is polled.
        if (::poll(p, cancelFd >= 0 ? 2 : 1, static_cast<int>(left)) <= 0)
            continue; // time-out (checked above) or a signal
        if (cancelFd >= 0 && (p[1].revents & POLLIN)) {
            Tell(error, QStringLiteral("Запрос времени отменен"));
            return std::nullopt;
        }
        sockaddr_in from = {};
        socklen_t fromLen = sizeof from;
        // MSG_DONTWAIT: when the socket turns readable only through an error such as a refused
        // port, the read fails at once instead of blocking past the deadline.
        const ssize_t n = ::recvfrom(sock.fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
        const auto arrival = steady_clock::now();
        if (n < 0)
            continue; // e.g. the port refused: keep waiting for the time-out
        // The source returned with each datagram is compared again with the server's address and
        // port, beside the filter connect sets.
        if (from.sin_addr.s_addr != addr->sin_addr.s_addr || from.sin_port != addr->sin_port)
            continue;
        const std::optional<SntpReply> reply = ParseSntpReply(QByteArrayView(buffer, n), originate);
        if (!reply)
            continue;
        // Example: sent at 0, arrived at 100 ms, and the server held it 20 ms. The delay is 80 ms,
        // and the server time is its transmit time plus 40 ms.
        const auto serverHeld = FromNtpTime(reply->transmit) - FromNtpTime(reply->receive);
        auto delay = duration_cast<system_clock::duration>(arrival - sent) - serverHeld;
        // A negative delay is clamped to zero, so the answer never lies before the server's
        // transmit time.
        if (delay < system_clock::duration::zero())
            delay = system_clock::duration::zero();
        // localTime is read just after the reply is accepted, close to arrival, so both describe
        // nearly the same moment.
        return SntpAnswer{FromNtpTime(reply->transmit) + delay / 2, wallClock(), arrival};
    }
    Tell(error, QStringLiteral("Нет ответа от сервера времени ") + server);
    return std::nullopt;
}

} // namespace rudivi::os
