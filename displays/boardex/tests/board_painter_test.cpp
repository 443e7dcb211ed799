// The board's painter: facts of the drawn picture (colours at chosen points)
// and the painter's record of the texts it drew, on the pinned test fonts.
#include "displays/boardex/board_painter.h"

#include "display/test_display.h"
#include "runtime/datetime_format.h"
#include "server/forms/tests/picture_bytes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <optional>

namespace rudivi::boardex {
namespace {

using link::TVariant;

// Short builders for the values of a push.
TVariant Int(int v) { return TVariant::Integer(v); }
TVariant Bool(bool v) { return TVariant::Boolean(v); }
TVariant T(const QString& v) { return TVariant::Text(v); }

// Paints on the display test's pinned fonts, so text positions and sizes are exact numbers.
class BoardPainterTest : public testing::TDisplayTest {
protected:
    void SetUp() override
    {
        TDisplayTest::SetUp();
        // The Russian format is set after the base set-up and before any text is formatted.
        SetRussianFormat();
    }

    // Paints the main window (or the second) and keeps the picture.
    QImage Paint(bool velmor = false)
    {
        // A full-size picture filled with black: any pixel the painter leaves reads Qt::black,
        // which the tests compare against.
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter canvas(&image);
        FPainter.Paint(canvas, velmor, image.size(), image.width());
        return image;
    }

    // The update a push returns is dropped; these tests only look at what is painted.
    void Push(const char* verb, const link::TArrayOfVariant& params) { FModel.NewMessage(verb, params); }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            FModel.Tick();
    }

    // The first record whose text matches exactly; a name split over two lines must be searched
    // with its line feed.
    std::optional<TDrawnText> Drawn(const QString& text) const
    {
        for (const auto& d : FPainter.Drawn())
            if (d.text == text)
                return d;
        return std::nullopt;
    }
    // Counts repeats, such as the six "0" of a registration with total zero.
    int CountDrawn(const QString& text) const
    {
        int n = 0;
        for (const auto& d : FPainter.Drawn())
            n += d.text == text;
        return n;
    }

    // Looks for the colour anywhere in the box, clipped to the picture; QRect's right and bottom
    // are inside the box, hence the <= bounds.
    static bool Has(const QImage& image, const QRect& box, const QColor& color)
    {
        for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y)
            for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x)
                if (image.pixelColor(x, y) == color)
                    return true;
        return false;
    }

    // The painter is built on this model and these settings; ShowResultOffDropsLineAndDecision
    // changes FSettings after that and the painter sees it, so both are declared before FPainter.
    TBoardSettings FSettings = DefaultBoardSettings();
    BoardModel FModel;
    BoardPainter FPainter{FModel, FSettings};
};

// The row that crosses the countdown bar.
constexpr int kBarY = 858;

// 120 seconds make 1200 ticks. Points 516 and 520 lie either side of the boundary at 518: red for
// the time used, green for the time left; 77 and 1842 are the bar's two edges, and the rows at 800
// and 910 lie outside it.
TEST_F(BoardPainterTest, SpeechBarRedThenGreen)
{
    Push("RUN", {Int(1), TVariant::Cardinal(120), Bool(false)});
    Ticks(300); // 30 s of 120
    const QImage image = Paint();
    // x(300) = 300 * 1766 / 1200 + 77 = 518
    EXPECT_EQ(image.pixelColor(300, kBarY), BoardColors::Red);
    EXPECT_EQ(image.pixelColor(516, kBarY), BoardColors::Red);
    EXPECT_EQ(image.pixelColor(520, kBarY), BoardColors::Green);
    EXPECT_EQ(image.pixelColor(1800, kBarY), BoardColors::Green);
    EXPECT_EQ(image.pixelColor(77, kBarY), BoardColors::BarPen);
    EXPECT_EQ(image.pixelColor(1842, kBarY), BoardColors::RestPen);
    EXPECT_EQ(image.pixelColor(1000, 800), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(1000, 910), QColor(Qt::black));
}

