// The glass pane: the gradient coefficients, the transparency's percent and
// byte, the rebuild over a backdrop the test gives, and the control's
// setters, lock and empty size.
#include "displays/chairman/app/glass_pane.h"
#include "displays/chairman/glass_pane_logic.h"

#include "display/test_display.h"
#include "runtime/numbers.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

namespace rudivi::chairman {
namespace {

TEST(ChairGlassGradient, AngleZeroRunsFromTheStartAtTheLeftToTheEndAtTheRightInEveryRow)
{
    // The arguments are the start value 10, the end value 210, angle 0, and a 100 × 50 area. The
    // step per pixel is (210 - 10) / 100 = 2, so a row reaches 210, and dy of -200 returns it to
    // 10.
    const TGradient g = GradientCoefficients(10, 210, 0, 100, 50);
    EXPECT_DOUBLE_EQ(g.q, 10);
    EXPECT_DOUBLE_EQ(g.dx, 2);
    EXPECT_DOUBLE_EQ(g.dy, -200); // back to the start for the next row
}

TEST(ChairGlassGradient, AngleHundredEightyIsTheMirrorImage)
{
    // At 180 degrees the run starts from the end value 210, steps by -2, and each new row adds 200
    // back.
    const TGradient g = GradientCoefficients(10, 210, 180, 100, 50);
    EXPECT_NEAR(g.q, 210, 1e-9);
    EXPECT_NEAR(g.dx, -2, 1e-9);
    EXPECT_NEAR(g.dy, 200, 1e-9);
}

TEST(ChairGlassGradient, AngleNinetyRunsFromTheBottomRowToTheTop)
{
    // t = 90: q = U + H (V - U) / H = V, no change along a row.
    const TGradient g = GradientCoefficients(0, 100, 90, 40, 20);
    EXPECT_NEAR(g.q, 0, 1e-9);
    EXPECT_NEAR(g.dx, 0, 1e-9);
    // Along a row nothing changes; each row steps by (100 - 0) / 20 rows = 5.
    EXPECT_NEAR(g.dy, 5, 1e-9);
}

// One percent row: the percent set, the byte it is stored as, and the percent read back from that
// byte.
struct TPercentCase {
    int percent;
    int byte;
    int back;
};

class PercentTable : public ::testing::TestWithParam<TPercentCase> {};

TEST_P(PercentTable, StoredHalfToEvenInIntegersAndReadBack)
{
    const TPercentCase& c = GetParam();
    EXPECT_EQ(PercentToByte(c.percent), c.byte);
    EXPECT_EQ(ByteToPercent(static_cast<std::uint8_t>(c.byte)), c.back);
}

// 50 x 2.55 in floating point is 127.49..., which would give 127; the
// integer form gives the 128 the pane must store.
INSTANTIATE_TEST_SUITE_P(ChairGlass, PercentTable,
                         ::testing::Values(TPercentCase{0, 0, 0}, TPercentCase{20, 51, 20}, TPercentCase{50, 128, 50},
                                           TPercentCase{51, 130, 51}, TPercentCase{10, 26, 10},
                                           TPercentCase{100, 255, 100}));

QImage Backdrop(int w, int h, QRgb colour)
{
    // The backdrop is fully opaque, so any backdrop colour in the output comes from the pane's mix
    // alone.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(ChairGlassRebuild, OpaqueColourAtAngleZeroIsAStraightBlendInEveryRowAndHidesTheBackdrop)
{
    TGlassParams p;
    p.Transparent1 = p.Transparent2 = 0;
    p.ColorAngle = 0;
    p.ColorBegin = 0x000000;  // black
    p.ColorEnd = 0x0000C8;    // red 200 ($00BBGGRR)
    // The noise source always returns 0, so with zero transparency each pixel is the gradient
    // alone. Red runs 0 to 200 over 100 columns in steps of 2, and the green backdrop never shows.
    const QImage out = RebuildGlass(Backdrop(100, 7, qRgb(0, 255, 0)), p, [](int) { return 0; });
    ASSERT_EQ(out.size(), QSize(100, 7));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(out.pixel(x, y), qRgb(RoundHalfEvenToInt(2.0 * x), 0, 0)) << x << "," << y;
}

TEST(ChairGlassRebuild, FullTransparencyShowsTheBackdrop)
{
    TGlassParams p;
    p.Transparent1 = p.Transparent2 = 255;
    const QImage out = RebuildGlass(Backdrop(30, 10, qRgb(12, 34, 56)), p, {});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(out.pixel(x, y), qRgb(12, 34, 56));
}

TEST(ChairGlassRebuild, HalfTransparencyMixesColourAndBackdropByTheFormula)
{
    TGlassParams p;
    p.Transparent1 = p.Transparent2 = 128;
    p.ColorBegin = p.ColorEnd = 0xC86432; // red 50, green 100, blue 200
    const QImage out = RebuildGlass(Backdrop(4, 4, qRgb(200, 0, 255)), p, {});
    // The colour keeps its share of (256 - 128) / 256, and the backdrop gets (128 + 1) / 256, each
    // truncated. For red: 6400 / 256 = 25 plus 25800 / 256 = 100, giving 125.
    const auto mix = [](int colour, int screen) { return (colour * 128) / 256 + (129 * screen) / 256; };
    EXPECT_EQ(out.pixel(2, 2), qRgb(mix(50, 200), mix(100, 0), mix(200, 255)));
}

TEST(ChairGlassRebuild, TheNoiseComesFromTheInjectedSourceAndTheWeightIsKeptWithinRange)
{
    TGlassParams p;
    p.Transparent1 = p.Transparent2 = 10;
    p.Fluct = 40;
    p.ColorBegin = p.ColorEnd = 0x000000;
    int calls = 0;
    int asked = -1;
    // 10 - 39 - 20 < 0: the weight is 0, only the colour shows.
    const QImage out = RebuildGlass(Backdrop(5, 3, qRgb(255, 255, 255)), p, [&](int n) {
        ++calls;
        asked = n;
        return n - 1;
    });
    // The source is called once for each of the 5 × 3 pixels, each time with the Fluct value 40.
    EXPECT_EQ(calls, 15);
    EXPECT_EQ(asked, 40);
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(ChairGlassRebuild, AnEmptyBackdropGivesNoPicture)
{
    EXPECT_TRUE(RebuildGlass(QImage(), TGlassParams{}, {}).isNull());
    // A null image and a backdrop of zero width both give a null result.
    EXPECT_TRUE(RebuildGlass(Backdrop(0, 5, 0), TGlassParams{}, {}).isNull());
}

class ChairGlassPane : public rudivi::testing::TDisplayTest {};

TEST_F(ChairGlassPane, TheDefaultsAndTheSetters)
{
    TGlassPane pane;
    // Colours are stored in $00BBGGRR form, so 0x00FFFF is yellow and 0x0000FF is red.
    EXPECT_EQ(pane.size(), QSize(160, 120));
    EXPECT_EQ(pane.TransparentBegin(), 0);
    EXPECT_EQ(pane.TransparentEnd(), 100);
    EXPECT_EQ(pane.ColorBegin(), 0x00FFFFu);
    EXPECT_EQ(pane.ColorEnd(), 0x0000FFu);
    EXPECT_EQ(pane.ColorAngle(), 90);
    pane.SetTransparentBegin(150);
    // 150 is outside 0–100 and is ignored, so the begin value stays 0.
    EXPECT_EQ(pane.TransparentBegin(), 0);
    pane.SetTransparentEnd(50);
    // 50% is stored as byte 128, matching the percent table.
    EXPECT_EQ(pane.TransparentByte2(), 128);
    EXPECT_EQ(pane.TransparentEnd(), 50);
    // 51 after 20: compared as bytes, so it is taken.
    pane.SetTransparentBegin(20);
    pane.SetTransparentBegin(51);
    EXPECT_EQ(pane.TransparentByte1(), 130);
    // Out-of-range values are ignored: the angle stays 90 and the fluctuation stays 0.
    pane.SetColorAngle(361);
    EXPECT_EQ(pane.ColorAngle(), 90);
    pane.SetFluctuation(101);
    EXPECT_EQ(pane.Fluctuation(), 0);
}

TEST_F(ChairGlassPane, TheBackdropComesFromTheProviderForTheRectangleMovedByTheDeltas)
{
    QWidget parent;
    parent.resize(400, 300);
    TGlassPane pane(&parent);
    pane.setGeometry(20, 30, 50, 40);
    pane.SetDeltaX(5);
    pane.SetDeltaY(-7);
    pane.SetTransparentBegin(100);
    pane.SetTransparentEnd(100);
    QRect asked;
    pane.SetBackdrop([&](const QRect& r) {
        asked = r;
        return Backdrop(r.width(), r.height(), qRgb(9, 99, 199));
    });
    const QImage shot = pane.grab().toImage();
    // The provider is asked for the pane's own rectangle shifted by the deltas: (20 + 5, 30 - 7) =
    // (25, 23), at the same 50 × 40 size.
    EXPECT_EQ(asked, QRect(25, 23, 50, 40));
    EXPECT_EQ(shot.pixel(10, 10), qRgb(9, 99, 199));
}

TEST_F(ChairGlassPane, LockedKeepsTheLastPictureWhenTheBackdropChanges)
{
    TGlassPane pane;
    pane.resize(20, 10);
    pane.SetTransparentBegin(100);
    pane.SetTransparentEnd(100);
    QRgb under = qRgb(10, 20, 30);
    pane.SetBackdrop([&](const QRect& r) { return Backdrop(r.width(), r.height(), under); });
    EXPECT_EQ(pane.grab().toImage().pixel(5, 5), qRgb(10, 20, 30));
    pane.SetLocked(true);
    under = qRgb(200, 100, 0);
    // While the pane is locked, the changed backdrop is not fetched again, so the old pixel stays.
    EXPECT_EQ(pane.grab().toImage().pixel(5, 5), qRgb(10, 20, 30));
    pane.SetLocked(false);
    EXPECT_EQ(pane.grab().toImage().pixel(5, 5), qRgb(200, 100, 0));
}

TEST_F(ChairGlassPane, TheChairmansOpaquePanesNeverShowTheBackdrop)
{
    TGlassPane pane;
    pane.resize(268, 248);
    pane.SetColorBegin(0xCBF2F8);
    pane.SetColorEnd(0xB8DBE7);
    pane.SetTransparentEnd(0);
    pane.SetColorAngle(0);
    pane.SetBackdrop([](const QRect& r) { return Backdrop(r.width(), r.height(), qRgb(255, 0, 255)); });
    const QImage shot = pane.grab().toImage();
    // Column 0 holds the begin colour exactly. The last column, 267 of 268, reaches the end colour
    // only within one step, hence the tolerance.
    EXPECT_EQ(shot.pixelColor(0, 100), ColorFromBGR(0xCBF2F8));
    const QColor right = shot.pixelColor(267, 100);
    EXPECT_NEAR(right.red(), 0xE7, 1);
    EXPECT_NEAR(right.green(), 0xDB, 1);
    EXPECT_NEAR(right.blue(), 0xB8, 1);
}

TEST_F(ChairGlassPane, APaneWithoutWidthOrHeightPaintsNothing)
{
    QWidget parent;
    parent.resize(100, 100);
    TGlassPane pane(&parent);
    pane.setGeometry(10, 10, 0, 30);
    int painted = 0;
    pane.OnPaint = [&] { ++painted; };
    pane.SetBackdrop([](const QRect&) { return QImage(); });
    pane.Rebuild();
    // Rebuilding a zero-width pane leaves the bitmap null, and painting the parent never calls
    // OnPaint.
    EXPECT_TRUE(pane.Bitmap().isNull());
    parent.grab();
    EXPECT_EQ(painted, 0);
}

TEST_F(ChairGlassPane, TheDefaultBackdropIsTheParentsBackground)
{
    QWidget parent;
    parent.resize(200, 200);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(1, 2, 3));
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    TGlassPane pane(&parent);
    pane.setGeometry(10, 10, 50, 50);
    pane.SetTransparentBegin(100);
    pane.SetTransparentEnd(100);
    const QImage shot = parent.grab().toImage();
    // With no provider set, the fully transparent pane shows the parent's palette window colour at
    // (30, 30), a point inside the pane.
    EXPECT_EQ(shot.pixel(30, 30), qRgb(1, 2, 3));
}

} // namespace
} // namespace rudivi::chairman
