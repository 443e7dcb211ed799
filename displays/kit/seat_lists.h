#pragma once
// What the Chairman, Hall and Call share of the pushes about seats: the
// Mixer's lists ("SENDLIST") and the microphone states ("MICSTATE",
// "MICSTATES"), applied to the seat table of a hall plan. Nothing here draws:
// each change returns the seats whose state changed, and the form redraws
// those circles (or the whole plan).
#include "link/message.h"
#include "runtime/hallplan.h"
#include "runtime/vocabulary.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <optional>

namespace rudivi::displays {

// A seat index of the 200-seat table (0..199). A plan with fewer seats keeps
// the rest absent and undrawn, so a list naming them still shows its lines.
bool SeatInTable(std::int64_t seat);

// The state a pushed value names, or none when the value is not a number of
// a TMicState (0..5).
std::optional<TMicState> MicStateOf(const link::TVariant& value);

// One line of a pushed list and its seat.
struct TSeatLine {
    QString Text;
    int Seat = -1; // as sent: it may lie outside the table (SeatInTable)
    bool operator==(const TSeatLine&) const = default;
};

// "SENDLIST" [Text kind, Text lines (each followed by CR LF), Bytes seats
// packed one per line]. Every line is kept, in order, with the seat it came
// with (-1 past the end of the seats); a seat outside the table is only left
// off the plan. Seats past the last line are ignored.
struct TSeatList {
    QString Kind;
    QVector<TSeatLine> Lines;

    static TSeatList Read(const link::TArrayOfVariant& params);
    QStringList Texts() const;
    QVector<int> Seats() const;
    bool IsEmpty() const { return Lines.isEmpty(); }
};

// Every seat of the plan (0..SeatCount-1) takes the state.
void SetAllMicStates(THallPlan& plan, TMicState state);

// The "on" list: every seat whose state is not off becomes off, then every
// listed seat becomes on. Returns the plan's seats (0..SeatCount-1) whose
// state changed, in table order, each once.
QVector<int> ApplyOnList(THallPlan& plan, const TSeatList& list);

// "MICSTATE" [seat, state]: seat -1 gives the state to every seat of the
// plan that is not absent; a seat of the table takes it alone. A seat
// outside the table, a state that is no TMicState or a missing value change
// nothing. Returns whether a state was applied.
bool ApplyMicState(THallPlan& plan, const link::TArrayOfVariant& params);

// "MICSTATES" [seat, state, seat, state, ...]: each complete pair as one
// "MICSTATE" of a single seat (seat -1 is not "every seat" here). Returns
// whether any pair applied.
bool ApplyMicStates(THallPlan& plan, const link::TArrayOfVariant& params);

} // namespace rudivi::displays
