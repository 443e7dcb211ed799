// The print preview over pages a program drew: the page buttons, the printer
// set-up it prints with and keeps for the program's later prints, printing
// to the default CUPS queue and to a PDF file (read back with pdfinfo and
// pdftotext), a computer without printers, and what must change nothing.
#include "controls/forms/unit_preview.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"
#include "testing/cups/cups_queue.h"

#include <gtest/gtest.h>

#include <QPageSize>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>

namespace rudivi::controls {
namespace {

// Records a frame and a "Страница n" caption into a picture; the caption is the text pdftotext
// later looks for to tell the pages apart. The frame spans 20..575 across and 20..822 down, so it
// leaves a 20-unit margin inside the 595 by 842 page used further down.
QPicture NumberedPage(int n)
{
    QPicture picture;
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    painter.drawRect(QRect(20, 20, 555, 802));
    painter.setFont(QFont(QStringLiteral("Arial"), 20));
    painter.drawText(QRect(40, 40, 500, 60), Qt::AlignLeft, QStringLiteral("Страница %1").arg(n));
    // Ends the recording before the picture is returned. The painter's destructor would only run
    // after the return value had already been made from the picture.
    painter.end();
    return picture;
}

// Runs BeginBuild, then AddPage for pages 1 to count, then EndBuild. With finish false the pages
// stay half-built, which the test for printing during the build needs. A count of 0 gives a
// finished build with no pages.
void Build(TPreviewPages& pages, int count, bool finish = true)
{
    pages.BeginBuild();
    for (int n = 1; n <= count; ++n)
        pages.AddPage(NumberedPage(n));
    if (finish)
        pages.EndBuild();
}

// Starts the tool, waits up to 20 seconds and returns whatever it wrote to standard output as
// UTF-8. If the tool is absent or never finishes, the text is usually empty, so the callers'
// contains checks fail and print the output.
QString RunTool(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Swaps the program's questions for scripted ones for each test. Printer, file and message
// questions are then answered from a script and recorded instead of being shown.
class Preview : public rudivi::testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        // The raw pointer is taken before ownership moves into SetQuestions. It stays valid only
        // while the scripted questions are the ones installed.
        auto scripted = std::make_unique<TScriptedQuestions>();
        FQuestions = scripted.get();
        // SetQuestions hands back the questions that were installed before, and TearDown puts them
        // back.
        FPrevious = SetQuestions(std::move(scripted));
    }
    void TearDown() override
    {
        // The previous questions are restored before the base tear-down, the reverse of the order
        // in SetUp.
        SetQuestions(std::move(FPrevious));
        TWidgetTest::TearDown();
    }
    // "Принтер" answered with a PDF file.
    void ToPdf(TformPreview& form, const QString& file)
    {
        // Starts from the form's current settings so that only the output file changes. The
        // scripted answer is then given to the question that "Принтер" (SpeedButton2) asks.
        TPrinterSettings settings = form.PrinterSettings();
        settings.outputFileName = file;
        FQuestions->AnswerPrinter(settings);
        form.SpeedButton2()->click();
    }
    // Asked also records printer and file questions, so only the message boxes are kept here.
    QList<TScriptedQuestions::TAsked> Messages() const
    {
        QList<TScriptedQuestions::TAsked> messages;
        for (const auto& asked : FQuestions->Asked())
            if (asked.kind == TScriptedQuestions::TKind::Message)
                messages << asked;
        return messages;
    }