// Dark red runs from the start of the last minute to the elapsed point; red before it, green
// after.
TEST_F(BoardPainterTest, LastMinuteOfALongCountdownIsDarkRed)
{
    Push("RUN", {Int(1), TVariant::Cardinal(120), Bool(false)});
    Ticks(900); // 90 s of 120: inside the last minute
    const QImage image = Paint();
    // x(t - m) = 600 * 1766 / 1200 + 77 = 960, x(e) = 900 * 1766 / 1200 + 77 = 1401
    EXPECT_EQ(image.pixelColor(500, kBarY), BoardColors::Red);
    EXPECT_EQ(image.pixelColor(1100, kBarY), BoardColors::DarkRed);
    EXPECT_EQ(image.pixelColor(1500, kBarY), BoardColors::Green);
}

// 45 seconds make 450 ticks; after 400 the boundary is at 400 * 1766 / 450 + 77 = 1646, so x 1000
// is red. This countdown has no dark red, and its duration line starts at 522.
TEST_F(BoardPainterTest, ShortSpeechHasNoDarkRedAndASecondsLine)
{
    Push("RUN", {Int(1), TVariant::Cardinal(45), Bool(false)});
    Ticks(400);
    const QImage image = Paint();
    EXPECT_FALSE(Has(image, QRect(77, 840, 1766, 30), BoardColors::DarkRed));
    EXPECT_EQ(image.pixelColor(1000, kBarY), BoardColors::Red);
    const auto duration = Drawn(QString::fromUtf8(" 45 сек"));
    ASSERT_TRUE(duration);
    EXPECT_EQ(duration->rect.top(), 522);
    EXPECT_TRUE(Drawn(QString::fromUtf8("ВРЕМЯ")));
    EXPECT_TRUE(Drawn(QString::fromUtf8("ДЛЯ  ВЫСТУПЛЕНИЯ")));
}

// Under a minute the seconds get a leading blank; whole minutes take the fitting word form
// (минута, минуты, минут); 150 seconds give minutes and seconds; 0 gives an empty text.
TEST_F(BoardPainterTest, DurationTexts)
{
    EXPECT_EQ(DurationText(45, false), QString::fromUtf8(" 45 сек"));
    EXPECT_EQ(DurationText(60, false), QString::fromUtf8("1 минута"));
    EXPECT_EQ(DurationText(150, false), QString::fromUtf8("2 минуты 30 сек"));
    EXPECT_EQ(DurationText(300, false), QString::fromUtf8("5 минут"));
    EXPECT_EQ(DurationText(0, false), QString());
}

// With no seconds the bar is red to its end and has no green.
TEST_F(BoardPainterTest, ZeroSecondCountdownDrawsAFullBar)
{
    Push("RUN", {Int(3), TVariant::Cardinal(0), Bool(false)});
    const QImage image = Paint();
    EXPECT_EQ(image.pixelColor(1000, kBarY), BoardColors::Red);
    EXPECT_EQ(image.pixelColor(1835, kBarY), BoardColors::Red);
    EXPECT_FALSE(Has(image, QRect(77, kBarY, 1766, 1), BoardColors::Green));
}

