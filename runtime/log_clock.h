#pragma once
// The time of a log line, taken without a lock or a system call per line:
// the wall clock comes from the kernel's shared page, and the zone's offset
// from UTC is read again at each new minute of the calling thread's lines
// (zone changes and summer time begin and end on whole minutes), so the
// process-wide zone lock and its file check are met once a minute, not per
// line. The stamp's text is kept per second.
#include <QDateTime>
#include <QString>

namespace rudivi {

struct TLogStamp {
    QDateTime time; // local time, carried as its offset from UTC
    QString text;   // "dd.mm.yyyy hh:nn:ss,"
};

TLogStamp LogStampNow();

// The local time now, taken the same way: for clocks that tick often (the
// workstations' status clocks read it on every tick).
QDateTime LocalTimeNow();

// The stamp's text of any time, in the log's fixed form.
QString LogStampText(const QDateTime& when);

} // namespace rudivi
