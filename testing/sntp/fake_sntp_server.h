#pragma once
// A fake SNTP answerer for tests: the NTP server of every workstation test is
// on loopback, never outside.
#include "runtime/os/sntp.h"

#include <QByteArray>
#include <QtEndian>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rudivi::testing {

// A fake SNTP answerer on loopback. For each
// request it sends what the test's answer gives: replies from its own socket,
// and "stray" datagrams from a second socket on another port.
class FakeSntpServer {
public:
    struct Out {
        QByteArray datagram;
        bool fromStranger = false;
    };
    using Answer = std::function<std::vector<Out>(const QByteArray& request)>;

    // port 0: a free port of its own choosing; 123 where a program asks the
    // usual NTP port on loopback (the test namespace runs as root).
    explicit FakeSntpServer(Answer answer, std::uint16_t port = 0) : answer_(std::move(answer))
    {
        fd_ = Bound(port);
        stranger_ = Bound(0);
        sockaddr_in a = {};
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeSntpServer()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
        ::close(stranger_);
    }
    std::uint16_t Port() const { return port_; }
    int Requests() const { return requests_; }

private:
    static int Bound(std::uint16_t port)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    }
    void Serve()
    {
        while (!stop_) {
            pollfd p = {fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buf[512];
            sockaddr_in from = {};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0)
                continue;
            ++requests_;
            for (const Out& out : answer_(QByteArray(buf, n)))
                ::sendto(out.fromStranger ? stranger_ : fd_, out.datagram.constData(), out.datagram.size(), 0,
                         reinterpret_cast<sockaddr*>(&from), len);
        }
    }

    Answer answer_;
    int fd_ = -1, stranger_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// A valid server reply to request (version 4, mode 4, stratum 2) that gives
// the time `serverTime`.
inline QByteArray SntpReply(const QByteArray& request, std::chrono::system_clock::time_point serverTime)
{
    QByteArray r(48, '\0');
    r[0] = static_cast<char>(4 << 3 | 4);
    r[1] = 2;
    const std::uint64_t server = os::ToNtpTime(serverTime);
    qToBigEndian(qFromBigEndian<std::uint64_t>(request.constData() + 40), r.data() + 24);
    qToBigEndian(server, r.data() + 32);
    qToBigEndian(server, r.data() + 40);
    return r;
}

// Answers every request with the local time, on 127.0.0.1:port.
class TLoopbackNtp {
public:
    explicit TLoopbackNtp(std::uint16_t port = 123)
        : FServer([](const QByteArray& request) {
              return std::vector<FakeSntpServer::Out>{{SntpReply(request, std::chrono::system_clock::now())}};
          }, port)
    {
    }
    int Requests() const { return FServer.Requests(); }

private:
    FakeSntpServer FServer;
};

// Holds every request until the test releases it, then answers it (and
// every later one) with the local time: a time server that answers late.
class THeldNtp {
public:
    explicit THeldNtp(std::uint16_t port = 0)
        : FServer([this](const QByteArray& request) {
              std::unique_lock<std::mutex> lock(FLock);
              FReleasedChange.wait(lock, [this] { return FReleased; });
              return std::vector<FakeSntpServer::Out>{{SntpReply(request, std::chrono::system_clock::now())}};
          }, port)
    {
    }
    ~THeldNtp() { Release(); }
    THeldNtp(const THeldNtp&) = delete;
    THeldNtp& operator=(const THeldNtp&) = delete;

    void Release()
    {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FReleased = true;
        }
        FReleasedChange.notify_all();
    }
    std::uint16_t Port() const { return FServer.Port(); }
    int Requests() const { return FServer.Requests(); }

private:
    std::mutex FLock;
    std::condition_variable FReleasedChange;
    bool FReleased = false;
    FakeSntpServer FServer; // last: its thread waits on the members above
};

} // namespace rudivi::testing
