#pragma once
// THiResTimer: the periodic timer of the Server and of every workstation. Its
// ticker thread waits for each tick with an absolute sleep on the monotonic
// clock; each tick runs BeforeTimer on the main (Qt) thread, waiting for it,
// and then OnTimer in the ticker thread itself. A program binds its tick to one
// of the two, which decides whether the tick may touch the user interface.
//
// The handlers of one timer never run at the same time as each other or as
// themselves. A cycle that overruns the interval is followed at once by the
// next; the surplus ticks are dropped. Disabling waits for an OnTimer that is
// running (so nothing the tick uses is freed under it), but never for
// BeforeTimer, which the main thread may be unable to run while it disables.
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace rudivi {

class EHiResTimer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class THiResTimer {
public:
    using TNotifyEvent = std::function<void(THiResTimer* sender)>;
    using TMyNotifyEvent = std::function<void(THiResTimer* sender, const QString& msg)>;

    THiResTimer();
    // Disables the timer. A handler of this timer may destroy it; the ticker
    // then ends without touching it again.
    ~THiResTimer();
    THiResTimer(const THiResTimer&) = delete;
    THiResTimer& operator=(const THiResTimer&) = delete;

    bool Enabled() const;
    // True starts a ticker thread (raises EHiResTimer "Unable to create a
    // timer" when it cannot, and stays disabled); False stops it. Setting the
    // value it already has does nothing. May be called from any thread,
    // including from the timer's own handlers.
    void SetEnabled(bool enabled);

    // Period in milliseconds (default 100), taken when the timer is enabled.
    int Interval() const;
    void SetInterval(int milliseconds);
    // Accuracy asked of the clock in milliseconds (default 100). The
    // monotonic clock is finer than any value the programs ask for, so it is
    // kept for the forms' settings only.
    int Resolution() const;
    void SetResolution(int milliseconds);

    void SetOnTimer(TNotifyEvent handler);
    void SetBeforeTimer(TNotifyEvent handler);
    // Told about exceptions of the two handlers: "in BeforeTimer " or
    // "in OnTimer " + the exception's message. Runs in the ticker thread.
    void SetOnError(TMyNotifyEvent handler);

    // While paused no cycle starts; ticks that come meanwhile collapse into
    // one, which runs on Resume.
    void Pause();
    void Resume();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace rudivi