    TScriptedQuestions* FQuestions = nullptr;
    std::unique_ptr<TQuestions> FPrevious;
};

TEST_F(Preview, ThePageButtonsFollowThePage)
{
    // Each case gives the page count, the clicks to make, the page expected after them and whether
    // the back and forward buttons should be enabled. For example, {3, "ffb", 2, true, true} goes
    // forward twice to page 3, back to page 2, and leaves both buttons enabled.
    struct Case {
        int pages;
        const char* clicks; // f: "Следующая", b: "Предыдущая"
        int page;
        bool back, fwd;
    };
    // The last case has no pages at all: the current page is 0 and both buttons are disabled.
    const Case cases[] = {
        {1, "", 1, false, false},   {3, "", 1, false, true},   {3, "f", 2, true, true},
        {3, "ff", 3, true, false},  {3, "ffb", 2, true, true}, {3, "ffbb", 1, false, true},
        {0, "", 0, false, false},
    };
    for (const Case& c : cases) {
        TPreviewPages pages;
        Build(pages, c.pages);
        TformPreview form(pages);
        form.show();
        for (const char* k = c.clicks; *k; ++k)
            (*k == 'f' ? form.BtnFwd() : form.BtnBack())->click();
        // The page count and the clicks are streamed so that a failure names its case.
        EXPECT_EQ(pages.CurrentPage(), c.page) << c.pages << c.clicks;
        EXPECT_EQ(form.BtnBack()->isEnabled(), c.back) << c.pages << c.clicks;
        EXPECT_EQ(form.BtnFwd()->isEnabled(), c.fwd) << c.pages << c.clicks;
    }
}

TEST_F(Preview, TheWindowShowsItsCaptionButtonsAndThePaper)
{
    TPreviewPages pages;
    Build(pages, 3);
    TformPreview form(pages);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Предварительный просмотр"));
    EXPECT_EQ(form.BtnBack()->text(), QStringLiteral("Предыдущая"));
    EXPECT_EQ(form.SpeedButton2()->text(), QStringLiteral("Принтер"));
    EXPECT_EQ(form.SpeedButton1()->text(), QStringLiteral("Печать"));
    EXPECT_EQ(form.BtnFwd()->text(), QStringLiteral("Следующая"));
    // The same job title has to show up in the PDF's metadata when the pages are printed.
    EXPECT_EQ(form.JobTitle(), QStringLiteral("Печать списка записавшихся"));
    // "Печать" stretches, "Следующая" keeps to the right edge.
    EXPECT_GT(form.SpeedButton1()->width(), form.SpeedButton2()->width());
    // The forward button's right edge has to lie within 30 pixels of the window's width.
    EXPECT_GT(form.BtnFwd()->geometry().right(), form.width() - 30);

    // Probes the grabbed preview: the paper's centre is white, two pixels to the right of the
    // paper is the shadow colour, and the paper's left edge is the border colour.
    const QImage shot = form.PrintPreview()->grab().toImage();
    const QRect paper = form.PrintPreview()->PaperRect();
    ASSERT_FALSE(paper.isEmpty());
    EXPECT_EQ(shot.pixelColor(paper.center()), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(paper.right() + 2, paper.center().y()), QColor::fromRgb(TPrintPreview::kPaperShadow));
    EXPECT_EQ(shot.pixelColor(paper.left(), paper.center().y()), QColor::fromRgb(TPrintPreview::kPaperBorder));
}

TEST_F(Preview, TheWindowIs896By1299AndCallsIs991Wide)
{
    TPreviewPages pages;
    Build(pages, 1);
    TformPreview usual(pages);
    // kCallClientWidth makes the window 991 wide instead of 896; the height of 1299 stays the
    // same.
    TformPreview call(pages, nullptr, TformPreview::kCallClientWidth);
    EXPECT_EQ(usual.size(), QSize(896, 1299));
    EXPECT_EQ(call.size(), QSize(991, 1299));
}

TEST_F(Preview, PrintingGivesEveryPageToTheDevice)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    TPreviewPages pages;
    Build(pages, 3);
    TformPreview form(pages);
    ToPdf(form, pdf);
    // "Печать" prints with the PDF settings that ToPdf set up, so the file should have 3 pages.
    form.SpeedButton1()->click();
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Печать списка записавшихся"))) << info.toStdString();
    // The arguments "-f 2 -l 2 ... -" extract only page 2 and write it to standard output.
    const QString second = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"),
                                                                 QStringLiteral("-l"), QStringLiteral("2"), pdf,
                                                                 QStringLiteral("-")});
    EXPECT_TRUE(second.contains(QStringLiteral("Страница 2"))) << second.toStdString();
    // A print that succeeds shows no message box.
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(Preview, PrintingWhileThePagesAreBuiltDoesNothing)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("early.pdf"));
    TPreviewPages pages;
    Build(pages, 3, false);
    TformPreview form(pages);
    ToPdf(form, pdf);
    // The build is not finished yet, so this click must write no file.
    form.SpeedButton1()->click();
    EXPECT_FALSE(QFile::exists(pdf));
    pages.EndBuild();
    // Once EndBuild has run, the same click prints.
    form.SpeedButton1()->click();
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST_F(Preview, ACancelledPrinterQuestionChangesNothing)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("kept.pdf"));
    TPreviewPages pages;
    Build(pages, 1);
    TformPreview form(pages);
    ToPdf(form, pdf);
    const TPrinterSettings before = form.PrinterSettings();
    FQuestions->AnswerPrinter(std::nullopt);
    form.SpeedButton2()->click();
    // Two questions were asked: the first came from ToPdf, and the second is the printer question
    // that was cancelled with std::nullopt.
    ASSERT_EQ(FQuestions->Asked().size(), 2);
    EXPECT_EQ(FQuestions->Asked()[1].kind, TScriptedQuestions::TKind::Printer);
    // The cancelled question was shown the current settings, including the PDF file, and
    // cancelling it left those settings as they were.
    EXPECT_EQ(FQuestions->Asked()[1].printer.current, before);
    EXPECT_EQ(FQuestions->Asked()[1].printer.current.outputFileName, pdf);
    EXPECT_EQ(form.PrinterSettings(), before);
    // The print still goes to the PDF file chosen earlier.
    form.SpeedButton1()->click();
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST_F(Preview, ThePrinterSetUpsSettingsAreTheOnesItPrintsWith)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chosen.pdf"));
    TPreviewPages pages;
    Build(pages, 3);
    TformPreview form(pages);
    TPrinterSettings chosen;
    chosen.outputFileName = pdf;
    // Letter paper is 612 by 792 points, so in landscape pdfinfo should report 792 by 612.
    chosen.paperSize = QPageSize(QPageSize::Letter).size(QPageSize::Millimeter);
    chosen.landscape = true;
    chosen.copies = 2;
    FQuestions->AnswerPrinter(chosen);
    form.SpeedButton2()->click();
    // Answering "Принтер" only stores the settings; nothing is printed until "Печать".
    EXPECT_FALSE(QFile::exists(pdf)); // set up, not printed yet
    form.SpeedButton1()->click();

    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    // Two copies of three pages, on landscape letter sheets.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+6\\b")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+792 x 612 pts"))))
        << info.toStdString();
    // Two copies of three pages make 6 pages. Page 4 is the first page of the second copy, so it
    // holds "Страница 1".
    const QString fourth = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("4"),
                                                                 QStringLiteral("-l"), QStringLiteral("4"), pdf,
                                                                 QStringLiteral("-")});
    EXPECT_TRUE(fourth.contains(QStringLiteral("Страница 1"))) << fourth.toStdString();
}

