// Test helpers for the TCP link: a raw peer that speaks frames over a real
// socket, and a recorder that waits for events on a condition variable.
#pragma once

#include "link/message.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace rudivi::link::testing {

// Generous, so that a loaded machine never fails a test; a passing test
// never waits this long.
inline constexpr std::chrono::seconds kPatience{20};

// A TCP peer on a plain socket: writes raw bytes and reads whole frames.
class RawPeer {
public:
    explicit RawPeer(int port, const char* to = "127.0.0.1", const char* from = nullptr)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, to, &addr.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawPeer() { Close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool Connected() const { return connected_; }
    int Fd() const { return fd_; }
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    void Write(const QByteArray& bytes) { ::send(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL); }
    void Send(const QString& header, const TArrayOfVariant& params = {}) { Write(FramedMessage(header, params)); }

    // The next frame's message, or nullopt when the stream ends first.
    std::optional<TMessage> Read()
    {
        for (;;) {
            if (std::optional<TMessage> m = reader_.Next())
                return m;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) <= 0)
                return std::nullopt;
            char buf[65536];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                return std::nullopt;
            reader_.Append(QByteArrayView(buf, n));
        }
    }

    // True when the other end closes the connection (within the patience).
    bool WaitClosed()
    {
        pollfd p{fd_, POLLIN, 0};
        char buf[4096];
        while (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) > 0) {
            if (::recv(fd_, buf, sizeof buf, 0) <= 0)
                return true;
        }
        return false;
    }

    std::optional<TMessage> Ask(const QString& header, const TArrayOfVariant& params = {})
    {
        Send(header, params);
        return Read();
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    TFrameReader reader_;
};

// Collects lines from any thread; a test waits until what it expects is in.
class Recorder {
public:
    void Add(const QString& line)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            lines_ << line;
        }
        changed_.notify_all();
    }
    QStringList Lines() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    bool WaitUntil(const std::function<bool(const QStringList&)>& done) const
    {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, kPatience, [&] { return done(lines_); });
    }
    bool WaitFor(const QString& line) const
    {
        return WaitUntil([&](const QStringList& l) { return l.contains(line); });
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    QStringList lines_;
};

} // namespace rudivi::link::testing
