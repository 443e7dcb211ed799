#pragma once
// Where reports go: a print target (a printer or a PDF file), the output
// interface through which a program reaches the default printer, the print
// dialog, the print preview and the designer (tests install one that prints
// to PDF), and the operations that report a failure instead of hiding it.
#include "controls/reportlayer/report.h"

#include <QPdfWriter>

#include <memory>
#include <vector>

class QPagedPaintDevice;

namespace rudivi::report {

class TPrintTarget {
public:
    virtual ~TPrintTarget() = default;
    // The printer's or the file's name, for messages.
    virtual QString Name() const = 0;
    // The device that receives the pages; one job for its whole life.
    virtual QPagedPaintDevice* Device() = 0;
    // Each document then starts on a front side.
    virtual bool Duplex() const { return false; }
    // The job's title (a PDF's title, a printer job's name); set before the
    // first page.
    virtual void SetTitle(const QString& /*title*/) {}
    // Called after the last page; false with the reason when the job failed.
    virtual bool Finish(QString* /*error*/) { return true; }
};

// A PDF file as a print target.
class TPdfTarget : public TPrintTarget {
public:
    explicit TPdfTarget(const QString& fileName, bool duplex = false);
    QString Name() const override { return FFileName; }
    QPagedPaintDevice* Device() override { return &FWriter; }
    bool Duplex() const override { return FDuplex; }
    void SetTitle(const QString& title) override { FWriter.setTitle(title); }

private:
    QString FFileName;
    QPdfWriter FWriter;
    bool FDuplex;
};

// Prints the documents as one job, each starting on a new sheet (on a front
// side when the target prints both sides). False with the reason when the
// target cannot be opened or the job fails.
bool PrintDocuments(TPrintTarget& target, const std::vector<TReportPages>& documents, const QString& jobTitle,
                    QString* error);

class TReportOutput {
public:
    virtual ~TReportOutput() = default;
    // The default printer; null with the reason when there is none.
    virtual std::unique_ptr<TPrintTarget> DefaultPrinter(QString* error) = 0;
    // The print dialog, once; null when it is not confirmed. The duplex
    // choice made there stays with the target.
    virtual std::unique_ptr<TPrintTarget> ChoosePrinter(const QString& jobTitle) = 0;
    // Shows prepared documents in the print preview.
    virtual void Preview(const std::vector<TReportPages>& documents) = 0;
    // Opens the designer on the report held in memory; saving writes the
    // report's file (or `fileName` when the report has none).
    virtual void Design(TReport& report, const QString& fileName) = 0;
};

// The program's output; until one is installed there is no printer and the
// preview and designer do nothing.
TReportOutput& ReportOutput();
std::unique_ptr<TReportOutput> SetReportOutput(std::unique_ptr<TReportOutput> output);

// The operations. A failure is shown through the questions interface and
// written to the run log, and false is returned.
// Lays the report out; a template that does not parse fails here.
bool PrepareReport(const TReport& report, TReportPages& pages);
// Prints on the default printer without a dialog.
bool PrintNow(const std::vector<TReportPages>& documents);
// Prints to a target already chosen (after the print dialog), as one job
// titled with the documents' titles.
bool PrintToTarget(TPrintTarget& target, const std::vector<TReportPages>& documents);
// The title of a job of these documents: their distinct titles, in order,
// joined by "; ".
QString JobTitle(const std::vector<TReportPages>& documents);
// Shows and logs a failure of the report layer.
void ReportFailure(const QString& text);

} // namespace rudivi::report
