// The program Member itself, started from a folder of its own (a hard link
// to the built program, so that its files lie in that folder): alone without
// a Server, and ended without a database it can use.
#include "registration/member/member_logic.h"
#include "registration/member/tests/member_fixture.h"
#include "testing/display/test_display.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace rudivi::member::testing {
namespace {

class TMemberProgram {
public:
    TMemberProgram()
    {
        const QString from = QStringLiteral(RUDIVI_MEMBER_PROGRAM);
        if (::link(from.toLocal8Bit().constData(), Program().toLocal8Bit().constData()) != 0) {
            EXPECT_TRUE(QFile::copy(from, Program()));
        }
        QFile cfg(Folder() + QStringLiteral("Member.cfg"));
        cfg.open(QIODevice::WriteOnly);
        cfg.write("[NTP]\r\nServer=127.0.0.1\r\n[CardReader]\r\nSystemPorts=0\r\n");
    }
    ~TMemberProgram()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    QString Folder() const { return FDir.path() + QLatin1Char('/'); }
    QString Program() const { return Folder() + QStringLiteral("Member"); }
    QString Log() const
    {
        QFile f(Folder() + QStringLiteral("Log/member.log"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    void Start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        rudivi::testing::AddTestDisplays(env);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder() + QStringLiteral("config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder() + QStringLiteral("run"));
        QDir().mkpath(Folder() + QStringLiteral("run"));
        QFile::setPermissions(Folder() + QStringLiteral("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                    QFileDevice::ExeOwner);
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(Program(), {QStringLiteral("--unattended")});
        FProcess.waitForStarted();
    }
    bool WaitForLog(const QString& text, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!Log().contains(text)) {
            if (timer.elapsed() > timeoutMs || FProcess.state() == QProcess::NotRunning)
                return Log().contains(text);
            QThread::msleep(50);
        }
        return true;
    }
    QProcess& Process() { return FProcess; }

private:
    QTemporaryDir FDir;
    QProcess FProcess;
};

TEST(MemberProgram, RunsAloneAndWritesItsSettingsAtTheEnd)
{
    TMemberProgram member;
    member.Start();
    ASSERT_TRUE(member.WaitForLog(QStringLiteral("Адрес не получен"))) << member.Log().toStdString();
    EXPECT_TRUE(member.Log().contains(QStringLiteral("Запуск модуля")));
    EXPECT_TRUE(member.WaitForLog(QStringLiteral("Начать новый день?")));
    ::kill(pid_t(member.Process().processId()), SIGTERM);
    ASSERT_TRUE(member.Process().waitForFinished(30000));
    EXPECT_EQ(member.Process().exitCode(), 0) << member.Process().readAll().toStdString();
    EXPECT_TRUE(member.Log().contains(QStringLiteral("Остановка модуля")));
    EXPECT_TRUE(QFile::exists(member.Folder() + QStringLiteral("Data/member.db")));
    for (const char* folder : {"Photo", "Reports"})
        EXPECT_TRUE(QDir(member.Folder() + QString::fromLatin1(folder)).exists()) << folder;
    QFile cfg(member.Folder() + QStringLiteral("Member.cfg"));
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(cfg.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Long=15"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Short=5")));
}

TEST(MemberProgram, EndsWhenTheDatabaseLacksAColumn)
{
    TMemberProgram member;
    QDir().mkpath(member.Folder() + QStringLiteral("Data"));
    ExecOn(member.Folder() + QStringLiteral("Data/member.db"), "create table deputate (card integer)");
    member.Start();
    ASSERT_TRUE(member.Process().waitForFinished(30000));
    EXPECT_NE(member.Process().exitCode(), 0);
    EXPECT_TRUE(member.Log().contains(QStringLiteral("Невозможно открыть базу данных"))) << member.Log().toStdString();
}

} // namespace
} // namespace rudivi::member::testing
