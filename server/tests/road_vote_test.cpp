// The vote road end to end: the real Server with the real Padmux and Relayon
// under it and the real PostgreSQL, 144 simulated consoles with cards, and two
// scripted workstations (the Operator who starts the modes and the public
// board that collects the results). A registration, an open vote and a secret
// vote each run their whole countdown; each result is checked in the pushes
// the board collects, in vote.voting and in the protocol file.
#include "server/store/database.h"
#include "server/tests/road_hall.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/serverfixture/server_probes.h"
#include "testing/consolesim/console_sim.h"
#include "testing/wsclient/ws_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QThread>

#include <pqxx/pqxx>

#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

namespace rudivi::server {
namespace {

using link::TArrayOfVariant;
using link::TVariant;
using rudivi::testing::TConsoleSim;
using rudivi::testing::TWsClient;
using testing::TServerFolder;
using testing::TServerRun;

constexpr int kVoteCountdown = 10;

class RoadFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        ASSERT_TRUE(env) << "no PostgreSQL cluster: run the tests through scripts/test.sh";
        FEnv = *env;
        // A database of each test's own: the cases run at once on one cluster.
        FDbName = std::string("road_vote_") +
                  std::to_string(std::hash<std::string>{}(
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name()) %
                                 1000000);
        FFolder = std::make_unique<TServerFolder>(FEnv, FDbName, true);
        FConnection = FEnv.ConnectionString(FDbName);
        FDb.Open(FConnection);
        for (const TDbRow& row : FDb.Exec(QStringLiteral("select card from vote.deputate where active order by card")).rows)
            FCards.push_back(row.Int("card"));
        // Enough blank cards for a secret vote of a full hall.
        FDb.Exec(QStringLiteral("insert into files.blankcards (card) select g from generate_series(900001, 900144) g "
                                "on conflict do nothing"));
    }

    void TearDown() override
    {
        StopHall();
        if (HasFailure() && FServer)
            std::cout << FServer->Output().toStdString() << std::endl;
        FDb.Close();
    }

