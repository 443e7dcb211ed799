/*
 * Checks the hall plan model, starting with reading a plan from ini lines, from text with any line
 * ends and from files. It also covers refusing unreadable numbers by their key and saving a plan
 * back unchanged. Other tests cover the plan-to-screen scale with its half-to-even rounding, and
 * the hit tests that find the seat, corner or edge under a screen point. The rest cover drawing
 * seats, tints and microphone circles onto a THallCanvas image, and loading hall pictures of
 * several kinds. Most tests build a THallPlan directly, set SeatCount and the Seats they use, then
 * read results back from the plan's fields or from image pixels.
 */
#include "runtime/hallplan.h"

#include "runtime/numbers.h"
#include "widget_app.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <climits>

using namespace rudivi;

namespace {

// Builds a seat whose four corners run clockwise on screen from top-left, with every other field
// at its default; the hit tests below rely on this corner order for their edge and corner numbers.
TZone Box(int left, int top, int right, int bottom)
{
    TZone z;
    z.Points = {QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom)};
    return z;
}

// Two seats side by side, the second special; rostrum 1, chairman 0.
QStringList TwoSeatPlan()
{
    // Seat keys carry the seat index and, for corners, the corner index. Seat 0 spans (10, 10) to
    // (50, 40) and seat 1 spans (100, 100) to (140, 130); the bounds checks below are built from
    // these corners.
    return {u"[Места]"_qs, u"Количество=2"_qs,
            u"X-0-0=10"_qs, u"Y-0-0=10"_qs, u"X-0-1=50"_qs, u"Y-0-1=10"_qs,
            u"X-0-2=50"_qs, u"Y-0-2=40"_qs, u"X-0-3=10"_qs, u"Y-0-3=40"_qs,
            u"M-0=7"_qs, u"R-0=Место 1"_qs, u"A-0=10.77.0.100"_qs, u"S-0=0"_qs, u"C-0=2"_qs, u"P-0=5"_qs,
            u"X-1-0=100"_qs, u"Y-1-0=100"_qs, u"X-1-1=140"_qs, u"Y-1-1=100"_qs,
            u"X-1-2=140"_qs, u"Y-1-2=130"_qs, u"X-1-3=100"_qs, u"Y-1-3=130"_qs,
            u"M-1=0"_qs, u"R-1=Трибуна"_qs, u"A-1=10.77.0.101"_qs, u"S-1=1"_qs, u"C-1=0"_qs, u"P-1=0"_qs,
            u"[Зал]"_qs, u"Трибуна=1"_qs, u"Председатель=0"_qs};
}

// ShowSpecial is set before loading because the hall bounds computed during loading leave out
// special seats when it is off, as the hidden-seat test shows.
THallPlan LoadFrom(QStringList lines, bool showSpecial = true)
{
    THallPlan plan;
    plan.ShowSpecial = showSpecial;
    TMyIniFile ini(&lines);
    plan.LoadHallLayout(ini);
    return plan;
}

// Uses Format_RGB888 so two white surfaces of the same size compare equal pixel for pixel, which
// lets a test check that nothing was drawn.
QImage WhiteSurface(int w = 200, int h = 200)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::white);
    return image;
}

} // namespace

TEST(HallPlan, LoadingFillsTheTableAndResetsEverySeatsState)
{
    QStringList lines = TwoSeatPlan();
    TMyIniFile ini(&lines);
    THallPlan plan;
    // Every slot of the table gets stale state first, so the checks below show that loading resets
    // the loaded seats rather than merely finding defaults.
    for (TZone& z : plan.Seats) {
        z.Card = 77;
        z.Vote = vtPositive;
        z.MicState = msOn;
        z.Call = true;
        z.SchemaRem = u"old"_qs;
        z.Color = 0x123456;
    }
    plan.LoadHallLayout(ini);
    ASSERT_EQ(plan.SeatCount, 2);
    for (int i = 0; i < 2; ++i) {
        const TZone& z = plan.Seats[static_cast<std::size_t>(i)];
        EXPECT_EQ(z.Card, -1);
        EXPECT_EQ(z.Vote, vtNone);
        EXPECT_EQ(z.MicState, msAbsent);
        EXPECT_FALSE(z.Call);
        EXPECT_TRUE(z.SchemaRem.isEmpty());
        EXPECT_EQ(z.Color, kSeatColorOrange);
    }
    const TZone& first = plan.Seats[0];
    EXPECT_EQ(first.Points[2], QPoint(50, 40));
    EXPECT_EQ(first.Mic, 7);
    EXPECT_EQ(first.Rem, u"Место 1"_qs);
    EXPECT_EQ(first.IP, u"10.77.0.100"_qs);
    EXPECT_EQ(first.Camera, 2);
    EXPECT_EQ(first.Preset, 5);
    EXPECT_TRUE(plan.Seats[1].Special);
    EXPECT_EQ(plan.RostrumSeat(), 1);
    EXPECT_EQ(plan.ChairmanSeat(), 0);
    // The bounds are the extremes of both seats' corners: left and top from seat 0's (10, 10),
    // right and bottom from seat 1's (140, 130).
    EXPECT_EQ(plan.HallBounds, (TRect{10, 10, 140, 130}));
}

