/*
 * Builds a TOperatorSettings from the ini values the desk reads at start. When a key is absent,
 * the defaults are 7, 60 and true. The data folder text goes through SettingsFolder, which
 * resolves it against programDir.
 */
#include "operator/operator_settings.h"

#include "runtime/myinifiles.h"

#include <QDir>

namespace operator_desk {

QString SettingsFolder(const QString& value, const QString& programDir)
{
    // Example: ".\Data\" becomes "./Data/", then loses its "./" to give "Data/", and is then
    // joined under programDir; it already ends in a slash, so none is added.
    QString folder = QString(value).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (folder.startsWith(QLatin1String("./")))
        folder.remove(0, 2);
    if (QDir::isRelativePath(folder))
        folder = QDir(programDir).filePath(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

TOperatorSettings ReadOperatorSettings(rudivi::TMyIniFile& ini, const QString& programDir)
{
    TOperatorSettings settings;
    settings.desk.voteSeconds = ini.ReadInteger(QStringLiteral("Times"), QStringLiteral("Rudivi"), 7);
    settings.desk.signalSeconds = ini.ReadInteger(QStringLiteral("Times"), QStringLiteral("SignalTimer"), 60);
    // Any nonzero integer gives true.
    settings.desk.warningSignal = ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("WarningSignal"), 1) != 0;
    settings.dataPath =
        SettingsFolder(ini.ReadString(QStringLiteral("Main"), QStringLiteral("DataPath"), QStringLiteral(".\\Data\\")),
                       programDir);
    return settings;
}

} // namespace operator_desk
