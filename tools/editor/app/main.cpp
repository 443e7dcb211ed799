// Editor: edits the hall plan beside the program over the hall's picture.
// Several copies may run; there is no settings file and no network link.
#include <QApplication>

#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/program.h"
#include "tools/editor/app/editor_forms.h"

int main(int argc, char** argv)
{
    using namespace rudivi;
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Editor);
    forms::InstallQuestions(QApplication::arguments());
    StartProgram(TProgram::Editor);
    int result = 0;
    {
        editor::TformMain form(ExecutableFolder());
        form.show();
        result = forms::RunApplication(&form);
    }
    StopProgram(TProgram::Editor);
    return result;
}
