/*
 * Runs a service program as a child process for a test. The program is forced to the offscreen Qt
 * platform, asked to end with SIGTERM, and killed when it outlives the wait on destruction.
 */
#include "testing/consolesim/service_process.h"

#include <csignal>
#include <cstdlib>

namespace rudivi::testing {

TServiceProcess::TServiceProcess(const QString& program, const QStringList& arguments)
{
    // The last argument 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    FProcess = os::RunProgram(program, arguments);
}

TServiceProcess::~TServiceProcess()
{
    // Close yields no value when the program did not end within its time, and only then is it
    // killed.
    if (Running() && !Close())
        FProcess.Signal(SIGKILL);
}

std::optional<int> TServiceProcess::Close(int timeoutMs)
{
    FProcess.Signal(SIGTERM);
    if (!FProcess.WaitForEnd(timeoutMs))
        return std::nullopt;
    return FProcess.ExitCode();
}

} // namespace rudivi::testing
