/*
 * Holds Hall's state and turns each server push into it. LoadAtStart asks the server once for the
 * meeting title and the plan; NewMessage dispatches pushes by verb and returns a THallUpdate
 * naming what the window must redraw. A non-empty "on" list posts a photo request rather than
 * sending it during the push, and the list generation counter lets RequestPhoto drop an answer
 * that a newer list overtook. FitPlan sets the plan scale on which screen rectangles such as
 * CircleRect and FrameRect depend.
 */
#include "displays/hall/hall_view.h"

#include "displays/kit/display_texts.h"

#include <algorithm>
#include <cmath>

namespace rudivi::hall {

using link::TArrayOfVariant;
using link::TVariant;

THallView::THallView(displays::TExchange exchange, displays::TPost post)
    : FExchange(std::move(exchange)), FPost(std::move(post))
{
    // msRequest shares the off colour, so a requesting seat's circle looks like an off one.
    FPlan.MicColors[msOn] = kMicOnColor;
    FPlan.MicColors[msOff] = kMicOffColor;
    FPlan.MicColors[msRequest] = kMicOffColor;
}

void THallView::LoadAtStart()
{
    TArrayOfVariant reply;
    if (FExchange(QStringLiteral("SESSION"), {}, &reply) == QLatin1String("OK"))
        FTitle = displays::MeetingTitle(reply, false);
    // The reply is reused for the plan request, so the session's values are cleared first.
    reply.clear();
    const bool planGiven = FExchange(QStringLiteral("LOADPLAN"), {}, &reply) == QLatin1String("OK");
    if (planGiven)
        LoadPlan(reply);
    // No seats: an empty rectangle at the origin, never the empty sentinel
    // widened (it would overflow).
    if (FPlan.HallBoundsEmpty())
        FPlan.HallBounds = {0, 0, 0, 0};
    // Every seat's microphone starts off, whether or not a plan came.
    displays::SetAllMicStates(FPlan, msOff);
}

void THallView::LoadPlan(const TArrayOfVariant& reply)
{
    // The picture (value 0) is not shown: the hall is drawn from its seats.
    displays::LoadPlanText(FPlan, displays::PushText(reply, 1));
    // Without seats the bounds stay the empty sentinel, which LoadAtStart then replaces with the
    // zero rectangle.
    if (FPlan.HallBoundsEmpty())
        return;
    // Seats spanning x 100..320 and y 50..90 widen by 20 to 80..340 and 30..110, then move to
    // 0..260 and 0..80.
    FPlan.WidenHallBounds(kHallMargin);
    FPlan.MoveHallToOrigin();
}

int THallView::FitPlan(const QSize& room)
{
    const TRect& r = FPlan.HallBounds;
    const double width = double(r.Right) - r.Left;
    const double height = double(r.Bottom) - r.Top;
    double scale = 0;
    // The height fits first and the width wins only when it is the tighter side: a 260 x 80 hall
    // in a 1000 x 160 room gets 2.0 from the height; the width would allow about 3.85, so 2.0
    // stays and 520 is returned.
    if (height > 0 && room.height() > 0)
        scale = room.height() / height;
    if (width > 0 && room.width() > 0 && (scale == 0 || room.width() / width < scale))
        scale = room.width() / width;
    // A zero-sized hall or room leaves scale 0, which becomes 1.0 so that plan-to-screen mapping
    // never collapses.
    FPlan.PlanScale = scale > 0 ? scale : 1.0;
    // The width is clamped to the room and never below 0: a 130 x 900 room gives scale 0.5 and
    // width 130.
    return std::min(int(std::lround(width * FPlan.PlanScale)), std::max(room.width(), 0));
}

QRect THallView::CircleRect(int seat) const
{
    // Seats outside the table give a null rectangle, so no redraw is asked.
    if (seat < 0 || seat >= FPlan.SeatCount)
        return {};
    const TZone& z = FPlan.Seats[std::size_t(seat)];
    // The centre is the midpoint of corners 0 and 2, the zone's diagonal.
    const QPoint centre(FPlan.PlanToScreen((double(z.Points[0].x()) + z.Points[2].x()) / 2),
                        FPlan.PlanToScreen((double(z.Points[0].y()) + z.Points[2].y()) / 2));
    // One plan unit above the drawn radius plus 2 pixels, so the rectangle holds the whole circle
    // with its edge.
    const int r = FPlan.PlanToScreen(kCircleRadius + 1) + 2;
    return QRect(centre - QPoint(r, r), centre + QPoint(r, r));
}

THallUpdate THallView::NewMessage(const QString& verb, const TArrayOfVariant& params)
{
    THallUpdate update;
    if (verb == QLatin1String("SENDLIST")) {
        update = OnList(params);
    } else if (verb == QLatin1String("MICSTATE")) {
        update.plan = displays::ApplyMicState(FPlan, params);
    } else if (verb == QLatin1String("MICSTATES")) {
        update.plan = displays::ApplyMicStates(FPlan, params);
    } else if (verb == QLatin1String("MESSAGE")) {
        FMessage = displays::PushText(params, 0);
        update.message = true;
    } else if (verb == QLatin1String("SESSION")) {
        FTitle = displays::MeetingTitle(params, true);
        update.title = true;
    }
    return update;
}

THallUpdate THallView::OnList(const TArrayOfVariant& params)
{
    THallUpdate update;
    const displays::TSeatList list = displays::TSeatList::Read(params);
    // Only "on" lists concern Hall; "request" and "call" lists return an empty update and change
    // nothing.
    if (list.Kind != QLatin1String("on"))
        return update;
    FSpeakers = list.Texts();
    update.speakers = true;
    // Every "on" list, empty or not, starts a new generation, so any photo answer still pending is
    // dropped.
    ++FListGeneration;
    if (list.IsEmpty()) {
        // update.photo is true only when a photo was shown and is now gone.
        update.photo = ClearPhoto();
    } else {
        const std::uint64_t generation = FListGeneration;
        const int seat = list.Lines.first().Seat;
        // Posted rather than sent here, so the photo request does not run inside the exchange that
        // delivered this push; the first line's seat is asked for.
        FPost([this, generation, seat] { RequestPhoto(generation, seat); });
    }
    update.seats = displays::ApplyOnList(FPlan, list);
    return update;
}

void THallView::RequestPhoto(std::uint64_t generation, int seat)
{
    ++FPhotoRequests;
    TArrayOfVariant reply;
    const QString answer = FExchange(QStringLiteral("LOADPHOTOPLACE"), {TVariant::Integer(seat)}, &reply);
    if (generation != FListGeneration)
        return; // a newer list came meanwhile: this speaker may be gone
    // A refusal clears the photo, and an answer whose bytes do not decode leaves it null as well.
    if (answer == QLatin1String("OK"))
        FPhoto = displays::DecodePicture(displays::PushBytes(reply, 0));
    else
        FPhoto = QImage();
    // The callback is optional and runs only for answers that were not dropped.
    if (onPhotoChanged)
        onPhotoChanged();
}

bool THallView::ClearPhoto()
{
    // Reports whether a photo was cleared, so the window redraws the photo only when one was
    // showing.
    const bool had = !FPhoto.isNull();
    FPhoto = QImage();
    return had;
}

} // namespace rudivi::hall
