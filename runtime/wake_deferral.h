#pragma once
// Wake-ups held back until a thread has done its urgent work. A connection
// thread that logs a verb and then answers it opens a TWakeDeferral around
// both: the log's wake-ups of its writer threads run when the scope ends,
// after the answer is on its way, and each distinct one runs once however
// many lines asked for it. Outside such a scope a wake-up runs at once.
namespace rudivi {

using TWakeCall = void (*)(void* target);

// Runs `call(target)` now, or at the end of the thread's open deferral.
void WakeSoon(TWakeCall call, void* target);

class TWakeDeferral {
public:
    TWakeDeferral();
    // Runs the wake-ups held back (the outermost scope only).
    ~TWakeDeferral();
    TWakeDeferral(const TWakeDeferral&) = delete;
    TWakeDeferral& operator=(const TWakeDeferral&) = delete;
};

} // namespace rudivi
