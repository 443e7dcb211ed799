// The vote road with Padmux failing: the real Server with the real Padmux and
// Relayon, the real PostgreSQL and 144 simulated consoles that keep sending.
// Padmux is killed (the Server starts it again) or stopped (and continued a
// second after the countdown's end) at a moment of a 3-second countdown; the
// consoles' keys change after the fault. The result must be the keys as the
// consoles hold them at the end: counts at the board, each deputy's code in
// vote.voting, and the protocol file saying how the result was taken.
#include "runtime/os/caption_lock.h"
#include "server/store/database.h"
#include "server/tests/road_hall.h"
#include "testing/consolesim/console_sim.h"
#include "testing/serverfixture/meeting_server.h"
#include "testing/serverfixture/server_probes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <iostream>
#include <map>
#include <random>

namespace rudivi::server {
namespace {

using namespace std::chrono_literals;
using link::TVariant;
using testing::TMeetingServer;
using testing::TServerRun;

constexpr int kFaultCountdown = 3;

enum class Fault { Kill, Stop };

struct Moment {
    const char* name;
    int fromRunMs; // when the fault comes, from the sending of "RUN" (negative: before it)
};

struct Case {
    Fault fault;
    Moment moment;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.fault == Fault::Kill ? "Kill" : "Stop") + info.param.moment.name;
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << (c.fault == Fault::Kill ? "SIGKILL" : "SIGSTOP") << " at " << c.moment.fromRunMs << " ms from RUN";
}

pid_t WaitForPadmux()
{
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        const os::Process p = os::FindProgramByCaption(QStringLiteral("Padmux"));
        if (p.IsValid())
            return p.Id();
        QThread::msleep(20);
    }
    return 0;
}

class PadmuxFaultRoad : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        std::string name = "road_fault_" + CaseName({GetParam(), 0});
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        FServer = std::make_unique<TMeetingServer>(name);
        ASSERT_TRUE(FServer->Running());
        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        FDb.Open(env->ConnectionString(name));
        for (const TDbRow& row :
             FDb.Exec(QStringLiteral("select deputate_id, card from vote.deputate where active order by card")).rows) {
            FCards.push_back(row.Int("card"));
            FIds.push_back(std::int32_t(row.Int64("deputate_id")));
        }
        ASSERT_GE(FCards.size(), 100u);
        FHall.With([&](rudivi::testing::TConsoleSim& sim) {
            for (int c = 0; c < kConsoles; ++c) {
                sim.Status(c).Card = c < int(FCards.size()) ? FCards[size_t(c)] : -1;
                sim.Status(c).Mode = 2;
            }
        });
        // Once Padmux runs, the consoles start sending.
        ASSERT_GT(WaitForPadmux(), 0);
        FHall.Start();
        FOperator = TMeetingServer::LogIn(QStringLiteral("Operator"));
        FBoard = TMeetingServer::LogIn(QStringLiteral("Boardex"));
        FBoard->StartPinging(200);
        ASSERT_EQ(FOperator->Send(QStringLiteral("TEST"), {TVariant::Boolean(false)}).Header, "OK");
        QThread::msleep(1500); // every console heard, the meeting a working one
    }

    void TearDown() override
    {
        FHall.Stop();
        if (FStopped > 0)
            ::kill(FStopped, SIGCONT);
        if (HasFailure())
            std::cout << FServer->Run().Output().toStdString() << std::endl;
        FDb.Close();
    }

    // Random keys for the consoles with a deputy's card.
    std::vector<Key> Keys(unsigned seed) const
    {
        std::mt19937 random(seed);
        std::vector<Key> keys;
        for (size_t c = 0; c < FCards.size(); ++c)
            keys.push_back(Key(random() % 4));
        return keys;
    }
    void Press(const std::vector<Key>& keys)
    {
        FHall.With([&](rudivi::testing::TConsoleSim& sim) {
            for (size_t c = 0; c < keys.size(); ++c)
                sim.Status(int(c)).Vote = keys[c];
        });
    }

    void Strike()
    {
        const pid_t padmux = WaitForPadmux();
        ASSERT_GT(padmux, 0);
        if (GetParam().fault == Fault::Kill) {
            ASSERT_EQ(::kill(padmux, SIGKILL), 0);
        } else {
            ASSERT_EQ(::kill(padmux, SIGSTOP), 0);
            FStopped = padmux;
        }
    }

    QStringList ProtocolLines() const { return testing::ProtocolLines(FServer->Folder().Path()); }

    std::unique_ptr<TMeetingServer> FServer;
    TDbQueue FQueue;
    TDatabase FDb {FQueue};
    std::vector<std::int32_t> FCards, FIds; // the active deputies, in card order
    rudivi::testing::TConsoleSim FSim;
    rudivi::testing::TConsoleHall FHall {FSim, kConsoles};
    std::unique_ptr<rudivi::testing::TWsClient> FOperator, FBoard;
    pid_t FStopped = 0;
};