TEST_F(Preview, APortraitPageKeepsItsShapeOnALandscapeSheet)
{
    TPreviewPages pages; // A4 portrait points
    // An A4 portrait page of 595 by 842 is fitted onto a landscape sheet of 842 by 595. The height
    // limits it to 595, so the width is 595 × 595 / 842 ≈ 420.5, centred at 842 / 2 = 421 with its
    // top at 0.
    const QRectF onLandscape = pages.FitOnSheet(QSizeF(842, 595));
    EXPECT_NEAR(onLandscape.height(), 595, 0.01);
    EXPECT_NEAR(onLandscape.width(), 595.0 * 595 / 842, 0.01);
    EXPECT_NEAR(onLandscape.center().x(), 421, 0.01);
    EXPECT_EQ(onLandscape.top(), 0);
    // A sheet of the page's own shape is filled exactly, and an empty sheet size gives an empty
    // rectangle.
    EXPECT_EQ(pages.FitOnSheet(QSizeF(595, 842)), QRectF(0, 0, 595, 842));
    EXPECT_TRUE(pages.FitOnSheet(QSizeF()).isEmpty());
}

// Nothing chosen: "Печать" goes to the default CUPS queue, whose PDF the
// test reads back.
TEST_F(Preview, WithNothingChosenTheDefaultQueuePrints)
{
    // An empty folder means the private CUPS setup this test depends on is not there.
    ASSERT_FALSE(rudivi::testing::CupsPdfFolder().isEmpty()) << "the test command's private CUPS";
    TPreviewPages pages;
    Build(pages, 3);
    TformPreview form(pages);
    // Default-constructed settings mean nothing has been chosen, so the default queue is used.
    EXPECT_EQ(form.PrinterSettings(), TPrinterSettings()) << "the default printer";
    const rudivi::testing::TCupsJobs jobs;
    form.SpeedButton1()->click();
    // Waits for a PDF holding the text of the last page, "Страница 3".
    const QString pdf = jobs.WaitForPdf(QStringLiteral("Страница 3"));
    ASSERT_FALSE(pdf.isEmpty()) << "the queue wrote the job";
    EXPECT_EQ(report::testing::PdfPages(pdf), 3);
    EXPECT_TRUE(report::testing::PdfText(pdf, 1).contains(QStringLiteral("Страница 1")));
    EXPECT_TRUE(Messages().isEmpty());
}

