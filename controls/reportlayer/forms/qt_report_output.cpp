/*
 * Connects the report layer to a program with a screen. Print targets wrap a QPrinter taken from
 * the kept printer settings or from the print dialog. The preview turns laid-out pages into 96-dpi
 * pictures shown in a modal window, and Design opens the template designer. TPrinterTarget owns
 * its QPrinter and reports a failed job only through Finish. Preview blocks in a local event loop
 * that TCloseWatcher ends when the window closes.
 */
#include "controls/reportlayer/forms/qt_report_output.h"

#include "controls/forms/unit_preview.h"
#include "controls/reportlayer/forms/report_designer_form.h"
#include "runtime/forms/screen_fit.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPrinter>

namespace rudivi::report::forms {

namespace {

class TPrinterTarget : public TPrintTarget {
public:
    TPrinterTarget(std::unique_ptr<QPrinter> printer, const TPrinterSettings& settings)
        : FPrinter(std::move(printer)), FDuplex(settings.duplex),
          FName(settings.outputFileName.isEmpty() ? FPrinter->printerName() : settings.outputFileName)
    {
    }
    QString Name() const override { return FName; }
    QPagedPaintDevice* Device() override { return FPrinter.get(); }
    bool Duplex() const override { return FDuplex; }
    void SetTitle(const QString& title) override { FPrinter->setDocName(title); }
    bool Finish(QString* error) override
    {
        // The job counts as failed only when the printer is in its error state; any other state is
        // success.
        if (FPrinter->printerState() != QPrinter::Error)
            return true;
        if (error)
            *error = QStringLiteral("принтер \"%1\" сообщил об ошибке").arg(Name());
        return false;
    }

private:
    std::unique_ptr<QPrinter> FPrinter;
    bool FDuplex;
    QString FName;
};

// A target for the settings; without their printer the user is told so and
// offered a PDF file. Null when there is neither.
std::unique_ptr<TPrintTarget> TargetFor(TPrinterSettings settings, const QString& jobTitle, QString* error)
{
    std::unique_ptr<QPrinter> printer = controls::PrinterOrPdfFile(settings, QPrinter::HighResolution, jobTitle, error);
    if (!printer)
        return nullptr;
    return std::make_unique<TPrinterTarget>(std::move(printer), settings);
}

// Ends a local event loop when the watched window closes.
class TCloseWatcher : public QObject {
public:
    explicit TCloseWatcher(QEventLoop& loop) : FLoop(loop) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            FLoop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& FLoop;
};

} // namespace

std::unique_ptr<TPrintTarget> TQtReportOutput::DefaultPrinter(QString* error)
{
    const TPrinterSettings settings = controls::PrinterSettingsForPrint();
    QString why;
    // Unlike ChoosePrinter, the reason no printer is available goes back to the caller rather than
    // to the log.
    std::unique_ptr<QPrinter> printer = controls::PrinterForJob(settings, QPrinter::HighResolution, &why);
    if (!printer) {
        if (error)
            *error = why;
        return nullptr;
    }
    return std::make_unique<TPrinterTarget>(std::move(printer), settings);
}

std::unique_ptr<TPrintTarget> TQtReportOutput::ChoosePrinter(const QString& jobTitle)
{
    TPrinterSetupQuestion question;
    question.caption = QStringLiteral("Печать");
    question.current = controls::PrinterSettingsForPrint();
    const std::optional<TPrinterSettings> chosen = Questions().SetupPrinter(question);
    if (!chosen)
        return nullptr;
    // The choice is kept before the target is built, so it stays even when no target can be made.
    controls::KeepPrinterChoice(*chosen);
    QString error;
    std::unique_ptr<TPrintTarget> target = TargetFor(*chosen, jobTitle, &error);
    // A null target with an empty error is returned without a log entry.
    if (!target && !error.isEmpty())
        WriteLog(error);
    return target;
}

controls::TPreviewPages PreviewPagesOf(const std::vector<TReportPages>& documents)
{
    constexpr double kDpi = 96;
    // Without documents a 210x297 mm sheet is used; at 96 dpi its 210 mm width becomes 210 * 96 /
    // 25.4, about 793.7 pixels.
    const QSizeF mm = documents.empty() ? QSizeF(210, 297) : documents.front().PageSize();
    controls::TPreviewPages pages(mm * (kDpi / 25.4));
    pages.BeginBuild();
    for (const TReportPages& doc : documents)
        for (int i = 0; i < doc.Count(); ++i)
            pages.AddPage(doc.Picture(i, kDpi));
    pages.EndBuild();
    return pages;
}

TPrinterSettings PageSetupOf(const std::vector<TReportPages>& documents)
{
    TPrinterSettings settings;
    // With no documents the settings stay default-constructed.
    if (documents.empty())
        return settings;
    const TPageSetup& setup = documents.front().setup;
    settings.paperSize = setup.size;
    settings.landscape = setup.landscape;
    return settings;
}

void TQtReportOutput::Preview(const std::vector<TReportPages>& documents)
{
    controls::TPreviewPages pages = PreviewPagesOf(documents);
    controls::TformPreview form(pages, rudivi::forms::FrontWindow());
    form.SetPageSetup(PageSetupOf(documents));
    if (const QString title = JobTitle(documents); !title.isEmpty())
        form.SetJobTitle(title);
    form.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // The watcher filters the form's events and quits the loop on Close, so Preview returns only
    // after the window is closed.
    TCloseWatcher watcher(loop);
    form.installEventFilter(&watcher);
    form.show();
    loop.exec();
}

void TQtReportOutput::Design(TReport& report, const QString& fileName)
{
    // The report's own file name takes priority; the argument is used only when the report has
    // none.
    TformReportDesigner designer(report, report.FileName().isEmpty() ? fileName : report.FileName());
    designer.exec();
}

void InstallQtReportOutput()
{
    SetReportOutput(std::make_unique<TQtReportOutput>());
}

} // namespace rudivi::report::forms
