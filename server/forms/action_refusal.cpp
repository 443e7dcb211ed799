/*
 * Keeps one process-wide refusal log behind a mutex. ReportRefusal calls the log under that lock
 * and shows the message after releasing it, and RunAction sends any std::exception from an action
 * through ReportRefusal.
 */
#include "server/forms/action_refusal.h"

#include "runtime/questions.h"

#include <mutex>

namespace rudivi::server {

namespace {

std::mutex gLogLock;
std::function<void(const QString&, const QString&)> gLog;

} // namespace

void SetRefusalLog(std::function<void(const QString& action, const QString& reason)> log)
{
    std::lock_guard<std::mutex> hold(gLogLock);
    gLog = std::move(log);
}

void ReportRefusal(const QString& action, const std::exception& error)
{
    const QString reason = QString::fromUtf8(error.what());
    {
        std::lock_guard<std::mutex> hold(gLogLock);
        // The mutex is not recursive, so the log must not call SetRefusalLog or ReportRefusal.
        if (gLog)
            gLog(action, reason);
    }
    ShowMessage(reason, TMsgKind::Error);
}

bool RunAction(const QString& action, const std::function<void()>& run)
{
    // Exceptions not derived from std::exception are not caught here and pass to the caller.
    try {
        run();
        return true;
    } catch (const std::exception& e) {
        ReportRefusal(action, e);
        return false;
    }
}

} // namespace rudivi::server
