// The clock: the blur and the colour matrix as tables, the hands' angles,
// the scale, and the composed image read back pixel by pixel from the
// pictures the build draws.
#include "displays/chairman/clock.h"
#include "displays/chairman/clock_shadow.h"

#include "display/test_display.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>
#include <vector>

namespace rudivi::chairman {
namespace {

// One row of the lane table: the input values, the blur radius r, and the values expected after
// the blur.
struct TLaneCase {
    std::vector<int> in;
    int r;
    std::vector<int> out;
};

class BoxBlurLaneTable : public ::testing::TestWithParam<TLaneCase> {};

TEST_P(BoxBlurLaneTable, SumsTheWindowWithTheEdgesRepeatedAndTruncates)
{
    const TLaneCase& c = GetParam();
    // The table is written in ints for readability and narrowed to the bytes BoxBlurLane works on.
    std::vector<std::uint8_t> in(c.in.begin(), c.in.end());
    std::vector<std::uint8_t> out(in.size(), 0);
    BoxBlurLane(in.data(), out.data(), int(in.size()), 1, c.r);
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.out);
}

// Each output is the sum of the 2r+1 values centred on it, divided by 2r+1 and truncated. For the
// first row at index 1 that is (0 + 0 + 9) / 3 = 3. With r = 2, index 1 reads positions -1 to 3;
// position -1 repeats the first value, so (255 + 255 + 255 + 255 + 0) / 5 = 204.
INSTANTIATE_TEST_SUITE_P(ChairClock, BoxBlurLaneTable,
                         ::testing::Values(TLaneCase{{0, 0, 9, 0, 0}, 1, {0, 3, 3, 3, 0}},
                                           TLaneCase{{9, 0, 0}, 1, {6, 3, 0}},   // first pixel repeated
                                           TLaneCase{{0, 0, 10}, 1, {0, 3, 6}},  // last pixel repeated
                                           TLaneCase{{7, 8, 9}, 0, {7, 8, 9}},   // radius 0 copies
                                           TLaneCase{{255, 255, 255, 0, 0, 0, 0}, 2, {255, 204, 153, 102, 51, 0, 0}},
                                           TLaneCase{{1, 1}, 3, {1, 1}},         // window wider than the lane
                                           TLaneCase{{2, 0}, 1, {1, 0}}));       // 4 / 3 truncated

TEST(ChairClockShadow, TheBlurRunsOverEachByteOfAPixelSeparatelyAndBothDirections)
{
    QImage b(5, 5, QImage::Format_ARGB32);
    b.fill(Qt::transparent);
    b.setPixel(2, 2, qRgba(90, 180, 30, 255));
    QImage c = b.copy();
    // Worked through both passes: 90 → 30 → 10, 180 → 60 → 20, 30 → 10 → 3 and alpha 255 → 85 →
    // 28.
    BoxBlur(b, c, 1);
    // Each byte spreads to a 3 x 3 block at a ninth (truncated per pass: /3, /3).
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x)
            EXPECT_EQ(b.pixel(x, y), qRgba(10, 20, 3, 28)) << x << "," << y;
    // Both of these pixels lie two steps from the lit pixel on some axis, outside radius 1, so
    // they stay fully transparent.
    EXPECT_EQ(b.pixel(0, 0), 0u);
    EXPECT_EQ(b.pixel(4, 2), 0u);
}

// One matrix row: the shadow colour k, the opacity o, and the expected bottom-row offsets for red,
// green, blue and alpha.
struct TMatrixCase {
    std::uint32_t k;
    double o;
    double r, g, b, a;
};

class ShadowMatrixTable : public ::testing::TestWithParam<TMatrixCase> {};

