/*
 * Paints a row of status panels side by side. Each panel has a design width, text and an optional
 * fill. A panel's shown width is the larger of its design width and what its text needs, and
 * PanelRect places a panel by adding up the shown widths of the panels before it. The last panel
 * stretches to the widget's right edge. Setters repaint only the changed panel unless its width
 * changed, and any font change refits the bar's height.
 */
#include "registration/desk/desk_status_bar.h"

#include "runtime/numbers.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace rudivi::registration {

QColor LightGreen() { return ColorFromBGR(0xC0FFC0); }
QColor LightYellow() { return ColorFromBGR(0xC0FFFF); }
QColor LightRed() { return ColorFromBGR(0xC0C0FF); }

// Texts and fills get one entry per width. The fills start as invalid QColors, so no panel has a
// fill until one is set.
TDeskStatusBar::TDeskStatusBar(QList<int> widths, QWidget* parent)
    : QWidget(parent), FWidths(std::move(widths)), FTexts(FWidths.size()), FFills(FWidths.size())
{
    setFont(QFont(QStringLiteral("Verdana"), 10, QFont::Bold));
    // The height is fitted here directly, because the constructor does not go through changeEvent.
    FitHeight();
    setObjectName(QStringLiteral("StatusBar1"));
}

void TDeskStatusBar::ScalePanels(double factor)
{
    // Only the design widths are scaled. Text widths are still measured when painting.
    for (int& width : FWidths)
        width = RoundHalfEvenToInt(width * factor);
    update();
}

void TDeskStatusBar::SetTextAtTop(bool atTop)
{
    FTextAtTop = atTop;
    update();
}

void TDeskStatusBar::SetTextSize(int points)
{
    QFont text = font();
    // The size is clamped to at least 1 point. setFont sends a FontChange event, which refits the
    // height in changeEvent.
    text.setPointSize(std::max(1, points));
    setFont(text);
}

void TDeskStatusBar::FitHeight()
{
    // The bar is the font's line height plus 8 pixels.
    setFixedHeight(QFontMetrics(font()).height() + 8);
}

void TDeskStatusBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        FitHeight();
        update();
    }
}

void TDeskStatusBar::SetPanel(int index, const QString& text)
{
    // An out-of-range index or unchanged text does nothing and causes no repaint.
    if (index < 0 || index >= PanelCount() || FTexts[index] == text)
        return;
    // The width before and after the change decides how much to repaint. A new width shifts every
    // later panel, so the whole bar is repainted; otherwise only this panel is.
    const int before = ShownWidth(index);
    FTexts[index] = text;
    // A panel that changes its width moves the panels after it.
    if (ShownWidth(index) != before)
        update();
    else
        update(PanelRect(index));
}

QString TDeskStatusBar::PanelText(int index) const
{
    // QList::value gives an empty string for an index out of range.
    return FTexts.value(index);
}

void TDeskStatusBar::SetPanelColor(int index, const QColor& fill)
{
    if (index < 0 || index >= PanelCount())
        return;
    FFills[index] = fill;
    // A colour never changes the width, so only this panel is repainted.
    update(PanelRect(index));
}

QColor TDeskStatusBar::PanelColor(int index) const
{
    return FFills.value(index);
}

// A panel is as wide as its design, or as its text needs when that is
// wider (the text at 6 pixels from its left edge, as much room at its right),
// so that no text is cut: the panels after it move to the right.
int TDeskStatusBar::ShownWidth(int index) const
{
    // This is 6 pixels of margin on each side plus 2. For example, a text 150 pixels wide needs
    // 164, so it stays inside a 201-pixel panel; a text 200 pixels wide needs 214 and widens that
    // panel.
    constexpr int kTextRoom = 2 * 6 + 2;
    // Empty text needs no room, so the design width is used.
    const int text = FTexts[index].isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(FTexts[index]) + kTextRoom;
    return std::max(FWidths[index], text);
}

QRect TDeskStatusBar::PanelRect(int index) const
{
    int left = 0;
    for (int i = 0; i < index && i < PanelCount(); ++i)
        left += ShownWidth(i);
    // The last panel reaches the widget's right edge but is never narrower than its own shown
    // width.
    const int width = index == PanelCount() - 1 ? std::max(ShownWidth(index), this->width() - left) : ShownWidth(index);
    return {left, 0, width, height()};
}

void TDeskStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (int i = 0; i < PanelCount(); ++i)
        StatusBar1DrawPanel(painter, i);
}

void TDeskStatusBar::StatusBar1DrawPanel(QPainter& painter, int index)
{
    // The fill and the border are drawn 1 pixel inside the panel's rectangle.
    const QRect rect = PanelRect(index).adjusted(1, 1, -1, -1);
    // An invalid colour leaves the widget's background showing.
    if (FFills[index].isValid())
        painter.fillRect(rect, FFills[index]);
    painter.setFont(font());
    painter.setPen(Qt::black);
    painter.drawText(rect.adjusted(6, 0, 0, 0), Qt::AlignLeft | (FTextAtTop ? Qt::AlignTop : Qt::AlignVCenter),
                     FTexts[index]);
    // The border is drawn in the palette's Mid colour.
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect);
}

} // namespace rudivi::registration
