// The Boardex program itself, started as a process: a second instance ends
// at once, and a start without a Server says why and ends with an error.
#include "displays/boardex/app/tests/board_program_fixture.h"

#include "runtime/program.h"
#include "testing/wsclient/ws_client.h"

#include <QProcess>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <QImage>

#include <csignal>
#include <ostream>
#include <string>
#include <unistd.h>

namespace rudivi::boardex {
namespace {

// A program folder with Boardex linked in and its Boardex.cfg.
class BoardexProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FFolder = FDir.path() + QLatin1Char('/');
        const QString from = QStringLiteral(RUDIVI_BIN_DIR "/Boardex");
        const QString to = FFolder + QStringLiteral("Boardex");
        if (::link(from.toLocal8Bit().constData(), to.toLocal8Bit().constData()) != 0) {
            ASSERT_TRUE(QFile::copy(from, to));
        }
        board_tests::WriteBoardexCfg(FFolder);
    }

    // Starts Boardex unattended on the two test screens (or on one, of
    // `oneSize`).
    void Start(bool oneScreen = false, const QStringList& extra = {}, QSize oneSize = QSize(1920, 1080))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        rudivi::testing::AddTestDisplays(env);
        if (oneScreen) {
            // Monitor 1 of the test screens alone.
            QFile config(FFolder + QStringLiteral("one_screen.json"));
            ASSERT_TRUE(config.open(QIODevice::WriteOnly));
            config.write(QStringLiteral(R"({"screens": [{"name": "monitor1", "x": 0, "y": 0, "width": %1, "height": %2,
                           "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                             .arg(oneSize.width())
                             .arg(oneSize.height())
                             .toUtf8());
            config.close();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName());
        }
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(FFolder + QStringLiteral("Boardex"), QStringList{QStringLiteral("--unattended")} + extra);
        ASSERT_TRUE(FProcess.waitForStarted());
    }
    // Runs Boardex to its end; its exit code.
    int Run()
    {
        Start();
        EXPECT_TRUE(FProcess.waitForFinished(60000)) << FProcess.readAll().toStdString();
        return FProcess.exitCode();
    }
    // Waits for a line of standard output that contains text.
    bool WaitForOutput(const QString& text, int timeoutMs = board_tests::kBoardPatienceMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!FOutput.contains(text) && timer.elapsed() < timeoutMs && FProcess.state() == QProcess::Running) {
            FProcess.waitForReadyRead(200);
            FOutput += QString::fromUtf8(FProcess.readAll());
        }
        return FOutput.contains(text);
    }

    QString RunLog() const
    {
        QFile log(FFolder + QStringLiteral("Log/boardex.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    QTemporaryDir FDir;
    QString FFolder;
    QProcess FProcess;
    QString FOutput;
    rudivi::testing::TLoopbackNtp FNtp;
};

TEST_F(BoardexProcess, ASecondInstanceEndsAtOnceWithoutTrace)
{
    ASSERT_EQ(AlreadyRunning(TProgram::Boardex), 0);
    EXPECT_EQ(Run(), 0);
    ReleaseProgramLocks();
    EXPECT_FALSE(QFile::exists(FFolder + QStringLiteral("Log")));
}

TEST_F(BoardexProcess, WithoutAServerTheStartSaysWhyAndEnds)
{
    EXPECT_NE(Run(), 0);
    const QString log = RunLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Запуск модуля"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Адрес не получен"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Время получено от 127.0.0.1"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Загрузка модуля невозможна: "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Остановка модуля"))) << log.toStdString();
}

struct TOneMonitorCase {
    const char* name;
    QSize monitor;
};

void PrintTo(const TOneMonitorCase& c, std::ostream* os) { *os << c.name; }

class BoardexOneMonitor : public BoardexProcess, public ::testing::WithParamInterface<TOneMonitorCase> {};

// One monitor: no second window, the one board in the language of
// ScreenRussian; after a registration's result the real program saves its
// picture and says what it drew, and it ends in order on SIGTERM. On a
// laptop's monitor the board is drawn scaled down to it: the separator line
// under the result lies where the ratios put it, on the screen.
TEST_P(BoardexOneMonitor, GrabsTheRussianBoardAfterAResult)
{
    const QSize monitor = GetParam().monitor;
    auto folder = board_tests::CaseServerFolder();
    ASSERT_NE(folder, nullptr);
    server::testing::TServerRun server(*folder);
    ASSERT_TRUE(server.WaitForLine(QStringLiteral("заседание"))) << server.Output().toStdString();
    rudivi::testing::TWsClient operatorDesk(QStringLiteral("127.0.0.1"), 33000);
    QElapsedTimer waited;
    waited.start();
    while (!operatorDesk.LogIn(QStringLiteral("Operator")) && waited.elapsed() < server::testing::kPatienceMs)
        QThread::msleep(200);
    ASSERT_TRUE(operatorDesk.Connected());

    ASSERT_NO_FATAL_FAILURE(
        Start(true, {QStringLiteral("--grab-after-result"), FFolder + QStringLiteral("grabs")}, monitor));
    ASSERT_TRUE(board_tests::ProcessUntil([&] { return RunLog().contains(QStringLiteral("Время получено")); }));
    QThread::msleep(500); // the login follows the clock
    ASSERT_EQ(operatorDesk.Send(QStringLiteral("RUN"), {link::TVariant::Integer(2), link::TVariant::Integer(3),
                                                        link::TVariant::Boolean(false)}).Header, "OK");
    ASSERT_TRUE(WaitForOutput(QStringLiteral("grab main: "))) << FOutput.toStdString() << RunLog().toStdString();
    EXPECT_TRUE(FOutput.contains(QStringLiteral("drawn main after REGIST: ") + board_tests::BoardItem(13, 1, false)))
        << FOutput.toStdString();
    EXPECT_FALSE(FOutput.contains(QStringLiteral("grab second")));
    const QString file = FFolder + QStringLiteral("grabs/boardex-1-regist-main.png");
    EXPECT_TRUE(FOutput.contains(file));
    const QImage picture(file);
    EXPECT_EQ(picture.size(), monitor);
    const QPoint line(qRound(960.0 * monitor.width() / 1920), qRound(792.0 * monitor.height() / 1080));
    EXPECT_EQ(picture.pixelColor(line), QColor(Qt::yellow));
    EXPECT_TRUE(RunLog().contains(QStringLiteral("REGIST 5")));

    ::kill(pid_t(FProcess.processId()), SIGTERM);
    ASSERT_TRUE(FProcess.waitForFinished(30000));
    EXPECT_EQ(FProcess.exitCode(), 0);
    EXPECT_TRUE(RunLog().contains(QStringLiteral("Остановка модуля")));
}

INSTANTIATE_TEST_SUITE_P(Monitors, BoardexOneMonitor,
                         ::testing::Values(TOneMonitorCase{"Hall", {1920, 1080}}, TOneMonitorCase{"Laptop", {1366, 768}}),
                         [](const ::testing::TestParamInfo<TOneMonitorCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace rudivi::boardex
