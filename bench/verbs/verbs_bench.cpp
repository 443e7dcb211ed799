// verbs_bench: workstation verbs answered per second by the real Server, a
// master with Padmux and Relayon under it and the real PostgreSQL, so that
// every verb's log line is also a row of vote.system_log.
//   For 1, 10 and 50 workstations, each sending as fast as it gets its
//   answers for SECONDS: "PING" (answered by the link alone) and "SESSION"
//   (dispatched, logged, answered from the meeting settings). Then the time
//   until every row of the "SESSION" phase is in vote.system_log.
// The Server's output is read throughout, as the run command reads it.
// Run it through bench/verbs/run.sh [BUILD_DIR] [SECONDS].
#include "server/store/database.h"
#include "bench/server_bench.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/wsclient/ws_client.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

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

// Every desk sends `verb` back to back for `seconds`.
Phase Exchange(server::testing::TServerRun& server, std::vector<std::unique_ptr<TWsClient>>& desks, size_t count,
               const QString& verb, int seconds)
{
    std::atomic<long> answered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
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

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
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
    for (const size_t n : {size_t(1), size_t(10), size_t(50)}) {
        for (const char* verb : {"PING", "SESSION"}) {
            const long rows0 = LogRows(db);
            const Phase p = Exchange(server, desks, n, QString::fromLatin1(verb), seconds);
            std::printf("%-12zu %-9s %14.0f %11.0f%%\n", n, verb, p.perSecond, p.cpuPercent);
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
