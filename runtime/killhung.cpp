/*
 * Kills a process held by its handle, sending SIGKILL through os::Process.
 */
#include "runtime/killhung.h"

#include <csignal>

namespace rudivi {

bool KillProcess(os::Process& process)
{
    return process.Signal(SIGKILL);
}

} // namespace rudivi
