#include "runtime/hirestimer.h"
#include "runtime/os/tick_schedule.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using rudivi::EHiResTimer;
using rudivi::THiResTimer;
using namespace std::chrono_literals;

TEST(TickSchedule, KeepsItsGridAndCountsMissedTicksAsOne)
{
    const auto t0 = rudivi::os::TickSchedule::Clock::now();
    rudivi::os::TickSchedule s(100ms, t0);
    EXPECT_EQ(s.Next(), t0 + 100ms);
    EXPECT_FALSE(s.Due(t0 + 99ms));
    EXPECT_TRUE(s.Due(t0 + 100ms));
    EXPECT_EQ(s.Next(), t0 + 200ms);
    // A late wake-up does not shift the grid: no drift.
    EXPECT_TRUE(s.Due(t0 + 237ms));
    EXPECT_EQ(s.Next(), t0 + 300ms);
    // A cycle that overran by many intervals leaves one tick, on the grid.
    EXPECT_TRUE(s.Due(t0 + 1030ms));
    EXPECT_EQ(s.Next(), t0 + 1100ms);
    EXPECT_FALSE(s.Due(t0 + 1099ms));
}

namespace {

// The timer hands BeforeTimer to the Qt main thread, so the tests need an
// application object and turn its event loop while they wait.
class HiResTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

    // Turns the event loop until done() holds; the bound is generous so a
    // loaded machine passes (no timing is asserted).
    template <typename Pred>
    bool RunUntil(Pred done, std::chrono::milliseconds limit = 20s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // Counts handlers that run at the same time.
    struct Overlap {
        std::atomic<int> inside{0};
        std::atomic<int> most{0};
        void Enter()
        {
            const int now = ++inside;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
        }
        void Leave() { --inside; }
    };

private:
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

} // namespace

TEST_F(HiResTimerTest, DefaultsAndTheRefusedTimer)
{
    THiResTimer timer;
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 100);
    EXPECT_EQ(timer.Resolution(), 100);
    std::atomic<int> ticks{0};
    timer.SetOnTimer([&](THiResTimer*) { ++ticks; });
    for (const int interval : {0, -5}) {
        timer.SetInterval(interval);
        try {
            timer.SetEnabled(true);
            ADD_FAILURE() << "no error for interval " << interval;
        } catch (const EHiResTimer& e) {
            EXPECT_STREQ(e.what(), "Unable to create a timer");
        }
        EXPECT_FALSE(timer.Enabled());
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ticks, 0);
}

TEST_F(HiResTimerTest, BeforeTimerRunsOnTheMainThreadThenOnTimerOnTheTicker)
{
    THiResTimer timer;
    timer.SetInterval(20);
    std::mutex m;
    std::vector<std::pair<char, bool>> calls; // handler, on the main thread
    const QThread* main = QThread::currentThread();
    timer.SetBeforeTimer([&](THiResTimer* sender) {
        EXPECT_EQ(sender, &timer);
        std::lock_guard lock(m);
        calls.push_back({'B', QThread::currentThread() == main});
    });
    timer.SetOnTimer([&](THiResTimer* sender) {
        EXPECT_EQ(sender, &timer);
        std::lock_guard lock(m);
        calls.push_back({'T', QThread::currentThread() == main});
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard lock(m);
        return calls.size() >= 6;
    }));
    timer.SetEnabled(false);
    std::lock_guard lock(m);
    for (size_t i = 0; i + 1 < calls.size(); i += 2) {
        EXPECT_EQ(calls[i], std::make_pair('B', true)) << i;
        EXPECT_EQ(calls[i + 1], std::make_pair('T', false)) << i;
    }
}

