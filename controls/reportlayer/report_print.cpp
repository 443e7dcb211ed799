/*
 * Sends laid-out reports to print targets and turns every failure into a logged, shown message.
 * PrintDocuments drives one QPainter over the target's paged device and switches the page layout
 * for each document. PrintToTarget and PrintNow wrap it and pass any error to ReportFailure. One
 * process-wide slot holds the output that supplies the default printer, dialog, preview and
 * designer. Until SetReportOutput installs another, the slot holds an output with no printer.
 */
#include "controls/reportlayer/report_print.h"

#include "runtime/questions.h"
#include "runtime/runlog.h"

#include <QPageLayout>
#include <QPainter>

namespace rudivi::report {

TPdfTarget::TPdfTarget(const QString& fileName, bool duplex) : FFileName(fileName), FWriter(fileName), FDuplex(duplex)
{
    FWriter.setResolution(1200);
    FWriter.setCreator(QStringLiteral("Rudivi"));
}

namespace {

QPageLayout LayoutOf(const TReportPages& doc)
{
    // The page takes its unrotated size plus an orientation flag, so Qt does the rotation. Margins
    // are zero because every item is placed from the page's top-left corner.
    const QSizeF size = doc.setup.size;
    return QPageLayout(QPageSize(size, QPageSize::Millimeter),
                       doc.setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

class TNoOutput : public TReportOutput {
public:
    std::unique_ptr<TPrintTarget> DefaultPrinter(QString* error) override
    {
        if (error)
            *error = QStringLiteral("Принтер по умолчанию не найден");
        return nullptr;
    }
    std::unique_ptr<TPrintTarget> ChoosePrinter(const QString&) override { return nullptr; }
    void Preview(const std::vector<TReportPages>&) override {}
    void Design(TReport&, const QString&) override {}
};

std::unique_ptr<TReportOutput>& OutputSlot()
{
    // The static is created on first use. SetReportOutput never leaves the slot null, so
    // ReportOutput can always dereference it.
    static std::unique_ptr<TReportOutput> output = std::make_unique<TNoOutput>();
    return output;
}

} // namespace

bool PrintDocuments(TPrintTarget& target, const std::vector<TReportPages>& documents, const QString& jobTitle,
                    QString* error)
{
    QPagedPaintDevice* device = target.Device();
    // Stores the reason only when the caller asked for one, and always yields false so each check
    // can return it directly.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!device)
        return fail(QStringLiteral("Печать на \"%1\" невозможна").arg(target.Name()));
    // An empty title leaves the target's title as it was.
    if (!jobTitle.isEmpty())
        target.SetTitle(jobTitle);
    bool first = true;
    int printed = 0;
    QPainter painter;
    for (const TReportPages& doc : documents) {
        // A document without pages takes no sheet and does not change the duplex parity.
        if (doc.Count() == 0)
            continue;
        // The layout is set before begin() for the first document and before newPage() for the
        // later ones, so each sheet has its own document's size and orientation.
        device->setPageLayout(LayoutOf(doc));
        if (first) {
            if (!painter.begin(device))
                return fail(QStringLiteral("Не удалось начать печать на \"%1\"").arg(target.Name()));
        } else {
            // Each document must start on a front side. After an odd count such as 3 printed
            // pages, one blank page is added, so the next document begins on page 5.
            if (target.Duplex() && printed % 2 == 1) {
                device->newPage(); // the back side stays blank
                ++printed;
            }
            device->newPage();
        }
        for (int p = 0; p < doc.Count(); ++p) {
            if (p > 0)
                device->newPage();
            // The target is the page size in device units. At 1200 dpi, 210 mm becomes 210 / 25.4
            // * 1200 ≈ 9921 units.
            const double dpi = device->logicalDpiX();
            const QSizeF mm = doc.PageSize();
            doc.Paint(painter, p, QRectF(0, 0, mm.width() / 25.4 * dpi, mm.height() / 25.4 * dpi));
            ++printed;
            first = false;
        }
    }
    // If first is still true, no document had a page, so the painter was never begun and there is
    // nothing to end.
    if (first)
        return fail(QStringLiteral("Нечего печатать: в отчете нет страниц"));
    if (!painter.end())
        return fail(QStringLiteral("Печать на \"%1\" не завершена").arg(target.Name()));
    return target.Finish(error);
}

TReportOutput& ReportOutput()
{
    return *OutputSlot();
}

std::unique_ptr<TReportOutput> SetReportOutput(std::unique_ptr<TReportOutput> output)
{
    // The previous output is returned so the caller can put it back later. A null argument
    // reinstalls the output with no printer instead of leaving the slot empty.
    std::unique_ptr<TReportOutput> previous = std::move(OutputSlot());
    OutputSlot() = output ? std::move(output) : std::make_unique<TNoOutput>();
    return previous;
}

void ReportFailure(const QString& text)
{
    WriteLog(text);
    ShowMessage(text, TMsgKind::Error);
}

bool PrepareReport(const TReport& report, TReportPages& pages)
{
    try {
        pages = report.Prepare();
        return true;
    } catch (const EReportError& e) {
        // The file name is added in quotes only when the report has one.
        const QString file = report.FileName().isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(report.FileName());
        ReportFailure(QStringLiteral("Отчет не построен: ошибка в шаблоне%1, %2").arg(file, e.Text()));
        return false;
    }
}

QString JobTitle(const std::vector<TReportPages>& documents)
{
    QStringList titles;
    // Empty titles are skipped, and a repeated title keeps only its first place. Documents titled
    // A, A and B give "A; B".
    for (const TReportPages& doc : documents)
        if (!doc.title.isEmpty() && !titles.contains(doc.title))
            titles << doc.title;
    return titles.join(QStringLiteral("; "));
}

bool PrintToTarget(TPrintTarget& target, const std::vector<TReportPages>& documents)
{
    QString error;
    if (PrintDocuments(target, documents, JobTitle(documents), &error))
        return true;
    ReportFailure(QStringLiteral("Отчет не напечатан: %1").arg(error));
    return false;
}

bool PrintNow(const std::vector<TReportPages>& documents)
{
    QString error;
    // When there is no default printer, the output's reason becomes part of the message.
    std::unique_ptr<TPrintTarget> target = ReportOutput().DefaultPrinter(&error);
    if (!target) {
        ReportFailure(QStringLiteral("Отчет не напечатан: %1").arg(error));
        return false;
    }
    return PrintToTarget(*target, documents);
}

} // namespace rudivi::report