TEST_P(ShadowMatrixTable, HalvesTheColoursAndMovesThemByTheColourAndTheAlphaByTheOpacity)
{
    const TMatrixCase& c = GetParam();
    const TColorMatrix m = ShadowMatrix(c.k, c.o);
    // Apart from the diagonal and the bottom row, every entry in the first four columns must be
    // zero, so no channel leaks into another.
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (i != j && i != 4) {
                EXPECT_EQ(m[i][j], 0) << i << j;
            }
        }
    }
    EXPECT_EQ(m[0][0], 0.5);
    EXPECT_EQ(m[1][1], 0.5);
    EXPECT_EQ(m[2][2], 0.5);
    EXPECT_EQ(m[3][3], 1);
    EXPECT_EQ(m[4][4], 1);
    // Row 4 holds the offsets added to each channel: one per colour taken from k, and one for
    // alpha taken from the opacity.
    EXPECT_DOUBLE_EQ(m[4][0], c.r);
    EXPECT_DOUBLE_EQ(m[4][1], c.g);
    EXPECT_DOUBLE_EQ(m[4][2], c.b);
    EXPECT_DOUBLE_EQ(m[4][3], c.a);
}

// Per the table, a colour byte of 0x00 gives an offset of -1, 0x7F gives 0 and 0xFF gives 1. The
// alpha offset is o - 1, so 0.5 gives -0.5 and 1 gives 0.
INSTANTIATE_TEST_SUITE_P(ChairClock, ShadowMatrixTable,
                         ::testing::Values(TMatrixCase{0, 0.9999, -1, -1, -1, 0.9999 - 1},
                                           TMatrixCase{0, 0.5, -1, -1, -1, -0.5},
                                           TMatrixCase{0x00FF7F00, 1, 1, 0, -1, 0}, // red 255 capped at 1
                                           TMatrixCase{0x00FFFFFF, 1, 1, 1, 1, 0}));

struct TPixelCase {
    QRgb in;
    std::uint32_t k;
    double o;
    QRgb out;
};

class ColorMatrixPixels : public ::testing::TestWithParam<TPixelCase> {};

TEST_P(ColorMatrixPixels, ClampsEachValueAndRoundsHalvesToEven)
{
    const TPixelCase& c = GetParam();
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, c.in);
    // The matrix is applied to a single pixel and the result read back, so each table row checks
    // the clamp on every channel.
    EXPECT_EQ(ApplyColorMatrix(image, ShadowMatrix(c.k, c.o)).pixel(0, 0), c.out);
}

// Traced for the first two rows: each colour of 200, 100 and 50 halves and then drops by a full
// 255, which goes negative and clamps to 0. Alpha 200 with opacity 0.6 becomes 200 - 102 = 98. In
// the white row, 100 / 2 + 255 = 305, which clamps to 255.
INSTANTIATE_TEST_SUITE_P(ChairClock, ColorMatrixPixels,
                         ::testing::Values(TPixelCase{qRgba(200, 100, 50, 200), 0, 1, qRgba(0, 0, 0, 200)},
                                           // alpha lowered by 0.4 x 255 = 102
                                           TPixelCase{qRgba(200, 100, 50, 200), 0, 0.6, qRgba(0, 0, 0, 98)},
                                           TPixelCase{qRgba(200, 100, 50, 100), 0, 0.5, qRgba(0, 0, 0, 0)},
                                           // white shadow: half the colour plus 1, clamped
                                           TPixelCase{qRgba(100, 0, 255, 255), 0x00FFFFFF, 1, qRgba(255, 255, 255, 255)},
                                           // 0x7F: no move, half the colour
                                           TPixelCase{qRgba(50, 52, 254, 10), 0x007F7F7F, 1, qRgba(25, 26, 127, 10)}));

QImage OpaqueSquare(int side)
{
    QImage p(side, side, QImage::Format_ARGB32);
    p.fill(qRgba(255, 255, 255, 255));
    return p;
}

