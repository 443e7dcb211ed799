#include "runtime/wake_deferral.h"

#include <cstddef>

namespace rudivi {

namespace {

struct TPending {
    TWakeCall call;
    void* target;
};

// A verb wakes a handful of writers at most; beyond the table a wake-up runs
// at once rather than being lost.
constexpr std::size_t kMaxPending = 16;

struct TDeferral {
    int depth = 0;
    std::size_t count = 0;
    TPending pending[kMaxPending];
};

thread_local TDeferral tDeferral;

} // namespace

void WakeSoon(TWakeCall call, void* target)
{
    TDeferral& d = tDeferral;
    if (d.depth == 0) {
        call(target);
        return;
    }
    for (std::size_t i = 0; i < d.count; ++i)
        if (d.pending[i].call == call && d.pending[i].target == target)
            return;
    if (d.count == kMaxPending) {
        call(target);
        return;
    }
    d.pending[d.count++] = {call, target};
}

TWakeDeferral::TWakeDeferral()
{
    ++tDeferral.depth;
}

TWakeDeferral::~TWakeDeferral()
{
    TDeferral& d = tDeferral;
    if (--d.depth > 0)
        return;
    // A wake-up may log and so ask for more: run until none is left.
    while (d.count > 0) {
        const TPending p = d.pending[--d.count];
        p.call(p.target);
    }
}

} // namespace rudivi
