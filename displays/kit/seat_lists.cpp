/*
 * Applies pushed seat lists and microphone states to a plan's seat table. Writes to one named seat
 * go through SetSeat, which refuses indexes outside the table, while MicStateOf refuses values
 * that are not numbers in the TMicState range. TSeatList::Read pairs lines and seats by position,
 * and ApplyOnList snapshots the table to report which plan seats actually changed.
 */
#include "displays/kit/seat_lists.h"

#include "runtime/myfuncs.h"
#include "runtime/text_file.h"

#include <algorithm>

namespace rudivi::displays {

namespace {

// Returns false without touching the plan for a seat outside the table, such as 500 or -1; callers
// use that result to report whether anything applied.
bool SetSeat(THallPlan& plan, std::int64_t seat, TMicState state)
{
    if (!SeatInTable(seat))
        return false;
    plan.Seats[std::size_t(seat)].MicState = state;
    return true;
}

} // namespace

bool SeatInTable(std::int64_t seat)
{
    return seat >= 0 && seat < kMaxSeats;
}

std::optional<TMicState> MicStateOf(const link::TVariant& value)
{
    // Only numeric kinds go on to the range check; a text, bytes, empty or null value is not taken
    // as a state.
    if (value.IsText() || value.IsBytes() || value.IsEmpty() || value.IsNull())
        return std::nullopt;
    const std::int64_t n = value.AsInt64();
    // The range is msAbsent..msVote inclusive, so a pushed 6 or -1 gives no state.
    if (n < msAbsent || n > msVote)
        return std::nullopt;
    return TMicState(n);
}

TSeatList TSeatList::Read(const link::TArrayOfVariant& params)
{
    TSeatList list;
    // With no values at all the list has no kind and no lines.
    if (params.isEmpty())
        return list;
    list.Kind = params[0].AsText();
    const QStringList lines = params.size() > 1 ? SplitLines(params[1].AsText()) : QStringList();
    // A missing seats value leaves every line with -1. Example: three lines with seats {10} give
    // seats 10, -1, -1; with seats {10, -1, 12, 7} the 7 is dropped, since only line indexes are
    // walked.
    const QList<std::int32_t> seats = params.size() > 2 ? UnpackInts(params[2].AsBytes()) : QList<std::int32_t>();
    // Every line is listed and counted; a seat outside the table (or a line
    // without a seat) only keeps the line off the plan.
    for (qsizetype i = 0; i < lines.size(); ++i)
        list.Lines.append({lines[i], i < seats.size() ? int(seats[i]) : -1});
    return list;
}

// Texts and Seats both walk Lines in order, so index i of one matches index i of the other.
QStringList TSeatList::Texts() const
{
    QStringList texts;
    for (const TSeatLine& line : Lines)
        texts.append(line.Text);
    return texts;
}

QVector<int> TSeatList::Seats() const
{
    QVector<int> seats;
    for (const TSeatLine& line : Lines)
        seats.append(line.Seat);
    return seats;
}

void SetAllMicStates(THallPlan& plan, TMicState state)
{
    // Only indexes below SeatCount are touched; table entries past the plan keep their state.
    for (int i = 0; i < plan.SeatCount; ++i)
        plan.Seats[std::size_t(i)].MicState = state;
}

QVector<int> ApplyOnList(THallPlan& plan, const TSeatList& list)
{
    // The whole table is copied before anything changes, because the result is found by comparing
    // each plan seat with its old state.
    std::array<TMicState, kMaxSeats> before{};
    for (int i = 0; i < kMaxSeats; ++i)
        before[std::size_t(i)] = plan.Seats[std::size_t(i)].MicState;
    // Every table entry, absent ones and ones past SeatCount included, ends up off, so a seat that
    // was absent becomes off.
    for (TZone& seat : plan.Seats) {
        if (seat.MicState != msOff)
            seat.MicState = msOff;
    }
    // Listed seats outside the table are skipped by SetSeat; a seat listed twice is simply set on
    // twice.
    for (const TSeatLine& line : list.Lines)
        SetSeat(plan, line.Seat, msOn);
    QVector<int> changed; // only the plan's seats are drawn
    // Example: seat 3 on before and listed again compares equal and is not reported; seat 5 on but
    // not listed becomes off and is reported.
    for (int i = 0; i < plan.SeatCount; ++i) {
        if (plan.Seats[std::size_t(i)].MicState != before[std::size_t(i)])
            changed.append(i);
    }
    return changed;
}

bool ApplyMicState(THallPlan& plan, const link::TArrayOfVariant& params)
{
    // Both seat and state are needed; a single value changes nothing.
    if (params.size() < 2)
        return false;
    const std::optional<TMicState> state = MicStateOf(params[1]);
    if (!state)
        return false;
    // The seat is read only after the state passed, so a bad state leaves even seat -1 without
    // effect.
    const std::int64_t seat = params[0].AsInt64();
    if (seat != -1)
        return SetSeat(plan, seat, *state);
    // Seat -1 updates the plan's seats except absent ones, and returns true even when the plan has
    // no seats.
    for (int i = 0; i < plan.SeatCount; ++i) {
        TZone& z = plan.Seats[std::size_t(i)];
        if (z.MicState != msAbsent)
            z.MicState = *state;
    }
    return true;
}

bool ApplyMicStates(THallPlan& plan, const link::TArrayOfVariant& params)
{
    bool applied = false;
    // The condition i + 1 < size keeps only complete pairs: with five values the last seat has no
    // state and is ignored.
    for (qsizetype i = 0; i + 1 < params.size(); i += 2) {
        const std::optional<TMicState> state = MicStateOf(params[i + 1]);
        // Seat -1 here fails SeatInTable like any other out-of-table seat.
        if (state && SetSeat(plan, params[i].AsInt64(), *state))
            applied = true;
    }
    // True when at least one pair applied, even if others were refused.
    return applied;
}

} // namespace rudivi::displays
