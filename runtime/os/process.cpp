#include "runtime/os/process.h"

#include "runtime/platform_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace rudivi::os {

namespace {

// Called through syscall(): this C library's declarations of the two lack C
// linkage for C++.
int OpenPidfd(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
}

int SendSignal(int pidfd, int signal)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u));
}

QString ErrnoText(int err)
{
    return SystemErrorText(err);
}

int StatusToExitCode(const siginfo_t& info)
{
    if (info.si_code == CLD_EXITED)
        return info.si_status;
    return 128 + info.si_status;
}

// Spawn attributes: an empty signal mask and every catchable signal at its
// default, so the child does not inherit what this program ignores or blocks.
struct SpawnAttributes {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnAttributes()
    {
        posix_spawnattr_init(&attr);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_init(&actions);
        // No handle inheritance: only standard input, output and error pass.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    ~SpawnAttributes()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

} // namespace

Process::~Process()
{
    Close();
}

Process::Process(Process&& other) noexcept
    : pid_(other.pid_), fd_(other.fd_), child_(other.child_), exitCode_(other.exitCode_)
{
    other.fd_ = -1;
    other.pid_ = 0;
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        Close();
        pid_ = other.pid_;
        fd_ = other.fd_;
        child_ = other.child_;
        exitCode_ = other.exitCode_;
        other.fd_ = -1;
        other.pid_ = 0;
    }
    return *this;
}

void Process::Close()
{
    if (fd_ < 0)
        return;
    // A child that has ended is reaped now, so it does not stay a zombie.
    if (child_ && !exitCode_)
        Reap(false);
    ::close(fd_);
    fd_ = -1;
}

Process Process::Open(pid_t pid)
{
    if (pid <= 0)
        return {};
    const int fd = OpenPidfd(pid); // close-on-exec by itself
    if (fd < 0)
        return {};
    return Process(pid, fd, false);
}

void Process::Reap(bool block)
{
    siginfo_t info = {};
    const int options = WEXITED | (block ? 0 : WNOHANG);
    int rc;
    do
        rc = ::waitid(P_PIDFD, static_cast<id_t>(fd_), &info, options);
    while (rc != 0 && errno == EINTR);
    if (rc == 0 && info.si_pid != 0)
        exitCode_ = StatusToExitCode(info);
}

bool Process::HasEnded()
{
    return WaitForEnd(0);
}

bool Process::WaitForEnd(int timeoutMs)
{
    if (fd_ < 0 || exitCode_)
        return true;
    // A pidfd becomes readable when its process ends.
    pollfd p = {fd_, POLLIN, 0};
    int rc;
    do
        rc = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    while (rc < 0 && errno == EINTR);
    if (rc <= 0)
        return false;
    if (child_)
        Reap(true);
    return true;
}

std::optional<int> Process::ExitCode()
{
    if (child_ && fd_ >= 0 && !exitCode_)
        Reap(false);
    return exitCode_;
}

bool Process::Signal(int signal)
{
    if (fd_ < 0 || exitCode_)
        return false;
    return SendSignal(fd_, signal) == 0;
}

namespace {

// The state letter and the kernel's flags of a process's main thread, from
// /proc/PID/stat: the fields after the command's closing parenthesis (the
// command itself may hold blanks and parentheses). Nothing when unreadable.
std::optional<std::pair<char, unsigned long>> StatOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // state, ppid, pgrp, session, tty_nr, tpgid, flags
    if (fields.size() < 7 || fields[0].isEmpty())
        return std::nullopt;
    return std::make_pair(fields[0].at(0), fields[6].toULong());
}

} // namespace

bool Process::IsStopped()
{
    if (HasEnded())
        return false;
    const auto stat = StatOf(pid_);
    return stat && (stat->first == 'T' || stat->first == 't');
}

bool Process::IsExiting()
{
    if (HasEnded())
        return true;
    // A killed process with many threads ends over a while (its files, and
    // so its locks, go last); its main thread shows the end at once.
    constexpr unsigned long kExitingFlag = 0x4; // PF_EXITING
    const auto stat = StatOf(pid_);
    return !stat || stat->first == 'Z' || stat->first == 'X' || (stat->second & kExitingFlag) != 0;
}

QString ProgramFolder()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QString PathBesideProgram(const QString& exeName)
{
    if (QDir::isAbsolutePath(exeName))
        return QDir::cleanPath(exeName);
    return QDir::cleanPath(ProgramFolder() + QLatin1Char('/') + exeName);
}

Process RunProgram(const QString& exeName, const QStringList& arguments, QString* error)
{
    const QByteArray path = QFile::encodeName(PathBesideProgram(exeName));
    std::vector<QByteArray> args;
    args.push_back(path);
    for (const QString& a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    SpawnAttributes spawn;
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.constData(), &spawn.actions, &spawn.attr, argv.data(), environ);
    if (rc != 0) {
        if (error)
            *error = ErrnoText(rc);
        return {};
    }
    // The child cannot be reaped before we wait for it, so its id cannot have
    // passed to another process yet: the pidfd surely names our child.
    const int fd = OpenPidfd(pid);
    if (fd < 0) {
        const int err = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        if (error)
            *error = ErrnoText(err);
        return {};
    }
    return Process(pid, fd, true);
}

} // namespace rudivi::os
