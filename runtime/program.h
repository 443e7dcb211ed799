#pragma once
// The program skeleton every one of the system's programs shares: the program
// table, the single-instance check, the folders beside the executable, the
// shared path variables, and the start and stop routines' shared steps.
#include <QString>
#include <QStringList>

#include <optional>

namespace rudivi {

enum class TProgram {
    Server, Padmux, Relayon, Operator, Chairman, Boardex, Hall, Call,
    Mixer, Agenda, Member, Invite, Guest, Report, Editor,
};

// When the start routine sets the Russian date vocabulary.
enum class TLocaleSetup { None, BeforeFolders, AfterFolders };
// Where the file version is shown.
enum class TVersionPlace { None, Caption, StatusPanel, AboutBox };

struct TProgramInfo {
    TProgram program;
    const char* name;      // also the name of its settings file, name + ".cfg"
    const char* mutexName; // nullptr: any number may run
    QStringList folders;   // created beside the executable, in this order
    QStringList namedOnly; // folders whose path variable is set but which are not created
    TLocaleSetup locale;
    TVersionPlace version;
    const char* logFile;   // under Log; nullptr: no run log of the shared kind
    const char* startText; // nullptr: none
    bool hasSettingsFile;
    bool readsBounds;      // [Main] Bounds applied at start
    bool writesBounds;     // [Main] Bounds written at the end
    bool logsSettingsRead; // "Считана конфигурация" after the settings are read
    const char* logSeparator; // between the time stamp and the text
};

const TProgramInfo& ProgramInfo(TProgram program);
// The program named so (case as in the table), if any.
std::optional<TProgram> ProgramByName(const QString& name);

inline constexpr char kSettingsReadText[] = "Считана конфигурация";
inline constexpr char kStopText[] = "Остановка модуля";

// The platform's "already exists" code that AlreadyRunning returns.
inline constexpr int kErrorAlreadyExists = 183;

// Takes the program's named lock, a lock file named by its mutex text in the
// user's runtime folder (os::RuntimeFolder), held with an fcntl record lock
// for the process's whole life (the kernel drops it when the process dies).
// Returns 0 when this process now holds it (or the program has no mutex),
// kErrorAlreadyExists when another process holds it, EINVAL for a name that is
// no plain file name, EACCES when the lock file cannot be opened.
int AlreadyRunning(TProgram program);
int AlreadyRunning(const QString& mutexName);
// Drops every lock AlreadyRunning took (the main block's last step).
void ReleaseProgramLocks();

// The shared path variables; each ends with a slash. Empty until filled.
struct TProgramPaths {
    QString programDir; // the folder of the executable
    QString tempDir;    // the user's temporary folder
    QString sqlDir;
    QString logDir;
    QString dataDir;
    QString reportsDir;
};
const TProgramPaths& Paths();

// The folder of the running executable, whatever the current folder; with a
// trailing slash.
QString ExecutableFolder();

// Step 1 of the start routine without the locale set-up: fills the path
// variables for programDir and creates the program's folders with all missing
// parents. Throws std::system_error naming the folder that could not be made.
void PrepareFolders(TProgram program, const QString& programDir = ExecutableFolder());

// The settings file beside the executable, by its full path; empty when the
// program has none.
QString SettingsFileName(TProgram program);
// The run log file, by its full path; empty when the program has none.
QString RunLogFileName(TProgram program);

// The file version from the build, "major.minor.release.build".
QString GetProgramVersion();
// caption + " (v" + file version + ")".
QString CaptionWithVersion(const QString& caption);

// The command line: --unattended makes every question answer itself with its
// default button and skips the connection dialog.
void ReadCommandLine(const QStringList& arguments);
bool Unattended();

// The shared start steps 1 and 2: locale set-up where the table says, folders,
// path variables, the run log and its start text. A failure to make a folder
// or to write the log is written to stderr and shown (through the questions
// interface) and the start goes on; false then.
bool StartProgram(TProgram program, const QString& programDir = ExecutableFolder());
// The shared last stop step: "Остановка модуля" and the log closed.
void StopProgram(TProgram program);

} // namespace rudivi