TEST_P(PadmuxFaultRoad, TheResultIsTheConsolesKeysAtTheEnd)
{
    const Case c = GetParam();
    Press(Keys(1));
    const auto run = [&] {
        ASSERT_EQ(FOperator
                      ->Send(QStringLiteral("RUN"), {TVariant::Integer(3), TVariant::Integer(kFaultCountdown),
                                                     TVariant::Boolean(false)})
                      .Header,
                  "OK");
    };
    // Moments count from the sending of "RUN": the Server restarts its tick
    // after it has taken the verb, so the countdown ends later than 3 s from
    // here whatever the reply's way back costs.
    auto started = std::chrono::steady_clock::now();
    if (c.moment.fromRunMs < 0) {
        ASSERT_NO_FATAL_FAILURE(Strike());
        QThread::msleep(-c.moment.fromRunMs);
        started = std::chrono::steady_clock::now();
        ASSERT_NO_FATAL_FAILURE(run());
    } else {
        started = std::chrono::steady_clock::now();
        ASSERT_NO_FATAL_FAILURE(run());
        std::this_thread::sleep_until(started + std::chrono::milliseconds(c.moment.fromRunMs));
        ASSERT_NO_FATAL_FAILURE(Strike());
    }
    // The deputies press again after the fault, while Padmux is away.
    QThread::msleep(50);
    const std::vector<Key> keys = Keys(2);
    Press(keys);
    if (c.fault == Fault::Stop) {
        std::this_thread::sleep_until(started + std::chrono::seconds(kFaultCountdown + 1));
        ASSERT_EQ(::kill(FStopped, SIGCONT), 0);
        FStopped = 0;
    }

    int pro = 0, contra = 0, abstain = 0;
    std::map<std::int32_t, std::int32_t> expected; // deputy id -> vote code
    for (size_t i = 0; i < keys.size(); ++i) {
        pro += keys[i] == For;
        contra += keys[i] == Against;
        abstain += keys[i] == Abstain;
        expected[FIds[i]] = keys[i] == None ? 3 : 3 + keys[i];
    }
    const auto vote = FBoard->WaitForPush(QStringLiteral("VOTE"), kResultWait);
    ASSERT_TRUE(vote);
    ASSERT_EQ(vote->Values.size(), 9);
    EXPECT_EQ(vote->Values[1].AsInteger(), pro);
    EXPECT_EQ(vote->Values[2].AsInteger(), contra);
    EXPECT_EQ(vote->Values[3].AsInteger(), abstain);

    TDbResult rows;
    for (int tries = 0; tries < 100 && rows.rows.empty(); ++tries) {
        rows = FDb.Exec(QStringLiteral("select positive, negative, neutral, deputates, votes from vote.voting "
                                       "where event = 3"));
        if (rows.rows.empty())
            QThread::msleep(100);
    }
    ASSERT_EQ(rows.rows.size(), 1u);
    const TDbRow& row = rows.rows[0];
    EXPECT_EQ(row.Int("positive"), pro);
    EXPECT_EQ(row.Int("negative"), contra);
    EXPECT_EQ(row.Int("neutral"), abstain);
    const auto ids = row.IntArray("deputates");
    const auto codes = row.IntArray("votes");
    ASSERT_EQ(ids.size(), codes.size());
    std::map<std::int32_t, std::int32_t> stored;
    for (size_t i = 0; i < ids.size(); ++i)
        stored[ids[i]] = codes[i];
    EXPECT_EQ(stored, expected);

    // A fault inside the countdown is always seen; a Padmux killed just
    // before it may run again, with every console heard, when it begins.
    const bool mustSee = c.moment.fromRunMs > 0 || c.fault == Fault::Stop;
    TServerRun& server = FServer->Run();
    const bool seen = server.WaitForLine(QStringLiteral("во время отсчёта: итог ждёт пульты"), mustSee ? 20000 : 3000);
    EXPECT_TRUE(seen || !mustSee);
    if (seen) {
        EXPECT_TRUE(server.WaitForLine(QStringLiteral("пульты ответили снова"), 20000));
        const QString note = c.fault == Fault::Kill ? QStringLiteral("Результат снят после перезапуска Padmux")
                                                    : QStringLiteral("Результат снят после зависания Padmux");
        EXPECT_EQ(ProtocolLines().filter(note).size(), 1) << ProtocolLines().join(QLatin1Char('\n')).toStdString();
    }
}

const Moment kBefore {"Before", -300};
const Moment kHalfWay {"HalfWay", 1500};
const Moment kJustBeforeTheEnd {"JustBeforeTheEnd", 2900};

INSTANTIATE_TEST_SUITE_P(Moments, PadmuxFaultRoad,
                         ::testing::Values(Case {Fault::Kill, kBefore}, Case {Fault::Kill, kHalfWay},
                                           Case {Fault::Kill, kJustBeforeTheEnd}, Case {Fault::Stop, kBefore},
                                           Case {Fault::Stop, kHalfWay}, Case {Fault::Stop, kJustBeforeTheEnd}),
                         CaseName);

} // namespace
} // namespace rudivi::server
