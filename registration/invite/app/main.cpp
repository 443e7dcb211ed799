// Invite: keeps the invited guests in a local database and prints an
// invitation whose code carries the guest's data, enciphered for Guest.
#include "registration/invite/app/form_main.h"

#include "controls/reportlayer/forms/qt_report_output.h"
#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    using namespace rudivi;
    if (AlreadyRunning(TProgram::Invite) != 0)
        return 0;
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Invite);
    forms::InstallQuestions(QApplication::arguments());
    StartProgram(TProgram::Invite);
    report::forms::InstallQtReportOutput();
    int result = 0;
    {
        invite::TformMain form(invite::InviteOptions());
        // A close request waits for the event loop, so one that comes
        // during the start still closes the window in order.
        forms::OnCloseRequest([&form] { form.close(); });
        if (form.FormCreate()) {
            form.show();
            result = forms::RunApplication(&form);
            form.FormDestroy();
        } else {
            result = 1;
        }
    }
    StopProgram(TProgram::Invite);
    ReleaseProgramLocks();
    return result;
}
