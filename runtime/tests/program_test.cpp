/*
 * Tests the programs' single-instance locks and the shared start steps, both inside this process
 * and through the probe program run as a child. TProbe copies the probe into a folder so that what
 * it writes (settings read, Log) lies beside that copy; Hold keeps one instance running with its
 * lock until Release closes its stdin or Kill ends it, while Run starts another instance, waits
 * for its end and returns its exit code and output. The in-process tests call PrepareFolders,
 * StartProgram and StopProgram directly and touch process-wide state (locks, Questions,
 * FormatSettings, Unattended), which several of them put back before ending.
 */
#include "runtime/program.h"

#include "runtime/datetime_format.h"
#include "runtime/os/lock_file.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

using rudivi::TProgram;

// The probe's exit code when AlreadyRunning finds the program's lock taken; it must match the
// probe's own return value.
constexpr int kEndedAsSecond = 10;

// The stand-in program, copied to a folder of its own so that its files land
// beside that copy.
class TProbe {
public:
    // The copy is skipped when it already exists, so several probes made over one folder share a
    // single executable and therefore the same "beside the executable" files.
    explicit TProbe(const QString& folder) : FExe(folder + QStringLiteral("/skeleton_probe"))
    {
        QDir().mkpath(folder);
        if (!QFile::exists(FExe))
            QFile::copy(QStringLiteral(RUDIVI_SKELETON_PROBE), FExe);
    }

    // Starts it holding its lock until Release; true once it runs.
    bool Hold(const QString& program, const QString& workingDir = QString())
    {
        FHeld = std::make_unique<QProcess>();
        if (!workingDir.isEmpty())
            FHeld->setWorkingDirectory(workingDir);
        FHeld->start(FExe, {program, QStringLiteral("--hold")});
        if (!FHeld->waitForStarted(30000))
            return false;
        // The probe prints its first line only after AlreadyRunning and StartProgram, so reading
        // "running" means the lock is held; a probe that ends as second prints nothing,
        // waitForReadyRead then fails and Hold returns false.
        while (!FHeld->canReadLine())
            if (!FHeld->waitForReadyRead(60000))
                return false;
        return FHeld->readLine() == "running\n";
    }

    void Release()
    {
        // Closing stdin ends the probe's --hold loop, so it runs StopProgram and
        // ReleaseProgramLocks itself.
        FHeld->closeWriteChannel();
        FHeld->waitForFinished(60000);
    }

    void Kill()
    {
        // Killing skips the probe's StopProgram and ReleaseProgramLocks, which is what the
        // lock-dies-with-its-holder test needs.
        FHeld->kill();
        FHeld->waitForFinished(60000);
    }

    struct TRun {
        int exitCode = -1;
        QByteArray out, err;
    };
    TRun Run(const QStringList& args, const QString& workingDir = QString()) const
    {
        QProcess p;
        if (!workingDir.isEmpty())
            p.setWorkingDirectory(workingDir);
        p.start(FExe, args);
        // Stdin is closed at once, so a run given --hold would not wait for input.
        p.closeWriteChannel();
        p.waitForFinished(60000);
        // A crashed run reports -1, so it cannot be mistaken for 0 (ran) or 10 (ended as second).
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }

private:
    QString FExe;
    std::unique_ptr<QProcess> FHeld;
};

// Each row holds the first program and runs the second: Chairman and Hall refuse each other in
// both orders, and Operator and Relayon refuse a second copy of themselves, while the rows
// expecting 0 are pairs that do not block.
TEST(SingleInstance, ProgramTable)
{
    struct Case {
        const char* first;
        const char* second;
        bool secondRuns;
    } cases[] = {
        {"Chairman", "Hall", false}, {"Hall", "Chairman", false}, {"Operator", "Operator", false},
        {"Relayon", "Relayon", false}, {"Editor", "Editor", true},  {"Server", "Report", true},
        {"Padmux", "Relayon", true},
    };
    QTemporaryDir dir;
    TProbe probe(dir.path());
    // Every case releases the held instance before the next, so no lock carries over into the
    // following pair.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        ASSERT_TRUE(probe.Hold(QString::fromLatin1(c.first)));
        EXPECT_EQ(probe.Run({QString::fromLatin1(c.second)}).exitCode, c.secondRuns ? 0 : kEndedAsSecond);
        probe.Release();
    }
}

// Three Editors holding at once: each Hold must read "running", so none of them ended as second.
TEST(SingleInstance, EditorRunsAnyNumberOfTimes)
{
    QTemporaryDir dir;
    TProbe probe(dir.path());
    TProbe second(dir.path()), third(dir.path());
    ASSERT_TRUE(probe.Hold(QStringLiteral("Editor")));
    ASSERT_TRUE(second.Hold(QStringLiteral("Editor")));
    ASSERT_TRUE(third.Hold(QStringLiteral("Editor")));
    probe.Release();
    second.Release();
    third.Release();
}