// With a speaker the speech texts move down: the heading to 486 and the duration to 684. The
// second window draws the Velmor name. RUN type 9, secret, draws the prefix with the title at 270,
// size 64; type 11 drops the prefix even when secret.
TEST_F(BoardPainterTest, SpeakerDuringSpeechAndTitleOfASecretVote)
{
    Push("RUN", {Int(1), TVariant::Cardinal(300), Bool(false)});
    Push("SPEAKER", {T(QString::fromUtf8("Иванов Иван Иванович")), T("Ivanov Ivan")});
    Paint();
    ASSERT_TRUE(Drawn(QString::fromUtf8("Иванов\nИван Иванович")));
    EXPECT_EQ(Drawn(QString::fromUtf8("Иванов\nИван Иванович"))->rect.top(), 126);
    EXPECT_EQ(Drawn(QString::fromUtf8("ВРЕМЯ"))->rect.top(), 486);
    EXPECT_EQ(Drawn(QString::fromUtf8("5 минут"))->rect.top(), 684);
    Paint(true);
    EXPECT_TRUE(Drawn("Ivanov\nIvan"));

    Push("RUN", {Int(9), TVariant::Cardinal(30), Bool(true)});
    Paint();
    const auto title = Drawn(GetLangText(SecretPrefix(), false) + QString::fromUtf8("ГОЛОСОВАНИЕ"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->rect.top(), 270);
    // Centred on 960.
    EXPECT_NEAR(title->rect.center().x(), 960, 1);
    EXPECT_EQ(title->size, 64);
    // No secret prefix outside 5..10.
    Push("RUN", {Int(11), TVariant::Cardinal(30), Bool(true)});
    Paint();
    EXPECT_TRUE(Drawn(QString::fromUtf8("ПОИМЕННОЕ  ГОЛОСОВАНИЕ")));
}

// Kind 15: labels at x 72 from y 414, numbers ending at 1536, shares in yellow ending at 1848. 60
// of 90 is 66.67, shown as "66,6%", cut and not rounded. Without the not-voted row the yellow line
// is at 792 and the decision in lime at (144, 818).
TEST_F(BoardPainterTest, VoteResultRowsSharesAndDecision)
{
    Push("VOTE", {Int(90), Int(60), Int(20), Int(10), Int(0), Int(90), Bool(true), Int(15), Bool(false)});
    const QImage image = Paint();
    const auto forLabel = Drawn(QString::fromUtf8("ЗА"));
    ASSERT_TRUE(forLabel);
    EXPECT_EQ(forLabel->rect.topLeft(), QPoint(72, 414));
    const auto forNumber = Drawn("60");
    ASSERT_TRUE(forNumber);
    EXPECT_EQ(forNumber->rect.left() + forNumber->rect.width(), 1536);
    EXPECT_EQ(forNumber->rect.top(), 414);
    const auto share = Drawn(QString::fromUtf8("66,6%"));
    ASSERT_TRUE(share);
    EXPECT_EQ(share->color, BoardColors::Yellow);
    EXPECT_EQ(share->rect.left() + share->rect.width(), 1848);
    EXPECT_FALSE(Drawn(QString::fromUtf8("НЕ ГОЛОСОВАЛИ")));
    EXPECT_EQ(image.pixelColor(960, 792), BoardColors::Yellow);
    const auto decision = Drawn(QString::fromUtf8("РЕШЕНИЕ  ПРИНЯТО"));
    ASSERT_TRUE(decision);
    EXPECT_EQ(decision->rect.topLeft(), QPoint(144, 818));
    EXPECT_EQ(decision->color, BoardColors::Lime);
    EXPECT_TRUE(Has(image, decision->rect, BoardColors::Lime));
    EXPECT_FALSE(Has(image, decision->rect, BoardColors::Red));
}

// Showing the not-voted row moves the rows up 60 and the line and the decision down 60: line at
// 852, decision at 878, in red because the decision is false.
TEST_F(BoardPainterTest, NotVotedShiftsRowsUpAndTheLineDown)
{
    Push("VOTE", {Int(100), Int(40), Int(30), Int(10), Int(20), Int(50), Bool(false), Int(16), Bool(true)});
    const QImage image = Paint();
    EXPECT_EQ(Drawn(QString::fromUtf8("ИЗБРАННЫХ  ДЕПУТАТОВ"))->rect.top(), 288 - 60);
    const auto notVoted = Drawn(QString::fromUtf8("НЕ ГОЛОСОВАЛИ"));
    ASSERT_TRUE(notVoted);
    EXPECT_EQ(notVoted->rect.top(), 792 - 60);
    // The not-voted share is of the base: 20 of 50.
    EXPECT_TRUE(Drawn(QString::fromUtf8("40,0%")));
    EXPECT_EQ(image.pixelColor(960, 852), BoardColors::Yellow);
    EXPECT_NE(image.pixelColor(960, 792), BoardColors::Yellow);
    const auto decision = Drawn(QString::fromUtf8("РЕШЕНИЕ  НЕ  ПРИНЯТО"));
    ASSERT_TRUE(decision);
    EXPECT_EQ(decision->rect.top(), 818 + 60);
    EXPECT_TRUE(Has(image, decision->rect, BoardColors::Red));
    EXPECT_FALSE(Has(image, decision->rect, BoardColors::Lime));
}

// Kind 18 draws only "ПРОГОЛОСОВАЛО", "ЗА" and the number, ending at 1752: three texts in all and
// no yellow line.
TEST_F(BoardPainterTest, RatingVoteShowsOnlyFor)
{
    Push("VOTE", {Int(100), Int(77), Int(0), Int(0), Int(0), Int(100), Bool(true), Int(18), Bool(false)});
    const QImage image = Paint();
    EXPECT_EQ(Drawn(QString::fromUtf8("ПРОГОЛОСОВАЛО"))->rect.topLeft(), QPoint(192, 414));
    EXPECT_EQ(Drawn(QString::fromUtf8("ЗА"))->rect.topLeft(), QPoint(192, 666));
    const auto number = Drawn("77");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->rect.left() + number->rect.width(), 1752);
    EXPECT_EQ(FPainter.Drawn().size(), 3u);
    EXPECT_NE(image.pixelColor(960, 792), BoardColors::Yellow);
}

