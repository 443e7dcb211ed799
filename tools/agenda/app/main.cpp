// Agenda: prepares the agenda of a meeting in both languages, keeps it in a
// local or FTP archive and sends it to the Server.
#include <QApplication>

#include "runtime/forms/application.h"
#include "runtime/forms/form_kit.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/myinifiles.h"
#include "runtime/program.h"
#include "runtime/secret_store.h"
#include "tools/agenda/app/agenda_forms.h"

namespace {

// [Main] DataPath: an FTP address holds a password, so it is kept protected;
// a value written by hand in clear is protected on the first start.
QString ReadDataPath(rudivi::TMyIniFile& ini)
{
    using namespace rudivi;
    const QString section = QStringLiteral("Main"), key = QStringLiteral("DataPath");
    const QString stored = ini.ReadString(section, key, QString::fromLatin1(agenda::kDefaultDataPath));
    TSecretStore secrets;
    const QString value = secrets.Reveal(stored).value_or(QString());
    if (value.startsWith(QStringLiteral("ftp://")) && !TSecretStore::IsProtected(stored)) {
        if (const auto protectedValue = secrets.Protect(value)) {
            ini.WriteString(section, key, *protectedValue);
            ini.FlushIni();
        }
    }
    return value.isEmpty() ? QString::fromLatin1(agenda::kDefaultDataPath) : value;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace rudivi;
    if (AlreadyRunning(TProgram::Agenda) != 0)
        return 0;
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Agenda);
    forms::InstallQuestions(QApplication::arguments());
    StartProgram(TProgram::Agenda);
    int result = 0;
    {
        TMyIniFile ini(SettingsFileName(TProgram::Agenda));
        const QString dataPath = ReadDataPath(ini);
        const QString ntp = ini.ReadString(QStringLiteral("NTP"), QStringLiteral("Server"), QString());
        agenda::TAgendaStartOptions start;
        start.ntpServer = ntp;
        auto program = agenda::StartAgenda(ExecutableFolder(), dataPath, QDate::currentDate(), std::move(start));
        agenda::TformMain form(std::move(program));
        forms::LoadMainBounds(&form, TProgram::Agenda);
        form.show();
        result = QApplication::exec();
        forms::StoreMainBounds(&form, TProgram::Agenda);
    }
    StopProgram(TProgram::Agenda);
    ReleaseProgramLocks();
    return result;
}
