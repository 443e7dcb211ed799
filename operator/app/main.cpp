// Operator: the desk from which the meeting is run.
#include "operator/app/form_main.h"
#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    using namespace rudivi;
    if (AlreadyRunning(TProgram::Operator) != 0)
        return 0;
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Operator);
    forms::InstallQuestions(QApplication::arguments());
    StartProgram(TProgram::Operator);
    int result = 1;
    {
        operator_desk::TFormOptions options;
        options.programDir = ExecutableFolder();
        operator_desk::TformMain form(std::move(options));
        if (form.FormCreate()) {
            // SIGTERM ends the program in order, as its close box does.
            forms::OnCloseRequest([] { QCoreApplication::exit(0); });
            form.show();
            result = forms::RunApplication(&form);
        }
    }
    StopProgram(TProgram::Operator);
    ReleaseProgramLocks();
    return result;
}
