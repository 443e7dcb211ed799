/*
 * Fills the seat table with a made-up registration or vote result and passes it to the same
 * RegistResult or VoteResult routine a real result uses, all inside one MeetingModel::With call so
 * that the mode check and the writes see the same state. When no seat holds a card, the active
 * deputies' cards are seated first. Each seat's vote is cleared, then the three counts from
 * TTestResult mark consecutive seats from seat 0. The mode type is set for the routines to read
 * and is reset afterwards even if a routine throws.
 */
#include "server/forms/test_tab_logic.h"

#include "runtime/datetime_format.h"
#include "runtime/str_utils.h"
#include "runtime/vocabulary.h"
#include "server/meeting/meeting_calls.h"
#include "server/meeting/meeting_model.h"

#include <algorithm>

namespace rudivi::server {

namespace {

// Seats without a card get the active deputies' cards in order, but only
// when no seat holds one at all.
void SeatDeputies(MeetingState& state, const DeputySnapshot& deputies)
{
    // -1 marks a seat without a card, so one seated card anywhere keeps the whole table as it is.
    const bool anyCard = std::any_of(state.Seats.begin(), state.Seats.end(),
                                     [](const MeetingSeat& s) { return s.Card != -1; });
    if (anyCard)
        return;
    // Extra seats or extra deputies are left out: 90 seats and 100 deputies seat 90 cards.
    const size_t count = std::min(state.Seats.size(), deputies.Deputies().size());
    for (size_t i = 0; i < count; ++i)
        state.Seats[i].Card = deputies.Deputies()[i].Card;
}

// The next `count` seats from `from` get `vote`; seats past the table's end are skipped.
size_t FillVotes(MeetingState& state, size_t from, int count, int vote)
{
    size_t seat = from;
    for (int i = 0; i < count && seat < state.Seats.size(); ++i, ++seat)
        state.Seats[seat].Vote = vote;
    // The returned start counts all `count` seats even past the end, so later groups start past
    // the end too and write nothing; a negative count advances nothing.
    return from + static_cast<size_t>(std::max(count, 0));
}

} // namespace

QString TestChapterText(const QString& memo)
{
    QString text = memo;
    // The mark becomes a line feed before trimming, so a leading or trailing mark is trimmed away:
    // "¤A¤" gives "A".
    text.replace(QChar(u'¤'), QChar(u'\n'));
    text = Trim(text);
    text.remove(QStringLiteral("\r\n"));
    return text;
}

void ResizeEntrance(QByteArray& entrance, int count)
{
    // Four bytes per entry; the zero fill is what gives new entries card 0, and a negative count
    // empties the list.
    entrance.resize(static_cast<qsizetype>(std::max(count, 0)) * 4, '\0');
}

bool CanAddTestResult(const ModeState& mode) { return mode.ModeType == kModeNone; }

QString TestItemText(const QDateTime& itemTime)
{
    return QStringLiteral("@") + FormatDateTime(u"hh:nn:ss dd.mm.yyyy", itemTime);
}

TAddOutcome AddTestResult(MeetingModel& model, const TTestResult& result, ResultCalls& out,
                          const ResultSettings& settings, const QDateTime& now)
{
    return model.With([&](MeetingState& state) {
        if (!CanAddTestResult(state.Mode))
            return TAddOutcome::ModeRunning;
        // One snapshot is taken and used both for seating and as the result's deputy list, so both
        // see the same deputies.
        const auto deputies = model.Deputies().Current();
        SeatDeputies(state, *deputies);
        // Votes from any earlier mode are cleared, so seats beyond the three counts stay vtNone.
        for (MeetingSeat& seat : state.Seats)
            seat.Vote = vtNone;
        state.Mode.ModeType = result.modeType;
        // The agenda item is added before the result routines run.
        out.Store.AddEvent(0, TestItemText(result.itemTime));

        const bool registration = result.modeType == kModeRegistration;
        // With 100 seats and counts 50, 30 and 10, seats 0 to 49 get the first vote, 50 to 79 the
        // second, 80 to 89 the third and 90 to 99 keep vtNone.
        size_t next = FillVotes(state, 0, result.first, registration ? vtRegistered : vtPositive);
        next = FillVotes(state, next, result.second, registration ? vtNotRegistered : vtNegative);
        FillVotes(state, next, result.third, registration ? vtAbsent : vtNeutral);

        ResultInput in;
        in.ModeType = state.Mode.ModeType;
        in.Secret = state.Mode.Secret;
        for (const MeetingSeat& seat : state.Seats)
            in.Seats.push_back({seat.Card, seat.Vote});
        in.Deputies = deputies;
        // Copied before the routines run, because `in` is a snapshot and later changes to state do
        // not reach it.
        in.EntranceCount = state.EntranceCount();
        in.Settings = settings;
        // The mode ends whatever became of the result.
        struct TEndMode {
            MeetingState& s;
            // Runs when the lambda returns or unwinds, so an exception from RegistResult or
            // VoteResult still leaves no mode running.
            ~TEndMode()
            {
                s.Mode.ModeType = kModeNone;
                s.Mode.Secret = false;
            }
        } endMode{state};
        if (registration)
            RegistResult(in, out, now);
        else
            VoteResult(in, out, now);
        return TAddOutcome::Added;
    });
}

} // namespace rudivi::server
