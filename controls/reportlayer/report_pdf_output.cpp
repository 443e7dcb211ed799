/*
 * Hands out PDF targets in place of printers. The default printer writes the constructor's file.
 * Each print dialog takes the next answer queued by AnswerDialog, in queue order. The designer
 * keeps a record of the report's text.
 */
#include "controls/reportlayer/report_pdf_output.h"

namespace rudivi::report {

std::unique_ptr<TPrintTarget> TPdfReportOutput::DefaultPrinter(QString* error)
{
    if (FDefaultFile.isEmpty()) {
        if (error)
            *error = QStringLiteral("Принтер по умолчанию не найден");
        return nullptr;
    }
    return std::make_unique<TPdfTarget>(FDefaultFile);
}

std::unique_ptr<TPrintTarget> TPdfReportOutput::ChoosePrinter(const QString&)
{
    // The count rises on every call, even when no answer is queued and the dialog is cancelled.
    ++FDialogsShown;
    if (FDialogs.empty())
        return nullptr;
    const TDialogAnswer answer = FDialogs.front();
    FDialogs.pop_front();
    if (answer.file.isEmpty())
        return nullptr;
    return std::make_unique<TPdfTarget>(answer.file, answer.duplex);
}

void TPdfReportOutput::Design(TReport& report, const QString&)
{
    FDesigned.push_back(report.Text());
}

} // namespace rudivi::report
