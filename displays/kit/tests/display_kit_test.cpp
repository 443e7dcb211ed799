// The display kit: pushed values, pushed texts, shades and monitors.
#include "displays/kit/display_colors.h"
#include "displays/kit/display_texts.h"
#include "displays/kit/forms/screen_placement.h"
#include "displays/kit/monitors.h"
#include "displays/kit/plan_picture.h"
#include "displays/kit/push_values.h"

#include "display/test_display.h"
#include "runtime/tests/plan_text_cases.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QWidget>

namespace rudivi::displays {
namespace {

using link::TVariant;

// Each integer kind reads as a number, a number reads as its text, a present Null reads as 0
// instead of the default, and indexes past the end or negative give the default.
TEST(PushValues, ValuePastTheEndGivesTheDefault)
{
    const link::TArrayOfVariant params{TVariant::Integer(7), TVariant::Byte(100), TVariant::Cardinal(4000000000u),
                                       TVariant::Boolean(true), TVariant::Text("abc"), TVariant::Null()};
    EXPECT_EQ(PushInt(params, 0), 7);
    EXPECT_EQ(PushInt(params, 1), 100);
    // 4000000000 is beyond int's range, so this Cardinal is read through PushInt64.
    EXPECT_EQ(PushInt64(params, 2), 4000000000LL);
    EXPECT_TRUE(PushBool(params, 3));
    EXPECT_EQ(PushText(params, 4), "abc");
    EXPECT_EQ(PushText(params, 1), "100");
    EXPECT_EQ(PushInt(params, 5, 9), 0); // a Null is there: it reads as 0
    EXPECT_EQ(PushInt(params, 6, 9), 9);
    EXPECT_EQ(PushInt(params, -1, 9), 9);
    EXPECT_TRUE(PushBool(params, 6, true));
    EXPECT_EQ(PushText(params, 6, "d"), "d");
    // Bytes have no default argument: a missing value gives an empty array.
    EXPECT_TRUE(PushBytes(params, 6).isEmpty());
}

// Only CR LF pairs are removed; a lone CR or LF stays, and spaces are trimmed at both ends.
TEST(PushedTexts, TrimAndCrLfPairsOnly)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"  a b  ", "a b"},
        {"a\r\nb", "ab"},
        {"a\nb", "a\nb"},
        {"a\rb", "a\rb"},
        {"\r\n a \r\n", "a"},
        {"a\r\r\nb", "a\rb"},
        {"", ""},
    };
    // Example: a, CR, CR, LF, b loses only its CR LF pair and becomes a, CR, b.
    for (const auto& c : cases)
        EXPECT_EQ(TrimPushedText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(PushedTexts, FirstBlankAndCaptionLines)
{
    EXPECT_EQ(FirstBlankToLineFeed(QStringLiteral("Иванов Иван Иванович")), QStringLiteral("Иванов\nИван Иванович"));
    EXPECT_EQ(FirstBlankToLineFeed(QStringLiteral("Иванов")), QStringLiteral("Иванов"));
    EXPECT_EQ(CaptionLine(QStringLiteral("A\n \nB"), 1), "A");
    EXPECT_EQ(CaptionLine(QStringLiteral("A\n \nB"), 2), " ");
    EXPECT_EQ(CaptionLine(QStringLiteral("A\n \nB"), 3), "B");
    EXPECT_EQ(CaptionLine(QStringLiteral("A\n \nB"), 4), "");
    EXPECT_EQ(CaptionLine(QStringLiteral("A"), 0), "");
}

// Hue, luminance and saturation run on a scale of 240, with red at hue 0, green 80 and blue 160;
// white, black and grey report hue 160 and saturation 0, and each value converts back to the same
// colour.
TEST(Shades, HueLuminanceSaturationRoundTrip)
{
    const struct {
        QColor color;
        THls hls;
    } cases[] = {
        {QColor(255, 0, 0), {0, 120, 240}},
        {QColor(0, 255, 0), {80, 120, 240}},
        {QColor(0, 0, 255), {160, 120, 240}},
        {QColor(255, 255, 255), {160, 240, 0}},
        {QColor(0, 0, 0), {160, 0, 0}},
        {QColor(127, 127, 127), {160, 120, 0}},
    };
    for (const auto& c : cases) {
        const THls hls = ColorToHls(c.color);
        EXPECT_EQ(hls.hue, c.hls.hue) << c.color.name().toStdString();
        EXPECT_EQ(hls.luminance, c.hls.luminance) << c.color.name().toStdString();
        EXPECT_EQ(hls.saturation, c.hls.saturation) << c.color.name().toStdString();
        EXPECT_EQ(HlsToColor(hls), c.color) << c.color.name().toStdString();
    }
}

// Highlight and shadow move luminance by the given steps; the conversion back to red, green and
// blue can be one step off, and large steps clamp at white and black.
TEST(Shades, HighlightAndShadowMoveLuminanceAndClamp)
{
    const QColor base(240, 240, 240);
    const QColor lighter = HighlightColor(base, 6);
    EXPECT_NEAR(ColorToHls(lighter).luminance, ColorToHls(base).luminance + 6, 1);
    EXPECT_GT(lighter.red(), base.red());
    const QColor darker = ShadowColor(QColor(200, 100, 50), 6);
    // The way back to red, green and blue rounds: within one step.
    EXPECT_NEAR(ColorToHls(darker).luminance, ColorToHls(QColor(200, 100, 50)).luminance - 6, 1);
    EXPECT_LT(darker.red(), 200);
    // 250 grey plus 50 steps passes the top of the scale and stays pure white.
    EXPECT_EQ(HighlightColor(QColor(250, 250, 250), 50), QColor(255, 255, 255));
    EXPECT_EQ(ShadowColor(QColor(5, 5, 5), 50), QColor(0, 0, 0));
}

// Runs on the test display, whose two monitors of 1920 by 1080 stand side by side.
class MonitorTest : public testing::TDisplayTest {};

TEST_F(MonitorTest, BoundsOfEachMonitor)
{
    EXPECT_EQ(MonitorCount(), 2);
    EXPECT_EQ(MonitorBounds(0), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(MonitorBounds(1), QRect(1920, 0, 1920, 1080));
    // Indexes past the count and negative ones both give an empty rectangle.
    EXPECT_TRUE(MonitorBounds(2).isEmpty());
    EXPECT_TRUE(MonitorBounds(-1).isEmpty());
}

TEST_F(MonitorTest, FullScreenOnMonitorN)
{
    QWidget window;
    // Monitor 1 starts at x 1920, so the window takes that offset and loses its border.
    EXPECT_TRUE(forms::PlaceFullScreen(&window, 1));
    EXPECT_EQ(window.geometry(), QRect(1920, 0, 1920, 1080));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    // A missing monitor returns false and leaves the geometry from the previous call as it was.
    EXPECT_FALSE(forms::PlaceFullScreen(&window, 5));
    EXPECT_EQ(window.geometry(), QRect(1920, 0, 1920, 1080));
}

// A design of 960 by 720 onto 1920 by 1080 gives width ratio 2 and height ratio 1.5; the smaller,
// 1.5, is returned.
TEST_F(MonitorTest, ScaleToMonitorScalesControlsAndFonts)
{
    QWidget window;
    window.resize(960, 720);
    auto* label = new QLabel("x", &window);
    label->setGeometry(100, 100, 200, 50);
    QFont font = label->font();
    font.setPixelSize(20);
    label->setFont(font);
    const double scale = forms::ScaleToMonitor(&window, 0);
    EXPECT_DOUBLE_EQ(scale, 1.5);
    EXPECT_EQ(window.geometry(), QRect(0, 0, 1920, 1080));
    // The label's left edge 100 and right edge 300 double to 200 and 600 (width 400); top 100 and
    // bottom 150 times 1.5 give 150 and 225 (height 75).
    EXPECT_EQ(label->geometry(), QRect(200, 150, 400, 75));
    // Fonts follow the width ratio, not the smaller one: 20 pixels times 2 gives 40.
    EXPECT_EQ(label->font().pixelSize(), 40);
    // Monitor 3 does not exist, so the ratio returned is 1.
    EXPECT_DOUBLE_EQ(forms::ScaleToMonitor(&window, 3), 1.0);
}

// A zero design size keeps both ratios at 1; 960 by 540 onto 1920 by 1080 gives 2 on each axis.
TEST(MonitorScale, EmptyDesignKeepsScaleOne)
{
    EXPECT_EQ(MonitorScale(QSize(0, 0), QRect(0, 0, 1920, 1080)), QSizeF(1, 1));
    EXPECT_EQ(MonitorScale(QSize(960, 540), QRect(0, 0, 1920, 1080)), QSizeF(2, 2));
}


// The session values are a number and three flags; the first flag replaces the ordinal with a word
// of its own, the second adds a continuation suffix, and the third adds a test prefix.
TEST(PushedTexts, MeetingTitleFromSession)
{
    using link::TArrayOfVariant;
    const QString chamber = QStringLiteral("заседание Высшей Палаты Области Вельмор");
    const auto session = [](int n, bool extra, bool cont, bool test) {
        return TArrayOfVariant{TVariant::Integer(n), TVariant::Boolean(extra), TVariant::Boolean(cont),
                               TVariant::Boolean(test)};
    };
    EXPECT_EQ(MeetingTitle(session(12, false, false, false)), QStringLiteral("12-е ") + chamber);
    EXPECT_EQ(MeetingTitle(session(12, true, false, false)), QStringLiteral("Внеочередное ") + chamber);
    EXPECT_EQ(MeetingTitle(session(3, false, true, false)), QStringLiteral("3-е ") + chamber + QStringLiteral(" (продолжение)"));
    EXPECT_EQ(MeetingTitle(session(3, false, false, true)), QStringLiteral("ТЕСТ 3-е ") + chamber);
    // With the second argument false the test prefix is left out even for a test session.
    EXPECT_EQ(MeetingTitle(session(3, false, false, true), false), QStringLiteral("3-е ") + chamber);
}


// The dialog takes the window's background colour and its frame sits 4 pixels in from the right
// and top of the window's monitor.
TEST_F(MonitorTest, TheSmallDialogSitsAtTheMonitorsTopRightInTheWindowsColour)
{
    QWidget window;
    QPalette p = window.palette();
    p.setColor(QPalette::Window, QColor(0xE7, 0xDB, 0xB8));
    window.setPalette(p);
    window.setGeometry(MonitorBounds(0));
    QWidget dialog(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    dialog.resize(200, 100);
    forms::ShowAtTopRight(&dialog, &window);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(0xE7, 0xDB, 0xB8));
    const QRect monitor = MonitorBounds(0);
    EXPECT_EQ(dialog.frameGeometry().right(), monitor.right() - 4);
    EXPECT_EQ(dialog.frameGeometry().top(), monitor.top() + 4);
}

// Hall's and Call's plan reading: every line end reads the two seats; a
// hostile plan is refused, logged, and leaves no seats.
TEST(PlanPicture, EveryLineEndReadsAndAHostilePlanLeavesNoSeats)
{
    for (const rudivi::testing::TPlanTextCase& c : rudivi::testing::PlanTextCases()) {
        SCOPED_TRACE(c.what);
        THallPlan plan;
        // A good plan is loaded first, so a refused text is seen clearing seats that were already
        // there.
        ASSERT_TRUE(LoadPlanText(plan, rudivi::testing::PlanTextCases().front().text));
        const bool read = LoadPlanText(plan, c.text);
        // A case should read exactly when it names no refused key.
        EXPECT_EQ(read, c.refusedKey.isEmpty());
        if (read) {
            // Every accepted text describes the same two seats, whatever its line ends.
            ASSERT_EQ(plan.SeatCount, 2);
            EXPECT_EQ(plan.Seats[0].IP, QStringLiteral("10.77.0.100"));
            EXPECT_EQ(plan.Seats[1].Rem, QStringLiteral("Трибуна"));
        } else {
            // A refused plan leaves no seats and empty hall bounds.
            EXPECT_EQ(plan.SeatCount, 0);
            EXPECT_TRUE(plan.HallBoundsEmpty());
        }
    }
}

// A one-seat plan reads; a count that is not a number is refused and empties the plan; bytes that
// only begin like a picture, or GIF bytes, give a null image; real PNG bytes decode to their size.
TEST(PlanPicture, PlanTextAndPictureBytes)
{
    THallPlan plan;
    EXPECT_TRUE(LoadPlanText(plan, QStringLiteral("[Места]\r\nКоличество=1\r\nX-0-2=10\r\nY-0-2=10\r\nM-0=3\r\n")));
    EXPECT_EQ(plan.SeatCount, 1);
    EXPECT_EQ(plan.Seats[0].Mic, 3);
    // The refusal comes from the count that does not convert, and it clears the one-seat plan
    // loaded just before.
    EXPECT_FALSE(LoadPlanText(plan, QStringLiteral("[Места]\nКоличество=много\n")));
    EXPECT_EQ(plan.SeatCount, 0);
    EXPECT_TRUE(plan.HallBoundsEmpty());
    EXPECT_TRUE(DecodePicture(QByteArray()).isNull());
    // Matching first bytes are not enough: the rest must decode too.
    EXPECT_TRUE(DecodePicture(QByteArray("\xFF\xD8 not a jpeg")).isNull());
    // GIF is not one of the kinds DecodePicture accepts, so even a valid header gives a null
    // image.
    EXPECT_TRUE(DecodePicture(QByteArray("GIF89a")).isNull());
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The PNG is written in memory from a known 3 by 2 image so the decoded size can be checked
    // against it.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    EXPECT_EQ(DecodePicture(png).size(), QSize(3, 2));
}

} // namespace
} // namespace rudivi::displays
