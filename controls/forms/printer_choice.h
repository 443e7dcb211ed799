#pragma once
// Where a program's prints go: the printer the user chose with "Принтер" or
// in a print dialog, kept for every later print of this run, or else the
// default CUPS printer. Every print starts a QPrinter of its own from these
// settings: a QPrinter whose painting could not begin stays marked active
// and refuses any later change, so none is ever used twice.
#include "runtime/questions.h"

#include <QPrinter>
#include <QString>

#include <memory>
#include <optional>

namespace rudivi::controls {

inline constexpr char kPrintFailedText[] = "Печать невозможна: принтер недоступен";
inline constexpr char kNoPrinterText[] = "Печать невозможна: принтер не установлен";
inline constexpr char kSaveAsPdfQuestion[] = ".\nСохранить документ в файл PDF?";

// The choice made in this run; nothing until the user confirms one.
const std::optional<TPrinterSettings>& ChosenPrinter();
void KeepPrinterChoice(const TPrinterSettings& settings);
// The settings a new print starts from: the choice kept, else the default
// printer with `pageSetup`'s sheet.
TPrinterSettings PrinterSettingsForPrint(const TPrinterSettings& pageSetup = {});

// A printer for one job: the PDF file, the named CUPS queue or the default
// one, set up as `settings` say, at the resolution of `mode` (pictures
// recorded at the screen's resolution replay at their size only on a
// printer of that resolution). Null, with the reason in Russian, when there
// is no such queue (or no queue at all).
std::unique_ptr<QPrinter> PrinterForJob(const TPrinterSettings& settings, QPrinter::PrinterMode mode, QString* why);

// No printer to print on: tells why and offers a PDF file instead; the file
// chosen, empty when the user declines.
QString OfferPdfFile(const QString& why, const QString& documentName);

// PrinterForJob, and where `settings` name no printer that can print, the
// PDF file the user is offered instead (`settings` then name that file).
// Null, with the reason, when the user declines.
std::unique_ptr<QPrinter> PrinterOrPdfFile(TPrinterSettings& settings, QPrinter::PrinterMode mode,
                                           const QString& documentName, QString* why);

} // namespace rudivi::controls