TEST(ChairClockShadow, OpacityOneKeepsTheBlurredAlphaAndHalfLowersItByHalf)
{
    const QImage picture = OpaqueSquare(20);
    // kShadowKeepColor with opacity 1 gives the reference alpha. The two black shadows are then
    // compared against it pixel by pixel.
    const QImage kept = MakeShadow(picture, kShadowMargin, kShadowKeepColor, 1);
    const QImage full = MakeShadow(picture, kShadowMargin, 0, 1);
    const QImage half = MakeShadow(picture, kShadowMargin, 0, 0.5);
    // The shadow grows by twice the margin on each side, so a 20-pixel square becomes 20 + 4 ×
    // margin.
    ASSERT_EQ(kept.size(), QSize(20 + 4 * kShadowMargin, 20 + 4 * kShadowMargin));
    ASSERT_EQ(full.size(), kept.size());
    int blurred = 0;
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x) {
            const int a = qAlpha(kept.pixel(x, y));
            EXPECT_EQ(qAlpha(full.pixel(x, y)), a);
            EXPECT_EQ(qRed(full.pixel(x, y)), 0);
            // Opacity 0.5 lowers alpha by 127.5. The tiny nudge makes the .5 round downward: a =
            // 255 gives 127.4999 → 127. Negative results floor at 0, and the check allows a
            // difference of 1.
            const int lowered = std::max(0, int(std::lround(a - 127.5 - 0.0001)));
            EXPECT_NEAR(qAlpha(half.pixel(x, y)), lowered, 1) << x << "," << y;
            // Counts pixels that are neither clear nor opaque, which proves the blur produced a
            // gradient edge.
            blurred += a > 0 && a < 255;
        }
    EXPECT_GT(blurred, 0); // the edge is soft
    EXPECT_EQ(qAlpha(kept.pixel(kept.width() / 2, kept.height() / 2)), 255);
}

TEST(ChairClockShadow, ANullPictureHasNoShadow)
{
    EXPECT_TRUE(MakeShadow(QImage(), kShadowMargin, 0, 1).isNull());
}

TEST(ChairClock, AtHalfPastTwoTheHourHandStandsAt435AndTheMinuteHandAt180)
{
    // The hour angle is 14 × 30 + 30 × 0.5 = 435 and is not wrapped to 0–360. The minute angle is
    // 30 × 6 = 180, and 59 minutes gives 354. The minute of the day is 14 × 60 + 30 = 870.
    const THandAngles a = HandAngles(14, 30);
    EXPECT_DOUBLE_EQ(a.Hour, 435);
    EXPECT_DOUBLE_EQ(a.Minute, 180);
    EXPECT_DOUBLE_EQ(HandAngles(0, 0).Hour, 0);
    EXPECT_DOUBLE_EQ(HandAngles(23, 59).Minute, 354);
    EXPECT_EQ(MinuteOfDay(14, 30), 870);
}

TEST(ChairClock, AWindowSmallerThanTheFaceShrinksTheClock)
{
    // The face is 200 × 100 and the wanted scale 1.5. A 100-wide window allows 100 / 200 = 0.5,
    // and a 75-high window allows 75 / 100 = 0.75. The smallest of the three values wins, which is
    // 0.5 when both axes are tight.
    EXPECT_DOUBLE_EQ(ClockScale({200, 100}, 1.5, {1000, 1000}), 1.5);
    EXPECT_DOUBLE_EQ(ClockScale({200, 100}, 1.5, {100, 1000}), 0.5);
    EXPECT_DOUBLE_EQ(ClockScale({200, 100}, 1.5, {1000, 75}), 0.75);
    EXPECT_DOUBLE_EQ(ClockScale({200, 100}, 1.5, {100, 75}), 0.5);
}

class ChairClockPictures : public rudivi::testing::TDisplayTest {};

QColor At(const QImage& image, QPointF p)
{
    // Rounds the sample point to the nearest pixel before reading it.
    return image.pixelColor(int(std::lround(p.x())), int(std::lround(p.y())));
}

bool Dark(const QColor& c)
{
    return c.lightness() < 80;
}

