// The meeting over the real link: workstations on loopback sockets send
// their verbs to the Server's TCP server, the dispatcher answers on the same
// connection, the tick ends the vote, and the board, the Operator and the
// clone collect what was queued for them with their next "PING".
#include <gtest/gtest.h>

#include <memory>

#include <QTemporaryDir>

#include "link/tcp_server.h"
#include "link/tests/link_peer.h"
#include "server/meeting/console_control.h"
#include "server/meeting/meeting_model.h"
#include "server/store/message_out.h"
#include "server/meeting/protocol_file.h"
#include "server/tests/meeting_doubles.h"
#include "server/tests/verbs_fakes.h"
#include "server/meeting/tick_meeting.h"
#include "server/meeting/verbs_dispatch.h"
#include "server/meeting/verbs_pushes.h"

namespace rudivi::server {
namespace {

using link::TArrayOfVariant;
using link::TMessage;
using link::TVariant;
using link::testing::RawPeer;

constexpr int kPort = 33000;

// The link's per-login queues behind the Server's push interface.
struct LinkOut : TMessageOut {
    link::TTCPserver& Server;
    explicit LinkOut(link::TTCPserver& server) : Server(server) {}
    bool OutMessage(const QString& login, const QString& msg, const TArrayOfVariant& params) override
    {
        return Server.OutMessage(login, msg, params);
    }
};

class MeetingOverTheLink : public ::testing::Test {
protected:
    std::unique_ptr<link::TPanelsBlock> block = std::make_unique<link::TPanelsBlock>();
    ConsoleControl consoles {block.get()};
    MeetingModel model;
    testing::RecordedCalls calls;
    testing::FakeSettings settings;
    testing::FakeStores stores;
    testing::FakeLink linkCalls;
    link::TTCPserver server {kPort};
    LinkOut out {server};
    MeetingPushes pushes {out};
    VerbDispatcher dispatcher {{model, consoles, out, calls, calls, calls, settings, stores, linkCalls}};
    QTemporaryDir dir;
    ProtocolFile protocol {dir.path(), QDateTime::currentDateTime()};
    TickCalls tickCalls {calls, pushes, pushes, calls, calls, calls, protocol};
    MeetingTick tick {model, consoles, tickCalls};

    void SetUp() override
    {
        testing::SetUpHall(model, *block, 2);
        for (int seat = 0; seat < 2; ++seat) {
            block->Panels[seat].Mode = 2;
            block->Panels[seat].Card = 500 + 100 * seat;
        }
        server.SetOnMessage([this](link::TClientSocket& socket, const QString& login, const QString& msg,
                                   const TArrayOfVariant& params) {
            const QString ip = socket.PeerIP();
            dispatcher.ReceiveData({login, ip, msg, params}, [&](const QString& answer, const TArrayOfVariant& v) {
                server.Send(socket, answer, v);
            });
        });
        ASSERT_TRUE(server.Active());
    }

    static void Login(RawPeer& peer, const char* login)
    {
        const std::optional<TMessage> reply =
            peer.Ask(QStringLiteral("LOGIN"), {TVariant::Text(QString::fromLatin1(login))});
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->header, QStringLiteral("OK"));
    }

    // The verbs the peer's next "PING" collects, in order.
    static QStringList Collected(RawPeer& peer)
    {
        QStringList verbs;
        const std::optional<TMessage> reply = peer.Ask(QStringLiteral("PING"));
        if (!reply)
            return {QStringLiteral("<no reply>")};
        for (const TVariant& v : reply->params) {
            const std::optional<TMessage> m = link::ParseMessage(v.AsBytes());
            verbs << (m ? m->header : QStringLiteral("<bad>"));
        }
        return verbs;
    }
};

TEST_F(MeetingOverTheLink, OpenVoteFromRunToTheBoard)
{
    RawPeer operatorDesk(kPort), board(kPort), clone(kPort);
    Login(operatorDesk, "Operator");
    Login(board, "Boardex");
    Login(clone, "Clone");

    const std::optional<TMessage> reply = operatorDesk.Ask(
        QStringLiteral("RUN"), {TVariant::Integer(8), TVariant::Integer(2), TVariant::Boolean(false)});
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (TMessage {QStringLiteral("OK"), {TVariant::Integer(0)}}));

    // A second start while the vote runs is refused. Its answer also shows
    // that the first start is done: one connection's verbs are handled in turn.
    EXPECT_EQ(operatorDesk.Ask(QStringLiteral("RUN"), {TVariant::Integer(2), TVariant::Integer(5),
                                                       TVariant::Boolean(false)})
                  ->header,
              QStringLiteral("NO"));
    EXPECT_EQ(block->Header.Command, link::cmdVoteMode);

    block->Panels[0].Vote = 1;
    block->Panels[1].Vote = 1;
    tick.Step(QDateTime::currentDateTime(), 0);
    tick.Step(QDateTime::currentDateTime(), 1000);

    EXPECT_EQ(Collected(board), (QStringList {"RUN", "VOTE"}));
    EXPECT_EQ(Collected(clone), (QStringList {"RUN"}));
    EXPECT_EQ(block->Header.Command, link::cmdWorkMode);
    ASSERT_EQ(calls.Rows.size(), 1u);
    EXPECT_EQ(calls.Rows[0].Event, 8);
    EXPECT_EQ(calls.Rows[0].Positive, 2);
    EXPECT_EQ(calls.Rows[0].Votes, (std::vector<std::int16_t> {vtPositive, vtPositive}));
}

TEST_F(MeetingOverTheLink, UnknownVerbGetsNoAnswerAndTheLinkStaysUp)
{
    RawPeer operatorDesk(kPort);
    Login(operatorDesk, "Operator");
    operatorDesk.Send(QStringLiteral("NOSUCHVERB"), {TVariant::Integer(1)});
    // The next answer on the connection is the one to "SESSION".
    const std::optional<TMessage> reply = operatorDesk.Ask(QStringLiteral("SESSION"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header, QStringLiteral("OK"));
    EXPECT_EQ(reply->params.size(), 4);
}

TEST_F(MeetingOverTheLink, VerbBeforeLoginIsRefused)
{
    RawPeer stranger(kPort);
    const std::optional<TMessage> reply = stranger.Ask(QStringLiteral("STOP"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header, QStringLiteral("NO"));
    EXPECT_FALSE(calls.LogTexts(MeetingLogLevel::Warning).isEmpty());
}

} // namespace
} // namespace rudivi::server
