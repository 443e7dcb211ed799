#pragma once
// Pressing the print preview's buttons as a user does while the program
// holds it open (modally, until it is closed).
#include "controls/forms/unit_preview.h"
#include "runtime/questions.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace rudivi::controls::testing {

// Runs `open`, which shows the preview and waits for it to close; once the
// preview is visible `act` presses its buttons, then it is closed. True when
// a preview was seen.
template <typename Open, typename Act>
bool WithPreview(Open open, Act act)
{
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* preview = dynamic_cast<TformPreview*>(w);
            if (!preview || !preview->isVisible())
                continue;
            poll.stop();
            act(*preview);
            seen = true;
            preview->close();
            return;
        }
    });
    poll.start(20);
    open();
    poll.stop();
    return seen;
}

// "Печать" of the preview that `open` shows.
template <typename Open>
bool PrintFromPreview(Open open)
{
    return WithPreview(open, [](TformPreview& preview) { preview.SpeedButton1()->click(); });
}

// "Принтер" answered with the PDF file `file` (the preview's other settings
// kept), then "Печать", in the preview that `open` shows; `questions` are the
// scripted questions the program asks.
template <typename Open>
bool PrintToFileFromPreview(Open open, const QString& file, TScriptedQuestions& questions)
{
    return WithPreview(open, [&](TformPreview& preview) {
        TPrinterSettings toFile = preview.PrinterSettings();
        toFile.outputFileName = file;
        questions.AnswerPrinter(toFile);
        preview.SpeedButton2()->click();
        preview.SpeedButton1()->click();
    });
}

} // namespace rudivi::controls::testing
