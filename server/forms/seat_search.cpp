/*
 * Searches the meeting's seat table from the start, each search returning the first matching index
 * or -1. A console address is GetPanelIdx of the seat's IP plus 100, and SeatAddress converts a
 * seat into that address. The file also builds the seat hover text.
 */
#include "server/forms/seat_search.h"

#include "runtime/vocabulary.h"
#include "server/meeting/console_control.h"

namespace rudivi::server {

namespace {

// The first match wins; a later seat with the same value is never found.
template <class Match>
int FirstSeat(const std::vector<MeetingSeat>& seats, Match match)
{
    for (size_t i = 0; i < seats.size(); ++i)
        if (match(seats[i]))
            return static_cast<int>(i);
    return -1;
}

} // namespace

int SeatByName(const std::vector<MeetingSeat>& seats, const QString& name)
{
    return FirstSeat(seats, [&](const MeetingSeat& s) { return s.Rem == name; });
}

int SeatByCard(const std::vector<MeetingSeat>& seats, std::int32_t card)
{
    // -1 marks a seat without a card, so it would otherwise match the first cardless seat.
    if (card == -1)
        return -1;
    return FirstSeat(seats, [&](const MeetingSeat& s) { return s.Card == card; });
}

int SeatByAddress(const std::vector<MeetingSeat>& seats, int address)
{
    return FirstSeat(seats, [&](const MeetingSeat& s) {
        const int console = GetPanelIdx(s.IP);
        // Console index 5 matches address 105; a seat whose index is negative never matches.
        return console >= 0 && console + 100 == address;
    });
}

int SeatAddress(const std::vector<MeetingSeat>& seats, int seat)
{
    // An index out of range gives 0, the same as a seat without a console.
    if (seat < 0 || seat >= static_cast<int>(seats.size()))
        return 0;
    const int console = GetPanelIdx(seats[static_cast<size_t>(seat)].IP);
    return console >= 0 ? console + 100 : 0;
}

QString SeatHintText(int seat, const MeetingSeat& s)
{
    // A rule of 39 dashes separates the card from the seat's name.
    return QStringLiteral("Индекс: ") + QString::number(seat) + u'\n' + QStringLiteral("Пульт: ") + s.IP + u'\n' +
           QStringLiteral("N карты: ") + CardToStr(s.Card) + u'\n' + QString(39, u'-') + u'\n' + s.Rem;
}

} // namespace rudivi::server
