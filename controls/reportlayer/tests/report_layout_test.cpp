// Layout to PDF, read back with pdftotext and pdfinfo: pages, the page
// header and footer on each, the page count, the summary, a filter, a
// stretching band, a hidden object, a band taller than a page, and values
// that look like template text.
#include "controls/reportlayer/report.h"
#include "controls/reportlayer/report_pdf_output.h"
#include "controls/reportlayer/report_print.h"
#include "controls/reportlayer/forms/qt_report_output.h"
#include "controls/reportlayer/tests/pdf_read.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QPainter>
#include <QTemporaryDir>

namespace rudivi::report {
namespace {

using rudivi::report::testing::PdfPageSizeMm;
using rudivi::report::testing::PdfPages;
using rudivi::report::testing::PdfText;

// A4 with 10 mm margins leaves 190 mm, the width of the full-width objects; the title's second
// text depends on [ShowResult], the master band keeps only rows whose registered equals 'True' and
// may stretch, and the footer uses [Pages], the page count.
const char kListTemplate[] = R"(report "Список"
page A4 portrait margins 10 10 10 10
band title height 20
  text 0 0 190 10 "Заседание: [Session]" font "DejaVu Sans" 14 bold
  text 0 10 190 10 "Итоги показаны" visible [ShowResult]
end
band pageheader height 10
  text 0 0 190 8 "Регистрация на входе"
end
band master Main height 9 stretch filter [registered = 'True']
  text 0 0 20 9 "[Line]."
  text 20 0 120 9 "[deputate]" wrap
  text 140 0 50 9 "[card]" align right
end
band summary height 10
  text 0 0 190 10 "Итого: [Count]"
end
band pagefooter height 10
  text 0 0 190 8 "Страница [Page] из [Pages]" align right
end
)";

class LayoutTest : public rudivi::testing::TWidgetTest {
protected:
    void SetUp() override
    {
        // TWidgetTest's setup comes first, and the temporary folder must exist, since every PDF is
        // written there.
        TWidgetTest::SetUp();
        ASSERT_TRUE(FDir.isValid());
        // Scripted questions replace message boxes, so failed prints record messages instead of
        // blocking; TearDown restores the previous ones.
        FPrevious = SetQuestions(std::make_unique<TScriptedQuestions>());
    }
    void TearDown() override
    {
        SetQuestions(std::move(FPrevious));
        TWidgetTest::TearDown();
    }

    // 100 deputies, all registered but every tenth; row 5 has a name too
    // long for one line, row 7 a name with a bracket and an apostrophe.
    static TReportDataSet Deputies()
    {
        // Columns are card, deputate, registered; card holds the row number and names are padded
        // to three digits, as "Депутат 007".
        TReportDataSet ds{QStringLiteral("Main"),
                          {QStringLiteral("card"), QStringLiteral("deputate"), QStringLiteral("registered")},
                          {}};
        for (int i = 1; i <= 100; ++i) {
            QString name = QStringLiteral("Депутат %1").arg(i, 3, 10, QChar(u'0'));
            if (i == 5)
                name = QStringLiteral("Константинопольский-Длиннофамильный Александр Александрович "
                                      "Второй строки хвост");
            if (i == 7)
                name = QStringLiteral("O'Брайен [Page] Пётр");
            // registered is the string "False" for rows 10, 20, ..., 100 and "True" for the rest,
            // so the filter, which compares with the literal 'True', keeps 90 rows.
            ds.rows.push_back({i, name, i % 10 == 0 ? QStringLiteral("False") : QStringLiteral("True")});
        }
        return ds;
    }

    TReport ListReport(bool showResult)
    {
        TReport report;
        report.SetText(QString::fromUtf8(kListTemplate));
        report.SetDataSet(Deputies());
        // The session value holds an apostrophe and brackets, so the printed text shows whether
        // values are taken literally or read as template text.
        report.SetVariable(QStringLiteral("Session"), QStringLiteral("Сессия 'Весенняя' [1]"));
        report.SetVariable(QStringLiteral("ShowResult"), showResult);
        return report;
    }

