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

#include <malloc.h>

int main(int argc, char** argv)
{
    using namespace rudivi;
    // Blocks of 1 MB and more (the frames of photos and files) are mapped on
    // their own and so go back to the system when freed; the allocator would
    // otherwise raise this bound after the first such block and keep the next
    // ones in its heaps.
    ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // A fixed mapping bound also fixes the bound past which a heap's free top
    // goes back to the system at 128 KB: with the connection threads taking
    // and the log's threads freeing small blocks all the time, the heaps were
    // given back and faulted in again many times a second. Twice the mapping
    // bound is the allocator's own rule when it moves the bounds itself.
    ::mallopt(M_TRIM_THRESHOLD, 2 * 1024 * 1024);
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
            result = forms::RunApplication(program.Window());
        } else {
            result = 1;
        }
    }
    StopProgram(TProgram::Server);
    ReleaseProgramLocks();
    return result;
}
