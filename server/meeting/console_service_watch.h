// Whether the console block holds the hall's state. Padmux fills the block
// from the consoles' datagrams; when it ended, was started again, was stopped
// or its heartbeat stood still, the block shows an old or an emptied hall
// until the consoles have reported to the running service again. The tick
// looks once a second; when such a fault falls into a countdown, the final
// reading waits until the service runs again and every console that was alive
// before has reported since, or until a bound passes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "server/meeting/console_control.h"

namespace rudivi::server {

// What the Server sees of the console service's process.
struct ConsoleServiceProcess {
    bool Present = false; // a service holds its caption
    std::int64_t Id = 0;  // its process id
    bool Stopped = false; // stopped by a signal: none of its threads runs
};

class ConsoleServiceProbe {
public:
    virtual ~ConsoleServiceProbe() = default;
    virtual ConsoleServiceProcess Sample() = 0;
};

enum class ServiceFault {
    None,
    Starting,         // not yet beating for kSettle: not every console has been heard yet
    Restarted,        // ended, or another process holds the caption since the last look
    Stopped,          // stopped by a signal
    HeartbeatStopped, // running, but its heartbeat stands still
};

struct ServiceWaitOutcome {
    bool Back = false;        // the service runs again
    std::vector<int> Silent;  // consoles waited for that did not report
    // Seated consoles found without their port during the wait (waited for
    // too), in console order.
    std::vector<int> Unbound;
    std::chrono::milliseconds Waited {0};
};

class ConsoleServiceWatch {
public:
    using Clock = std::chrono::steady_clock;
    // Padmux writes its heartbeat every 500 ms: five beats missed is a stop.
    static constexpr std::chrono::milliseconds kHeartbeatStale {2500};
    static constexpr std::chrono::milliseconds kPoll {10};
    // A service just started holds only the consoles it has heard so far,
    // and on a loaded machine its start takes seconds. After four of its
    // 500 ms ticks it counts a console that did not report as lost, so once
    // its heartbeat has moved on by that much every console that sends has
    // been heard.
    static constexpr std::chrono::milliseconds kSettle {2000};

    ConsoleServiceWatch(const ConsoleControl& consoles, ConsoleServiceProbe& probe);

    // One look, once a tick. When it finds no fault, the consoles alive now
    // become the ones alive before any later fault.
    ServiceFault Observe(Clock::time_point now);
    // The consoles alive at the last look that found no fault.
    const std::vector<int>& AliveBefore() const { return FAlive; }
    // Whether the service seen at the last look has beaten for kSettle
    // since it was first seen (a stop and its continuation change nothing).
    // A reading of a result before that misses the consoles not heard yet.
    bool Settled() const { return FBeat.settled; }

    // Polls every 10 ms until the service runs (not stopped), has settled,
    // and every console of `expected` has sent a datagram that this service
    // took after the wait began; or until `bound` passes. A console of
    // `seated` found without its port (Unbound) is waited for as well: it is
    // heard once the port is free and Padmux has bound it.
    ServiceWaitOutcome WaitUntilBack(const std::vector<int>& expected, std::chrono::milliseconds bound,
                                     const std::vector<int>& seated = {});

private:
    double Heartbeat() const { return FConsoles.Heartbeat().value_or(0.0); }

    const ConsoleControl& FConsoles;
    ConsoleServiceProbe& FProbe;
    std::optional<std::int64_t> FLastId;
    std::optional<double> FHeartbeat;
    Clock::time_point FHeartbeatSince;
    std::vector<int> FAlive;

    // The heartbeat of the service process seen now: the value it had when
    // the process was first seen, the first value it moved on to.
    struct TBeat {
        std::optional<std::int64_t> id;
        double first = 0.0;
        std::optional<double> since;
        bool settled = false;
        void Look(const ConsoleServiceProcess& process, double heartbeat);
    };
    TBeat FBeat;
};

} // namespace rudivi::server
