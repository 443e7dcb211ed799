// verbs_bench: workstation verbs answered per second by the real Server, a
// master with Padmux and Relayon under it and the real PostgreSQL, so that
// every verb's log line is also a row of vote.system_log.
//   For 1, 10 and 50 workstations, each sending as fast as it gets its
//   answers for SECONDS: the floor, a plain TCP echo of the "SESSION" frame
//   (a thread per connection in this process, receiving and sending the
//   bytes back), then "PING" (answered by the link alone) and "SESSION"
//   (dispatched, logged, answered from the meeting settings). Then the time
//   until every row of the "SESSION" phase is in vote.system_log.
// The Server's output is read throughout, as the run command reads it.
// Run it through bench/verbs/run.sh [BUILD_DIR] [SECONDS] [COUNTS], COUNTS
// the numbers of workstations, "1,10,50" unless given.
#include "server/store/database.h"
#include "bench/server_bench.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/wsclient/ws_client.h"
#include "link/message.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace rudivi;
using rudivi::bench::CpuSeconds;
using rudivi::bench::LogIn;
using Clock = std::chrono::steady_clock;
using rudivi::testing::TWsClient;

namespace {

long LogRows(server::TDatabase& db)
{
    return db.Exec(QStringLiteral("select count(*) as n from vote.system_log")).rows.at(0).Int("n");
}

struct Phase {
    double perSecond = 0;
    double cpuPercent = 0;
    long answered = 0;
};

// The Server ends a connection silent for 30 s: the desks that sit out a
// phase ping before the next one, so that each phase has all its desks.
void KeepAwake(std::vector<std::unique_ptr<TWsClient>>& desks)
{
    for (auto& desk : desks)
        desk->PingNow();
}

// Every desk sends `verb` back to back for `seconds`.
Phase Exchange(server::testing::TServerRun& server, std::vector<std::unique_ptr<TWsClient>>& desks, size_t count,
               const QString& verb, int seconds)
{
    std::atomic<long> answered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    KeepAwake(desks);
    const double cpu0 = CpuSeconds(server.Pid());
    const auto t0 = Clock::now();
    for (size_t i = 0; i < count; ++i)
        senders.emplace_back([&, d = desks[i].get()] {
            while (!stop)
                if (verb == QLatin1String("PING") ? d->PingNow() : d->Send(verb).Header == QLatin1String("OK"))
                    ++answered;
        });
    server.Pump(1000 * seconds);
    stop = true;
    for (auto& t : senders)
        t.join();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return {double(answered) / s, 100.0 * (CpuSeconds(server.Pid()) - cpu0) / s, answered.load()};
}

// The floor: a plain TCP echo on loopback, a thread per connection.
class TEcho {
public:
    TEcho()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        ::listen(FListen, 64);
        FAccept = std::thread([this] {
            for (;;) {
                const int fd = ::accept(FListen, nullptr, nullptr);
                if (fd < 0)
                    return;
                std::thread([fd] {
                    char buffer[4096];
                    for (;;) {
                        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                        if (n <= 0 || ::send(fd, buffer, size_t(n), MSG_NOSIGNAL) != n)
                            break;
                    }
                    ::close(fd);
                }).detach();
            }
        });
    }
    ~TEcho()
    {
        ::shutdown(FListen, SHUT_RDWR);
        ::close(FListen);
        FAccept.join();
    }
    // A client connection.
    int Connect() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(FPort);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd;
    }

private:
    int FListen = -1;
    int FPort = 0;
    std::thread FAccept;
};

// `count` clients each send the "SESSION" frame to the echo and wait for it
// back, for `seconds`.
double EchoPerSecond(const TEcho& echo, size_t count, int seconds)
{
    const QByteArray frame = link::FramedMessage(QStringLiteral("SESSION"));
    std::atomic<long> answered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    const auto t0 = Clock::now();
    for (size_t i = 0; i < count; ++i)
        clients.emplace_back([&] {
            const int fd = echo.Connect();
            std::vector<char> back(size_t(frame.size()));
            while (!stop) {
                if (::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) != frame.size())
                    break;
                size_t got = 0;
                while (got < back.size()) {
                    const ssize_t n = ::recv(fd, back.data() + got, back.size() - got, 0);
                    if (n <= 0)
                        break;
                    got += size_t(n);
                }
                if (got < back.size())
                    break;
                ++answered;
            }
            ::close(fd);
        });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : clients)
        t.join();
    return double(answered) / std::chrono::duration<double>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    // The numbers of workstations, "1,10,50" unless given.
    std::vector<size_t> counts;
    for (const QString& n : QString::fromLocal8Bit(argc > 2 ? argv[2] : "1,10,50").split(u','))
        if (n.toInt() > 0 && n.toInt() <= 50)
            counts.push_back(size_t(n.toInt()));
    const auto env = rudivi::testing::PgTestEnv::FromEnvironment();
    if (!env) {
        std::fprintf(stderr, "verbs_bench: no PostgreSQL cluster: run it through bench/verbs/run.sh\n");
        return 2;
    }
    server::testing::TServerFolder folder(*env, "verbs_bench", true);
    server::TDbQueue queue;
    server::TDatabase db(queue);
    db.Open(env->ConnectionString("verbs_bench"));
    server::testing::TServerRun server(folder);
    if (!server.WaitForLine(QStringLiteral("ответ:"))) {
        std::fprintf(stderr, "verbs_bench: the Server did not start\n%s\n", server.Output().toUtf8().constData());
        return 1;
    }
    std::vector<std::unique_ptr<TWsClient>> desks;
    for (int i = 0; i < 50; ++i)
        desks.push_back(LogIn(QStringLiteral("Hall")));
    server.Pump(2000);
    std::printf("verbs_bench: %d s per phase, a master with its services and PostgreSQL\n", seconds);
    std::printf("%-12s %-9s %14s %12s\n", "workstations", "verb", "answers/s", "Server CPU");
    const TEcho echo;
    for (const size_t n : counts) {
        const double echoRate = EchoPerSecond(echo, n, seconds);
        server.Pump(10);
        std::printf("%-12zu %-9s %14.0f %12s\n", n, "echo", echoRate, "-");
        double pingRate = 0;
        for (const char* verb : {"PING", "SESSION"}) {
            const long rows0 = LogRows(db);
            const Phase p = Exchange(server, desks, n, QString::fromLatin1(verb), seconds);
            std::printf("%-12zu %-9s %14.0f %11.0f%%", n, verb, p.perSecond, p.cpuPercent);
            if (QLatin1String(verb) == QLatin1String("PING"))
                pingRate = p.perSecond;
            else
                std::printf("   %.2fx the echo, %.2fx \"PING\", %.1f us Server CPU an answer", p.perSecond / echoRate,
                            p.perSecond / pingRate, p.cpuPercent * 1e4 / p.perSecond);
            std::printf("\n");
            std::fflush(stdout);
            if (QLatin1String(verb) != QLatin1String("SESSION"))
                continue;
            // Each "SESSION" leaves one row; the writer stores them within a second.
            const auto end = Clock::now();
            long rows = LogRows(db) - rows0;
            while (rows < p.answered && Clock::now() - end < std::chrono::seconds(30)) {
                server.Pump(20);
                rows = LogRows(db) - rows0;
            }
            std::printf("%-12s %-9s %14ld rows in vote.system_log for %ld answers, the last %.0f ms after the phase\n",
                        "", "", rows, p.answered,
                        std::chrono::duration<double, std::milli>(Clock::now() - end).count());
        }
    }
    for (auto& desk : desks)
        desk->LogOff();
    db.Close();
    return 0;
}
