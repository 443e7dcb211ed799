/*
 * Implements the helpers declared for the shared console block: command texts, the courier command
 * for a lamp value, the byte copy of status datagrams, the lock bytes, conversion between
 * QDateTime and the day-count doubles the blocks store, and the starting values of the block. The
 * lock functions reach the raw byte through std::atomic_ref, so a byte in mapped memory can serve
 * as a lock between processes.
 */
#include "link/panels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace rudivi::link {

std::string_view CommandText(uint8_t command)
{
    // Indexed by the command byte, so the order must follow TCommand; the static_assert below
    // catches a wrong count but not a wrong order.
    static constexpr std::string_view Texts[] = {
        "",              // cmdNone
        "Ping",          // cmdPing
        "Reset",         // cmdReset
        "Reboot",        // cmdReboot
        "Test",          // cmdTestMode
        "Work",          // cmdWorkMode
        "Vote",          // cmdVoteMode
        "Black Courier", // cmdBlack1
        "Green Courier", // cmdGreen1
        "Yellow Courier",// cmdYellow1
        "Red Courier",   // cmdRed1
        "Black Sign",    // cmdBlack2
        "Green Sign",    // cmdGreen2
        "Yellow Sign",   // cmdYellow2
        "Red Sign",      // cmdRed2
        "RRead",         // cmdReread
    };
    static_assert(std::size(Texts) == LastCommand + 1);
    // Any byte above LastCommand, such as 16 or 255, gives the empty view.
    return command <= LastCommand ? Texts[command] : std::string_view();
}

TCommand CourierCommandForLamp(uint8_t lamp)
{
    switch (lamp) {
    case LampOff: return cmdBlack1;
    case LampGreen: return cmdGreen1;
    case LampYellow: return cmdYellow1;
    case LampRed: return cmdRed1;
    // A combined value such as 0x44 (green and yellow bits) matches none of the four.
    default: return cmdNone;
    }
}

std::string EncodePanelStatus(const TPanelStatus& status)
{
    std::string bytes(PanelStatusSize, '\0');
    std::memcpy(bytes.data(), &status, PanelStatusSize);
    return bytes;
}

bool DecodePanelStatus(const char* data, std::size_t length, TPanelStatus& status)
{
    if (length < PanelStatusSize)
        return false;
    // Decoding into a local first leaves `status` untouched when the tag does not match.
    TPanelStatus read;
    std::memcpy(&read, data, PanelStatusSize);
    if (read.Magic != PanelMagic)
        return false;
    status = read;
    return true;
}

bool TakeLock(uint8_t& lock, std::chrono::milliseconds limit)
{
    std::atomic_ref<uint8_t> byte(lock);
    // A first try without sleeping: a previous value other than 0 means the lock was free, and the
    // 0 just written now marks it held by this caller.
    if (byte.exchange(0, std::memory_order_acquire) != 0)
        return true;
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    // The do-while retries at least once even for a zero limit; the wait can run past `limit` by
    // about one sleep.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (byte.exchange(0, std::memory_order_acquire) != 0)
            return true;
    } while (std::chrono::steady_clock::now() < giveUp);
    return false;
}

void ReleaseLock(uint8_t& lock)
{
    // Release order pairs with the acquire exchange in TakeLock, so writes made under the lock are
    // seen by the next holder.
    std::atomic_ref<uint8_t>(lock).store(1, std::memory_order_release);
}

double DateTimeToValue(const QDateTime& local)
{
    // Whole days count calendar days (so a change of daylight saving time
    // does not shift them); the fraction is the local time of day.
    const QDateTime t = local.toLocalTime();
    // For example 1900-01-01 12:00 gives 2 days plus 0.5.
    const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(t.date()));
    return days + t.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime ValueToDateTime(double value)
{
    // A value from a block is outside input: anything that is no date between
    // the years 1 and 9999 gives an invalid date-time.
    if (!std::isfinite(value) || value < -693593.0 || value >= 2958466.0)
        return {};
    // Floor rounds negatives downward: -0.25 gives whole -1 and fraction 0.75, that is 1899-12-29
    // 18:00.
    const double whole = std::floor(value);
    // Rounds to the nearest millisecond; the clamp keeps a fraction that rounds up to a full day a
    // valid time of day.
    const int msecs = std::min(static_cast<int>((value - whole) * 86400000.0 + 0.5), 86399999);
    return QDateTime(QDate(1899, 12, 30).addDays(static_cast<qint64>(whole)),
                     QTime::fromMSecsSinceStartOfDay(msecs), Qt::LocalTime);
}

double NowValue()
{
    return DateTimeToValue(QDateTime::currentDateTime());
}

void InitPanelState(TPanelState& state)
{
    // Zeroes only Card to Command; the zero left in Lock would read as held, hence Lock is set to
    // 1 below.
    std::memset(&state, 0, PanelGuardedBytes);
    state.Card = -1;
    state.Mode = 1;
    state.Age = -1;
    state.CycleTick = 0;
    state.CycleCount = -1;
    state.Lock = 1;
    state.Unbound = 0;
}

void InitPanelsBlock(TPanelsBlock& block, double now)
{
    TPanelsHeader& h = block.Header;
    StoreShared(h.Heartbeat, now);
    StoreShared<uint8_t>(h.Changed, 1);
    StoreShared<uint32_t>(h.CardCount, 0);
    h.Command = cmdNone;
    // Storing 1 marks the header lock free; until then a zero-filled block reads as held.
    ReleaseLock(h.Lock);
    for (int n = 0; n < ConsoleCount; ++n)
        InitPanelState(block.Panels[n]);
}

bool PanelsBlockUnwritten(TPanelsBlock& block)
{
    TPanelsHeader& h = block.Header;
    // All three are zero only in a block never initialised: InitPanelsBlock leaves Changed and
    // Lock at 1.
    return LoadShared(h.Heartbeat) == 0.0 && LoadShared(h.Lock) == 0 && LoadShared(h.Changed) == 0;
}

void InitExchangeBlock(TExchangeHeader& exchange, double now)
{
    StoreShared(exchange.Heartbeat, now);
    // Only byte 8 is written; bytes 9 to 17 keep what they held.
    exchange.Reserved8[0] = 0;
}

} // namespace rudivi::link
