#include "server/meeting/tick_meeting.h"

#include <exception>

#include "runtime/str_utils.h"
#include "server/meeting/console_control.h"
#include "server/meeting/meeting_calls.h"
#include "server/meeting/meeting_model.h"
#include "server/meeting/meeting_times.h"

namespace rudivi::server {

namespace {

std::vector<SeatVote> SeatVotes(const MeetingState& state)
{
    std::vector<SeatVote> votes;
    votes.reserve(state.Seats.size());
    for (const MeetingSeat& s : state.Seats)
        votes.push_back({s.Card, s.Vote});
    return votes;
}

} // namespace

MeetingTick::MeetingTick(MeetingModel& model, ConsoleControl& consoles, const TickCalls& calls)
    : FModel(model)
    , FConsoles(consoles)
    , FCalls(calls)
{
}

void MeetingTick::Step(const QDateTime& now, std::int32_t nowMs)
{
    FCalls.Status.SetPanel(kPanelClock, ClockPanelText(now));
    FModel.With([&](MeetingState& state) {
        const int type = state.Mode.ModeType;
        if (type == kModeNone)
            ReadConsoles(state, nowMs);
        else if (type == kModeSpeech)
            SpeechStep(state, nowMs);
        else
            CountdownStep(state, now, nowMs);
    });
}

void MeetingTick::ReadConsoles(MeetingState& state, std::int32_t nowMs)
{
    const auto deputies = FModel.Deputies().Current();
    ReadingContext context {*deputies, nowMs};
    ReadingCalls calls {FCalls.Log, FCalls.Pushes, FCalls.Records};
    const QString cards = FConsoles.GetPanelState(state, context, calls);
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
        FCalls.Pushes.ClearMics();
        mode.ModeType = kModeNone;
        FCalls.Log.AddLog(MeetingLogLevel::Event, QStringLiteral("Выступление закончено"));
        FCalls.Status.SetPanel(kPanelCountdown, QString());
    }
}

void MeetingTick::CountdownStep(MeetingState& state, const QDateTime& now, std::int32_t nowMs)
{
    // The consoles are not read during the countdown: the votes as they
    // stand at zero are the result.
    ModeState& mode = state.Mode;
    mode.CountdownSteps -= 1;
    FCalls.Status.SetPanel(kPanelCountdown, QString::number(mode.CountdownSteps));
    if (mode.CountdownSteps == 0)
        EndCountdown(state, now, nowMs);
}

void MeetingTick::EndCountdown(MeetingState& state, const QDateTime& now, std::int32_t nowMs)
{
    ReadConsoles(state, nowMs);
    RecordTechnicalItem(state, now);
    ComputeResult(state, now);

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
    if (!state.ItemRussian.isEmpty())
        return;
    state.ItemRussian = Trim(TechnicalItemText(now));
    try {
        FCalls.Records.AddEvent(0, state.ItemRussian);
    } catch (const std::exception& e) {
        FCalls.Log.AddLog(MeetingLogLevel::Error, QStringLiteral("Пункт повестки не записан в базу: %s"),
                          {QString::fromUtf8(e.what())});
    }
}

void MeetingTick::ComputeResult(const MeetingState& state, const QDateTime& now)
{
    ResultInput in;
    in.ModeType = state.Mode.ModeType;
    in.Secret = state.Mode.Secret;
    in.Seats = SeatVotes(state);
    in.Deputies = FModel.Deputies().Current();
    in.EntranceCount = state.EntranceCount();
    ResultCalls out {FCalls.Board, FCalls.Records, FCalls.Log, FCalls.Protocol};
    try {
        in.Settings = FCalls.Settings.Current();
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
