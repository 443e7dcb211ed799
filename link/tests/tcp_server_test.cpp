// The TCP server against raw peers on real loopback sockets: link verbs,
// queues, logins, silence, frames split and joined, and ends of connections.
#include "link/tcp_server.h"
#include "link/tests/link_peer.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace rudivi::link {
namespace {

using testing::RawPeer;
using testing::Recorder;

// The same port as in the client tests; each test builds its own server and binds it again.
constexpr int kServerPort = 33000;

QString Line(const QString& what, const QString& login, const QString& ip)
{
    return what + QLatin1Char(' ') + login + QLatin1Char('@') + ip;
}

// A server whose hooks write every event into one recorder.
class ServerTest : public ::testing::Test {
protected:
    ServerTest()
    {
        server.SetOnLogon([this](const QString& l, const QString& ip) { events.Add(Line("logon", l, ip)); });
        server.SetOnLogoff([this](const QString& l, const QString& ip) { events.Add(Line("logoff", l, ip)); });
        // Records "msg login header count"; ECHO is answered with the same parameters and THROW
        // makes the hook throw.
        server.SetOnMessage([this](TClientSocket& s, const QString& login, const QString& msg, const TArrayOfVariant& p) {
            events.Add(QStringLiteral("msg %1 %2 %3").arg(login, msg).arg(p.size()));
            if (msg == QLatin1String("ECHO"))
                server.Send(s, QStringLiteral("OK"), p);
            if (msg == QLatin1String("THROW"))
                throw std::runtime_error("handler failed");
        });
        server.SetOnReport([this](const QString& text) { events.Add(QStringLiteral("report ") + text); });
    }

    // Sends LOGIN with the name as one text parameter and returns the reply, or nothing if none
    // came.
    std::optional<TMessage> Login(RawPeer& peer, const QString& login)
    {
        return peer.Ask(QStringLiteral("LOGIN"), {TVariant::Text(login)});
    }