// For each of these kinds nothing is recorded and no line is drawn; the record holds only the
// texts of the latest paint.
TEST_F(BoardPainterTest, UnknownVoteKindsDrawNoResult)
{
    for (const int kind : {14, 19, 0, 100, 250}) {
        Push("VOTE", {Int(100), Int(70), Int(20), Int(10), Int(0), Int(100), Bool(true), Int(kind), Bool(false)});
        const QImage image = Paint();
        EXPECT_TRUE(FPainter.Drawn().empty()) << kind;
        EXPECT_NE(image.pixelColor(960, 792), BoardColors::Yellow) << kind;
    }
}

// ShareText(x, 0) gives "0", so the total, the two counts and their three shares are all "0"; the
// three shares are the yellow ones, ending at 1848.
TEST_F(BoardPainterTest, RegistrationWithTotalZeroShowsZeroShares)
{
    Push("REGIST", {Int(0), Int(67), Int(0), Int(0), Bool(false)});
    const QImage image = Paint();
    EXPECT_EQ(CountDrawn("0"), 6); // total, registered, not registered and their shares
    int yellowZeros = 0;
    for (const auto& d : FPainter.Drawn())
        if (d.text == "0" && d.color == BoardColors::Yellow) {
            ++yellowZeros;
            EXPECT_EQ(d.rect.left() + d.rect.width(), 1848);
        }
    EXPECT_EQ(yellowZeros, 3);
    const auto decision = Drawn(QString::fromUtf8("КВОРУМА  НЕТ"));
    ASSERT_TRUE(decision);
    EXPECT_TRUE(Has(image, decision->rect, BoardColors::Red));
}

// Shares are of the total (67 of 100 gives "67,0%"). The total's number sits 8 higher than its
// label, at 280.
TEST_F(BoardPainterTest, RegistrationSharesOfTheTotal)
{
    Push("REGIST", {TVariant::Byte(100), Int(67), Int(80), Int(20), Bool(true)});
    const QImage image = Paint();
    EXPECT_EQ(Drawn(QString::fromUtf8("ВСЕГО  ДЕПУТАТОВ"))->rect.topLeft(), QPoint(72, 288));
    EXPECT_EQ(Drawn("100")->rect.top(), 280);
    EXPECT_TRUE(Drawn(QString::fromUtf8("67,0%")));
    EXPECT_TRUE(Drawn(QString::fromUtf8("80,0%")));
    EXPECT_TRUE(Drawn(QString::fromUtf8("20,0%")));
    const auto decision = Drawn(QString::fromUtf8("КВОРУМ  ЕСТЬ"));
    ASSERT_TRUE(decision);
    EXPECT_EQ(decision->color, BoardColors::Lime);
    EXPECT_EQ(image.pixelColor(960, 792), BoardColors::Yellow);
}

// With showResult off there is neither decision nor yellow line.
TEST_F(BoardPainterTest, ShowResultOffDropsLineAndDecision)
{
    FSettings.showResult = false;
    Push("REGIST", {TVariant::Byte(100), Int(67), Int(80), Int(20), Bool(true)});
    const QImage image = Paint();
    EXPECT_FALSE(Drawn(QString::fromUtf8("КВОРУМ  ЕСТЬ")));
    EXPECT_NE(image.pixelColor(960, 792), BoardColors::Yellow);
}

