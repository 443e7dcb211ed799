// vote_road_bench: the real Server (with the real Padmux and Relayon under it)
// and the real PostgreSQL, 144 simulated consoles with the deputies' cards
// sending every 300 ms, and 10 scripted workstations pinging every 500 ms.
//   1. Result: VOTES open votes of SECONDS each. For each, the time from the
//      countdown's end (the "RUN" reply plus the seconds) to the "VOTE" push
//      at the board (which pings every 5 ms) and to the row in vote.voting
//      (polled every 5 ms).
//   2. Tick: the Server's CPU time (user + system, from /proc) per second of
//      an idle meeting, that is per tick with everything else it does.
//   3. Exchanges: EXCHANGE_S seconds of 10 workstations sending "SESSION" as
//      fast as each gets its answer; verb exchanges answered per second.
//   4. Padmux killed: KILLS open votes for each moment (half-way through the
//      countdown, 100 ms before its end) with Padmux killed then (the Server
//      starts it again); the time from the countdown's end to the "VOTE" push,
//      and the wait for the consoles the Server reports ("Итог снят через").
// The Server's output is read throughout (Pump), as a pipe nobody reads
// would measure its reader, not the Server.
// Run it through bench/vote_road/run.sh [BUILD_DIR] [VOTES] [SECONDS] [EXCHANGE_S] [KILLS].
#include "server/store/database.h"
#include "bench/server_bench.h"
#include "runtime/os/caption_lock.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/consolesim/console_sim.h"
#include "testing/wsclient/ws_client.h"

#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <csignal>
#include <unistd.h>

using namespace rudivi;
using rudivi::bench::CpuSeconds;
using rudivi::bench::LogIn;
using Clock = std::chrono::steady_clock;
using link::TVariant;
using rudivi::testing::TWsClient;