    Recorder events; // outlives the server, which reports into it as it ends
    // Declared after the recorder, so it is destroyed first and its final reports still have
    // somewhere to go.
    TTCPserver server{kServerPort};
};

TEST_F(ServerTest, LoginIsAnsweredOkAndReported)
{
    ASSERT_TRUE(server.Active());
    RawPeer peer(kServerPort);
    const std::optional<TMessage> reply = Login(peer, QStringLiteral("Mixer"));
    ASSERT_TRUE(reply);
    // The reply to LOGIN is a bare "OK" with no parameters.
    EXPECT_EQ(*reply, (TMessage{QStringLiteral("OK"), {}}));
    ASSERT_TRUE(events.WaitFor(Line("logon", "Mixer", "127.0.0.1")));
    // Clients lists one "login ip\r\n" line per connection.
    EXPECT_EQ(server.Clients(), QStringLiteral("Mixer 127.0.0.1\r\n"));
    EXPECT_EQ(server.ClientCount(), 1);

    // A second LOGIN replaces the first; one without a parameter empties it.
    ASSERT_TRUE(peer.Ask(QStringLiteral("LOGIN")));
    // A LOGIN without a parameter is reported as a logon with an empty name.
    ASSERT_TRUE(events.WaitFor(Line("logon", "", "127.0.0.1")));
    EXPECT_EQ(server.Clients(), QStringLiteral(" 127.0.0.1\r\n"));
}

TEST_F(ServerTest, ElevenQueuedMessagesKeepTheLastTen)
{
    RawPeer peer(kServerPort);
    ASSERT_TRUE(Login(peer, QStringLiteral("Boardex")));
    // The first ten are accepted; the eleventh returns false and pushes out the oldest, so values
    // 2 to 11 remain.
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(server.OutMessage(QStringLiteral("Boardex"), QStringLiteral("RUN"), {TVariant::Integer(i)}));
    EXPECT_FALSE(server.OutMessage(QStringLiteral("Boardex"), QStringLiteral("RUN"), {TVariant::Integer(11)}));

    const std::optional<TMessage> reply = peer.Ask(QStringLiteral("PING"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header, QStringLiteral("OK"));
    ASSERT_EQ(reply->params.size(), 10);
    for (int i = 0; i < 10; ++i) {
        // Each queued message arrives as a single Bytes parameter holding the packed message.
        EXPECT_EQ(reply->params[i].Type(), VarType::Bytes);
        EXPECT_EQ(reply->params[i].AsBytes(), PackMessage(QStringLiteral("RUN"), {TVariant::Integer(i + 2)}));
    }
    // A PING empties the queue, so the next one returns a bare "OK".
    EXPECT_EQ(*peer.Ask(QStringLiteral("PING")), (TMessage{QStringLiteral("OK"), {}}));
}

TEST_F(ServerTest, QueueLimitIsSetPerLogin)
{
    // The limit is set for Clone before it connects; Mixer keeps kDefaultQueueLimit.
    server.SetQueueLimit(QStringLiteral("Clone"), 500);
    RawPeer clone(kServerPort), mixer(kServerPort);
    ASSERT_TRUE(Login(clone, QStringLiteral("Clone")));
    ASSERT_TRUE(Login(mixer, QStringLiteral("Mixer")));
    for (int i = 0; i < 300; ++i) {
        EXPECT_TRUE(server.OutMessage(QStringLiteral("Clone"), QStringLiteral("SQL"), {TVariant::Integer(i)}));
        // Mixer's result is ignored because OutMessage starts returning false once its queue is
        // full.
        server.OutMessage(QStringLiteral("Mixer"), QStringLiteral("MIC"), {TVariant::Integer(i)});
    }
    EXPECT_EQ(clone.Ask(QStringLiteral("PING"))->params.size(), 300);
    EXPECT_EQ(mixer.Ask(QStringLiteral("PING"))->params.size(), TTCPserver::kDefaultQueueLimit);
}

TEST_F(ServerTest, TwoConnectionsOfOneLoginBothReceive)
{
    RawPeer a(kServerPort), b(kServerPort);
    ASSERT_TRUE(Login(a, QStringLiteral("Call")));
    ASSERT_TRUE(Login(b, QStringLiteral("Call")));
    EXPECT_TRUE(server.OutMessage(QStringLiteral("Call"), QStringLiteral("CALL"), {TVariant::Byte(3)}));
    // A login with no connection still returns true.
    EXPECT_TRUE(server.OutMessage(QStringLiteral("Nobody"), QStringLiteral("CALL")));
    const QByteArray expected = PackMessage(QStringLiteral("CALL"), {TVariant::Byte(3)});
    // Each connection of the login has its own queue and gets its own copy.
    for (RawPeer* peer : {&a, &b}) {
        const std::optional<TMessage> reply = peer->Ask(QStringLiteral("PING"));
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->params.size(), 1);
        EXPECT_EQ(reply->params[0].AsBytes(), expected);
    }
}

TEST_F(ServerTest, SilentClientIsDroppedAndReportedWithAnEmptyLogin)
{
    // 300 ms of silence is enough; the peer never sends anything, not even LOGIN.
    server.SetSilenceLimit(300);
    RawPeer peer(kServerPort);
    ASSERT_TRUE(peer.Connected());
    // The dropped connection is reported with an empty login.
    ASSERT_TRUE(events.WaitFor(Line("logoff", "", "127.0.0.1")));
    EXPECT_TRUE(peer.WaitClosed());
    EXPECT_EQ(server.ClientCount(), 0);
}

TEST_F(ServerTest, FrameSplitOverTwoSegmentsIsHandledOnce)
{
    RawPeer peer(kServerPort);
    const QByteArray frame = FramedMessage(QStringLiteral("ECHO"), {TVariant::Text(QStringLiteral("целиком"))});
    // Nine bytes is less than a whole frame; the server must wait for the rest before handling it.
    peer.Write(frame.left(9));
    peer.Write(frame.mid(9));
    const std::optional<TMessage> reply = peer.Read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->params, (TArrayOfVariant{TVariant::Text(QStringLiteral("целиком"))}));
    // The double space comes from the empty login; exactly one line proves the frame was handled
    // once.
    EXPECT_EQ(events.Lines().count(QStringLiteral("msg  ECHO 1")), 1);
}

