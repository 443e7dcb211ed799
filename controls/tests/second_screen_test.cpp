// The second-screen windows on the offscreen platform: the Chairman's screen
// drawn by its painter (facts: texts drawn, colours at points), its bar and
// tick, the agenda preview's size and language keys, the message window.
#include "controls/forms/unit_dbl.h"
#include "controls/forms/unit_msg.h"
#include "runtime/numbers.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>

namespace rudivi::controls {
namespace {

// The texts a painting drew, in order, read back from a QPicture.
QStringList TextsDrawn(const TChairmanScreen& screen)
{
    // The screen is first recorded into a QPicture and then replayed onto a device whose engine
    // keeps nothing but the text items.
    QPicture picture;
    {
        QPainter canvas(&picture);
        PaintChairmanScreen(canvas, screen, QSize(kChairmanWidth, kChairmanHeight), SizedFont(QFont(), 28));
    }
    // Only drawTextItem records anything; the other drawing calls do nothing, so rectangles and
    // lines leave no trace in the list.
    struct TRecorder : QPaintEngine {
        QStringList texts;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
        Type type() const override { return User; }
    };
    // The device reports the chairman window's size, 96 dpi and a 32-bit depth; every other metric
    // answers 1.
    struct TDevice : QPaintDevice {
        TRecorder engine;
        QPaintEngine* paintEngine() const override { return const_cast<TRecorder*>(&engine); }
        int metric(PaintDeviceMetric m) const override
        {
            switch (m) {
            case PdmWidth: return kChairmanWidth;
            case PdmHeight: return kChairmanHeight;
            case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
            case PdmDepth: return 32;
            default: return 1;
            }
        }
    } device;
    QPainter replay(&device);
    // Replay follows the recording's order, so the list is in the order the screen drew its texts.
    picture.play(&replay);
    replay.end();
    return device.engine.texts;
}

QImage Painted(const TChairmanScreen& screen)
{
    // Painted uses the same size and font as TextsDrawn, so pixel checks and text checks describe
    // one painting.
    QImage image(kChairmanWidth, kChairmanHeight, QImage::Format_RGB32);
    QPainter canvas(&image);
    PaintChairmanScreen(canvas, screen, image.size(), SizedFont(QFont(), 28));
    return image;
}

TChairmanScreen Result(int state, int kind, bool passed)
{
    TChairmanScreen s;
    s.BoardState = state;
    s.ResultKind = kind;
    s.Passed = passed;
    // Five texts are set, but the vote result below draws only the first four.
    s.Texts = {QStringLiteral("117"), QStringLiteral("80"), QStringLiteral("20"), QStringLiteral("10"),
               QStringLiteral("7")};
    return s;
}

class SecondScreen : public rudivi::testing::TWidgetTest {};

TEST_F(SecondScreen, AVoteResultShowsFourLabelsFourValuesTheLineAndTheDecision)
{
    // State 15 with kind 15 draws a heading, the first value, three label and value pairs, then
    // the decision.
    const QStringList texts = TextsDrawn(Result(15, 15, true));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("ПО  КОНСТИТУЦИИ"), QStringLiteral("117"), QStringLiteral("ЗА"),
                                  QStringLiteral("80"), QStringLiteral("ПРОТИВ"), QStringLiteral("20"),
                                  QStringLiteral("ВОЗДЕРЖАЛИСЬ"), QStringLiteral("10"),
                                  QStringLiteral("РЕШЕНИЕ  ПРИНЯТО")}));
    const QImage image = Painted(Result(15, 15, true));
    // A yellow line crosses x 400 at y 440, while 4 pixels above it the background is still white.
    EXPECT_EQ(image.pixelColor(400, 440), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(400, 436), QColor(Qt::white));
}

