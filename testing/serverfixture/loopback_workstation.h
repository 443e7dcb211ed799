#pragma once
// The options a workstation on the kit runs with in a test: the Server found
// on loopback, the clock asked briefly and never set, the kit's log lines
// collected.
#include "controls/workstation_link.h"
#include "runtime/myinifiles.h"

#include <QString>
#include <QStringList>

namespace rudivi::server::testing {

inline controls::TWorkstationOptions LoopbackWorkstationOptions(QStringList& log)
{
    controls::TWorkstationOptions options;
    options.findServer = [](QString& found) {
        found = QStringLiteral("127.0.0.1");
        return true;
    };
    options.ntp.timeoutMs = 100;
    options.ntp.setClock = [](std::chrono::system_clock::time_point, QString*) { return false; };
    options.log = [&log](const QString& line) { log << line; };
    return options;
}

// A workstation's settings file in folder whose [NTP] Server is on loopback;
// its full name.
inline QString WriteLoopbackNtpSettings(const QString& folder, const QString& fileName)
{
    const QString cfg = folder + QLatin1Char('/') + fileName;
    TMyIniFile ini(cfg);
    ini.WriteString(QStringLiteral("NTP"), QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    ini.FlushIni();
    return cfg;
}

} // namespace rudivi::server::testing
