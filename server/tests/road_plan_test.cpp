// The hall plan text as the Server reads it, end to end: the real Server with
// the real Padmux and Relayon under it and the real PostgreSQL, simulated
// consoles and a scripted Operator and board. A plan stored with LF line
// ends, or without an end to its last line, gives the meeting its seats, and
// a vote counts what the consoles hold; a plan that does not read is refused
// with its reason, and the Server runs on without seats.
#include "server/store/database.h"
#include "server/tests/road_hall.h"
#include "testing/serverfixture/meeting_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <functional>
#include <map>

namespace rudivi::server {
namespace {

using link::TArrayOfVariant;
using link::TVariant;
using testing::TConsoleHall;
using testing::TMeetingServer;


// A database of each case's own, named after the case (the cases may run at once).
std::string CaseDatabase(const char* prefix)
{
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return prefix + std::to_string(std::hash<std::string>{}(name) % 1000000);
}

// The stored plan text rewritten by `change` before the Server starts.
std::function<void(TDatabase&)> RewritePlan(std::function<QString(const QString&)> change)
{
    return [change](TDatabase& db) {
        const QString plan = db.Exec(QStringLiteral("select plan from files.hall where hall_id = 0")).rows.at(0).Text("plan");
        db.Exec(QStringLiteral("update files.hall set plan = :plan where hall_id = 0"), {change(plan)});
    };
}

QString WithLf(const QString& plan)
{
    return QString(plan).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString WithoutLastEnd(const QString& plan)
{
    QString text = plan;
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

// Three line-end forms of the demo plan; each vote must count what the
// consoles hold: 30 for, 20 against, 10 abstained.
TEST(RoadPlan, APlanWithLfLineEndsOrNoLastLineEndCountsTheVote)
{
    const std::pair<const char*, std::function<QString(const QString&)>> forms[] = {
        {"LF line ends", WithLf},
        {"no end to the last line", WithoutLastEnd},
        {"LF and no end to the last line", [](const QString& p) { return WithoutLastEnd(WithLf(p)); }},
    };
    for (const auto& [what, change] : forms) {
        SCOPED_TRACE(what);
        const std::string dbName = CaseDatabase("road_plan_") + "_" + std::to_string(&change - &forms[0].second);
        TMeetingServer server(dbName, RewritePlan(change));
        ASSERT_TRUE(server.Running());
        EXPECT_FALSE(server.Run().HasLine(QStringLiteral("План не прочитан"))) << server.Run().Output().toStdString();

        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        TDbQueue queue;
        TDatabase db(queue);
        db.Open(env->ConnectionString(dbName));
        std::vector<std::int32_t> cards;
        for (const TDbRow& row : db.Exec(QStringLiteral("select card from vote.deputate where active order by card")).rows)
            cards.push_back(row.Int("card"));
        ASSERT_GE(cards.size(), 60u);

        TConsoleHall hall(kConsoles);
        for (int c = 0; c < kConsoles; ++c)
            hall.Change(c, [&](link::TPanelStatus& s) {
                s.Card = c < int(cards.size()) ? cards[size_t(c)] : -1;
                s.Vote = None;
            });
        auto oper = TMeetingServer::LogIn(QStringLiteral("Operator"));
        auto board = TMeetingServer::LogIn(QStringLiteral("Boardex"));
        board->StartPinging(200);
        ASSERT_TRUE(hall.Sim().WaitUntilHeard(kConsoles, 2, std::chrono::milliseconds(testing::kPatienceMs)));

        const auto reply = oper->Send(QStringLiteral("RUN"),
                                      {TVariant::Integer(3), TVariant::Integer(3), TVariant::Boolean(false)});
        ASSERT_EQ(reply.Header, "OK");
        for (int c = 0; c < 60; ++c)
            hall.Change(c, [&](link::TPanelStatus& s) { s.Vote = c < 30 ? For : c < 50 ? Against : Abstain; });
        const auto vote = board->WaitForPush(QStringLiteral("VOTE"), kResultWait);
        ASSERT_TRUE(vote) << server.Run().Output().toStdString();
        ASSERT_GE(vote->Values.size(), 4);
        EXPECT_EQ(vote->Values.mid(1, 3),
                  (TArrayOfVariant{TVariant::Integer(30), TVariant::Integer(20), TVariant::Integer(10)}));

        // The row holds each deputy's own vote under their card's deputy.
        TDbResult rows;
        QElapsedTimer waited;
        waited.start();
        do {
            rows = db.Exec(QStringLiteral("select positive, negative, neutral, votes from vote.voting where event = 3"));
        } while (rows.rows.empty() && waited.elapsed() < testing::kPatienceMs && (QThread::msleep(200), true));
        ASSERT_EQ(rows.rows.size(), 1u);
        EXPECT_EQ(rows.rows[0].Int("positive"), 30);
        EXPECT_EQ(rows.rows[0].Int("negative"), 20);
        EXPECT_EQ(rows.rows[0].Int("neutral"), 10);
        std::map<int, int> codes;
        for (std::int32_t v : rows.rows[0].IntArray("votes"))
            ++codes[v];
        EXPECT_EQ(codes[4], 30);
        EXPECT_EQ(codes[5], 20);
        EXPECT_EQ(codes[6], 10);
        db.Close();
    }
}

// Plans that do not read: the Server logs the reason naming the key, starts
// its meeting without seats, answers the workstations (the plan is still
// served as stored) and ends in order.
TEST(RoadPlan, APlanThatDoesNotReadIsRefusedAndTheServerRunsOn)
{
    struct Case {
        const char* what;
        std::function<QString(const QString&)> change;
        QString key;
    };
    const Case cases[] = {
        {"a corner past 32 bits",
         [](const QString& p) {
             QString t = p;
             return t.replace(QRegularExpression(QStringLiteral("X-0-1=-?\\d+")), QStringLiteral("X-0-1=2147483657"));
         },
         QStringLiteral("X-0-1=")},
        {"a negative count",
         [](const QString& p) {
             QString t = p;
             return t.replace(QRegularExpression(QStringLiteral("Количество=\\d+")), QStringLiteral("Количество=-3"));
         },
         QStringLiteral("Количество=-3")},
        {"a text cut after a key",
         [](const QString& p) { return p.left(p.indexOf(QStringLiteral("Y-0-2=")) + 6); },
         QStringLiteral("Y-0-2=")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMeetingServer server(CaseDatabase("road_badplan_") + "_" + std::to_string(n++), RewritePlan(c.change));
        ASSERT_TRUE(server.Running());
        ASSERT_TRUE(server.Run().WaitForLine(QStringLiteral("План не прочитан"), 1000))
            << server.Run().Output().toStdString();
        EXPECT_TRUE(server.Run().HasLine(c.key)) << server.Run().Output().toStdString();

        auto oper = TMeetingServer::LogIn(QStringLiteral("Operator"));
        auto hall = TMeetingServer::LogIn(QStringLiteral("Hall"));
        auto board = TMeetingServer::LogIn(QStringLiteral("Boardex"));
        board->StartPinging(200);
        EXPECT_EQ(oper->Send(QStringLiteral("SESSION")).Header, "OK");
        const auto plan = hall->Send(QStringLiteral("LOADPLAN"));
        ASSERT_EQ(plan.Header, "OK");
        ASSERT_EQ(plan.Values.size(), 2);
        EXPECT_TRUE(plan.Values[1].AsText().contains(c.key));
        // A vote over no seats ends as any vote does.
        ASSERT_EQ(oper->Send(QStringLiteral("RUN"), {TVariant::Integer(3), TVariant::Integer(1), TVariant::Boolean(false)})
                      .Header,
                  "OK");
        const auto vote = board->WaitForPush(QStringLiteral("VOTE"), kResultWait);
        ASSERT_TRUE(vote) << server.Run().Output().toStdString();
        EXPECT_EQ(vote->Values.value(1), TVariant::Integer(0));
        EXPECT_TRUE(server.Run().Signal(SIGTERM));
        EXPECT_EQ(server.Run().WaitForEnd(), std::optional<int>(0)) << server.Run().Output().toStdString();
        EXPECT_FALSE(server.Run().HasLine(QStringLiteral("terminate called")));
    }
}

} // namespace
} // namespace rudivi::server
