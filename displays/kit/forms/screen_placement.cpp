#include "displays/kit/forms/screen_placement.h"

#include "displays/kit/monitors.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/forms/screen_fit.h"
#include "runtime/numbers.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QStatusBar>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace rudivi::displays::forms {
void ScaleFont(QWidget* control, double factor)
{
    QFont font = control->font();
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, RoundHalfEvenToInt(font.pixelSize() * factor)));
    else
        font.setPointSizeF(std::max(1.0, double(RoundHalfEvenToInt(font.pointSizeF() * factor))));
    control->setFont(font);
}

namespace {

// The ratios are the monitor's; a window with a title bar has a client area
// a little smaller than its monitor, and an edge that the ratio puts beyond
// it is kept at its edge (the menu bar, a control on the design's border).
void ScaleControl(QWidget* control, double rx, double ry, QSize client, const TControlScaler& scaler)
{
    const QRect g = control->geometry();
    const int left = std::min(RoundHalfEvenToInt(g.left() * rx), std::max(0, client.width() - 1));
    const int top = std::min(RoundHalfEvenToInt(g.top() * ry), std::max(0, client.height() - 1));
    const int right = std::max(left + 1, std::min(RoundHalfEvenToInt((g.right() + 1) * rx), client.width()));
    const int bottom = std::max(top + 1, std::min(RoundHalfEvenToInt((g.bottom() + 1) * ry), client.height()));
    control->setGeometry(left, top, right - left, bottom - top);
    if (scaler && scaler(control, rx, ry))
        return;
    if (auto* bar = dynamic_cast<registration::TDeskStatusBar*>(control)) {
        // Its height follows its font; its bottom edge stays where it was scaled to.
        ScaleFont(bar, rx);
        bar->setGeometry(left, bottom - bar->height(), right - left, bar->height());
        return;
    }
    if (qobject_cast<QListView*>(control) || qobject_cast<QLabel*>(control) ||
        qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractSpinBox*>(control) ||
        qobject_cast<QStatusBar*>(control))
        ScaleFont(control, rx);
}

} // namespace

bool PlaceFullScreen(QWidget* window, int monitor)
{
    const QRect bounds = MonitorBounds(monitor);
    if (bounds.isEmpty())
        return false;
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    rudivi::forms::SetScalesToItsScreen(window);
    // Where each monitor is a screen of its own (X11 with two X screens),
    // every screen's bounds start at 0,0: the screen itself places the window.
    window->setScreen(QGuiApplication::screens().at(monitor));
    window->setGeometry(bounds);
    return true;
}

double ScaleToMonitor(QWidget* window, int monitor)
{
    return ScaleToMonitor(window, monitor, {});
}

double ScaleToMonitor(QWidget* window, int monitor, const TControlScaler& scaler)
{
    const QRect bounds = MonitorBounds(monitor);
    if (bounds.isEmpty())
        return 1.0;
    rudivi::forms::SetScalesToItsScreen(window);
    // A window with a title bar takes the room its monitor leaves (task
    // bars off) with its frame inside it, so the title bar and close button
    // stay on the screen; a borderless one covers the monitor exactly.
    QRect client = bounds;
    QPoint corner = bounds.topLeft();
    if (!window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        QRect room = bounds;
        if (const QScreen* screen = QGuiApplication::screenAt(bounds.center()))
            room = screen->availableGeometry() & bounds;
        client = room.marginsRemoved(rudivi::forms::WindowFrame(window));
        corner = room.topLeft();
    }
    // The ratios are the monitor's to the design's, the frame not taken off.
    // The design is the size the window asked for: a window shown before it
    // is scaled may have been cut to its screen already, and its controls
    // still stand where the design put them.
    const QSizeF scale = MonitorScale(rudivi::forms::DesignSize(window), bounds);
    rudivi::forms::ForgetDesignSize(window);
    if (client == bounds) {
        window->setGeometry(bounds);
    } else {
        window->resize(client.size());
        rudivi::forms::PlaceFrame(window, corner);
    }
    for (QObject* child : window->children())
        if (auto* control = qobject_cast<QWidget*>(child); control && !control->isWindow()) {
            ScaleControl(control, scale.width(), scale.height(), client.size(), scaler);
            // A control that cannot be as small as the ratios make it (a
            // glass button is never narrower than its picture) is moved
            // back inside the window.
            const QRect g = control->geometry();
            const QPoint back(std::max(0, std::min(g.x(), client.width() - g.width())),
                              std::max(0, std::min(g.y(), client.height() - g.height())));
            if (back != g.topLeft())
                control->move(back);
        }
    return std::min(scale.width(), scale.height());
}

} // namespace rudivi::displays::forms

namespace rudivi::displays::forms {

void ShowAtTopRight(QWidget* dialog, const QWidget* window)
{
    QPalette p = dialog->palette();
    p.setColor(QPalette::Window, window->palette().color(QPalette::Window));
    dialog->setPalette(p);
    dialog->setAutoFillBackground(true);
    const QScreen* monitor = window->screen();
    const QRect bounds = monitor ? monitor->geometry() : window->geometry();
    dialog->adjustSize();
    dialog->move(bounds.right() + 1 - 4 - dialog->frameGeometry().width(), bounds.top() + 4);
    dialog->show();
}

} // namespace rudivi::displays::forms
