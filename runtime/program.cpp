/*
 * Holds the table of the system's programs and the start, stop and single-instance steps that read
 * it. Every lookup goes through ProgramInfo, which scans kPrograms for a TProgram's row.
 * StartProgram sets the locale where the row says. PrepareFolders then fills the process-wide path
 * variables and creates folders, and finally the run log is opened and given its start text. The
 * file-name helpers read those path variables, so they answer differently before and after
 * PrepareFolders. AlreadyRunning keeps each taken lock file in a static map until
 * ReleaseProgramLocks clears it.
 */
#include "runtime/program.h"

#include "runtime/datetime_format.h"
#include "runtime/os/lock_file.h"
#include "runtime/os/version.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include <unistd.h>

namespace rudivi {

namespace {

using L = TLocaleSetup;
using V = TVersionPlace;
constexpr char kStartText[] = "Запуск модуля";
constexpr char kBeginText[] = "Начало работы";

// A TProgram with no row here makes ProgramInfo abort, so a new enumerator needs a row. The name
// column is matched exactly by ProgramByName and also gives the settings file name.
const TProgramInfo kPrograms[] = {
    // program, name, mutex, folders, named only, locale, version, log file, start text,
    // settings file, reads bounds, writes bounds, logs settings read, separator
    {TProgram::Server, "Server", "{8DFC100D-00F0-450C-B24B-0E573C068F59}", {"Data", "SQL", "Log"}, {},
     L::BeforeFolders, V::Caption, nullptr, kBeginText, true, false, false, false, kLogSeparator},
    {TProgram::Padmux, "Padmux", "{6E7513F1-B724-4C98-B32E-03E9BB2FACFC}", {}, {},
     L::None, V::AboutBox, nullptr, nullptr, false, false, false, false, kLogSeparator},
    {TProgram::Relayon, "Relayon", "E85327DC-96DE-420F-883E-9EB23887EEDE}", {}, {},
     L::None, V::AboutBox, nullptr, nullptr, true, false, false, false, kLogSeparator},
    {TProgram::Operator, "Operator", "{F481BBEA-0E15-4CBF-9681-3EE63F74D467}", {"Log"}, {},
     L::BeforeFolders, V::Caption, "operator.log", kStartText, true, true, true, false, kOperatorLogSeparator},
    {TProgram::Chairman, "Chairman", "{A1236F78-4888-4504-9AC3-C1D79BC42933}", {"Log"}, {},
     L::None, V::StatusPanel, "chairman.log", kStartText, true, false, false, false, kLogSeparator},
    {TProgram::Boardex, "Boardex", "{BE9FCA7B-B519-42F2-BFD3-655B4A14AF2C}", {"Log"}, {},
     L::BeforeFolders, V::Caption, "boardex.log", kStartText, true, false, false, false, kLogSeparator},
    {TProgram::Hall, "Hall", "{A1236F78-4888-4504-9AC3-C1D79BC42933}", {"Log"}, {},
     L::None, V::StatusPanel, "hall.log", kStartText, true, false, false, false, kLogSeparator},
    {TProgram::Call, "Call", "{063E03D7-804A-43CF-B4B9-A9239AF2F51C}", {"Log", "Data"}, {},
     L::BeforeFolders, V::Caption, "call.log", kStartText, true, true, true, false, kLogSeparator},
    // Mixer writes its start text to files of its own.
    {TProgram::Mixer, "Mixer", "{1161B50F-AA34-444F-A9E2-43FCB5EA7895}", {"Log", "Data", "Schema"}, {},
     L::BeforeFolders, V::Caption, nullptr, kStartText, true, true, true, false, kLogSeparator},
    {TProgram::Agenda, "Agenda", "{075275E7-F950-40C6-968D-C23549A3FDC6}", {"Log"}, {},
     L::BeforeFolders, V::Caption, "agenda.log", kStartText, true, true, true, false, kLogSeparator},
    {TProgram::Member, "Member", "{6F971F11-9145-4AEF-BA82-E011F9D1AD4A}", {"Log", "Data", "Reports", "Photo"}, {},
     L::AfterFolders, V::Caption, "member.log", kStartText, true, false, false, false, kLogSeparator},
    {TProgram::Invite, "Invite", "{D876D4AC-BD9F-4643-B545-2174C5AFE4CF}", {"SQL", "Log", "Reports"}, {"Data"},
     L::AfterFolders, V::Caption, "invite.log", kBeginText, true, true, true, true, kLogSeparator},
    {TProgram::Guest, "Guest", "{FBFD1E9D-C2BB-447A-971E-AB7B44D710AD}", {"Log"}, {},
     L::AfterFolders, V::Caption, "guest.log", kBeginText, true, true, false, true, kLogSeparator},
    {TProgram::Report, "Report", "{9B943A6A-5808-4A16-9718-7D9CDCBD8C4B}", {"SQL", "Log", "reports"}, {},
     L::AfterFolders, V::Caption, "report.log", kBeginText, true, true, true, true, kLogSeparator},
    {TProgram::Editor, "Editor", nullptr, {"Log"}, {},
     L::None, V::None, nullptr, nullptr, false, false, false, false, kLogSeparator},
};

TProgramPaths& MutablePaths()
{
    // A static local: one set of paths for the process, replaced as a whole by PrepareFolders and
    // handed out read-only by Paths().
    static TProgramPaths paths;
    return paths;
}

// Lock files this process holds, by name; each stays taken until the end.
std::map<QString, std::unique_ptr<os::LockFile>>& HeldLocks()
{
    // Owning the LockFile objects is what keeps each lock taken; erasing an entry or clearing the
    // map gives it up.
    static std::map<QString, std::unique_ptr<os::LockFile>> locks;
    return locks;
}

// Set only by ReadCommandLine; false until it runs.
bool g_unattended = false;

// Taken by value so the caller's string is untouched; "/opt/app" and "/opt/app/" both give
// "/opt/app/".
QString WithSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// A lock name is one file name: no folder parts.
bool ValidLockName(const QString& name)
{
    // Rejects ".", "..", any slash and an embedded NUL, so the name joined to the runtime folder
    // names a file directly inside it.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Points the path variable that goes with a folder of the table at it.
void SetPathVariable(TProgramPaths& paths, const QString& folder, const QString& path)
{
    // Case is ignored, so Report's "reports" sets reportsDir just as "Reports" would. Folders with
    // no variable here, such as Photo or Schema, are still created but set no path.
    if (folder.compare(QLatin1String("SQL"), Qt::CaseInsensitive) == 0)
        paths.sqlDir = path;
    else if (folder.compare(QLatin1String("Log"), Qt::CaseInsensitive) == 0)
        paths.logDir = path;
    else if (folder.compare(QLatin1String("Data"), Qt::CaseInsensitive) == 0)
        paths.dataDir = path;
    else if (folder.compare(QLatin1String("Reports"), Qt::CaseInsensitive) == 0)
        paths.reportsDir = path;
}

void MakeFolder(const QString& path)
{
    std::error_code error;
    // create_directories makes every missing parent and treats an existing folder as success. The
    // error_code form lets the failure be rethrown with the folder's name.
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()), error);
    if (error)
        throw std::system_error(error, "Не удалось создать папку " + path.toStdString());
}

// A start step that failed: the reason goes to stderr and to the person.
void ReportStartFailure(const QString& text)
{
    // stderr gets the text even when the installed questions answer on their own, as the default
    // unattended ones do.
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    ShowMessage(text, TMsgKind::Error);
}

// The Russian date vocabulary of the programs that set it.
void SetUpLocale() { SetRussianFormat(); }

} // namespace

