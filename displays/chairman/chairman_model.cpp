/*
 * Implements the Chairman model. NewMessage dispatches each pushed verb to a small handler that
 * changes the plan, the lists, the counts or the second screen's state, and returns a
 * TChairmanUpdate naming what the window must redraw. LoadPlan builds the plan from the LOADPLAN
 * reply, and FitPlan scales it into a box. PaintPlan draws the whole plan, while SeatCircleRect
 * gives one seat's area for a partial repaint. Second-screen fields are written through FScreen,
 * which points to the model's own screen until UseScreen redirects it.
 */
#include "displays/chairman/chairman_model.h"

#include "displays/kit/display_texts.h"
#include "displays/kit/plan_frame.h"
#include "displays/kit/push_values.h"
#include "displays/kit/seat_lists.h"
#include "runtime/datetime_format.h"
#include "runtime/myfuncs.h"
#include "runtime/myinifiles.h"
#include "runtime/numbers.h"
#include "runtime/text_file.h"
#include "runtime/vocabulary.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>
#include <limits>

namespace rudivi::chairman {

using displays::PushBool;
using displays::PushBytes;
using displays::PushInt;
using displays::PushInt64;
using displays::PushText;

// Zero returns empty; every other count, negatives included, gets the text, a line break, the
// number and the word PluralText picks for it.
QString EntranceText(int count)
{
    if (count == 0)
        return {};
    return QString::fromUtf8(kEntranceText) + u'\n' + QString::number(count) + PluralText(count, DeputyWords());
}

namespace {

// The Chairman's drawing settings: no outlines, its own circle colours.
THallPlan ChairmanPlan()
{
    THallPlan plan;
    plan.DrawOutlines = false;
    plan.MicColors = {kMicColorAbsent, kMicOnBGR, kMicOffBGR, kMicOffBGR};
    return plan;
}

} // namespace

TChairmanModel::TChairmanModel()
    : FPlan(ChairmanPlan())
{
}

void TChairmanModel::SetSession(const link::TArrayOfVariant& values, bool showTest)
{
    FTitle = displays::MeetingTitle(values, showTest);
}

QString TChairmanModel::LoadPlan(const link::TArrayOfVariant& reply)
{
    // The bytes are kept in a local array so that the read-only buffer can point at them while the
    // picture is decoded.
    QByteArray picture = PushBytes(reply, 0);
    QBuffer stream(&picture);
    stream.open(QIODevice::ReadOnly);
    QImage image;
    // A failed decode leaves FPicture null, so PlanSize falls back to the hall bounds.
    FPicture = LoadBitmapFromStream(image, stream) ? image : QImage();
    const QString problem = FPlan.LoadHallText(PushText(reply, 1));
    // A plan text that does not read leaves the plan empty.
    if (!problem.isEmpty())
        FPlan = ChairmanPlan();
    // Widening and the all-off states apply whether or not the text read.
    FPlan.WidenHallBounds(kHallMargin);
    displays::SetAllMicStates(FPlan, msOff);
    return problem;
}

QSize TChairmanModel::PlanSize() const
{
    if (!FPicture.isNull() && !FPicture.size().isEmpty())
        return FPicture.size();
    // Without a picture the size runs from the origin to the widened right and bottom edges:
    // bounds ending at 1180,900 give 1180x900. Non-positive edges count as no plan.
    if (FPlan.HallBoundsEmpty() || FPlan.HallBounds.Right <= 0 || FPlan.HallBounds.Bottom <= 0)
        return {};
    return {FPlan.HallBounds.Right, FPlan.HallBounds.Bottom};
}

int TChairmanModel::FitPlan(const QSize& box)
{
    const QSize size = PlanSize();
    if (size.isEmpty()) {
        FPlan.PlanScale = 1.0;
        // With nothing to fit, the scale resets to 1 and the full box width is returned.
        return box.width();
    }
    // The smaller ratio keeps the whole plan inside the box: a 1000x800 plan in a 500x500 box
    // gives min(0.5, 0.625) = 0.5 and a returned width of 500.
    FPlan.PlanScale = std::min(double(box.width()) / size.width(), double(box.height()) / size.height());
    return RoundHalfEvenToInt(size.width() * FPlan.PlanScale);
}

void TChairmanModel::SetEntrance(int count)
{
    FEntrance = count;
}

TChairmanUpdate TChairmanModel::SendList(const link::TArrayOfVariant& params)
{
    TChairmanUpdate u;
    const displays::TSeatList list = displays::TSeatList::Read(params);
    // Only "on" touches the plan, and its update carries the seats whose circles changed; a kind
    // other than the three returns an empty update.
    if (list.Kind == QLatin1String("on")) {
        FActive = list.Texts();
        u.Active = true;
        u.Seats = displays::ApplyOnList(FPlan, list);
    } else if (list.Kind == QLatin1String("request")) {
        FClaim = list.Texts();
        u.Claim = true;
    } else if (list.Kind == QLatin1String("request2")) {
        FClaim2 = list.Texts();
        u.Claim2 = true;
    }
    return u;
}

TChairmanUpdate TChairmanModel::Run(const link::TArrayOfVariant& params)
{
    FScreen->BoardState = PushInt(params, 0);
    // Negative seconds clamp to 0. Total ticks are seconds*1000 over the tick length, capped at
    // int's maximum: 90 s with a 500 ms tick gives 180.
    const std::int64_t seconds = std::clamp<std::int64_t>(PushInt64(params, 1), 0, std::numeric_limits<int>::max());
    FScreen->Seconds = static_cast<int>(seconds);
    FSecret = PushBool(params, 2);
    // A new run clears any pause and restarts the elapsed count at zero.
    FPaused = false;
    FScreen->TotalTicks = static_cast<int>(
        std::min<std::int64_t>(seconds * 1000 / controls::kChairmanTickMs, std::numeric_limits<int>::max()));
    FScreen->ElapsedTicks = 0;
    TChairmanUpdate u;
    u.Dbl = TDblAction::ShowAndStart;
    return u;
}

TChairmanUpdate TChairmanModel::Vote(const link::TArrayOfVariant& params)
{
    FScreen->BoardState = 15;
    for (int i = 0; i < 5; ++i)
        FScreen->Texts[static_cast<std::size_t>(i)] = PushText(params, i);
    // The five texts occupy params 0..4, so the passed flag is at 5 and the result kind at 6.
    FScreen->Passed = PushBool(params, 5);
    FScreen->ResultKind = PushInt(params, 6);
    TChairmanUpdate u;
    u.Dbl = TDblAction::ShowStopped;
    return u;
}

TChairmanUpdate TChairmanModel::Regist(const link::TArrayOfVariant& params)
{
    FScreen->BoardState = 13;
    FScreen->ResultKind = 13;
    for (int i = 0; i < 4; ++i)
        FScreen->Texts[static_cast<std::size_t>(i)] = PushText(params, i);
    // Slot 4 is cleared so that no earlier text stays; here the passed flag is read from index 4.
    FScreen->Texts[4].clear();
    FScreen->Passed = PushBool(params, 4);
    TChairmanUpdate u;
    u.Dbl = TDblAction::ShowStopped;
    return u;
}

TChairmanUpdate TChairmanModel::Chapter(const link::TArrayOfVariant& params)
{
    // A missing size keeps the current one, which is passed as the default.
    FScreen->ChapterFontSize = PushInt(params, 0, FScreen->ChapterFontSize);
    FScreen->Chapter.sRussian = displays::TrimPushedText(PushText(params, 1));
    FScreen->Chapter.sVelmor = displays::TrimPushedText(PushText(params, 2));
    return {};
}

TChairmanUpdate TChairmanModel::NewMessage(const QString& verb, const link::TArrayOfVariant& params)
{
    TChairmanUpdate u;
    // Verbs with their own handler return that handler's update; an unknown verb falls through to
    // an update with nothing set.
    if (verb == QLatin1String("SENDLIST"))
        return SendList(params);
    if (verb == QLatin1String("MICSTATE")) {
        u.Plan = displays::ApplyMicState(FPlan, params);
    } else if (verb == QLatin1String("MICSTATES")) {
        u.Plan = displays::ApplyMicStates(FPlan, params);
    } else if (verb == QLatin1String("PAUSE")) {
        FPaused = PushBool(params, 0);
    } else if (verb == QLatin1String("RUN")) {
        return Run(params);
    } else if (verb == QLatin1String("STOP")) {
        u.Dbl = TDblAction::Close;
    } else if (verb == QLatin1String("CLEAR")) {
        // CLEAR also empties the chapter before the second window closes, while STOP only closes
        // it.
        FScreen->Chapter = {};
        u.Dbl = TDblAction::Close;
    } else if (verb == QLatin1String("VOTE")) {
        return Vote(params);
    } else if (verb == QLatin1String("REGIST")) {
        return Regist(params);
    } else if (verb == QLatin1String("CHAPTER")) {
        return Chapter(params);
    } else if (verb == QLatin1String("ENTRANCE")) {
        SetEntrance(PushInt(params, 0));
        u.Entrance = true;
    } else if (verb == QLatin1String("MESSAGE")) {
        FMessage = PushText(params, 0);
        u.Message = true;
    } else if (verb == QLatin1String("SESSION")) {
        SetSession(params, true);
        u.Title = true;
    }
    return u;
}

void PaintPlan(QImage& target, const THallPlan& plan)
{
    {
        QPainter painter(&target);
        displays::DrawPlanFrame(painter, plan, ColorFromBGR(kFrameBGR));
    }
    THallCanvas canvas;
    canvas.Image = &target;
    plan.DrawSeats(canvas, false, kCircleRadius);
}

QRect SeatCircleRect(const THallPlan& plan, int seat)
{
    // An out-of-range seat gives an empty rectangle.
    if (seat < 0 || seat >= plan.SeatCount)
        return {};
    const TZone& z = plan.Seats[static_cast<std::size_t>(seat)];
    // The sum of points 0 and 2 is converted to the screen first, then halved with integer
    // division.
    const int cx = plan.PlanToScreen((double(z.Points[0].x()) + z.Points[2].x())) / 2;
    const int cy = plan.PlanToScreen((double(z.Points[0].y()) + z.Points[2].y())) / 2;
    // The radius is one plan unit past the circle plus two pixels, and the square, 2r+1 wide, is
    // centred on the centre pixel.
    const int r = plan.PlanToScreen(kCircleRadius + 1) + 2;
    return {cx - r, cy - r, 2 * r + 1, 2 * r + 1};
}

} // namespace rudivi::chairman
