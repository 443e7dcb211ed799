// The workstation kit against the real Server and PostgreSQL: a kit
// workstation (kitws, a real process) finds the Server, sets its clock from
// an NTP answerer on loopback, logs in, takes its pushes on its main thread,
// and runs the lost-connection dialog when the Server dies.
#include "controls/workstation_link.h"
#include "runtime/myinifiles.h"
#include "runtime/secret_store.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/sntp/fake_sntp_server.h"
#include "testing/wsclient/ws_client.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace rudivi::testing {
namespace {

using server::testing::kPatienceMs;
using server::testing::TServerFolder;
using server::testing::TServerRun;

const QString kMeetingReady = QStringLiteral("Рабочее заседание");

// A kit workstation process; its output read line by line.
class TKitWs {
public:
    TKitWs(const TServerFolder& folder, const QString& login, const QStringList& extra = {})
        : TKitWs(folder.Path(), folder.ConfigHome(), login, extra)
    {
    }
    TKitWs(const QString& folder, const QString& configHome, const QString& login, const QStringList& extra = {})
    {
        const QString cfg = folder + QStringLiteral("kitws.cfg");
        QFile file(cfg);
        if (!file.exists()) {
            file.open(QIODevice::WriteOnly);
            file.write("[NTP]\r\nServer=127.0.0.1\r\n");
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        FProcess.setProcessEnvironment(environment);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(QStringLiteral(RUDIVI_KITWS_PROGRAM),
                       QStringList{QStringLiteral("--login"), login, QStringLiteral("--cfg"), cfg,
                                   QStringLiteral("--unattended")} + extra);
        FProcess.waitForStarted();
    }
    ~TKitWs()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(kPatienceMs);
        }
    }

    void Command(const char* line)
    {
        FProcess.write(QByteArray(line) + '\n');
        FProcess.waitForBytesWritten(1000);
    }

    // Waits for a line equal to (or, with `prefix`, starting with) text
    // among the lines not yet taken; the line, null when none came.
    QString Take(const QString& text, int timeoutMs = kPatienceMs, bool prefix = false)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (FNext < FLines.size()) {
                const QString& line = FLines[FNext++];
                if (prefix ? line.startsWith(text) : line == text)
                    return line;
            }
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0 || !ReadMore(static_cast<int>(left)))
                return {};
        }
    }
    // Asks "state" until the answer starts with text.
    bool WaitForState(const QString& text, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            Command("state");
            const QString line = Take(QStringLiteral("state "), 1000, true);
            if (line.startsWith(text))
                return true;
            Drain(200);
        }
        return false;
    }
    bool Has(const QString& text) const { return FLines.contains(text); }
    int Count(const QString& text) const { return static_cast<int>(FLines.count(text)); }
    // Reads whatever comes for this long.
    void Drain(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            ReadMore(static_cast<int>(ms - timer.elapsed()));
    }
    std::optional<int> WaitForEnd(int timeoutMs = kPatienceMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (FProcess.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs)
            ReadMore(100);
        ReadMore(0);
        if (FProcess.state() != QProcess::NotRunning)
            return std::nullopt;
        return FProcess.exitCode();
    }
    std::string Output() const { return FLines.join(QLatin1Char('\n')).toStdString(); }

private:
    bool ReadMore(int timeoutMs)
    {
        if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(std::max(timeoutMs, 0)) &&
            !FProcess.canReadLine())
            return FProcess.state() != QProcess::NotRunning || FProcess.bytesAvailable() > 0;
        while (FProcess.canReadLine())
            FLines << QString::fromUtf8(FProcess.readLine()).trimmed();
        return true;
    }

    QProcess FProcess;
    QStringList FLines;
    qsizetype FNext = 0;
};

class KitWorkstation : public ::testing::Test {
protected:
    // A master Server beside the services, in the test's namespace.
    void StartServer(const char* dbName)
    {
        const std::optional<PgTestEnv> env = PgTestEnv::FromEnvironment();
        ASSERT_TRUE(env.has_value()) << "no PostgreSQL cluster: run the tests through scripts/test.sh";
        FFolder = std::make_unique<TServerFolder>(*env, dbName, true);
        RunServer();
    }
    void RunServer()
    {
        FServer = std::make_unique<TServerRun>(*FFolder);
        ASSERT_TRUE(FServer->WaitForLine(kMeetingReady)) << FServer->Output().toStdString();
    }
    void KillServer()
    {
        ASSERT_TRUE(FServer->Signal(SIGKILL));
        FServer.reset();
    }
    // A kit workstation that logged in and ticks.
    std::unique_ptr<TKitWs> LoggedIn(const QString& login, const QStringList& extra = {})
    {
        auto ws = std::make_unique<TKitWs>(*FFolder, login, extra);
        EXPECT_FALSE(ws->Take(QStringLiteral("connected")).isNull()) << ws->Output();
        EXPECT_FALSE(ws->Take(QStringLiteral("tick")).isNull()) << ws->Output();
        return ws;
    }