const TProgramInfo& ProgramInfo(TProgram program)
{
    for (const auto& info : kPrograms)
        if (info.program == program)
            return info;
    std::abort(); // every enumerator has a row
}

std::optional<TProgram> ProgramByName(const QString& name)
{
    // Exact, case-sensitive comparison: "server" finds nothing.
    for (const auto& info : kPrograms)
        if (name == QLatin1String(info.name))
            return info.program;
    return std::nullopt;
}

int AlreadyRunning(TProgram program)
{
    const char* mutex = ProgramInfo(program).mutexName;
    // A row without a mutex, such as Editor, counts as not running, so any number of copies may
    // start.
    return mutex ? AlreadyRunning(QString::fromUtf8(mutex)) : 0;
}

int AlreadyRunning(const QString& mutexName)
{
    if (!ValidLockName(mutexName))
        return EINVAL;
    // A name this process already holds answers 0 again instead of taking a second lock on the
    // same file.
    if (HeldLocks().count(mutexName))
        return 0;
    const QString path = os::RuntimeFolder() + QLatin1Char('/') + mutexName;
    auto lock = os::LockFile::Take(path, QByteArray::number(getpid()));
    // A nonzero holder of the file means another process has the lock; no holder means the file
    // could not be taken at all.
    if (!lock)
        return os::LockHolder(path) != 0 ? kErrorAlreadyExists : EACCES;
    HeldLocks()[mutexName] = std::move(lock);
    return 0;
}

