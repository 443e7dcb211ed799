#pragma once
// The deadlines of a periodic tick on the monotonic clock. Deadlines lie on a
// fixed grid (start + k * interval), so waiting for each one with an absolute
// sleep never drifts. A cycle that overruns leaves one tick pending, which runs
// at once; the surplus ticks are dropped and the grid is kept.
#include <chrono>

namespace rudivi::os {

class TickSchedule {
public:
    using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC
    using TimePoint = Clock::time_point;

    TickSchedule(std::chrono::milliseconds interval, TimePoint start) : interval_(interval), next_(start + interval) {}

    TimePoint Next() const { return next_; }

    // True when the tick at Next() has come by now; the schedule then moves to
    // the first grid point after now, so ticks missed meanwhile count as one.
    bool Due(TimePoint now)
    {
        if (now < next_)
            return false;
        const auto missed = (now - next_) / interval_;
        next_ += interval_ * (missed + 1);
        return true;
    }

private:
    std::chrono::milliseconds interval_;
    TimePoint next_;
};

} // namespace rudivi::os
