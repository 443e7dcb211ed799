#pragma once
// The options a workstation on the kit runs with in a test: the Server found
// on loopback, the clock asked briefly and never set, the kit's log lines
// collected.
#include "controls/workstation_link.h"
#include "runtime/myinifiles.h"

#include <QStringList>
#include <QTemporaryDir>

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

// A workstation's settings file in dir ("Hall.cfg", say) whose time server
// is on loopback; returns its path.
inline QString WriteLoopbackSettings(const QTemporaryDir& dir, const QString& fileName)
{
    const QString path = dir.filePath(fileName);
    TMyIniFile ini(path);
    ini.WriteString(QStringLiteral("NTP"), QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    ini.FlushIni();
    return path;
}

} // namespace rudivi::server::testing
