/*
 * Keeps the printer choice made in this run and turns printer settings into a new QPrinter for
 * each job. PrinterSettingsForPrint prefers the kept choice to the page setup. PrinterForJob
 * builds a printer for a PDF file, a named queue or the default queue. PrinterOrPdfFile calls it
 * again with a PDF file the user picks when the first call gives none.
 */
#include "controls/forms/printer_choice.h"

#include "runtime/forms/printer_setup.h"
#include "runtime/runlog.h"

#include <QPrinterInfo>

namespace rudivi::controls {

namespace {

std::optional<TPrinterSettings>& Kept()
{
    // A function-local static, made on first use, holds the choice for the rest of the run;
    // nothing here clears it.
    static std::optional<TPrinterSettings> kept;
    return kept;
}

} // namespace

const std::optional<TPrinterSettings>& ChosenPrinter()
{
    return Kept();
}

void KeepPrinterChoice(const TPrinterSettings& settings)
{
    Kept() = settings;
}

TPrinterSettings PrinterSettingsForPrint(const TPrinterSettings& pageSetup)
{
    // A kept choice is returned whole, so pageSetup's sheet is ignored once the user has chosen a
    // printer.
    if (Kept())
        return *Kept();
    TPrinterSettings settings;
    settings.paperSize = pageSetup.paperSize;
    settings.landscape = pageSetup.landscape;
    return settings;
}

std::unique_ptr<QPrinter> PrinterForJob(const TPrinterSettings& settings, QPrinter::PrinterMode mode, QString* why)
{
    // Stores the reason only when why is non-null, and returns null so each failure is a single
    // return.
    auto fail = [&](const QString& reason) {
        if (why)
            *why = reason;
        return nullptr;
    };
    std::unique_ptr<QPrinter> printer;
    // An output file takes precedence over any printer name, and no queue is looked up for it.
    if (!settings.outputFileName.isEmpty()) {
        printer = std::make_unique<QPrinter>(mode);
    } else {
        const QPrinterInfo queue = settings.printerName.isEmpty() ? QPrinterInfo::defaultPrinter()
                                                                  : QPrinterInfo::printerInfo(settings.printerName);
        if (queue.isNull()) {
            // A missing queue is named in the message; with no name given, the text says whether
            // no printer is installed at all or the default one cannot be used.
            if (!settings.printerName.isEmpty())
                return fail(QStringLiteral("Печать невозможна: принтер \"%1\" недоступен").arg(settings.printerName));
            return fail(QString::fromUtf8(QPrinterInfo::availablePrinterNames().isEmpty() ? kNoPrinterText
                                                                                          : kPrintFailedText));
        }
        printer = std::make_unique<QPrinter>(queue, mode);
        // Qt falls back to a PDF printer without a file when the queue it
        // was given cannot be used; that one could never print.
        if (printer->outputFormat() != QPrinter::NativeFormat)
            return fail(QString::fromUtf8(kPrintFailedText));
    }
    forms::ApplyPrinterSettings(*printer, settings);
    // The pages are drawn on the whole sheet, their margins their own.
    printer->setFullPage(true);
    return printer;
}

QString OfferPdfFile(const QString& why, const QString& documentName)
{
    WriteLog(why);
    if (MessageDlg(why + QString::fromUtf8(kSaveAsPdfQuestion), TMsgKind::Confirmation,
                   {TMsgButton::Yes, TMsgButton::No}, TMsgButton::Yes) != TMsgButton::Yes)
        return {};
    return AskPdfFile(documentName);
}

std::unique_ptr<QPrinter> PrinterOrPdfFile(TPrinterSettings& settings, QPrinter::PrinterMode mode,
                                           const QString& documentName, QString* why)
{
    QString reason;
    std::unique_ptr<QPrinter> printer = PrinterForJob(settings, mode, &reason);
    if (!printer) {
        // The chosen file is written into the caller's settings and stays there after return; an
        // empty name, when the user declines, leaves the printer null.
        settings.outputFileName = OfferPdfFile(reason, documentName);
        if (!settings.outputFileName.isEmpty())
            printer = PrinterForJob(settings, mode, &reason);
    }
    if (!printer && why)
        *why = reason;
    return printer;
}

} // namespace rudivi::controls
