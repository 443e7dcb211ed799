// The times the meeting writes, each in its own form.
#pragma once

#include <QDateTime>
#include <QString>

namespace rudivi::server {

// "dd.mm.yyyy hh:nn:ss": the first line of a result in the protocol file.
QString ProtocolTimestamp(const QDateTime& local);
// "hh:nn:ss, dd.mm.yy" of status panel 0.
QString ClockPanelText(const QDateTime& local);
// "@hh:nn:ss dd.mm.yyyy": the technical item of a result held without one.
QString TechnicalItemText(const QDateTime& local);

} // namespace rudivi::server
