// Chairman: the screen in front of the meeting's chairman.
//
//   Chairman [--unattended] [--grab FILE]
//
// --grab FILE saves a picture of the window when it is told to end (SIGTERM)
// and prints one line of what it shows (the run command's view where no display is).
#include "displays/chairman/app/form_main.h"

#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/myinifiles.h"
#include "runtime/program.h"
#include "runtime/runlog.h"
#include "runtime/secret_store.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>

#include <cstdio>

using namespace rudivi;

namespace {

QString GrabFile(const QStringList& args)
{
    const qsizetype i = args.indexOf(QStringLiteral("--grab"));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

void SaveView(chairman::TformMain& form, const QString& file)
{
    const bool saved = form.grab().save(file);
    const QString entrance = form.lbEntrance->isVisibleTo(&form) ? form.lbEntrance->text().replace(u'\n', u' ')
                                                                 : QStringLiteral("на входе никого");
    const QString line = QStringLiteral("%1: «%2», мест на плане %3, выступают %4, записались %5 и %6, %7%8\n")
                             .arg(form.windowTitle(), form.Label3->text())
                             .arg(form.Model().Plan().SeatCount)
                             .arg(form.listActive->count())
                             .arg(form.ListClaim->count())
                             .arg(form.listClaim2->count())
                             .arg(entrance, saved ? QStringLiteral("; снимок окна ") + file : QString());
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Chairman);
    ReadCommandLine(app.arguments());
    forms::InstallQuestions(app.arguments());
    if (AlreadyRunning(TProgram::Chairman) != 0)
        return 0;
    StartProgram(TProgram::Chairman);

    TMyIniFile ini(SettingsFileName(TProgram::Chairman));
    TSecretStore secrets;
    QString problem;
    controls::TWorkstationSettings settings =
        controls::ReadWorkstationSettings(ini, secrets, QString(), &problem); // no built-in time server
    if (!problem.isEmpty())
        WriteLog(problem);

    int code = 1;
    {
        chairman::TformMain form(std::move(settings));
        const QString grab = GrabFile(app.arguments());
        // The picture is taken before the close frees the clock.
        forms::OnCloseRequest([&form, grab] {
            if (!grab.isEmpty())
                SaveView(form, grab);
            form.close();
        });
        form.show();
        if (form.FormCreate())
            code = forms::RunApplication(&form);
    }
    ReleaseProgramLocks();
    return code;
}
