// Report: shows the registrations and votes of one meeting straight from the
// database, corrects the agenda-item text of one of them and prints the
// protocols of the chosen votes.
#include <QApplication>

#include "controls/reportlayer/forms/qt_report_output.h"
#include "runtime/forms/application.h"
#include "runtime/forms/form_kit.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/unit_choose.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/myinifiles.h"
#include "runtime/program.h"
#include "runtime/runlog.h"
#include "runtime/secret_store.h"
#include "runtime/time_request.h"
#include "server/store/db_queue.h"
#include "tools/report/app/form_main.h"
#include "tools/report/report_settings.h"

int main(int argc, char** argv)
{
    using namespace rudivi;
    if (AlreadyRunning(TProgram::Report) != 0)
        return 0;
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Report);
    forms::InstallQuestions(QApplication::arguments());
    // A close request (SIGTERM) waits for the event loop and closes whatever
    // window is open then: the connection dialog or the main window.
    forms::OnCloseRequest([] { QApplication::closeAllWindows(); });
    if (!forms::ChooseServer(TProgram::Report)) {
        ReleaseProgramLocks();
        return 0;
    }
    StartProgram(TProgram::Report);
    report::forms::InstallQtReportOutput();

    int result = 0;
    {
        report_tool::TReportSettings settings;
        {
            TMyIniFile ini(SettingsFileName(TProgram::Report));
            TSecretStore secrets;
            QString problems;
            settings = report_tool::ReadReportSettings(ini, secrets, &problems);
            if (!problems.isEmpty())
                WriteLog(problems);
        }
        WriteLog(QString::fromUtf8(kSettingsReadText));
        // The window never waits for the clock: the reply is awaited in the background.
        TTimeRequest timeRequest;
        if (!settings.ntpServer.isEmpty())
            timeRequest.Start(settings.ntpServer, {}, [server = settings.ntpServer](bool received, const QString&) {
                if (!received)
                    WriteLog(QStringLiteral("Время не получено от ") + server);
            });

        server::TDbQueue queue;
        server::TDatabase db(queue);
        if (!report_tool::ConnectDatabase(db, settings.connection)) {
            result = 1;
        } else {
            report_tool::TVotingQueries queries(db);
            report_tool::TProtocolList list(queries, report_tool::TemplateFolders(Paths().programDir),
                                            settings.showResult);
            report_tool::TformMain form(queries, list);
            forms::ShowVersion(&form, TProgram::Report);
            forms::LoadMainBounds(&form, TProgram::Report);
            form.show();
            result = forms::RunApplication(&form);
            forms::StoreMainBounds(&form, TProgram::Report);
            db.Close();
        }
    }
    StopProgram(TProgram::Report);
    ReleaseProgramLocks();
    return result;
}
