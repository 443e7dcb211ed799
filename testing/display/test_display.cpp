/*
 * Builds the test display file paths under RUDIVI_TEST_DISPLAY_DIR and writes them into
 * FONTCONFIG_FILE and QT_QPA_PLATFORM, either of this process or of a child's environment.
 * TDisplayPrepared does this only while no QCoreApplication exists.
 */
#include "display/test_display.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdlib>

namespace rudivi::testing {

QString TestFontConfigFile()
{
    return QStringLiteral(RUDIVI_TEST_DISPLAY_DIR "/fonts.conf");
}

QString TwoScreensConfigFile()
{
    return QStringLiteral(RUDIVI_TEST_DISPLAY_DIR "/two_screens.json");
}

QString TwoScreensPlatform()
{
    return QStringLiteral("offscreen:configfile=") + TwoScreensConfigFile();
}

void UseTestDisplays()
{
    // Overwrite flag 1 replaces any value the caller already set.
    setenv("FONTCONFIG_FILE", TestFontConfigFile().toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", TwoScreensPlatform().toLocal8Bit().constData(), 1);
}

void AddTestDisplays(QProcessEnvironment& env)
{
    env.insert(QStringLiteral("FONTCONFIG_FILE"), TestFontConfigFile());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), TwoScreensPlatform());
}

detail::TDisplayPrepared::TDisplayPrepared()
{
    if (!QCoreApplication::instance())
        UseTestDisplays();
}

} // namespace rudivi::testing
