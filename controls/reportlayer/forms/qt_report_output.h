#pragma once
// The report output of a program with a screen: the system's printers
// (QPrinter), the print dialog, the print preview and the designer. Prints
// go where the user chose in this run (controls/forms/printer_choice.h).
#include "controls/preview_pages.h"
#include "controls/reportlayer/report_print.h"
#include "runtime/questions.h"

namespace rudivi::report::forms {

class TQtReportOutput : public TReportOutput {
public:
    std::unique_ptr<TPrintTarget> DefaultPrinter(QString* error) override;
    std::unique_ptr<TPrintTarget> ChoosePrinter(const QString& jobTitle) override;
    // The print preview window (TformPreview), modal until it is closed.
    void Preview(const std::vector<TReportPages>& documents) override;
    void Design(TReport& report, const QString& fileName) override;
};

// The documents' pages, one after the other, as the print preview's pages
// (pictures at 96 dpi of the first document's page size; the documents of
// one preview come from one template).
controls::TPreviewPages PreviewPagesOf(const std::vector<TReportPages>& documents);
// The documents' sheet (size and orientation) as printer settings.
TPrinterSettings PageSetupOf(const std::vector<TReportPages>& documents);

// Installs TQtReportOutput as the program's report output.
void InstallQtReportOutput();

} // namespace rudivi::report::forms