TEST(HallPlan, HiddenSpecialSeatsAreNeitherInTheBoundsNorDrawn)
{
    // With special seats hidden, seat 1 is left out, so the bounds shrink to seat 0 alone and
    // drawing seat 1 leaves the surface exactly as white as a fresh one.
    THallPlan plan = LoadFrom(TwoSeatPlan(), false);
    EXPECT_EQ(plan.HallBounds, (TRect{10, 10, 50, 40}));
    QImage image = WhiteSurface();
    THallCanvas canvas;
    canvas.Image = &image;
    plan.DrawSeat(1, -1, canvas, false, 5);
    EXPECT_EQ(image, WhiteSurface());
}

TEST(HallPlan, AnEmptyOrMissingPlanGivesAnEmptyTable)
{
    QTemporaryDir dir;
    THallPlan plan;
    // A stale count shows that loading a missing file clears the table and puts the bounds back to
    // the empty sentinel; the check after it shows the file is not created.
    plan.SeatCount = 5;
    plan.LoadHallFile(dir.filePath(u"missing.pln"_qs));
    EXPECT_EQ(plan.SeatCount, 0);
    EXPECT_EQ(plan.HallBounds, (TRect{INT_MAX, INT_MAX, INT_MIN, INT_MIN}));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"missing.pln"_qs)));
}

TEST(HallPlan, MoreThanTheTableHoldsLoadsTheFirst200)
{
    // The count 250 is clamped to the table size, so the key for seat 199 is still read while the
    // key for seat 200 is ignored.
    QStringList lines{u"[Места]"_qs, u"Количество=250"_qs, u"R-199=last"_qs, u"R-200=beyond"_qs};
    THallPlan plan = LoadFrom(lines);
    EXPECT_EQ(plan.SeatCount, kMaxSeats);
    EXPECT_EQ(plan.Seats[199].Rem, u"last"_qs);
}

// The plan text as each program gets it: the same plan whatever its line ends.
TEST(HallPlanText, EveryLineEndGivesTheSamePlan)
{
    const QStringList lines = TwoSeatPlan();
    // The variants are CRLF, LF with and without a trailing line end, bare CR, and CRLF followed
    // by a stray LF; each must read to the same two seats.
    const QString crlf = lines.join(u"\r\n"_qs) + u"\r\n"_qs;
    for (const QString& text : {crlf, lines.join(u"\n"_qs) + u"\n"_qs, lines.join(u"\n"_qs), lines.join(u"\r"_qs),
                                lines.join(u"\r\n"_qs), lines.join(u"\r\n"_qs) + u"\n"_qs}) {
        // Shows the tail of the text with its line ends made visible, so a failure names the
        // variant that broke.
        SCOPED_TRACE(QString(text).replace(u'\r', u"<CR>"_qs).replace(u'\n', u"<LF>"_qs).right(60).toStdString());
        THallPlan plan;
        // LoadHallText returns an empty string on success and a problem text otherwise.
        EXPECT_EQ(plan.LoadHallText(text), QString());
        ASSERT_EQ(plan.SeatCount, 2);
        EXPECT_EQ(plan.Seats[0].IP, u"10.77.0.100"_qs);
        EXPECT_EQ(plan.Seats[1].IP, u"10.77.0.101"_qs);
        EXPECT_EQ(plan.Seats[1].Rem, u"Трибуна"_qs);
        EXPECT_EQ(plan.Chairman, 0);
        EXPECT_EQ(plan.Rostrum, 1);
    }
    // HallPlanLines must give back exactly the source lines, with no empty last line left over
    // from a trailing line end.
    EXPECT_EQ(HallPlanLines(lines.join(u"\n"_qs)), lines);
    EXPECT_EQ(HallPlanLines(crlf), lines);
}

