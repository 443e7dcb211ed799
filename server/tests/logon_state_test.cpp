// What a workstation is told when it logs in to the real Server (with Padmux,
// Relayon and PostgreSQL): the state its pushes carry, so that a workstation
// that was away (its own reconnect, or a Server started again) does not keep
// what it had. The Mixer gets the entrance list and the cards in the seats,
// the Chairman the entrance count and the Mixer's lists, Hall the list of
// switched-on microphones, Call its chapter, the courier calls and (when
// requests are printed) the request lists, Boardex the item and speaker, the
// Operator the meeting settings; a reduced Server tells them as a master does.
#include "runtime/myfuncs.h"
#include "runtime/vocabulary.h"
#include "server/store/database.h"
#include "testing/serverfixture/meeting_server.h"

#include <gtest/gtest.h>

namespace rudivi::server {
namespace {

using namespace std::chrono_literals;
using link::TVariant;
using rudivi::testing::TWsPush;
using testing::TMeetingServer;

bool CarriesCard(const TWsPush& push, int card)
{
    return push.Values.size() == 2 && push.Values[0].AsText().split(QStringLiteral("\r\n")).contains(CardToStr(card));
}

TEST(LogonState, AWorkstationThatLogsInAgainIsToldWhatChangedWhileItWasAway)
{
    TMeetingServer server("logon_state");
    ASSERT_TRUE(server.Running());
    auto env = rudivi::testing::PgTestEnv::FromEnvironment();
    TDbQueue queue;
    TDatabase db(queue);
    db.Open(env->ConnectionString("logon_state"));
    std::vector<int> cards;
    for (const TDbRow& row : db.Exec(QStringLiteral("select card from vote.deputate where active order by card limit 4")).rows)
        cards.push_back(row.Int("card"));
    db.Close();
    ASSERT_EQ(cards.size(), 4u);
    testing::TConsoleHall hall(8);

    auto operatorDesk = TMeetingServer::LogIn(QStringLiteral("Operator"));
    const auto session = operatorDesk->WaitForPush(QStringLiteral("SESSION"), 10s);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->Values, operatorDesk->Send(QStringLiteral("SESSION")).Values);

    auto member = TMeetingServer::LogIn(QStringLiteral("Member"));
    const QByteArray entrance = PackInts({cards[0], cards[1], cards[2]});
    ASSERT_EQ(member->Send(QStringLiteral("ENTRANCE"), {TVariant::Bytes(entrance)}).Header, "OK");

    // The Mixer leaves; a card comes into a console meanwhile, and the Server
    // reads it (a second Mixer sees its push).
    auto mixer = TMeetingServer::LogIn(QStringLiteral("Mixer"));
    mixer->LogOff();
    auto witness = TMeetingServer::LogIn(QStringLiteral("Mixer"));
    witness->StartPinging(100);
    hall.Change(2, [&](link::TPanelStatus& s) { s.Card = cards[3]; });
    ASSERT_TRUE(witness->WaitForPush(QStringLiteral("SENDCARDS"), 20s,
                                     [&](const TWsPush& p) { return CarriesCard(p, cards[3]); }))
        << server.Run().Output().toStdString();

    ASSERT_TRUE(mixer->LogIn(QStringLiteral("Mixer")));
    const auto list = mixer->WaitForPush(QStringLiteral("ENTRANCE"), 10s);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Values, (link::TArrayOfVariant {TVariant::Bytes(entrance)}));
    const auto seated = mixer->WaitForPush(QStringLiteral("SENDCARDS"), 10s);
    ASSERT_TRUE(seated);
    ASSERT_TRUE(CarriesCard(*seated, cards[3])) << seated->Values[0].AsText().toStdString();
    EXPECT_EQ(seated->Values, mixer->Send(QStringLiteral("GETCARDS")).Values);

    auto chairman = TMeetingServer::LogIn(QStringLiteral("Chairman"));
    const auto count = chairman->WaitForPush(QStringLiteral("ENTRANCE"), 10s);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->Values, (link::TArrayOfVariant {TVariant::Integer(3)}));
}

link::TArrayOfVariant List(const char* kind, const QString& lines, const QList<std::int32_t>& seats)
{
    return {TVariant::Text(QString::fromLatin1(kind)), TVariant::Text(lines), TVariant::Bytes(PackInts(seats))};
}

// The values of the pushes of `verb` a client holds, in order.
std::vector<link::TArrayOfVariant> ValuesOf(const rudivi::testing::TWsClient& client, const QString& verb)
{
    std::vector<link::TArrayOfVariant> values;
    for (const TWsPush& push : client.PushesOf(verb))
        values.push_back(push.Values);
    return values;
}

