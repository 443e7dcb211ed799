// Call: the courier's program. It shows the deputies' courier calls with a
// sound, the caller's photo and seat, records a call as answered, keeps the
// history, shows the request lists, finds a deputy's seat and prints the
// request lists.
#include "displays/call/forms/call_program.h"

#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    using namespace rudivi;
    if (AlreadyRunning(TProgram::Call) != 0)
        return 0;
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Call);
    forms::InstallQuestions(QApplication::arguments());
    StartProgram(TProgram::Call);
    int result = 1;
    {
        call::TCallProgram program;
        if (program.FormCreate()) {
            forms::OnCloseRequest([&program] { program.Form().close(); });
            program.Show();
            result = forms::RunApplication(&program.Form());
        }
        program.FormDestroy();
    }
    StopProgram(TProgram::Call);
    ReleaseProgramLocks();
    return result;
}
