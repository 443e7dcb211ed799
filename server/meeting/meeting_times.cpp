/*
 * Formats a local time through FormatDateTime with one fixed pattern per purpose.
 */
#include "server/meeting/meeting_times.h"

#include "runtime/datetime_format.h"

namespace rudivi::server {

QString ProtocolTimestamp(const QDateTime& local)
{
    return FormatDateTime(u"dd.mm.yyyy hh:nn:ss", local);
}

QString ClockPanelText(const QDateTime& local)
{
    return FormatDateTime(u"hh:nn:ss, dd.mm.yy", local);
}

QString TechnicalItemText(const QDateTime& local)
{
    return FormatDateTime(u"@hh:nn:ss dd.mm.yyyy", local);
}

} // namespace rudivi::server
