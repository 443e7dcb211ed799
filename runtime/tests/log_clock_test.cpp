#include "runtime/log_clock.h"
#include "runtime/wake_deferral.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <thread>
#include <vector>

#include <time.h>

namespace {

using rudivi::LogStampNow;
using rudivi::LogStampText;
using rudivi::TLogStamp;
using rudivi::TWakeDeferral;
using rudivi::WakeSoon;

// The stamp taken in a thread of its own, which has read no zone yet.
TLogStamp StampInANewThread()
{
    TLogStamp stamp;
    std::thread([&] { stamp = LogStampNow(); }).join();
    return stamp;
}

class ZoneGuard {
public:
    ZoneGuard() : FOld(qgetenv("TZ")), FHad(qEnvironmentVariableIsSet("TZ")) {}
    ~ZoneGuard()
    {
        if (FHad)
            qputenv("TZ", FOld);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    void Set(const char* zone)
    {
        qputenv("TZ", zone);
        ::tzset();
    }

private:
    QByteArray FOld;
    bool FHad;
};

TEST(LogClock, TheStampIsTheLocalTimeNowWithItsText)
{
    const QDateTime before = QDateTime::currentDateTime();
    const TLogStamp stamp = LogStampNow();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_LE(before.toMSecsSinceEpoch(), stamp.Time().toMSecsSinceEpoch());
    EXPECT_GE(after.toMSecsSinceEpoch(), stamp.Time().toMSecsSinceEpoch());
    // The wall clock a person reads: the zone's date and time of day.
    EXPECT_EQ(stamp.Time().offsetFromUtc(), after.offsetFromUtc());
    EXPECT_EQ(stamp.text, LogStampText(stamp.Time()));
    EXPECT_EQ(LogStampText(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5))), QStringLiteral("14.12.2026 09:30:05,"));
}

TEST(LogClock, AThreadsFirstStampReadsTheZoneInForce)
{
    ZoneGuard zone;
    const struct {
        const char* zone;
        int offset;
    } cases[] = {{"UTC0", 0}, {"MSK-3", 3 * 3600}, {"XYZ+5", -5 * 3600}};
    for (const auto& c : cases) {
        zone.Set(c.zone);
        const TLogStamp stamp = StampInANewThread();
        EXPECT_EQ(stamp.Time().offsetFromUtc(), c.offset) << c.zone;
        // The same wall clock as the zone's own local time of that instant.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(stamp.Time().toMSecsSinceEpoch());
        EXPECT_EQ(stamp.Time().date(), local.date()) << c.zone;
        EXPECT_EQ(stamp.Time().time(), local.time()) << c.zone;
        EXPECT_EQ(stamp.text, LogStampText(local)) << c.zone;
    }
}

TEST(LogClock, StampsOfOneSecondShareTheirText)
{
    const TLogStamp first = LogStampNow();
    const TLogStamp second = LogStampNow();
    if (first.Time().toSecsSinceEpoch() == second.Time().toSecsSinceEpoch()) {
        EXPECT_EQ(first.text, second.text);
    }
    EXPECT_EQ(second.text, LogStampText(second.Time()));
}

struct TCounter {
    int calls = 0;
    static void Count(void* counter) { ++static_cast<TCounter*>(counter)->calls; }
};

TEST(WakeDeferral, AWakeUpOutsideAScopeRunsAtOnce)
{
    TCounter counter;
    WakeSoon(&TCounter::Count, &counter);
    WakeSoon(&TCounter::Count, &counter);
    EXPECT_EQ(counter.calls, 2);
}

TEST(WakeDeferral, WakeUpsInAScopeRunOnceEachWhenTheOutermostEnds)
{
    TCounter a, b;
    {
        const TWakeDeferral outer;
        {
            const TWakeDeferral inner;
            for (int i = 0; i < 100; ++i)
                WakeSoon(&TCounter::Count, &a);
            WakeSoon(&TCounter::Count, &b);
        }
        EXPECT_EQ(a.calls, 0);
        EXPECT_EQ(b.calls, 0);
        WakeSoon(&TCounter::Count, &a);
    }
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    // Another thread's scope holds nothing back here.
    TCounter c;
    const TWakeDeferral scope;
    std::thread([&] { WakeSoon(&TCounter::Count, &c); }).join();
    EXPECT_EQ(c.calls, 1);
}

TEST(WakeDeferral, MoreTargetsThanTheTableHoldsAreAllWoken)
{
    std::vector<TCounter> counters(40);
    {
        const TWakeDeferral scope;
        for (TCounter& c : counters)
            WakeSoon(&TCounter::Count, &c);
    }
    for (const TCounter& c : counters)
        EXPECT_EQ(c.calls, 1);
}

} // namespace
