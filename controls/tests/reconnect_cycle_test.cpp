// The reconnect cycle against a real link server on loopback: the countdown
// and its attempt every 10 s, discovery without an answer, a new address
// logged once, a refused login counted as a failed attempt, and the success
// that restarts the main tick and lets the dialog close.
#include "controls/reconnect_cycle.h"
#include "controls/workstation_link.h"
#include "link/tcp_client.h"
#include "link/tcp_server.h"
#include "runtime/hirestimer.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace rudivi::controls {
namespace {

// The fixture runs a real link server and a client logged in as "Chairman" before each test, with
// the main tick running, so that Start can be seen to take both down.
class ReconnectCycle : public rudivi::testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        // FAccept is atomic so the test can flip acceptance between attempts while the server's
        // login check reads it.
        FServer.SetOnLoginCheck([this](const QString&, const link::TArrayOfVariant&) { return FAccept.load(); });
        FClient.SetPort(FServer.Port());
        FClient.SetAddr(QStringLiteral("127.0.0.1"));
        // SetUp leaves the server with this one client; later waits and counts are measured
        // against it.
        ASSERT_TRUE(FClient.Connect(QStringLiteral("Chairman")));
        FMainTimer.SetInterval(1000);
        FMainTimer.SetEnabled(true);
    }
    void TearDown() override
    {
        FMainTimer.SetEnabled(false);
        TWidgetTest::TearDown();
    }

    // The server notices connects and drops on its own schedule, so this polls every 10 ms for up
    // to 5 s before asserting the count.
    void WaitForClients(int count)
    {
        QElapsedTimer waiting;
        waiting.start();
        while (FServer.ClientCount() != count && waiting.elapsed() < 5000)
            QThread::msleep(10);
        ASSERT_EQ(FServer.ClientCount(), count);
    }
    // Wires the cycle to the fixture: discovery counts each probe and answers FAnswer, and an
    // empty FAnswer makes discovery report failure.
    TReconnectHost Host()
    {
        TReconnectHost host;
        host.client = &FClient;
        host.mainTimer = &FMainTimer;
        host.log = [this](const QString& text) { FLog << text; };
        host.findServer = [this](QString& reply) {
            ++FProbes;
            reply = FAnswer;
            return !FAnswer.isEmpty();
        };
        host.reconnected = [this] { ++FReconnected; };
        return host;
    }

    // Port 0 lets the server take a free port, which SetUp then reads back with Port() for the
    // client.
    link::TTCPserver FServer{0};
    std::atomic<bool> FAccept{true};
    link::TTCPclient FClient;
    THiResTimer FMainTimer;
    QString FAnswer = QStringLiteral("127.0.0.1");
    QStringList FLog;
    int FProbes = 0;
    int FReconnected = 0;
};

TEST_F(ReconnectCycle, StartTakesTheLinkDownStopsTheTickAndFillsTheBar)
{
    TReconnectCycle cycle(Host());
    QList<int> bars;
    cycle.SetOnBar([&](int position) { bars << position; });
    cycle.Start();
    EXPECT_FALSE(FClient.Connected());
    EXPECT_FALSE(FMainTimer.Enabled());
    EXPECT_EQ(cycle.BarMaximum(), 10);
    EXPECT_EQ(cycle.BarPosition(), 10);
    EXPECT_EQ(cycle.Countdown(), 10);
    EXPECT_EQ(cycle.Tag(), 0);
    EXPECT_TRUE(cycle.Running());
    EXPECT_FALSE(cycle.CanClose());
    // The bar callback is set before Start, so Start's single report of position 10 is captured.
    EXPECT_EQ(bars, QList<int>{10});
}