TEST_F(SecondScreen, TheDecisionIsTheBoardsOne)
{
    struct Case {
        int state;
        bool passed;
        const char* decision;
        QColor colour;
    };
    // The kind stays 13 in every case; the state picks quorum or decision and Passed picks the
    // wording and its green or red colour.
    const Case cases[] = {
        {13, true, "КВОРУМ  ЕСТЬ", Qt::green},       {13, false, "КВОРУМА  НЕТ", Qt::red},
        {15, true, "РЕШЕНИЕ  ПРИНЯТО", Qt::green},   {15, false, "РЕШЕНИЕ  НЕ  ПРИНЯТО", Qt::red},
    };
    for (const Case& c : cases) {
        const QStringList texts = TextsDrawn(Result(c.state, 13, c.passed));
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.last(), QString::fromUtf8(c.decision)) << c.state << c.passed;
        EXPECT_FALSE(texts.contains(QStringLiteral("ВРЕМЯ"))) << c.state;
        // The decision's first letter stands at (60, 460) in its colour.
        const QImage image = Painted(Result(c.state, 13, c.passed));
        bool coloured = false;
        // Antialiased glyphs have no fixed pixel to test, so any pixel of the colour inside the
        // box counts.
        for (int x = 60; x < 300 && !coloured; ++x)
            for (int y = 462; y < 500 && !coloured; ++y)
                coloured = image.pixelColor(x, y) == c.colour;
        EXPECT_TRUE(coloured) << c.state << c.passed;
    }
}

