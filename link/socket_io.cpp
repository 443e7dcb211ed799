/*
 * POSIX TCP helpers for the link: resolving and connecting within a timeout, writing a whole
 * buffer, per-socket timeouts, and waiting for readability. TWakeup wraps an eventfd; ConnectTcp
 * and WaitReadable poll it next to the socket and return early once another thread has signalled
 * it, and Drain reads its counter back to zero.
 */
#include "link/socket_io.h"

#include "runtime/platform_errors.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace rudivi::link {

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString ErrorText(int error)
{
    return SystemErrorText(error);
}

QString AddressText(const sockaddr_in& addr)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

QString AddressPortText(const sockaddr_in& addr)
{
    return AddressText(addr) + QLatin1Char(':') + QString::number(ntohs(addr.sin_port));
}

int WriteAll(int fd, const char* data, std::int64_t size)
{
    // Loops over partial sends until every byte is out; returns 0 or the errno of the failing
    // send.
    while (size > 0) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // An expired send timeout shows as EAGAIN, reported under that one code.
            return errno == EWOULDBLOCK ? EAGAIN : errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

int ConnectTcp(const QString& host, int port, int timeoutMs, const TWakeup* wake, int& fd,
               sockaddr_in* target)
{
    fd = -1;
    if (target)
        *target = sockaddr_in{};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    // Every resolution failure is reported as EHOSTUNREACH; only the first IPv4 result is used.
    if (::getaddrinfo(name.constData(), service.constData(), &hints, &found) != 0 || !found)
        return EHOSTUNREACH;
    sockaddr_in to{};
    std::memcpy(&to, found->ai_addr, sizeof to);
    ::freeaddrinfo(found);
    if (target)
        *target = to;

    // Non-blocking so that the connect can be bounded by poll and cut short by the wakeup.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return errno;
    int error = 0;
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            // Without a wakeup the second entry has fd -1 and only the first entry is polled.
            pollfd p[2] = {{s, POLLOUT, 0}, {wake ? wake->Fd() : -1, POLLIN, 0}};
            const int n = ::poll(p, wake ? 2 : 1, timeoutMs);
            socklen_t len = sizeof error;
            if (n == 0)
                error = ETIMEDOUT;
            else if (n < 0)
                error = errno;
            else if (wake && (p[1].revents & POLLIN) && !(p[0].revents & (POLLOUT | POLLERR | POLLHUP)))
                error = ECANCELED;
            else if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                error = errno;
        }
    }
    if (error != 0) {
        ::close(s);
        return error;
    }
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) & ~O_NONBLOCK);
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fd = s;
    return 0;
}

namespace {
void SetTimeout(int fd, int option, int ms)
{
    timeval tv{};
    // For example 2500 ms gives 2 s and 500000 µs.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}
} // namespace

void SetSendTimeout(int fd, int ms)
{
    SetTimeout(fd, SO_SNDTIMEO, ms);
}

void SetReceiveTimeout(int fd, int ms)
{
    SetTimeout(fd, SO_RCVTIMEO, ms);
}

TWakeup::TWakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (fd_ < 0)
        throw std::runtime_error(std::strerror(errno));
}

TWakeup::~TWakeup()
{
    ::close(fd_);
}

void TWakeup::Signal()
{
    const std::uint64_t one = 1;
    // Each signal adds 1 to the eventfd counter, so several signals stay pending until one Drain.
    [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

void TWakeup::Drain()
{
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t n = ::read(fd_, &count, sizeof count);
}

TWaitResult WaitReadable(int fd, const TWakeup* wake, int timeoutMs)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake ? wake->Fd() : -1, POLLIN, 0}};
    const std::int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        // The remaining time is recomputed after each EINTR so the total wait stays within
        // timeoutMs; a negative timeout waits without end.
        const int left = timeoutMs < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, deadline - NowMs()));
        const int n = ::poll(fds, wake ? 2 : 1, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A poll error other than EINTR is reported as TimedOut as well.
        if (n <= 0)
            return TWaitResult::TimedOut;
        // The wakeup wins over data that is ready at the same moment.
        if (wake && (fds[1].revents & POLLIN))
            return TWaitResult::Woken;
        return TWaitResult::Readable; // data, end of stream or an error: recv tells
    }
}

} // namespace rudivi::link
