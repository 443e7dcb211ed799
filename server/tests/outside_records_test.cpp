// What the real Server (with Padmux, Relayon, the real PostgreSQL and
// simulated consoles) shows and stores, read from outside: the figures of a
// vote "Большинство от проголосовавших" on the board's "VOTE" push and in its
// row whatever the entrance list holds, the name a courier call's rows are
// stored under, and the order of the deputy list in a cluster made in
// C.UTF-8.
#include "runtime/myfuncs.h"
#include "runtime/vocabulary.h"
#include "server/store/database.h"
#include "testing/serverfixture/meeting_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

namespace rudivi::server {
namespace {

using namespace std::chrono_literals;
using link::TVariant;
using rudivi::testing::TWsPush;
using testing::TMeetingServer;

struct TDeputyRow {
    int card;
    QString fio; // the short name the Server's list computes
};

// The first `count` active deputies by card, with their short names.
std::vector<TDeputyRow> Deputies(const std::string& dbName, int count)
{
    auto env = rudivi::testing::PgTestEnv::FromEnvironment();
    TDbQueue queue;
    TDatabase db(queue);
    db.Open(env->ConnectionString(dbName));
    std::vector<TDeputyRow> rows;
    for (const TDbRow& row :
         db.Exec(QStringLiteral("select card, surname_rus || ' ' || substr(name_rus, 1, 1) || '. ' || "
                                "substr(sec_name_rus, 1, 1) || '.' as fio from vote.deputate where active "
                                "order by card limit :n"),
                 {count})
             .rows)
        rows.push_back({row.Int("card"), row.Text("fio")});
    db.Close();
    return rows;
}

// Rows of a statement, asked again until `done` holds for them.
std::vector<TDbRow> RowsWhen(const std::string& dbName, const QString& sql,
                             const std::function<bool(const std::vector<TDbRow>&)>& done)
{
    auto env = rudivi::testing::PgTestEnv::FromEnvironment();
    TDbQueue queue;
    TDatabase db(queue);
    db.Open(env->ConnectionString(dbName));
    QElapsedTimer waited;
    waited.start();
    std::vector<TDbRow> rows;
    do {
        rows = db.Exec(sql).rows;
        if (done(rows))
            break;
        QThread::msleep(200);
    } while (waited.elapsed() < testing::kPatienceMs);
    db.Close();
    return rows;
}

// Waits until the Server holds every card in its seat, as the Mixer asks.
bool CardsSeated(rudivi::testing::TWsClient& mixer, const std::vector<TDeputyRow>& deputies)
{
    return testing::ProcessUntil([&] {
        const auto reply = mixer.Send(QStringLiteral("GETCARDS"));
        if (reply.Values.isEmpty())
            return false;
        const QStringList seated = reply.Values[0].AsText().split(QStringLiteral("\r\n"));
        for (const TDeputyRow& d : deputies)
            if (!seated.contains(CardToStr(d.card)))
                return false;
        return true;
    });
}

// Kind 7 counts of the voters against the entrance count: six deputies in
// their seats, three for, one against, one abstained, one who does not vote.
// With fewer registered at the entrance than voted nobody is left who did
// not vote: "not voted" is 0, never below.
TEST(OutsideRecords, AVoteOfThoseWhoTookPartNeverCountsNotVotedBelowZero)
{
    struct TEntranceCase {
        const char* name;
        int entered; // the first deputies on the entrance list
        int notVoted;
    };
    const TEntranceCase cases[] = {
        {"nobody registered at the entrance", 0, 0},
        {"fewer registered than voted", 3, 0},
        {"everybody registered", 6, 1},
    };
    const std::uint8_t keys[] = {1, 1, 1, 2, 3, 0}; // for, for, for, against, abstained, none

    TMeetingServer server("outside_kind7");
    ASSERT_TRUE(server.Running());
    const std::vector<TDeputyRow> deputies = Deputies("outside_kind7", 6);
    ASSERT_EQ(deputies.size(), 6u);
    testing::TConsoleHall hall(8);
    for (int c = 0; c < 6; ++c)
        hall.Change(c, [&](link::TPanelStatus& s) {
            s.Card = deputies[size_t(c)].card;
            s.Vote = keys[c];
        });
    auto mixer = TMeetingServer::LogIn(QStringLiteral("Mixer"));
    ASSERT_TRUE(CardsSeated(*mixer, deputies)) << server.Run().Output().toStdString();
    auto board = TMeetingServer::LogIn(QStringLiteral("Boardex"));
    board->StartPinging(100);
    auto member = TMeetingServer::LogIn(QStringLiteral("Member"));
    auto operatorDesk = TMeetingServer::LogIn(QStringLiteral("Operator"));

    int rowsSoFar = 0;
    for (const TEntranceCase& c : cases) {
        SCOPED_TRACE(c.name);
        QList<std::int32_t> entrance;
        for (int d = 0; d < c.entered; ++d)
            entrance << deputies[size_t(d)].card;
        ASSERT_EQ(member->Send(QStringLiteral("ENTRANCE"), {TVariant::Bytes(PackInts(entrance))}).Header, "OK");
        board->ClearPushes();
        // The mode of the case before ends with its result; "RUN" is taken then.
        ASSERT_TRUE(testing::ProcessUntil([&] {
            return operatorDesk
                       ->Send(QStringLiteral("RUN"), {TVariant::Integer(7), TVariant::Integer(2), TVariant::Boolean(false)})
                       .Header == QLatin1String("OK");
        }));
        const auto vote = board->WaitForPush(QStringLiteral("VOTE"), 30s);
        ASSERT_TRUE(vote) << server.Run().Output().toStdString();
        ASSERT_EQ(vote->Values.size(), 9);
        // total (those who voted), for, against, abstained, not voted, base, passed, result kind
        EXPECT_EQ(vote->Values[0].AsInteger(), 5);
        EXPECT_EQ(vote->Values[1].AsInteger(), 3);
        EXPECT_EQ(vote->Values[2].AsInteger(), 1);
        EXPECT_EQ(vote->Values[3].AsInteger(), 1);
        EXPECT_EQ(vote->Values[4].AsInteger(), c.notVoted);
        EXPECT_EQ(vote->Values[5].AsInteger(), c.entered);
        EXPECT_TRUE(vote->Values[6].AsBoolean());
        EXPECT_EQ(vote->Values[7].AsInteger(), 17);

        ++rowsSoFar;
        const std::vector<TDbRow> rows = RowsWhen(
            "outside_kind7",
            QStringLiteral("select total, positive, negative, neutral, notvote, success, description from vote.voting "
                           "where event = 7 order by voting_id"),
            [&](const std::vector<TDbRow>& r) { return int(r.size()) >= rowsSoFar; });
        ASSERT_EQ(int(rows.size()), rowsSoFar);
        const TDbRow& row = rows.back();
        EXPECT_EQ(row.Int("total"), 5);
        EXPECT_EQ(row.Int("positive"), 3);
        EXPECT_EQ(row.Int("negative"), 1);
        EXPECT_EQ(row.Int("neutral"), 1);
        EXPECT_EQ(row.Int("notvote"), c.notVoted);
        EXPECT_TRUE(row.Bool("success"));
        EXPECT_TRUE(row.Text("description").endsWith(QStringLiteral("\nНЕ ГОЛОСОВАЛО - %1").arg(c.notVoted)))
            << row.Text("description").toStdString();
    }
}

// A courier call and its withdrawal are stored under the name the call list
// shows for the seat: the deputy's short name while a card is in it, the
// seat's caption in the plan when none is.
TEST(OutsideRecords, ACourierCallIsStoredUnderTheNameTheCallListShows)
{
    TMeetingServer server("outside_courier");
    ASSERT_TRUE(server.Running());
    const std::vector<TDeputyRow> deputies = Deputies("outside_courier", 1);
    ASSERT_EQ(deputies.size(), 1u);
    struct TCallCase {
        const char* name;
        int console; // seat n has console n in the demo plan
        int card;
        QString stored;
    };
    const TCallCase cases[] = {
        {"a deputy's card in the seat", 5, deputies[0].card, deputies[0].fio},
        {"no card in the seat", 6, -1, QStringLiteral("Место 7")},
    };
    testing::TConsoleHall hall(8);
    for (const TCallCase& c : cases)
        hall.Change(c.console, [&](link::TPanelStatus& s) { s.Card = c.card; });
    auto mixer = TMeetingServer::LogIn(QStringLiteral("Mixer"));
    ASSERT_TRUE(CardsSeated(*mixer, {deputies[0]})) << server.Run().Output().toStdString();
    auto call = TMeetingServer::LogIn(QStringLiteral("Call"));
    call->StartPinging(100);

    for (const TCallCase& c : cases)
        hall.Change(c.console, [](link::TPanelStatus& s) { s.Lamp = link::LampGreen; });
    const auto list = call->WaitForPush(QStringLiteral("SENDLIST"), 30s, [](const TWsPush& p) {
        return p.Values.size() == 3 && p.Values[0].AsText() == QLatin1String("call") &&
               p.Values[1].AsText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size() == 2;
    });
    ASSERT_TRUE(list) << server.Run().Output().toStdString();
    const QStringList lines = list->Values[1].AsText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const auto event : {24, 25}) {
        if (event == 25)
            for (const TCallCase& c : cases)
                hall.Change(c.console, [](link::TPanelStatus& s) { s.Lamp = 0; });
        const std::vector<TDbRow> rows =
            RowsWhen("outside_courier",
                     QStringLiteral("select fio, place, panel from vote.conference where event = %1 order by panel").arg(event),
                     [&](const std::vector<TDbRow>& r) { return r.size() >= std::size(cases); });
        ASSERT_EQ(rows.size(), std::size(cases)) << event;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const TCallCase& c = cases[i];
            SCOPED_TRACE(std::string(c.name) + ", event " + std::to_string(event));
            EXPECT_EQ(rows[i].Int("panel"), c.console);
            EXPECT_EQ(rows[i].Int("place"), c.console);
            EXPECT_EQ(rows[i].Text("fio"), c.stored);
            // The call list's line: the card as eight hexadecimal digits, then the name.
            ASSERT_LT(i, std::size_t(lines.size()));
            EXPECT_EQ(lines[qsizetype(i)].mid(8), c.stored);
        }
    }
}

