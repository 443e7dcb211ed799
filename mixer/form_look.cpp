/*
 * Paints the Mixer's seat-list items, tab captions and link icons with any QPainter, and picks the
 * colours the list and tab rules call for. The colour functions return an empty optional where the
 * caller keeps its own default, so painting and tests share one decision. The icons are drawn on
 * demand into transparent square images by two drawing routines. Either routine can add a red
 * cross, which marks a missing link.
 */
#include "mixer/form_look.h"

#include "runtime/numbers.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace rudivi::mixer {

namespace {

// A selected seat item is painted on black, so the request colour is a brighter lime there than
// the plain green used on the list's own background.
const QColor kSelectedBack(Qt::black);
const QColor kErrorText(0x80, 0x80, 0x80);
const QColor kRequestSelected(0x00, 0xFF, 0x00);
const QColor kRequest(0x00, 0x80, 0x00);
const QColor kOn(0xFF, 0x00, 0x00);

// The icon palette: grey and the red strike mark the no-link images, and the two greens alternate
// in the live images.
const QColor kOffGrey(0x80, 0x80, 0x80);
const QColor kOutline(0x30, 0x30, 0x30);
const QColor kStrike(0xE0, 0x00, 0x00);
const QColor kLitA(0x00, 0xA0, 0x00);
const QColor kLitB(0x00, 0xFF, 0x00);
const QColor kWaves(0x00, 0x60, 0xFF);

// Crosses the icon from corner to corner, 4 pixels in from each edge of the 24-pixel square, with
// round caps.
void Strike(QPainter& p)
{
    p.setPen(QPen(kStrike, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(20, 20));
    p.drawLine(QPointF(20, 4), QPointF(4, 20));
}

// The Server: a screen on a stand, lit while the Server answers.
void DrawServer(QPainter& p, const QColor& screen, bool struck)
{
    // Half-pixel coordinates put the 1-pixel outlines on pixel centres, so the antialiased edges
    // stay sharp.
    p.setPen(QPen(kOutline, 1));
    p.setBrush(screen);
    p.drawRect(QRectF(2.5, 3.5, 19, 13));
    p.setBrush(kOutline);
    p.drawRect(QRectF(10.5, 16.5, 3, 3));
    p.drawRect(QRectF(6.5, 19.5, 11, 2));
    if (struck)
        Strike(p);
}

// The central unit: a microphone on its stand, sounding in one of the two
// live images.
void DrawMicrophone(QPainter& p, const QColor& head, bool sounding, bool struck)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(head);
    p.drawRoundedRect(QRectF(8.5, 1.5, 7, 12), 3.5, 3.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kOutline, 1.5));
    // Qt counts arc angles in sixteenths of a degree: starting at 180 and sweeping 180 more draws
    // the lower half circle that forms the stand's yoke.
    p.drawArc(QRectF(6, 5, 12, 12), 180 * 16, 180 * 16);
    p.drawLine(QPointF(12, 17), QPointF(12, 21));
    p.drawLine(QPointF(8, 21.5), QPointF(16, 21.5));
    if (sounding) {
        p.setPen(QPen(kWaves, 1.5));
        // Sound waves are arcs of 160 degrees: the left one starts at 100 degrees, and the right
        // one mirrors it from -80.
        p.drawArc(QRectF(1, 2, 6, 10), 100 * 16, 160 * 16);
        p.drawArc(QRectF(17, 2, 6, 10), -80 * 16, 160 * 16);
    }
    if (struck)
        Strike(p);
}

} // namespace

std::optional<QColor> SeatItemTextColour(const THallPlan& plan, int seat, bool selected,
                                         const TListColours& colours)
{
    if (seat < 0 || seat >= plan.SeatCount)
        return std::nullopt;
    // msOff and every other state fall to the default branch.
    switch (plan.Seats[static_cast<std::size_t>(seat)].MicState) {
    case msOn: return kOn;
    case msRequest: return selected ? kRequestSelected : kRequest;
    default: return selected ? colours.highlightText : QColor(Qt::black);
    }
}

