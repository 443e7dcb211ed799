/*
 * Reads the Server's start settings: the connection settings, the [Panels] Reread switch and the
 * [Main] MaxFrameMB bound, which is checked against its allowed range.
 */
#include "server/store/server_settings.h"

#include "runtime/myinifiles.h"

namespace rudivi::server {

TServerSettings ReadServerSettings(TMyIniFile& file, TSecretStore& secrets, QString* problems)
{
    TServerSettings s;
    s.connection = ReadConnectionSettings(file, secrets, problems);
    s.reread = file.ReadInteger(QStringLiteral("Panels"), QStringLiteral("Reread"), 0);
    s.maxFrameMB = file.ReadInteger(QStringLiteral("Main"), QStringLiteral("MaxFrameMB"), s.maxFrameMB);
    // Example: MaxFrameMB=100 is above 64, so "[Main] MaxFrameMB=100: вне 1..64, взято 16" is
    // added on its own line after earlier problems, and 16 is used.
    if (s.maxFrameMB < 1 || s.maxFrameMB > TServerSettings::kMaxFrameMBLimit) {
        if (problems && !problems->isEmpty())
            *problems += QLatin1Char('\n');
        if (problems)
            *problems += QStringLiteral("[Main] MaxFrameMB=%1: вне 1..%2, взято %3")
                             .arg(s.maxFrameMB)
                             .arg(TServerSettings::kMaxFrameMBLimit)
                             .arg(TServerSettings::kDefaultMaxFrameMB);
        s.maxFrameMB = TServerSettings::kDefaultMaxFrameMB;
    }
    return s;
}

} // namespace rudivi::server
