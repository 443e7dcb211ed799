// Server: the centre of the system. It decides its role at start-up (master,
// clone or reduced), serves the workstations' messages, answers discovery and
// supervises Padmux and Relayon.
#include <QApplication>

#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/unit_choose.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/program.h"
#include "server/app/server_program.h"

int main(int argc, char** argv)
{
    using namespace rudivi;
    if (AlreadyRunning(TProgram::Server) != 0)
        return 0;
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Server);
    forms::InstallQuestions(QApplication::arguments());
    if (!forms::ChooseServer(TProgram::Server)) {
        ReleaseProgramLocks();
        return 0;
    }
    StartProgram(TProgram::Server);

    int result = 0;
    {
        server::TStartupOptions options;
        options.programDir = ExecutableFolder();
        if (Unattended())
            options.serviceArguments = {QStringLiteral("--unattended")};
        server::TServerProgram program(options);
        if (program.FormCreate()) {
            forms::OnCloseRequest([&program] { program.Close(); });
            program.Show();
            result = forms::RunApplication();
        } else {
            result = 1;
        }
    }
    StopProgram(TProgram::Server);
    ReleaseProgramLocks();
    return result;
}
