/*
 * Reads Report's settings from its ini file and opens the database connection at start, writing
 * the outcome to the run log either way. The connection step reports failure through its return
 * value rather than an exception, so the caller decides whether to stop.
 */
#include "tools/report/report_settings.h"

#include "runtime/myinifiles.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"

namespace rudivi::report_tool {

TReportSettings ReadReportSettings(TMyIniFile& file, TSecretStore& secrets, QString* problems)
{
    TReportSettings s;
    s.connection = ReadConnectionSettings(file, secrets, problems);
    // Absent keys give ShowResult true and an empty NTP server.
    s.showResult = file.ReadBool(QStringLiteral("Main"), QStringLiteral("ShowResult"), true);
    s.ntpServer = file.ReadString(QStringLiteral("NTP"), QStringLiteral("Server"), QString());
    return s;
}

bool ConnectDatabase(server::TDatabase& db, const TConnectionSettings& settings)
{
    try {
        db.Open(server::ConnectionString(settings, QStringLiteral("Rudivi Report")));
    } catch (const std::exception& e) {
        // The library's text may name the host and the user, never the password.
        WriteLog(QString::fromUtf8(kNotConnectedText) + QStringLiteral(": ") + QString::fromUtf8(e.what()).trimmed());
        ShowMessage(QString::fromUtf8(kNotConnectedMessage), TMsgKind::Error);
        return false;
    }
    WriteLog(QString::fromUtf8(kConnectedText));
    return true;
}

} // namespace rudivi::report_tool
