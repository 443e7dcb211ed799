#pragma once
// Setting the clock from an NTP server without holding the program: the
// request (up to its reply time-out) runs on a thread of its own, so a
// window shows and a workstation logs in while it waits, and its result comes
// back on the thread that asked, through that thread's event loop.
#include "runtime/netutils.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace rudivi {

class TTimeRequest {
public:
    // Whether a valid reply came (SyncTimeNTP's result) and, when the clock
    // was not set, why.
    using TDone = std::function<void(bool received, const QString& why)>;

    TTimeRequest();
    // A request still waiting is given up: its result never comes.
    ~TTimeRequest();
    TTimeRequest(const TTimeRequest&) = delete;
    TTimeRequest& operator=(const TTimeRequest&) = delete;

    // Runs SyncTimeNTP(server, options) on a thread of its own; done runs on
    // the calling thread's event loop when it ends. options.error and
    // options.cancelFd are the request's own. One request at a time: false,
    // and nothing asked, while one is running.
    bool Start(const QString& server, TNtpOptions options, TDone done);
    // True from Start until done has run (or the request was given up).
    bool Running() const { return FRunning; }
    // Waits for the request to end (at most its reply time-out) and runs
    // done now, where it has not run yet: for a program about to end, whose
    // event loop will not deliver it.
    void Wait();

private:
    // Runs done once, on the asking thread, when the result is there.
    void Deliver();

    int FCancel = -1;
    std::atomic<bool> FRunning{false};
    std::thread FThread;
    std::mutex FLock; // guards the result below
    bool FHasResult = false;
    bool FReceived = false;
    QString FWhy;
    TDone FDone;
    // Results are queued to it; what is queued dies with it.
    std::unique_ptr<QObject> FCaller;
};

} // namespace rudivi
