// Hall: the full-screen view of the hall's microphones, the active speakers
// and the first speaker's photo. It shares the Chairman's single-instance
// name, so the two never run together on one computer.
#include "displays/hall/forms/hall_program.h"

#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    using namespace rudivi;
    if (AlreadyRunning(TProgram::Hall) != 0)
        return 0;
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Hall);
    forms::InstallQuestions(QApplication::arguments());
    StartProgram(TProgram::Hall);
    int result = 1;
    {
        hall::THallProgram program;
        if (program.FormCreate()) {
            forms::OnCloseRequest([&program] { program.Form().close(); });
            program.Show();
            result = forms::RunApplication(&program.Form());
        }
        program.FormDestroy();
    }
    StopProgram(TProgram::Hall);
    ReleaseProgramLocks();
    return result;
}
