// Every program, started as a process in a folder of its own (a workstation
// against a real meeting Server of its own), ends in order on SIGTERM: a normal exit with
// code 0, its run log closed with "Остановка модуля" where it keeps one, and
// its window bounds written to [Main] Bounds where it writes them; also when
// a modal window is up at that moment (Member's question of the day before
// its main loop runs) and after a settings file far past any sane size.
#include "runtime/tests/program_folder.h"
#include "testing/programs/cluster_connection.h"
#include "testing/serverfixture/meeting_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>

#include <memory>
#include <ostream>
#include <string>

namespace rudivi {
namespace {

using rudivi::testing::TProgramFolder;
using rudivi::testing::WaitFor;

struct TSigtermCase {
    const char* label;   // the test's name
    const char* program; // the executable
    // The run log, relative to the folder ("Log/mixer*.log": the one file
    // that matches); nullptr: the program keeps none.
    const char* logFile;
    // Text the log holds once the program runs as a person would see it;
    // nullptr: it catches SIGTERM and has run 1.5 s more.
    const char* ready;
    bool writesBounds;
    bool unattended = true; // false: questions are asked in windows
    // Appended to the settings file, which always names the loopback time
    // server; "huge": a line of 64 MB in [Main], far past the 1 MB a
    // settings file may hold: the program runs on its defaults and leaves
    // the file as it was.
    const char* settings = "";
    // How long the end may take after SIGTERM, in seconds.
    int patience = 30;
};

std::string CaseName(const ::testing::TestParamInfo<TSigtermCase>& info) { return info.param.label; }
void PrintTo(const TSigtermCase& c, std::ostream* os) { *os << c.label; }

// Whether the process has its SIGTERM handler in place (the signal is caught).
bool CatchesSigterm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

QString ReadFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The folder's run log by its pattern ("" while none is there).
QString RunLog(const TProgramFolder& folder, const QString& pattern)
{
    const QFileInfo info(folder.Path() + pattern);
    const QStringList found = info.dir().entryList({info.fileName()}, QDir::Files);
    return found.size() == 1 ? ReadFile(info.dir().filePath(found.front())) : QString();
}

void StartAndTerminate(const TSigtermCase& c)
{
    const QString name = QString::fromLatin1(c.program);
    TProgramFolder folder(QByteArray(RUDIVI_BIN_DIR "/") + c.program, name);
    folder.UseScreen(QSize(1920, 1080));
    const QString cfg = folder.Path() + name + QStringLiteral(".cfg");
    QByteArray settings = "[NTP]\r\nServer=127.0.0.1\r\n";
    if (QByteArray(c.settings) == "huge") {
        settings += "[Main]\r\nSession=" + QByteArray(64 * 1024 * 1024, 'x') + "\r\n";
    } else {
        settings += c.settings;
    }
    ASSERT_TRUE(TProgramFolder::WriteFile(cfg, settings));
    if (name == QStringLiteral("Report")) {
        ASSERT_NO_FATAL_FAILURE(rudivi::testing::WriteClusterConnection(cfg));
    }

    QProcess program;
    folder.Start(program, c.unattended ? QStringList{QStringLiteral("--unattended")} : QStringList{});
    ASSERT_TRUE(program.waitForStarted());
    const QString logName = c.logFile ? QString::fromLatin1(c.logFile) : QString();
    const auto log = [&] { return logName.isEmpty() ? QString() : RunLog(folder, logName); };
    ASSERT_TRUE(WaitFor([&] {
        return program.state() != QProcess::Running ||
               (CatchesSigterm(program.processId()) && (!c.ready || log().contains(QString::fromUtf8(c.ready))));
    }));
    ASSERT_EQ(program.state(), QProcess::Running) << log().toStdString() << program.readAll().toStdString();
    QThread::msleep(c.ready ? 500 : 1500); // the window shows after its start

    program.terminate();
    const bool ended = program.waitForFinished(c.patience * 1000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    const std::string output = program.readAll().toStdString();
    ASSERT_TRUE(ended) << "still running " << c.patience << " s after SIGTERM\n" << output << log().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(program.exitCode(), 0) << output << log().toStdString();
    if (!logName.isEmpty()) {
        const QStringList lines = log().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().endsWith(QStringLiteral("Остановка модуля"))) << log().toStdString();
    }
    if (QByteArray(c.settings) == "huge") {
        EXPECT_EQ(QFileInfo(cfg).size(), settings.size()) << "the refused settings file is left as it was";
    } else if (c.writesBounds) {
        EXPECT_TRUE(ReadFile(cfg).contains(QStringLiteral("Bounds="))) << ReadFile(cfg).left(2000).toStdString();
    }
}

// Programs that need no Server; the services, whose ports the Server's own
// services would hold, among them.
class ProgramSigtermAlone : public ::testing::TestWithParam<TSigtermCase> {};

TEST_P(ProgramSigtermAlone, EndsInOrder) { StartAndTerminate(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    WithoutServer, ProgramSigtermAlone,
    ::testing::Values(TSigtermCase{"Padmux", "Padmux", nullptr, nullptr, false},
                      TSigtermCase{"Relayon", "Relayon", nullptr, nullptr, false},
                      TSigtermCase{"Invite", "Invite", "Log/invite.log", "Считана конфигурация", true},
                      TSigtermCase{"Guest", "Guest", "Log/guest.log", "Считана конфигурация", false},
                      TSigtermCase{"Report", "Report", "Log/report.log", "Есть связь с сервером PostgreSQL", true},
                      TSigtermCase{"Editor", "Editor", nullptr, nullptr, false}),
    CaseName);

// The workstations log in to a meeting Server of their own (each case runs
// in a namespace of its own); the Server itself ends in order on SIGTERM too.
class ProgramSigterm : public ::testing::TestWithParam<TSigtermCase> {};

TEST_P(ProgramSigterm, EndsInOrder)
{
    const TSigtermCase& c = GetParam();
    server::testing::TMeetingServer server("sigterm_" + QString::fromLatin1(c.label).toLower().toStdString());
    ASSERT_TRUE(server.Running());
    StartAndTerminate(c);
    ASSERT_TRUE(server.Run().Signal(SIGTERM));
    EXPECT_EQ(server.Run().WaitForEnd(), std::optional<int>(0)) << server.Run().Output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EveryProgram, ProgramSigterm,
    ::testing::Values(
        TSigtermCase{"Operator", "Operator", "Log/operator.log", "Найден сервер по адресу", true},
        TSigtermCase{"Chairman", "Chairman", "Log/chairman.log", "Найден сервер по адресу", false},
        TSigtermCase{"Boardex", "Boardex", "Log/boardex.log", "Найден сервер по адресу", false},
        TSigtermCase{"Hall", "Hall", "Log/hall.log", "Найден сервер по адресу", false},
        TSigtermCase{"Call", "Call", "Log/call.log", "Найден сервер по адресу", true},
        TSigtermCase{"Mixer", "Mixer", "Log/mixer*.log", "Найден сервер по адресу", true, true,
                     "[Main]\r\nDCN=127.0.0.1\r\nDCN2=127.0.0.1\r\n[Video]\r\nPort=None\r\n"},
        TSigtermCase{"Agenda", "Agenda", "Log/agenda.log", "Найден сервер по адресу", true},
        TSigtermCase{"Member", "Member", "Log/member.log", "Найден сервер по адресу", false},
        // The question "Начать новый день?" is up: the main loop has not begun.
        TSigtermCase{"MemberAsking", "Member", "Log/member.log", "Найден сервер по адресу", false, false},
        TSigtermCase{"MemberAfterAHugeSettingsFile", "Member", "Log/member.log", "Запуск модуля", false, true,
                     "huge"},
        TSigtermCase{"AgendaAfterAHugeSettingsFile", "Agenda", "Log/agenda.log", "Запуск модуля", true, true,
                     "huge"}),
    CaseName);

} // namespace
} // namespace rudivi