// Plans that do not read: each is refused naming its key, and the plan read
// before stays whole (the Server runs on with it, or with none).
TEST(HallPlanText, AnUnreadablePlanIsRefusedByItsKeyAndChangesNothing)
{
    const QString good = TwoSeatPlan().join(u"\r\n"_qs) + u"\r\n"_qs;
    struct Case {
        const char* what;
        QString text;
        QString key;
    };
    const QString head = u"[Места]\r\nКоличество=2\r\n"_qs;
    // 2147483657 is past INT_MAX (2147483647) and -2147483649 is below INT_MIN, so both corners
    // overflow a 32-bit int; the count and rostrum cases overflow the same way, and the cut texts
    // end on a key with no value or with a value that is not a number.
    const Case cases[] = {
        {"a corner past 32 bits", QString(good).replace(u"X-0-1=50"_qs, u"X-0-1=2147483657"_qs), u"X-0-1="_qs},
        {"a corner below 32 bits", head + u"Y-1-3=-2147483649\r\n"_qs, u"Y-1-3="_qs},
        {"a count past 32 bits", u"[Места]\r\nКоличество=4294967298\r\n"_qs, u"Количество="_qs},
        {"a negative count", u"[Места]\r\nКоличество=-3\r\nX-0-0=1\r\n"_qs, u"Количество=-3"_qs},
        {"a text cut after a key", head + u"X-0-0=10\r\nX-0-1="_qs, u"X-0-1="_qs},
        {"a text cut inside a number", head + u"M-1=1x"_qs, u"M-1="_qs},
        {"a rostrum past 32 bits", head + u"[Зал]\r\nТрибуна=99999999999\r\n"_qs, u"Трибуна="_qs},
        {"a count cut off", u"[Места]\nКоличество="_qs, u"Количество="_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        THallPlan plan;
        // The plan is first loaded from good text so the checks below can show that a refused text
        // leaves the earlier seats, names and rostrum in place.
        ASSERT_EQ(plan.LoadHallText(good), QString());
        const QString problem = plan.LoadHallText(c.text);
        EXPECT_TRUE(problem.contains(c.key)) << problem.toStdString();
        // Every problem text starts with the same prefix and names the offending key, with its
        // value where the value was read, as for the negative count.
        EXPECT_TRUE(problem.startsWith(u"план зала"_qs)) << problem.toStdString();
        ASSERT_EQ(plan.SeatCount, 2);
        EXPECT_EQ(plan.Seats[1].Rem, u"Трибуна"_qs);
        EXPECT_EQ(plan.Rostrum, 1);

        // A file of that text: refused with the same reason.
        QTemporaryDir dir;
        const QString file = dir.filePath(u"hall.pln"_qs);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // A UTF-8 byte order mark is written in front, so file loading is also exercised with a
        // leading mark and must still produce the same problem text.
        out.write(c.text.toUtf8().prepend("\xEF\xBB\xBF"));
        out.close();
        THallPlan fromFile;
        // Loading from a file reports the problem by throwing EConvertError instead of returning
        // it, and the fresh plan must stay at zero seats.
        try {
            fromFile.LoadHallFile(file);
            ADD_FAILURE() << "the file was read";
        } catch (const EConvertError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(problem)) << e.what();
        }
        EXPECT_EQ(fromFile.SeatCount, 0);
    }
}

TEST(HallPlan, RostrumAndChairmanOutsideTheTableNameNoSeatButAreKept)
{
    QStringList lines = TwoSeatPlan();
    // Rostrum 5 lies beyond the two loaded seats and chairman -1 lies below zero, so both seat
    // lookups return -1, yet saving must write both raw values back.
    lines.replace(lines.indexOf(u"Трибуна=1"_qs), u"Трибуна=5"_qs);
    lines.replace(lines.indexOf(u"Председатель=0"_qs), u"Председатель=-1"_qs);
    THallPlan plan = LoadFrom(lines);
    EXPECT_EQ(plan.RostrumSeat(), -1);
    EXPECT_EQ(plan.ChairmanSeat(), -1);
    QStringList saved;
    TMyIniFile ini(&saved);
    plan.SaveHallLayout(ini);
    ini.FlushIni();
    EXPECT_TRUE(saved.contains(u"Трибуна=5"_qs));
    EXPECT_TRUE(saved.contains(u"Председатель=-1"_qs));
}

