/*
 * Paints Hall's plan into an image, with the frame drawn first and the seats then drawn through a
 * canvas over the same image, and paints one row of the speaker list with a painter the caller
 * gives.
 */
#include "displays/hall/hall_painter.h"

#include "displays/hall/hall_view.h"
#include "displays/kit/display_colors.h"
#include "displays/kit/display_texts.h"
#include "displays/kit/plan_frame.h"
#include "runtime/myfuncs.h"
#include "runtime/numbers.h"

#include <QPainter>

namespace rudivi::hall {

void DrawHallPlan(QImage& image, const THallPlan& plan)
{
    {
        QPainter painter(&image);
        displays::DrawPlanFrame(painter, plan, ColorFromBGR(kPlanFrameColor));
    }
    THallCanvas canvas;
    canvas.Image = &image;
    plan.DrawSeats(canvas, false, kCircleRadius);
}

void DrawSpeakerRow(QPainter& painter, const QRect& row, const QString& text, int index, bool selected,
                    const TSpeakerRowStyle& style)
{
    // Rows 0, 2, 4… get the lighter shade; a selected row's shade is then blended with the
    // selection colour at factor 0.6.
    QColor fill = index % 2 == 0 ? displays::HighlightColor(style.background, 6) : style.background;
    if (selected)
        fill = ColorFromBGR(BlendColors(ColorToBGR(fill), ColorToBGR(style.selection), 0.6f));
    painter.save();
    painter.fillRect(row, fill);
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    painter.drawLine(row.topLeft(), row.topRight());
    painter.setPen(style.text);
    painter.setFont(style.font);
    // Text starts 4 pixels in from each side and 2 below the silver top line.
    const QRect room = row.adjusted(4, 2, -4, 0);
    painter.drawText(room, Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop,
                     displays::FirstBlankToLineFeed(text));
    painter.restore();
}

} // namespace rudivi::hall
