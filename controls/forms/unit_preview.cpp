/*
 * Shows a program's preview pages in a window and prints them. TPrintPreview fits the current
 * page's sheet into its area and has TPreviewPages draw it. TformPreview holds the settings
 * "Печать" uses, starting from the kept choice or the default printer; its buttons change the
 * current page or those settings, and UpdateButtons keeps the page buttons in step.
 */
#include "controls/forms/unit_preview.h"

#include "runtime/forms/screen_fit.h"
#include "runtime/questions.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace rudivi::controls {

TPrintPreview::TPrintPreview(TPreviewPages& pages, QWidget* parent) : QWidget(parent), FPages(pages)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(47);
    setFont(font);
}

QRect TPrintPreview::PaperRect() const
{
    // The room leaves kMargin on every side plus kShadow right and below: a 400 x 300 widget gives
    // a 372 x 272 room at 12,12.
    const QRect room = rect().adjusted(kMargin, kMargin, -kMargin - kShadow, -kMargin - kShadow);
    if (room.width() <= 0 || room.height() <= 0)
        return {};
    return FPages.FitOnSheet(room.size()).translated(room.topLeft()).toRect();
}

void TPrintPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect paper = PaperRect();
    // A widget too small for any room, or a current page of 0, leaves only the background.
    if (paper.isEmpty() || FPages.CurrentPage() == 0)
        return;
    // The shadow is drawn first and the white sheet over it, so only a kShadow strip shows to the
    // right and below.
    painter.fillRect(paper.translated(kShadow, kShadow), QColor::fromRgb(kPaperShadow));
    painter.fillRect(paper, Qt::white);
    FPages.DrawPage(painter, FPages.CurrentPage(), paper);
    painter.setPen(QColor::fromRgb(kPaperBorder));
    painter.setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the border's right and bottom lines inside the paper.
    painter.drawRect(paper.adjusted(0, 0, -1, -1));
}

TformPreview::TformPreview(TPreviewPages& pages, QWidget* mainWindow, int clientWidth)
    : QWidget(nullptr, Qt::Window), FPages(pages), FMainWindow(mainWindow), FSettings(PrinterSettingsForPrint())
{
    setObjectName(QStringLiteral("formPreview"));
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    resize(clientWidth, kClientHeight);

    FPanel1 = new QFrame(this);
    FPanel1->setFixedHeight(72);
    QFont panelFont(QStringLiteral("Tahoma"));
    panelFont.setPixelSize(23);
    FPanel1->setFont(panelFont);
    FBtnBack = new QPushButton(QStringLiteral("Предыдущая"), FPanel1);
    FSpeedButton2 = new QPushButton(QStringLiteral("Принтер"), FPanel1);
    FSpeedButton1 = new QPushButton(QStringLiteral("Печать"), FPanel1);
    FBtnFwd = new QPushButton(QStringLiteral("Следующая"), FPanel1);
    auto* buttons = new QHBoxLayout(FPanel1);
    buttons->addWidget(FBtnBack);
    buttons->addWidget(FSpeedButton2);
    buttons->addWidget(FSpeedButton1, 1);
    buttons->addWidget(FBtnFwd);

    FPrintPreview = new TPrintPreview(FPages, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(FPanel1);
    column->addWidget(FPrintPreview, 1);

    connect(FBtnBack, &QPushButton::clicked, this, [this] { BtnBackClick(); });
    connect(FBtnFwd, &QPushButton::clicked, this, [this] { BtnFwdClick(); });
    connect(FSpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(FSpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    UpdateButtons();
}

void TformPreview::showEvent(QShowEvent* event)
{
    if (FMainWindow)
        move(FMainWindow->geometry().center() - rect().center());
    // Centred on a main window near a screen's edge, or taller than the
    // screen: the whole window, its buttons on top, stays on the screen.
    forms::FitOnScreen(this);
    UpdateButtons();
    QWidget::showEvent(event);
}

void TformPreview::UpdateButtons()
{
    FBtnBack->setEnabled(FPages.CanGoBack());
    FBtnFwd->setEnabled(FPages.CanGoForward());
}

void TformPreview::BtnBackClick()
{
    // The button is enabled only while CanGoBack holds, so clicks stay within the range the pages
    // report.
    FPages.SetCurrentPage(FPages.CurrentPage() - 1);
    UpdateButtons();
    FPrintPreview->update();
}

void TformPreview::BtnFwdClick()
{
    FPages.SetCurrentPage(FPages.CurrentPage() + 1);
    UpdateButtons();
    FPrintPreview->update();
}

void TformPreview::SpeedButton1Click()
{
    if (!FPages.Ready() || FPages.PageCount() == 0)
        return;
    // The pages are pictures recorded at the screen's resolution. A PDF
    // file offered for want of a printer serves this job only.
    TPrinterSettings job = FSettings;
    // job is a copy, so a PDF file chosen here goes into it and not into FSettings, and the next
    // print asks again.
    std::unique_ptr<QPrinter> printer = PrinterOrPdfFile(job, QPrinter::ScreenResolution, FJobTitle, nullptr);
    if (!printer)
        return;
    printer->setDocName(FJobTitle);
    // A printer that makes no copies itself gets the pages that many times.
    const int copies = printer->supportsMultipleCopies() ? 1 : printer->copyCount();
    if (!FPages.Print(*printer, 1, FPages.PageCount(), copies))
        ShowMessage(QString::fromUtf8(kPrintFailedText), TMsgKind::Error);
}

void TformPreview::SetJobTitle(const QString& title)
{
    FJobTitle = title;
}

void TformPreview::SetPageSetup(const TPrinterSettings& pageSetup)
{
    // A kept choice still wins; pageSetup's sheet is used only while none is kept.
    FSettings = PrinterSettingsForPrint(pageSetup);
}

void TformPreview::SpeedButton2Click()
{
    TPrinterSetupQuestion question;
    question.caption = QStringLiteral("Принтер");
    question.current = FSettings;
    // Confirmed settings serve this window and, once kept, every later print of the run; a
    // cancelled question returns nothing and changes neither.
    if (const std::optional<TPrinterSettings> chosen = Questions().SetupPrinter(question)) {
        FSettings = *chosen;
        KeepPrinterChoice(*chosen);
    }
}

} // namespace rudivi::controls
