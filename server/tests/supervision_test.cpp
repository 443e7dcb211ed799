// The heartbeat judgement on the monotonic clock, and the hung delay's floor.
#include "server/store/server_log.h"
#include "server/roles/supervision.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace rudivi::server
