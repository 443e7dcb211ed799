#include "server/meeting/console_service_watch.h"

#include <algorithm>
#include <array>
#include <thread>

namespace rudivi::server {

ConsoleServiceWatch::ConsoleServiceWatch(const ConsoleControl& consoles, ConsoleServiceProbe& probe)
    : FConsoles(consoles)
    , FProbe(probe)
{
}

void ConsoleServiceWatch::TBeat::Look(const ConsoleServiceProcess& process, double heartbeat)
{
    if (!process.Present || !id || *id != process.Id) {
        // A new process, or none: a heartbeat left by an earlier one says
        // nothing of this one.
        id = process.Present ? std::optional<std::int64_t>(process.Id) : std::nullopt;
        first = heartbeat;
        since.reset();
        settled = false;
        return;
    }
    if (settled)
        return;
    if (!since) {
        if (heartbeat != first)
            since = heartbeat;
        return;
    }
    // The heartbeat is a date-time in days, written by the service's own tick.
    constexpr double kMsPerDay = 86400000.0;
    settled = (heartbeat - *since) * kMsPerDay >= double(kSettle.count());
}

ServiceFault ConsoleServiceWatch::Observe(Clock::time_point now)
{
    const ConsoleServiceProcess process = FProbe.Sample();
    const double heartbeat = Heartbeat();
    if (!FHeartbeat || *FHeartbeat != heartbeat) {
        FHeartbeat = heartbeat;
        FHeartbeatSince = now;
    }

    ServiceFault fault = ServiceFault::None;
    // The id is kept over a look that found none, so that the service started
    // again after it counts as restarted too.
    if (!process.Present || (FLastId && *FLastId != process.Id))
        fault = ServiceFault::Restarted;
    else if (process.Stopped)
        fault = ServiceFault::Stopped;
    else if (now - FHeartbeatSince > kHeartbeatStale)
        fault = ServiceFault::HeartbeatStopped;
    if (process.Present)
        FLastId = process.Id;
    FBeat.Look(process, heartbeat);

    if (fault == ServiceFault::None) {
        const ConsoleMarks marks = FConsoles.Marks();
        FAlive.clear();
        for (int n = 0; n < link::ConsoleCount; ++n)
            if (marks[size_t(n)].Alive)
                FAlive.push_back(n);
    }
    return fault;
}

ServiceWaitOutcome ConsoleServiceWatch::WaitUntilBack(const std::vector<int>& expectedFirst, std::chrono::milliseconds bound,
                                                      const std::vector<int>& seated)
{
    const Clock::time_point start = Clock::now();
    // Each console must show a datagram taken after the wait began, by a
    // service that runs now: its counter moved, or its record, emptied by a
    // Padmux started again, is alive. A service seen running that stops or
    // is replaced meanwhile makes every console report once more.
    std::optional<std::int64_t> runningId;
    ConsoleMarks since = FConsoles.Marks();
    std::vector<int> expected = expectedFirst;
    std::vector<bool> reported(expected.size(), false);
    std::array<bool, link::ConsoleCount> unbound {};

    for (;;) {
        const Clock::time_point now = Clock::now();
        const ConsoleServiceProcess process = FProbe.Sample();
        const bool running = process.Present && !process.Stopped;
        if (runningId && (!running || *runningId != process.Id)) {
            runningId.reset();
            since = FConsoles.Marks();
            reported.assign(expected.size(), false);
        }
        if (running)
            runningId = process.Id;

        FBeat.Look(process, Heartbeat());
        const ConsoleMarks marks = FConsoles.Marks();
        for (int c : seated) {
            if (!running || !marks[size_t(c)].Unbound || unbound[size_t(c)])
                continue;
            unbound[size_t(c)] = true;
            if (std::find(expected.begin(), expected.end(), c) == expected.end()) {
                expected.push_back(c);
                reported.push_back(false);
            }
        }
        bool all = running && FBeat.settled;
        for (size_t i = 0; i < expected.size(); ++i) {
            const ConsoleMark& mark = marks[size_t(expected[i])];
            const ConsoleMark& before = since[size_t(expected[i])];
            if (!reported[i] && mark.Alive && !mark.Unbound && (mark.Counter != before.Counter || !before.Alive))
                reported[i] = true;
            all = all && reported[i];
        }
        const auto outcome = [&](bool back) {
            ServiceWaitOutcome result {back, {}, {}, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)};
            for (size_t i = 0; i < expected.size(); ++i)
                if (!back || !reported[i])
                    result.Silent.push_back(expected[i]);
            std::sort(result.Silent.begin(), result.Silent.end());
            for (int n = 0; n < link::ConsoleCount; ++n)
                if (unbound[size_t(n)])
                    result.Unbound.push_back(n);
            return result;
        };
        if (all) {
            // The datagrams a stopped Padmux found queued are taken one
            // after the other as it goes on: let it take the last of them.
            std::this_thread::sleep_for(kPoll);
            return outcome(true);
        }
        if (now - start >= bound)
            return outcome(running);
        std::this_thread::sleep_for(kPoll);
    }
}

} // namespace rudivi::server
