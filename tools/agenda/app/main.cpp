// Agenda: prepares the agenda of a meeting in both languages, keeps it in a
// local or FTP archive and sends it to the Server.
#include <QApplication>

#include "runtime/forms/application.h"
#include "runtime/forms/form_kit.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/program.h"
#include "tools/agenda/app/agenda_forms.h"

int main(int argc, char** argv)
{
    using namespace rudivi;
    if (AlreadyRunning(TProgram::Agenda) != 0)
        return 0;
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Agenda);
    forms::InstallQuestions(QApplication::arguments());
    int result = 0;
    {
        auto form = agenda::OpenAgenda(ExecutableFolder(), QDate::currentDate());
        form->show();
        result = forms::RunApplication(form.get());
        forms::StoreMainBounds(form.get(), TProgram::Agenda);
    }
    StopProgram(TProgram::Agenda);
    ReleaseProgramLocks();
    return result;
}
