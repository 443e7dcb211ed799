// Speed of the message link on loopback, in one run:
//   1. the plain TCP round trip of a small message (the floor this machine
//      allows): a blocking echo of a 16-byte frame;
//   2. one TTCPclient request/reply through TTCPserver whose handler only
//      answers "OK", and its ratio to (1);
//   3. the same with 50 clients at once, as exchanges per second in all;
//   4. a "PING" that collects 10 queued messages.
// Run it inside testing/netns/isolated.sh: it binds loopback only.
// Usage: link_bench [seconds per figure, default 2]
#include "link/message.h"
#include "link/tcp_client.h"
#include "link/tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace rudivi::link;
using Clock = std::chrono::steady_clock;

namespace {

// The plain echo uses its own port, so its listener and the TTCPserver on kLinkPort can both be
// bound on loopback in the same run.
constexpr int kEchoPort = 33001;
constexpr int kLinkPort = 33000;
constexpr int kClients = 50;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Opens a TCP connection to a loopback port with Nagle's delay turned off, so each small frame is
// sent at once. A failed connect ends the whole process with status 1, so callers never get an
// unconnected socket back.
int Connected(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return fd;
}

// recv may return fewer bytes than asked, so this loops until all n bytes have arrived. It returns
// false as soon as the peer closes (0) or recv fails (negative).
bool ReadExactly(int fd, char* p, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// (1) A blocking echo server of one connection, and the client's round trips.
double PlainRoundTripMicros(double seconds)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kEchoPort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The backlog is 1 because exactly one client connects.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0) {
        std::perror("echo listener");
        std::exit(1);
    }
    // The echo thread serves one connection and sends back 16-byte blocks until ReadExactly fails.
    // That happens when the client closes, so the close below must come before echo.join() or the
    // join would never return.
    std::thread echo([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char buf[16];
        while (ReadExactly(fd, buf, sizeof buf))
            ::send(fd, buf, sizeof buf, MSG_NOSIGNAL);
        ::close(fd);
    });
    const int fd = Connected(kEchoPort);
    // Both ends move exactly 16 bytes per exchange, whatever the frame's own length.
    const QByteArray frame = FramedMessage(QStringLiteral("OK")); // 16 bytes
    char buf[16];
    long n = 0;
    const Clock::time_point start = Clock::now();
    Clock::duration spent{};
    // spent is updated in the condition, so after the loop it holds the elapsed time at the last
    // check. For example, 2.0 s and 40000 round trips give 2e6 / 40000 = 50 us.
    while ((spent = Clock::now() - start) < std::chrono::duration<double>(seconds)) {
        ::send(fd, frame.constData(), 16, MSG_NOSIGNAL);
        ReadExactly(fd, buf, sizeof buf);
        ++n;
    }
    ::close(fd);
    echo.join();
    ::close(listener);
    return Seconds(spent) * 1e6 / static_cast<double>(n);
}

// count is summed over every client thread. seconds is the wall time from releasing the threads to
// the last join.
struct Exchanges {
    long count = 0;
    double seconds = 0;
};

// Exchanges of `clients` TTCPclients at once, each in its own thread.
Exchanges LinkExchanges(int clients, double seconds)
{
    // Every client connects before any thread starts, so connection setup is not part of the timed
    // span.
    std::vector<std::unique_ptr<TTCPclient>> links;
    for (int i = 0; i < clients; ++i) {
        links.push_back(std::make_unique<TTCPclient>(QStringLiteral("127.0.0.1"), kLinkPort));
        if (!links.back()->Connect(QStringLiteral("Bench"))) {
            std::fprintf(stderr, "connect: %s\n", qPrintable(links.back()->LastErrorDesc()));
            std::exit(1);
        }
    }
    std::atomic<long> total{0};
    // Threads spin on go so that all clients start their exchanges together.
    std::atomic<bool> go{false};
    const Clock::duration length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (auto& link : links)
        threads.emplace_back([&, client = link.get()] {
            while (!go)
                std::this_thread::yield();
            const Clock::time_point start = Clock::now();
            long n = 0;
            while (Clock::now() - start < length) {
                // Any reply other than the handler's "OK" aborts, so the count holds only correct
                // exchanges.
                if (client->SendAndReceive(QStringLiteral("NOP")) != QLatin1String("OK"))
                    std::abort();
                ++n;
            }
            total += n;
        });
    // For example, 50 clients totalling 200000 exchanges over 2.0 s give 100000 exchanges/s.
    const Clock::time_point start = Clock::now();
    go = true;
    for (auto& t : threads)
        t.join();
    return {total.load(), Seconds(Clock::now() - start)};
}

// (4) "PING" exchanges that each collect 10 queued messages.
double PingTenMicros(TTCPserver& server, double seconds)
{
    TTCPclient client(QStringLiteral("127.0.0.1"), kLinkPort);
    long delivered = 0;
    client.SetOnMessage([&](TTCPclient&, const QString&, const TArrayOfVariant&) { ++delivered; });
    // The name matches the OutMessage target below, so the queued RUN messages are addressed to
    // this client.
    if (!client.Connect(QStringLiteral("Boardex")))
        std::exit(1);
    const TArrayOfVariant params{TVariant::Integer(2), TVariant::Text(QStringLiteral("Регистрация")),
                                 TVariant::Cardinal(60)};
    long n = 0;
    Clock::duration inPing{};
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        for (int i = 0; i < 10; ++i)
            server.OutMessage(QStringLiteral("Boardex"), QStringLiteral("RUN"), params);
        // Only the PING exchange is timed. Queueing the ten messages on the server is left outside
        // it.
        const Clock::time_point t = Clock::now();
        if (client.SendWithConfirm(QStringLiteral("PING")) != 0)
            std::abort();
        inPing += Clock::now() - t;
        ++n;
    }
    // Each PING must have delivered its ten messages, 10 per loop pass. Otherwise the run aborts
    // instead of printing a figure.
    if (delivered != 10 * n)
        std::abort();
    return Seconds(inPing) * 1e6 / static_cast<double>(n);
}

} // namespace

int main(int argc, char** argv)
{
    // The argument is not clamped.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    TTCPserver server(kLinkPort);
    if (!server.Active()) {
        std::fprintf(stderr, "port %d is in use\n", kLinkPort);
        return 1;
    }
    // Every message this server receives, from any client, is answered "OK". LinkExchanges checks
    // for exactly that reply.
    server.SetOnMessage([&server](TClientSocket& s, const QString&, const QString&, const TArrayOfVariant&) {
        server.Send(s, QStringLiteral("OK"));
    });

    // The figures run one after another against the same server, so the multi-client load never
    // overlaps the single-client timing.
    const double plain = PlainRoundTripMicros(seconds);
    const Exchanges one = LinkExchanges(1, seconds);
    // Microseconds per exchange for one client. For example, 2.0 s over 25000 exchanges gives 80
    // us, which would be 1.60 x a 50 us plain round trip.
    const double link = one.seconds * 1e6 / static_cast<double>(one.count);
    const Exchanges many = LinkExchanges(kClients, seconds);
    const double ping = PingTenMicros(server, seconds);

    std::printf("plain TCP round trip (16-byte frame):        %8.1f us\n", plain);
    std::printf("TTCPclient -> TTCPserver request/reply:      %8.1f us  (%.2f x plain)\n", link, link / plain);
    std::printf("%d clients at once:                          %8.0f exchanges/s\n", kClients,
                static_cast<double>(many.count) / many.seconds);
    std::printf("PING collecting 10 queued messages:          %8.1f us\n", ping);
    return 0;
}