namespace {

constexpr int kConsoles = 144;
constexpr int kWorkstations = 10;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The hall: every console sends its status every 300 ms.
class Hall {
public:
    explicit Hall(const std::vector<std::int32_t>& cards)
    {
        for (int c = 0; c < kConsoles; ++c)
            FSim.Status(c).Card = c < int(cards.size()) ? cards[size_t(c)] : -1;
        FSender = std::thread([this] {
            std::unique_lock<std::mutex> hold(FLock);
            while (!FStop) {
                for (int c = 0; c < kConsoles; ++c)
                    FSim.Send(c);
                FWake.wait_for(hold, std::chrono::milliseconds(300), [this] { return FStop; });
            }
        });
    }
    ~Hall()
    {
        {
            std::lock_guard<std::mutex> hold(FLock);
            FStop = true;
        }
        FWake.notify_all();
        FSender.join();
    }
    // 60 for, 20 against, 10 abstain, the rest without a key.
    void PressKeys()
    {
        std::lock_guard<std::mutex> hold(FLock);
        for (int c = 0; c < kConsoles; ++c)
            FSim.Status(c).Vote = std::uint8_t(c < 60 ? 1 : c < 80 ? 2 : c < 90 ? 3 : 0);
    }

private:
    rudivi::testing::TConsoleSim FSim{[] {
        rudivi::testing::TConsoleSim::Options o;
        o.KeepDatagrams = false;
        return o;
    }()};
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FSender;
};

int RowCount(server::TDatabase& db)
{
    return db.Exec(QStringLiteral("select count(*) as n from vote.voting where event between 3 and 11")).rows.at(0).Int("n");
}

void Percentiles(const char* what, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("%s: no samples\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("%s: min %.1f ms, median %.1f ms, max %.1f ms (%zu votes)\n", what, v.front(), v[v.size() / 2],
                v.back(), v.size());
}

pid_t Padmux()
{
    for (int i = 0; i < 1000; ++i) {
        const rudivi::os::Process p = rudivi::os::FindProgramByCaption(QStringLiteral("Padmux"));
        if (p.IsValid())
            return p.Id();
        QThread::msleep(20);
    }
    return 0;
}

// Open votes with Padmux killed `killAtMs` after "RUN": the countdown's end to
// the push, and the Server's own wait for the consoles.
void KilledVotes(server::testing::TServerRun& server, TWsClient& operatorDesk, TWsClient& board, int votes,
                 int seconds, int killAtMs, std::vector<double>& toPush, std::vector<double>& waits)
{
    static const QRegularExpression waited(QStringLiteral("Итог снят через (\\d+) мс"));
    for (int v = 0; v < votes; ++v) {
        const pid_t padmux = Padmux();
        const int linesBefore = server.CountLines(QStringLiteral("Итог снят через"));
        board.ClearPushes();
        const auto reply = operatorDesk.Send(QStringLiteral("RUN"), {TVariant::Integer(3), TVariant::Integer(seconds),
                                                                    TVariant::Boolean(false)});
        const auto run = Clock::now();
        const auto end = run + std::chrono::seconds(seconds);
        if (reply.Header != QLatin1String("OK") || padmux <= 0) {
            std::fprintf(stderr, "vote_road_bench: RUN refused or no Padmux\n");
            return;
        }
        std::this_thread::sleep_until(run + std::chrono::milliseconds(killAtMs));
        ::kill(padmux, SIGKILL);
        const auto push = board.WaitForPush(QStringLiteral("VOTE"), std::chrono::seconds(30));
        if (push)
            toPush.push_back(Ms(push->At - end));
        // This vote's line: the lines kept so far hold the earlier votes' ones.
        const QString line = QStringLiteral("Итог снят через");
        const auto limit = Clock::now() + std::chrono::seconds(30);
        while (server.CountLines(line) <= linesBefore && Clock::now() < limit)
            server.WaitForLine(QStringLiteral("\x01"), 100); // reads and keeps the lines of 100 ms
        const QStringList lines = server.Output().split(QLatin1Char('\n'));
        for (auto it = lines.crbegin(); server.CountLines(line) > linesBefore && it != lines.crend(); ++it) {
            const auto match = waited.match(*it);
            if (match.hasMatch()) {
                waits.push_back(match.captured(1).toDouble());
                break;
            }
        }
        // The next vote starts with Padmux back and every console heard.
        server.Pump(3000);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int votes = argc > 1 ? std::atoi(argv[1]) : 5;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int exchangeSeconds = argc > 3 ? std::atoi(argv[3]) : 10;
    const int kills = argc > 4 ? std::atoi(argv[4]) : 5;
    const auto env = rudivi::testing::PgTestEnv::FromEnvironment();
    if (!env) {
        std::fprintf(stderr, "vote_road_bench: no PostgreSQL cluster: run it through bench/vote_road/run.sh\n");
        return 2;
    }
    server::testing::TServerFolder folder(*env, "vote_road_bench", true);
    server::TDbQueue queue;
    server::TDatabase db(queue);
    db.Open(env->ConnectionString("vote_road_bench"));
    std::vector<std::int32_t> cards;
    for (const server::TDbRow& row : db.Exec(QStringLiteral("select card from vote.deputate where active order by card")).rows)
        cards.push_back(row.Int("card"));

    server::testing::TServerRun server(folder);
    if (!server.WaitForLine(QStringLiteral("ответ:"))) {
        std::fprintf(stderr, "vote_road_bench: the Server did not start\n%s\n", server.Output().toUtf8().constData());
        return 1;
    }
    Hall hall(cards);
    auto operatorDesk = LogIn(QStringLiteral("Operator"));
    auto board = LogIn(QStringLiteral("Boardex"));
    std::vector<std::unique_ptr<TWsClient>> desks;
    for (int i = 0; i < kWorkstations; ++i) {
        desks.push_back(LogIn(QStringLiteral("Hall")));
        desks.back()->StartPinging(500);
    }
    board->StartPinging(5);
    server.Pump(3000);
    std::printf("vote_road_bench: %d consoles, %d workstations pinging every 500 ms, %zu deputies\n", kConsoles,
                kWorkstations, cards.size());

    // 2. An idle meeting: the Server's CPU per tick.
    const double cpu0 = CpuSeconds(server.Pid());
    const auto idle0 = Clock::now();
    server.Pump(10000);
    const double idleCpu = CpuSeconds(server.Pid()) - cpu0;
    const double idleS = std::chrono::duration<double>(Clock::now() - idle0).count();
    std::printf("Server CPU while idle: %.2f ms per second (per tick, with the pings and the console reading)\n",
                1000.0 * idleCpu / idleS);

    // 1. Results.
    std::vector<double> toPush, toRow, countdownCpu;
    hall.PressKeys();
    for (int v = 0; v < votes; ++v) {
        const int rowsBefore = RowCount(db);
        board->ClearPushes();
        const double cpuStart = CpuSeconds(server.Pid());
        const auto reply = operatorDesk->Send(QStringLiteral("RUN"), {TVariant::Integer(3), TVariant::Integer(seconds),
                                                                      TVariant::Boolean(false)});
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        if (reply.Header != QLatin1String("OK")) {
            std::fprintf(stderr, "vote_road_bench: RUN refused\n");
            return 1;
        }
        bool rowSeen = false;
        while (!rowSeen && Clock::now() < end + std::chrono::seconds(30)) {
            if (Clock::now() > end - std::chrono::milliseconds(200) && RowCount(db) > rowsBefore) {
                toRow.push_back(Ms(Clock::now() - end));
                rowSeen = true;
            }
            server.Pump(5);
        }
        const auto push = board->WaitForPush(QStringLiteral("VOTE"), std::chrono::seconds(30));
        if (push)
            toPush.push_back(Ms(push->At - end));
        countdownCpu.push_back(1000.0 * (CpuSeconds(server.Pid()) - cpuStart) / (seconds + 1));
        server.Pump(1500);
    }
    Percentiles("countdown end -> VOTE push at the board", toPush);
    Percentiles("countdown end -> row in vote.voting", toRow);
    Percentiles("Server CPU per second during a vote (ms)", countdownCpu);

    // 3. Exchanges per second with every thread of the Server busy.
    std::atomic<long> answered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    const double cpuX = CpuSeconds(server.Pid());
    for (auto& desk : desks)
        senders.emplace_back([&, d = desk.get()] {
            while (!stop)
                if (d->Send(QStringLiteral("SESSION")).Header == QLatin1String("OK"))
                    ++answered;
        });
    server.Pump(1000 * exchangeSeconds);
    stop = true;
    for (auto& t : senders)
        t.join();
    std::printf("verb exchanges answered: %.0f a second (%d workstations, \"SESSION\"), Server CPU %.0f%% of one core\n",
                double(answered) / exchangeSeconds, kWorkstations,
                100.0 * (CpuSeconds(server.Pid()) - cpuX) / exchangeSeconds);
    // 4. Padmux killed during the countdown.
    server.Pump(2000);
    for (const auto& [name, at] : {std::pair<const char*, int>{"half-way", seconds * 500},
                                   std::pair<const char*, int>{"100 ms before the end", seconds * 1000 - 100}}) {
        std::vector<double> killedPush, waits;
        KilledVotes(server, *operatorDesk, *board, kills, seconds, at, killedPush, waits);
        std::printf("Padmux killed %s:\n", name);
        Percentiles("  countdown end -> VOTE push at the board", killedPush);
        Percentiles("  the Server's wait for the consoles", waits);
    }

    for (auto& desk : desks)
        desk->LogOff();
    board->LogOff();
    operatorDesk->LogOff();
    db.Close();
    return 0;
}
