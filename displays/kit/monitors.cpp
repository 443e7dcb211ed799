/*
 * Monitor numbers index Qt's screen list directly, bounds come from that screen's geometry, and
 * the scale is a per-axis ratio of bounds to design size.
 */
#include "displays/kit/monitors.h"

#include <QGuiApplication>
#include <QScreen>

namespace rudivi::displays {

int MonitorCount()
{
    return static_cast<int>(QGuiApplication::screens().size());
}

QRect MonitorBounds(int n)
{
    const auto screens = QGuiApplication::screens();
    if (n < 0 || n >= screens.size())
        return {};
    return screens[n]->geometry();
}

QSizeF MonitorScale(const QSize& designSize, const QRect& bounds)
{
    // Example: a design 960 wide onto 1920 gives rx 2; a zero or negative width keeps 1 instead of
    // dividing by it.
    const double rx = designSize.width() > 0 ? double(bounds.width()) / designSize.width() : 1.0;
    const double ry = designSize.height() > 0 ? double(bounds.height()) / designSize.height() : 1.0;
    return {rx, ry};
}

} // namespace rudivi::displays
