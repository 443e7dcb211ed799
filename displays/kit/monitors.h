#pragma once
// The monitors a display shows on, in the system's order (index 0 the first).
#include <QRect>
#include <QSizeF>

namespace rudivi::displays {

int MonitorCount();
// The bounds of monitor n; an empty rectangle when there is no such monitor.
QRect MonitorBounds(int n);

// The factors that fit a design of designSize onto bounds: width ratio and
// height ratio (1 for an empty design).
QSizeF MonitorScale(const QSize& designSize, const QRect& bounds);

} // namespace rudivi::displays