TEST_F(SecondScreen, ATwoLineResultAndUnknownKindsDrawWhatTheyCan)
{
    // Kind 18 draws only its caption, "ЗА" and the second text.
    EXPECT_EQ(TextsDrawn(Result(15, 18, true)),
              (QStringList{QStringLiteral("ПРОГОЛОСОВАЛО"), QStringLiteral("ЗА"), QStringLiteral("80")}));
    // Zero, negative and large unknown kinds all draw nothing.
    for (const int kind : {0, 25, -3, 1000}) {
        const QStringList texts = TextsDrawn(Result(15, kind, true));
        EXPECT_TRUE(texts.isEmpty()) << kind << texts.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(SecondScreen, ASpeechShowsItsCaptionMinutesAndABarThatFillsRed)
{
    TChairmanScreen s;
    s.BoardState = 1;
    s.Seconds = 300;
    s.TotalTicks = 3000;
    // At half time the red part runs 368 pixels from x 32, half of a 736-pixel bar; the checks
    // stand 2 pixels either side of its end.
    s.ElapsedTicks = 1500; // 150 s of 300
    EXPECT_EQ(TextsDrawn(s), (QStringList{QStringLiteral("ВРЕМЯ"), QStringLiteral("ДЛЯ  ВЫСТУПЛЕНИЯ"),
                                          QStringLiteral("5 минут")}));
    const QImage half = Painted(s);
    EXPECT_EQ(half.pixelColor(200, 456), QColor(Qt::red));
    EXPECT_EQ(half.pixelColor(600, 456), ColorFromBGR(kBarGreenBGR));
    EXPECT_EQ(half.pixelColor(32 + 368 - 2, 456), QColor(Qt::red));
    EXPECT_EQ(half.pixelColor(32 + 368 + 2, 456), ColorFromBGR(kBarGreenBGR));
    // 61 s reads as one minute, and the three cases cover the three Russian plural forms.
    s.Seconds = 61;
    EXPECT_EQ(TextsDrawn(s).value(2), QStringLiteral("1 минута"));
    s.Seconds = 120;
    EXPECT_EQ(TextsDrawn(s).value(2), QStringLiteral("2 минуты"));
}

TEST_F(SecondScreen, ABarWithoutTicksIsFullAndTheEndOfASpeechSaysTimeIsUp)
{
    TChairmanScreen s;
    s.BoardState = 3;
    s.TotalTicks = 0;
    // With no ticks the bar is drawn full rather than empty.
    const QImage full = Painted(s);
    EXPECT_EQ(full.pixelColor(700, 456), QColor(Qt::red));

    s.BoardState = 1;
    // With 2 ticks the first two steps repaint only the bar; the third ends the speech, sets stop,
    // moves to state 14 and repaints the whole screen.
    s.TotalTicks = 2;
    bool stop = false;
    EXPECT_EQ(ChairmanTimerStep(s, stop), TScreenRepaint::Bar);
    EXPECT_EQ(ChairmanTimerStep(s, stop), TScreenRepaint::Bar);
    EXPECT_FALSE(stop);
    EXPECT_EQ(ChairmanTimerStep(s, stop), TScreenRepaint::Whole);
    EXPECT_TRUE(stop);
    EXPECT_EQ(s.BoardState, 14);
    // (The blank middle line draws nothing.)
    EXPECT_EQ(TextsDrawn(s), (QStringList{QStringLiteral("ВРЕМЯ"), QStringLiteral("ИСТЕКЛО")}));
    const QImage done = Painted(s);
    EXPECT_EQ(done.pixelColor(400, 456), QColor(Qt::white)); // no bar in state 14
}

TEST_F(SecondScreen, TheChairmansWindowTicksItsBarAndAllHideClearsIt)
{
    TChairmanDbl form;
    // The window is 800 by 600 and has no frame.
    EXPECT_EQ(form.size(), QSize(800, 600));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    form.Screen().BoardState = 2;
    form.Screen().TotalTicks = 100;
    form.show();
    // Timer2Timer advances ElapsedTicks by one tick.
    form.Timer2Timer();
    EXPECT_EQ(form.Screen().ElapsedTicks, 1);
    form.Screen().Texts[0] = QStringLiteral("x");
    form.Screen().Passed = true;
    // AllHide clears the state, the texts and Passed, so the grabbed window shows no bar.
    form.AllHide();
    EXPECT_EQ(form.Screen().BoardState, 0);
    EXPECT_TRUE(form.Screen().Texts[0].isEmpty());
    EXPECT_FALSE(form.Screen().Passed);
    const QImage shot = form.grab().toImage();
    EXPECT_EQ(shot.pixelColor(400, 456), QColor(Qt::white));
}

// Where pixels of a colour lie in an image; empty when there are none.
QRect PixelsOf(const QImage& image, const QColor& colour)
{
    // Each matching pixel widens the box by union, giving the bounding rectangle of that colour.
    QRect found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                found |= QRect(x, y, 1, 1);
    return found;
}

// The colour the chapter's text is drawn in.
const QColor kNavy(0, 0, 128);

TChairmanScreen WithChapter(const QString& russian, int fontSize = 30)
{
    // The board state keeps its default, the state in which the chapter shows; the Velmor text is
    // set only to show that it is never drawn.
    TChairmanScreen s;
    s.Chapter.sRussian = russian;
    s.Chapter.sVelmor = QStringLiteral("Velmor");
    s.ChapterFontSize = fontSize;
    return s;
}

TEST_F(SecondScreen, StateZeroShowsTheChaptersRussianTextInNavyInTheMiddle)
{
    const TChairmanScreen s = WithChapter(QStringLiteral("Об утверждении повестки дня"));
    EXPECT_EQ(TextsDrawn(s), QStringList{QStringLiteral("Об утверждении повестки дня")});
    const QRect navy = PixelsOf(Painted(s), kNavy);
    ASSERT_FALSE(navy.isEmpty());
    // Centred both ways in the window (the text's ink, not its line box).
    EXPECT_NEAR(navy.center().x(), kChairmanWidth / 2, 8) << navy.left() << ' ' << navy.right();
    EXPECT_NEAR(navy.center().y(), kChairmanHeight / 2, 16) << navy.top() << ' ' << navy.bottom();
    // 30 points are 40 pixels: the ink of one line is less than that high.
    EXPECT_LT(navy.height(), 44);
    EXPECT_GT(navy.height(), 20);
    // The chapter's size is its own: twice the points, about twice the ink.
    const QRect large = PixelsOf(Painted(WithChapter(s.Chapter.sRussian, 60)), kNavy);
    EXPECT_GT(large.height(), navy.height() * 3 / 2);
}

TEST_F(SecondScreen, ALongChapterWrapsInsideTheWindow)
{
    // Twelve long words cannot fit on one line of the window.
    QStringList words;
    for (int n = 0; n < 12; ++n)
        words << QStringLiteral("законопроект");
    const TChairmanScreen s = WithChapter(words.join(QLatin1Char(' ')));
    const QStringList lines = TextsDrawn(s);
    ASSERT_GT(lines.size(), 1);
    // Rejoining the drawn lines gives back every word, so wrapping loses none.
    EXPECT_EQ(lines.join(QLatin1Char(' ')).simplified(), words.join(QLatin1Char(' ')));
    const QRect navy = PixelsOf(Painted(s), kNavy);
    ASSERT_FALSE(navy.isEmpty());
    EXPECT_GT(navy.left(), 0);
    EXPECT_LT(navy.right(), kChairmanWidth - 1);
    EXPECT_GT(navy.height(), 80); // more than one line
}

TEST_F(SecondScreen, TheChapterShowsOnlyInStateZeroAndOnlyItsRussianText)
{
    // With an empty Russian text nothing is drawn at all, even though the Velmor text is set.
    TChairmanScreen velmorOnly = WithChapter(QString());
    EXPECT_TRUE(TextsDrawn(velmorOnly).isEmpty());
    EXPECT_TRUE(PixelsOf(Painted(velmorOnly), kNavy).isEmpty());

    TChairmanScreen counting = WithChapter(QStringLiteral("Об утверждении повестки дня"));
    // In a counting state the chapter is not drawn, but the state's own texts are.
    counting.BoardState = 2;
    counting.TotalTicks = 10;
    const QStringList texts = TextsDrawn(counting);
    EXPECT_FALSE(texts.contains(QStringLiteral("Об утверждении повестки дня")));
    EXPECT_FALSE(texts.isEmpty());
    EXPECT_TRUE(PixelsOf(Painted(counting), kNavy).isEmpty());

    // The captions after a chapter keep the window's font, not the chapter's size.
    TChairmanScreen plain;
    plain.BoardState = 2;
    plain.TotalTicks = 10;
    const QImage withChapter = Painted(counting);
    const QImage without = Painted(plain);
    // The two images are identical, so the chapter's size does not carry over into later captions.
    EXPECT_EQ(withChapter, without);
}

TEST_F(SecondScreen, TheChairmansWindowShowsTheChapterAfterAllHide)
{
    TChairmanDbl form;
    form.Screen() = WithChapter(QStringLiteral("Разное"), 40);
    form.Screen().BoardState = 15;
    // AllHide returns the board to state 0, where the chapter shows, centred, on a white
    // background.
    form.AllHide();
    form.show();
    const QImage shot = form.grab().toImage();
    const QRect navy = PixelsOf(shot, kNavy);
    ASSERT_FALSE(navy.isEmpty());
    EXPECT_NEAR(navy.center().x(), form.width() / 2, 8);
    EXPECT_NEAR(navy.center().y(), form.height() / 2, 20);
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(Qt::white));
}

TEST_F(SecondScreen, TheAgendaPreviewShrinksLongTextsAndSwapsLanguagesOnAKey)
{
    struct Case {
        int length, size;
    };
    // From a base size of 30, lengths up to 300 keep it, and each longer threshold steps the size
    // down by 4: 26, 22, 18.
    for (const Case& c : {Case{300, 30}, Case{301, 26}, Case{360, 22}, Case{401, 18}}) {
        TLangString chapter;
        chapter.sRussian = QString(c.length, QChar(u'а'));
        EXPECT_EQ(AgendaPreviewFontSize(30, chapter), c.size) << c.length;
    }
    TLangString chapter;
    chapter.sRussian = QString(360, QChar(u'р'));
    chapter.sVelmor = QStringLiteral("Вельморский текст");
    TAgendaDbl form(chapter, 30);
    form.show();
    EXPECT_EQ(form.FontSize(), 22);
    // For font size 22 the label reports a height of 11.
    EXPECT_EQ(form.Label1()->text(), QStringLiteral("Русский язык, высота шрифта 11"));
    // Each press of A toggles Tag between 0 and 1, switching the label's language; Escape hides
    // the form.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&form, &key);
    EXPECT_EQ(form.Tag(), 1);
    EXPECT_EQ(form.Label1()->text(), QStringLiteral("Вельморский язык, высота шрифта 11"));
    QCoreApplication::sendEvent(&form, &key);
    EXPECT_EQ(form.Tag(), 0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    QCoreApplication::sendEvent(&form, &escape);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(SecondScreen, TheMessageWindowStandsAtTwoThirdsAndShowsPlainText)
{
    TformMsg form;
    const QRect monitor(0, 0, 1920, 1080);
    // The text carries markup; the label shows it unchanged because its format is plain text.
    form.ShowText(QStringLiteral("<b>Микрофон</b> включен"), monitor);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Label1()->textFormat(), Qt::PlainText);
    EXPECT_EQ(form.Label1()->text(), QStringLiteral("<b>Микрофон</b> включен"));
    // The window is centred across the monitor and its top stands at 720, two thirds of 1080.
    EXPECT_EQ(form.pos(), QPoint((1920 - 766) / 2, 720));
    EXPECT_EQ(form.size(), QSize(766, 233));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.Label1()->font().pixelSize(), 21);
    // Empty text hides the window.
    form.ShowText(QString(), monitor);
    EXPECT_FALSE(form.isVisible());
    TformMsg scaled(1.5);
    // A scale of 1.5 turns the 21-pixel font into 31.5, which rounds to 32.
    EXPECT_EQ(scaled.Label1()->font().pixelSize(), 32); // 31.5 rounds to even
}

TEST_F(SecondScreen, TheMessageWindowDrawsItsTextCentredInItsFrame)
{
    TformMsg form;
    form.ShowText(QStringLiteral("Микрофон"), QRect(0, 0, 1920, 1080));
    const QImage shot = form.grab().toImage();
    const QColor window = form.palette().color(QPalette::Window);
    const QColor ink = form.Label1()->palette().color(QPalette::WindowText);
    // Checks 20 pixels down from the top, where only the window's background lies.
    EXPECT_EQ(shot.pixelColor(TformMsg::kWidth / 2, 20), window); // above the label: the window's colour
    // The frame runs along the edges.
    EXPECT_NE(shot.pixelColor(0, TformMsg::kHeight / 2), window);
    EXPECT_NE(shot.pixelColor(TformMsg::kWidth / 2, 0), window);
    // The text's ink stands in the label, centred across the window.
    QRect drawn;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == ink)
                drawn |= QRect(x, y, 1, 1);
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_TRUE(form.Label1()->geometry().contains(drawn));
    EXPECT_NEAR(drawn.center().x(), TformMsg::kWidth / 2, 6);
    EXPECT_NEAR(drawn.center().y(), form.Label1()->geometry().center().y(), 8);
}

TEST_F(SecondScreen, ClosingBoardexsSecondScreenClosesItsMainWindow)
{
    QWidget main;
    main.show();
    int painted = -1;
    // The form gets the main window, monitor 1 and a paint callback that records the language it
    // is called with.
    TBoardexDbl form(&main, 1, [&](QPainter&, QWidget&, int language) { painted = language; }, false);
    form.show();
    form.grab();
    EXPECT_EQ(painted, 1);
    EXPECT_FALSE(form.Label1()->isVisible());
    // The form covers the whole of monitor 1, and its label stays hidden.
    EXPECT_EQ(form.geometry(), MonitorBounds(1));
    form.close();
    // Closing this second screen also hides the main window it was given.
    EXPECT_FALSE(main.isVisible());
}

} // namespace
} // namespace rudivi::controls