TEST(HallPlan, SaveWritesThePartsKeyOrderAtTheEndAndReadsBackTheSame)
{
    // The target already holds a stale section under the seat section's name and an unrelated
    // section; saving must drop the stale key, keep the other section first and append the plan.
    QStringList lines{u"[Места]"_qs, u"stale=1"_qs, u"[Other]"_qs, u"keep=1"_qs};
    THallPlan plan = LoadFrom(TwoSeatPlan());
    {
        TMyIniFile ini(&lines);
        plan.SaveHallLayout(ini);
        EXPECT_FALSE(ini.FastWrite());
    }
    // Expected: the kept section and a blank line, then the plan in its own key order with a blank
    // line before the hall section and one at the very end.
    QStringList expected{u"[Other]"_qs, u"keep=1"_qs, u""_qs};
    for (const QString& l : TwoSeatPlan()) {
        if (l == u"[Зал]"_qs)
            expected.append(QString());
        expected.append(l);
    }
    expected.append(QString());
    EXPECT_EQ(lines, expected);

    // Reading the saved lines back must reproduce every loaded field of each seat.
    THallPlan back = LoadFrom(lines);
    ASSERT_EQ(back.SeatCount, plan.SeatCount);
    for (int i = 0; i < plan.SeatCount; ++i) {
        const TZone& a = plan.Seats[static_cast<std::size_t>(i)];
        const TZone& b = back.Seats[static_cast<std::size_t>(i)];
        EXPECT_EQ(a.Points, b.Points);
        EXPECT_EQ(a.Rem, b.Rem);
        EXPECT_EQ(a.IP, b.IP);
        EXPECT_EQ(a.Mic, b.Mic);
        EXPECT_EQ(a.Camera, b.Camera);
        EXPECT_EQ(a.Preset, b.Preset);
        EXPECT_EQ(a.Special, b.Special);
    }
}

TEST(HallPlan, ScaleRoundsHalvesToEven)
{
    THallPlan plan;
    plan.PlanScale = 0.75;
    // 101 × 0.75 = 75.75 rounds to 76, and 76 / 0.75 = 101.33 rounds back to 101; at scale 0.5,
    // 2.5 and -2.5 go to the even 2 and -2 while 3.5 goes to 4.
    EXPECT_EQ(plan.PlanToScreen(101), 76);
    EXPECT_EQ(plan.ScreenToPlan(76), 101);
    plan.PlanScale = 0.5;
    EXPECT_EQ(plan.PlanToScreen(5), 2);
    EXPECT_EQ(plan.PlanToScreen(7), 4);
    EXPECT_EQ(plan.PlanToScreen(-5), -2);
    plan.ResetPlanScale();
    EXPECT_EQ(plan.PointToScreen(QPoint(3, 4)), QPoint(3, 4));
}

TEST(HallPlan, SegmentSideTable)
{
    const QPoint a(0, 0), b(10, 0);
    struct Case {
        QPoint p1, p2, q;
        int side;
    };
    // On the edge from (0, 0) to (10, 0), a point one pixel above or below counts as on the
    // segment and two pixels away is off the line. Points on the line past either end are reported
    // by the end they pass, and the endpoints themselves are on the segment. The last case spans
    // the whole int range.
    const Case cases[] = {
        {a, b, {5, 0}, ssOnSegment},       {a, b, {5, 1}, ssOnSegment},   {a, b, {5, -1}, ssOnSegment},
        {a, b, {5, 2}, ssOffLine},         {a, b, {-3, 0}, ssBeforeStart}, {a, b, {13, 0}, ssBeyondEnd},
        {a, b, {0, 0}, ssOnSegment},       {a, b, {10, 0}, ssOnSegment},  {{0, 0}, {0, 10}, {1, 5}, ssOnSegment},
        {{0, 0}, {10, 10}, {5, 5}, ssOnSegment},
        // A zero-length edge: hit only within one pixel of its point.
        {{4, 4}, {4, 4}, {4, 4}, ssOnSegment}, {{4, 4}, {4, 4}, {5, 3}, ssOnSegment},
        {{4, 4}, {4, 4}, {6, 4}, ssOffLine},   {{4, 4}, {4, 4}, {100, -50}, ssOffLine},
        {{INT_MIN, 0}, {INT_MAX, 0}, {0, 0}, ssOnSegment},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SegmentSide(c.p1, c.p2, c.q), c.side)
            << c.p1.x() << "," << c.p1.y() << " " << c.p2.x() << "," << c.p2.y() << " q " << c.q.x() << "," << c.q.y();
    // PointOnSegment takes the point first and applies the same one-pixel tolerance.
    EXPECT_TRUE(PointOnSegment({5, 1}, a, b));
    EXPECT_FALSE(PointOnSegment({5, 2}, a, b));
}

