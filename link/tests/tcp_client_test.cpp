// The TCP client against the real TCP server on loopback: logins, exchanges,
// pushes collected by "PING", time-outs and the first-come turn.
#include "link/tcp_client.h"
#include "link/tcp_server.h"
#include "link/tests/link_peer.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <thread>

namespace rudivi::link {
namespace {

using testing::Recorder;

// The same port the fixture's server listens on; the client is pointed at it through SetPort, or
// through its constructor where no fixture is used.
constexpr int kPort = 33000;

// A Server stand-in: echoes, keeps texts and files, holds a request until the
// test lets it go, and never answers "SILENT".
class ClientTest : public ::testing::Test {
protected:
    // Each logon, logoff and received header goes into the recorder before Handle answers, so
    // tests can wait for a server-side event by its text.
    ClientTest()
    {
        server.SetOnLogon([this](const QString& l, const QString&) { events.Add(QStringLiteral("logon ") + l); });
        server.SetOnLogoff([this](const QString& l, const QString&) { events.Add(QStringLiteral("logoff ") + l); });
        server.SetOnMessage([this](TClientSocket& s, const QString&, const QString& msg, const TArrayOfVariant& p) {
            events.Add(msg);
            Handle(s, msg, p);
        });
        // A default-constructed client has no port of its own, so it must be set before any
        // Connect.
        client.SetPort(kPort);
    }
    // Release runs before the members are destroyed, so a server thread still blocked in HOLD is
    // freed before the server's destructor waits for its connections.
    ~ClientTest() override { Release(); }

    // Runs on the server's connection threads and answers by header: ECHO returns the parameters,
    // SAVE stores parameter 1 under the name in parameter 0, LOADTEXT returns the stored value or
    // "NO", TWOINONE packs two messages into one Bytes parameter, HOLD blocks until Release,
    // SILENT gets no answer, and every other header gets a bare "OK".
    void Handle(TClientSocket& s, const QString& msg, const TArrayOfVariant& p)
    {
        const auto ok = [&](const TArrayOfVariant& values = {}) { server.Send(s, QStringLiteral("OK"), values); };
        if (msg == QLatin1String("ECHO")) {
            ok(p);
        } else if (msg == QLatin1String("SAVETEXT") || msg == QLatin1String("SAVEFILE")) {
            // Files are written here on a server thread and read by the test thread, so both sides
            // take the mutex.
            std::lock_guard<std::mutex> hold(lock);
            files.insert(p.value(0).AsText(), p.value(1));
            ok();
        } else if (msg == QLatin1String("LOADTEXT")) {
            std::lock_guard<std::mutex> hold(lock);
            if (files.contains(p.value(0).AsText()))
                ok({files.value(p.value(0).AsText())});
            else
                server.Send(s, QStringLiteral("NO"));
        } else if (msg == QLatin1String("TWOINONE")) {
            // One reply parameter carries two packed messages back to back; the client must split
            // it into two deliveries.
            ok({TVariant::Bytes(PackMessage(QStringLiteral("FIRST"), {TVariant::Integer(1)}) +
                                PackMessage(QStringLiteral("SECOND"), {TVariant::Byte(2)}))});
        } else if (msg == QLatin1String("HOLD")) {
            std::unique_lock<std::mutex> hold(lock);
            // The predicate covers both a spurious wakeup and a Release that came before the wait
            // started.
            released.wait(hold, [this] { return let_go; });
            ok();
        } else if (msg != QLatin1String("SILENT")) {
            ok();
        }
    }

    // The flag is set under the mutex and notify_all is called after it is released, so a waiter
    // checking the predicate cannot miss the change.
    void Release()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            let_go = true;
        }
        released.notify_all();
    }

    Recorder events;
    std::mutex lock;
    std::condition_variable released;
    // Never reset, so once Release has run, every later HOLD is answered at once.
    bool let_go = false;
    QHash<QString, TVariant> files;
    // Declared before the client, so the server is listening before the client is built and is
    // destroyed after it.
    TTCPserver server{kPort};
    TTCPclient client;
};

