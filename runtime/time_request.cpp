/*
 * Runs one SyncTimeNTP request at a time on a worker thread and brings its result back through a
 * queued call to a QObject that lives on the asking thread. Start hands the worker the shared
 * eventfd as its cancel handle, the worker stores the result under FLock, and Deliver runs done
 * once, either from the event loop or from Wait. The destructor signals the eventfd, joins the
 * worker and only then frees the caller object.
 */
#include "runtime/time_request.h"

#include <QMetaObject>
#include <QObject>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace rudivi {

TTimeRequest::TTimeRequest() : FCancel(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TTimeRequest::~TTimeRequest()
{
    if (FThread.joinable()) {
        const std::uint64_t one = 1;
        // The eventfd is the cancel handle passed as options.cancelFd, so this write asks the
        // waiting request to stop before the join.
        if (FCancel >= 0)
            (void)!::write(FCancel, &one, sizeof one);
        FThread.join();
    }
    // Freed only after the join, so the worker can no longer queue to it; deleting it drops a
    // Deliver still queued.
    FCaller.reset();
    if (FCancel >= 0)
        ::close(FCancel);
}

bool TTimeRequest::Start(const QString& server, TNtpOptions options, TDone done)
{
    if (FRunning)
        return false;
    if (FThread.joinable())
        FThread.join(); // the last request, whose result has come
    FCaller = std::make_unique<QObject>();
    FHasResult = false;
    FDone = std::move(done);
    FRunning = true;
    options.cancelFd = FCancel;
    QObject* caller = FCaller.get();
    FThread = std::thread([this, server, options, caller]() mutable {
        QString why;
        options.error = &why;
        const bool received = SyncTimeNTP(server, options);
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FHasResult = true;
            FReceived = received;
            FWhy = why;
        }
        // The destructor joins this thread before it frees caller.
        QMetaObject::invokeMethod(caller, [this] { Deliver(); }, Qt::QueuedConnection);
    });
    return true;
}

void TTimeRequest::Wait()
{
    if (FThread.joinable())
        FThread.join();
    Deliver();
}

void TTimeRequest::Deliver()
{
    bool received = false;
    QString why;
    {
        const std::lock_guard<std::mutex> lock(FLock);
        // Both the queued call and Wait reach here; this check lets done run only once, and only
        // when a result exists.
        if (!FHasResult || !FRunning)
            return;
        received = FReceived;
        why = FWhy;
    }
    FRunning = false;
    const TDone done = std::move(FDone);
    FDone = nullptr;
    if (done)
        done(received, why);
}

} // namespace rudivi