    QString Print(const std::vector<TReportPages>& docs, const QString& name, bool duplex = false)
    {
        const QString file = FDir.filePath(name);
        TPdfTarget target(file, duplex);
        QString error;
        // A failed print is recorded but the file path is still returned, so the later reads
        // report their own failures too.
        EXPECT_TRUE(PrintDocuments(target, docs, QStringLiteral("t"), &error)) << error.toStdString();
        return file;
    }

    QTemporaryDir FDir;
    std::unique_ptr<TQuestions> FPrevious;
};

// The 90 kept rows fill four A4 pages; each page has the page header and "Страница p из 4", rows
// 10 and 100 are absent, and both "90." and a single "Итого: 90" on page 4 show that [Line] and
// [Count] count only filtered rows.
TEST_F(LayoutTest, HundredRowsOnFourPagesWithHeaderFooterAndSummary)
{
    const TReportPages pages = ListReport(true).Prepare();
    const QString pdf = Print({pages}, QStringLiteral("list.pdf"));
    ASSERT_EQ(PdfPages(pdf), 4);
    EXPECT_EQ(PdfPageSizeMm(pdf), QStringLiteral("210 x 297"));
    for (int p = 1; p <= 4; ++p) {
        const QString text = PdfText(pdf, p);
        EXPECT_TRUE(text.contains(QStringLiteral("Регистрация на входе"))) << p;
        EXPECT_TRUE(text.contains(QStringLiteral("Страница %1 из 4").arg(p))) << text.toStdString();
    }
    const QString first = PdfText(pdf, 1);
    EXPECT_TRUE(first.contains(QStringLiteral("Заседание: Сессия 'Весенняя' [1]"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Итоги показаны")));
    EXPECT_TRUE(first.contains(QStringLiteral("O'Брайен [Page] Пётр")));
    const QString all = PdfText(pdf);
    EXPECT_FALSE(all.contains(QStringLiteral("Депутат 010")));
    EXPECT_FALSE(all.contains(QStringLiteral("Депутат 100")));
    EXPECT_TRUE(all.contains(QStringLiteral("Депутат 099")));
    EXPECT_TRUE(all.contains(QStringLiteral("90.")));
    EXPECT_EQ(all.count(QStringLiteral("Итого: 90")), 1);
    EXPECT_TRUE(PdfText(pdf, 4).contains(QStringLiteral("Итого: 90")));
    EXPECT_TRUE(all.contains(QStringLiteral("Второй строки хвост")));
}

TEST_F(LayoutTest, StretchedRowPushesTheNextDown)
{
    const TReportPages pages = ListReport(true).Prepare();
    // The long name (row 5) takes more than one line, so its band is taller
    // than 8 mm and row 6 starts below its last line.
    const TDrawItem* longName = nullptr;
    const TDrawItem* next = nullptr;
    // Items are matched by their first line, which for a wrapped text is its first broken line.
    for (const TDrawItem& item : pages.pages[0].items) {
        if (item.lines.value(0).startsWith(QStringLiteral("Константинопольский")))
            longName = &item;
        if (item.lines.value(0) == QStringLiteral("Депутат 006"))
            next = &item;
    }
    ASSERT_TRUE(longName && next);
    EXPECT_GE(longName->lines.size(), 2);
    // The band is 9 mm high, so an item taller than 9 mm shows that the band stretched.
    EXPECT_GT(longName->rect.height(), 9);
    // Row 6 must start exactly where the stretched row ends, within 1e-6 mm.
    EXPECT_NEAR(next->rect.top(), longName->rect.bottom(), 1e-6);
}

TEST_F(LayoutTest, HiddenObjectIsNotPrinted)
{
    // With ShowResult false, the visible expression hides the second title text, while the first
    // one still prints.
    const QString pdf = Print({ListReport(false).Prepare()}, QStringLiteral("hidden.pdf"));
    const QString text = PdfText(pdf, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Заседание:")));
    EXPECT_FALSE(text.contains(QStringLiteral("Итоги показаны")));
}

TEST_F(LayoutTest, BandTallerThanPageIsClippedOnAPageOfItsOwn)
{
    // A5 is 148 x 210 mm; with 10 mm margins 190 mm is left, so the two 10 mm rows share page 1
    // and the 500 mm summary gets page 2, cut off before its object at 400 mm, while the footer
    // still prints "подвал 2".
    TReport report;
    report.SetText(QStringLiteral(R"(report "T"
page A5 portrait margins 10 10 10 10
band master Main height 10
  text 0 0 100 10 "строка [card]"
end
band summary height 500
  text 0 0 100 10 "верх сводки"
  text 0 400 100 10 "низ сводки"
end
band pagefooter height 10
  text 0 0 100 8 "подвал [Page]"
end
)"));
    report.SetDataSet({QStringLiteral("Main"), {QStringLiteral("card")}, {{1}, {2}}});
    const TReportPages pages = report.Prepare();
    ASSERT_EQ(pages.Count(), 2);
    const QString pdf = Print({pages}, QStringLiteral("tall.pdf"));
    ASSERT_EQ(PdfPages(pdf), 2);
    EXPECT_TRUE(PdfText(pdf, 1).contains(QStringLiteral("строка 2")));
    const QString second = PdfText(pdf, 2);
    EXPECT_TRUE(second.contains(QStringLiteral("верх сводки")));
    EXPECT_FALSE(second.contains(QStringLiteral("низ сводки")));
    EXPECT_TRUE(second.contains(QStringLiteral("подвал 2")));
}

TEST_F(LayoutTest, EveryRowTallerThanPageStillEnds)
{
    TReport report;
    // Every 900 mm row needs a page of its own; 30 rows must give exactly 30 pages, so the layout
    // ends instead of looping on a row that never fits.
    report.SetText(QStringLiteral("report \"T\"\npage A5\nband master Main height 900\n"
                                  "  text 0 0 100 10 \"[card]\"\nend\n"));
    TReportDataSet ds{QStringLiteral("Main"), {QStringLiteral("card")}, {}};
    for (int i = 0; i < 30; ++i)
        ds.rows.push_back({i});
    report.SetDataSet(ds);
    EXPECT_EQ(report.Prepare().Count(), 30);
}

TEST_F(LayoutTest, PageCountIsBounded)
{
    TReport report;
    report.SetText(QStringLiteral("report \"T\"\npage A5\nband master Main height 900\nend\n"));
    TReportDataSet ds{QStringLiteral("Main"), {QStringLiteral("card")}, {}};
    // kMaxPages + 1 rows of 900 mm ask for one page too many, which Prepare must refuse with
    // EReportError.
    ds.rows.resize(size_t(kMaxPages) + 1, QVariantList{1});
    report.SetDataSet(ds);
    EXPECT_THROW(report.Prepare(), EReportError);
}

TEST_F(LayoutTest, DocumentsOfOneJobStartOnNewSheets)
{
    TReport report;
    report.SetText(QStringLiteral("report \"T\"\npage A5\nband master Main height 10\n"
                                  "  text 0 0 100 10 \"документ [card]\"\nend\n"));
    std::vector<TReportPages> docs;
    // The same template is prepared twice with different data, giving two one-page documents for
    // one job.
    for (int n = 1; n <= 2; ++n) {
        report.SetDataSet({QStringLiteral("Main"), {QStringLiteral("card")}, {{n}}});
        docs.push_back(report.Prepare());
    }
    const QString plain = Print(docs, QStringLiteral("plain.pdf"));
    ASSERT_EQ(PdfPages(plain), 2);
    EXPECT_TRUE(PdfText(plain, 1).contains(QStringLiteral("документ 1")));
    EXPECT_TRUE(PdfText(plain, 2).contains(QStringLiteral("документ 2")));
    const QString duplex = Print(docs, QStringLiteral("duplex.pdf"), true);
    // In duplex the second document must start on a new sheet, so a blank page 2 is put in and the
    // document moves to page 3.
    ASSERT_EQ(PdfPages(duplex), 3);
    EXPECT_TRUE(PdfText(duplex, 2).trimmed().isEmpty());
    EXPECT_TRUE(PdfText(duplex, 3).contains(QStringLiteral("документ 2")));
}

TEST_F(LayoutTest, FailedPrintsAreReportedNotHidden)
{
    // A fresh scripted object is installed, and the raw pointer is kept to read the three messages
    // afterwards.
    auto* questions = new TScriptedQuestions;
    SetQuestions(std::unique_ptr<TQuestions>(questions));
    const TReportPages pages = ListReport(true).Prepare();

    SetReportOutput(std::make_unique<TPdfReportOutput>());
    // The test expects the PDF output's PrintNow to fail with the message "Принтер по умолчанию не
    // найден".
    EXPECT_FALSE(PrintNow({pages}));
    TPdfTarget unwritable(QStringLiteral("/nonexistent-folder/x.pdf"));
    EXPECT_FALSE(PrintToTarget(unwritable, {pages}));
    TReport broken;
    broken.SetText(QStringLiteral("report \"T\"\nband title height 5\n  text 0 0 9 9 \"[\"\nend\n"));
    TReportPages none;
    EXPECT_FALSE(PrepareReport(broken, none));
    // The output is reset only after the three failures, and the messages are checked in the order
    // the calls were made, each as an error.
    SetReportOutput(nullptr);

    ASSERT_EQ(questions->Asked().size(), 3);
    EXPECT_TRUE(questions->Asked()[0].message.text.contains(QStringLiteral("Принтер по умолчанию не найден")));
    EXPECT_TRUE(questions->Asked()[1].message.text.contains(QStringLiteral("/nonexistent-folder/x.pdf")));
    EXPECT_TRUE(questions->Asked()[2].message.text.contains(QStringLiteral("строка 3, позиция 17")))
        << questions->Asked()[2].message.text.toStdString();
    for (const auto& asked : questions->Asked())
        EXPECT_EQ(asked.message.kind, TMsgKind::Error);
}

TEST_F(LayoutTest, LoadingMissingOtherAndOwnFiles)
{
    TReport report;
    QString error;
    // A file that does not exist loads as empty text, and an empty template still gives one page.
    EXPECT_TRUE(report.LoadFromFile(FDir.filePath(QStringLiteral("none.report")), &error));
    EXPECT_TRUE(report.Text().isEmpty());
    EXPECT_EQ(report.Prepare().Count(), 1);

    QFile other(FDir.filePath(QStringLiteral("protocol.report")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"6\">\n");
    other.close();
    report.SetText(QStringLiteral("report \"kept\"\n"));
    // A .report file in another format is refused as "не шаблон отчета", and the text loaded
    // earlier is kept.
    EXPECT_FALSE(report.LoadFromFile(other.fileName(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("не шаблон отчета"))) << error.toStdString();
    EXPECT_EQ(report.Text(), QStringLiteral("report \"kept\"\n"));

    // A file whose extension is not .report is refused, and the message names ".report".
    EXPECT_FALSE(report.LoadFromFile(FDir.filePath(QStringLiteral("protocol.fr3")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral(".report")));

    QFile own(FDir.filePath(QStringLiteral("own.report")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("report \"Свой\"\nband title height 5\n  text 0 0 9 9 \"[\"\nend\n");
    own.close();
    // A template with a syntax fault still loads, so it can be edited; only Prepare throws.
    EXPECT_TRUE(report.LoadFromFile(own.fileName(), &error)) << "a template with a fault stays open for the designer";
    EXPECT_THROW(report.Prepare(), EReportError);
}

TEST_F(LayoutTest, PicturesFromFileAndBytesKeepProportions)
{
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(FDir.filePath(QStringLiteral("logo.png"))));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        wide.save(&buffer, "JPG");
    }
    TReport report;
    // SetFolder lets "logo.png" be found next to the template; the second picture reads JPEG bytes
    // from [photo], and the third reads a null [none] and gives an item with a null image.
    report.SetFolder(FDir.path());
    report.SetText(QStringLiteral("report \"T\"\nband title height 50\n  picture 0 0 40 40 file \"logo.png\"\n"
                                  "  picture 50 0 40 40 field [photo]\n  picture 100 0 40 40 field [none]\nend\n"));
    report.SetDataSet({QStringLiteral("Main"), {QStringLiteral("photo"), QStringLiteral("none")}, {{jpeg, QVariant()}}});
    const TReportPages pages = report.Prepare();
    ASSERT_EQ(pages.pages[0].items.size(), 3u);
    EXPECT_EQ(pages.pages[0].items[0].image.size(), QSize(200, 100));
    EXPECT_EQ(pages.pages[0].items[1].image.size(), QSize(200, 100));
    EXPECT_TRUE(pages.pages[0].items[2].image.isNull());

    // The page is painted at 4 px per mm, so pixel (4 * x, 4 * y) lies at x, y mm.
    QImage page(210 * 4, 297 * 4, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    pages.Paint(painter, 0, QRectF(0, 0, page.width(), page.height()));
    painter.end();
    // 40 x 20 mm of picture centred in the 40 x 40 box at 10 mm, 10 mm: red
    // in the middle, white above and below it.
    EXPECT_EQ(page.pixelColor(4 * 30, 4 * 30), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(4 * 30, 4 * 12), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(4 * 30, 4 * 48), QColor(Qt::white));
    // At 80 mm the point is inside the second box (60 to 100 mm); JPEG may shift the red, so only
    // "not white" is checked.
    EXPECT_NE(page.pixelColor(4 * 80, 4 * 30), QColor(Qt::white));
}

// A line broken by the fine measure fits its room. Printed from the
// preview, whose pages are recorded at the screen's resolution and printed on
// a printer of that resolution (glyph advances rounded to its pixels), or
// straight from the report, it still ends inside its room, whole.
TEST_F(LayoutTest, LineThatFitsIsPrintedInsideItsRoomFromPreviewAndReport)
{
    // The title has to fit in 180 mm at 11 pt Liberation Sans, so the measure keeps it on one
    // line.
    const QString title = QStringLiteral("ТАЙНОЕ ГОЛОСОВАНИЕ НЕ МЕНЕЕ 2/3 ГОЛОСОВ ОТ УСТАНОВЛЕННОГО ЧИСЛА ДЕПУТАТОВ");
    TReport report;
    report.SetText(QStringLiteral("report \"T\"\npage A4 portrait margins 10 10 10 10\nband title height 20\n"
                                  "  text 0 0 180 12 \"%1\" font \"Liberation Sans\" 11 wrap\nend\n")
                       .arg(title));
    const TReportPages pages = report.Prepare();
    ASSERT_EQ(pages.Count(), 1);
    const TDrawItem& item = pages.pages[0].items.at(0);
    ASSERT_EQ(item.lines, QStringList{title}) << "the line is measured to fit";

    const struct {
        const char* name;
        bool fromPreview;
    } cases[] = {{"from the preview", true}, {"from the report", false}};
    for (const auto& c : cases) {
        const QString file = FDir.filePath(QString::fromLatin1(c.name).replace(u' ', u'-') + QStringLiteral(".pdf"));
        if (c.fromPreview) {
            // A screen-resolution printer with A4 pages and zero margins records the preview's
            // pages as the screen would draw them.
            QPrinter printer(QPrinter::ScreenResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageMargins(QMarginsF(0, 0, 0, 0));
            ASSERT_TRUE(forms::PreviewPagesOf({pages}).Print(printer, 1, 1, 1)) << c.name;
        } else {
            Print({pages}, QStringLiteral("report.pdf"));
            // The report's PDF is renamed so each case reads its own file.
            QFile::rename(FDir.filePath(QStringLiteral("report.pdf")), file);
        }
        // The words' boxes as poppler reads them (clipping aside), in points.
        const QString boxes = rudivi::report::testing::RunTool(
            QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
        // pdftotext -bbox gives each word's box in points; the regular expression takes xMax of
        // the last word "ДЕПУТАТОВ".
        const auto last = QRegularExpression(QStringLiteral("xMax=\"([0-9.]+)\"[^>]*>ДЕПУТАТОВ<")).match(boxes);
        ASSERT_TRUE(last.hasMatch()) << c.name << ": the line's last word is not printed\n" << boxes.toStdString();
        // Points become millimetres by dividing by 72 and multiplying by 25.4.
        const double right = last.captured(1).toDouble() / 72 * 25.4;
        EXPECT_LE(right, item.rect.right()) << c.name << ": the line runs out of its room";
        // The line must also end within 8 mm of its room's right edge, so it is printed near its
        // measured width, not shrunk far inside it.
        EXPECT_GE(right, item.rect.right() - 8) << c.name;
    }
}

} // namespace
} // namespace rudivi::report