// Waits until the client has been told `verb` with exactly these values.
bool Told(rudivi::testing::TWsClient& client, const QString& verb, const link::TArrayOfVariant& values)
{
    return bool(client.WaitForPush(verb, 10s, [&](const TWsPush& p) { return p.Values == values; }));
}

TEST(LogonState, TheDisplaysThatLogInLaterAreToldTheListsTheItemAndTheCalls)
{
    TMeetingServer server("logon_lists",
                          [](TDatabase& db) { db.Exec(QStringLiteral("update files.configuration set print_request = true")); });
    ASSERT_TRUE(server.Running());
    testing::TConsoleHall hall(8);

    // Logged in before anything happened: told no list and no item.
    auto early = TMeetingServer::LogIn(QStringLiteral("Boardex"));
    ASSERT_TRUE(early->PingNow());
    auto earlyChairman = TMeetingServer::LogIn(QStringLiteral("Chairman"));
    ASSERT_TRUE(earlyChairman->PingNow());
    EXPECT_TRUE(earlyChairman->PushesOf(QStringLiteral("SENDLIST")).empty());
    EXPECT_TRUE(early->PushesOf(QStringLiteral("CHAPTER")).empty());
    EXPECT_TRUE(early->PushesOf(QStringLiteral("CLEAR")).empty());

    auto mixer = TMeetingServer::LogIn(QStringLiteral("Mixer"));
    const QString on = QStringLiteral("Иванов И.И.\r\nПетров П.П.\r\n");
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"), List("on", on, {4, 9})).Header, "OK");
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"), List("request", QStringLiteral("Сидоров С.С.\r\n"), {5})).Header, "OK");
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"), List("request2", QStringLiteral("Гость\r\n"), {60})).Header, "OK");
    // The list sent last of a kind is the one kept.
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"), List("request2", QString(), {})).Header, "OK");
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"), List("call", QStringLiteral("x\r\n"), {1})).Header, "OK");

    auto operatorDesk = TMeetingServer::LogIn(QStringLiteral("Operator"));
    ASSERT_EQ(operatorDesk->Send(QStringLiteral("CHAPTER"), {TVariant::Text(QStringLiteral("О бюджете")),
                                                             TVariant::Text(QStringLiteral("Бюджет вел")),
                                                             TVariant::Boolean(false)})
                  .Header,
              "OK");
    ASSERT_EQ(operatorDesk->Send(QStringLiteral("SPEAKER"), {TVariant::Text(QStringLiteral("Иванов Иван")),
                                                             TVariant::Text(QStringLiteral("Иванов вел"))})
                  .Header,
              "OK");

    // A deputy calls the courier; a Call logged in sees the list the tick makes.
    auto witness = TMeetingServer::LogIn(QStringLiteral("Call"));
    hall.Change(2, [](link::TPanelStatus& s) { s.Lamp = 0x40; });
    const auto calls = witness->WaitForPush(QStringLiteral("SENDLIST"), 20s, [](const TWsPush& p) {
        return p.Values.size() == 3 && p.Values[0].AsText() == QLatin1String("call") && !p.Values[1].AsText().isEmpty();
    });
    ASSERT_TRUE(calls) << server.Run().Output().toStdString();

    auto chairman = TMeetingServer::LogIn(QStringLiteral("Chairman"));
    EXPECT_TRUE(Told(*chairman, QStringLiteral("SENDLIST"), List("on", on, {4, 9})));
    EXPECT_TRUE(Told(*chairman, QStringLiteral("SENDLIST"), List("request", QStringLiteral("Сидоров С.С.\r\n"), {5})));
    EXPECT_TRUE(Told(*chairman, QStringLiteral("SENDLIST"), List("request2", QString(), {})));
    EXPECT_EQ(chairman->PushesOf(QStringLiteral("SENDLIST")).size(), 3u);

    auto hallView = TMeetingServer::LogIn(QStringLiteral("Hall"));
    EXPECT_TRUE(Told(*hallView, QStringLiteral("SENDLIST"), List("on", on, {4, 9})));
    EXPECT_EQ(hallView->PushesOf(QStringLiteral("SENDLIST")).size(), 1u);

    auto call = TMeetingServer::LogIn(QStringLiteral("Call"));
    EXPECT_TRUE(Told(*call, QStringLiteral("CHAPTER"), {TVariant::Text(QStringLiteral("О бюджете"))}));
    EXPECT_TRUE(Told(*call, QStringLiteral("SENDLIST"), calls->Values));
    EXPECT_TRUE(Told(*call, QStringLiteral("SENDLIST"), List("request", QStringLiteral("Сидоров С.С.\r\n"), {5})));
    EXPECT_TRUE(Told(*call, QStringLiteral("SENDLIST"), List("request2", QString(), {})));
    for (const auto& values : ValuesOf(*call, QStringLiteral("SENDLIST")))
        EXPECT_NE(values.value(0).AsText(), QStringLiteral("on"));

    auto board = TMeetingServer::LogIn(QStringLiteral("Boardex"));
    const auto chapter = board->WaitForPush(QStringLiteral("CHAPTER"), 10s);
    ASSERT_TRUE(chapter);
    ASSERT_EQ(chapter->Values.size(), 3);
    EXPECT_EQ(chapter->Values[1].AsText(), QStringLiteral("О бюджете"));
    EXPECT_EQ(chapter->Values[2].AsText(), QStringLiteral("Бюджет вел"));
    EXPECT_TRUE(Told(*board, QStringLiteral("SPEAKER"),
                     {TVariant::Text(QStringLiteral("Иванов Иван")), TVariant::Text(QStringLiteral("Иванов вел"))}));

    // A technical item is shown cleared, and so is an item cleared.
    ASSERT_EQ(operatorDesk->Send(QStringLiteral("CHAPTER"), {TVariant::Text(QStringLiteral("@Перерыв")),
                                                             TVariant::Text(QStringLiteral("Перерыв вел")),
                                                             TVariant::Boolean(false)})
                  .Header,
              "OK");
    board->LogOff();
    ASSERT_TRUE(board->LogIn(QStringLiteral("Boardex")));
    ASSERT_TRUE(board->WaitForPush(QStringLiteral("CLEAR"), 10s));
    EXPECT_TRUE(board->PushesOf(QStringLiteral("SPEAKER")).size() == 1u) << "the speaker went with the item";

    // While a mode counts down, a board that logs in again keeps showing it:
    // the item would clear it.
    ASSERT_EQ(operatorDesk->Send(QStringLiteral("RUN"), {TVariant::Integer(1), TVariant::Integer(60), TVariant::Boolean(false)})
                  .Header,
              "OK");
    board->LogOff();
    board->ClearPushes();
    ASSERT_TRUE(board->LogIn(QStringLiteral("Boardex")));
    ASSERT_TRUE(board->PingNow());
    EXPECT_TRUE(board->PushesOf(QStringLiteral("CLEAR")).empty());
    EXPECT_TRUE(board->PushesOf(QStringLiteral("CHAPTER")).empty());
    ASSERT_EQ(operatorDesk->Send(QStringLiteral("STOP")).Header, "OK");
    board->LogOff();
    board->ClearPushes();
    ASSERT_TRUE(board->LogIn(QStringLiteral("Boardex")));
    EXPECT_TRUE(board->WaitForPush(QStringLiteral("CLEAR"), 10s));
}

