// The displays' plan helpers: one microphone circle redrawn, the hall's
// bounds widened and moved to the origin, a plan rectangle on the screen.
#include "runtime/hallplan.h"

#include "runtime/numbers.h"

#include <gtest/gtest.h>

#include <QImage>

#include <climits>

namespace rudivi {
namespace {

// Builds a rectangular seat with corners clockwise from top-left and the given microphone state
// and number; other fields keep their defaults.
TZone Seat(int left, int top, int right, int bottom, TMicState state, int mic = 1)
{
    TZone z;
    z.Points = {QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom)};
    z.MicState = state;
    z.Mic = mic;
    return z;
}

// Draws one seat's microphone circle on a white 200 × 200 image with a known pen and brush, and
// checks that the pen comes back unchanged. It returns the pixel at the midpoint of corners 0 and
// 2, the centre of the box.
QColor CircleColour(const THallPlan& plan, int seat, const QColor& brush = Qt::blue)
{
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    THallCanvas canvas;
    canvas.Image = &image;
    canvas.PenColor = QColor(10, 20, 30);
    canvas.BrushColor = brush;
    plan.DrawSeatMic(seat, canvas, 7);
    EXPECT_EQ(canvas.PenColor, QColor(10, 20, 30)) << "the pen colour is put back";
    const TZone& z = plan.Seats[std::size_t(seat)];
    return image.pixelColor((z.Points[0] + z.Points[2]) / 2);
}

TEST(DrawSeatMic, BrushByMicrophoneState)
{
    THallPlan plan;
    // States without their own colour leave the circle in the brush the caller set, blue here;
    // msOn with microphone 0 still gets a circle.
    const struct {
        TMicState state;
        int mic;
        QColor colour;
    } cases[] = {
        {msOn, 1, ColorFromBGR(kMicColorOn)},
        {msOff, 1, ColorFromBGR(kMicColorOff)},
        {msRequest, 1, ColorFromBGR(kMicColorRequest)},
        {msAbsent, 1, ColorFromBGR(kMicColorAbsent)},
        {msNoRequest, 1, Qt::blue}, // the brush as it was
        {msVote, 1, Qt::blue},
        {msOn, 0, ColorFromBGR(kMicColorOn)}, // drawn also without a microphone
    };
    for (const auto& c : cases) {
        plan.Seats[0] = Seat(40, 40, 80, 80, c.state, c.mic);
        plan.SeatCount = 1;
        EXPECT_EQ(CircleColour(plan, 0), c.colour) << int(c.state) << " mic " << c.mic;
    }
}

TEST(DrawSeatMic, HiddenSpecialSeatAndSeatsOutsideTheTable)
{
    THallPlan plan;
    plan.Seats[0] = Seat(40, 40, 80, 80, msOn);
    plan.Seats[0].Special = true;
    plan.SeatCount = 1;
    // A special seat is drawn only while ShowSpecial is on; while it is hidden the centre stays
    // white.
    plan.ShowSpecial = false;
    EXPECT_EQ(CircleColour(plan, 0), QColor(Qt::white));
    plan.ShowSpecial = true;
    EXPECT_EQ(CircleColour(plan, 0), ColorFromBGR(kMicColorOn));
    QImage image(10, 10, QImage::Format_RGB32);
    THallCanvas canvas;
    canvas.Image = &image;
    // Index -1, index 1 past SeatCount and kMaxSeats past the table must each return without
    // drawing; the test only requires that they do not crash.
    plan.DrawSeatMic(-1, canvas, 7);
    plan.DrawSeatMic(1, canvas, 7);
    plan.DrawSeatMic(kMaxSeats, canvas, 7);
}

TEST(HallBounds, WidenAndMoveToOrigin)
{
    THallPlan plan;
    plan.Seats[0] = Seat(100, 50, 150, 90, msOff);
    plan.Seats[1] = Seat(250, 200, 300, 250, msOff);
    plan.SeatCount = 2;
    plan.HallBounds = {100, 50, 300, 250};
    // Widening by 20 pushes each side out, so {100, 50, 300, 250} becomes {80, 30, 320, 270}.
    // Moving to the origin then subtracts (80, 30) from the bounds and every seat corner. Seat 0's
    // (100, 50) becomes (20, 20) and seat 1's (300, 250) becomes (220, 220).
    plan.WidenHallBounds(20);
    EXPECT_EQ(plan.HallBounds, (TRect{80, 30, 320, 270}));
    plan.MoveHallToOrigin();
    EXPECT_EQ(plan.HallBounds, (TRect{0, 0, 240, 240}));
    EXPECT_EQ(plan.Seats[0].Points[0], QPoint(20, 20));
    EXPECT_EQ(plan.Seats[1].Points[2], QPoint(220, 220));
}

TEST(HallBounds, EmptySentinelStaysAsItIs)
{
    THallPlan plan;
    plan.Seats[0] = Seat(10, 10, 20, 20, msOff);
    plan.SeatCount = 1;
    // A fresh plan's bounds hold the empty sentinel, left and top at INT_MAX and right and bottom
    // at INT_MIN. Widening and moving must leave both the sentinel and the seats unchanged, and
    // its screen rectangle is null.
    const TRect sentinel{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    ASSERT_EQ(plan.HallBounds, sentinel);
    EXPECT_TRUE(plan.HallBoundsEmpty());
    plan.WidenHallBounds(20);
    plan.MoveHallToOrigin();
    EXPECT_EQ(plan.HallBounds, sentinel);
    EXPECT_EQ(plan.Seats[0].Points[0], QPoint(10, 10));
    EXPECT_TRUE(plan.PlanRectToScreen(plan.HallBounds).isNull());
}

TEST(HallBounds, PlanRectToScreenRoundsEachCoordinate)
{
    THallPlan plan;
    plan.PlanScale = 0.5;
    // Each coordinate is scaled and rounded half to even: 241 × 0.5 = 120.5 gives 120 and 101 ×
    // 0.5 = 50.5 gives 50; at scale 1.5 every product is exact.
    EXPECT_EQ(plan.PlanRectToScreen({0, 0, 241, 101}), QRect(QPoint(0, 0), QPoint(120, 50)));
    plan.PlanScale = 1.5;
    EXPECT_EQ(plan.PlanRectToScreen({10, 20, 30, 40}), QRect(QPoint(15, 30), QPoint(45, 60)));
}

} // namespace
} // namespace rudivi
