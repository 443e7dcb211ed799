#include "runtime/hirestimer.h"

#include "runtime/os/tick_schedule.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace rudivi {

namespace {

QString MessageOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// One hand-over of BeforeTimer to the main thread.
struct BeforeCall {
    bool started = false;
    bool done = false;
    bool abnormal = false; // an exception that is not a std::exception
    QString error;
};

void JoinAll(std::vector<std::thread>& threads)
{
    for (std::thread& t : threads)
        t.join();
}

} // namespace

// Everything the ticker threads use lives here, shared with them, so a
// ticker that outlives its timer (destroyed from inside a handler) still
// touches only live data.
struct THiResTimer::Shared : std::enable_shared_from_this<THiResTimer::Shared> {
    std::mutex mutex;
    std::condition_variable changed;
    // Held for a whole cycle, so the cycles of an old ticker that is ending
    // and of a new one never overlap.
    std::mutex cycle;

    THiResTimer* owner = nullptr;
    bool enabled = false;
    bool paused = false;
    unsigned generation = 0; // a ticker runs while this equals its own
    int interval = 100;
    int resolution = 100;
    TNotifyEvent onTimer;
    TNotifyEvent beforeTimer;
    TMyNotifyEvent onError;

    bool onTimerRunning = false;
    std::thread::id handlerThread; // the thread inside a handler, if any

    struct Ticker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::vector<Ticker> tickers;

    void Run(unsigned gen, int intervalMs);
    bool RunCycle(unsigned gen);
    bool RunBeforeTimer(unsigned gen, TNotifyEvent handler);
    void RunOnTimer(TNotifyEvent handler, THiResTimer* sender);
    void ReportError(const QString& msg);
};

void THiResTimer::Shared::Run(unsigned gen, int intervalMs)
{
    os::TickSchedule schedule(std::chrono::milliseconds(intervalMs), os::TickSchedule::Clock::now());
    std::unique_lock lock(mutex);
    bool pending = false;
    for (;;) {
        if (generation != gen)
            return;
        if (schedule.Due(os::TickSchedule::Clock::now()))
            pending = true;
        if (!pending || paused) {
            if (paused)
                changed.wait(lock);
            else
                changed.wait_until(lock, schedule.Next()); // absolute, monotonic
            continue;
        }
        pending = false;
        lock.unlock();
        const bool goOn = RunCycle(gen);
        lock.lock();
        if (!goOn)
            return;
    }
}

bool THiResTimer::Shared::RunCycle(unsigned gen)
{
    std::lock_guard cycleLock(cycle);
    TNotifyEvent before, timer;
    THiResTimer* sender = nullptr;
    {
        std::lock_guard lock(mutex);
        if (generation != gen)
            return false;
        before = beforeTimer;
    }
    if (before && !RunBeforeTimer(gen, std::move(before)))
        return false;
    {
        std::lock_guard lock(mutex);
        // Disabled while BeforeTimer ran: the caller of SetEnabled(false) has
        // been told nothing runs any more, so OnTimer must not start.
        if (generation != gen)
            return false;
        timer = onTimer;
        sender = owner;
        if (timer) {
            onTimerRunning = true;
            handlerThread = std::this_thread::get_id();
        }
    }
    if (timer)
        RunOnTimer(std::move(timer), sender);
    return true;
}

bool THiResTimer::Shared::RunBeforeTimer(unsigned gen, TNotifyEvent handler)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return true; // no main thread to run it on
    auto call = std::make_shared<BeforeCall>();
    // The hand-over holds the shared state, so it is harmless when it runs
    // after the timer has been disabled or destroyed: it then does nothing.
    std::shared_ptr<Shared> self = shared_from_this();
    QMetaObject::invokeMethod(
        app,
        [self, gen, call, handler = std::move(handler)] {
            THiResTimer* sender = nullptr;
            {
                std::lock_guard lock(self->mutex);
                if (self->generation != gen) {
                    call->done = true;
                    self->changed.notify_all();
                    return;
                }
                call->started = true;
                self->handlerThread = std::this_thread::get_id();
                sender = self->owner;
            }
            try {
                handler(sender);
            } catch (const std::exception& e) {
                call->error = MessageOf(e);
            } catch (...) {
                call->abnormal = true;
            }
            std::lock_guard lock(self->mutex);
            call->done = true;
            self->handlerThread = {};
            self->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return call->done || (generation != gen && !call->started); });
    if (!call->done || call->abnormal)
        return false;
    const QString error = call->error;
    lock.unlock();
    if (!error.isNull())
        ReportError(QStringLiteral("in BeforeTimer ") + error);
    return true;
}

