#include "controls/reportlayer/forms/qt_report_output.h"

#include "controls/reportlayer/forms/page_view.h"
#include "controls/reportlayer/forms/report_designer_form.h"

#include <QDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QVBoxLayout>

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

void TQtReportOutput::Preview(const std::vector<TReportPages>& documents)
{
    TReportPages all;
    for (const auto& doc : documents) {
        if (all.pages.empty()) {
            all.setup = doc.setup;
            all.title = doc.title;
        }
        all.pages.insert(all.pages.end(), doc.pages.begin(), doc.pages.end());
    }
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Предварительный просмотр"));
    auto* view = new TReportPageView;
    view->SetPages(all);
    auto* scroll = new QScrollArea(&dialog);
    scroll->setWidget(view);
    scroll->setWidgetResizable(true);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(scroll);
    dialog.resize(900, 1100);
    dialog.exec();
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