bool DrawSeatListItem(QPainter& painter, const QRect& rect, const QString& text, const THallPlan& plan,
                      int seat, bool selected, const TListColours& colours)
{
    painter.save();
    painter.fillRect(rect, selected ? kSelectedBack : colours.window);
    const std::optional<QColor> colour = SeatItemTextColour(plan, seat, selected, colours);
    // A missing colour means the object is no seat: the text is still drawn, in grey, and the
    // false return lets the caller log DrawItemErrorText.
    painter.setPen(colour.value_or(kErrorText));
    painter.drawText(rect.adjusted(kItemTextLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text);
    painter.restore();
    return colour.has_value();
}

QString DrawItemErrorText(const QString& listName, int index)
{
    return QStringLiteral("E:DrawItem in %1 [%2]").arg(listName).arg(index);
}

std::optional<QColor> PageControl1TabFill(bool active)
{
    if (active)
        return std::nullopt;
    return ColorFromBGR(kTabInactiveFill);
}

std::optional<QColor> PageControl2TabFill(int index, bool active, bool lostNotEmpty)
{
    // The lost tab's fill wins even when that tab is active; every other index follows
    // PageControl1's rule.
    if (index == kLostTabIndex && lostNotEmpty)
        return ColorFromBGR(kTabLostFill);
    return PageControl1TabFill(active);
}

void DrawTabCaption(QPainter& painter, const QRect& tab, const QString& caption)
{
    const QFontMetrics metrics(painter.font());
    painter.drawText(QRect(tab.left(), tab.top() + 1, tab.width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, caption);
}

void DrawTurnedTabCaption(QPainter& painter, const QRect& tab, const QString& caption)
{
    painter.save();
    // A caption longer than its tab is drawn smaller, down to 6 points, and
    // cut with an ellipsis only below that.
    const int room = std::max(tab.height() - 2 * kTurnedCaptionEnds, 1);
    QFont font = painter.font();
    // A font sized in pixels (point size not positive) shrinks one pixel per pass, down to 8.
    // Example: a 9-point caption 70 pixels wide with 50 pixels of room tries 8.5, 8 and so on,
    // until it fits or reaches 6.
    while (QFontMetrics(font).horizontalAdvance(caption) > room) {
        if (font.pointSizeF() > 6)
            font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
        else if (font.pointSizeF() <= 0 && font.pixelSize() > 8)
            font.setPixelSize(font.pixelSize() - 1);
        else
            break;
        painter.setFont(font);
    }
    const QFontMetrics metrics(painter.font());
    const QString shown = metrics.horizontalAdvance(caption) > room ? metrics.elidedText(caption, Qt::ElideRight, room)
                                                                    : caption;
    const int width = metrics.horizontalAdvance(shown);
    // The text's start (its left end before turning) sits at the bottom of
    // the span it takes, centred between the tab's top and bottom.
    painter.translate(tab.left() + 2, tab.top() + (tab.height() + width) / 2);
    // Turning by -90 degrees makes the text run upwards, and a baseline at the ascent puts the
    // letters' tops on the translated x. Example: in a tab 80 high, text 40 wide starts 60 below
    // the top and ends 20 below it.
    painter.rotate(-90);
    painter.drawText(QPoint(0, metrics.ascent()), shown);
    painter.restore();
}

QImage MixerImage(int index)
{
    QImage image(kImageSize, kImageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0: DrawServer(p, kOffGrey, true); break;
    case 1: DrawServer(p, kLitA, false); break;
    case 2: DrawServer(p, kLitB, false); break;
    case 3: DrawMicrophone(p, kOffGrey, false, true); break;
    case 4: DrawMicrophone(p, kLitA, false, false); break;
    case 5: DrawMicrophone(p, kLitA, true, false); break;
    // An index outside 0 to 5 returns the image still fully transparent.
    default: break;
    }
    return image;
}

} // namespace rudivi::mixer
