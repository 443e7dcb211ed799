// The Boardex program itself, started as a process: a second instance ends
// at once, and a start without a Server says why and ends with an error.
#include "displays/boardex/app/tests/board_program_fixture.h"

#include "runtime/program.h"

#include <QProcess>
#include <QTemporaryDir>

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

    // Runs Boardex unattended on the two test screens; its exit code.
    int Run()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        rudivi::testing::AddTestDisplays(env);
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(FFolder + QStringLiteral("Boardex"), {QStringLiteral("--unattended")});
        EXPECT_TRUE(FProcess.waitForFinished(60000)) << FProcess.readAll().toStdString();
        return FProcess.exitCode();
    }

    QString RunLog() const
    {
        QFile log(FFolder + QStringLiteral("Log/boardex.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    QTemporaryDir FDir;
    QString FFolder;
    QProcess FProcess;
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

} // namespace
} // namespace rudivi::boardex
