#pragma once
// Setting the computer's clock: the one place that does it. It needs the
// privilege to set the system time (CAP_SYS_TIME) and says so when it is
// missing. Inside a network namespace the project made (tests, the run
// command) it refuses: the clock belongs to the whole machine, not to the
// namespace. Callers that must not touch the clock pass a setter of their own.
#include <QString>

#include <chrono>
#include <functional>

namespace rudivi::os {

using ClockSetter = std::function<bool(std::chrono::system_clock::time_point time, QString* error)>;

// Sets the system clock; false with the reason in error when it cannot.
bool SetSystemClock(std::chrono::system_clock::time_point time, QString* error);

} // namespace rudivi::os