// The deputy list in a database made in C.UTF-8, whose own order puts "Ё"
// before "А", small letters after every capital and "Филиппов" before
// "Фёдоров": the Server sends it in Russian order.
TEST(OutsideRecords, TheDeputyListReadsInRussianOrderInACUtf8Cluster)
{
    const QStringList russianOrder = {
        QStringLiteral("Абрамов Борис Ефимович"),  QStringLiteral("Егоров Олег Юрьевич"),
        QStringLiteral("ежов Семён Ильич"),        QStringLiteral("Елисеев Антон Борисович"),
        QStringLiteral("Ёлкин Игорь Олегович"),    QStringLiteral("Фёдоров Пётр Ильич"),
        QStringLiteral("Филиппов Илья Петрович"), QStringLiteral("Яковлев Ян Янович"),
    };
    QString collation;
    TMeetingServer server("outside_names", [&](TDatabase& db) {
        collation = db.Exec(QStringLiteral("select datcollate from pg_database where datname = current_database()"))
                        .rows.at(0)
                        .Text("datcollate");
        db.Exec(QStringLiteral("update vote.deputate set active = false"));
        // Inserted in neither order.
        const int inserted[] = {6, 4, 0, 7, 2, 5, 1, 3};
        for (const int i : inserted) {
            const QStringList parts = russianOrder[i].split(QLatin1Char(' '));
            db.Exec(QStringLiteral("insert into vote.deputate (card, surname_rus, name_rus, sec_name_rus, active) "
                                   "values (:c, :s, :n, :p, true)"),
                    {900100 + i, parts[0], parts[1], parts[2]});
        }
    });
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(collation, QStringLiteral("C.UTF-8")) << "the case needs a database whose own order is not Russian";

    auto mixer = TMeetingServer::LogIn(QStringLiteral("Mixer"));
    const auto reply = mixer->Send(QStringLiteral("DEPUTATES"));
    ASSERT_EQ(reply.Header, "OK");
    ASSERT_EQ(reply.Values.size(), 2);
    EXPECT_EQ(reply.Values[1].AsText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), russianOrder);
    QStringList cards;
    for (int i = 0; i < russianOrder.size(); ++i)
        cards << CardToStr(900100 + i);
    EXPECT_EQ(reply.Values[0].AsText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), cards);
}

} // namespace
} // namespace rudivi::server
