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

// A temporary folder holding the program under the name Member, plus a Member.cfg that points NTP
// at the loopback address and sets SystemPorts to 0. A hard link fails across file systems, so a
// copy is used then.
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
        // A program a test left running is killed, so the temporary folder can be removed.
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    QString Folder() const { return FDir.path() + QLatin1Char('/'); }
    QString Program() const { return Folder() + QStringLiteral("Member"); }
    // Reads the whole log on each call; before the log exists this gives an empty string.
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
        // Config and runtime folders inside the test folder, so the program writes nothing outside
        // it.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder() + QStringLiteral("config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder() + QStringLiteral("run"));
        QDir().mkpath(Folder() + QStringLiteral("run"));
        // Owner-only permissions, which XDG_RUNTIME_DIR requires.
        QFile::setPermissions(Folder() + QStringLiteral("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                    QFileDevice::ExeOwner);
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(Program(), {QStringLiteral("--unattended")});
        FProcess.waitForStarted();
    }
    // Polls every 50 ms. If the time runs out or the program has ended, the last look at the log
    // decides.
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

// With no Server answering, the program logs that no address came, goes on to ask the new-day
// question, and on SIGTERM ends with code 0. It leaves its database, its Photo and Reports
// folders, and Long=15, Short=5 in Member.cfg.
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

// Numbers that are no numbers, and a file past its bound: Member starts with
// its defaults, logs each bad line, and ends in order.
TEST(MemberProgram, StartsOnABadSettingsFileAndEndsInOrder)
{
    // A config file to start from and log lines it must produce.
    struct Case {
        const char* what;
        QByteArray cfg;
        QStringList logged;
    };
    // Valid sections with Long=30, padded with comment lines of 1000 'z' until it passes 2 MB. The
    // whole file is refused, so Long=30 is never read.
    QByteArray huge = "[NTP]\r\nServer=127.0.0.1\r\n[CardReader]\r\nSystemPorts=0\r\n[Main]\r\nLong=30\r\n";
    while (huge.size() < 2 * 1024 * 1024)
        huge += "; " + QByteArray(1000, 'z') + "\r\n";
    const Case cases[] = {
        {"bad numbers",
         "[NTP]\r\nServer=127.0.0.1\r\n[CardReader]\r\nSystemPorts=0\r\n[Main]\r\nLong=\r\nShort=abc\r\n"
         "Monitor=1.5\r\n",
         {QStringLiteral("[Main] Long=: значение не прочитано, взято по умолчанию"),
          QStringLiteral("[Main] Short=abc: значение не прочитано, взято по умолчанию"),
          QStringLiteral("[Main] Monitor=1.5: значение не прочитано, взято по умолчанию")}},
        {"a file of 2 MB", huge, {QStringLiteral("КБ, файл не прочитан")}},
    };
    // Each case gets its own folder and program.
    for (const Case& c : cases) {
        TMemberProgram member;
        QFile cfg(member.Folder() + QStringLiteral("Member.cfg"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cfg.write(c.cfg);
        cfg.close();
        member.Start();
        ASSERT_TRUE(member.WaitForLog(QStringLiteral("Начать новый день?"))) << c.what << member.Log().toStdString();
        for (const QString& line : c.logged)
            EXPECT_TRUE(member.Log().contains(line)) << c.what << ": " << line.toStdString();
        ::kill(pid_t(member.Process().processId()), SIGTERM);
        ASSERT_TRUE(member.Process().waitForFinished(30000)) << c.what;
        EXPECT_EQ(member.Process().exitStatus(), QProcess::NormalExit) << c.what;
        EXPECT_EQ(member.Process().exitCode(), 0) << c.what << member.Process().readAll().toStdString();
        EXPECT_TRUE(member.Log().contains(QStringLiteral("Остановка модуля"))) << c.what;
        ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
        const QByteArray after = cfg.readAll();
        // 1 MB lies between the two cases' sizes: the huge file must come back unchanged, while
        // the other is rewritten with defaults.
        if (c.cfg.size() > 1024 * 1024) {
            EXPECT_EQ(after, c.cfg) << "a file that was not read is not written over";
        } else {
            // The defaults were taken, and are what the desk writes back.
            EXPECT_TRUE(after.contains("Long=15\r\n")) << after.toStdString();
            EXPECT_TRUE(after.contains("Short=5\r\n")) << after.toStdString();
        }
    }
}

// A deputate table with only a card column cannot be used. The program ends by itself with a
// nonzero code and logs why.
TEST(MemberProgram, EndsWhenTheDatabaseLacksAColumn)
{
    TMemberProgram member;
    // ExecOn cannot create the Data folder, so it is made first.
    QDir().mkpath(member.Folder() + QStringLiteral("Data"));
    ExecOn(member.Folder() + QStringLiteral("Data/member.db"), "create table deputate (card integer)");
    member.Start();
    ASSERT_TRUE(member.Process().waitForFinished(30000));
    EXPECT_NE(member.Process().exitCode(), 0);
    EXPECT_TRUE(member.Log().contains(QStringLiteral("Невозможно открыть базу данных"))) << member.Log().toStdString();
}

} // namespace
} // namespace rudivi::member::testing
