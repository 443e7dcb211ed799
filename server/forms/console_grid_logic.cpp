/*
 * Turns one console record of the shared console block into what a grid cell draws and what a
 * double click shows, and writes the menu's commands back into that block. Every access to a
 * record goes through WithRecord, which takes that record's own lock with a time limit and gives
 * up instead of waiting. ReadPanel copies a record out. The colour and text functions work only on
 * such a copy and touch no lock.
 */
#include "server/forms/console_grid_logic.h"

#include "runtime/myfuncs.h"
#include "runtime/numbers.h"
#include "server/meeting/console_control.h"
#include "server/meeting/meeting_model.h"

#include <algorithm>
#include <array>

namespace rudivi::server {

namespace {

// Colours are written as $00BBGGRR, like the header's, so kRed sets only the low byte and kYellow
// the low two.
constexpr std::uint32_t kLime = 0x0000FF00;
constexpr std::uint32_t kRed = 0x000000FF;
constexpr std::uint32_t kYellow = 0x0000FFFF;

link::TPanelState& Record(link::TPanelsBlock& block, int console)
{
    return block.Panels[static_cast<size_t>(console)];
}

bool IsConsole(int console) { return console >= 0 && console < link::ConsoleCount; }

QString ConsoleText(int console) { return QStringLiteral("Пульт №") + QString::number(console); }

// Runs `work` on the console's record while its lock is held; false when the
// console is out of range or its lock was not free within `limit`.
template <class F>
bool WithRecord(link::TPanelsBlock& block, int console, std::chrono::milliseconds limit, F&& work)
{
    if (!IsConsole(console))
        return false;
    link::TPanelState& rec = Record(block, console);
    // The record stays locked while `hold` lives, which covers the call to `work`; if the limit
    // passes first, nothing in the record is touched.
    link::TLockHolder hold(rec.Lock, limit);
    if (!hold.Held())
        return false;
    work(rec);
    return true;
}

} // namespace

TPanelSnapshot ReadPanel(link::TPanelsBlock& block, int console, std::chrono::milliseconds limit)
{
    TPanelSnapshot snapshot;
    // If the lock is not taken, `state` keeps its value-initialised contents and `read` stays
    // false, so callers must check `read` before trusting the copy.
    snapshot.read = WithRecord(block, console, limit, [&](link::TPanelState& rec) { snapshot.state = rec; });
    return snapshot;
}

QColor CellBackground(const link::TPanelState& rec)
{
    // The order of the checks decides which state wins: a console not heard gets that colour
    // whatever its mode, and mode 2 or test mode wins over the card; only then does Card == -1
    // pick the no-card colour.
    if (!rec.Alive)
        return ColorFromBGR(kSeatNotHeard);
    if (rec.Mode == 2)
        return ColorFromBGR(kCellVoteMode);
    if (rec.Mode == kConsoleTestMode)
        return ColorFromBGR(kCellTestMode);
    return ColorFromBGR(rec.Card == -1 ? kSeatNoCard : kSeatWithCard);
}

// Votes 1 to 3 give lime, red and yellow; any other value gives back the background, so the box
// does not show.
QColor VoteBoxColor(std::uint8_t vote, const QColor& background)
{
    switch (vote) {
    case 1: return ColorFromBGR(kLime);
    case 2: return ColorFromBGR(kRed);
    case 3: return ColorFromBGR(kYellow);
    default: return background;
    }
}

QColor LampColor(std::uint8_t lamp)
{
    switch (lamp) {
    case link::LampYellow: return ColorFromBGR(kYellow);
    case link::LampRed: return ColorFromBGR(kRed);
    case link::LampGreen: return ColorFromBGR(kLime);
    default: return ColorFromBGR(kSeatNotHeard); // off, and any value the console should not report
    }
}

QColor CardTextColor(TCardKnown known)
{
    switch (known) {
    case TCardKnown::Grid: return Qt::black;
    case TCardKnown::BlankOnly: return ColorFromBGR(kCardOnlyBlank);
    default: return ColorFromBGR(kCardUnknown);
    }
}

QString ErrorSign(std::uint8_t error)
{
    switch (error) {
    case 1: return QString(QChar(0x20A8));
    case 2: return QString(QChar(0x203C));
    case 3: return QStringLiteral("!");
    case 4: return QStringLiteral("?");
    case 5: return QString(QChar(0x25A0));
    case 6: return QString(QChar(0x25BA));
    default: return {};
    }
}

std::optional<TMessageQuestion> PanelErrorMessage(int console, std::uint8_t error, std::int32_t detail)
{
    // PluralText picks one of these three word forms by `detail`, the count of lost messages for
    // code 2.
    static const std::array<QString, 3> kMessages {QStringLiteral(" сообщение"), QStringLiteral(" сообщения"),
                                                   QStringLiteral(" сообщений")};
    TMessageQuestion box;
    // Warning is the default kind; code 5 turns it into Error and code 6 into Information, and
    // code 3 writes `detail` as milliseconds.
    box.kind = TMsgKind::Warning;
    switch (error) {
    case 1:
        box.text = ConsoleText(console) + QStringLiteral(" сбросился");
        break;
    case 2:
        box.text = QStringLiteral("От пульта №%1 пропало %2").arg(console).arg(detail) + PluralText(detail, kMessages);
        break;
    case 3:
        box.text = QStringLiteral("От пульта №%1 нет сообщений %2 мсек").arg(console).arg(detail);
        break;
    case 4:
        box.text = ConsoleText(console) + QStringLiteral(" отправил сбойное сообщение");
        break;
    case 5:
        box.kind = TMsgKind::Error;
        box.text = ConsoleText(console) + QStringLiteral(" потерян");
        break;
    case 6:
        box.kind = TMsgKind::Information;
        box.text = ConsoleText(console) + QStringLiteral(" найден");
        break;
    default:
        return std::nullopt;
    }
    return box;
}

bool PanelCommand(link::TPanelsBlock& block, int console, link::TCommand command, std::chrono::milliseconds limit)
{
    return WithRecord(block, console, limit, [&](link::TPanelState& rec) {
        rec.Command = command;
        // Both fields are written under the same hold, so a reader that takes this lock sees both
        // changes or neither.
        rec.Counter = 0;
    });
}

bool ClearPanelErrors(link::TPanelsBlock& block, int console, std::chrono::milliseconds limit)
{
    return WithRecord(block, console, limit, [](link::TPanelState& rec) {
        rec.Error = link::peNone;
        rec.ErrorDetail = 0;
    });
}

} // namespace rudivi::server
