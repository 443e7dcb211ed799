#include "runtime/text_layout.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace rudivi {
namespace {

QString U(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// ---------------------------------------------------------------------------
// WrapLines

TEST(WrapLines, TextWithoutSeparatorsComesBackUnchanged)
{
    const QString word(500, u'ж');
    EXPECT_EQ(WrapLines(word, 10), word);
    EXPECT_EQ(WrapLines(u"  ab  ", 100), U(u"  ab  ")); // short enough: nothing is cut
    EXPECT_EQ(WrapLines(u"", 5), QString());
}

TEST(WrapLines, Cases)
{
    struct Case {
        const char16_t* text;
        int maxLen;
        const char16_t* wrapped;
    } cases[] = {
        // Paragraphs: the break and the white space around it become one LF.
        {u"первый абзац  \r\n   второй", 100, u"первый абзац\nвторой"},
        {u"a\r\n\r\n\r\nb", 100, u"a\nb"},
        {u"a\nb\n", 100, u"a\nb"},
        // A cut for length ends the line at the separator before the one past maxLen.
        {u"aaaaa bbbbb ccccc ddddd", 12, u"aaaaa bbbbb\nccccc ddddd"},
        // A two-letter word at the end of the line goes with the next one.
        {u"aaaaaaa bb cccccc dd", 11, u"aaaaaaa\nbb cccccc dd"},
        // Other separators stay at the end of their line.
        {u"aaaaaa,bbbbbb,cccccc,dd", 8, u"aaaaaa,\nbbbbbb,\ncccccc,dd"},
        // The rest after the last cut stays as it is, however long.
        {u"aaaaaa,bbbbbb,cccccc", 8, u"aaaaaa,\nbbbbbb,cccccc"},
        {u"ready? steady! go;now", 6, u"ready?\nsteady!\ngo;now"},
        // The first separator past the length has none before it: cut there.
        {u"longlongword next", 4, u"longlongword\nnext"},
        // Non-positive lengths still make progress, word by word.
        {u"один два три", 0, u"один\nдва\nтри"},
        {u"один два три", -5, u"один\nдва\nтри"},
        // Leading blanks do not make an empty first line.
        {u"   one two", 1, u"one\ntwo"},
        // Characters above U+00FF are never separators.
        {u"a\u3000b\u2014c d", 1, u"a\u3000b\u2014c\nd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapLines(c.text, c.maxLen), U(c.wrapped)) << QString::fromUtf16(c.text).toStdString();
}

// What wrapping may change is white space and line feeds: every other
// character keeps its place in the order.
QString WithoutWhiteSpace(const QString& text)
{
    QString kept;
    for (QChar c : text)
        if (c.unicode() > 0x20)
            kept += c;
    return kept;
}

TEST(WrapLines, LosesAndAddsNothingButWhiteSpace)
{
    const QString samples[] = {
        U(u"Об утверждении порядка, сроков и условий; о внесении изменений! Кто за? Против. Воздержались."),
        U(u",,,,;;;;....!!!!????\t\t\t    ,.;!?"),
        U(u"a b c d e f g h i j k l m n o p q r s t u v w x y z"),
        U(u" \r\n x \r\n\r\n y,z \n"),
    };
    for (const QString& text : samples)
        for (int maxLen : {-3, 0, 1, 2, 3, 5, 8, 13, 40, 1000}) {
            const QString wrapped = WrapLines(text, maxLen);
            EXPECT_EQ(WithoutWhiteSpace(wrapped), WithoutWhiteSpace(text)) << maxLen;
            EXPECT_FALSE(wrapped.contains(u'\r') && !text.contains(u'\r')) << maxLen;
        }
}

// ---------------------------------------------------------------------------
// TextAfterLast, SplitText

TEST(TextCuts, TextAfterLast)
{
    EXPECT_EQ(TextAfterLast(u"C:\\Rudivi\\Data\\plan.bmp", u"\\"), U(u"plan.bmp"));
    EXPECT_EQ(TextAfterLast(u"plan.bmp", u"\\"), U(u"plan.bmp"));
    EXPECT_EQ(TextAfterLast(u"a::b::c", u"::"), U(u"c"));
    EXPECT_EQ(TextAfterLast(u"ends\\", u"\\"), QString());
    EXPECT_EQ(TextAfterLast(u"text", u""), U(u"text"));
}

TEST(TextCuts, SplitTextAtTheFirstDelimiter)
{
    QString before, after;
    SplitText(u"key=value=more", u"=", before, after);
    EXPECT_EQ(before, U(u"key"));
    EXPECT_EQ(after, U(u"value=more"));
    SplitText(u"no delimiter", u"=", before, after);
    EXPECT_EQ(before, U(u"no delimiter"));
    EXPECT_EQ(after, QString());
    SplitText(u"a<>b", u"", before, after);
    EXPECT_EQ(before, U(u"a<>b"));
    EXPECT_EQ(after, QString());

    // The text and the first part may be one variable.
    QString s = U(u"Иванов И.И.;Петров П.П.");
    SplitText(s, u";", s, after);
    EXPECT_EQ(s, U(u"Иванов И.И."));
    EXPECT_EQ(after, U(u"Петров П.П."));
}

// ---------------------------------------------------------------------------
// Drawing and measuring on the offscreen platform. Font metrics differ from
// machine to machine, so these tests compare layouts with each other.

class TextDrawing : public ::testing::Test {
protected:
    // The application ends with the suite, so that it frees its font caches.
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "runtime_tests";
            static char* argv[] = {name, nullptr};
            app_ = new QGuiApplication(argc, argv);
        }
    }

    static void TearDownTestSuite()
    {
        delete app_;
        app_ = nullptr;
    }

    void SetUp() override
    {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            GTEST_SKIP() << "needs a QGuiApplication";
        font_ = QFont(QStringLiteral("DejaVu Sans"));
        font_.setPixelSize(16);
    }

    // The bounding box of everything painted, in image coordinates.
    QRect Draw(const QString& text, const QRect& rect, int horz, int vert) const
    {
        QImage image(600, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setFont(font_);
            painter.setPen(Qt::black);
            DrawTextInRect(painter, text, rect, static_cast<std::uint8_t>(horz), static_cast<std::uint8_t>(vert));
        }
        QRect inked;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    inked |= QRect(x, y, 1, 1);
        return inked;
    }

    static inline QGuiApplication* app_ = nullptr;
    QFont font_;
    const QString longText_ = U(u"Об утверждении порядка предоставления субсидий из областного бюджета "
                                u"на поддержку сельскохозяйственного производства в текущем году");
};

TEST_F(TextDrawing, EmptyTextDrawsNothing)
{
    EXPECT_TRUE(Draw(QString(), QRect(10, 10, 300, 100), 0, 0).isNull());
}

TEST_F(TextDrawing, LongTextIsWrappedInsideTheRectangle)
{
    const QRect rect(20, 20, 260, 360);
    const QRect inked = Draw(longText_, rect, 0, 0);
    ASSERT_FALSE(inked.isNull());
    EXPECT_TRUE(rect.contains(inked)) << inked.x() << "," << inked.y() << " " << inked.width() << "x"
                                      << inked.height();
    EXPECT_GT(inked.height(), 3 * QFontMetrics(font_).height());
}

TEST_F(TextDrawing, AlignmentMovesTheText)
{
    const QRect rect(0, 0, 600, 400);
    const QString word = QStringLiteral("Кворум");
    const QRect leftTop = Draw(word, rect, 0, 0);
    const QRect rightBottom = Draw(word, rect, 1, 1);
    const QRect centred = Draw(word, rect, 2, 2);
    EXPECT_LT(leftTop.right(), centred.left());
    EXPECT_LT(centred.right(), rightBottom.left());
    EXPECT_LT(leftTop.bottom(), centred.top());
    EXPECT_LT(centred.bottom(), rightBottom.top());
    EXPECT_EQ(Draw(word, rect, 7, 9), leftTop); // unknown values are left and top
}

TEST_F(TextDrawing, DegenerateWidthsDoNotFail)
{
    // A rectangle without width and a text without width divide by nothing.
    Draw(longText_, QRect(10, 10, 0, 100), 0, 0);
    Draw(longText_, QRect(10, 10, -50, 100), 2, 2);
    Draw(U(u"\u200B\u200B \u200B"), QRect(10, 10, 100, 100), 0, 0);
    QRect rect(5, 5, 0, 0);
    CalcTextRect(QFontMetrics(font_), longText_, rect, 0);
    EXPECT_EQ(rect.topLeft(), QPoint(5, 5));
}

TEST_F(TextDrawing, CalcTextRectGrowsDownAsTheWidthShrinks)
{
    const QFontMetrics metrics(font_);
    QRect wide(10, 20, 500, 10);
    QRect narrow(10, 20, 150, 10);
    CalcTextRect(metrics, longText_, wide, 0);
    CalcTextRect(metrics, longText_, narrow, 0);
    EXPECT_EQ(wide.topLeft(), QPoint(10, 20));
    EXPECT_EQ(narrow.topLeft(), QPoint(10, 20));
    EXPECT_LE(wide.width(), 500);
    EXPECT_GT(narrow.height(), wide.height());
    EXPECT_GE(narrow.height(), 3 * metrics.height());

    // What it measures is what DrawTextInRect fills.
    QRect measured(20, 20, 260, 10);
    CalcTextRect(metrics, longText_, measured, 0);
    const QRect inked = Draw(longText_, QRect(20, 20, 260, 360), 0, 0);
    EXPECT_TRUE(measured.adjusted(-1, -1, 1, 1).contains(inked));

    QRect unchanged(1, 2, 3, 4);
    CalcTextRect(metrics, QString(), unchanged, 0);
    EXPECT_EQ(unchanged, QRect(1, 2, 3, 4));
}

TEST(RemeasureListItems, SetsEveryItemsHeightFromTheHandler)
{
    QStandardItemModel list;
    for (int i = 0; i < 4; ++i)
        list.appendRow(new QStandardItem(QStringLiteral("item %1").arg(i)));
    list.item(2)->setSizeHint(QSize(120, 5));

    std::vector<int> asked;
    RemeasureListItems(&list, [&](int index) {
        asked.push_back(index);
        return 10 + index * 7;
    });
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.item(i)->sizeHint().height(), 10 + i * 7);
    EXPECT_EQ(list.item(2)->sizeHint().width(), 120);

    RemeasureListItems(&list, {});
    EXPECT_EQ(list.item(3)->sizeHint().height(), 31);
    RemeasureListItems(nullptr, [](int) { return 1; });
}

} // namespace
} // namespace rudivi