    TLoopbackNtp FNtp;
    std::unique_ptr<TServerFolder> FFolder;
    std::unique_ptr<TServerRun> FServer;
};

TEST_F(KitWorkstation, LogsInAndTakesAPushOnItsMainThread)
{
    StartServer("kitws_push");
    if (HasFatalFailure())
        return;
    auto ws = LoggedIn(QStringLiteral("Boardex"));
    // The clock's line comes when its request ends.
    const QString clock = QStringLiteral("log: Время получено от 127.0.0.1");
    for (int i = 0; i < 150 && !ws->Has(clock); ++i)
        ws->Drain(200);
    EXPECT_TRUE(ws->Has(clock)) << ws->Output();
    EXPECT_GE(FNtp.Requests(), 1);
    const QString found = QStringLiteral("log: Найден сервер по адресу 10.77.0.");
    EXPECT_NE(QString::fromStdString(ws->Output()).indexOf(found), -1) << ws->Output();

    TWsClient operatorDesk(QStringLiteral("127.0.0.1"), 33000);
    ASSERT_TRUE(operatorDesk.LogIn(QStringLiteral("Operator")));
    const TWsReply reply = operatorDesk.Send(
        QStringLiteral("RUN"), {link::TVariant::Integer(1), link::TVariant::Integer(60), link::TVariant::Boolean(false)});
    ASSERT_EQ(reply.Header, QStringLiteral("OK"));
    EXPECT_FALSE(ws->Take(QStringLiteral("push RUN 3 main"), 10000).isNull()) << ws->Output();
    EXPECT_TRUE(ws->Has(QStringLiteral("log: RUN 3")));
}

// Without a Server nothing answers discovery and the login at the default
// address fails: the reason is told and the program ends with an error.
TEST(KitWorkstationAlone, WithoutAServerTheStartFailsWithItsReason)
{
    QTemporaryDir dir;
    TKitWs ws(dir.path() + QLatin1Char('/'), dir.path(), QStringLiteral("Chairman"));
    const std::optional<int> code = ws.WaitForEnd();
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    EXPECT_TRUE(ws.Has(QStringLiteral("log: Адрес не получен"))) << ws.Output();
    EXPECT_TRUE(ws.Has(QStringLiteral("log: Время не получено от 127.0.0.1"))) << ws.Output();
    EXPECT_FALSE(ws.Has(QStringLiteral("connected")));
    EXPECT_FALSE(ws.Take(QStringLiteral("log: Загрузка модуля невозможна:"), 0, true).isNull()) << ws.Output();
    // The clock's step comes before the login's: its line first.
    const QString output = QString::fromStdString(ws.Output());
    EXPECT_LT(output.indexOf(QStringLiteral("log: Время не получено от")),
              output.indexOf(QStringLiteral("log: Загрузка модуля невозможна:")))
        << ws.Output();
}

// The key of the settings file travels as the login's second value: a Server
// that holds a key refuses the login without it and takes it with it. (The
// clone's login is the one the Server checks today.)
TEST_F(KitWorkstation, TheStoredKeyIsTheLoginsSecondValue)
{
    StartServer("kitws_key");
    if (HasFatalFailure())
        return;
    FServer.reset();
    FFolder->SetCloneKey(QStringLiteral("hall-key-7"));
    RunServer();
    {
        TKitWs refused(*FFolder, QStringLiteral("Clone"));
        const std::optional<int> code = refused.WaitForEnd();
        ASSERT_TRUE(code.has_value());
        EXPECT_NE(*code, 0);
        EXPECT_FALSE(refused.Take(QStringLiteral("log: Загрузка модуля невозможна:"), 0, true).isNull())
            << refused.Output();
    }
    {
        TMyIniFile ini(FFolder->Path() + QStringLiteral("kitws.cfg"));
        TSecretStore secrets(FFolder->ConfigHome() + QStringLiteral("/rudivi/secret.key"));
        QString problem;
        ASSERT_TRUE(controls::WriteWorkstationKey(ini, secrets, QStringLiteral("hall-key-7"), &problem))
            << problem.toStdString();
        ini.FlushIni();
        // Stored protected, never in clear.
        EXPECT_FALSE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("WorkstationKey"), {}).contains(
            QStringLiteral("hall-key-7")));
    }
    TKitWs accepted(*FFolder, QStringLiteral("Clone"));
    EXPECT_FALSE(accepted.Take(QStringLiteral("connected")).isNull()) << accepted.Output();
}