void THiResTimer::Shared::RunOnTimer(TNotifyEvent handler, THiResTimer* sender)
{
    QString error;
    try {
        handler(sender);
    } catch (const std::exception& e) {
        error = MessageOf(e);
    } catch (...) {
        error = QStringLiteral("исключение без описания");
    }
    {
        std::lock_guard lock(mutex);
        onTimerRunning = false;
        handlerThread = {};
        changed.notify_all();
    }
    if (!error.isNull())
        ReportError(QStringLiteral("in OnTimer ") + error);
}

void THiResTimer::Shared::ReportError(const QString& msg)
{
    TMyNotifyEvent handler;
    THiResTimer* sender;
    {
        std::lock_guard lock(mutex);
        handler = onError;
        sender = owner;
    }
    if (!handler)
        return; // lost, as when no one listens
    try {
        handler(sender, msg);
    } catch (...) {
        // An error handler that fails must not end the ticker.
    }
}

THiResTimer::THiResTimer() : shared_(std::make_shared<Shared>())
{
    shared_->owner = this;
}

THiResTimer::~THiResTimer()
{
    SetEnabled(false);
    std::vector<Shared::Ticker> tickers;
    bool insideHandler;
    {
        std::lock_guard lock(shared_->mutex);
        tickers.swap(shared_->tickers);
        insideHandler = shared_->handlerThread == std::this_thread::get_id();
        shared_->owner = nullptr;
        shared_->onTimer = nullptr;
        shared_->beforeTimer = nullptr;
        shared_->onError = nullptr;
    }
    for (Shared::Ticker& t : tickers) {
        // From inside a handler the ticker cannot be awaited (it waits for
        // this very handler); it ends by itself on the shared state.
        if (insideHandler || t.thread.get_id() == std::this_thread::get_id())
            t.thread.detach();
        else
            t.thread.join();
    }
}

// Tickers of earlier enablings that have ended, taken out to be joined (each
// join is immediate), so that a timer enabled again and again keeps no threads.
static std::vector<std::thread> TakeEndedTickers(THiResTimer::Shared& s)
{
    std::vector<std::thread> ended;
    for (auto it = s.tickers.begin(); it != s.tickers.end();) {
        if (it->finished->load()) {
            ended.push_back(std::move(it->thread));
            it = s.tickers.erase(it);
        } else {
            ++it;
        }
    }
    return ended;
}

bool THiResTimer::Enabled() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->enabled;
}

void THiResTimer::SetEnabled(bool enabled)
{
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    if (enabled == s.enabled)
        return;
    if (!enabled) {
        s.enabled = false;
        s.paused = false;
        ++s.generation;
        s.changed.notify_all();
        // Wait for an OnTimer that is running, unless it is the caller.
        s.changed.wait(lock, [&] { return !s.onTimerRunning || s.handlerThread == std::this_thread::get_id(); });
        return;
    }
    if (s.interval < 1)
        throw EHiResTimer("Unable to create a timer");
    std::vector<std::thread> ended = TakeEndedTickers(s);
    const unsigned gen = ++s.generation;
    try {
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([shared = shared_, gen, interval = s.interval, finished] {
            shared->Run(gen, interval);
            finished->store(true);
        });
        s.tickers.push_back({std::move(thread), std::move(finished)});
    } catch (const std::system_error&) {
        ++s.generation;
        lock.unlock();
        JoinAll(ended);
        throw EHiResTimer("Unable to create a timer");
    }
    s.enabled = true;
    s.paused = false;
    lock.unlock();
    JoinAll(ended);
}

int THiResTimer::Interval() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->interval;
}

void THiResTimer::SetInterval(int milliseconds)
{
    std::lock_guard lock(shared_->mutex);
    shared_->interval = milliseconds;
}

int THiResTimer::Resolution() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->resolution;
}

void THiResTimer::SetResolution(int milliseconds)
{
    std::lock_guard lock(shared_->mutex);
    shared_->resolution = milliseconds;
}

void THiResTimer::SetOnTimer(TNotifyEvent handler)
{
    std::lock_guard lock(shared_->mutex);
    shared_->onTimer = std::move(handler);
}

void THiResTimer::SetBeforeTimer(TNotifyEvent handler)
{
    std::lock_guard lock(shared_->mutex);
    shared_->beforeTimer = std::move(handler);
}

void THiResTimer::SetOnError(TMyNotifyEvent handler)
{
    std::lock_guard lock(shared_->mutex);
    shared_->onError = std::move(handler);
}

void THiResTimer::Pause()
{
    std::lock_guard lock(shared_->mutex);
    if (shared_->enabled)
        shared_->paused = true;
}

void THiResTimer::Resume()
{
    std::lock_guard lock(shared_->mutex);
    shared_->paused = false;
    shared_->changed.notify_all();
}

} // namespace rudivi