    // Starts the Server and waits for its start-up to end in a meeting.
    void StartServer()
    {
        FServer = std::make_unique<TServerRun>(*FFolder);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < testing::kPatienceMs && !MeetingDecided())
            FServer->WaitForLine(QStringLiteral("заседание"), 500);
        ASSERT_TRUE(MeetingDecided()) << FServer->Output().toStdString();
    }

    // The unattended answer to "Рабочее заседание?" has been given.
    bool MeetingDecided() const
    {
        return FServer->HasLine(QStringLiteral("Рабочее заседание?» — ответ")) ||
               FServer->HasLine(QStringLiteral("Тестовое заседание"));
    }

    // A working meeting, so that each result is written to the protocol
    // file: the start-up's answer turns the test meeting of the start into a
    // working one; otherwise the Operator does.
    void MakeWorkingMeeting()
    {
        if (!FServer->HasLine(QStringLiteral("ответ: Да"))) {
            ASSERT_EQ(FOperator->Send(QStringLiteral("TEST"), {TVariant::Boolean(false)}).Header, "OK");
        }
        QElapsedTimer waited;
        waited.start();
        bool test = true;
        while (test && waited.elapsed() < testing::kPatienceMs) {
            const auto session = FOperator->Send(QStringLiteral("SESSION"));
            ASSERT_EQ(session.Header, "OK");
            ASSERT_EQ(session.Values.size(), 4);
            test = session.Values[3].AsBoolean();
            if (test)
                QThread::msleep(100);
        }
        ASSERT_FALSE(test);
    }

    // Logs a workstation in; the Server may still be opening its port.
    std::unique_ptr<TWsClient> LogIn(const QString& login)
    {
        auto client = std::make_unique<TWsClient>(QStringLiteral("127.0.0.1"), 33000);
        QElapsedTimer waited;
        waited.start();
        while (!client->LogIn(login) && waited.elapsed() < testing::kPatienceMs)
            QThread::msleep(200);
        EXPECT_TRUE(client->Connected()) << login.toStdString();
        return client;
    }

    // The consoles send their status every 300 ms, as real consoles keep
    // doing, so that Padmux hears each of them alive whenever the Server reads.
    void StartHall()
    {
        FHallSender = std::thread([this] {
            std::unique_lock<std::mutex> hold(FHallLock);
            while (!FHallStop) {
                for (int c = 0; c < kConsoles; ++c)
                    FSim.Send(c);
                FHallWake.wait_for(hold, std::chrono::milliseconds(300), [this] { return FHallStop; });
            }
        });
    }
    void StopHall()
    {
        {
            std::lock_guard<std::mutex> hold(FHallLock);
            FHallStop = true;
        }
        FHallWake.notify_all();
        if (FHallSender.joinable())
            FHallSender.join();
    }
    // Every deputy's card in a console, no key pressed; the consoles after
    // them hold none. Then the Server, the hall, the Operator and the board
    // in a working meeting.
    void StartWorkingMeeting()
    {
        ASSERT_GE(FCards.size(), 100u);
        for (int c = 0; c < kConsoles; ++c)
            SetConsole(c, c < int(FCards.size()) ? FCards[size_t(c)] : -1, None);
        // The consoles start sending once Padmux has bound its ports (33100 + n).
        ASSERT_NO_FATAL_FAILURE(StartServer());
        StartHall();
        FOperator = LogIn(QStringLiteral("Operator"));
        FBoard = LogIn(QStringLiteral("Boardex"));
        FBoard->StartPinging(200);
        ASSERT_NO_FATAL_FAILURE(MakeWorkingMeeting());
        SendHall();
    }

    // Waits until Padmux has heard every console's new status at least twice.
    void SendHall()
    {
        ASSERT_TRUE(FSim.WaitUntilHeard(kConsoles, 2, std::chrono::milliseconds(testing::kPatienceMs)))
            << "the consoles' statuses were not answered";
    }

    void SetConsole(int console, std::int32_t card, Key key)
    {
        std::lock_guard<std::mutex> hold(FHallLock);
        link::TPanelStatus& s = FSim.Status(console);
        s.Card = card;
        s.Vote = key;
    }

    // Starts a mode as the Operator does; the reply must be "OK".
    void Run(int modeType, bool secret)
    {
        const auto reply = FOperator->Send(
            QStringLiteral("RUN"),
            {TVariant::Integer(modeType), TVariant::Integer(kVoteCountdown), TVariant::Boolean(secret)});
        ASSERT_EQ(reply.Header, "OK");
    }

    struct Row {
        int event = 0, total = 0, positive = 0, negative = 0, neutral = 0, notvote = 0;
        bool success = false, test = true;
        std::vector<std::int32_t> deputates, votes;
    };
    std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        for (const TDbRow& r : FDb.Exec(QStringLiteral("select * from vote.voting where event <> 0 order by voting_id")).rows)
            rows.push_back({r.Int("event"), r.Int("total"), r.Int("positive"), r.Int("negative"), r.Int("neutral"),
                            r.Int("notvote"), r.Bool("success"), r.Bool("test"), r.IntArray("deputates"),
                            r.IntArray("votes")});
        return rows;
    }
    // Waits for the n-th result row (the row follows the push closely).
    std::vector<Row> WaitForRows(std::size_t n)
    {
        QElapsedTimer waited;
        waited.start();
        std::vector<Row> rows = Rows();
        while (rows.size() < n && waited.elapsed() < testing::kPatienceMs) {
            QThread::msleep(200);
            rows = Rows();
        }
        return rows;
    }

    QStringList ProtocolLines() const { return testing::ProtocolLines(FFolder->Path()); }

    rudivi::testing::PgTestEnv FEnv;
    std::string FDbName;
    std::unique_ptr<TServerFolder> FFolder;
    std::string FConnection;
    TDbQueue FQueue;
    TDatabase FDb{FQueue};
    std::vector<std::int32_t> FCards; // the active deputies' cards
    TConsoleSim FSim;
    std::unique_ptr<TServerRun> FServer;
    std::unique_ptr<TWsClient> FOperator, FBoard;
    std::mutex FHallLock;
    std::condition_variable FHallWake;
    bool FHallStop = false;
    std::thread FHallSender;
};

// The vote codes of the row by deputy card.
std::map<std::int32_t, std::int32_t> VotesByDeputy(const std::vector<std::int32_t>& ids,
                                                   const std::vector<std::int32_t>& votes)
{
    std::map<std::int32_t, std::int32_t> byId;
    for (std::size_t i = 0; i < ids.size() && i < votes.size(); ++i)
        byId[ids[i]] = votes[i];
    return byId;
}