TEST(HallPlan, HitTests)
{
    THallPlan plan;
    // SeatCount is set by hand, so only seats 0 to 2 take part in the hit tests.
    plan.SeatCount = 3;
    plan.Seats[0] = Box(0, 0, 40, 40);
    plan.Seats[1] = Box(20, 20, 60, 60); // overlaps seat 0
    plan.Seats[2] = Box(100, 100, 100, 100); // all four corners in one point
    plan.PlanScale = 0.5;
    // Screen point (15, 15) is plan (30, 30): inside both; the later seat wins.
    EXPECT_EQ(plan.SeatAtPoint(15, 15), 1);
    // Screen (5, 5) is plan (10, 10), inside seat 0 only; screen (40, 5) is plan (80, 10), right
    // of both boxes.
    EXPECT_EQ(plan.SeatAtPoint(5, 5), 0);
    EXPECT_EQ(plan.SeatAtPoint(40, 5), -1);
    // A box holds its left and top edges, not its right and bottom ones.
    plan.ResetPlanScale();
    EXPECT_EQ(plan.SeatAtPoint(0, 0), 0);
    // x 39 is the last column inside seat 0, whose right edge is at 40; (61, 59) lies right of
    // seat 1's edge at 60.
    EXPECT_EQ(plan.SeatAtPoint(39, 10), 0);
    EXPECT_EQ(plan.SeatAtPoint(61, 59), -1);

    int seat = 99;
    // Corner (20, 20) of seat 1 is within 3 of (21, 22); seat 0's corners are not.
    EXPECT_EQ(plan.CornerAt(21, 22, 3, seat), 0);
    // CornerAt returns the corner index and writes the seat index into its last argument.
    EXPECT_EQ(seat, 1);
    EXPECT_EQ(plan.CornerAt(23, 20, 3, seat), -1); // strictly closer than the tolerance
    // A miss also writes -1 into the seat argument, so no value from an earlier call survives.
    EXPECT_EQ(seat, -1);
    plan.Seats[1] = Box(40, 40, 80, 80); // now shares corner (40, 40) with seat 0
    EXPECT_EQ(plan.CornerAt(40, 40, 2, seat), 0);
    EXPECT_EQ(seat, 1); // the last seat of the table wins

    // EdgeAt numbers edges from 1. Edge k runs from corner k - 1 to corner k, and edge 4 closes
    // the outline from corner 3 back to corner 0. Point (20, 41) is one pixel below seat 0's
    // bottom edge at y 40.
    int c1 = -1, c2 = -1;
    EXPECT_EQ(plan.EdgeAt(20, 41, seat, c1, c2), 3); // bottom edge of seat 0: corner 2 to 3
    EXPECT_EQ(seat, 0);
    EXPECT_EQ(c1, 2);
    EXPECT_EQ(c2, 3);
    // (0, 20) lies on seat 0's left edge, the one that closes the outline.
    EXPECT_EQ(plan.EdgeAt(0, 20, seat, c1, c2), 4);
    EXPECT_EQ(c1, 3);
    EXPECT_EQ(c2, 0);
    // (20, 20) is inside seat 0 but 20 away from each of its edges, and seat 1 has moved to (40,
    // 40), so no edge is near.
    EXPECT_EQ(plan.EdgeAt(20, 20, seat, c1, c2), -1);
    // The collapsed seat 2 is hit at its point only, not all over the hall.
    EXPECT_EQ(plan.EdgeAt(101, 100, seat, c1, c2), 1);
    EXPECT_EQ(seat, 2);
    EXPECT_EQ(plan.EdgeAt(150, 10, seat, c1, c2), -1);
}

