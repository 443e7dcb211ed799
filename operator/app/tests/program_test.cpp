// The Operator program itself, started from a program folder of its own:
// without a Server it says why and ends; with one it logs in, and SIGTERM
// ends it in order, its bounds written back; on an X display whose layouts
// are English and Russian it switches to the Russian one when it shows.
#include "runtime/myinifiles.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/wsclient/ws_client.h"
#include "testing/xvfb/private_xvfb.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <unistd.h>

using rudivi::server::testing::kPatienceMs;
using rudivi::server::testing::TServerFolder;
using rudivi::server::testing::TServerRun;

namespace {

// Fixture that gives each case a program folder in a fresh temporary directory, holding the
// Operator binary, its Operator.cfg, a runtime folder and an environment pointing there. Tests
// that need a Server call StartServer before starting FProcess.
class OperatorProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trailing slash lets every path below be formed by plain concatenation.
        FPath = FDir.path() + QLatin1Char('/');
        const QString from = QStringLiteral(RUDIVI_OPERATOR);
        // A hard link fails across file systems, so the copy is the fallback, and only a failed
        // copy stops the case.
        if (::link(from.toLocal8Bit().constData(), (FPath + "Operator").toLocal8Bit().constData()) != 0) {
            ASSERT_TRUE(QFile::copy(from, FPath + QStringLiteral("Operator")));
        }
        // The NTP Server entry is written and flushed before any start, so the child process finds
        // it on disk.
        rudivi::TMyIniFile ini(FPath + QStringLiteral("Operator.cfg"));
        ini.WriteString(QStringLiteral("NTP"), QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        ini.FlushIni();
        QDir().mkpath(FPath + QStringLiteral("runtime"));
        // Owner-only permissions, because Qt warns about an XDG_RUNTIME_DIR that others can read.
        QFile::setPermissions(FPath + QStringLiteral("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                     QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Offscreen is the default platform; the X display case replaces it with xcb.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A lock folder and a key folder of its own: cases run side by side.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FPath + QStringLiteral("runtime"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FPath + QStringLiteral("config"));
        FProcess.setProcessEnvironment(environment);
        // Merged channels let readAll after exit show stderr and stdout together in failure
        // messages.
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
    }

    // Returns an empty string while the log does not exist yet, so contains checks on it simply
    // fail.
    QString RunLog() const
    {
        QFile file(FPath + QStringLiteral("Log/operator.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Polls every 100 ms and gives up early once the process has ended. The final re-read still
    // counts text written just before exit or timeout.
    bool WaitForLog(const QString& text)
    {
        QElapsedTimer waited;
        waited.start();
        while (!RunLog().contains(text) && waited.elapsed() < kPatienceMs &&
               FProcess.state() != QProcess::NotRunning)
            QThread::msleep(100);
        return RunLog().contains(text);
    }

    // The real Server, its meeting decided.
    void StartServer(const char* database)
    {
        // Empty when the environment describes no cluster, which fails the assertion and leaves
        // the caller to check HasFatalFailure.
        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        ASSERT_TRUE(env) << "no PostgreSQL cluster: run the tests through testing/run-suite.sh";
        FFolder = std::make_unique<TServerFolder>(*env, database, true);
        FServer = std::make_unique<TServerRun>(*FFolder);
        QElapsedTimer waited;
        waited.start();
        // Waits up to three times kPatienceMs, in 500 ms slices, for a Server line containing
        // "заседание". A timeout does not fail the case; later waits in the test then catch it.
        while (waited.elapsed() < 3 * kPatienceMs && !FServer->HasLine(QStringLiteral("заседание")))
            FServer->WaitForLine(QStringLiteral("заседание"), 500);
    }

    // Members are destroyed in reverse order, so QProcess ends a still-running program before FDir
    // removes the folder it runs from.
    QTemporaryDir FDir;
    QString FPath;
    QProcess FProcess;
    std::unique_ptr<TServerFolder> FFolder;
    std::unique_ptr<TServerRun> FServer;
};

} // namespace

TEST_F(OperatorProgram, WithoutAServerItSaysWhyAndEnds)
{
    // No Server was started, so the program can find no address and must end on its own with a
    // non-zero code.
    FProcess.start(FPath + QStringLiteral("Operator"), {QStringLiteral("--unattended")});
    ASSERT_TRUE(FProcess.waitForFinished(kPatienceMs));
    EXPECT_NE(FProcess.exitCode(), 0);
    const QString log = RunLog();
    EXPECT_TRUE(log.contains(QStringLiteral(", Запуск модуля"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(", Адрес не получен"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(", Загрузка модуля невозможна: "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(", Остановка модуля"))) << log.toStdString();
}

TEST_F(OperatorProgram, LogsInAndEndsInOrderOnSigterm)
{
    // Each case uses its own database name, so cases running side by side do not share Server
    // state.
    StartServer("opprog_login");
    if (HasFatalFailure())
        return;
    FProcess.start(FPath + QStringLiteral("Operator"), {QStringLiteral("--unattended")});
    ASSERT_TRUE(FProcess.waitForStarted());
    ASSERT_TRUE(WaitForLog(QStringLiteral("Найден сервер по адресу "))) << RunLog().toStdString();
    // Logged in and ticking: a push the Agenda causes reaches its run log.
    rudivi::testing::TWsClient agenda(QStringLiteral("127.0.0.1"), 33000);
    ASSERT_TRUE(agenda.LogIn(QStringLiteral("Agenda")));
    QElapsedTimer waited;
    waited.start();
    // The push is re-sent every 500 ms until the Operator's log shows it, because the first sends
    // may come before it has logged in. The four text arguments are one agenda line and three
    // empty fields.
    while (!RunLog().contains(QStringLiteral(", AGENDA ")) && waited.elapsed() < kPatienceMs) {
        agenda.Send(QStringLiteral("AGENDA"), {rudivi::link::TVariant::Text(QStringLiteral("1. Пункт\r\n")),
                                               rudivi::link::TVariant::Text(QString()),
                                               rudivi::link::TVariant::Text(QString()),
                                               rudivi::link::TVariant::Text(QString())});
        QThread::msleep(500);
    }
    ASSERT_TRUE(RunLog().contains(QStringLiteral(", AGENDA "))) << RunLog().toStdString();
    EXPECT_FALSE(RunLog().contains(QStringLiteral("Загрузка модуля невозможна")));
    ::kill(static_cast<pid_t>(FProcess.processId()), SIGTERM);
    // Ending in order means a normal exit with code 0 and the stop line logged, rather than death
    // by the signal.
    ASSERT_TRUE(FProcess.waitForFinished(kPatienceMs));
    EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FProcess.exitCode(), 0) << FProcess.readAll().toStdString();
    EXPECT_TRUE(RunLog().contains(QStringLiteral(", Остановка модуля")));
    rudivi::TMyIniFile ini(FPath + QStringLiteral("Operator.cfg"));
    // Bounds under Main is expected to be written back during the ordered shutdown, so an empty
    // value means shutdown skipped saving.
    EXPECT_FALSE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Bounds"), QString()).isEmpty());
}

TEST_F(OperatorProgram, OnAnXDisplayItSwitchesToTheRussianLayoutWhenItsWindowShows)
{
    rudivi::testing::TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    // With layouts "us,ru", group 0 is the English layout and group 1 is the Russian one, so the
    // next check confirms the display starts on English.
    ASSERT_TRUE(display.SetLayouts(QStringLiteral("us,ru")));
    ASSERT_EQ(display.Group(), 0);
    StartServer("opprog_layout");
    if (HasFatalFailure())
        return;
    // Starts from the fixture's environment, so the private runtime and config folders stay in
    // place; only the platform and display change.
    QProcessEnvironment environment = FProcess.processEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display.Display());
    // On X11 Qt reaches the session bus, whose library keeps a buffer to the
    // end; the leak check looks at everything else.
    QFile suppressions(FPath + QStringLiteral("lsan.supp"));
    ASSERT_TRUE(suppressions.open(QIODevice::WriteOnly));
    // Suppresses leaks reported inside libdbus only, so any other leak still fails the run.
    suppressions.write("leak:libdbus-1.so\n");
    suppressions.close();
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions.fileName());
    FProcess.setProcessEnvironment(environment);
    FProcess.start(FPath + QStringLiteral("Operator"), {QStringLiteral("--unattended")});
    ASSERT_TRUE(FProcess.waitForStarted());
    ASSERT_TRUE(WaitForLog(QStringLiteral(", Включена русская раскладка клавиатуры"))) << RunLog().toStdString();
    EXPECT_EQ(display.Group(), 1) << "the display's keyboard is on its Russian layout";
    // Only one log line may contain "раскладк", so switching more than once would show as a count
    // above 1.
    EXPECT_EQ(RunLog().count(QStringLiteral("раскладк")), 1) << "asked once";
    // The window's caption on the display is the program's own, nothing appended.
    const QStringList captions = display.WindowTitles().filter(QStringLiteral("Оператор"));
    ASSERT_EQ(captions.size(), 1) << display.WindowTitles().join(u'|').toStdString();
    // The caption must be exactly "Оператор (v…)" with digits and dots; text appended after the
    // version fails the match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Оператор \\(v[0-9.]+\\)$")).match(captions.front()).hasMatch())
        << captions.front().toStdString();
    ::kill(static_cast<pid_t>(FProcess.processId()), SIGTERM);
    ASSERT_TRUE(FProcess.waitForFinished(kPatienceMs));
    EXPECT_EQ(FProcess.exitCode(), 0) << FProcess.readAll().toStdString();
}