// One decimal, cut and not rounded, with a comma; a zero total gives "0" without a percent sign.
TEST_F(BoardPainterTest, Shares)
{
    EXPECT_EQ(ShareText(1, 3), QString::fromUtf8("33,3%"));
    EXPECT_EQ(ShareText(2, 3), QString::fromUtf8("66,6%"));
    EXPECT_EQ(ShareText(3, 3), QString::fromUtf8("100,0%"));
    EXPECT_EQ(ShareText(0, 0), QString::fromUtf8("0"));
}

// The 200x300 photo fills x 48 to 247 and y 252 to 551, also in a result state; its caption, size
// 28, is centred under it at 702.
TEST_F(BoardPainterTest, PhotoWithItsCaptionInEveryState)
{
    Push("CARD&PHOTO", {T("000000123"), T(QString::fromUtf8("Иванов И.И.")), TVariant::Bytes(server::testing::PngPicture(200, 300, Qt::blue))});
    Push("REGIST", {TVariant::Byte(100), Int(67), Int(80), Int(20), Bool(true)});
    const QImage image = Paint();
    EXPECT_EQ(image.pixelColor(48, 252), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(247, 551), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(47, 252), QColor(Qt::black));
    const auto caption = Drawn(QString::fromUtf8("Иванов И.И."));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->rect.top(), 702);
    EXPECT_NEAR(caption->rect.center().x(), 48 + 100, 1);
    EXPECT_EQ(caption->size, 28);
}

// When idle the chapter is drawn in the chapter font: size 30 here, 26 for 301 letters. A speaker
// takes a box 240 wider than the window on each side, from 360 to 1008, at size 84.
TEST_F(BoardPainterTest, IdleSpeakerOrChapterInTheWindowsLanguage)
{
    Push("CHAPTER", {Int(15), T(QString::fromUtf8("О бюджете")), T("Budget")});
    Paint();
    auto chapter = Drawn(QString::fromUtf8("О бюджете"));
    ASSERT_TRUE(chapter);
    EXPECT_EQ(chapter->family, kChapterFontFamily);
    EXPECT_EQ(chapter->size, 30);
    Paint(true);
    ASSERT_TRUE(Drawn("Budget"));

    Push("CHAPTER", {Int(15), T(QString(301, u'а')), T("b")});
    Paint();
    ASSERT_FALSE(FPainter.Drawn().empty());
    // The first record of this paint is the long chapter.
    EXPECT_EQ(FPainter.Drawn()[0].size, 26);

    Push("CHAPTER", {Int(15), T(QString::fromUtf8("\nТехнический")), T("\nTech")});
    Paint();
    // A chapter that starts with a line feed keeps it only after trimming
    // leaves it: trimmed texts start with their first letter.
    EXPECT_TRUE(Drawn(QString::fromUtf8("Технический")));

    Push("SPEAKER", {T(QString::fromUtf8("Петров Пётр")), T("Petrov Petr")});
    Paint();
    const auto speaker = Drawn(QString::fromUtf8("Петров\nПётр"));
    ASSERT_TRUE(speaker);
    EXPECT_EQ(speaker->rect, QRect(QPoint(-240, 360), QPoint(1920 + 240, 1008)));
    EXPECT_EQ(speaker->size, 84);
}

// A speaker sent during a result is kept but not drawn; STOP returns to idle and shows it.
TEST_F(BoardPainterTest, SpeakerDuringAResultStaysHidden)
{
    Push("VOTE", {Int(100), Int(70), Int(20), Int(10), Int(0), Int(100), Bool(true), Int(15), Bool(false)});
    Push("SPEAKER", {T(QString::fromUtf8("Петров Пётр")), T("Petrov Petr")});
    Paint();
    EXPECT_FALSE(Drawn(QString::fromUtf8("Петров\nПётр")));
    Push("STOP", {});
    Paint();
    EXPECT_TRUE(Drawn(QString::fromUtf8("Петров\nПётр")));
}

} // namespace
} // namespace rudivi::boardex
