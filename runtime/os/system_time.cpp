/*
 * Sets the machine's realtime clock from a system_clock time point, and reports why it could not
 * through an optional error string. It refuses outright when RUDIVI_NETNS is set and not empty.
 */
#include "runtime/os/system_time.h"

#include "runtime/platform_errors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace rudivi::os {

namespace {

void TellTimeError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

bool SetSystemClock(std::chrono::system_clock::time_point time, QString* error)
{
    // testing/netns/isolated.sh names the namespace it made here.
    if (const char* ns = std::getenv("RUDIVI_NETNS"); ns && *ns) {
        TellTimeError(error, QStringLiteral("Системное время не установлено: часы общие для всей машины, а программа работает "
                                   "в закрытом сетевом пространстве"));
        return false;
    }
    // The count is split into whole seconds and a remainder. Before the epoch the remainder comes
    // out negative: -1500000000 ns gives -1 s and -500000000 ns, which the next step turns into -2
    // s and 500000000 ns.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    timespec ts = {};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000;
        --ts.tv_sec;
    }
    if (::clock_settime(CLOCK_REALTIME, &ts) == 0)
        return true;
    // For clock_settime, EPERM means the process lacks the privilege to set the clock. Any other
    // errno goes out as the system's own text.
    if (errno == EPERM)
        TellTimeError(error, QStringLiteral("Нет права на установку системного времени (CAP_SYS_TIME)"));
    else
        TellTimeError(error, QStringLiteral("Системное время не установлено: ") + SystemErrorText(errno));
    return false;
}

} // namespace rudivi::os