TEST(SingleInstance, LockFileIsNamedByTheMutexTextAndDiesWithItsHolder)
{
    QTemporaryDir dir;
    TProbe probe(dir.path());
    ASSERT_TRUE(probe.Hold(QStringLiteral("Relayon")));
    // Relayon's name has no opening brace.
    EXPECT_TRUE(QFile::exists(rudivi::os::RuntimeFolder() + QStringLiteral("/E85327DC-96DE-420F-883E-9EB23887EEDE}")));
    // Once the lock is taken, a second Relayon ends as second; after Kill a new run starts, so the
    // lock did not outlive a holder that never released it.
    EXPECT_EQ(probe.Run({QStringLiteral("Relayon")}).exitCode, kEndedAsSecond);
    probe.Kill();
    EXPECT_EQ(probe.Run({QStringLiteral("Relayon")}).exitCode, 0);
}

// Within one process, taking a lock this process already holds still answers 0, and names that are
// empty, ".." or hold a slash are refused. ReleaseProgramLocks frees them for later tests.
TEST(SingleInstance, InThisProcess)
{
    EXPECT_EQ(rudivi::AlreadyRunning(QStringLiteral("{test-lock}")), 0);
    EXPECT_EQ(rudivi::AlreadyRunning(QStringLiteral("{test-lock}")), 0); // held here already
    EXPECT_EQ(rudivi::AlreadyRunning(TProgram::Editor), 0);
    for (const char* bad : {"", "..", "a/b"})
        EXPECT_NE(rudivi::AlreadyRunning(QString::fromLatin1(bad)), 0) << bad;
    rudivi::ReleaseProgramLocks();
}

