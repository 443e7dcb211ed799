#include "runtime/forms/screen_fit.h"

#include "runtime/forms/application_filter.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace rudivi::forms {

namespace {

// The window types a person moves and sizes; pop-ups and hints are placed
// by Qt itself.
bool FitsType(Qt::WindowType type)
{
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

// Where a window manager draws the frames (the offscreen and minimal
// platforms have none).
bool FramedPlatform() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// What the window's own layout needs: it never shrinks below this.
QSize LayoutMinimum(const QWidget* window)
{
    const QLayout* layout = window->layout();
    return layout ? layout->totalMinimumSize() : QSize(0, 0);
}

// The frame's rectangle on the desktop: the platform's when the window was
// shown, else the frame that will come around the window's geometry.
QRect FrameRect(const QWidget* window, const QMargins& frame)
{
    if (window->isVisible() && window->frameGeometry() != window->geometry())
        return window->frameGeometry();
    return window->geometry().marginsAdded(frame);
}

int Clamp(int start, int length, int roomStart, int roomLength)
{
    if (length >= roomLength)
        return roomStart;
    return std::clamp(start, roomStart, roomStart + roomLength - length);
}

class TScreenFitFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && FitsType(widget->windowType())
            && !(widget->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)))
            FitOnScreen(widget);
        return false;
    }
};

} // namespace

QScreen* OpeningScreen(const QWidget* window)
{
    const QRect frame = FrameRect(window, WindowFrame(window));
    if (QScreen* screen = QGuiApplication::screenAt(frame.center()))
        return screen;
    // Centre off every screen: the one it overlaps most.
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry() & frame;
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (best)
        return best;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

QRect ScreenRoom(const QWidget* window)
{
    const QScreen* screen = OpeningScreen(window);
    if (!screen)
        return {};
    return window->windowFlags().testFlag(Qt::FramelessWindowHint) ? screen->geometry() : screen->availableGeometry();
}

QMargins WindowFrame(const QWidget* window)
{
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    if (const QWindow* handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    if (!FramedPlatform())
        return {};
    // Never shown under a window manager: a title bar and thin borders.
    const int border = 4;
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QMargins(border, title + border, border, border);
}

void FitOnScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const QRect room = ScreenRoom(window);
    if (room.isEmpty())
        return;
    const QMargins frame = WindowFrame(window);
    const QSize most = room.size().shrunkBy(frame);

    const QSize minimum = window->minimumSize();
    const QSize lowered = minimum.boundedTo(most).expandedTo(LayoutMinimum(window)).boundedTo(minimum);
    if (lowered != minimum)
        window->setMinimumSize(lowered);
    const QSize size = window->size().boundedTo(most).expandedTo(lowered);
    if (size != window->size())
        window->resize(size);

    // A window the system places itself lands on the screen anyway.
    if (!window->testAttribute(Qt::WA_Moved))
        return;
    const QRect outer = FrameRect(window, frame);
    const QPoint inside(Clamp(outer.x(), outer.width(), room.x(), room.width()),
                        Clamp(outer.y(), outer.height(), room.y(), room.height()));
    if (inside != outer.topLeft())
        window->move(inside); // a window's position is its frame's
}

void InstallScreenFit(QApplication& app) { InstallApplicationFilter<TScreenFitFilter>(app); }

QScrollArea* ScrollWhenSmall(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

} // namespace rudivi::forms