TEST_F(ClientTest, ConnectLogsInAndCallsOnConnect)
{
    int connects = 0;
    // OnConnect fires on every successful Connect, with or without a login.
    client.SetOnConnect([&] { ++connects; });
    ASSERT_TRUE(client.Connect(QStringLiteral("Operator")));
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.Login(), QStringLiteral("Operator"));
    EXPECT_EQ(connects, 1);
    ASSERT_TRUE(events.WaitFor(QStringLiteral("logon Operator")));

    // Without a login: connects anew, sends no "LOGIN", keeps the old one.
    ASSERT_TRUE(client.Connect());
    // Connect without an argument keeps the previous login name but sends no LOGIN on the new
    // socket.
    EXPECT_EQ(client.Login(), QStringLiteral("Operator"));
    EXPECT_EQ(connects, 2);
    // Reconnecting closes the old socket, which the server reports as a logoff.
    ASSERT_TRUE(events.WaitFor(QStringLiteral("logoff Operator"))); // the old socket
    // A completed exchange proves the new socket has been accepted before Clients is read.
    ASSERT_EQ(client.SendAndReceive(QStringLiteral("ECHO")), QStringLiteral("OK")); // surely accepted
    // One line per connection, "login ip\r\n"; the login is empty because this socket never sent
    // LOGIN.
    EXPECT_EQ(server.Clients(), QStringLiteral(" 127.0.0.1\r\n"));
}

TEST(TTCPclient, RefusedConnectionGivesTheReason)
{
    // No fixture here, so nothing listens on the port and the connect is refused.
    TTCPclient client(QStringLiteral("127.0.0.1"), kPort);
    // A client not yet logged in reports the login "TCPclient".
    EXPECT_EQ(client.Login(), QStringLiteral("TCPclient"));
    EXPECT_FALSE(client.Connect(QStringLiteral("Hall")));
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.LastError(), ECONNREFUSED);
    EXPECT_FALSE(client.LastErrorDesc().isEmpty());
    // An exchange without a connection returns an empty header.
    EXPECT_EQ(client.SendAndReceive(QStringLiteral("ECHO")), QString());
}

// The Server's refusal carries its reason, which the client gives as its
// error text; the next login that is taken clears it.
TEST_F(ClientTest, RefusedLoginGivesTheServersReason)
{
    // Atomic because the check runs on a server thread while the test flips it.
    std::atomic<bool> refuse{true};
    server.SetOnLoginCheck([&](const QString& login, const TArrayOfVariant&) {
        return refuse ? TLoginAnswer::Refused(QStringLiteral("неверный ключ модуля ") + login) : TLoginAnswer(true);
    });
    EXPECT_FALSE(client.Connect(QStringLiteral("Hall")));
    // A refusal is no system error, so the code is 0 and only the text carries the client's prefix
    // followed by the server's reason.
    EXPECT_EQ(client.LastError(), 0);
    EXPECT_EQ(client.LastErrorDesc(), QStringLiteral("сервер отказал во входе: неверный ключ модуля Hall"));
    refuse = false;
    ASSERT_TRUE(client.Connect(QStringLiteral("Hall")));
    // A login that is accepted clears the previous error text.
    EXPECT_EQ(client.LastErrorDesc(), QString());
}

TEST_F(ClientTest, ExchangesCarryTypedValues)
{
    ASSERT_TRUE(client.Connect(QStringLiteral("Agenda")));
    // Zeros, a Cardinal and a Null test that each type survives the round trip and not just the
    // value.
    const TArrayOfVariant values{TVariant::Byte(0), TVariant::Integer(0), TVariant::Cardinal(7),
                                 TVariant::Text(QStringLiteral("Повестка")), TVariant::Null()};
    EXPECT_EQ(client.SendAndReceive(QStringLiteral("ECHO"), values), QStringLiteral("OK"));
    // Params holds the parameters of the last reply.
    EXPECT_EQ(client.Params(), values);

    EXPECT_TRUE(client.SaveText(QStringLiteral("a.txt"), QStringLiteral("текст")));
    EXPECT_EQ(client.LoadText(QStringLiteral("a.txt")), QStringLiteral("текст"));
    EXPECT_EQ(client.LoadText(QStringLiteral("missing.txt")), QString());
    // At 70000 bytes the payload is larger than 65535, and the pattern i * 7, wrapped into char,
    // makes misplaced bytes visible.
    QByteArray photo(70000, '\0');
    for (int i = 0; i < photo.size(); ++i)
        photo[i] = char(i * 7);
    EXPECT_TRUE(client.SaveFile(QStringLiteral("photo.jpg"), photo));
    // Taken because the server thread wrote the entry.
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(files.value(QStringLiteral("photo.jpg")), TVariant::Bytes(photo));
}

