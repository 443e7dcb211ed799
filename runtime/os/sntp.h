#pragma once
// A small SNTP client (RFC 4330): one 48-byte request over UDP, one reply.
// A reply counts only when it comes from the server asked, from its port, and
// echoes the time this request carried, so a stray or forged datagram cannot
// set the clock.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace rudivi::os {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// NTP's 64-bit time form: seconds since 1900 in the high half, the fraction
// in the low half. Times from 1968 to 2104 are read correctly (the era is the
// one the top bit of the seconds tells, as RFC 4330 suggests).
std::uint64_t ToNtpTime(std::chrono::system_clock::time_point time);
std::chrono::system_clock::time_point FromNtpTime(std::uint64_t ntp);

// The client's request: version 4, mode 3 (client), transmit time = originate.
QByteArray SntpRequest(std::uint64_t originate);

struct SntpReply {
    std::uint64_t receive = 0;  // server time at the request's arrival
    std::uint64_t transmit = 0; // server time at the reply's departure
};

// A reply that counts: at least 48 bytes, mode 4 (server), leap indicator not
// 3 (alarm), stratum 1 to 15, non-zero receive and transmit times, and the
// originate time equal to the request's.
std::optional<SntpReply> ParseSntpReply(QByteArrayView datagram, std::uint64_t originate);

struct SntpAnswer {
    // The server's time at the moment the reply arrived: its transmit time
    // plus half the network delay (the round trip less the server's own time).
    std::chrono::system_clock::time_point serverTime;
    // The local clock at that moment.
    std::chrono::system_clock::time_point localTime;
    // Monotonic time of the arrival, to carry both forward.
    std::chrono::steady_clock::time_point arrival;
};

// Asks server (a name or dotted address, IPv4) on port and waits at most
// timeoutMs for a reply that counts; datagrams that do not count are dropped.
// The local clock is read through wallClock. The wait ends early, without an
// answer, when cancelFd (a descriptor, -1 for none) becomes readable.
std::optional<SntpAnswer> QuerySntp(const QString& server, std::uint16_t port, int timeoutMs, const WallClock& wallClock,
                                    QString* error = nullptr, int cancelFd = -1);

} // namespace rudivi::os
