// The Server's tick: once a second it reads the consoles, counts the running
// mode down and ends it when the count reaches zero (a registration or a vote
// then yields its result). A plain step over the meeting model: the timer
// that drives it belongs to the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "server/meeting/console_service_watch.h"
#include "server/meeting/results_report.h"

namespace rudivi::server {

class BoardResults;
class ConsoleControl;
class ConsolePushes;
class MeetingLog;
class MeetingModel;
class MeetingRecords;
class ProtocolFile;
class StatusPanels;
struct MeetingState;
struct ModeState;

// The meeting settings the tick reads at the end of a result.
class ResultSettingsSource {
public:
    virtual ~ResultSettingsSource() = default;
    virtual ResultSettings Current() const = 0;
};

struct TickCalls {
    MeetingLog& Log;
    ConsolePushes& Pushes;
    BoardResults& Board;
    MeetingRecords& Records;
    StatusPanels& Status;
    const ResultSettingsSource& Settings;
    const ProtocolFile& Protocol;
};

class MeetingTick {
public:
    MeetingTick(MeetingModel& model, ConsoleControl& consoles, const TickCalls& calls);

    // One tick of the master: the clock panel, then the mode work under the
    // meeting lock. `now` is the local time, `nowMs` the millisecond tick count.
    void Step(const QDateTime& now, std::int32_t nowMs);
    // The tick of a clone or a reduced Server: the clock panel only.
    void ShowClock(const QDateTime& now);

    // Watches the console service once a tick (null: not watched). A fault
    // during a countdown makes its final reading wait at most `bound` for
    // the service and the consoles (the wait runs outside the meeting lock).
    void SetServiceWatch(ConsoleServiceWatch* watch, std::chrono::milliseconds bound);

private:
    // A fault of the console service seen during the running countdown.
    // None as the fault: the service ran, but a seated console could not be
    // heard for want of its port (another socket held it).
    struct CountdownFault {
        std::uint32_t Run = 0; // the mode's start it belongs to
        ServiceFault Fault = ServiceFault::None;
        std::vector<int> AliveBefore;
        std::vector<int> Seated;  // the consoles of the hall's seats
        std::vector<int> Unbound; // those of them without their port at zero
    };

    void ReadConsoles(MeetingState& state, std::int32_t nowMs, bool final = false);
    void SpeechStep(MeetingState& state, std::int32_t nowMs);
    // True when the countdown reached zero and its final reading must wait.
    bool CountdownStep(MeetingState& state, const QDateTime& now, std::int32_t nowMs, ServiceFault fault);
    void NoteFault(const ModeState& mode, ServiceFault fault);
    void WaitAndEnd(const QDateTime& now, std::int32_t nowMs);
    void EndCountdown(MeetingState& state, const QDateTime& now, std::int32_t nowMs, const QString& note = {});
    void RecordTechnicalItem(MeetingState& state, const QDateTime& now);
    void ComputeResult(const MeetingState& state, const QDateTime& now, const QString& note);

    MeetingModel& FModel;
    ConsoleControl& FConsoles;
    TickCalls FCalls;
    ConsoleServiceWatch* FWatch = nullptr;
    std::chrono::milliseconds FWaitBound {5000};
    std::optional<CountdownFault> FFault;
};

} // namespace rudivi::server
