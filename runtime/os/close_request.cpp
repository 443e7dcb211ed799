/*
 * Turns SIGTERM into a call on the Qt event loop through a pipe: the signal handler writes one
 * byte to a non-blocking pipe, and a QSocketNotifier on the read end drains it and invokes the
 * stored handler on the main thread.
 */
#include "runtime/os/close_request.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace rudivi::os {

namespace {

int wakePipe[2] = {-1, -1};

// Runs in the signal: only writes one byte (write is async-signal-safe).
extern "C" void WakeMainThread(int)
{
    // errno is saved and restored so the interrupted code sees its own value.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
    errno = saved;
}

struct CloseRequestState {
    std::function<void()> handler;
    QSocketNotifier* notifier = nullptr;
};

CloseRequestState& State()
{
    static CloseRequestState state;
    return state;
}

void DrainPipe()
{
    char buffer[64];
    // The read end is non-blocking, so the loop stops once the pipe is empty; several signals
    // arriving together collapse into one handler call.
    while (::read(wakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

} // namespace

bool OnCloseRequest(std::function<void()> handler)
{
    CloseRequestState& state = State();
    state.handler = std::move(handler);
    // Already set up: only the handler is replaced.
    if (state.notifier)
        return true;
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    state.notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(state.notifier, &QObject::destroyed, [] { State().notifier = nullptr; });
    QObject::connect(state.notifier, &QSocketNotifier::activated, [] {
        DrainPipe();
        if (State().handler)
            State().handler();
    });
    struct sigaction action = {};
    action.sa_handler = WakeMainThread;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace rudivi::os
