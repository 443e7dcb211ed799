#pragma once
// The plan page's seat search and hover hint over the meeting's seat table,
// without a widget: the first seat by name, by card or by console address,
// and the address box's value for a seat.
#include "server/meeting/meeting_model.h"

#include <QString>

#include <vector>

namespace rudivi::server {

// The first seat whose name (`Rem`) is `name`, or -1.
int SeatByName(const std::vector<MeetingSeat>& seats, const QString& name);
// The first seat holding `card`, or -1; -1 (no card) finds nobody.
int SeatByCard(const std::vector<MeetingSeat>& seats, std::int32_t card);
// The first seat whose console index + 100 is `address`, or -1.
int SeatByAddress(const std::vector<MeetingSeat>& seats, int address);
// The address box's value for a seat: its console index + 100, 0 without one.
int SeatAddress(const std::vector<MeetingSeat>& seats, int seat);
// The hover hint of a seat: index, console, card, a rule and the seat's name.
QString SeatHintText(int seat, const MeetingSeat& s);

} // namespace rudivi::server
