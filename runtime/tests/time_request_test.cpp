// The clock's request in the background, against a time server on loopback
// that holds its answer until the test releases it: nothing waits for it,
// its result comes through the asking thread's event loop, a request given
// up never reports, and Wait delivers the result at once.
#include "runtime/time_request.h"

#include "runtime/tests/widget_app.h"
#include "testing/sntp/fake_sntp_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <optional>

namespace rudivi {
namespace {

using rudivi::testing::ProcessEventsUntil;
using rudivi::testing::THeldNtp;

class TimeRequest : public rudivi::testing::TWidgetTest {
protected:
    TNtpOptions Options(const THeldNtp& ntp)
    {
        TNtpOptions options;
        options.port = ntp.Port();
        options.timeoutMs = 10 * 60 * 1000; // far longer than anything here waits
        options.setClock = [this](std::chrono::system_clock::time_point, QString*) {
            ++FClockSet;
            return true;
        };
        return options;
    }

    std::atomic<int> FClockSet{0};
};

TEST_F(TimeRequest, StartsWithoutWaitingAndReportsOnTheEventLoopWhenTheAnswerComes)
{
    THeldNtp ntp;
    TTimeRequest request;
    std::optional<bool> received;
    ASSERT_TRUE(request.Start(QStringLiteral("127.0.0.1"), Options(ntp), [&](bool ok, const QString&) { received = ok; }));
    EXPECT_TRUE(request.Running());
    ASSERT_TRUE(ProcessEventsUntil([&] { return ntp.Requests() == 1; }));
    // One at a time.
    EXPECT_FALSE(request.Start(QStringLiteral("127.0.0.1"), Options(ntp), [](bool, const QString&) {}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(received.has_value());
    EXPECT_EQ(FClockSet, 0);

    ntp.Release();
    ASSERT_TRUE(ProcessEventsUntil([&] { return received.has_value(); }));
    EXPECT_TRUE(*received);
    EXPECT_EQ(FClockSet, 1);
    EXPECT_FALSE(request.Running());
    EXPECT_EQ(ntp.Requests(), 1);
}

TEST_F(TimeRequest, ARequestGivenUpNeverReports)
{
    THeldNtp ntp;
    bool reported = false;
    {
        TTimeRequest request;
        ASSERT_TRUE(request.Start(QStringLiteral("127.0.0.1"), Options(ntp), [&](bool, const QString&) { reported = true; }));
        ASSERT_TRUE(ProcessEventsUntil([&] { return ntp.Requests() == 1; }));
    } // gone while the answer is held: the wait is given up, not sat out
    ntp.Release();
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);
    EXPECT_EQ(FClockSet, 0);
}

TEST_F(TimeRequest, WaitDeliversTheResultAtOnceAndOnlyOnce)
{
    struct Case {
        const char* server;
        bool answered;
    } cases[] = {
        {"127.0.0.1", true},
        {"", false}, // no server named: no answer, at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        THeldNtp ntp;
        ntp.Release();
        TTimeRequest request;
        int reports = 0;
        bool received = !c.answered;
        QString why;
        ASSERT_TRUE(request.Start(QString::fromLatin1(c.server), Options(ntp), [&](bool ok, const QString& reason) {
            ++reports;
            received = ok;
            why = reason;
        }));
        request.Wait();
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(received, c.answered);
        EXPECT_EQ(why.isEmpty(), c.answered) << why.toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(reports, 1);
    }
}

} // namespace
} // namespace rudivi
