// Padmux: the console exchange service. A tray program without a window; the
// Server starts it, watches its heartbeat in VotingPanels and closes it.
#include <QApplication>

#include "runtime/forms/widget_questions.h"
#include "services/padmux/app/form_main.h"
#include "services/padmux/tray/tray_service.h"

int main(int argc, char** argv)
{
    using namespace rudivi;
    if (services::AlreadyRunningService(TProgram::Padmux))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rudivi - Padmux"));
    QApplication::setQuitOnLastWindowClosed(false);
    forms::InstallQuestions(QApplication::arguments());

    padmux::TformMain form;
    if (!form.FormCreate())
        return 1;
    const int result = QApplication::exec();
    ReleaseProgramLocks();
    return result;
}
