// Small POSIX socket helpers that the TCP server and client share: blocking
// writes of whole frames, waits on a socket and a wake-up descriptor, the
// status hook's reasons, and error texts.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

struct sockaddr_in;

namespace rudivi::link {

// What a socket reports to its status hook.
enum class TSocketReason { Bind, Listen, Accept, Connect, Wait, Error };
using TSocketStatus = std::function<void(TSocketReason reason, const QString& value)>;

// Milliseconds on the monotonic clock: every time-out here is a difference of
// two of these.
std::int64_t NowMs();

// The Russian reason for an error number (runtime/platform_errors.h).
QString ErrorText(int error);

// "a.b.c.d" of an IPv4 socket address, and "a.b.c.d:port".
QString AddressText(const sockaddr_in& addr);
QString AddressPortText(const sockaddr_in& addr);

// Writes all of `data` to a blocking socket (no SIGPIPE). Returns 0 or the
// error number (EAGAIN when the send time-out ran out).
int WriteAll(int fd, const char* data, std::int64_t size);

class TWakeup;

// Opens a blocking TCP connection to host:port (IPv4, TCP_NODELAY) within
// `timeoutMs`. Returns 0 with `fd` set, or the error number: EHOSTUNREACH
// when the host does not resolve (then `target` stays zero), ETIMEDOUT when
// the time ran out, ECANCELED when `wake` was signalled first.
int ConnectTcp(const QString& host, int port, int timeoutMs, const TWakeup* wake, int& fd,
               sockaddr_in* target = nullptr);

// Sets the socket's send time-out (SO_SNDTIMEO).
void SetSendTimeout(int fd, int ms);
// recv on `fd` gives EAGAIN after `ms` without data (ms > 0).
void SetReceiveTimeout(int fd, int ms);

// A descriptor that another thread can make readable to wake a waiting one.
class TWakeup {
public:
    TWakeup();
    ~TWakeup();
    TWakeup(const TWakeup&) = delete;
    TWakeup& operator=(const TWakeup&) = delete;

    void Signal();
    void Drain();
    int Fd() const { return fd_; }

private:
    int fd_;
};

// Waits until `fd` is readable, the wake-up is signalled, or `timeoutMs`
// passes (negative: no limit).
enum class TWaitResult { Readable, Woken, TimedOut };
TWaitResult WaitReadable(int fd, const TWakeup* wake, int timeoutMs);

} // namespace rudivi::link