TEST_F(ChairClockPictures, TheComposedClockShowsBothHandsWhereTheTimeSays)
{
    // A 2000 × 2000 window is large enough that the wanted scale of 1.0 is kept.
    TAnalogClock clock(QStringLiteral(RUDIVI_CLOCK_DIR), QColor(0xE7, 0xDB, 0xB8), 1.0, {2000, 2000});
    ASSERT_TRUE(clock.Valid());
    EXPECT_DOUBLE_EQ(clock.Scale(), 1.0);
    ASSERT_TRUE(clock.ClockTick(14, 30));
    const QImage image = clock.Image();
    ASSERT_EQ(image.size(), clock.CanvasSize());
    const QPointF c = clock.Centre();
    // Turns a clockwise angle from 12 o'clock into a canvas point; y grows downward, hence the
    // minus. For example, 180 degrees at distance 60 lands 60 pixels straight below the centre.
    const auto along = [&](double degrees, double distance) {
        const double rad = degrees * std::numbers::pi / 180;
        return c + QPointF(distance * std::sin(rad), -distance * std::cos(rad));
    };
    // Minute hand straight down, hour hand 75 degrees past 12.
    EXPECT_TRUE(Dark(At(image, along(180, 60)))) << At(image, along(180, 60)).name().toStdString();
    EXPECT_TRUE(Dark(At(image, along(435, 40))));
    // Nothing dark straight up or to the left.
    EXPECT_FALSE(Dark(At(image, along(0, 60))));
    EXPECT_FALSE(Dark(At(image, along(270, 50))));
    // The corners show the window colour behind the round face.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0xE7, 0xDB, 0xB8));
    // The shadows were made once, with their margin.
    EXPECT_FALSE(clock.MinuteShadow().isNull());
    EXPECT_FALSE(clock.HourShadow().isNull());
    EXPECT_FALSE(clock.PinShadow().isNull());
}

TEST_F(ChairClockPictures, TheClockComposesOnlyWhenTheMinuteChanges)
{
    TAnalogClock clock(QStringLiteral(RUDIVI_CLOCK_DIR), Qt::white, 0.5, {2000, 2000});
    ASSERT_TRUE(clock.Valid());
    EXPECT_TRUE(clock.ClockTick(9, 5));
    // The second call at the same minute returns false because nothing new is composed; a new
    // minute returns true again.
    EXPECT_FALSE(clock.ClockTick(9, 5));
    EXPECT_TRUE(clock.ClockTick(9, 6));
    // The canvas size follows the 0.5 scale.
    EXPECT_EQ(clock.CanvasSize(), QSize(110, 110));
}

TEST_F(ChairClockPictures, WithoutTheFaceThereIsNoClockAndClockIniMissingGivesTheDefaults)
{
    QTemporaryDir empty;
    TAnalogClock clock(empty.path(), Qt::white, 1.0, {500, 500});
    // An empty folder has no face picture, so the clock is invalid, never composes, and its image
    // stays null.
    EXPECT_FALSE(clock.Valid());
    EXPECT_FALSE(clock.ClockTick(10, 0));
    EXPECT_TRUE(clock.Image().isNull());
    // Reading a clock.ini that does not exist still returns settings, filled with these defaults.
    const TClockSettings s = ReadClockSettings(empty.path() + QStringLiteral("/clock.ini"));
    EXPECT_EQ(s.ArrowH, 0);
    EXPECT_EQ(s.CenterY, 0);
    EXPECT_DOUBLE_EQ(s.Opacity, 0.9999);
}

TEST_F(ChairClockPictures, TheBuildWritesClockIniWithTheHandsOnTheFacesMiddle)
{
    const TClockSettings s = ReadClockSettings(QStringLiteral(RUDIVI_CLOCK_DIR "/clock.ini"));
    EXPECT_GT(s.ArrowH, s.ArrowM);
    EXPECT_GT(s.Opacity, 0);
    EXPECT_LE(s.Opacity, 1);
    const QImage face(QStringLiteral(RUDIVI_CLOCK_DIR "/background.png"));
    const QImage hour(QStringLiteral(RUDIVI_CLOCK_DIR "/arrowH.png"));
    ASSERT_FALSE(face.isNull());
    ASSERT_FALSE(hour.isNull());
    // The hour hand's offset plus its height must end inside the face and below its middle row.
    EXPECT_LT(s.ArrowH + hour.height(), face.height());
    EXPECT_GT(s.ArrowH + hour.height(), face.height() / 2.0);
}

} // namespace
} // namespace rudivi::chairman
