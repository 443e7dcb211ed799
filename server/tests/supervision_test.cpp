// The heartbeat judgement on the monotonic clock, and the hung delay's floor.
#include "server/store/server_log.h"
#include "server/roles/supervision.h"

#include "runtime/os/caption_lock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <thread>

namespace rudivi::server {
namespace {

using namespace std::chrono_literals;

TEST(HeartbeatWatch, HungOnlyWhenTheValueStaysLongerThanTheLimit)
{
    THeartbeatWatch watch;
    const auto t0 = TSteadyClock::time_point{} + 1000s;
    EXPECT_FALSE(watch.IsHung(5.0, t0, 15000ms));
    EXPECT_FALSE(watch.IsHung(5.0, t0 + 15000ms, 15000ms)); // exactly the limit: not hung
    EXPECT_TRUE(watch.IsHung(5.0, t0 + 15001ms, 15000ms));  // one millisecond more: hung
    // A new value starts a new judgement, whatever the value says about the
    // wall clock: a heartbeat from "the past" (the clock stepped back) that
    // keeps changing is healthy.
    EXPECT_FALSE(watch.IsHung(4.0, t0 + 16000ms, 15000ms));
    EXPECT_FALSE(watch.IsHung(3.0, t0 + 40000ms, 15000ms));
    EXPECT_FALSE(watch.IsHung(3.0, t0 + 55000ms, 15000ms));
    EXPECT_TRUE(watch.IsHung(3.0, t0 + 55001ms, 15000ms));
    watch.Reset();
    EXPECT_FALSE(watch.IsHung(3.0, t0 + 90000ms, 15000ms));
}

TEST(ServiceSupervisor, HungDelayBelowTheHeartbeatPeriodIsRaisedWithAWarning)
{
    struct TCase {
        int configured;
        std::chrono::milliseconds taken;
        bool warned;
    };
    for (const TCase& c : {TCase{15, 15000ms, false}, TCase{10, 10000ms, false}, TCase{60, 60000ms, false},
                           TCase{9, 10000ms, true}, TCase{0, 10000ms, true}, TCase{-5, 10000ms, true}}) {
        TServerLog log;
        TServiceSupervisor supervisor(log, {});
        supervisor.SetHungDelay(c.configured);
        EXPECT_EQ(supervisor.HungDelay(), c.taken) << c.configured;
        EXPECT_EQ(log.List().Count(), c.warned ? 1u : 0u) << c.configured;
    }
}

// A service file that never takes its caption lock: a service the Server has
// started and that has not got that far yet.
class StartedService {
public:
    explicit StartedService(const char* script)
    {
        QFile file(FFolder.filePath(QStringLiteral("Padmux")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("#!/bin/sh\n") + script + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString Folder() const { return FFolder.path(); }

private:
    QTemporaryDir FFolder;
};

TEST(ServiceClose, AServiceWithoutItsCaptionYetIsClosedThroughItsProcess)
{
    StartedService file("exec sleep 60");
    TServerLog log;
    TService padmux(log, QStringLiteral("Padmux"), {}, file.Folder());
    padmux.AttachOrStart();
    ASSERT_TRUE(padmux.Process().IsValid());
    ASSERT_FALSE(os::FindProgramByCaption(QStringLiteral("Padmux")).IsValid());
    EXPECT_TRUE(padmux.Close(5000ms));
    EXPECT_TRUE(padmux.Process().HasEnded());
    EXPECT_EQ(padmux.Process().ExitCode(), 128 + SIGTERM);
}

TEST(ServiceClose, OneThatIgnoresTheRequestIsKilledAfterTheHungDelay)
{
    StartedService file("trap '' TERM; while :; do sleep 0.05; done");
    TServerLog log;
    TService padmux(log, QStringLiteral("Padmux"), {}, file.Folder());
    padmux.AttachOrStart();
    ASSERT_TRUE(padmux.Process().IsValid());
    // The shell sets its trap before the test asks it to close.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(padmux.Close(500ms));
    EXPECT_TRUE(padmux.Process().HasEnded());
    EXPECT_EQ(padmux.Process().ExitCode(), 128 + SIGKILL);
    const auto lines = log.List().Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().text.endsWith(QStringLiteral("Padmux снят после зависания")));
}

TEST(ServiceClose, NothingRunningIsNothingToClose)
{
    TServerLog log;
    TService padmux(log, QStringLiteral("Padmux"), {}, QStringLiteral("/nonexistent"));
    EXPECT_FALSE(padmux.Close(100ms));
}

} // namespace
} // namespace rudivi::server