TEST_F(RoadFixture, RegistrationOpenVoteAndSecretVoteOfAFullHall)
{
    ASSERT_NO_FATAL_FAILURE(StartWorkingMeeting());
    const int elected = int(FCards.size());

    // Registration: 90 deputies press a key, the others do not.
    Run(2, false);
    for (int c = 0; c < elected; ++c)
        SetConsole(c, FCards[size_t(c)], c < 90 ? For : None);
    ASSERT_NO_FATAL_FAILURE(SendHall());
    const auto regist = FBoard->WaitForPush(QStringLiteral("REGIST"), kResultWait);
    ASSERT_TRUE(regist) << FServer->Output().toStdString();
    const int notRegistered = elected - 90;
    EXPECT_EQ(regist->Values, (TArrayOfVariant{TVariant::Byte(100), TVariant::Integer(67), TVariant::Integer(90),
                                               TVariant::Integer(notRegistered), TVariant::Boolean(true)}));
    std::vector<Row> rows = WaitForRows(1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].event, 2);
    EXPECT_EQ(rows[0].positive, 90);
    EXPECT_EQ(rows[0].negative, notRegistered);
    EXPECT_TRUE(rows[0].success);
    EXPECT_FALSE(rows[0].test);
    ASSERT_EQ(rows[0].votes.size(), size_t(elected));

    // An open vote by the constitution (roll call): 60 for, 20 against, 10 abstain.
    Run(3, false);
    // A second start while the vote runs is refused.
    EXPECT_EQ(FOperator->Send(QStringLiteral("RUN"), {TVariant::Integer(3), TVariant::Integer(10),
                                                      TVariant::Boolean(false)}).Header, "NO");
    for (int c = 0; c < elected; ++c)
        SetConsole(c, FCards[size_t(c)], c < 60 ? For : c < 80 ? Against : c < 90 ? Abstain : None);
    ASSERT_NO_FATAL_FAILURE(SendHall());
    const auto vote = FBoard->WaitForPush(QStringLiteral("VOTE"), kResultWait);
    ASSERT_TRUE(vote) << FServer->Output().toStdString();
    ASSERT_EQ(vote->Values.size(), 9);
    EXPECT_EQ(vote->Values.mid(0, 8),
              (TArrayOfVariant{TVariant::Integer(100), TVariant::Integer(60), TVariant::Integer(20), TVariant::Integer(10),
                               TVariant::Integer(elected - 90), TVariant::Integer(elected), TVariant::Boolean(true),
                               TVariant::Integer(15)}));
    rows = WaitForRows(2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].event, 3);
    EXPECT_EQ(rows[1].total, 100);
    EXPECT_EQ(rows[1].positive, 60);
    EXPECT_EQ(rows[1].negative, 20);
    EXPECT_EQ(rows[1].neutral, 10);
    EXPECT_EQ(rows[1].notvote, elected - 90);
    EXPECT_TRUE(rows[1].success);
    // Each deputy's own vote under their name: 4 for, 5 against, 6 abstained, 3 none.
    std::map<int, int> codes;
    for (std::int32_t v : rows[1].votes)
        ++codes[v];
    EXPECT_EQ(codes, (std::map<int, int>{{3, elected - 90}, {4, 60}, {5, 20}, {6, 10}}));

    // A secret vote of the majority of the elected: blank cards in 100 consoles.
    Run(8, true);
    for (int c = 0; c < 100; ++c)
        SetConsole(c, 900001 + c, c < 70 ? For : c < 85 ? Against : Abstain);
    ASSERT_NO_FATAL_FAILURE(SendHall());
    const auto secret = FBoard->WaitForPush(QStringLiteral("VOTE"), kResultWait,
                                            [](const rudivi::testing::TWsPush& p) { return p.Values.value(1).AsInteger() == 70; });
    ASSERT_TRUE(secret) << FServer->Output().toStdString();
    EXPECT_EQ(secret->Values.mid(0, 8),
              (TArrayOfVariant{TVariant::Integer(elected), TVariant::Integer(70), TVariant::Integer(15),
                               TVariant::Integer(15), TVariant::Integer(elected - 100), TVariant::Integer(elected),
                               TVariant::Boolean(70 > elected / 2), TVariant::Integer(16)}));
    rows = WaitForRows(3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].event, 15); // the secret code of this kind
    EXPECT_EQ(rows[2].positive, 70);
    ASSERT_EQ(rows[2].votes.size(), size_t(elected));
    for (std::int32_t v : rows[2].votes)
        EXPECT_EQ(v, 0) << "a secret vote stores no deputy's vote";
    EXPECT_EQ(VotesByDeputy(rows[2].deputates, rows[2].votes).size(), size_t(elected));

    // The protocol file: one summary line per result, then a line per deputy.
    const QStringList lines = ProtocolLines();
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\d+\\.\\d+ 2 67-90-%1 Да$").arg(notRegistered))).size(), 1)
        << all.toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\d+\\.\\d+ 3 100-60-20-10 Да$"))).size(), 1)
        << all.toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\d+\\.\\d+ 15 %1-70-15-15 ").arg(elected))).size(), 1)
        << all.toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral(" - голос. ЗА")).size(), 60);
    EXPECT_EQ(lines.filter(QStringLiteral(" - голос. ПРОТИВ")).size(), 20);
    // After the secret vote's summary every deputy is listed absent.
    const qsizetype secretAt = lines.indexOf(QRegularExpression(QStringLiteral("\\d+\\.\\d+ 15 .*")));
    ASSERT_GE(secretAt, 0);
    const QStringList secretLines = lines.mid(secretAt + 1);
    EXPECT_EQ(secretLines.size(), elected);
    EXPECT_EQ(secretLines.filter(QStringLiteral(" - отсутствует")).size(), elected) << all.toStdString();
}

