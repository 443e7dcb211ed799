/*
 * Reads every seat's console record from the shared console block into the seat table once per
 * call, and holds the commands the Server writes back to the block. GetPanelState walks the seats
 * through ReadSeat, which takes the record's lock, sets the seat's Color from the record and then
 * reads the lamp test, or the card, vote and courier call. Log lines and seat events are gathered
 * in a Reading and written only after every record lock is released. Card changes are kept between
 * readings and sent once the mode allows, and the call list is rebuilt only when a seat's call
 * flag changed.
 */
#include "server/meeting/console_control.h"

#include <algorithm>
#include <array>

#include "runtime/myfuncs.h"
#include "runtime/vocabulary.h"
#include "server/meeting/meeting_calls.h"
#include "server/meeting/meeting_model.h"
#include "server/meeting/results_rules.h"

namespace rudivi::server {

namespace {

// Vote keys 1 to 3 map onto vtPositive and the two votes after it, so key 2 gives vtPositive + 1.
constexpr std::uint8_t kVoteKeyFor = 1;
constexpr std::uint8_t kVoteKeyAbstain = 3;
// A lamp test runs eight steps, each taken once more than a second has passed since the last.
constexpr int kLampSteps = 8;
constexpr std::int32_t kLampStepMs = 1000;

struct LogLine {
    MeetingLogLevel Level;
    QString Text;
    MeetingLogParams Params;
};

// " сообщение", " сообщения" or " сообщений" for n.
QString MessagesWord(std::int32_t n)
{
    static const std::array<QString, 3> kForms {QStringLiteral(" сообщение"), QStringLiteral(" сообщения"),
                                                QStringLiteral(" сообщений")};
    return PluralText(n, kForms);
}

// The courier command of a lamp value given to PanelLedCourier.
link::TCommand CourierCommand(int lamp)
{
    // Any other lamp value gives cmdNone, which PanelLedCourier refuses to write.
    switch (lamp) {
    case 0: return link::cmdBlack1;
    case 4: return link::cmdYellow1;
    case 16: return link::cmdRed1;
    case 64: return link::cmdGreen1;
    default: return link::cmdNone;
    }
}

// The lamp test's command for the steps left: off, red, yellow, green by
// the remainder of 4, so the lamp goes off, green, yellow, red, off...
link::TCommand LampTestCommand(std::int32_t stepsLeft)
{
    switch (stepsLeft % 4) {
    case 1: return link::cmdRed1;
    case 2: return link::cmdYellow1;
    case 3: return link::cmdGreen1;
    default: return link::cmdBlack1;
    }
}

bool Contains(const std::vector<std::int32_t>& list, std::int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// The state of one GetPanelState call; it is built fresh each time, so counts and buffered lines
// never carry over.
struct ConsoleControl::Reading {
    MeetingState& State;
    const ReadingContext& Context;
    ReadingCalls& Calls;
    std::vector<LogLine> Lines;
    std::vector<SeatEvent> SeatEvents;
    int CardsInHall = 0;
    bool CallsChanged = false;
};

int GetPanelIdx(const QString& ip)
{
    const qsizetype dot = ip.lastIndexOf(QLatin1Char('.'));
    if (ip.isEmpty() || dot < 0)
        return -1;
    const QString last = ip.mid(dot + 1);
    if (last.isEmpty() || !std::all_of(last.begin(), last.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return -1;
    bool ok = false;
    const int number = last.toInt(&ok, 10);
    // ok is false when the digits overflow an int, as a very long run of digits would.
    if (!ok)
        return -1;
    const int index = number - 100;
    return index >= 0 && index < link::ConsoleCount ? index : -1;
}

ConsoleControl::ConsoleControl(link::TPanelsBlock* block, std::chrono::milliseconds lockLimit)
    : FBlock(block)
    , FLockLimit(lockLimit)
{
}

QString ConsoleControl::GetPanelState(MeetingState& state, const ReadingContext& context, ReadingCalls& calls)
{
    if (!FBlock)
        return QString();
    // The per-seat pass fills the Reading; nothing reaches the log or the records until every seat
    // is done.
    Reading r {state, context, calls, {}, {}, 0, false};
    for (int seat = 0; seat < int(state.Seats.size()); ++seat)
        ReadSeat(r, seat);

    // Courier rows are written after the consoles' locks are released.
    for (const SeatEvent& e : r.SeatEvents)
        calls.Records.AddCard(e.Event, e.Seat, e.Name, e.Address);
    // Log lines follow the card events, each group in the order it was gathered.
    for (const LogLine& line : r.Lines)
        calls.Log.AddLog(line.Level, line.Text, line.Params);

    // Outside the allowed modes, or while sending is stopped, changes stay pending; NoteCardChange
    // keeps one per seat, so only each seat's latest card is sent later.
    if (!FCardChanges.empty() && state.Mode.ModeType < kModeRegistration && !state.StopSend) {
        QStringList cards;
        std::vector<std::int32_t> seats;
        for (const CardChange& c : FCardChanges) {
            cards << c.Card;
            seats.push_back(c.Seat);
        }
        calls.Pushes.SendCards(cards, seats);
        FCardChanges.clear();
    }
    // The call list is rebuilt from the whole seat table, not patched, and sent only when some
    // call flag flipped in this reading.
    if (r.CallsChanged) {
        RebuildCallList(state.Seats);
        calls.Pushes.SendCallList(FCallLines, FCallSeats);
    }

    // The header's count is checked against the cards accepted here: 12 and 12 gives "Карты в
    // зале: 12", 12 against 14 gives "Карты 12 (14)".
    const std::uint32_t cardCount = link::LoadShared(FBlock->Header.CardCount);
    if (cardCount == std::uint32_t(r.CardsInHall))
        return QStringLiteral("Карты в зале: ") + QString::number(r.CardsInHall);
    return QString::asprintf("Карты %d (%u)", r.CardsInHall, cardCount);
}

void ConsoleControl::ReadSeat(Reading& r, int seat)
{
    MeetingSeat& s = r.State.Seats[size_t(seat)];
    // A seat once marked white is skipped in every later reading; an address with no console index
    // marks it so.
    if (s.Color == kSeatNoConsole)
        return;
    const int index = GetPanelIdx(s.IP);
    if (index < 0) {
        s.Color = kSeatNoConsole;
        return;
    }
    // GetPanelIdx has already kept index within 0 to ConsoleCount - 1.
    link::TPanelState& rec = FBlock->Panels[index];
    // A lock found stuck is only tried again, not waited for, until it is
    // free: a dead holder costs the tick one wait, not one every second.
    const bool stuck = FLockStuck[size_t(index)];
    link::TLockHolder hold(rec.Lock, stuck && !r.Context.Final ? std::chrono::milliseconds(0) : FLockLimit);
    if (!hold.Held()) {
        // Only the first failed attempt is logged; later ones stay silent until the lock is taken
        // again.
        if (!stuck)
            r.Lines.push_back({MeetingLogLevel::Warning, QStringLiteral("Пульт №%d не отвечает на блокировку"), {index}});
        FLockStuck[size_t(index)] = true;
        return;
    }
    // Clearing the flag lets a later failure be logged and waited for again.
    FLockStuck[size_t(index)] = false;

    // The colour from before this reading is what ReadLiveness compares the record against.
    const std::uint32_t oldColor = s.Color;
    ReadLiveness(r, index, oldColor, rec);
    // Order matters: a silent console shows silver even with an error set, and an error shows red
    // whatever the card.
    if (rec.Alive == 0)
        s.Color = kSeatNotHeard;
    else if (rec.Error != 0)
        s.Color = kSeatError;
    else if (rec.Card == -1)
        s.Color = kSeatNoCard;
    else
        s.Color = kSeatWithCard;
    // A silent console leaves the seat's card, vote and call as they were.
    if (rec.Alive == 0)
        return;

    // In test mode only the lamp runs; cards and votes are not read.
    if (rec.Mode == kConsoleTestMode) {
        LampTest(r, rec);
        return;
    }
    ReadCardAndVote(r, seat, rec);
    // Card and vote are read in every mode but test; courier calls only in work mode.
    if (rec.Mode == kConsoleWorkMode)
        ReadCourier(r, seat, rec);
}

void ConsoleControl::ReadLiveness(Reading& r, int index, std::uint32_t oldColor, const link::TPanelState& rec)
{
    // Loss is logged only for a seat that had a colour other than zero and silver, so a seat
    // already silent is not logged again.
    if (oldColor != 0 && oldColor != kSeatNotHeard && rec.Alive == 0)
        r.Lines.push_back({MeetingLogLevel::Error, QStringLiteral("Пульт №%d потерян"), {index}});
    if (oldColor == kSeatNotHeard && rec.Alive != 0)
        r.Lines.push_back({MeetingLogLevel::Success, QStringLiteral("Пульт №%d найден"), {index}});

    // An error is reported once: the seat turns red until it is cleared.
    if (oldColor == kSeatError)
        return;
    // The detail is a message count for lost messages and milliseconds for silence.
    const std::int32_t detail = rec.ErrorDetail;
    switch (rec.Error) {
    case link::peRestarted:
        r.Lines.push_back({MeetingLogLevel::Warning, QStringLiteral("Пульт №%d сбросился"), {index}});
        break;
    case link::peMessagesLost:
        r.Lines.push_back({MeetingLogLevel::Warning, QStringLiteral("От пульта №%d пропали сообщения"),
                           {index, QString::number(detail) + MessagesWord(detail)}});
        break;
    case link::peNoMessages:
        r.Lines.push_back({MeetingLogLevel::Warning, QStringLiteral("От пульта №%d нет сообщений"),
                           {index, QString::number(detail) + QStringLiteral(" мсек")}});
        break;
    case link::peCorrupt:
        r.Lines.push_back({MeetingLogLevel::Warning, QStringLiteral("Пульт №%d отправил сбойное сообщение"), {index}});
        break;
    default:
        break;
    }
}

void ConsoleControl::LampTest(Reading& r, link::TPanelState& rec)
{
    const std::int32_t now = r.Context.NowMs;
    // Holding all three keys starts a cycle only when none runs (-1); after the last step the
    // cycle is re-armed only once every key is released, so keys still held do not restart it.
    const bool allHeld = rec.HeldFor && rec.HeldAgainst && rec.HeldAbstain;
    const bool noneHeld = !rec.HeldFor && !rec.HeldAgainst && !rec.HeldAbstain;
    if (allHeld && rec.CycleCount == -1) {
        rec.CycleCount = kLampSteps;
        rec.CycleTick = now;
        rec.Command = link::cmdBlack1;
    }
    // Tick counts wrap: the difference is taken in 32 bits.
    const std::int32_t since = std::int32_t(std::uint32_t(now) - std::uint32_t(rec.CycleTick));
    if (rec.CycleCount > 0 && since > kLampStepMs) {
        rec.CycleTick = now;
        rec.CycleCount -= 1;
        rec.Command = LampTestCommand(rec.CycleCount);
    }
    if (rec.CycleCount == 0 && noneHeld)
        rec.CycleCount = -1;
}

void ConsoleControl::ReadCardAndVote(Reading& r, int seat, const link::TPanelState& rec)
{
    MeetingSeat& s = r.State.Seats[size_t(seat)];
    const ModeState& mode = r.State.Mode;
    const std::int32_t card = rec.Card;
    // A removed card clears the vote, puts back the planned name and notes "-1" once, only if the
    // seat had a card.
    if (card == -1) {
        if (s.Card != -1) {
            s.Vote = vtNone;
            s.Card = -1;
            s.Rem = s.PlanName;
            NoteCardChange(seat, QStringLiteral("-1"));
        }
        return;
    }

    // In a secret vote a card counts when it is in BlankCards and no deputy is looked up; deputy
    // is dereferenced only on the non-secret path, where accepted guarantees it is set.
    const ActiveDeputy* deputy = mode.Secret ? nullptr : r.Context.Deputies.FindByCard(card);
    const bool accepted = mode.Secret ? Contains(r.State.BlankCards, card) : deputy != nullptr;
    if (!accepted) {
        // A refused card is unset only if the seat held that same card; the vote is cleared either
        // way.
        if (card == s.Card) {
            s.Card = -1;
            NoteCardChange(seat, QStringLiteral("-1"));
        }
        s.Vote = vtNone;
        return;
    }

    ++r.CardsInHall;
    // In a secret vote the seat keeps its previous card and name.
    if (!mode.Secret && card != s.Card) {
        s.Card = card;
        s.Rem = deputy->Fio;
        NoteCardChange(seat, CardToStr(card));
    }
    // In registration any non-zero key registers; in vote modes a key outside 1 to 3 leaves the
    // vote unchanged.
    if (mode.ModeType == kModeRegistration)
        s.Vote = rec.Vote != 0 ? vtRegistered : vtNotRegistered;
    else if (mode.ModeType >= kFirstVoteMode && mode.ModeType <= kLastVoteMode && rec.Vote >= kVoteKeyFor &&
             rec.Vote <= kVoteKeyAbstain)
        s.Vote = vtPositive + (rec.Vote - kVoteKeyFor);
}

void ConsoleControl::ReadCourier(Reading& r, int seat, const link::TPanelState& rec)
{
    MeetingSeat& s = r.State.Seats[size_t(seat)];
    // Calls are edge-triggered: event 24 when the lamp turns green, 25 when it leaves green,
    // nothing while it stays.
    if (rec.Lamp == link::LampGreen && !s.Call) {
        s.Call = true;
        r.SeatEvents.push_back({24, seat, s.Rem, s.IP});
        r.CallsChanged = true;
    } else if (rec.Lamp != link::LampGreen && s.Call) {
        s.Call = false;
        r.SeatEvents.push_back({25, seat, s.Rem, s.IP});
        r.CallsChanged = true;
    }
}

// One entry per seat, the latest winning: a card inserted and removed before sending leaves just
// "-1".
void ConsoleControl::NoteCardChange(int seat, const QString& card)
{
    for (CardChange& c : FCardChanges)
        if (c.Seat == seat) {
            c.Card = card;
            return;
        }
    FCardChanges.push_back({seat, card});
}

void CallListOf(const std::vector<MeetingSeat>& seats, QStringList& lines, std::vector<std::int32_t>& callSeats)
{
    lines.clear();
    callSeats.clear();
    for (int seat = 0; seat < int(seats.size()); ++seat) {
        const MeetingSeat& s = seats[size_t(seat)];
        if (!s.Call)
            continue;
        // The card is cast to unsigned for the hex form: 0x1A2B gives "00001A2B" before the name,
        // and -1 gives "FFFFFFFF".
        lines << QStringLiteral("%1").arg(std::uint32_t(s.Card), 8, 16, QLatin1Char('0')).toUpper() + s.Rem;
        callSeats.push_back(seat);
    }
}

void ConsoleControl::RebuildCallList(const std::vector<MeetingSeat>& seats)
{
    CallListOf(seats, FCallLines, FCallSeats);
}

std::optional<double> ConsoleControl::Heartbeat() const
{
    if (!FBlock)
        return std::nullopt;
    return link::LoadShared(FBlock->Header.Heartbeat);
}

// Seats with no valid address are skipped; each console is kept at its first appearance.
std::vector<int> SeatConsoles(const std::vector<MeetingSeat>& seats)
{
    std::vector<int> consoles;
    for (const MeetingSeat& seat : seats) {
        const int console = GetPanelIdx(seat.IP);
        if (console >= 0 && std::find(consoles.begin(), consoles.end(), console) == consoles.end())
            consoles.push_back(console);
    }
    return consoles;
}

ConsoleMarks ConsoleControl::Marks() const
{
    ConsoleMarks marks {};
    if (!FBlock)
        return marks;
    for (int n = 0; n < link::ConsoleCount; ++n) {
        link::TPanelState& rec = FBlock->Panels[n];
        // Single shared loads without the record locks, so a Padmux holding a lock cannot stall
        // this.
        marks[size_t(n)] = {link::LoadShared(rec.Alive) != 0, link::LoadShared(rec.Counter),
                            link::LoadShared(rec.Unbound) != 0};
    }
    return marks;
}

bool ConsoleControl::PanelsSetMode(link::TCommand mode)
{
    if (!FBlock)
        return false;
    // False when there is no block or the header lock is not taken within the limit.
    link::TLockHolder hold(FBlock->Header.Lock, FLockLimit);
    if (!hold.Held())
        return false;
    FBlock->Header.Command = mode;
    return true;
}

bool ConsoleControl::PanelLedCourier(int console, int lamp)
{
    const link::TCommand command = CourierCommand(lamp);
    // The index and lamp value are checked before any lock is taken, so a refused call never
    // waits.
    if (!FBlock || console < 0 || console >= link::ConsoleCount || command == link::cmdNone)
        return false;
    link::TPanelState& rec = FBlock->Panels[console];
    link::TLockHolder hold(rec.Lock, FLockLimit);
    if (!hold.Held())
        return false;
    rec.Command = command;
    return true;
}

void ConsoleControl::PanelsLed(int lamp)
{
    // Results are ignored, and each console may wait up to FLockLimit, so one call can take
    // ConsoleCount times the limit.
    for (int console = 0; console < link::ConsoleCount; ++console)
        PanelLedCourier(console, lamp);
}

} // namespace rudivi::server
