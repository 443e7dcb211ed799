#pragma once
// The options a workstation on the kit runs with in a test: the Server found
// on loopback, the clock asked briefly and never set, the kit's log lines
// collected.
#include "controls/workstation_link.h"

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

} // namespace rudivi::server::testing