TEST_F(ClientTest, PingCollectsQueuedMessagesInOrder)
{
    QStringList got;
    // Each delivered message is recorded as its header followed by its first parameter as text.
    client.SetOnMessage([&](TTCPclient&, const QString& h, const TArrayOfVariant& p) {
        got << h + QLatin1Char(' ') + p.value(0).AsText();
    });
    ASSERT_TRUE(client.Connect(QStringLiteral("Boardex")));
    // The messages are only queued; the client sees them when a PING reply carries them.
    server.OutMessage(QStringLiteral("Boardex"), QStringLiteral("RUN"), {TVariant::Integer(2)});
    server.OutMessage(QStringLiteral("Boardex"), QStringLiteral("TIME"), {TVariant::Cardinal(60)});
    // SendWithConfirm returns 0 for an "OK" reply, after the queued messages have been handed to
    // OnMessage in the order they were queued.
    EXPECT_EQ(client.SendWithConfirm(QStringLiteral("PING")), 0);
    EXPECT_EQ(got, (QStringList{QStringLiteral("RUN 2"), QStringLiteral("TIME 60")}));

    got.clear();
    EXPECT_EQ(client.SendWithConfirm(QStringLiteral("TWOINONE")), 0);
    EXPECT_EQ(got, (QStringList{QStringLiteral("FIRST 1"), QStringLiteral("SECOND 2")}));
    EXPECT_EQ(client.SendWithConfirm(QStringLiteral("NOTOK")), 0);
}

TEST_F(ClientTest, PingWithinTheIntervalSendsNothing)
{
    int pings = 0;
    // The monitor sees raw frames, so a ping is counted only when the written bytes equal a framed
    // "PING".
    client.SetOnMonitor([&](TTCPclient&, bool writing, const char* data, std::int64_t size) {
        if (writing && QByteArray(data, size) == FramedMessage(QStringLiteral("PING")))
            ++pings;
    });
    // Connect counts as a ping, so Ping inside a ten-minute interval sends nothing.
    client.SetPingInterval(600000);
    ASSERT_TRUE(client.Connect(QStringLiteral("Call"))); // counts as a ping
    client.Ping();
    EXPECT_EQ(pings, 0);
    // With a 20 ms interval Ping is retried until one goes out, bounded by kPatience.
    client.SetPingInterval(20);
    const auto until = std::chrono::steady_clock::now() + testing::kPatience;
    while (pings == 0 && std::chrono::steady_clock::now() < until)
        client.Ping();
    EXPECT_EQ(pings, 1);
    // The ping just sent restarted the interval, so the next two calls send nothing.
    client.SetPingInterval(600000);
    client.Ping();
    client.Ping();
    EXPECT_EQ(pings, 1);
}

TEST_F(ClientTest, TimedOutReadEndsTheConnection)
{
    QList<TSocketReason> reasons;
    client.SetOnStatus([&](TTCPclient&, TSocketReason r, const QString&) { reasons << r; });
    ASSERT_TRUE(client.Connect(QStringLiteral("Mixer")));
    // 200 ms is far below the patience that tests wait for, and SILENT never gets an answer.
    client.SetReadTimeout(200);
    EXPECT_EQ(client.SendAndReceive(QStringLiteral("SILENT")), QString());
    // A timed-out exchange also clears the last reply's parameters.
    EXPECT_TRUE(client.Params().isEmpty());
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.LastError(), ETIMEDOUT);
    EXPECT_TRUE(reasons.contains(TSocketReason::Error));
    // On a time-out the client sends "BYE" before closing, which the server reports as a logoff.
    ASSERT_TRUE(events.WaitFor(QStringLiteral("logoff Mixer"))); // the "BYE" arrived
    // Once disconnected, every exchange fails until the next Connect.
    EXPECT_NE(client.SendWithConfirm(QStringLiteral("PING")), 0);
}

TEST_F(ClientTest, DroppedConnectionIsNoticedByTheNextExchange)
{
    ASSERT_TRUE(client.Connect(QStringLiteral("Member")));
    // The server closes the socket; the client only finds out when its next exchange fails.
    server.DropConnection(QStringLiteral("Member 127.0.0.1"));
    ASSERT_TRUE(events.WaitFor(QStringLiteral("logoff Member")));
    EXPECT_NE(client.SendWithConfirm(QStringLiteral("PING")), 0);
    EXPECT_FALSE(client.Connected());
    // After the failure a fresh Connect with the same login works again.
    ASSERT_TRUE(client.Connect(QStringLiteral("Member")));
    EXPECT_EQ(client.SendWithConfirm(QStringLiteral("PING")), 0);
}