TEST(HallPlan, TintMixesAQuarterOfThePenIntoTheSeatOnly)
{
    THallPlan plan;
    plan.SeatCount = 1;
    plan.Seats[0] = Box(10, 10, 30, 30);
    // Outlines are off and the pen width is zero, so the pixel at the box centre shows only the
    // tint.
    plan.DrawOutlines = false;
    QImage image = WhiteSurface(50, 50);
    THallCanvas canvas;
    canvas.Image = &image;
    canvas.PenColor = QColor(100, 0, 255);
    canvas.PenWidth = 0;
    canvas.BrushSolid = false;
    plan.DrawSeatPolygon(canvas, 0, false);
    // 255 * 3 >> 2 = 191, plus 100 >> 2, 0 >> 2, 255 >> 2.
    EXPECT_EQ(image.pixelColor(20, 20), QColor(191 + 25, 191, 191 + 63));
    // (5, 5) and (40, 20) lie outside the box and must stay white, so the tint is confined to the
    // seat.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(40, 20), QColor(Qt::white));
}

TEST(HallPlan, InvalidateOnlyTouchesNoPixelOfTheTint)
{
    THallPlan plan;
    plan.SeatCount = 1;
    plan.Seats[0] = Box(10, 10, 30, 30);
    QImage image = WhiteSurface(50, 50);
    THallCanvas canvas;
    canvas.Image = &image;
    canvas.Offset = QPoint(100, 200);
    QRegion invalidated;
    canvas.Invalidate = [&](const QRegion& r) { invalidated += r; };
    canvas.BrushSolid = false;
    // Passing true only outlines the seat and reports the touched area through Invalidate, shifted
    // by the canvas Offset: plan box (10, 10)-(30, 30) becomes screen QRect(110, 210, 20, 20).
    plan.DrawSeatPolygon(canvas, 0, true);
    EXPECT_EQ(invalidated.boundingRect(), QRect(110, 210, 20, 20));
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::white)); // not tinted; only the outline is drawn
    invalidated = QRegion();
    // Corner 2 of the box is plan (30, 30), so the invalidated area must hold screen (130, 230)
    // and be at most 7 pixels wide.
    plan.InvalidateCorner(canvas, 0, 2);
    EXPECT_TRUE(invalidated.contains(QPoint(130, 230)));
    EXPECT_TRUE(invalidated.boundingRect().width() <= 7);
}

class HallPlanDrawing : public rudivi::testing::TWidgetTest {};

TEST_F(HallPlanDrawing, MicrophoneCircleByStateAndNoneWithoutAMicrophone)
{
    THallPlan plan;
    plan.SeatCount = 2;
    plan.Seats[0] = Box(10, 10, 50, 50);
    plan.Seats[1] = Box(110, 10, 150, 50);
    plan.Seats[0].Mic = 3;
    plan.Seats[0].MicState = msOn;
    plan.Seats[1].Mic = 0;
    QImage image = WhiteSurface();
    THallCanvas canvas;
    canvas.Image = &image;
    plan.DrawSeats(canvas, false, 6);
    EXPECT_EQ(image.pixelColor(30, 30), ColorFromBGR(kMicColorOn));
    // No microphone: the centre shows only the tint of the seat's colour.
    const QColor orange = ColorFromBGR(kSeatColorOrange);
    EXPECT_EQ(image.pixelColor(130, 30),
              QColor(191 + (orange.red() >> 2), 191 + (orange.green() >> 2), 191 + (orange.blue() >> 2)));
    // (180, 180) lies outside both seats and must stay white.
    EXPECT_EQ(image.pixelColor(180, 180), QColor(Qt::white));

    plan.Seats[0].MicState = msVote;
    plan.Seats[0].Color = 0x00FF0000; // blue in $00BBGGRR
    plan.TintSeats = false;
    image = WhiteSurface();
    plan.DrawSeats(canvas, false, 6);
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::blue)); // all seats drawn: the vote takes the seat's colour
}

