// The first vote after a start, on a loaded machine: the real Server with the
// real Padmux and Relayon, the real PostgreSQL and 144 simulated consoles that
// keep sending. Every core is kept busy by other processes; the Server is
// started, an open vote is run at once, and the Server is ended again, several
// times. Most consoles hold their key before "RUN" (sent before the countdown
// began), some press theirs during the countdown; every deputy's code in the
// result must be the key the console holds.
#include "runtime/os/caption_lock.h"
#include "server/store/database.h"
#include "server/tests/road_start.h"
#include "testing/consolesim/console_sim.h"
#include "testing/serverfixture/meeting_server.h"
#include "testing/serverfixture/server_probes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rudivi::server {
namespace {

using namespace std::chrono_literals;
using link::TVariant;
using testing::TServerRun;

constexpr int kStarts = 3;
constexpr int kFirstVoteCountdown = 2;

// One process per core spinning until it is ended, or until its bound passes
// should the test never end it.
class TBusyCores {
public:
    explicit TBusyCores(std::chrono::seconds bound)
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                const auto end = std::chrono::steady_clock::now() + bound;
                volatile std::uint64_t spin = 0;
                while (std::chrono::steady_clock::now() < end)
                    for (int k = 0; k < 100000; ++k)
                        spin = spin + 1;
                ::_exit(0);
            }
            if (pid > 0)
                FChildren.push_back(pid);
        }
    }
    ~TBusyCores()
    {
        for (pid_t pid : FChildren)
            ::kill(pid, SIGKILL);
        for (pid_t pid : FChildren)
            ::waitpid(pid, nullptr, 0);
    }
    std::size_t Count() const { return FChildren.size(); }

private:
    std::vector<pid_t> FChildren;
};

// Whether every console port of Padmux (33100 + n) is bound in this
// namespace: Padmux listens for every console.
bool ConsolePortsBound()
{
    QFile udp(QStringLiteral("/proc/self/net/udp"));
    if (!udp.open(QIODevice::ReadOnly))
        return false;
    std::set<int> ports;
    for (const QByteArray& line : udp.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1 && fields[1].contains(':'))
            ports.insert(fields[1].split(':').last().toInt(nullptr, 16));
    }
    for (int n = 0; n < kConsoles; ++n)
        if (!ports.count(rudivi::testing::PadmuxBasePort + n))
            return false;
    return true;
}

bool PadmuxListens(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (os::FindProgramByCaption(QStringLiteral("Padmux")).IsValid() && ConsolePortsBound())
            return true;
        QThread::msleep(20);
    }
    return false;
}

class FirstVoteAfterStart : public ::testing::Test, protected TRoadStart {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenRoad("road_first_vote"));
        ASSERT_GE(FCards.size(), 100u);
    }
    void TearDown() override { CloseRoad(); }

    // Sets every console with a deputy's card to its key.
    void Press(const std::vector<Key>& keys, std::size_t from, std::size_t to)
    {
        FHall.With([&](rudivi::testing::TConsoleSim& sim) {
            for (std::size_t c = from; c < to && c < keys.size(); ++c)
                sim.Status(int(c)).Vote = keys[c];
        });
    }
};

TEST_F(FirstVoteAfterStart, EveryKeyIsCountedOnALoadedMachine)
{
    const std::size_t seated = std::min<std::size_t>(FCards.size(), kConsoles);
    FHall.With([&](rudivi::testing::TConsoleSim& sim) {
        for (int c = 0; c < kConsoles; ++c) {
            sim.Status(c).Card = c < int(seated) ? FCards[size_t(c)] : -1;
            sim.Status(c).Mode = 1;
        }
    });
    TBusyCores load(120s);
    ASSERT_GT(load.Count(), 0u);
    std::mt19937 random(47);
    bool hallSends = false;
    for (int start = 0; start < kStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        std::vector<Key> keys(seated);
        for (Key& k : keys)
            k = Key(random() % 4);
        // Three deputies of four have pressed before the start; the rest
        // press during the countdown.
        const std::size_t early = seated * 3 / 4;
        Press(keys, 0, early);
        Press(std::vector<Key>(seated, None), early, seated);

        const int rowsBefore = VoteRows();
        const auto startedAt = std::chrono::steady_clock::now();
        TServerRun server(*FFolder);
        if (!hallSends) {
            // The hall reports from the moment Padmux listens for it all.
            ASSERT_TRUE(PadmuxListens(std::chrono::milliseconds(testing::kPatienceMs))) << server.Output().toStdString();
            FHall.Start();
            hallSends = true;
        }
        // As an Operator finds it: once it answers discovery.
        ASSERT_TRUE(testing::ServerAnswersDiscovery()) << server.Output().toStdString();
        auto operatorDesk = testing::TMeetingServer::LogIn(QStringLiteral("Operator"));
        ASSERT_TRUE(operatorDesk->Connected()) << server.Output().toStdString();
        const auto run = operatorDesk->Send(QStringLiteral("RUN"), {TVariant::Integer(3), TVariant::Integer(kFirstVoteCountdown),
                                                                   TVariant::Boolean(false)});
        ASSERT_EQ(run.Header, "OK") << server.Output().toStdString();
        QThread::msleep(kFirstVoteCountdown * 1000 / 3);
        Press(keys, early, seated);

        std::map<std::int32_t, std::int32_t> expected;
        for (std::int32_t id : FIds)
            expected[id] = 0;
        for (std::size_t c = 0; c < seated; ++c)
            expected[FIds[c]] = keys[c] == None ? 3 : 3 + keys[c];

        const auto waitUntil = std::chrono::steady_clock::now() + kResultWait;
        while (VoteRows() == rowsBefore && std::chrono::steady_clock::now() < waitUntil)
            QThread::msleep(100);
        ASSERT_EQ(VoteRows(), rowsBefore + 1) << server.Output().toStdString();
        const std::map<std::int32_t, std::int32_t> stored = NewestVote();
        operatorDesk.reset();
        ASSERT_TRUE(server.Signal(SIGTERM));
        EXPECT_EQ(server.WaitForEnd(), std::optional<int>(0)) << server.Output().toStdString();
        EXPECT_EQ(stored, expected) << server.Output().toStdString();
        std::printf("start %d: result after %lld ms from the Server's start\n", start + 1,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - startedAt)
                                               .count()));
        if (HasFailure())
            break;
    }
}

} // namespace
} // namespace rudivi::server