// A handler slower than the interval runs back to back, never twice at once,
// and the two handlers of a cycle never overlap either.
TEST_F(HiResTimerTest, SlowHandlersNeverOverlap)
{
    THiResTimer timer;
    Overlap overlap;
    std::atomic<int> cycles{0};
    timer.SetBeforeTimer([&](THiResTimer*) {
        overlap.Enter();
        std::this_thread::sleep_for(20ms);
        overlap.Leave();
    });
    timer.SetOnTimer([&](THiResTimer*) {
        overlap.Enter();
        std::this_thread::sleep_for(250ms);
        overlap.Leave();
        ++cycles;
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(RunUntil([&] { return cycles >= 4; }));
    timer.SetEnabled(false);
    EXPECT_EQ(overlap.most, 1);
}

TEST_F(HiResTimerTest, HandlerErrorsReachOnErrorAndTheTimerGoesOn)
{
    THiResTimer timer;
    timer.SetInterval(20);
    std::mutex m;
    std::vector<QString> events;
    auto note = [&](const QString& e) {
        std::lock_guard lock(m);
        events.push_back(e);
    };
    timer.SetBeforeTimer([&](THiResTimer*) {
        note(QStringLiteral("before"));
        throw std::runtime_error("boom");
    });
    timer.SetOnTimer([&](THiResTimer*) {
        note(QStringLiteral("timer"));
        throw std::runtime_error("bang");
    });
    timer.SetOnError([&](THiResTimer* sender, const QString& msg) {
        EXPECT_EQ(sender, &timer);
        note(msg);
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard lock(m);
        return events.size() >= 8;
    }));
    timer.SetEnabled(false);
    std::lock_guard lock(m);
    const std::vector<QString> cycle = {QStringLiteral("before"), QStringLiteral("in BeforeTimer boom"),
                                        QStringLiteral("timer"), QStringLiteral("in OnTimer bang")};
    for (size_t i = 0; i + 4 <= events.size(); i += 4)
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(events[i + k], cycle[k]) << i + k;
}

TEST_F(HiResTimerTest, EnablingTwiceMakesOneTicker)
{
    THiResTimer timer;
    timer.SetInterval(10);
    std::mutex m;
    std::set<std::thread::id> threads;
    std::atomic<int> ticks{0};
    timer.SetOnTimer([&](THiResTimer*) {
        std::lock_guard lock(m);
        threads.insert(std::this_thread::get_id());
        ++ticks;
    });
    timer.SetEnabled(true);
    timer.SetEnabled(true);
    ASSERT_TRUE(RunUntil([&] { return ticks >= 5; }));
    timer.SetEnabled(false);
    timer.SetEnabled(false);
    std::lock_guard lock(m);
    EXPECT_EQ(threads.size(), 1u);
}

// Disabling waits for an OnTimer that runs, so what it uses may be freed
// right after; no tick follows.
TEST_F(HiResTimerTest, DisablingWaitsForARunningOnTimer)
{
    THiResTimer timer;
    timer.SetInterval(10);
    std::atomic<bool> entered{false}, inside{false};
    std::atomic<int> ticks{0};
    timer.SetOnTimer([&](THiResTimer*) {
        inside = true;
        entered = true;
        std::this_thread::sleep_for(200ms);
        ++ticks;
        inside = false;
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(RunUntil([&] { return entered.load(); }));
    timer.SetEnabled(false);
    EXPECT_FALSE(inside);
    const int after = ticks;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ticks, after);
}

// The main thread disables while the ticker waits for it to run BeforeTimer:
// that must not deadlock, and the stale hand-over later does nothing.
TEST_F(HiResTimerTest, DisablingNeverWaitsForBeforeTimer)
{
    THiResTimer timer;
    timer.SetInterval(10);
    std::atomic<int> before{0}, ticks{0};
    timer.SetBeforeTimer([&](THiResTimer*) { ++before; });
    timer.SetOnTimer([&](THiResTimer*) { ++ticks; });
    timer.SetEnabled(true);
    std::this_thread::sleep_for(100ms); // the event loop does not turn here
    timer.SetEnabled(false);
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(before, 0);
    EXPECT_EQ(ticks, 0);
}

TEST_F(HiResTimerTest, DisableAndEnableAgainFromInsideOnTimer)
{
    THiResTimer timer;
    timer.SetInterval(10);
    Overlap overlap;
    std::atomic<int> ticks{0};
    timer.SetOnTimer([&](THiResTimer* sender) {
        overlap.Enter();
        if (ticks % 2 == 0) {
            sender->SetEnabled(false);
            sender->SetEnabled(true);
        }
        std::this_thread::sleep_for(5ms);
        ++ticks;
        overlap.Leave();
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(RunUntil([&] { return ticks >= 8; }));
    timer.SetEnabled(false);
    EXPECT_EQ(overlap.most, 1);
}

TEST_F(HiResTimerTest, AHandlerMayDestroyItsTimer)
{
    std::atomic<bool> gone{false};
    auto* timer = new THiResTimer;
    timer->SetInterval(10);
    timer->SetOnTimer([&](THiResTimer* sender) {
        delete sender;
        gone = true;
    });
    timer->SetEnabled(true);
    ASSERT_TRUE(RunUntil([&] { return gone.load(); }));

    // The same from BeforeTimer, on the main thread.
    gone = false;
    timer = new THiResTimer;
    timer->SetInterval(10);
    timer->SetBeforeTimer([&](THiResTimer* sender) {
        delete sender;
        gone = true;
    });
    timer->SetOnTimer([&](THiResTimer*) { ADD_FAILURE() << "OnTimer after its timer was destroyed"; });
    timer->SetEnabled(true);
    ASSERT_TRUE(RunUntil([&] { return gone.load(); }));
    std::this_thread::sleep_for(50ms);
}

TEST_F(HiResTimerTest, PausedTimerRunsNoCycleAndResumes)
{
    THiResTimer timer;
    timer.SetInterval(10);
    std::atomic<int> ticks{0};
    timer.SetOnTimer([&](THiResTimer*) { ++ticks; });
    timer.Pause(); // not enabled: nothing to pause
    timer.SetEnabled(true);
    ASSERT_TRUE(RunUntil([&] { return ticks >= 2; }));
    timer.Pause();
    // A cycle already on its way when Pause came may still end; no other starts.
    const int paused = ticks;
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(ticks, paused + 1);
    timer.Resume();
    ASSERT_TRUE(RunUntil([&] { return ticks >= paused + 3; }));
    timer.SetEnabled(false);
}