TEST_F(ServerTest, TwoFramesInOneSegmentAreHandledInOrder)
{
    RawPeer peer(kServerPort);
    // Both frames arrive in one write; no LOGIN was sent, so the lines contain only the two
    // messages.
    peer.Write(FramedMessage(QStringLiteral("FIRST")) + FramedMessage(QStringLiteral("SECOND"), {TVariant::Null()}));
    ASSERT_TRUE(events.WaitFor(QStringLiteral("msg  SECOND 1")));
    EXPECT_EQ(events.Lines(), (QStringList{QStringLiteral("msg  FIRST 0"), QStringLiteral("msg  SECOND 1")}));
}

// "OK" with parameters is a message like any other; a bare "OK" is not.
TEST_F(ServerTest, BareOkIsIgnoredAndOkWithParametersIsHandedOn)
{
    RawPeer peer(kServerPort);
    peer.Send(QStringLiteral("OK"));
    peer.Send(QStringLiteral("OK"), {TVariant::Integer(1)});
    ASSERT_TRUE(events.WaitFor(QStringLiteral("msg  OK 1")));
    // Only the OK that carries a parameter reached the hook.
    EXPECT_EQ(events.Lines(), QStringList{QStringLiteral("msg  OK 1")});
}

TEST_F(ServerTest, ByeEndsTheConnectionAndTheRestOfTheSegment)
{
    RawPeer peer(kServerPort);
    ASSERT_TRUE(Login(peer, QStringLiteral("Hall")));
    // BYE and AFTER arrive in one segment, and whatever follows BYE is discarded.
    peer.Write(FramedMessage(QStringLiteral("BYE")) + FramedMessage(QStringLiteral("AFTER")));
    ASSERT_TRUE(events.WaitFor(Line("logoff", "Hall", "127.0.0.1")));
    EXPECT_FALSE(events.Lines().contains(QStringLiteral("msg Hall AFTER 0")));
    EXPECT_TRUE(peer.WaitClosed());
}

TEST_F(ServerTest, ClosedPeerIsReportedWithoutWaitingForSilence)
{
    RawPeer peer(kServerPort);
    ASSERT_TRUE(Login(peer, QStringLiteral("Chairman")));
    // Closing the socket is noticed at once, well before any silence limit.
    peer.Close();
    ASSERT_TRUE(events.WaitFor(Line("logoff", "Chairman", "127.0.0.1")));
}

TEST_F(ServerTest, ActivityAndDropConnection)
{
    RawPeer peer(kServerPort);
    ASSERT_TRUE(Login(peer, QStringLiteral("Operator")));
    // An unknown "login ip" key gives -1, and dropping it changes nothing.
    EXPECT_EQ(server.Activity(QStringLiteral("Nobody 127.0.0.1")), -1);
    server.DropConnection(QStringLiteral("Nobody 127.0.0.1"));
    EXPECT_EQ(server.ClientCount(), 1);

    // Milliseconds since the connection's last activity, which must still be below the silence
    // limit.
    const int ms = server.Activity(QStringLiteral("Operator 127.0.0.1"));
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, server.SilenceLimit());
    server.DropConnection(QStringLiteral("Operator 127.0.0.1"));
    ASSERT_TRUE(events.WaitFor(Line("logoff", "Operator", "127.0.0.1")));
    EXPECT_TRUE(peer.WaitClosed());
}