// A named queue that has gone: the user is told and offered a PDF file.
TEST_F(Preview, AQueueThatIsGoneOffersAPdfFile)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("instead.pdf"));
    TPreviewPages pages;
    Build(pages, 2);
    TformPreview form(pages);
    TPrinterSettings gone;
    // A queue under this name does not exist, so printing to it fails with the message checked
    // below.
    gone.printerName = QStringLiteral("нет такого принтера");
    FQuestions->AnswerPrinter(gone);
    form.SpeedButton2()->click();
    // The answers are queued before the click: Yes to the offer, then the file name for the PDF.
    FQuestions->AnswerButton(TMsgButton::Yes);
    FQuestions->AnswerFile(pdf);
    form.SpeedButton1()->click();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0].message.text,
              QStringLiteral("Печать невозможна: принтер \"нет такого принтера\" недоступен.\n"
                             "Сохранить документ в файл PDF?"));
    EXPECT_EQ(Messages()[0].message.buttons, (QList<TMsgButton>{TMsgButton::Yes, TMsgButton::No}));
    EXPECT_EQ(report::testing::PdfPages(pdf), 2);
    // Unscripted counts questions that came with no queued answer; zero means each question was
    // one the test expected.
    EXPECT_EQ(FQuestions->Unscripted(), 0);
}

// A computer without any printer: "Печать" says so and offers the PDF file;
// declined, the preview stays usable: a PDF file chosen in "Принтер" then
// prints, the choice shows again in "Принтер", and a later preview of the
// same run prints there too, with the copies and the sheet chosen.
TEST_F(Preview, WithoutPrintersTheChoiceOfAFilePrintsAndIsKept)
{
    QTemporaryDir dir;
    rudivi::testing::UseNoPrinters(dir.path());
    const QString offered = dir.filePath(QStringLiteral("offered.pdf"));
    const QString chosen = dir.filePath(QStringLiteral("chosen.pdf"));
    TPreviewPages pages;
    Build(pages, 3);
    {
        TformPreview form(pages);
        // The first "Печать" is answered No, which prints nothing and shows the message once.
        FQuestions->AnswerButton(TMsgButton::No);
        form.SpeedButton1()->click();
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_EQ(Messages()[0].message.text, QStringLiteral("Печать невозможна: принтер не установлен.\n"
                                                             "Сохранить документ в файл PDF?"));
        FQuestions->AnswerButton(TMsgButton::Yes);
        FQuestions->AnswerFile(offered);
        // The second "Печать" is answered Yes and then given the file, so the offered PDF gets all
        // 3 pages.
        form.SpeedButton1()->click();
        EXPECT_EQ(report::testing::PdfPages(offered), 3) << "the file offered";

        TPrinterSettings settings;
        settings.outputFileName = chosen;
        settings.paperSize = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
        settings.landscape = true;
        settings.copies = 2;
        FQuestions->AnswerPrinter(settings);
        form.SpeedButton2()->click();
        form.SpeedButton1()->click();
        EXPECT_EQ(report::testing::PdfPages(chosen), 6) << "two copies of three pages";
        // Cancelling a second printer question only reveals which settings it was shown.
        FQuestions->AnswerPrinter(std::nullopt);
        form.SpeedButton2()->click();
        EXPECT_EQ(FQuestions->Asked().back().printer.current, settings) << "\"Принтер\" shows the choice again";
    }
    // The file is removed so that the next check can see a fresh print from a new preview of the
    // same pages.
    ASSERT_TRUE(QFile::remove(chosen));
    TformPreview later(pages);
    later.SpeedButton1()->click();
    EXPECT_EQ(report::testing::PdfPages(chosen), 6) << "the next preview prints where the user chose";
    const QString info = RunTool(QStringLiteral("pdfinfo"), {chosen});
    // A4 in landscape is 842 by 595 points, so the sheet chosen in "Принтер" is still in force for
    // the later preview.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+842 x 595 pts")))) << info.toStdString();
    // Only the two "Печать" clicks made with nothing chosen produced messages. Once a file was
    // chosen, no more questions were asked.
    EXPECT_EQ(Messages().size(), 2) << "no more questions";
    EXPECT_EQ(FQuestions->Unscripted(), 0);
}

TEST_F(Preview, AFileThatCannotBeWrittenIsToldToTheUser)
{
    TPreviewPages pages;
    Build(pages, 2);
    TformPreview form(pages);
    // The folder does not exist, so the file cannot be written and printing has to fail.
    ToPdf(form, QStringLiteral("/nonexistent/folder/list.pdf"));
    form.SpeedButton1()->click();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0].message.kind, TMsgKind::Error);
    EXPECT_EQ(Messages()[0].message.text, QString::fromUtf8(kPrintFailedText));
    // The failed print left nothing behind: the next one prints.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("after.pdf"));
    // A new, writable file set through "Принтер" prints both pages.
    ToPdf(form, pdf);
    form.SpeedButton1()->click();
    EXPECT_EQ(report::testing::PdfPages(pdf), 2);
}

} // namespace
} // namespace rudivi::controls
