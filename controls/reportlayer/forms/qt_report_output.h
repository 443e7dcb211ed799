#pragma once
// The report output of a program with a screen: the system's printers
// (QPrinter), the print dialog, the print preview and the designer.
#include "controls/reportlayer/report_print.h"

namespace rudivi::report::forms {

class TQtReportOutput : public TReportOutput {
public:
    std::unique_ptr<TPrintTarget> DefaultPrinter(QString* error) override;
    std::unique_ptr<TPrintTarget> ChoosePrinter(const QString& jobTitle) override;
    void Preview(const std::vector<TReportPages>& documents) override;
    void Design(TReport& report, const QString& fileName) override;
};

// Installs TQtReportOutput as the program's report output.
void InstallQtReportOutput();

} // namespace rudivi::report::forms
