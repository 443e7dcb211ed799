/*
 * Commands may be queued from any thread under FLock, and CheckCmd runs them later on the main
 * thread through the caller's run function. Queuing a command equal to a waiting one sets the
 * older copy's code to 0, so only the newest copy runs, in the newer position. The lock is
 * released while each command runs, so a handler may queue more; these wait for the next CheckCmd.
 */
#include "mixer/command_queue.h"

namespace rudivi::mixer {

namespace {

bool TakenBySecondary(int code)
{
    return code == cmdTmpCard || code == cmdSendCards || code == cmdSetSchema || code == cmdClearSchema;
}

} // namespace

bool TCommandQueue::QueueCommand(const TCommand& command, bool primary)
{
    // QueueCommand needs a code to read from front(), so an empty command is rejected here.
    if (command.isEmpty())
        return false;
    if (!primary && !TakenBySecondary(command.front().toInt()))
        return false;
    std::lock_guard lock(FLock);
    // Equality compares the code and every value. For example, queuing [1,A,B], then [5], then
    // [1,A,B] leaves [0,A,B],[5],[1,A,B], which runs as 5 and then 1.
    for (TCommand& waiting : FCommands)
        if (waiting == command)
            waiting.front() = static_cast<int>(cmdCancelled);
    FCommands.append(command);
    return true;
}

bool TCommandQueue::CheckCmd(const TRun& run)
{
    if (FRunning)
        return false;
    qsizetype n = 0;
    {
        std::lock_guard lock(FLock);
        n = FCommands.size();
    }
    if (n == 0)
        return true;
    // The struct's destructor clears FRunning however the loop ends, including when run throws.
    FRunning = true;
    struct TRunningFlag {
        bool& flag;
        ~TRunningFlag() { flag = false; }
    } running{FRunning};
    for (qsizetype i = 0; i < n; ++i) {
        TCommand command;
        {
            std::lock_guard lock(FLock);
            // CheckCmd copies the command under the lock because other threads may append
            // meanwhile. The lock is then released so that run can call QueueCommand.
            command = FCommands[i];
        }
        if (command.front().toInt() != cmdCancelled)
            run(command);
        std::lock_guard lock(FLock);
        FCommands[i].front() = static_cast<int>(cmdCancelled);
    }
    {
        std::lock_guard lock(FLock);
        // Only the first n entries are removed. Commands appended during the run stay queued.
        FCommands.remove(0, n);
    }
    return true;
}

int TCommandQueue::Waiting() const
{
    std::lock_guard lock(FLock);
    return static_cast<int>(FCommands.size());
}

QList<TCommand> TCommandQueue::Snapshot() const
{
    std::lock_guard lock(FLock);
    return FCommands;
}

} // namespace rudivi::mixer
