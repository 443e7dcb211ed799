#pragma once
// The time of a log line, taken without a lock or a system call per line:
// the wall clock comes from the kernel's shared page, and the zone's offset
// from UTC is read again at each new minute of the calling thread's lines
// (zone changes and summer time begin and end on whole minutes), so the
// process-wide zone lock and its file check are met once a minute, not per
// line. The stamp's text is kept per second.
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace rudivi {

// The instant and the zone's offset are kept as numbers: a stamp costs its
// thread no date object (one made with an offset lives on the heap).
struct TLogStamp {
    std::int64_t utcMs = 0; // milliseconds since the epoch
    int offset = 0;         // the zone's offset from UTC in seconds
    QString text;           // "dd.mm.yyyy hh:nn:ss,"

    // The local time, carried as its offset from UTC.
    QDateTime Time() const { return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::OffsetFromUTC, offset); }
    // The wall clock a person reads, as milliseconds since the epoch.
    std::int64_t LocalMs() const { return utcMs + std::int64_t(offset) * 1000; }
};

TLogStamp LogStampNow();

// The local time now, taken the same way: for clocks that tick often (the
// workstations' status clocks read it on every tick).
QDateTime LocalTimeNow();

// The stamp's text of any time, in the log's fixed form.
QString LogStampText(const QDateTime& when);

} // namespace rudivi
