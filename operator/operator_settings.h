// Operator.cfg: the keys the desk reads at start.
#pragma once

#include "operator/desk.h"

#include <QString>

namespace rudivi {
class TMyIniFile;
}

namespace operator_desk {

struct TOperatorSettings {
    TDeskSettings desk; // [Times] Rudivi, [Times] SignalTimer, [Main] WarningSignal
    QString dataPath;   // [Main] DataPath, a folder ending in "/", beside the program when relative
};

TOperatorSettings ReadOperatorSettings(rudivi::TMyIniFile& ini, const QString& programDir);

// A folder as the settings write it (".\Data\"), as a path ending in "/":
// backslashes become slashes, a relative folder lies under programDir.
QString SettingsFolder(const QString& value, const QString& programDir);

} // namespace operator_desk
