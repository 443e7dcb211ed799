// What a workstation is told when it logs in to the real Server (with Padmux,
// Relayon and PostgreSQL): the state its pushes carry, so that a workstation
// that was away (its own reconnect, or a Server started again) does not keep
// what it had. The Mixer gets the entrance list and the cards in the seats,
// the Chairman the entrance count, the Operator the meeting settings.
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

} // namespace
} // namespace rudivi::server
