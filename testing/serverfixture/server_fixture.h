#pragma once
// What tests that run the real Server share: a program folder with the real Server (and,
// as a case asks, Padmux and Relayon) beside its Server.cfg, a scratch meeting
// database, and a running Server whose log lines the test reads from its
// standard output. A Server runs either in the test's own namespace or, as a
// computer of its own, through testing/netns/host.sh.
#include "runtime/connection_settings.h"
#include "runtime/myinifiles.h"
#include "runtime/secret_store.h"
#include "server/store/database.h"
#include "testing/demodb/demo_db.h"
#include "testing/pg/pg_test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace rudivi::server::testing {

// Generous: a passing test never waits this long.
inline constexpr int kPatienceMs = 40000;

// The clone key every program folder starts with.
inline const QString kCloneKey = QStringLiteral("ключ дублера тестов");

inline QString SourceFolder()
{
    return QStringLiteral(RUDIVI_SOURCE_DIR) + QLatin1Char('/');
}

// A program folder: the Server's executable (and the services') linked or
// copied in, since the Server looks beside its own executable.
class TServerFolder {
public:
    TServerFolder(const rudivi::testing::PgTestEnv& env, const std::string& dbName, bool services,
                  bool withDemo = true)
    {
        FPath = FTemp.path() + QLatin1Char('/');
        Place(QStringLiteral("Server"));
        if (services) {
            Place(QStringLiteral("Padmux"));
            Place(QStringLiteral("Relayon"));
        }
        const std::string connection = rudivi::testing::CreateMeetingDatabase(env, dbName, withDemo);
        EnsureHallRow(connection);
        FConfigHome = FPath + QStringLiteral("config");
        QDir().mkpath(FConfigHome);
        TConnectionSettings settings;
        settings.server = QString::fromStdString(env.host);
        settings.port = QString::fromStdString(env.port).toInt();
        settings.username = QString::fromStdString(env.user);
        settings.password = QString::fromStdString(env.password);
        settings.database = QString::fromStdString(dbName);
        TMyIniFile ini(FPath + QStringLiteral("Server.cfg"));
        TSecretStore secrets(FConfigHome + QStringLiteral("/rudivi/secret.key"));
        QString problems;
        EXPECT_TRUE(WriteConnectionSettings(ini, settings, secrets, &problems)) << problems.toStdString();
        ini.FlushIni();
        SetCloneKey(kCloneKey);
    }
    const QString& Path() const { return FPath; }
    // [Main] CloneKey, stored protected as the Server reads it. Every folder
    // starts with kCloneKey, so that any two of them make master and clone.
    void SetCloneKey(const QString& key) { SetMainKey(QStringLiteral("CloneKey"), key); }
    // [Main] WorkstationKey: every other login must carry it.
    void SetWorkstationKey(const QString& key) { SetMainKey(QStringLiteral("WorkstationKey"), key); }
    // A key of [Main] emptied: the Server reads it as not set.
    void ClearMainKey(const QString& name)
    {
        TMyIniFile ini(FPath + QStringLiteral("Server.cfg"));
        ini.WriteString(QStringLiteral("Main"), name, QString());
        ini.FlushIni();
    }
    const QString& ConfigHome() const { return FConfigHome; }

private:
    void SetMainKey(const QString& name, const QString& key)
    {
        TMyIniFile ini(FPath + QStringLiteral("Server.cfg"));
        TSecretStore secrets(FConfigHome + QStringLiteral("/rudivi/secret.key"));
        const std::optional<QString> stored = secrets.Protect(key);
        ASSERT_TRUE(stored.has_value()) << secrets.LastError().toStdString();
        ini.WriteString(QStringLiteral("Main"), name, *stored);
        ini.FlushIni();
    }

    // The Server ends without row 0 of files.hall: a small plan when the
    // demo data brought none.
    static void EnsureHallRow(const std::string& connection)
    {
        TDbQueue queue;
        TDatabase db(queue);
        db.Open(connection);
        db.Exec(QStringLiteral("insert into files.hall (hall_id, description, plan) values (0, :d, :p) "
                               "on conflict (hall_id) do nothing"),
                {QStringLiteral("Тестовый зал"), QStringLiteral("[Места]\r\n")});
        db.Close();
    }

