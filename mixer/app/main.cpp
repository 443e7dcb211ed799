// Mixer: the sound operator's workstation ("Звукооператор"): the hall's
// microphones on the plan, the central unit, the request lists for the
// chairman, hall schemas, cameras and printouts.
#include "mixer/app/form_main.h"

#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    using namespace rudivi;
    if (AlreadyRunning(TProgram::Mixer) != 0)
        return 0;
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Mixer);
    forms::InstallQuestions(QApplication::arguments());
    int result = 1;
    {
        mixer::TMixerOptions options;
        options.programDir = ExecutableFolder();
        options.arguments = QApplication::arguments().mid(1);
        options.arguments.removeAll(QStringLiteral("--unattended"));
        options.link.tickIntervalMs = 1000;
        mixer::TformMain form(std::move(options));
        if (form.FormCreate()) {
            // An orderly end also while the lost-connection dialog is up.
            forms::OnCloseRequest([&form] {
                form.close();
                QCoreApplication::exit(0);
            });
            form.show();
            form.FormShow();
            result = forms::RunApplication(&form);
            form.FormDestroy();
        }
    }
    ReleaseProgramLocks();
    return result;
}
