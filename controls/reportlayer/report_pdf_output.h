#pragma once
// A report output without a screen or printers: "printers" are PDF files.
// Tests and the run command install it; the print dialog is answered as
// scripted, and what the preview and the designer were given is recorded.
#include "controls/reportlayer/report_print.h"

#include <deque>

namespace rudivi::report {

class TPdfReportOutput : public TReportOutput {
public:
    // The default printer writes `defaultFile`; empty: there is none.
    explicit TPdfReportOutput(QString defaultFile = {}) : FDefaultFile(std::move(defaultFile)) {}

    // The next print dialog prints to `file` (duplex as given); an empty
    // name cancels it. Unscripted dialogs are cancelled.
    void AnswerDialog(QString file, bool duplex = false) { FDialogs.push_back({std::move(file), duplex}); }

    std::unique_ptr<TPrintTarget> DefaultPrinter(QString* error) override;
    std::unique_ptr<TPrintTarget> ChoosePrinter(const QString& jobTitle) override;
    void Preview(const std::vector<TReportPages>& documents) override { FPreviewed.push_back(documents); }
    void Design(TReport& report, const QString& fileName) override;

    int DialogsShown() const { return FDialogsShown; }
    const std::vector<std::vector<TReportPages>>& Previewed() const { return FPreviewed; }
    // The text the designer was opened on, one entry per opening.
    const QStringList& Designed() const { return FDesigned; }

private:
    struct TDialogAnswer {
        QString file;
        bool duplex = false;
    };
    QString FDefaultFile;
    std::deque<TDialogAnswer> FDialogs;
    int FDialogsShown = 0;
    std::vector<std::vector<TReportPages>> FPreviewed;
    QStringList FDesigned;
};

} // namespace rudivi::report
