// The Mixer's command queue: what an event of the central unit or a push of
// the Server asks for is queued here and run later, in order, from the
// one-second tick on the main thread. Of equal waiting commands only the
// latest stays live.
#pragma once

#include <QList>
#include <QVariant>

#include <functional>
#include <mutex>

namespace rudivi::mixer {

enum TCommandCode : int {
    cmdCancelled = 0,
    cmdTmpCard = 1,    // old card, new card
    cmdSendCards = 2,  // the last "SENDCARDS"
    cmdSendOn = 5,
    cmdSendRequest = 6,
    cmdSendRequest2 = 7,
    cmdTimeOver = 8,
    cmdTribune = 9,
    cmdMicOff = 10,    // seat
    cmdSetSchema = 11, // schema name
    cmdClearSchema = 12,
};

// A command: its code first, then its values.
using TCommand = QList<QVariant>;

inline TCommand MakeCommand(TCommandCode code, const QVariantList& values = {})
{
    TCommand command{static_cast<int>(code)};
    command += values;
    return command;
}

class TCommandQueue {
public:
    using TRun = std::function<void(const TCommand&)>;

    // A secondary Mixer takes only codes 1, 2, 11 and 12; false when the
    // command was dropped. Every waiting command equal to the new one is
    // cancelled (code 0), then the new one is appended.
    bool QueueCommand(const TCommand& command, bool primary);

    // Runs the commands waiting at the start, in order (cancelled ones are
    // skipped), then removes them; commands queued meanwhile wait for the
    // next call. A call made while one runs (from a handler that processes
    // events) runs nothing and returns false: that tick waits for the next.
    bool CheckCmd(const TRun& run);

    bool Running() const { return FRunning; }
    int Waiting() const;
    // The waiting commands as they stand (for tests and the log).
    QList<TCommand> Snapshot() const;

private:
    mutable std::mutex FLock;
    QList<TCommand> FCommands;
    bool FRunning = false; // main thread only
};

} // namespace rudivi::mixer