// The database lost while a vote counts down: the result cannot be stored at
// its end, yet the next vote does not take its protocol number; once the
// database is back, both rows are stored, each with a number of its own, and
// the protocol file has two summaries with two numbers.
TEST_F(RoadFixture, AResultOfADatabaseOutageKeepsItsOwnProtocolNumber)
{
    ASSERT_NO_FATAL_FAILURE(StartWorkingMeeting());
    // A connection to the cluster beside the meeting's database, to end the
    // Server's connection and to keep it from connecting again.
    pqxx::connection admin(FConnection + " dbname=postgres");
    pqxx::nontransaction cluster(admin);
    const std::string database = cluster.quote_name(FDbName);
    const std::string own = FDb.Exec(QStringLiteral("select pg_backend_pid() as pid")).rows.at(0).Text("pid").toStdString();

    Run(3, false);
    for (int c = 0; c < 60; ++c)
        SetConsole(c, FCards[size_t(c)], For);
    cluster.exec("ALTER DATABASE " + database + " ALLOW_CONNECTIONS false");
    cluster.exec_params("select pg_terminate_backend(pid) from pg_stat_activity where datname = $1 and pid <> $2::int",
                        FDbName, own);
    const auto first = FBoard->WaitForPush(QStringLiteral("VOTE"), kResultWait);
    ASSERT_TRUE(first) << FServer->Output().toStdString();
    // The result's row has met the closed database and waits.
    ASSERT_TRUE(FServer->WaitForLine(QStringLiteral("не записан"), 10000)) << FServer->Output().toStdString();
    cluster.exec("ALTER DATABASE " + database + " ALLOW_CONNECTIONS true");

    Run(3, false);
    for (int c = 0; c < 70; ++c)
        SetConsole(c, FCards[size_t(c)], For);
    ASSERT_NO_FATAL_FAILURE(SendHall());
    const auto second = FBoard->WaitForPush(QStringLiteral("VOTE"), kResultWait,
                                            [](const rudivi::testing::TWsPush& p) { return p.Values.value(1).AsInteger() == 70; });
    ASSERT_TRUE(second) << FServer->Output().toStdString();
    ASSERT_EQ(WaitForRows(2).size(), 2u) << FServer->Output().toStdString();

    const auto rows = FDb.Exec(QStringLiteral("select session || '.' || protocol as number, positive from vote.voting "
                                              "where event = 3 order by voting_id"))
                          .rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Int("positive"), 60);
    EXPECT_EQ(rows[1].Int("positive"), 70);
    EXPECT_NE(rows[0].Text("number"), rows[1].Text("number"));
    const QStringList summaries =
        ProtocolLines().filter(QRegularExpression(QStringLiteral("^\\d+\\.\\d+ 3 100-")));
    ASSERT_EQ(summaries.size(), 2) << ProtocolLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(summaries[0].section(QLatin1Char(' '), 0, 0), summaries[1].section(QLatin1Char(' '), 0, 0));
    EXPECT_EQ(summaries[0].section(QLatin1Char(' '), 0, 0), rows[0].Text("number"));
    EXPECT_EQ(summaries[1].section(QLatin1Char(' '), 0, 0), rows[1].Text("number"));
}

} // namespace
} // namespace rudivi::server
