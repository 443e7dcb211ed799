#include "runtime/os/caption_lock.h"

#include <csignal>
#include <unistd.h>

namespace rudivi::os {

QString CaptionLockPath(const QString& caption)
{
    return RuntimeFolder() + QStringLiteral("/rudivi-window-") + FileNameFor(caption) + QStringLiteral(".lock");
}

std::unique_ptr<LockFile> HoldCaption(const QString& caption)
{
    return LockFile::Take(CaptionLockPath(caption), QByteArray::number(::getpid()) + '\n');
}

Process FindProgramByCaption(const QString& caption)
{
    const QString path = CaptionLockPath(caption);
    const pid_t holder = LockHolder(path);
    if (holder <= 0)
        return {};
    Process process = Process::Open(holder);
    // The holder may have died, and its id passed on, between the two steps.
    // Asking again after the handle is open closes that gap: if the lock is
    // still held under the same id, the handle's process is alive with that
    // id, so it is the holder; if it died meanwhile, the handle refuses every
    // signal.
    if (!process.IsValid() || LockHolder(path) != holder)
        return {};
    return process;
}

bool CloseProgramByCaption(const QString& caption)
{
    Process process = FindProgramByCaption(caption);
    return process.Signal(SIGTERM);
}

} // namespace rudivi::os