TEST_F(KitWorkstation, AKilledServerOpensTheDialogAndTheCountdownFindsItsRestart)
{
    StartServer("kitws_restart");
    if (HasFatalFailure())
        return;
    auto ws = LoggedIn(QStringLiteral("Chairman"));
    KillServer();
    ASSERT_FALSE(ws->Take(QStringLiteral("lost"), 15000).isNull()) << ws->Output();
    ASSERT_FALSE(ws->Take(QStringLiteral("dialog shown"), 5000).isNull()) << ws->Output();
    QElapsedTimer shown;
    shown.start();
    EXPECT_FALSE(ws->Take(QStringLiteral("bar 10"), 1000).isNull()) << ws->Output();
    EXPECT_FALSE(ws->Take(QStringLiteral("bar 9"), 2500).isNull()) << ws->Output();
    EXPECT_GE(shown.elapsed(), 700);

    // The close box leaves the dialog open.
    ws->Command("close");
    EXPECT_FALSE(ws->Take(QStringLiteral("close refused"), 5000).isNull()) << ws->Output();
    EXPECT_TRUE(ws->WaitForState(QStringLiteral("state main=1 dialog=1"))) << ws->Output();

    RunServer();
    ASSERT_FALSE(ws->Take(QStringLiteral("log: Связь восстановлена"), 25000).isNull()) << ws->Output();
    // The attempt came with the countdown: the bar ran out first.
    EXPECT_TRUE(ws->Has(QStringLiteral("bar 0"))) << ws->Output();
    EXPECT_FALSE(ws->Take(QStringLiteral("reconnected"), 5000).isNull()) << ws->Output();
    EXPECT_FALSE(ws->Take(QStringLiteral("dialog hidden"), 5000).isNull()) << ws->Output();
    EXPECT_FALSE(ws->Take(QStringLiteral("tick"), 5000).isNull()) << ws->Output();
    EXPECT_EQ(ws->Count(QStringLiteral("lost")), 1);
}

// A Server that stops answering (SIGSTOP) loses the link by the ping's read
// time-out; once it runs again, "Попробовать сейчас" logs in at once, long
// before the countdown's own attempt.
TEST_F(KitWorkstation, TryNowReconnectsAtOnceAndMinimisingKeepsTheDialogShown)
{
    StartServer("kitws_trynow");
    if (HasFatalFailure())
        return;
    auto ws = LoggedIn(QStringLiteral("Chairman"), {QStringLiteral("--tiny")});
    ASSERT_TRUE(FServer->Signal(SIGSTOP));
    ASSERT_FALSE(ws->Take(QStringLiteral("dialog shown"), 20000).isNull()) << ws->Output();
    ws->Command("minimize");
    EXPECT_TRUE(ws->WaitForState(QStringLiteral("state main=0 dialog=1"))) << ws->Output();

    // Trying while no Server answers changes nothing.
    ws->Command("try");
    EXPECT_TRUE(ws->WaitForState(QStringLiteral("state main=0 dialog=1"))) << ws->Output();

    ASSERT_TRUE(FServer->Signal(SIGCONT));
    ws->Command("try");
    ASSERT_FALSE(ws->Take(QStringLiteral("log: Связь восстановлена"), 8000).isNull()) << ws->Output();
    EXPECT_FALSE(ws->Has(QStringLiteral("bar 0"))) << ws->Output();
    EXPECT_FALSE(ws->Take(QStringLiteral("tick"), 5000).isNull()) << ws->Output();
}

TEST_F(KitWorkstation, AServerAtANewAddressIsLoggedOnceAndUsed)
{
    StartServer("kitws_moved");
    if (HasFatalFailure())
        return;
    auto ws = LoggedIn(QStringLiteral("Chairman"));
    KillServer();
    ASSERT_FALSE(ws->Take(QStringLiteral("dialog shown"), 15000).isNull()) << ws->Output();
    TServerRun moved(*FFolder, QStringLiteral("10.78.0.5"));
    ASSERT_TRUE(moved.WaitForLine(kMeetingReady)) << moved.Output().toStdString();
    ASSERT_FALSE(ws->Take(QStringLiteral("log: Связь восстановлена"), 30000).isNull()) << ws->Output();
    EXPECT_EQ(ws->Count(QStringLiteral("log: Найден новый сервер по адресу 10.78.0.5")), 1) << ws->Output();
    EXPECT_FALSE(ws->Take(QStringLiteral("tick"), 5000).isNull()) << ws->Output();
}

} // namespace
} // namespace rudivi::testing
