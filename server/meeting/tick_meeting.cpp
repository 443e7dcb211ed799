/*
 * Advances the meeting by one tick. Step shows the clock and asks the service watch for a fault
 * outside the meeting lock, then works the running mode under the lock: it reads the consoles when
 * no mode runs, counts speech time down, or counts a registration or vote down. When a countdown
 * reaches zero with a fault on record, the lock is released and WaitAndEnd waits for the console
 * service. It then ends the countdown under the lock again, but only if that same run is still at
 * zero. FFault carries the fault from tick to tick and is tied to the mode's Run number.
 */
#include "server/meeting/tick_meeting.h"

#include <algorithm>
#include <exception>

#include <QStringList>

#include "runtime/str_utils.h"
#include "server/meeting/console_control.h"
#include "server/meeting/meeting_calls.h"
#include "server/meeting/meeting_model.h"
#include "server/meeting/meeting_times.h"

namespace rudivi::server {

namespace {

// Pairs each seat's card with its vote, in seat order, for the result count.
std::vector<SeatVote> SeatVotes(const MeetingState& state)
{
    std::vector<SeatVote> votes;
    votes.reserve(state.Seats.size());
    for (const MeetingSeat& s : state.Seats)
        votes.push_back({s.Card, s.Vote});
    return votes;
}

QString FaultText(ServiceFault fault)
{
    // ServiceFault::None gives an empty text; the wait log and the note then use their own wording
    // for that case.
    switch (fault) {
    case ServiceFault::Restarted: return QStringLiteral("Padmux перезапущен");
    case ServiceFault::Stopped: return QStringLiteral("Padmux остановлен");
    case ServiceFault::HeartbeatStopped: return QStringLiteral("Padmux не обновляет блок пультов");
    case ServiceFault::Starting: return QStringLiteral("Padmux только что запущен");
    case ServiceFault::None: break;
    }
    return QString();
}

// "№3, №17"
QString ConsoleList(const std::vector<int>& consoles)
{
    // An empty list gives an empty string.
    QStringList numbers;
    for (int c : consoles)
        numbers << QStringLiteral("№%1").arg(c);
    return numbers.join(QStringLiteral(", "));
}

// The consoles of `seated` that Padmux cannot hear for want of their port.
std::vector<int> UnboundOf(const ConsoleMarks& marks, const std::vector<int>& seated)
{
    // Keeps the order of `seated`. Each console number is used directly as the index into the
    // marks.
    std::vector<int> unbound;
    for (int c : seated)
        if (marks[size_t(c)].Unbound)
            unbound.push_back(c);
    return unbound;
}

} // namespace

MeetingTick::MeetingTick(MeetingModel& model, ConsoleControl& consoles, const TickCalls& calls)
    : FModel(model)
    , FConsoles(consoles)
    , FCalls(calls)
{
}

void MeetingTick::ShowClock(const QDateTime& now)
{
    FCalls.Status.SetPanel(kPanelClock, ClockPanelText(now));
}

void MeetingTick::SetServiceWatch(ConsoleServiceWatch* watch, std::chrono::milliseconds bound)
{
    FWatch = watch;
    // A negative bound is clamped to zero, so the wait then returns at once.
    FWaitBound = std::max(bound, std::chrono::milliseconds(0));
}

void MeetingTick::Step(const QDateTime& now, std::int32_t nowMs)
{
    ShowClock(now);
    // The service is observed once per tick, before the lock is taken; with no watch set, every
    // tick sees no fault.
    const ServiceFault fault = FWatch ? FWatch->Observe(ConsoleServiceWatch::Clock::now()) : ServiceFault::None;
    const bool wait = FModel.With([&](MeetingState& state) {
        const int type = state.Mode.ModeType;
        // Outside registration and vote, a fault kept from an earlier countdown is dropped so it
        // cannot delay a later one.
        if (!state.Mode.RegistrationOrVote())
            FFault.reset();
        if (type == kModeNone)
            ReadConsoles(state, nowMs);
        else if (type == kModeSpeech)
            SpeechStep(state, nowMs);
        else
            return CountdownStep(state, now, nowMs, fault);
        return false;
    });
    // The wait holds no lock: the verbs go on, and the watchdog may start
    // the service again meanwhile.
    if (wait)
        WaitAndEnd(now, nowMs);
}

void MeetingTick::ReadConsoles(MeetingState& state, std::int32_t nowMs, bool final)
{
    const auto deputies = FModel.Deputies().Current();
    // The deputy list is taken as a snapshot, so one reading sees a single consistent list.
    ReadingContext context {*deputies, nowMs, final};
    ReadingCalls calls {FCalls.Log, FCalls.Pushes, FCalls.Records};
    const QString cards = FConsoles.GetPanelState(state, context, calls);
    // An empty cards text leaves the panel as it was.
    if (!cards.isEmpty())
        FCalls.Status.SetPanel(kPanelCards, cards);
}

void MeetingTick::SpeechStep(MeetingState& state, std::int32_t nowMs)
{
    ReadConsoles(state, nowMs);
    ModeState& mode = state.Mode;
    if (!mode.Paused) {
        mode.CountdownSteps -= 1;
        FCalls.Status.SetPanel(kPanelCountdown, QString::number(mode.CountdownSteps));
    }
    // Paused speech time keeps its steps and still ends when they are 0.
    if (mode.CountdownSteps == 0) {
        // The mics are cleared first, then the mode returns to none. On the next tick Step reads
        // the consoles through the kModeNone branch.
        FCalls.Pushes.ClearMics();
        mode.ModeType = kModeNone;
        FCalls.Log.AddLog(MeetingLogLevel::Event, QStringLiteral("Выступление закончено"));
        FCalls.Status.SetPanel(kPanelCountdown, QString());
    }
}

bool MeetingTick::CountdownStep(MeetingState& state, const QDateTime& now, std::int32_t nowMs, ServiceFault fault)
{
    // The consoles are not read during the countdown: the votes as they
    // stand at zero are the result.
    ModeState& mode = state.Mode;
    // A fault recorded for an earlier Run no longer applies to this countdown.
    if (FFault && FFault->Run != mode.Run)
        FFault.reset();
    if (fault != ServiceFault::None)
        NoteFault(mode, fault);
    // The decrement and panel update happen every tick. For example, 3 steps show 2, 1, 0, and the
    // result is taken on the tick that reaches 0.
    mode.CountdownSteps -= 1;
    FCalls.Status.SetPanel(kPanelCountdown, QString::number(mode.CountdownSteps));
    if (mode.CountdownSteps != 0)
        return false;
    // A Padmux started just now (the Server's own start, or the watchdog's)
    // has not heard every console yet: their keys would be missed.
    if (!FFault && FWatch && !FWatch->Settled())
        FFault = CountdownFault {mode.Run, ServiceFault::Starting, FWatch->AliveBefore(), {}, {}};
    // So would the key of a seated console whose port another socket holds:
    // Padmux hears it once the port is free.
    if (FWatch) {
        std::vector<int> seated = SeatConsoles(state.Seats);
        std::vector<int> unbound = UnboundOf(FConsoles.Marks(), seated);
        // A busy port alone is recorded with ServiceFault::None. WaitAndEnd reads this as the port
        // case, not as a service fault.
        if (!FFault && !unbound.empty())
            FFault = CountdownFault {mode.Run, ServiceFault::None, {}, {}, {}};
        // Any recorded fault, whatever its kind, carries the seated consoles and those without a
        // port at zero into the wait.
        if (FFault) {
            FFault->Seated = std::move(seated);
            FFault->Unbound = std::move(unbound);
        }
    }
    // Returning true makes Step call WaitAndEnd once the lock is released; the result is not taken
    // here.
    if (FFault)
        return true;
    EndCountdown(state, now, nowMs);
    return false;
}

// The first fault of a countdown keeps the consoles alive before it; a
// later one of another kind only changes what the result says.
void MeetingTick::NoteFault(const ModeState& mode, ServiceFault fault)
{
    // NoteFault is only reached with a fault, and faults only come from a set watch, so FWatch is
    // non-null here.
    if (!FFault) {
        FFault = CountdownFault {mode.Run, fault, FWatch->AliveBefore(), {}, {}};
        return;
    }
    // Only Restarted replaces the kind. HeartbeatStopped followed by Restarted reports Restarted,
    // while Restarted followed by HeartbeatStopped stays Restarted.
    if (fault == ServiceFault::Restarted)
        FFault->Fault = fault;
}

void MeetingTick::WaitAndEnd(const QDateTime& now, std::int32_t nowMs)
{
    // The fault is copied and cleared before the wait, so the ticks that run meanwhile start
    // without it.
    const CountdownFault fault = *FFault;
    FFault.reset();
    const QString cause = FaultText(fault.Fault);
    if (fault.Fault == ServiceFault::None)
        FCalls.Log.AddLog(MeetingLogLevel::Warning,
                          QStringLiteral("Порт пультов %s занят: итог ждёт пульты, не более %d мс"),
                          {ConsoleList(fault.Unbound), std::int32_t(FWaitBound.count())});
    else if (fault.Fault == ServiceFault::Starting)
        FCalls.Log.AddLog(MeetingLogLevel::Warning, QStringLiteral("%s: итог ждёт пульты, не более %d мс"),
                          {cause, std::int32_t(FWaitBound.count())});
    else
        FCalls.Log.AddLog(MeetingLogLevel::Warning,
                          QStringLiteral("%s во время отсчёта: итог ждёт пульты, не более %d мс"),
                          {cause, std::int32_t(FWaitBound.count())});
    // Blocks for at most FWaitBound. It reports whether the service came back, how long it waited,
    // and which consoles stayed silent or lacked a port.
    const ServiceWaitOutcome outcome = FWatch->WaitUntilBack(fault.AliveBefore, FWaitBound, fault.Seated);
    const std::int32_t waited = std::int32_t(outcome.Waited.count());
    // The note goes into the result and names the kind of fault the result was taken after.
    QString note = fault.Fault == ServiceFault::Restarted  ? QStringLiteral("Результат снят после перезапуска Padmux")
                   : fault.Fault == ServiceFault::Starting ? QStringLiteral("Результат снят после запуска Padmux")
                   : fault.Fault == ServiceFault::None     ? QStringLiteral("Результат снят после ожидания пультов")
                                                           : QStringLiteral("Результат снят после зависания Padmux");
    if (!outcome.Unbound.empty())
        note += QStringLiteral("; порт был занят у пультов ") + ConsoleList(outcome.Unbound);
    // A service that never came back outweighs silent consoles; only when it is back and every
    // console answered is the outcome logged as a success.
    if (!outcome.Back) {
        FCalls.Log.AddLog(MeetingLogLevel::Error, QStringLiteral("Итог снят через %d мс: Padmux так и не заработал"),
                          {waited});
        note += QStringLiteral("; Padmux не заработал");
    } else if (!outcome.Silent.empty()) {
        const QString silent = ConsoleList(outcome.Silent);
        FCalls.Log.AddLog(MeetingLogLevel::Error, QStringLiteral("Итог снят через %d мс, не ответили пульты %s"),
                          {waited, silent});
        note += QStringLiteral("; не ответили пульты ") + silent;
    } else {
        FCalls.Log.AddLog(MeetingLogLevel::Success, QStringLiteral("Итог снят через %d мс: пульты ответили снова"),
                          {waited});
    }

    // The result's time is moved on by the wait. For example, a wait of 1200 ms stamps the result
    // 1.2 s after the tick.
    const QDateTime later = now.addMSecs(waited);
    FModel.With([&](MeetingState& state) {
        // A "STOP" during the wait ended the mode without a result.
        const ModeState& mode = state.Mode;
        // The same Run at zero steps means no new RUN happened during the wait either; otherwise
        // nothing is recorded.
        if (mode.RegistrationOrVote() && mode.Run == fault.Run && mode.CountdownSteps == 0)
            EndCountdown(state, later, nowMs + waited, note);
    });
}

void MeetingTick::EndCountdown(MeetingState& state, const QDateTime& now, std::int32_t nowMs, const QString& note)
{
    // The final reading, with `final` set, gives the votes the result is counted from.
    ReadConsoles(state, nowMs, true);
    RecordTechnicalItem(state, now);
    // ComputeResult must come before ModeType is reset below, because it reads the mode type to
    // choose between a registration and a vote result.
    ComputeResult(state, now, note);
    state.BoardShowsResult = true;

    // Whatever became of the result, the mode ends here: the consoles go back
    // to work mode and the countdown never wraps.
    state.Mode.ModeType = kModeNone;
    state.Mode.Secret = false;
    if (!FConsoles.PanelsSetMode(link::cmdWorkMode))
        FCalls.Log.AddLog(MeetingLogLevel::Error, QStringLiteral("Пульты не переведены в рабочий режим"));
    FCalls.Status.SetPanel(kPanelCountdown, QString());
}

void MeetingTick::RecordTechnicalItem(MeetingState& state, const QDateTime& now)
{
    // A technical item is made only when no agenda item text is set.
    if (!state.ItemRussian.isEmpty())
        return;
    state.ItemRussian = Trim(TechnicalItemText(now));
    try {
        // A failed store is logged but leaves the item text in the state, so the result still
        // carries it.
        FCalls.Records.AddEvent(0, state.ItemRussian);
    } catch (const std::exception& e) {
        FCalls.Log.AddLog(MeetingLogLevel::Error, QStringLiteral("Пункт повестки не записан в базу: %s"),
                          {QString::fromUtf8(e.what())});
    }
}

void MeetingTick::ComputeResult(const MeetingState& state, const QDateTime& now, const QString& note)
{
    ResultInput in;
    in.Note = note;
    in.ModeType = state.Mode.ModeType;
    in.Secret = state.Mode.Secret;
    in.Seats = SeatVotes(state);
    in.Deputies = FModel.Deputies().Current();
    in.EntranceCount = state.EntranceCount();
    ResultCalls out {FCalls.Board, FCalls.Records, FCalls.Log, FCalls.Protocol};
    try {
        // The settings are read inside the try, so a failure to get them is logged the same way as
        // a failure to count.
        in.Settings = FCalls.Settings.Current();
        // Any other mode type yields no result.
        if (in.ModeType == kModeRegistration)
            RegistResult(in, out, now);
        else if (in.ModeType >= kFirstVoteMode && in.ModeType <= kLastVoteMode)
            VoteResult(in, out, now);
    } catch (const std::exception& e) {
        FCalls.Log.AddLog(MeetingLogLevel::Error, QStringLiteral("Ошибка подсчёта результата: %s"),
                          {QString::fromUtf8(e.what())});
    }
}

} // namespace rudivi::server