TEST_F(ReconnectCycle, TheCountdownAttemptsOnceEveryTenSecondsAndTheBarRunsFrom9To0)
{
    FAnswer.clear(); // nobody answers discovery
    TReconnectCycle cycle(Host());
    QList<int> bars;
    cycle.Start();
    // Waiting for zero clients first means the later ClientCount of 0 proves that no connect was
    // tried.
    WaitForClients(0);
    // Set only after Start, so the list holds just the steps that follow.
    cycle.SetOnBar([&](int position) { bars << position; });
    for (int second = 1; second <= 9; ++second)
        cycle.CountdownStep();
    EXPECT_EQ(FProbes, 0);
    // Only the tenth step probes, bringing the bar to 0 and resetting the countdown to 10 for the
    // next round.
    cycle.CountdownStep();
    EXPECT_EQ(FProbes, 1);
    EXPECT_EQ(bars, (QList<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(cycle.Countdown(), 10);
    // No answer: no connect is tried, not even to the old address.
    EXPECT_FALSE(FClient.Connected());
    EXPECT_EQ(FServer.ClientCount(), 0);
    EXPECT_TRUE(cycle.Running());
    // A second full round of ten steps makes exactly one more probe.
    for (int second = 1; second <= 10; ++second)
        cycle.CountdownStep();
    EXPECT_EQ(FProbes, 2);
}

TEST_F(ReconnectCycle, TheDialogsOwnTimerTicksOncePerSecond)
{
    FAnswer.clear();
    TReconnectCycle cycle(Host());
    cycle.Start();
    QElapsedTimer clock;
    clock.start();
    // Pumps events, waiting up to 50 ms at a time, until the dialog's own timer first moves the
    // bar or 5 s pass.
    while (cycle.BarPosition() == 10 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(cycle.BarPosition(), 9);
    // The bound is 900 ms rather than 1000 to allow for timer jitter.
    EXPECT_GE(clock.elapsed(), 900);
}

TEST_F(ReconnectCycle, ARefusedLoginIsAFailedAttemptAndTheNextOneSucceeds)
{
    TReconnectCycle cycle(Host());
    bool closeAsked = false;
    cycle.SetOnClose([&] { closeAsked = true; });
    cycle.Start();
    // Refusal is set after Start, so the first Attempt reaches the server and gets turned down at
    // login.
    FAccept = false;
    EXPECT_FALSE(cycle.Attempt());
    EXPECT_EQ(cycle.Tag(), 0);
    EXPECT_TRUE(cycle.Running());
    EXPECT_FALSE(FMainTimer.Enabled());
    EXPECT_FALSE(closeAsked);
    EXPECT_FALSE(FLog.contains(QString::fromUtf8(kRestoredText)));

    FAccept = true;
    // The accepted attempt sets tag 1, restarts the main tick, asks the dialog to close, calls
    // reconnected once and logs only the restored line.
    EXPECT_TRUE(cycle.Attempt());
    EXPECT_EQ(cycle.Tag(), 1);
    EXPECT_TRUE(cycle.CanClose());
    EXPECT_FALSE(cycle.Running());
    EXPECT_TRUE(FMainTimer.Enabled());
    EXPECT_TRUE(closeAsked);
    EXPECT_EQ(FReconnected, 1);
    EXPECT_EQ(FLog, QStringList{QString::fromUtf8(kRestoredText)});
    EXPECT_EQ(FClient.Login(), QStringLiteral("Chairman"));
}

TEST_F(ReconnectCycle, ANewAddressIsLoggedOnceAndUsed)
{
    // The client starts on an address that differs from the discovery answer, 127.0.0.1.
    FClient.SetAddr(QStringLiteral("127.0.0.2"));
    TReconnectCycle cycle(Host());
    cycle.Start();
    FAccept = false;
    EXPECT_FALSE(cycle.Attempt());
    EXPECT_FALSE(cycle.Attempt());
    // After two refused attempts the client has moved to the discovered address, yet the
    // new-server line appears only once.
    EXPECT_EQ(FClient.Addr(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(FLog.count(QString::fromUtf8(kNewServerText) + QStringLiteral("127.0.0.1")), 1);
    FAccept = true;
    // A successful attempt at the same address adds no second new-server line.
    EXPECT_TRUE(cycle.Attempt());
    EXPECT_EQ(FLog.count(QString::fromUtf8(kNewServerText) + QStringLiteral("127.0.0.1")), 1);
}

TEST_F(ReconnectCycle, EachShowingStartsANewCycleWithTagZero)
{
    TReconnectCycle cycle(Host());
    cycle.Start();
    ASSERT_TRUE(cycle.Attempt());
    // Start after a success begins a fresh cycle: tag 0, a full bar, running again.
    cycle.Start();
    EXPECT_EQ(cycle.Tag(), 0);
    EXPECT_EQ(cycle.BarPosition(), 10);
    EXPECT_TRUE(cycle.Running());
    cycle.Stop();
    EXPECT_FALSE(cycle.Running());
}

// The link's side: an error while connected becomes one queued event on the
// main thread, however many errors follow; the program's reaction comes
// before its dialog.
TEST_F(ReconnectCycle, ALostLinkIsOneQueuedEventOnTheMainThread)
{
    TWorkstationOptions options;
    options.findServer = [](QString& reply) {
        reply = QStringLiteral("127.0.0.1");
        return true;
    };
    // Nothing answers on port 9, so the clock request fails after 50 ms and produces the "not
    // received" line checked below.
    options.ntp.port = 9; // nothing answers; the test namespace's loopback only
    options.ntp.timeoutMs = 50;
    QStringList log, events;
    options.log = [&](const QString& text) { log << text; };
    TWorkstationLink link(QStringLiteral("Hall"), {QStringLiteral("127.0.0.1"), {}}, options);
    link.TCPClient().SetPort(FServer.Port());
    link.Hooks().LinkLost = [&] { events << QStringLiteral("lost"); };
    link.Hooks().ShowLostDialog = [&] { events << QStringLiteral("dialog"); };
    ASSERT_TRUE(link.Start());
    EXPECT_EQ(log.value(0), QStringLiteral("Найден сервер по адресу 127.0.0.1"));
    // The clock's line comes when its request ends, after the login.
    ASSERT_TRUE(rudivi::testing::ProcessEventsUntil([&] { return log.size() >= 2; }));
    EXPECT_EQ(log.value(1), QStringLiteral("Время не получено от 127.0.0.1"));
    EXPECT_TRUE(link.Timer1().Enabled());

    // The link's timer is stopped so that its own exchanges cannot add errors while the errors are
    // counted.
    link.Timer1().SetEnabled(false);
    FServer.DropConnection(QStringLiteral("Hall 127.0.0.1"));
    QElapsedTimer dropping;
    dropping.start();
    // Two clients are connected, the fixture's and this link's; the wait ends when only the
    // fixture's remains.
    while (FServer.ClientCount() > 1 && dropping.elapsed() < 5000)
        QThread::msleep(10);
    // Each failed exchange reports an error; only the first while connected counts.
    for (int i = 0; i < 3; ++i) {
        // A zero ping interval with a 5 ms pause makes Ping exchange now, and that exchange fails
        // on the dropped link.
        link.TCPClient().SetPingInterval(0);
        QThread::msleep(5);
        link.TCPClient().Ping();
        // Reconnecting the socket without a login lets the next Ping fail again, so three errors
        // arrive but must yield one event.
        link.TCPClient().Connect(); // connected again at the socket level, no login
    }
    EXPECT_TRUE(events.isEmpty()); // queued, not called inside the exchange
    EXPECT_TRUE(link.LinkLostPending());
    // One pass of the event loop delivers the queued event: the program's reaction first, then its
    // dialog.
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (QStringList{QStringLiteral("lost"), QStringLiteral("dialog")}));
}

TEST_F(ReconnectCycle, PushesAreLoggedWithTheirCountAndARequestTheyCauseWaitsForTheExchange)
{
    TWorkstationOptions options;
    // Discovery fails, so the link logs "Адрес не получен" and keeps the address it was given.
    options.findServer = [](QString&) { return false; };
    options.ntp.port = 9;
    options.ntp.timeoutMs = 50;
    QStringList log;
    options.log = [&](const QString& text) { log << text; };
    TWorkstationLink link(QStringLiteral("Boardex"), {QStringLiteral("127.0.0.1"), {}}, options);
    link.TCPClient().SetPort(FServer.Port());
    QStringList order;
    // The hook records each push's header and posts a request; the post is queued, so it runs only
    // after the exchange that brought the push.
    link.Hooks().NewMessage = [&](link::TTCPclient& client, const QString& header, const link::TArrayOfVariant&) {
        EXPECT_FALSE(client.Addr().isEmpty());
        order << header;
        link.Post([&order, header] { order << QStringLiteral("request after ") + header; });
    };
    ASSERT_TRUE(link.Start());
    EXPECT_EQ(log.value(0), QStringLiteral("Адрес не получен"));
    link.Timer1().SetEnabled(false);
    // The log shows each push as its header and value count: "RUN 3" here and "CLEAR 0" for the
    // push with no values.
    FServer.OutMessage(QStringLiteral("Boardex"), QStringLiteral("RUN"),
                       {link::TVariant::Integer(1), link::TVariant::Cardinal(60), link::TVariant::Boolean(false)});
    FServer.OutMessage(QStringLiteral("Boardex"), QStringLiteral("CLEAR"));
    link.TCPClient().SetPingInterval(0);
    QThread::msleep(5);
    // This exchange delivers both pushes, in the order the server sent them, before Ping returns.
    link.TCPClient().Ping();
    EXPECT_EQ(order, (QStringList{QStringLiteral("RUN"), QStringLiteral("CLEAR")}));
    EXPECT_TRUE(log.contains(QStringLiteral("RUN 3")));
    EXPECT_TRUE(log.contains(QStringLiteral("CLEAR 0")));
    // The posted requests run only now, in push order, after both headers.
    QCoreApplication::processEvents();
    EXPECT_EQ(order.mid(2), (QStringList{QStringLiteral("request after RUN"), QStringLiteral("request after CLEAR")}));
}

} // namespace
} // namespace rudivi::controls
