// The print preview over pages a program drew: the page buttons, the printer
// set-up it prints with, printing to PDF (read back with pdfinfo and
// pdftotext), and what must change nothing.
#include "controls/forms/unit_preview.h"
#include "runtime/forms/printer_setup.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QPageSize>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>

namespace rudivi::controls {
namespace {

QPicture NumberedPage(int n)
{
    QPicture picture;
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    painter.drawRect(QRect(20, 20, 555, 802));
    painter.setFont(QFont(QStringLiteral("Arial"), 20));
    painter.drawText(QRect(40, 40, 500, 60), Qt::AlignLeft, QStringLiteral("Страница %1").arg(n));
    painter.end();
    return picture;
}

void Build(TPreviewPages& pages, int count, bool finish = true)
{
    pages.BeginBuild();
    for (int n = 1; n <= count; ++n)
        pages.AddPage(NumberedPage(n));
    if (finish)
        pages.EndBuild();
}

QString RunTool(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class Preview : public rudivi::testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        auto scripted = std::make_unique<TScriptedQuestions>();
        FQuestions = scripted.get();
        FPrevious = SetQuestions(std::move(scripted));
    }
    void TearDown() override
    {
        SetQuestions(std::move(FPrevious));
        TWidgetTest::TearDown();
    }
    static void ToPdf(TformPreview& form, const QString& file)
    {
        form.Printer().setOutputFormat(QPrinter::PdfFormat);
        form.Printer().setOutputFileName(file);
    }

    TScriptedQuestions* FQuestions = nullptr;
    std::unique_ptr<TQuestions> FPrevious;
};

TEST_F(Preview, ThePageButtonsFollowThePage)
{
    struct Case {
        int pages;
        const char* clicks; // f: "Следующая", b: "Предыдущая"
        int page;
        bool back, fwd;
    };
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
    EXPECT_EQ(form.Printer().docName(), QStringLiteral("Печать списка записавшихся"));
    // "Печать" stretches, "Следующая" keeps to the right edge.
    EXPECT_GT(form.SpeedButton1()->width(), form.SpeedButton2()->width());
    EXPECT_GT(form.BtnFwd()->geometry().right(), form.width() - 30);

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
    form.SpeedButton1()->click();
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Печать списка записавшихся"))) << info.toStdString();
    const QString second = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"),
                                                                 QStringLiteral("-l"), QStringLiteral("2"), pdf,
                                                                 QStringLiteral("-")});
    EXPECT_TRUE(second.contains(QStringLiteral("Страница 2"))) << second.toStdString();
    EXPECT_EQ(FQuestions->Asked().size(), 0);
}

TEST_F(Preview, PrintingWhileThePagesAreBuiltDoesNothing)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("early.pdf"));
    TPreviewPages pages;
    Build(pages, 3, false);
    TformPreview form(pages);
    ToPdf(form, pdf);
    form.SpeedButton1()->click();
    EXPECT_FALSE(QFile::exists(pdf));
    pages.EndBuild();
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
    const TPrinterSettings before = forms::PrinterSettingsOf(form.Printer());
    FQuestions->AnswerPrinter(std::nullopt);
    form.SpeedButton2()->click();
    ASSERT_EQ(FQuestions->Asked().size(), 1);
    EXPECT_EQ(FQuestions->Asked()[0].kind, TScriptedQuestions::TKind::Printer);
    EXPECT_EQ(FQuestions->Asked()[0].printer.current, before);
    EXPECT_EQ(FQuestions->Asked()[0].printer.current.outputFileName, pdf);
    EXPECT_EQ(forms::PrinterSettingsOf(form.Printer()), before);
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
    chosen.paperSize = QPageSize(QPageSize::Letter).size(QPageSize::Millimeter);
    chosen.landscape = true;
    chosen.copies = 2;
    FQuestions->AnswerPrinter(chosen);
    form.SpeedButton2()->click();
    EXPECT_FALSE(QFile::exists(pdf)); // set up, not printed yet
    form.SpeedButton1()->click();

    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    // Two copies of three pages, on landscape letter sheets.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+6\\b")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+792 x 612 pts"))))
        << info.toStdString();
    const QString fourth = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("4"),
                                                                 QStringLiteral("-l"), QStringLiteral("4"), pdf,
                                                                 QStringLiteral("-")});
    EXPECT_TRUE(fourth.contains(QStringLiteral("Страница 1"))) << fourth.toStdString();
}

TEST_F(Preview, APortraitPageKeepsItsShapeOnALandscapeSheet)
{
    TPreviewPages pages; // A4 portrait points
    const QRectF onLandscape = pages.FitOnSheet(QSizeF(842, 595));
    EXPECT_NEAR(onLandscape.height(), 595, 0.01);
    EXPECT_NEAR(onLandscape.width(), 595.0 * 595 / 842, 0.01);
    EXPECT_NEAR(onLandscape.center().x(), 421, 0.01);
    EXPECT_EQ(onLandscape.top(), 0);
    EXPECT_EQ(pages.FitOnSheet(QSizeF(595, 842)), QRectF(0, 0, 595, 842));
    EXPECT_TRUE(pages.FitOnSheet(QSizeF()).isEmpty());
}

TEST_F(Preview, APrintThatCannotStartIsToldToTheUser)
{
    TPreviewPages pages;
    Build(pages, 2);
    TformPreview form(pages);
    form.Printer().setOutputFormat(QPrinter::NativeFormat);
    form.Printer().setPrinterName(QStringLiteral("нет такого принтера"));
    form.SpeedButton1()->click();
    ASSERT_EQ(FQuestions->Asked().size(), 1);
    EXPECT_EQ(FQuestions->Asked()[0].message.kind, TMsgKind::Error);
    EXPECT_EQ(FQuestions->Asked()[0].message.text, QString::fromUtf8(kPrintFailedText));
}

} // namespace
} // namespace rudivi::controls