TEST_F(HallPlanDrawing, ADisplaysOwnMicrophoneColours)
{
    THallPlan plan;
    plan.SeatCount = 1;
    plan.Seats[0] = Box(10, 10, 50, 50);
    plan.Seats[0].Mic = 1;
    plan.Seats[0].MicState = msOn;
    // MicColors replaces the built-in colour per state, and its values are in BGR order, as the
    // ColorFromBGR checks show.
    plan.MicColors[msOn] = 0x002762;
    plan.MicColors[msOff] = 0xCBF2F8;
    QImage image = WhiteSurface();
    THallCanvas canvas;
    canvas.Image = &image;
    plan.DrawSeats(canvas, false, 6);
    EXPECT_EQ(image.pixelColor(30, 30), ColorFromBGR(0x002762));
    plan.Seats[0].MicState = msOff;
    // DrawSeatMic redraws only the circle, so changing the state and redrawing one seat is enough
    // to see the second colour.
    plan.DrawSeatMic(0, canvas, 6);
    EXPECT_EQ(image.pixelColor(30, 30), ColorFromBGR(0xCBF2F8));
}

TEST_F(HallPlanDrawing, SingleSeatUsesTheGivenColourAndRestoresThePen)
{
    THallPlan plan;
    plan.SeatCount = 1;
    plan.Seats[0] = Box(10, 10, 50, 50);
    QImage image = WhiteSurface(80, 80);
    THallCanvas canvas;
    canvas.Image = &image;
    canvas.PenColor = QColor(1, 2, 3);
    plan.TintSeats = false;
    // The colour argument is in BGR order, so 0x0000FF draws a red outline through the top edge at
    // (30, 10); afterwards the pen colour is restored and the brush is left solid.
    plan.DrawSeat(0, 0x0000FF, canvas, false, 5); // red outline
    EXPECT_EQ(image.pixelColor(30, 10), QColor(Qt::red));
    EXPECT_EQ(canvas.PenColor, QColor(1, 2, 3));
    EXPECT_TRUE(canvas.BrushSolid);

    image = WhiteSurface(80, 80);
    plan.DrawSeat(0, -1, canvas, true, 5); // edit mode: own colour, number and corner squares
    EXPECT_EQ(image.pixelColor(30, 10), ColorFromBGR(kSeatColorOrange));
    EXPECT_NE(image.pixelColor(7, 7), QColor(Qt::white)); // the square around corner 0
    // The number is found by scanning the lower part of the box for any pixel with strong green
    // and little red, since the font decides exactly which pixels it covers.
    bool green = false;
    for (int y = 25; y < 50 && !green; ++y)
        for (int x = 18; x < 50 && !green; ++x)
            green = image.pixelColor(x, y).green() > 64 && image.pixelColor(x, y).red() < 64;
    EXPECT_TRUE(green) << "the seat number is written in green";
}

TEST_F(HallPlanDrawing, WildCornersFromAFileNeitherCrashNorHang)
{
    THallPlan plan;
    plan.SeatCount = 2;
    // Corners at the int extremes, a seat collapsed onto INT_MAX, a scale of 3 and INT_MAX
    // arguments push every coordinate computation toward overflow; the test only checks that
    // drawing and the hit tests return.
    plan.Seats[0].Points = {QPoint(INT_MIN, INT_MIN), QPoint(INT_MAX, INT_MIN), QPoint(INT_MAX, INT_MAX),
                            QPoint(INT_MIN, INT_MAX)};
    plan.Seats[0].Mic = 1;
    plan.Seats[1].Points = {QPoint(INT_MAX, 0), QPoint(INT_MAX, 0), QPoint(INT_MAX, 0), QPoint(INT_MAX, 0)};
    plan.PlanScale = 3.0;
    QImage image = WhiteSurface(40, 40);
    THallCanvas canvas;
    canvas.Image = &image;
    QRegion invalidated;
    canvas.Invalidate = [&](const QRegion& r) { invalidated += r; };
    plan.DrawSeats(canvas, true, INT_MAX);
    plan.DrawSeats(canvas, false, 5);
    plan.DrawSeatPolygon(canvas, 0, true);
    int seat = 0, c1 = 0, c2 = 0;
    plan.SeatAtPoint(0, 0);
    plan.CornerAt(0, 0, INT_MAX, seat);
    plan.EdgeAt(0, 0, seat, c1, c2);
    SUCCEED();
}

