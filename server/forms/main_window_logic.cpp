/*
 * Turns the window's state into status-panel texts and fills, a connection's activity text and the
 * hall picture's fit scale, as plain functions with no widget. The status bar and the main window
 * paint what these return.
 */
#include "server/forms/main_window_logic.h"

#include "runtime/numbers.h"

#include <algorithm>

namespace rudivi::server {

QColor PanelPink() { return ColorFromBGR(0x00C0C0FF); }
QColor PanelLightGreen() { return ColorFromBGR(0x00A0FFA0); }

QString RolePanelText(TWindowRole role, bool testFlag)
{
    // Clone and reduced roles show their own warning whatever the test flag is; only the master's
    // text depends on it.
    switch (role) {
    case TWindowRole::Clone:
        return QStringLiteral("Внимание! Режим дублера");
    case TWindowRole::Reduced:
        return QStringLiteral("Внимание! Усеченный режим");
    case TWindowRole::Master:
        break;
    }
    // The operator has always read "Тестововый": the text stays as it is.
    return testFlag ? QStringLiteral("Внимание! Тестововый режим") : QStringLiteral("Рабочее заседание");
}

QColor RolePanelColor(bool testFlag) { return testFlag ? PanelPink() : PanelLightGreen(); }

QColor CardsPanelColor(const QString& text)
{
    // Any colon anywhere in the text counts as agreement.
    return text.contains(u':') ? PanelLightGreen() : PanelPink();
}

QColor EntrancePanelColor(bool chairSend) { return chairSend ? PanelLightGreen() : PanelPink(); }

QString ActivityText(int ms)
{
    if (ms == -1)
        return QStringLiteral("не найдено");
    // 12345 ms gives "12 сек 345 мсек назад".
    return QStringLiteral("%1 сек %2 мсек назад").arg(ms / 1000).arg(ms % 1000);
}

double FitScale(int boxWidth, int boxHeight, int pictureWidth, int pictureHeight)
{
    // An empty picture would divide by zero.
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return 1.0;
    // A 800 x 600 box and a 1600 x 900 picture give 0.5 and 0.667; 0.5 is taken so the whole
    // picture fits.
    return std::min(static_cast<double>(boxWidth) / pictureWidth, static_cast<double>(boxHeight) / pictureHeight);
}

// The match is case-sensitive and anywhere in the line.
bool CanDropConnection(const QString& clientLine) { return !clientLine.contains(QStringLiteral("Clone")); }

} // namespace rudivi::server
