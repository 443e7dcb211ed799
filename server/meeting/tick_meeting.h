// The Server's tick: once a second it reads the consoles, counts the running
// mode down and ends it when the count reaches zero (a registration or a vote
// then yields its result). A plain step over the meeting model: the timer
// that drives it belongs to the program.
#pragma once

#include <cstdint>

#include <QDateTime>
#include <QString>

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

private:
    void ReadConsoles(MeetingState& state, std::int32_t nowMs);
    void SpeechStep(MeetingState& state, std::int32_t nowMs);
    void CountdownStep(MeetingState& state, const QDateTime& now, std::int32_t nowMs);
    void EndCountdown(MeetingState& state, const QDateTime& now, std::int32_t nowMs);
    void RecordTechnicalItem(MeetingState& state, const QDateTime& now);
    void ComputeResult(const MeetingState& state, const QDateTime& now);

    MeetingModel& FModel;
    ConsoleControl& FConsoles;
    TickCalls FCalls;
};

} // namespace rudivi::server
