// Guest: reads the invitation's pass with a serial barcode scanner at the
// guests' door and shows the guest's period, name, organisation and document.
#include "registration/guest/app/form_main.h"

#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    using namespace rudivi;
    if (AlreadyRunning(TProgram::Guest) != 0)
        return 0;
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Guest);
    forms::InstallQuestions(QApplication::arguments());
    StartProgram(TProgram::Guest);
    int result = 0;
    {
        guest::TformMain form(guest::ReadGuestOptions());
        form.FormCreate();
        forms::OnCloseRequest([&form] { form.close(); });
        form.show();
        result = forms::RunApplication(&form);
        form.FormDestroy();
    }
    StopProgram(TProgram::Guest);
    ReleaseProgramLocks();
    return result;
}
