// The preview of the programs with a screen: prepared documents shown one
// after the other in the print preview window (TformPreview), which stays
// until it is closed; its printer takes the report's paper, and "Печать"
// prints every page on it; a page the preview draws holds the report's own
// drawing.
#include "controls/forms/unit_preview.h"
#include "controls/reportlayer/forms/qt_report_output.h"
#include "controls/reportlayer/report.h"
#include "controls/reportlayer/tests/pdf_read.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace rudivi::report {
namespace {

// Fixture whose two static helpers make a prepared document and find the preview window that is on
// the screen.
class PreviewTest : public rudivi::testing::TWidgetTest {
protected:
    // A document of `pages` pages: a black box at the top left of each.
    static TReportPages Document(int pages, bool landscape)
    {
        TReport report;
        // The A5 paper is kept in both orientations, and the flag only picks between the words
        // landscape and portrait in the template's page line.
        QString text = QStringLiteral("report \"Список\"\npage A5 %1\n").arg(landscape ? "landscape" : "portrait");
        text += QStringLiteral("band master Main height 150\n  rect 0 0 40 30 fill\n  text 0 40 100 10 \"[n]\"\nend\n");
        report.SetText(text);
        // The data set starts with no rows, and the loop adds one row per requested page, numbered
        // from 1. The first test checks that two rows give two pages, and the PDF checks rely on
        // each page showing its own row number.
        TReportDataSet rows{QStringLiteral("Main"), {QStringLiteral("n")}, {}};
        for (int i = 0; i < pages; ++i)
            rows.rows.push_back({i + 1});
        report.SetDataSet(rows);
        return report.Prepare();
    }

    // Returns the first visible TformPreview among the top-level widgets, or nullptr when none is
    // shown, as after the window is closed.
    static controls::TformPreview* OpenPreview()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* preview = dynamic_cast<controls::TformPreview*>(w); preview && preview->isVisible())
                return preview;
        return nullptr;
    }
};

TEST_F(PreviewTest, DocumentsFollowEachOtherInThePreviewWindowUntilItCloses)
{
    // Two pages plus one page make three pages in the preview, all on landscape A5.
    const std::vector<TReportPages> documents = {Document(2, true), Document(1, true)};
    ASSERT_EQ(documents[0].Count(), 2);
    bool seen = false;
    // Each flag starts at the opposite of the value expected later, so an assertion fails if the
    // timer callback never records it.
    bool backAtStart = true, forwardAtStart = false, forwardAtEnd = true;
    QString title;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QSizeF paper;
    QTemporaryDir dir;
    // The scripted questions replace the global ones for the length of the test, and the previous
    // object is kept so that it can be put back at the end.
    auto scripted = std::make_unique<TScriptedQuestions>();
    TScriptedQuestions* questions = scripted.get();
    std::unique_ptr<TQuestions> previous = SetQuestions(std::move(scripted));
    const QString pdf = dir.filePath(QStringLiteral("preview.pdf"));
    // A zero-delay timer fires only once an event loop runs, and here that loop is the one Preview
    // at the end of the test keeps while its window is open.
    QTimer::singleShot(0, [&] {
        controls::TformPreview* preview = OpenPreview();
        if (!preview) {
            QCoreApplication::exit(1); // ends the preview's loop too
            return;
        }
        seen = true;
        title = preview->windowTitle();
        backAtStart = preview->BtnBack()->isEnabled();
        forwardAtStart = preview->BtnFwd()->isEnabled();
        // From page 1, two forward clicks reach page 3, the last of the three, so the forward
        // button must then be disabled.
        preview->BtnFwdClick();
        preview->BtnFwdClick();
        forwardAtEnd = preview->BtnFwd()->isEnabled();
        orientation = preview->PrinterSettings().landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
        paper = preview->PrinterSettings().paperSize;
        // "Принтер": a PDF file, then "Печать".
        TPrinterSettings toFile = preview->PrinterSettings();
        toFile.outputFileName = pdf;
        // The answer is queued before "Принтер" (SpeedButton2) is clicked, so the printer question
        // is answered from the script. "Печать" (SpeedButton1) then prints all three pages into
        // the PDF.
        questions->AnswerPrinter(toFile);
        preview->SpeedButton2()->click();
        preview->SpeedButton1()->click();
        // Closing the window ends the preview's loop, which lets Preview return to the test.
        preview->close();
    });
    forms::TQtReportOutput().Preview(documents);
    ASSERT_TRUE(seen) << "the preview window was shown";
    EXPECT_EQ(title, "Предварительный просмотр");
    EXPECT_FALSE(backAtStart);
    EXPECT_TRUE(forwardAtStart);
    EXPECT_FALSE(forwardAtEnd) << "three pages: the third is the last";
    EXPECT_EQ(orientation, QPageLayout::Landscape);
    // paperSize holds the unrotated A5 size in millimetres, 148 x 210, while landscape is carried
    // by a separate flag.
    EXPECT_NEAR(paper.width(), 148, 1);
    EXPECT_NEAR(paper.height(), 210, 1);
    EXPECT_EQ(OpenPreview(), nullptr);
    EXPECT_EQ(testing::PdfPages(pdf), 3);
    // The printed page comes out rotated to 210 x 148 mm.
    EXPECT_EQ(testing::PdfPageSizeMm(pdf), QStringLiteral("210 x 148")) << "the report's paper, landscape";
    // Page 3 is the second document's only page, with row 1, and page 2 is the first document's
    // second page, with row 2.
    EXPECT_TRUE(testing::PdfText(pdf, 3).contains(QStringLiteral("1"))) << "the second document's page";
    EXPECT_TRUE(testing::PdfText(pdf, 2).contains(QStringLiteral("2")));
    // Zero unscripted questions means no question was asked that the script did not answer.
    EXPECT_EQ(questions->Unscripted(), 0);
    SetQuestions(std::move(previous));
}

TEST_F(PreviewTest, PreviewPagesHoldTheReportsDrawingAtItsPaperSize)
{
    const std::vector<TReportPages> documents = {Document(1, false), Document(2, false)};
    // PreviewPagesOf joins the documents into one run of pages, 1 + 2 = 3, with page 1 as the
    // current page.
    const controls::TPreviewPages pages = forms::PreviewPagesOf(documents);
    EXPECT_EQ(pages.PageCount(), 3);
    EXPECT_TRUE(pages.Ready());
    EXPECT_EQ(pages.CurrentPage(), 1);
    // PageSize is in pixels at 96 per inch: 148 / 25.4 * 96 ≈ 559.4 and 210 / 25.4 * 96 ≈ 793.7.
    EXPECT_NEAR(pages.PageSize().width(), 148 / 25.4 * 96, 1);
    EXPECT_NEAR(pages.PageSize().height(), 210 / 25.4 * 96, 1);

    // The box of 40 x 30 mm inside the 10 mm margin, drawn at 1 px per mm.
    QImage image(148, 210, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Drawing page 3 into a 148 x 210 rectangle puts the box at x 10 to 50 and y 10 to 40. Pixel
    // (30, 25) falls inside it and (100, 100) falls outside.
    pages.DrawPage(painter, 3, QRectF(0, 0, 148, 210));
    painter.end();
    EXPECT_EQ(image.pixelColor(30, 25), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::white));
    // An empty list of documents gives zero pages, not an error.
    EXPECT_EQ(forms::PreviewPagesOf({}).PageCount(), 0);
}

} // namespace
} // namespace rudivi::report
