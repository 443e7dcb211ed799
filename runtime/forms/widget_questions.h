#pragma once
// The questions interface on Qt's dialogs, for a program with a person in
// front of it. Asked from a thread other than the main one, it answers with
// the default and logs it, as the unattended answerer does.
#include "runtime/questions.h"

#include <QStringList>

namespace rudivi::forms {

class TWidgetQuestions : public TQuestions {
public:
    TMsgButton Ask(const TMessageQuestion& question) override;
    std::optional<QString> Input(const TInputQuestion& question) override;
    QString ChooseFile(const TFileQuestion& question) override;
    // The system's printer dialog over a printer set up as the question's
    // current settings.
    std::optional<TPrinterSettings> SetupPrinter(const TPrinterSetupQuestion& question) override;
};

// Reads the command line and installs the dialogs, or with --unattended the
// answerer that presses each question's default button.
void InstallQuestions(const QStringList& arguments);

} // namespace rudivi::forms
