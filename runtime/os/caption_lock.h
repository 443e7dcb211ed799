#pragma once
// Finding a program by its window caption, and asking it to close. A program
// that others must find (the services the Server supervises) holds a lock file
// named after its caption in the runtime folder, with its process id inside;
// the kernel drops the lock when the program dies, so a stale file never
// names a program that is gone.
#include "runtime/os/lock_file.h"
#include "runtime/os/process.h"

#include <QString>

#include <memory>

namespace rudivi::os {

// The lock file that stands for a caption.
QString CaptionLockPath(const QString& caption);

// Held by the program for as long as its window is up. Null when another
// program (or this one) already holds the caption.
std::unique_ptr<LockFile> HoldCaption(const QString& caption);

// The program that holds caption, as a handle; invalid when none does.
Process FindProgramByCaption(const QString& caption);

// Asks the program that holds caption to close (SIGTERM, which it turns into
// its orderly close); false when no program holds it.
bool CloseProgramByCaption(const QString& caption);

} // namespace rudivi::os
