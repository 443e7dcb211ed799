#pragma once
// A QPrinter's set-up as the questions interface carries it: read from a
// printer, applied to one, and asked of a person in the system's printer
// dialog.
#include "runtime/questions.h"

class QPrinter;

namespace rudivi::forms {

TPrinterSettings PrinterSettingsOf(const QPrinter& printer);
// A file name sends the pages into a PDF file; without one they go to the
// named printer (the default one when no name is given).
void ApplyPrinterSettings(QPrinter& printer, const TPrinterSettings& settings);

} // namespace rudivi::forms
