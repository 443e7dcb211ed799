// Templates good and bad: what a good one parses into, and where a bad one
// fails (line and column), through the same path a program prepares a report.
#include "controls/reportlayer/report.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

namespace rudivi::report {
namespace {

// One row of the parameterised table. Column and message are checked only when line is not 0.
struct TTemplateCase {
    const char* name;
    const char* body; // after the line `report "T"`
    int line;         // 0: the template is good
    // Counted from 1, in the full template text that includes the report line.
    int column;
    const char* message; // part of the error's text
};

// Builds a report over one data set, Main, with the fields deputate and card and one row, plus the
// variable Session and a Crypt function that returns its first argument unchanged.
TReport SmallReport(const QString& text)
{
    TReport report;
    report.SetText(text);
    report.SetDataSet({QStringLiteral("Main"), {QStringLiteral("deputate"), QStringLiteral("card")},
                       {{QStringLiteral("Иванов И. И."), 5}}});
    report.SetVariable(QStringLiteral("Session"), QStringLiteral("Сессия"));
    report.RegisterFunction(QStringLiteral("Crypt"), [](const QVariantList& a) { return a.value(0); });
    return report;
}

class TemplateTable : public rudivi::testing::TWidgetTest, public ::testing::WithParamInterface<TTemplateCase> {};

TEST_P(TemplateTable, ParsesOrNamesThePlace)
{
    const TTemplateCase& c = GetParam();
    const TReport report = SmallReport(QStringLiteral("report \"T\"\n") + QString::fromUtf8(c.body));
    if (c.line == 0) {
        // A good template must get through Prepare, which checks fields, data sets and functions
        // against this report, with no exception.
        EXPECT_NO_THROW(report.Prepare());
        return;
    }
    try {
        report.Prepare();
        // FAIL returns from the test, so the catch block runs only when Prepare throws.
        FAIL() << "no error";
    } catch (const EReportError& e) {
        EXPECT_EQ(e.Pos().line, c.line) << e.Text().toStdString();
        EXPECT_EQ(e.Pos().column, c.column) << e.Text().toStdString();
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.Text().toStdString();
    }
}

// Cases where an error position is given. For unknown_band, the text "band " is 5 characters, so
// "footer" starts at column 6. For bad_number, "1O" with a letter O starts at column 19. For
// trailing_word, the extra "20" is at column 22. For unclosed_bracket_option, column 34 is the
// opening bracket of the filter.
const TTemplateCase kTemplateCases[] = {
    {"every_band_and_object",
     "description \"Список\"\ncreated 2026-12-16 10:30:00\npage A4 landscape margins 10 15 10 15\n"
     "band title height 20\n  text 0 0 100 10 \"Заседание [Session]\" font \"DejaVu Sans\" 14 bold align center\nend\n"
     "band pageheader height 8\n  line 0 7 190 7 width 0.3\nend\n"
     "band master Main height 6 stretch filter [card > 0] visible [not (Session is null)]\n"
     "  text 0 0 80 6 \"[Line]. [deputate]\" wrap frame\n  rect 80 0 20 6 fill\n"
     "  picture 100 0 20 6 field [Main.card] visible [card = 5]\n  qr 120 0 20 \"[Crypt(deputate)]\"\nend\n"
     "band summary height 8\n  text 0 0 100 8 \"Всего: [Count]\"\nend\n"
     "band pagefooter height 8\n  text 0 0 190 8 \"Страница [Page] из [Pages]\" align right\nend\n",
     0, 0, ""},
    {"brackets_doubled_and_quotes", "band title height 10\n  text 0 0 100 10 \"[[1]] \"\"x\"\" [ 'a]' + '''' ]\"\nend\n", 0, 0, ""},
    {"unclosed_quote", "band title height 10\n  text 0 0 100 10 \"open\nend\n", 3, 19, "кавычка"},
    {"unclosed_bracket_in_text", "band title height 10\n  text 0 0 100 10 \"a [Session\"\nend\n", 3, 22, "скобка"},
    {"unclosed_bracket_option", "band master Main height 5 filter [card > 0\nend\n", 2, 34, "скобка"},
    {"unclosed_string_in_expression", "band title height 10\n  text 0 0 9 9 \"[Session + 'x]\"\nend\n", 3, 28,
     "кавычка"},
    {"unknown_band", "band footer height 10\nend\n", 2, 6, "неизвестная полоса"},
    {"unknown_object", "band title height 10\n  barcode 0 0 10 10\nend\n", 3, 3, "неизвестный объект"},
    {"unknown_field", "band title height 10\n  text 0 0 9 9 \"x [Main.name]\"\nend\n", 3, 20, "неизвестное поле"},
    {"unknown_bare_field", "band title height 10\n  text 0 0 9 9 \"[fio]\"\nend\n", 3, 18, "неизвестное поле"},
    {"unknown_data_set", "band master Detail height 5\nend\n", 2, 1, "нет набора данных"},
    {"unknown_function", "band title height 10\n  text 0 0 9 9 \"[Encrypt(card)]\"\nend\n", 3, 18,
     "неизвестная функция"},
    {"function_name_without_case", "band title height 10\n  text 0 0 9 9 \"[CRYPT(card)] [formatdate('yyyy', card)]\"\nend\n",
     0, 0, ""},
    {"bad_number", "band title height 1O\nend\n", 2, 19, "неверное число"},
    {"number_out_of_bounds", "band title height 10\n  text 0 0 99999 9 \"x\"\nend\n", 3, 12, "вне пределов"},
    {"font_size_bound", "band title height 10\n  text 0 0 9 9 \"x\" font \"DejaVu Sans\" 500\nend\n", 3, 39,
     "вне пределов"},
    {"band_not_closed", "band title height 10\n  text 0 0 9 9 \"x\"\n", 2, 1, "end"},
    {"band_without_height", "band title\nend\n", 2, 1, "высоты"},
    {"second_title", "band title height 5\nend\nband title height 5\nend\n", 4, 6, "уже есть"},
    {"unknown_option", "band title height 10\n  text 0 0 9 9 \"x\" blink\nend\n", 3, 20, "неизвестный параметр"},
    {"picture_path_outside", "band title height 10\n  picture 0 0 9 9 file \"../x.png\"\nend\n", 3, 24,
     "папке шаблона"},
    {"page_size_bad", "page 10x10\n", 2, 6, "размер страницы"},
    {"margins_fill_page", "page A5 margins 80 10 80 10\n", 2, 26, "поля"},
    {"expression_error_place", "band title height 10\n  text 0 0 9 9 \"[card = ]\"\nend\n", 3, 25, "не закончено"},
    {"trailing_word", "band title height 10 20\nend\n", 2, 22, "неизвестный параметр"},
    {"bad_date", "created 16.12.2026\n", 2, 9, "неверная дата"},
};

// Each case's name becomes the test's suffix, so names must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Templates, TemplateTable, ::testing::ValuesIn(kTemplateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TemplateFormat, GoodTemplateGivesBandsAndObjects)
{
    // ParseTemplate gets only text, with no data set, so the Detail band parses here. The
    // unknown_data_set case fails only in Prepare.
    const TReportTemplate t = ParseTemplate(QStringLiteral(
        "report \"Протокол\"\ndescription \"Описание\"\ncreated 2026-12-16 10:30\npage A5 landscape margins 5 6 7 8\n"
        "band title height 20\n  text 0 0 100 10 \"a [x] [[b\" align right valign bottom\n  qr 0 0 30 \"q\"\nend\n"
        "band master Detail height 5 stretch filter [v <> 1]\n  line 0 0 10 0\nend\n"));
    EXPECT_EQ(t.name, QStringLiteral("Протокол"));
    EXPECT_EQ(t.description, QStringLiteral("Описание"));
    EXPECT_EQ(t.created, QDateTime(QDate(2026, 12, 16), QTime(10, 30)));
    EXPECT_TRUE(t.page.landscape);
    // Oriented swaps the A5 sides for landscape, giving 210 x 148.
    EXPECT_EQ(t.page.Oriented(), QSizeF(210, 148));
    // Of the four margins, the first is left and the fourth is bottom.
    EXPECT_EQ(t.page.left, 5);
    EXPECT_EQ(t.page.bottom, 8);
    ASSERT_EQ(t.bands.size(), 2u);
    EXPECT_EQ(t.bands[0].kind, TBandKind::Title);
    ASSERT_EQ(t.bands[0].objects.size(), 2u);
    const TReportObject& text = t.bands[0].objects[0];
    EXPECT_EQ(text.align, Qt::AlignRight | Qt::AlignBottom);
    // "[[" gives one literal bracket, which joins the literal that follows, so the text has three
    // parts: "a ", the expression x and " [b".
    ASSERT_EQ(text.text.size(), 3u);
    EXPECT_EQ(text.text[0].literal, QStringLiteral("a "));
    ASSERT_TRUE(text.text[1].expr);
    EXPECT_EQ(text.text[1].expr->name, QStringLiteral("x"));
    EXPECT_EQ(text.text[2].literal, QStringLiteral(" [b"));
    EXPECT_EQ(t.bands[0].objects[1].kind, TObjectKind::QrCode);
    EXPECT_EQ(t.bands[1].dataSet, QStringLiteral("Detail"));
    EXPECT_TRUE(t.bands[1].stretch);
    EXPECT_TRUE(t.bands[1].filter);
    EXPECT_EQ(t.bands[1].objects[0].kind, TObjectKind::Line);
}

TEST(TemplateFormat, AnotherFormatIsRefused)
{
    // Both XML and text that starts without the report line are refused with the same message.
    for (const char* text : {"<?xml version=\"1.0\"?>\n<Report/>", "band title height 5\nend\n"}) {
        try {
            ParseTemplate(QString::fromUtf8(text));
            FAIL() << text;
        } catch (const EReportError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("не шаблон отчета"))) << e.Text().toStdString();
        }
    }
    // Empty text gives an empty template rather than an error.
    EXPECT_TRUE(ParseTemplate(QString()).Empty());
}

TEST(TemplateFormat, HeaderLinesAreReplacedOrAdded)
{
    QString text = QStringLiteral("report \"T\"\nband title height 5\nend\n");
    text = WithHeaderLine(text, QStringLiteral("description"), QuoteTemplateString(QStringLiteral("Его \"список\"")));
    // A second call with the same key replaces the earlier description line instead of adding
    // another, so the word appears once.
    text = WithHeaderLine(text, QStringLiteral("description"), QuoteTemplateString(QStringLiteral("Второй")));
    const TReportTemplate t = ParseTemplate(text);
    EXPECT_EQ(t.description, QStringLiteral("Второй"));
    EXPECT_EQ(text.count(QStringLiteral("description")), 1);
    const TReportTemplate fromEmpty =
        ParseTemplate(WithHeaderLine(QString(), QStringLiteral("description"), QStringLiteral("\"Новый\"")));
    EXPECT_EQ(fromEmpty.description, QStringLiteral("Новый"));
}

} // namespace
} // namespace rudivi::report