TEST_F(ServerTest, IsFirstLooksAtTheFirstConnectionOfTheLogin)
{
    const QString a = QStringLiteral("127.0.0.1"), b = QStringLiteral("127.0.0.2");
    {
        // The peers connect from distinct loopback addresses, the last argument being the local
        // address each one binds.
        RawPeer other(kServerPort, "127.0.0.1", "127.0.0.3");
        RawPeer fromA(kServerPort, "127.0.0.1", "127.0.0.1");
        RawPeer fromB(kServerPort, "127.0.0.1", "127.0.0.2");
        ASSERT_TRUE(Login(other, QStringLiteral("Operator")));
        ASSERT_TRUE(Login(fromA, QStringLiteral("Mixer")));
        ASSERT_TRUE(Login(fromB, QStringLiteral("Mixer")));
        // IsFirst is true only for the address of the login's earliest connection; a login with no
        // connection gives false.
        EXPECT_FALSE(server.IsFirst(QStringLiteral("Mixer"), b));
        EXPECT_TRUE(server.IsFirst(QStringLiteral("Mixer"), a));
        EXPECT_FALSE(server.IsFirst(QStringLiteral("Hall"), a));
    }
    // All three connections must be gone before new ones are made, or the old Mixer connection
    // would still count as first.
    ASSERT_TRUE(events.WaitUntil([](const QStringList& l) { return l.filter(QStringLiteral("logoff")).size() == 3; }));
    RawPeer fromB(kServerPort, "127.0.0.1", "127.0.0.2");
    RawPeer fromA(kServerPort, "127.0.0.1", "127.0.0.1");
    ASSERT_TRUE(Login(fromB, QStringLiteral("Mixer")));
    ASSERT_TRUE(Login(fromA, QStringLiteral("Mixer")));
    EXPECT_TRUE(server.IsFirst(QStringLiteral("Mixer"), b));
}

TEST_F(ServerTest, HookExceptionEndsOnlyThatConnection)
{
    RawPeer bad(kServerPort), good(kServerPort);
    ASSERT_TRUE(Login(bad, QStringLiteral("Agenda")));
    ASSERT_TRUE(Login(good, QStringLiteral("Member")));
    // The exception from the hook ends only this connection; the other is still answered.
    bad.Send(QStringLiteral("THROW"));
    ASSERT_TRUE(events.WaitFor(Line("logoff", "Agenda", "127.0.0.1")));
    EXPECT_TRUE(bad.WaitClosed());
    EXPECT_TRUE(good.Ask(QStringLiteral("ECHO")));
}

TEST_F(ServerTest, MalformedFrameIsDroppedAndReported)
{
    RawPeer peer(kServerPort);
    // A count of 5 parameters in a frame that holds none of them.
    peer.Write(QByteArray::fromHex("0E000000 01000000 4100 05000000"));
    const std::optional<TMessage> reply = peer.Ask(QStringLiteral("ECHO"), {TVariant::Byte(1)});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->params, TArrayOfVariant{TVariant::Byte(1)});
    EXPECT_EQ(events.Lines().filter(QStringLiteral("report")).size(), 1);
}

TEST_F(ServerTest, OversizedFrameEndsTheConnection)
{
    // A frame announcing more than 1024 bytes ends the connection as soon as its length has been
    // read.
    server.SetMaxFrame(1024);
    RawPeer peer(kServerPort);
    ASSERT_TRUE(Login(peer, QStringLiteral("Guest")));
    peer.Write(QByteArray::fromHex("00001000") + QByteArray(2000, 'x')); // announces 1 MiB
    ASSERT_TRUE(events.WaitFor(Line("logoff", "Guest", "127.0.0.1")));
    EXPECT_TRUE(peer.WaitClosed());
}

