// Member: the entrance desk. A deputy's card at the desk's reader registers
// the deputy in the local database, shows the photo on the clerk's screen and
// on a second monitor, and, with sending on, tells the Server.
#include "controls/reportlayer/forms/qt_report_output.h"
#include "registration/member/app/form_main.h"
#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    using namespace rudivi;
    if (AlreadyRunning(TProgram::Member) != 0)
        return 0;
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Member);
    forms::InstallQuestions(QApplication::arguments());
    report::forms::InstallQtReportOutput();
    StartProgram(TProgram::Member);
    int result = 0;
    {
        member::TformMain form(member::MemberOptions());
        if (form.FormCreate()) {
            forms::OnCloseRequest([&form] { form.close(); });
            form.show();
            form.FormShow();
            result = forms::RunApplication(&form);
            form.FormDestroy();
        } else {
            result = 1;
        }
    }
    StopProgram(TProgram::Member);
    ReleaseProgramLocks();
    return result;
}