TEST(Skeleton, StartedFromAnotherFolderFindsItsFilesBesideTheExecutable)
{
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("app"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    TProbe probe(app);
    QFile settings(app + QStringLiteral("/Chairman.cfg"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Main]\r\n");
    settings.close();

    // The probe's current folder is elsewhere, yet it must print the Chairman.cfg written beside
    // its copy.
    const auto run = probe.Run({QStringLiteral("Chairman")}, elsewhere);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.out, "running\nsettings:[Main]\r\n\n");
    QFile log(app + QStringLiteral("/Log/chairman.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    // Two log lines ended by CR LF; splitting on '\n' leaves an empty third piece after the last
    // one.
    ASSERT_EQ(lines.size(), 3);
    // The Chairman's log puts two blanks after the time stamp; the Operator's, tested below, puts
    // one.
    EXPECT_TRUE(lines[0].endsWith(",  " + QStringLiteral("Запуск модуля").toUtf8() + "\r"));
    EXPECT_TRUE(lines[1].endsWith(",  " + QStringLiteral("Остановка модуля").toUtf8() + "\r"));
    // Nothing may be written into the current folder.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

// A log that cannot be written at start is shown and written to stderr, and
// the program still starts.
TEST(Skeleton, LogFailureAtStartIsShownAndGoesToStderr)
{
    // Either a folder stands where hall.log should be created, or a plain file stands where the
    // Log folder should be.
    struct Case {
        const char* blocker; // made a folder where the log file should be, or a file where Log should be
        bool asFolder;
    } cases[] = {{"Log/hall.log", true}, {"Log", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocker);
        QTemporaryDir dir;
        TProbe probe(dir.path());
        const QString blocker = dir.filePath(QString::fromLatin1(c.blocker));
        if (c.asFolder) {
            ASSERT_TRUE(QDir().mkpath(blocker));
        } else {
            QFile file(blocker);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // --unattended answers the error box without a person, so the run ends on its own.
        const auto run = probe.Run({QStringLiteral("Hall"), QStringLiteral("--unattended")});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.startsWith("running\n"));
        const QString err = QString::fromUtf8(run.err);
        EXPECT_TRUE(err.contains(QStringLiteral("Журнал не записывается"))) << run.err.constData();
        EXPECT_TRUE(err.contains(QStringLiteral("Запуск модуля")));
        // The unattended answer to the error box could not reach the log either.
        EXPECT_TRUE(err.contains(QStringLiteral("Без оператора")));
    }
}

TEST(Skeleton, StartShowsTheFailureThroughTheQuestions)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("Log")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Scripted questions record what they are asked instead of showing a box; the previous
    // answerer is put back at the end.
    auto previous = rudivi::SetQuestions(std::make_unique<rudivi::TScriptedQuestions>());
    // A file named Log blocks the log folder, so StartProgram for Guest reports failure; it asks
    // twice, first an Error that names the Log path, then the log-failure message.
    EXPECT_FALSE(rudivi::StartProgram(TProgram::Guest, dir.path()));
    const auto& asked = static_cast<rudivi::TScriptedQuestions&>(rudivi::Questions()).Asked();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].message.kind, rudivi::TMsgKind::Error);
    EXPECT_TRUE(asked[0].message.text.contains(dir.filePath(QStringLiteral("Log"))));
    EXPECT_TRUE(asked[1].message.text.startsWith(QStringLiteral("Журнал не записывается: ")));
    // StopProgram still runs after the failed start.
    rudivi::StopProgram(TProgram::Guest);
    rudivi::SetQuestions(std::move(previous));
}

// For each program, PrepareFolders under a root that does not yet exist (two levels down) must set
// every path variable to the root plus its relative folder, leave the unused ones empty and create
// exactly the listed folders. Some created folders have no variable (Photo, Schema), Invite gets a
// Data path but no Data folder, Report's folder is lowercase "reports", and Padmux makes none.
TEST(Skeleton, FoldersAndPathVariables)
{
    struct Case {
        TProgram program;
        QStringList made;
        QString sql, log, data, reports; // relative to the program folder; empty: not set
    } cases[] = {
        {TProgram::Server, {"Data", "SQL", "Log"}, "SQL/", "Log/", "Data/", ""},
        {TProgram::Member, {"Log", "Data", "Reports", "Photo"}, "", "Log/", "Data/", "Reports/"},
        {TProgram::Invite, {"SQL", "Log", "Reports"}, "SQL/", "Log/", "Data/", "Reports/"},
        {TProgram::Report, {"SQL", "Log", "reports"}, "SQL/", "Log/", "", "reports/"},
        {TProgram::Mixer, {"Log", "Data", "Schema"}, "", "Log/", "Data/", ""},
        {TProgram::Padmux, {}, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rudivi::ProgramInfo(c.program).name);
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/deep/er");
        rudivi::PrepareFolders(c.program, root);
        const auto& p = rudivi::Paths();
        const QString base = root + QLatin1Char('/');
        // Maps an empty relative path to an empty expected path, anything else to an absolute path
        // with the trailing slash.
        auto expected = [&](const QString& rel) { return rel.isEmpty() ? QString() : base + rel; };
        EXPECT_EQ(p.programDir, base);
        EXPECT_TRUE(p.tempDir.endsWith(QLatin1Char('/')));
        EXPECT_EQ(p.sqlDir, expected(c.sql));
        EXPECT_EQ(p.logDir, expected(c.log));
        EXPECT_EQ(p.dataDir, expected(c.data));
        EXPECT_EQ(p.reportsDir, expected(c.reports));
        QStringList made = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QStringList want = c.made;
        made.sort();
        want.sort();
        EXPECT_EQ(made, want);
    }
}

TEST(Skeleton, VersionAndSettingsNames)
{
    EXPECT_TRUE(rudivi::CaptionWithVersion(QStringLiteral("Rudivi")).startsWith(QStringLiteral("Rudivi (v")));
    // The version must have four parts, hence three dots.
    EXPECT_EQ(rudivi::GetProgramVersion().count(QLatin1Char('.')), 3);
    QTemporaryDir dir;
    rudivi::PrepareFolders(TProgram::Boardex, dir.path());
    EXPECT_EQ(rudivi::SettingsFileName(TProgram::Boardex), dir.filePath(QStringLiteral("Boardex.cfg")));
    // Padmux keeps no settings file, so its name is empty.
    EXPECT_EQ(rudivi::SettingsFileName(TProgram::Padmux), QString());
    EXPECT_EQ(rudivi::RunLogFileName(TProgram::Boardex), dir.filePath(QStringLiteral("Log/boardex.log")));
}

// Unattended follows only the last command line read; the empty one at the end resets it for the
// tests after.
TEST(Skeleton, UnattendedFromTheCommandLine)
{
    rudivi::ReadCommandLine({QStringLiteral("Server")});
    EXPECT_FALSE(rudivi::Unattended());
    rudivi::ReadCommandLine({QStringLiteral("Server"), QStringLiteral("--unattended")});
    EXPECT_TRUE(rudivi::Unattended());
    rudivi::ReadCommandLine({});
}

} // namespace

namespace {

TEST(Skeleton, StartSetsTheDateVocabularyWhereTheTableSays)
{
    // Taken before any start, since a start may change the process-wide format settings.
    const auto defaults = rudivi::DefaultFormatSettings();
    QTemporaryDir dir;
    ASSERT_TRUE(rudivi::StartProgram(rudivi::TProgram::Chairman, dir.filePath(QStringLiteral("c"))));
    rudivi::StopProgram(rudivi::TProgram::Chairman);
    EXPECT_EQ(rudivi::FormatSettings().LongMonthNames, defaults.LongMonthNames);

    ASSERT_TRUE(rudivi::StartProgram(rudivi::TProgram::Operator, dir.filePath(QStringLiteral("o"))));
    rudivi::StopProgram(rudivi::TProgram::Operator);
    // The Operator's start changes the month names, so they are set back to the defaults
    // afterwards.
    EXPECT_NE(rudivi::FormatSettings().LongMonthNames, defaults.LongMonthNames);
    rudivi::SetFormatSettings(defaults);

    // The Operator's log has one blank after the time stamp.
    QFile log(dir.filePath(QStringLiteral("o/Log/operator.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Dropping the first 19 bytes skips the time stamp, leaving the comma, one blank and the start
    // message with its CR LF.
    EXPECT_EQ(log.readLine().mid(19), ", " + QStringLiteral("Запуск модуля").toUtf8() + "\r\n");
}

} // namespace