bool Eventually(const std::function<bool()>& done)
{
    // Polls every 10 ms until the condition holds or kPatience runs out, then checks once more.
    const auto end = std::chrono::steady_clock::now() + testing::kPatience;
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// The frame's length field announcing `length` bytes, then `fill` bytes of it.
QByteArray FrameStart(std::int32_t length, int fill)
{
    QByteArray head(4, '\0');
    // The length goes into the four bytes of the field in little-endian order, followed by fill
    // bytes of the body.
    qToLittleEndian<std::int32_t>(length, head.data());
    return head + QByteArray(fill, 'x');
}

TEST_F(ServerTest, BeforeItsLoginAConnectionSendsOnlySmallFrames)
{
    const TArrayOfVariant big {TVariant::Bytes(QByteArray(100 * 1024, 'b'))};
    RawPeer stranger(kServerPort);
    // Before LOGIN a 100 KiB frame is too large; the connection is closed and the report mentions
    // the frame length.
    stranger.Send(QStringLiteral("ECHO"), big);
    EXPECT_TRUE(stranger.WaitClosed());
    EXPECT_TRUE(events.WaitUntil([](const QStringList& l) { return !l.filter(QStringLiteral("длина кадра")).isEmpty(); }));

    RawPeer member(kServerPort);
    ASSERT_TRUE(Login(member, QStringLiteral("Guest")));
    // After LOGIN the same frame is echoed in full.
    const std::optional<TMessage> echo = member.Ask(QStringLiteral("ECHO"), big);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->params, big);
}

