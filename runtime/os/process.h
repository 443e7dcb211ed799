#pragma once
// Processes: started from an argument list (never one command string), and
// held by a pidfd, so that waiting, testing and killing always reach the very
// process meant, even after its id has been given to another one.
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace rudivi::os {

class Process {
public:
    Process() = default;
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // A handle on a running process that this one did not start (found by its
    // lock, for instance). Invalid when no such process exists.
    static Process Open(pid_t pid);

    bool IsValid() const { return fd_ >= 0; }
    pid_t Id() const { return pid_; }

    // True once the process has ended (also for an invalid handle).
    bool HasEnded();
    // Waits at most timeoutMs (negative: without limit); true when it has ended.
    bool WaitForEnd(int timeoutMs);
    // A child's exit code (128 + the signal number when a signal ended it);
    // nothing while it runs or for a process this one did not start.
    std::optional<int> ExitCode();
    // Sends a signal; false when the process has ended or the signal is refused.
    bool Signal(int signal);
    // True while the process is stopped by a signal (SIGSTOP, SIGTSTP) or a
    // tracer: it runs none of its threads until it is continued.
    bool IsStopped();
    // True once the process has begun to end (killed, its threads still
    // going down) or has ended.
    bool IsExiting();

private:
    Process(pid_t pid, int fd, bool child) : pid_(pid), fd_(fd), child_(child) {}
    friend Process RunProgram(const QString&, const QStringList&, QString*);
    void Reap(bool block);
    void Close();

    pid_t pid_ = 0;
    int fd_ = -1;
    bool child_ = false;
    std::optional<int> exitCode_;
};

// The folder of the running executable.
QString ProgramFolder();
// An absolute path stays; a relative one is taken beside the executable.
QString PathBesideProgram(const QString& exeName);

// Starts exeName (see PathBesideProgram) with the given arguments, the
// caller's environment and current folder, no inherited descriptors and the
// default signal dispositions. Invalid when the start fails; error then says why.
Process RunProgram(const QString& exeName, const QStringList& arguments, QString* error = nullptr);

} // namespace rudivi::os
