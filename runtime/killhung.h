#pragma once
// Killing a process that hangs. Only a process this program holds a handle on
// can be killed: one it started (os::RunProgram) or one it found by its lock
// (os::FindProgramByCaption). A bare process id is never enough, since by the
// time it is used it may name another process.
#include "runtime/os/process.h"

namespace rudivi {

// Ends the process at once (SIGKILL). False when the handle is invalid, the
// process has already ended, or the kill is refused.
bool KillProcess(os::Process& process);

} // namespace rudivi
