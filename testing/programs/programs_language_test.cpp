// Each of the fifteen programs, started as a process in a folder of its own
// (offscreen, without a Server in the test's namespace): it has loaded Qt's
// Russian catalogue, so Qt's buttons and dialogs speak Russian in it; and a
// workstation whose login fails logs the reason in Russian after the
// message, "Загрузка модуля невозможна: соединение отклонено".
#include "runtime/tests/program_folder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <string>

namespace rudivi {
namespace {

using rudivi::testing::TProgramFolder;
using rudivi::testing::WaitFor;

struct TProgramCase {
    const char* name;
    const char* logFile; // the run log the login failure goes to; nullptr: not looked at
};

std::string CaseName(const ::testing::TestParamInfo<TProgramCase>& info) { return info.param.name; }

// Whether the process has Qt's Russian catalogue mapped (Qt maps a
// translation file it loads).
bool HasRussianCatalogue(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/qtbase_ru.qm");
}

class ProgramLanguage : public ::testing::TestWithParam<TProgramCase> {};

TEST_P(ProgramLanguage, LoadsQtsRussianCatalogue)
{
    const TProgramCase& c = GetParam();
    const QString name = QString::fromLatin1(c.name);
    TProgramFolder folder(QByteArray(RUDIVI_BIN_DIR "/") + c.name, name);
    // Its clock is asked on loopback only.
    ASSERT_TRUE(TProgramFolder::WriteFile(folder.Path() + name + QStringLiteral(".cfg"),
                                          "[NTP]\r\nServer=127.0.0.1\r\n"));
    QProcess program;
    folder.Start(program);
    ASSERT_TRUE(program.waitForStarted());
    const bool loaded = WaitFor([&] {
        return program.state() != QProcess::Running || HasRussianCatalogue(program.processId());
    });
    EXPECT_TRUE(loaded && program.state() == QProcess::Running && HasRussianCatalogue(program.processId()))
        << program.readAll().toStdString();
    if (c.logFile) {
        // No Server answers: the message box waits for a person, its text is in the log.
        const QString expected = QStringLiteral("Загрузка модуля невозможна: соединение отклонено");
        EXPECT_TRUE(WaitFor([&] { return folder.Read(QString::fromLatin1(c.logFile)).contains(expected); }))
            << folder.Read(QString::fromLatin1(c.logFile)).toStdString();
    }
    program.kill();
    program.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ProgramLanguage,
                         ::testing::Values(TProgramCase{"Server", nullptr}, TProgramCase{"Padmux", nullptr},
                                           TProgramCase{"Relayon", nullptr},
                                           TProgramCase{"Operator", "Log/operator.log"},
                                           // In a bare folder it first tells of a missing picture file.
                                           TProgramCase{"Chairman", nullptr},
                                           TProgramCase{"Boardex", "Log/boardex.log"},
                                           TProgramCase{"Hall", "Log/hall.log"},
                                           TProgramCase{"Call", "Log/call.log"}, TProgramCase{"Mixer", nullptr},
                                           TProgramCase{"Agenda", nullptr}, TProgramCase{"Member", nullptr},
                                           TProgramCase{"Invite", nullptr}, TProgramCase{"Guest", nullptr},
                                           TProgramCase{"Report", nullptr}, TProgramCase{"Editor", nullptr}),
                         CaseName);

} // namespace
} // namespace rudivi
