/*
 * Converts between a QPrinter and TPrinterSettings: PrinterSettingsOf reads the output target,
 * paper, orientation, copies and duplex, and ApplyPrinterSettings writes them back. A non-empty
 * output file name selects PDF output; otherwise the native printer is used, by name when one is
 * given.
 */
#include "runtime/forms/printer_setup.h"

#include <QPageSize>
#include <QPrinter>

#include <algorithm>

namespace rudivi::forms {

TPrinterSettings PrinterSettingsOf(const QPrinter& printer)
{
    TPrinterSettings settings;
    // Each name is kept only for its own output format, so at most one of the two is non-empty.
    settings.printerName = printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName() : QString();
    settings.outputFileName = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    settings.paperSize = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    settings.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    settings.copies = printer.copyCount();
    settings.duplex = printer.duplex() != QPrinter::DuplexNone;
    return settings;
}

void ApplyPrinterSettings(QPrinter& printer, const TPrinterSettings& settings)
{
    if (settings.outputFileName.isEmpty()) {
        // The file name is cleared before the native format is set.
        printer.setOutputFileName(QString());
        printer.setOutputFormat(QPrinter::NativeFormat);
        if (!settings.printerName.isEmpty())
            printer.setPrinterName(settings.printerName);
    } else {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(settings.outputFileName);
    }
    // An empty paper size leaves the printer's page size; a near size snaps to a standard one.
    if (!settings.paperSize.isEmpty())
        printer.setPageSize(QPageSize(settings.paperSize, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    printer.setPageOrientation(settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Fewer than 1 copy becomes 1; any duplex mode read as on is written back as DuplexAuto.
    printer.setCopyCount(std::max(1, settings.copies));
    printer.setDuplex(settings.duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
}

} // namespace rudivi::forms
