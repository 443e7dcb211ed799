#include "controls/reportlayer/forms/qt_report_output.h"

#include "controls/forms/unit_preview.h"
#include "controls/reportlayer/forms/report_designer_form.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace rudivi::report::forms {

namespace {

class TPrinterTarget : public TPrintTarget {
public:
    explicit TPrinterTarget(std::unique_ptr<QPrinter> printer) : FPrinter(std::move(printer))
    {
        FPrinter->setFullPage(true);
    }
    QString Name() const override { return FPrinter->printerName(); }
    QPagedPaintDevice* Device() override { return FPrinter.get(); }
    bool Duplex() const override { return FPrinter->duplex() != QPrinter::DuplexNone; }
    void SetTitle(const QString& title) override { FPrinter->setDocName(title); }
    bool Finish(QString* error) override
    {
        if (FPrinter->printerState() != QPrinter::Error)
            return true;
        if (error)
            *error = QStringLiteral("принтер \"%1\" сообщил об ошибке").arg(Name());
        return false;
    }

private:
    std::unique_ptr<QPrinter> FPrinter;
};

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
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        if (error)
            *error = QStringLiteral("Принтер по умолчанию не найден");
        return nullptr;
    }
    return std::make_unique<TPrinterTarget>(std::make_unique<QPrinter>(info, QPrinter::HighResolution));
}

std::unique_ptr<TPrintTarget> TQtReportOutput::ChoosePrinter(const QString& jobTitle)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobTitle);
    QPrintDialog dialog(printer.get());
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return std::make_unique<TPrinterTarget>(std::move(printer));
}

controls::TPreviewPages PreviewPagesOf(const std::vector<TReportPages>& documents)
{
    constexpr double kDpi = 96;
    const QSizeF mm = documents.empty() ? QSizeF(210, 297) : documents.front().PageSize();
    controls::TPreviewPages pages(mm * (kDpi / 25.4));
    pages.BeginBuild();
    for (const TReportPages& doc : documents)
        for (int i = 0; i < doc.Count(); ++i)
            pages.AddPage(doc.Picture(i, kDpi));
    pages.EndBuild();
    return pages;
}

void TakePageSetup(QPrinter& printer, const std::vector<TReportPages>& documents)
{
    printer.setFullPage(true);
    if (documents.empty())
        return;
    const TPageSetup& setup = documents.front().setup;
    printer.setPageSize(QPageSize(setup.size, QPageSize::Millimeter));
    printer.setPageOrientation(setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void TQtReportOutput::Preview(const std::vector<TReportPages>& documents)
{
    controls::TPreviewPages pages = PreviewPagesOf(documents);
    controls::TformPreview form(pages, QApplication::activeWindow());
    TakePageSetup(form.Printer(), documents);
    if (const QString title = JobTitle(documents); !title.isEmpty())
        form.SetJobTitle(title);
    form.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    TCloseWatcher watcher(loop);
    form.installEventFilter(&watcher);
    form.show();
    loop.exec();
}

void TQtReportOutput::Design(TReport& report, const QString& fileName)
{
    TformReportDesigner designer(report, report.FileName().isEmpty() ? fileName : report.FileName());
    designer.exec();
}

void InstallQtReportOutput()
{
    SetReportOutput(std::make_unique<TQtReportOutput>());
}

} // namespace rudivi::report::forms