TEST(HallPicture, KindByTheFirstBytesAndAlways24Bits)
{
    QImage source(4, 3, QImage::Format_ARGB32);
    source.fill(QColor(10, 20, 30));
    // Each format is written to memory and read back through LoadBitmapFromStream, which must give
    // 24-bit RGB888, and through LoadGraphicFromStream.
    for (const char* format : {"BMP", "PNG", "JPEG"}) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(source.save(&out, format)) << format;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        // The device is left at offset 2, and the load still succeeds for every format, so the
        // result does not depend on the current position.
        in.seek(2);
        QImage bitmap;
        EXPECT_TRUE(LoadBitmapFromStream(bitmap, in)) << format;
        EXPECT_EQ(bitmap.size(), QSize(4, 3)) << format;
        EXPECT_EQ(bitmap.format(), QImage::Format_RGB888) << format;
        QImage picture;
        in.seek(0);
        EXPECT_TRUE(LoadGraphicFromStream(picture, in)) << format;
        EXPECT_EQ(picture.size(), QSize(4, 3)) << format;
    }
}

TEST(HallPicture, AnotherKindOrBrokenDataKeepsThePreviousPicture)
{
    QImage previous(2, 2, QImage::Format_ARGB32);
    previous.fill(Qt::red);
    // The inputs are a GIF header, a BMP header followed by broken data, a PNG signature cut to
    // two bytes, and empty data; each must be refused.
    for (const QByteArray& bytes : {QByteArray("GIF89a...."), QByteArray("BM broken"), QByteArray("\x89P", 2),
                                    QByteArray()}) {
        QImage bitmap = previous;
        QByteArray data = bytes;
        QBuffer in(&data);
        in.open(QIODevice::ReadOnly);
        EXPECT_FALSE(LoadBitmapFromStream(bitmap, in));
        // On refusal the old picture keeps its size and pixels, but the checks expect it converted
        // to RGB888 although it started as ARGB32.
        EXPECT_EQ(bitmap.size(), QSize(2, 2));
        EXPECT_EQ(bitmap.format(), QImage::Format_RGB888);
        EXPECT_EQ(bitmap.pixelColor(1, 1), QColor(Qt::red));
    }
    QImage none;
    // A missing file is refused, and an image that was null stays null.
    EXPECT_FALSE(LoadBitmapFromFile(none, u"/nonexistent/hall.bpl"_qs));
    EXPECT_TRUE(none.isNull());
}

TEST(DemoHall, The144SeatPlanRoundTripsByteForByte)
{
    // RUDIVI_SOURCE_DIR is joined to the literal at compile time and gives the folder holding the
    // demo data.
    const QString folder = QStringLiteral(RUDIVI_SOURCE_DIR "/testing/data/hall144/");
    QFile original(folder + u"hall144.plan"_qs);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();

    THallPlan plan;
    // The demo file is read with LoadHallFile and written again with SaveHallFile; the saved bytes
    // must equal the file's bytes, line ends and encoding included.
    plan.LoadHallFile(original.fileName());
    ASSERT_EQ(plan.SeatCount, 144);
    for (int i = 0; i < plan.SeatCount; ++i) {
        const TZone& z = plan.Seats[static_cast<std::size_t>(i)];
        // Seat i has an address ending in 100 + i and microphone i + 1.
        EXPECT_EQ(z.IP, u"10.77.0."_qs + QString::number(100 + i));
        EXPECT_EQ(z.Mic, i + 1);
        EXPECT_FALSE(z.Special);
    }
    EXPECT_EQ(plan.RostrumSeat(), 0);
    EXPECT_EQ(plan.ChairmanSeat(), 1);

    QTemporaryDir dir;
    const QString copy = dir.filePath(u"hall144.plan"_qs);
    plan.SaveHallFile(copy);
    QFile saved(copy);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes);

    QImage picture;
    ASSERT_TRUE(LoadBitmapFromFile(picture, folder + u"hall144.png"_qs));
    EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    // The hall picture must cover the whole hall bounds of the loaded plan, so every seat lies on
    // it.
    EXPECT_TRUE(picture.rect().contains(QRect(QPoint(plan.HallBounds.Left, plan.HallBounds.Top),
                                              QPoint(plan.HallBounds.Right, plan.HallBounds.Bottom))));
}