// A Server started without its services serves the workstations: they are
// told what they would be told by a master.
TEST(LogonState, AReducedServerTellsTheWorkstationsTheirStateToo)
{
    auto env = rudivi::testing::PgTestEnv::FromEnvironment();
    ASSERT_TRUE(env) << "no PostgreSQL cluster: run the tests through the test command";
    testing::TServerFolder folder(*env, "logon_reduced", false);
    testing::TServerRun run(folder);
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("Socket listen"), testing::kPatienceMs)) << run.Output().toStdString();

    auto operatorDesk = TMeetingServer::LogIn(QStringLiteral("Operator"));
    const auto session = operatorDesk->WaitForPush(QStringLiteral("SESSION"), 10s);
    ASSERT_TRUE(session) << run.Output().toStdString();
    // The verbs are answered once the meeting is attached, which may come
    // after the first logon.
    rudivi::testing::TWsReply asked;
    ASSERT_TRUE(testing::ProcessUntil([&] {
        asked = operatorDesk->Send(QStringLiteral("SESSION"));
        return asked.Header == QLatin1String("OK");
    })) << run.Output().toStdString();
    EXPECT_EQ(session->Values, asked.Values);

    auto mixer = TMeetingServer::LogIn(QStringLiteral("Mixer"));
    ASSERT_TRUE(mixer->WaitForPush(QStringLiteral("ENTRANCE"), 10s));
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"), List("on", QStringLiteral("Иванов\r\n"), {3})).Header, "OK");
    auto hallView = TMeetingServer::LogIn(QStringLiteral("Hall"));
    EXPECT_TRUE(Told(*hallView, QStringLiteral("SENDLIST"), List("on", QStringLiteral("Иванов\r\n"), {3})));
    EXPECT_TRUE(hallView->WaitForPush(QStringLiteral("SESSION"), 10s));
}

} // namespace
} // namespace rudivi::server