TEST_F(ServerTest, AFrameNotCompleteInTimeEndsItsConnection)
{
    // A frame must be complete within 400 ms of its start, however active the connection stays.
    server.SetFrameTimeLimit(400);
    RawPeer slow(kServerPort);
    ASSERT_TRUE(Login(slow, QStringLiteral("Slow")));
    // Announces 1000 bytes but sends only 10; the trickle below can never complete the frame
    // within the limit.
    slow.Write(FrameStart(1000, 10));
    // A byte every 50 ms keeps the connection from falling silent, not the frame from its limit.
    for (int i = 0; i < 30 && !events.Lines().contains(Line("logoff", "Slow", "127.0.0.1")); ++i) {
        slow.Write("y");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(events.WaitFor(Line("logoff", "Slow", "127.0.0.1")));
    EXPECT_FALSE(events.Lines().filter(QStringLiteral("кадр не получен целиком за 400 мс")).isEmpty());
    // Whole frames, however slowly they follow each other, are no such case.
    RawPeer steady(kServerPort);
    ASSERT_TRUE(Login(steady, QStringLiteral("Steady")));
    // Six exchanges 150 ms apart take far longer than 400 ms in total, yet each frame is complete
    // on its own.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(steady.Ask(QStringLiteral("ECHO"))) << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
}

// The bytes of unfinished frames of all connections share one bound; a
// frame counts whole once its length is read. Going beyond ends the
// connection holding the most: the one receiving when it would hold the
// most itself, else the largest other, so a connection whose own frames are
// small keeps its link.
TEST_F(ServerTest, UnfinishedFramesOfAllConnectionsShareOneBoundAndTheLargestEnds)
{
    // The bound is 512 KiB, which is 524288 bytes.
    server.SetMaxPending(512 * 1024);
    RawPeer first(kServerPort), second(kServerPort), fourth(kServerPort), small(kServerPort);
    ASSERT_TRUE(Login(first, QStringLiteral("First")));
    ASSERT_TRUE(Login(second, QStringLiteral("Second")));
    ASSERT_TRUE(Login(fourth, QStringLiteral("Fourth")));
    ASSERT_TRUE(Login(small, QStringLiteral("Small")));
    // The announced 300 KiB counts in full as soon as the length is read, although only 200 KiB
    // have arrived.
    first.Write(FrameStart(300 * 1024, 200 * 1024));
    ASSERT_TRUE(Eventually([this] { return server.PendingBytes() >= 300 * 1024; }));

    // Larger than the largest: the one receiving ends, the first stays.
    second.Write(FrameStart(310 * 1024, 100 * 1024));
    EXPECT_TRUE(second.WaitClosed());
    EXPECT_TRUE(events.WaitFor(Line("logoff", "Second", "127.0.0.1")));
    EXPECT_FALSE(events.Lines().filter(QStringLiteral("Second 127.0.0.1: незаконченные кадры всех соединений заняли "
                                                      "бы больше 524288 байт")).isEmpty());

    // Within the bound together.
    fourth.Write(FrameStart(200 * 1024, 100 * 1024));
    ASSERT_TRUE(Eventually([this] { return server.PendingBytes() >= 500 * 1024; }));

    // A small frame past the bound ends the largest holder, not itself.
    const TArrayOfVariant twenty {TVariant::Bytes(QByteArray(20 * 1024, 's'))};
    // About 20 KiB more would pass 512, so the largest holder, First with 300 KiB, is ended and
    // the small frame goes through.
    const std::optional<TMessage> echo = small.Ask(QStringLiteral("ECHO"), twenty);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->params, twenty);
    EXPECT_TRUE(first.WaitClosed());
    EXPECT_TRUE(events.WaitFor(Line("logoff", "First", "127.0.0.1")));
    EXPECT_FALSE(events.Lines().filter(QStringLiteral("First 127.0.0.1: незаконченные кадры")).isEmpty());

    // The second largest keeps its link: its frame is finished (its content
    // is no message, dropped) and it is answered.
    fourth.Write(QByteArray(100 * 1024 - 4, 'x'));
    const std::optional<TMessage> after = fourth.Ask(QStringLiteral("ECHO"), {TVariant::Byte(4)});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->params, TArrayOfVariant{TVariant::Byte(4)});
    EXPECT_TRUE(events.Lines().filter(QStringLiteral("Fourth 127.0.0.1: незаконченные")).isEmpty());
    // With every frame finished or its connection closed, nothing remains pending.
    EXPECT_TRUE(Eventually([this] { return server.PendingBytes() == 0; }));

    // With the bytes given back, a new connection has the room again.
    RawPeer third(kServerPort);
    ASSERT_TRUE(Login(third, QStringLiteral("Third")));
    const TArrayOfVariant big {TVariant::Bytes(QByteArray(400 * 1024, 'c'))};
    // 400 KiB fits now that the shared bound is empty again.
    const std::optional<TMessage> echoBig = third.Ask(QStringLiteral("ECHO"), big);
    ASSERT_TRUE(echoBig);
    EXPECT_EQ(echoBig->params, big);
}

TEST(TTCPserver, PortInUseLeavesItInactive)
{
    TTCPserver first(kServerPort);
    // The port is already taken, so the second server stays inactive instead of throwing.
    TTCPserver second(kServerPort);
    EXPECT_TRUE(first.Active());
    EXPECT_FALSE(second.Active());
}

TEST(TTCPserver, DestroyReportsEveryConnectionLastFirst)
{
    Recorder events;
    std::unique_ptr<RawPeer> a, b;
    {
        TTCPserver server(kServerPort);
        // Logoffs are recorded by login alone, so their order is easy to compare.
        server.SetOnLogoff([&](const QString& l, const QString&) { events.Add(l); });
        a = std::make_unique<RawPeer>(kServerPort);
        b = std::make_unique<RawPeer>(kServerPort);
        ASSERT_TRUE(a->Ask(QStringLiteral("LOGIN"), {TVariant::Text(QStringLiteral("A"))}));
        ASSERT_TRUE(b->Ask(QStringLiteral("LOGIN"), {TVariant::Text(QStringLiteral("B"))}));
    }
    // Destroying the server reports each connection, the most recent first.
    EXPECT_EQ(events.Lines(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    // The peers see their sockets closed.
    EXPECT_TRUE(a->WaitClosed());
}

} // namespace
} // namespace rudivi::link