// Exchanges of three threads run one at a time in the order they asked; one
// that gives up takes its ticket away and sends nothing.
TEST_F(ClientTest, TurnIsFirstComeAndAQuitterLeavesNoTicket)
{
    ASSERT_TRUE(client.Connect(QStringLiteral("Chairman")));
    // The queue signals nobody outside the client, so this one wait looks.
    const auto waitQueue = [&](int n) {
        const auto until = std::chrono::steady_clock::now() + testing::kPatience;
        while (client.QueueLength() != n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return client.QueueLength() == n;
    };
    // This thread holds the turn until Release, because the server blocks in its HOLD branch.
    std::thread holder([&] { EXPECT_EQ(client.SendAndReceive(QStringLiteral("HOLD")), QStringLiteral("OK")); });
    // Waiting for the server to log HOLD guarantees that the holder has the turn before the
    // quitters ask.
    ASSERT_TRUE(events.WaitFor(QStringLiteral("HOLD")));

    // With a 100 ms turn wait both quitters give up: SendAndReceive returns an empty string,
    // SendWithConfirm returns kNoTurn.
    client.SetTurnWait(100);
    EXPECT_EQ(client.SendAndReceive(QStringLiteral("QUITTER")), QString());
    EXPECT_EQ(client.SendWithConfirm(QStringLiteral("QUITTER")), TTCPclient::kNoTurn);
    // Only the holder's ticket remains; the quitters left none behind.
    EXPECT_EQ(client.QueueLength(), 1);

    client.SetTurnWait(60000);
    std::thread second([&] { EXPECT_EQ(client.SendAndReceive(QStringLiteral("SECOND")), QStringLiteral("OK")); });
    // Waiting for the queue to grow before starting the next thread fixes the order of the tickets
    // as SECOND, then THIRD.
    ASSERT_TRUE(waitQueue(2));
    std::thread third([&] { EXPECT_EQ(client.SendAndReceive(QStringLiteral("THIRD")), QStringLiteral("OK")); });
    ASSERT_TRUE(waitQueue(3));
    Release();
    holder.join();
    second.join();
    third.join();
    // Only bare upper-case lines are headers, since logon lines contain a space, so the absence of
    // QUITTER proves that the quitters sent nothing.
    EXPECT_EQ(events.Lines().filter(QRegularExpression(QStringLiteral("^[A-Z]+$"))),
              (QStringList{QStringLiteral("HOLD"), QStringLiteral("SECOND"), QStringLiteral("THIRD")}));
    EXPECT_EQ(client.QueueLength(), 0);
}

} // namespace
} // namespace rudivi::link

namespace rudivi::link {
namespace {

// A refused login leaves the socket connected and Connect False; the
// client's end sends "BYE" without waiting for a turn.
TEST(TTCPclient, RefusedLoginKeepsTheSocketAndDestroySaysBye)
{
    // A stand-in that refuses every login: a raw listener answering "NO".
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // A zeroed address leaves port 0, so bind takes any free port and getsockname reads it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    QStringList heard;
    // Accepts one connection, decodes frames with TFrameReader, records each header, answers LOGIN
    // with a bare "NO", and stops when recv reports close or error or the reader rejects the
    // bytes.
    std::thread refuser([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        TFrameReader reader;
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0 && reader.Append(QByteArrayView(buf, n))) {
            while (std::optional<TMessage> m = reader.Next()) {
                heard << m->header;
                if (m->header == QLatin1String("LOGIN")) {
                    const QByteArray no = FramedMessage(QStringLiteral("NO"));
                    ::send(fd, no.constData(), static_cast<size_t>(no.size()), MSG_NOSIGNAL);
                }
            }
        }
        ::close(fd);
    });
    {
        // The port is converted back from network byte order.
        TTCPclient refused(QStringLiteral("127.0.0.1"), ntohs(a.sin_port));
        EXPECT_FALSE(refused.Connect(QStringLiteral("Invite")));
        // A refused login leaves the socket open; only Connect's result is false.
        EXPECT_TRUE(refused.Connected());
        // A "NO" without a reason still says what happened.
        EXPECT_EQ(refused.LastError(), 0);
        // Without a reason from the server the text is only the client's own prefix.
        EXPECT_EQ(refused.LastErrorDesc(), QStringLiteral("сервер отказал во входе"));
    }
    // The client's destructor sent "BYE" and closed the socket, so recv returns 0 and the thread
    // ends.
    refuser.join();
    ::close(listener);
    // Exactly LOGIN then BYE: the destructor sent nothing else and did not wait for a turn.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("LOGIN"), QStringLiteral("BYE")}));
}

} // namespace
} // namespace rudivi::link