void ReleaseProgramLocks() { HeldLocks().clear(); }

const TProgramPaths& Paths() { return MutablePaths(); }

QString ExecutableFolder()
{
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // /proc/self/exe resolves to the executable's real path on Linux whatever the current folder.
    // On failure the result is empty, so names joined to it stay bare.
    return error ? QString() : WithSlash(QString::fromStdString(exe.parent_path().string()));
}

void PrepareFolders(TProgram program, const QString& programDir)
{
    const TProgramInfo& info = ProgramInfo(program);
    // Filled in a local and stored whole, so callers of Paths() never see half-set variables.
    TProgramPaths paths;
    paths.programDir = WithSlash(programDir);
    paths.tempDir = WithSlash(QDir::tempPath());
    // namedOnly folders get a path but are never created; Invite thus gets dataDir without a Data
    // folder being made.
    for (const QString& folder : info.namedOnly)
        SetPathVariable(paths, folder, paths.programDir + folder + QLatin1Char('/'));
    for (const QString& folder : info.folders)
        SetPathVariable(paths, folder, paths.programDir + folder + QLatin1Char('/'));
    // Stored before any folder is made, so when MakeFolder throws the path variables already point
    // into programDir.
    MutablePaths() = paths;
    // Folders are made in table order; the first failure throws and the later ones stay unmade.
    for (const QString& folder : info.folders)
        MakeFolder(paths.programDir + folder);
}

QString SettingsFileName(TProgram program)
{
    const TProgramInfo& info = ProgramInfo(program);
    if (!info.hasSettingsFile)
        return QString();
    // Before PrepareFolders the executable's folder is used, so Operator then gets "<executable
    // folder>Operator.cfg".
    const QString dir = Paths().programDir.isEmpty() ? ExecutableFolder() : Paths().programDir;
    return dir + QLatin1String(info.name) + QLatin1String(".cfg");
}

QString RunLogFileName(TProgram program)
{
    const TProgramInfo& info = ProgramInfo(program);
    if (!info.logFile)
        return QString();
    // Without a logDir the file goes to Log/ beside the executable; rows without a log file, such
    // as Server, already returned empty above.
    const QString dir = Paths().logDir.isEmpty() ? ExecutableFolder() + QLatin1String("Log/") : Paths().logDir;
    return dir + QString::fromUtf8(info.logFile);
}

QString GetProgramVersion()
{
    const os::FileVersion v = os::ProgramVersion();
    return QStringLiteral("%1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.release).arg(v.build);
}

QString CaptionWithVersion(const QString& caption)
{
    return caption + QStringLiteral(" (v") + GetProgramVersion() + QLatin1Char(')');
}

void ReadCommandLine(const QStringList& arguments)
{
    // The flag counts wherever it stands in the list; without it the questions object already
    // installed stays.
    g_unattended = arguments.contains(QLatin1String("--unattended"));
    // Replaces whatever questions object was installed with a fresh unattended one.
    if (g_unattended)
        SetQuestions(std::make_unique<TUnattendedQuestions>());
}

bool Unattended() { return g_unattended; }

bool StartProgram(TProgram program, const QString& programDir)
{
    const TProgramInfo& info = ProgramInfo(program);
    // A failed step only clears started; the routine goes on, so the log is still opened after a
    // folder failure.
    bool started = true;
    // The row picks at most one of the two SetUpLocale calls; None runs neither.
    if (info.locale == L::BeforeFolders)
        SetUpLocale();
    try {
        PrepareFolders(program, programDir);
    } catch (const std::system_error& e) {
        ReportStartFailure(QString::fromStdString(e.what()));
        started = false;
    }
    if (info.locale == L::AfterFolders)
        SetUpLocale();
    // Mixer has a start text but no log file, so nothing is opened or written for it here.
    if (info.logFile) {
        OpenRunLog(RunLogFileName(program), QString::fromLatin1(info.logSeparator));
        // A row without start text opens the log and writes nothing; a failed write is reported
        // with RunLogError's reason.
        if (info.startText && !WriteLog(QString::fromUtf8(info.startText))) {
            ReportStartFailure(QStringLiteral("Журнал не записывается: ") + RunLogError());
            started = false;
        }
    }
    return started;
}

void StopProgram(TProgram program)
{
    // The stop text is written only to a log that is still open; CloseRunLog is called either way.
    if (ProgramInfo(program).logFile && RunLogOpen())
        WriteLog(QString::fromUtf8(kStopText));
    CloseRunLog();
}

} // namespace rudivi
