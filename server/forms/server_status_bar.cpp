/*
 * Paints a bar of kStatusPanelCount panels side by side, with widths from kStatusPanelWidths and
 * the last panel stretched to the remaining width. Texts live in FTexts. Setters change a text or
 * a flag and repaint only that panel's rectangle. Fills follow main_window_logic: the clock panel
 * takes the window colour, the role, cards and entrance panels follow their own rules, and any
 * other panel gets no fill.
 */
#include "server/forms/server_status_bar.h"

#include <QPainter>

namespace rudivi::server {

TServerStatusBar::TServerStatusBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(24);
    // The role panel starts from the default role and test flag, and the entrance panel from the
    // text for zero.
    RefreshRolePanel();
    FTexts[kPanelEntrance] = EntrancePanelText(0);
}

void TServerStatusBar::SetPanel(int index, const QString& text)
{
    // An index outside the panels is ignored.
    if (index < 0 || index >= kStatusPanelCount)
        return;
    FTexts[static_cast<size_t>(index)] = text;
    update(PanelRect(index));
}

void TServerStatusBar::SetRole(TWindowRole role)
{
    FRole = role;
    RefreshRolePanel();
}

void TServerStatusBar::SetTestFlag(bool test)
{
    FTest = test;
    RefreshRolePanel();
}

void TServerStatusBar::SetChairSend(bool chairSend)
{
    // Only the fill depends on this flag, so an unchanged value repaints nothing.
    if (FChairSend == chairSend)
        return;
    FChairSend = chairSend;
    update(PanelRect(kPanelEntrance));
}

void TServerStatusBar::RefreshRolePanel() { SetPanel(kPanelRole, RolePanelText(FRole, FTest)); }

QString TServerStatusBar::PanelText(int index) const
{
    return index >= 0 && index < kStatusPanelCount ? FTexts[static_cast<size_t>(index)] : QString();
}

QColor TServerStatusBar::PanelColor(int index) const
{
    switch (index) {
    case 0:
        return palette().color(QPalette::Window); // the clock keeps the bar's own fill
    case kPanelRole:
        return RolePanelColor(FTest);
    case 3:
        return CardsPanelColor(FTexts[3]);
    case kPanelEntrance:
        return EntrancePanelColor(FChairSend);
    default:
        // An invalid colour means no fill and the bar's own font.
        return {};
    }
}

QRect TServerStatusBar::PanelRect(int index) const
{
    int left = 0;
    for (int i = 0; i < index && i < kStatusPanelCount; ++i)
        left += kStatusPanelWidths[i];
    // The first four widths add up to 964, so a 1200-pixel bar gives the last panel 236; a
    // narrower bar still gives it at least 88.
    const int width = index == kStatusPanelCount - 1 ? std::max(kStatusPanelWidths[index], this->width() - left)
                                                     : kStatusPanelWidths[index];
    return {left, 0, width, height()};
}

void TServerStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (int i = 0; i < kStatusPanelCount; ++i)
        StatusBar1DrawPanel(painter, i);
}

void TServerStatusBar::StatusBar1DrawPanel(QPainter& painter, int index)
{
    // A one-pixel inset on each side leaves a gap between neighbouring frames.
    const QRect rect = PanelRect(index).adjusted(1, 1, -1, -1);
    const QColor fill = PanelColor(index);
    QFont font = this->font();
    if (fill.isValid()) {
        painter.fillRect(rect, fill);
        // Filled panels switch to bold Verdana 10; unfilled ones keep the bar's font.
        font = QFont(QStringLiteral("Verdana"), 10, QFont::Bold);
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The role panel's text sits 2 pixels in, the others 6.
    const int indent = index == kPanelRole ? 2 : 6;
    painter.drawText(rect.adjusted(indent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     FTexts[static_cast<size_t>(index)]);
    // The frame is drawn after the text, in the palette's Mid colour.
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect);
}

} // namespace rudivi::server
