#pragma once
// What the console grid of the page "Пульты" decides, without a widget: the
// colours of a cell from its console record, the sign of an error, the
// message box of a double click, and the commands the grid's menu writes
// into the console block under the record's lock.
#include "link/panels.h"
#include "server/meeting/console_control.h"
#include "runtime/questions.h"

#include <QColor>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace rudivi::server {

struct MeetingSeat;

inline constexpr int kGridColumns = 12;
inline constexpr int kGridRows = 12;
inline constexpr int kCellWidth = 126; // at 96 dots per inch
inline constexpr int kCellHeight = 82;

// Colours of the cells ($00BBGGRR).
inline constexpr std::uint32_t kCellVoteMode = 0x00C0FFFF; // light yellow
inline constexpr std::uint32_t kCellTestMode = 0x00FFFFC0; // light cyan
inline constexpr std::uint32_t kErrorSign = 0x006060FF;    // the error and unknown-card marks
inline constexpr std::uint32_t kCardOnlyBlank = 0x00000080; // maroon
inline constexpr std::uint32_t kCardUnknown = 0x00808080;   // grey

// The console of cell (column, row), and the cell of a console.
inline int CellConsole(int column, int row) { return kGridColumns * row + column; }

// A copy of one console record, taken under its lock; `read` is false when
// the lock could not be taken within the limit (the cell shows not heard).
struct TPanelSnapshot {
    link::TPanelState state {};
    bool read = false;
};
TPanelSnapshot ReadPanel(link::TPanelsBlock& block, int console, std::chrono::milliseconds limit);

// How the card of a console is known.
enum class TCardKnown { Grid, BlankOnly, Unknown };

QColor CellBackground(const link::TPanelState& rec);
QColor VoteBoxColor(std::uint8_t vote, const QColor& background);
QColor LampColor(std::uint8_t lamp);
QColor CardTextColor(TCardKnown known);
// The sign drawn over the error mark: empty for codes without one.
QString ErrorSign(std::uint8_t error);

// The box a double click shows for a console's error; nothing for 0 and for
// codes without a text.
std::optional<TMessageQuestion> PanelErrorMessage(int console, std::uint8_t error, std::int32_t detail);

// A command for one console: under its lock, Command := command and
// Counter := 0. False when the lock could not be taken.
bool PanelCommand(link::TPanelsBlock& block, int console, link::TCommand command,
                  std::chrono::milliseconds limit = link::DefaultLockLimit);
// "Сбросить ошибки": under its lock, Error := 0 and ErrorDetail := 0.
bool ClearPanelErrors(link::TPanelsBlock& block, int console,
                      std::chrono::milliseconds limit = link::DefaultLockLimit);

} // namespace rudivi::server
