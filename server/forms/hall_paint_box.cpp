/*
 * Draws the hall plan for the plan page: the plan picture scaled to the box, each seat outlined in
 * the colour the meeting model holds for it, and the selected seat outlined once more on top.
 * SetPlan copies the plan and picture and reapplies the current zoom, and SetScale sizes the
 * widget from it. paintEvent reads the seat colours inside the model's With call and records them
 * in FDrawnColors, which RefreshChanged compares against to decide whether a repaint is needed.
 * Mouse moves go through PaintBox1MouseMove, whose hint appears only on a repeated move over the
 * same seat.
 */
#include "server/forms/hall_paint_box.h"

#include "runtime/numbers.h"
#include "server/forms/seat_search.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace rudivi::server {

namespace {

constexpr std::uint32_t kSelectedOutline = 0x000000FF; // red

} // namespace

THallPaintBox::THallPaintBox(MeetingModel& model, QWidget* parent) : QWidget(parent), FModel(model)
{
    // Mouse tracking delivers moves without a pressed button, which the hover hint depends on.
    setMouseTracking(true);
}

void THallPaintBox::SetPlan(const THallPlan& plan, const QImage& picture)
{
    // The incoming plan carries its own scale; the box keeps the zoom already chosen, so a new
    // plan never resets it.
    const double scale = FPlan.PlanScale;
    FPlan = plan;
    FPlan.PlanScale = scale;
    // The picture stays visible inside every seat: outlines only, no tint;
    // every seat starts in colour 0 with the microphone in vote state.
    FPlan.TintSeats = false;
    for (int i = 0; i < FPlan.SeatCount; ++i) {
        TZone& zone = FPlan.Seats[static_cast<size_t>(i)];
        zone.Color = 0;
        zone.MicState = msVote;
    }
    FPicture = picture;
    SetScale(scale);
}

void THallPaintBox::SetScale(double scale)
{
    FPlan.PlanScale = scale;
    // Halves round to even: a 301 x 200 picture at scale 0.5 gives a 150 x 100 box.
    setFixedSize(RoundHalfEvenToInt(FPicture.width() * scale), RoundHalfEvenToInt(FPicture.height() * scale));
    update();
}

void THallPaintBox::SetSelectedSeat(int seat)
{
    FSelectedSeat = seat;
    update();
}

void THallPaintBox::RefreshChanged()
{
    // A hidden box skips the comparison; paintEvent reads fresh colours anyway once it is shown.
    if (!isVisible())
        return;
    bool changed = false;
    FModel.With([&](MeetingState& s) {
        // The count is clamped to both the plan's and the model's seats and never below zero, as
        // in paintEvent, so the sizes agree when nothing changed.
        const size_t count = static_cast<size_t>(std::max(std::min(FPlan.SeatCount, static_cast<int>(s.Seats.size())), 0));
        // A different seat count counts as a change; otherwise the first differing colour ends the
        // loop.
        changed = count != FDrawnColors.size();
        for (size_t i = 0; i < count && !changed; ++i)
            changed = static_cast<long long>(s.Seats[i].Color) != FDrawnColors[i];
    });
    if (changed)
        update();
}

void THallPaintBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect visible = event->rect();
    if (!FPicture.isNull()) {
        const double s = FPlan.PlanScale;
        // The exposed box rectangle is divided by the scale to find the picture part behind it: at
        // scale 2, box (100,40)-(299,139) reads picture (50,20)-(150,70), which drawImage
        // stretches back over the exposed rectangle.
        const QRect source(QPoint(RoundHalfEvenToInt(visible.left() / s), RoundHalfEvenToInt(visible.top() / s)),
                           QPoint(RoundHalfEvenToInt(visible.right() / s), RoundHalfEvenToInt(visible.bottom() / s)));
        painter.drawImage(visible, FPicture, source);
    }
    if (width() <= 0 || height() <= 0)
        return;
    // The seats in their console states' colours, drawn on a copy of the plan.
    THallPlan plan = FPlan;
    FModel.With([&](MeetingState& s) {
        const int count = std::min(plan.SeatCount, static_cast<int>(s.Seats.size()));
        // FDrawnColors is refilled on every paint and is what RefreshChanged compares with.
        FDrawnColors.assign(static_cast<size_t>(std::max(count, 0)), 0);
        for (int i = 0; i < count; ++i) {
            plan.Seats[static_cast<size_t>(i)].Color = s.Seats[static_cast<size_t>(i)].Color;
            FDrawnColors[static_cast<size_t>(i)] = static_cast<long long>(s.Seats[static_cast<size_t>(i)].Color);
        }
    });
    // Seats are drawn on a transparent layer the size of the box; only its exposed part is copied
    // over the picture.
    QImage seats(size(), QImage::Format_ARGB32_Premultiplied);
    seats.fill(Qt::transparent);
    THallCanvas canvas;
    canvas.Image = &seats;
    canvas.BrushSolid = false;
    plan.DrawSeats(canvas, false, 0);
    // An index outside the plan draws no extra outline.
    if (FSelectedSeat >= 0 && FSelectedSeat < plan.SeatCount)
        plan.DrawSeat(FSelectedSeat, kSelectedOutline, canvas, false, 0);
    painter.drawImage(visible, seats, visible);
}

QString THallPaintBox::PaintBox1MouseMove(const QPoint& pos)
{
    const int seat = FPlan.SeatAtPoint(pos.x(), pos.y());
    const int previous = FHintSeat;
    FHintSeat = seat;
    // The first move onto a seat only records it and returns an empty hint; the hint comes from
    // the second move over the same seat, and leaving a seat clears it.
    if (seat == -1 || seat != previous)
        return {};
    return FModel.With([&](MeetingState& s) {
        // A seat beyond the model's table gives an empty hint.
        return seat < static_cast<int>(s.Seats.size()) ? SeatHintText(seat, s.Seats[static_cast<size_t>(seat)])
                                                       : QString();
    });
}

void THallPaintBox::mouseMoveEvent(QMouseEvent* event)
{
    const QString hint = PaintBox1MouseMove(event->position().toPoint());
    if (hint.isEmpty()) {
        // An empty hint hides any tip that is showing.
        QToolTip::hideText();
        return;
    }
    // A changed text is hidden first so the new one is shown afresh at the pointer.
    if (QToolTip::text() != hint)
        QToolTip::hideText();
    QToolTip::showText(event->globalPosition().toPoint(), hint, this);
}

} // namespace rudivi::server
