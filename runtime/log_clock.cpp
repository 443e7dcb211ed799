#include "runtime/log_clock.h"

#include "runtime/datetime_format.h"

#include <cstdint>
#include <limits>

#include <time.h>

namespace rudivi {

namespace {

struct TStampCache {
    std::int64_t offsetUntil = std::numeric_limits<std::int64_t>::min(); // first second of the next minute
    std::int64_t offsetFrom = std::numeric_limits<std::int64_t>::max();  // first second of the cached minute
    int offset = 0;
    std::int64_t second = std::numeric_limits<std::int64_t>::min();
    QString text;
};

thread_local TStampCache tCache;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

QString LogStampText(const QDateTime& when)
{
    // The log's own fixed form, whatever date vocabulary the program has set.
    static const TFormatSettings kLogFormat = DefaultFormatSettings();
    return FormatDateTime(u"dd.mm.yyyy hh:nn:ss,", when, kLogFormat);
}

namespace {

// The time now as milliseconds since the epoch, with the zone's offset of
// the calling thread's cached minute brought up to date.
std::int64_t NowWithOffset(TStampCache& c)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t ms = std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    const std::int64_t second = FloorDiv(ms, 1000);
    // A new minute, or a clock set back before the cached one.
    if (second >= c.offsetUntil || second < c.offsetFrom) {
        c.offset = QDateTime::fromSecsSinceEpoch(second, Qt::LocalTime).offsetFromUtc();
        c.offsetFrom = FloorDiv(second, 60) * 60;
        c.offsetUntil = c.offsetFrom + 60;
        c.second = std::numeric_limits<std::int64_t>::min();
    }
    return ms;
}

} // namespace

QDateTime LocalTimeNow()
{
    TStampCache& c = tCache;
    const std::int64_t ms = NowWithOffset(c);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, c.offset);
}

TLogStamp LogStampNow()
{
    TStampCache& c = tCache;
    const std::int64_t ms = NowWithOffset(c);
    const std::int64_t second = FloorDiv(ms, 1000);
    TLogStamp stamp{ms, c.offset, QString()};
    if (second != c.second) {
        c.second = second;
        c.text = LogStampText(stamp.Time());
    }
    stamp.text = c.text;
    return stamp;
}

} // namespace rudivi