    void Place(const QString& name)
    {
        const QString from = QStringLiteral(RUDIVI_BIN_DIR "/") + name;
        const QString to = FPath + name;
        // A hard link where the file system allows it, else a copy: a
        // symbolic link would lead the program back to build/bin.
        if (::link(from.toLocal8Bit().constData(), to.toLocal8Bit().constData()) != 0) {
            ASSERT_TRUE(QFile::copy(from, to)) << name.toStdString();
        }
    }

    QTemporaryDir FTemp;
    QString FPath;
    QString FConfigHome;
};

// A running Server, unattended, its output read line by line.
class TServerRun {
public:
    // hostAddress empty: in the test's own namespace; otherwise a computer of
    // its own on the bridge with that address.
    TServerRun(const TServerFolder& folder, const QString& hostAddress = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.ConfigHome());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        FProcess.setProcessEnvironment(environment);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        const QString server = folder.Path() + QStringLiteral("Server");
        if (hostAddress.isEmpty()) {
            FProcess.start(server, {QStringLiteral("--unattended")});
            FProcess.waitForStarted();
            FPid = static_cast<pid_t>(FProcess.processId());
        } else {
            FProcess.start(SourceFolder() + QStringLiteral("testing/netns/host.sh"),
                           {hostAddress, server, QStringLiteral("--unattended")});
            FProcess.waitForStarted();
            const QString first = NextLine(kPatienceMs);
            FPid = static_cast<pid_t>(first.trimmed().toLongLong());
        }
    }
    ~TServerRun()
    {
        // The orderly end first, so that the services it started close too.
        if (FProcess.state() != QProcess::NotRunning && Signal(SIGTERM))
            WaitForEnd(kPatienceMs);
        if (FProcess.state() != QProcess::NotRunning) {
            Signal(SIGKILL);
            FProcess.waitForFinished(kPatienceMs);
        }
    }

    pid_t Pid() const { return FPid; }
    bool Signal(int signal) { return FPid > 0 && ::kill(FPid, signal) == 0; }

    // Waits until a line containing text has come; every line read is kept.
    bool WaitForLine(const QString& text, int timeoutMs = kPatienceMs)
    {
        if (HasLine(text))
            return true;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            const QString line = NextLine(static_cast<int>(timeoutMs - timer.elapsed()));
            if (line.contains(text))
                return true;
            if (line.isNull() && FProcess.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }
    bool HasLine(const QString& text) const
    {
        for (const QString& line : FLines)
            if (line.contains(text))
                return true;
        return false;
    }
    int CountLines(const QString& text) const
    {
        int n = 0;
        for (const QString& line : FLines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    // Reads every line until the program ends; its exit code, nothing when
    // it did not end in time.
    std::optional<int> WaitForEnd(int timeoutMs = kPatienceMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (FProcess.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs)
            NextLine(100);
        while (!NextLine(0).isNull()) {
        }
        if (FProcess.state() != QProcess::NotRunning)
            return std::nullopt;
        return FProcess.exitCode();
    }
    // True when the program ended by a signal (an abort, a crash).
    bool EndedBySignal() const
    {
        return FProcess.state() == QProcess::NotRunning && FProcess.exitStatus() == QProcess::CrashExit;
    }
    QString Output() const { return FLines.join(QLatin1Char('\n')); }
    // Reads the Server's output for `ms` and forgets it: a caller that waits
    // without reading lines (a benchmark) keeps the pipe flowing this way.
    void Pump(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            FProcess.waitForReadyRead(std::max<int>(1, std::min<int>(50, ms - static_cast<int>(timer.elapsed()))));
            FProcess.readAll();
        }
    }

private:
    // The next whole line; null when none came in time.
    QString NextLine(int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            if (FProcess.canReadLine()) {
                const QString line = QString::fromUtf8(FProcess.readLine()).trimmed();
                FLines << line;
                return line;
            }
            const int left = timeoutMs - static_cast<int>(timer.elapsed());
            if (left <= 0)
                return {};
            if (!FProcess.waitForReadyRead(std::min(left, 200)) && FProcess.state() == QProcess::NotRunning &&
                !FProcess.canReadLine()) {
                const QByteArray rest = FProcess.readAll();
                if (rest.isEmpty())
                    return {};
                FLines << QString::fromUtf8(rest).trimmed();
                return FLines.last();
            }
        }
    }

    QProcess FProcess;
    pid_t FPid = 0;
    QStringList FLines;
};

} // namespace rudivi::server::testing
