#pragma once
// What the Server's main window decides, without a widget: the texts and
// fill colours of the status panels, the activity text of a connection and
// the fit scale of the hall picture. The window only paints what these say.
#include "server/meeting/meeting_calls.h"

#include <QColor>
#include <QString>

namespace rudivi::server {

// The Server's role as the window shows it.
enum class TWindowRole { Master, Clone, Reduced };

// The widths of the status bar's five panels, from the left.
inline constexpr int kStatusPanelWidths[kStatusPanelCount] = {263, 350, 88, 263, 88};

QColor PanelPink();       // $00C0C0FF
QColor PanelLightGreen(); // $00A0FFA0

// Panel 1: the role and the meeting kind, and its fill.
QString RolePanelText(TWindowRole role, bool testFlag);
QColor RolePanelColor(bool testFlag);
// Panel 3: light green when the cards agree with Padmux's (the text holds ":").
QColor CardsPanelColor(const QString& text);
// Panel 4: light green while the chairman is sent the entrance count.
QColor EntrancePanelColor(bool chairSend);

// "не найдено" for -1, else "%d сек %d мсек назад".
QString ActivityText(int ms);
// The smaller of the two ratios that make the picture fit the box; 1 when
// the picture is empty.
double FitScale(int boxWidth, int boxHeight, int pictureWidth, int pictureHeight);

// "Сбросить соединение" is offered only for a line that is not the clone's.
bool CanDropConnection(const QString& clientLine);

} // namespace rudivi::server
