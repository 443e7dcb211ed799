#include "runtime/forms/screen_fit.h"

#include "runtime/forms/application_filter.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QStyle>
#include <QWidget>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <memory>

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

// A window that stands for its program's main window in front of the user
// (a question, a prompt, a modal or stay-on-top window) without naming the
// window it belongs to.
bool NeedsOwner(const QWidget* window)
{
    return window->isModal() || window->windowType() == Qt::Dialog || window->windowType() == Qt::Tool ||
           window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

constexpr const char* kOwnerProperty = "rudiviOwner";

int Clamp(int start, int length, int roomStart, int roomLength)
{
    if (length >= roomLength)
        return roomStart;
    return std::clamp(start, roomStart, roomStart + roomLength - length);
}

constexpr const char* kFrameProperty = "rudiviFrame";       // the frame last seen around the window
constexpr const char* kHiddenAtProperty = "rudiviHiddenAt"; // its client area's corner when it was hidden

// The frame the platform reports now; none before the window manager told it.
QMargins ReportedFrame(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// The platform forgets a window's frame while it is hidden: the last one
// seen is kept with it.
void RememberFrame(QWidget* window)
{
    if (const QMargins frame = ReportedFrame(window); !frame.isNull())
        window->setProperty(kFrameProperty, QVariant::fromValue(frame));
}

// A window whose native window was made before it was placed keeps the
// platform's client-area placement: once the window manager has told its
// frame, the client area is put below the title bar of a frame standing where
// it belongs. Checked every 50 ms at first; a window
// manager slow to frame the window (a loaded machine) is waited for less
// often, up to once a second, for as long as two minutes: giving up early
// left the title bar above the screen for good.
constexpr int kFirstFrameCheckMs = 50, kLongestFrameCheckMs = 1000, kFramePatienceMs = 120000;

void CheckPlaceWhenFramed(QWidget* window, const QPoint& framePosition)
{
    auto* check = new QTimer(window);
    check->setInterval(kFirstFrameCheckMs);
    auto waited = std::make_shared<int>(0);
    QObject::connect(check, &QTimer::timeout, window, [window, check, framePosition, waited] {
        *waited += check->interval();
        if (*waited > kFramePatienceMs || !window->isVisible()) {
            check->deleteLater();
            return;
        }
        // The platform window's frame, not the widget's copy of it: the
        // widget takes the frame in again only with a move or a resize, and
        // the window manager may tell the frame after the last of those.
        const QWindow* handle = window->windowHandle();
        const QMargins frame = handle ? handle->frameMargins() : QMargins();
        if (frame.isNull()) {
            if (*waited >= 5000)
                check->setInterval(std::min(check->interval() * 2, kLongestFrameCheckMs));
            return;
        }
        check->deleteLater();
        const QPoint client = framePosition + QPoint(frame.left(), frame.top());
        if (window->geometry().topLeft() != client)
            window->setGeometry(QRect(client, window->size()));
    });
    check->start();
}

constexpr const char* kAskedProperty = "rudiviAskedSize";   // the size asked for at the last fit
constexpr const char* kFittedProperty = "rudiviFittedSize"; // the size the fit cut it to
constexpr const char* kScalesProperty = "rudiviScalesToScreen";
constexpr const char* kScrolledProperty = "rudiviDesignScrolls";

// The part of w the window shows: its rectangle cut by every parent's.
QRect ShownPart(const QWidget* w, const QWidget* window)
{
    QRect part(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        part &= QRect(p == window ? QPoint(0, 0) : p->mapTo(window, QPoint(0, 0)), p->size());
        if (p == window)
            break;
    }
    return part;
}

// The window's shown widgets that it shows whole, outside scroll areas
// (whose content scrolls by design).
QList<QPointer<QWidget>> WholeWidgets(QWidget* window)
{
    QList<QPointer<QWidget>> whole;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(window) || w->size().isEmpty())
            continue;
        bool scrolled = false;
        for (const QWidget* p = w->parentWidget(); p && p != window && !scrolled; p = p->parentWidget())
            scrolled = qobject_cast<const QAbstractScrollArea*>(p) != nullptr;
        if (!scrolled && ShownPart(w, window).size() == w->size())
            whole << w;
    }
    return whole;
}

bool AnyCut(const QList<QPointer<QWidget>>& whole, const QWidget* window)
{
    return std::any_of(whole.begin(), whole.end(), [window](const QPointer<QWidget>& w) {
        return w && w->isVisibleTo(window) && !w->size().isEmpty() && ShownPart(w, window).size() != w->size();
    });
}

// The window stands larger than the room the screen has for it.
bool LargerThanRoom(const QWidget* window)
{
    const QRect room = ScreenRoom(window);
    if (room.isEmpty())
        return false;
    const QSize most = room.size().shrunkBy(WindowFrame(window));
    return window->width() > most.width() || window->height() > most.height();
}

class TScreenFitFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() || !FitsType(widget->windowType()))
            return false;
        if (type == QEvent::Move) {
            RememberFrame(widget);
            return false;
        }
        if (type == QEvent::Hide) {
            if (!event->spontaneous()) {
                RememberFrame(widget);
                widget->setProperty(kHiddenAtProperty, widget->geometry().topLeft());
            }
            return false;
        }
        if (event->spontaneous())
            return false;
        if (!(widget->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)))
            FitDesignOnScreen(widget);
        KeepAboveOwner(widget);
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
    const int border = 6;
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
    // The place the program gave is the frame's: the window manager puts the
    // title bar there, not above it.
    const QRect outer(FramePosition(window), size.grownBy(frame));
    const QPoint inside(Clamp(outer.x(), outer.width(), room.x(), room.width()),
                        Clamp(outer.y(), outer.height(), room.y(), room.height()));
    PlaceFrame(window, inside);
}

QPoint FramePosition(const QWidget* window)
{
    // Shown: the platform knows the frame and where it stands.
    if (!ReportedFrame(window).isNull())
        return window->frameGeometry().topLeft();
    // Hidden since and not moved by the program: where its frame stood.
    const QVariant hiddenAt = window->property(kHiddenAtProperty);
    const QVariant frame = window->property(kFrameProperty);
    if (hiddenAt.isValid() && frame.isValid() && hiddenAt.toPoint() == window->geometry().topLeft()) {
        const QMargins margins = frame.value<QMargins>();
        return window->geometry().topLeft() - QPoint(margins.left(), margins.top());
    }
    // Never shown, or placed by the program since: its place is the frame's.
    return window->geometry().topLeft();
}

void PlaceFrame(QWidget* window, const QPoint& framePosition)
{
    if (!window->testAttribute(Qt::WA_WState_Created)) {
        window->move(framePosition); // placed with its frame when it is made
        return;
    }
    // The client area where it comes to stand once the frame is around it
    // (a frame not known yet: at the corner itself, until the window
    // manager moves it below the title bar)...
    const QMargins known = ReportedFrame(window);
    const QPoint client = framePosition + QPoint(known.left(), known.top());
    if (window->geometry().topLeft() != client)
        window->setGeometry(QRect(client, window->size()));
    // ...and, before the window manager told the frame, the platform is
    // asked for a frame-inclusive place: the window manager puts the frame's
    // corner there (QWidget::move would place the client area).
    if (!known.isNull())
        return;
    if (QWindow* handle = window->windowHandle())
        handle->setFramePosition(framePosition);
    if (FramedPlatform() && !window->windowFlags().testFlag(Qt::FramelessWindowHint))
        CheckPlaceWhenFramed(window, framePosition);
}

QWidget* OwnerOf(const QWidget* window)
{
    if (QWidget* owner = qvariant_cast<QWidget*>(window->property(kOwnerProperty)); owner && owner != window)
        return owner->window();
    if (window->parentWidget())
        return window->parentWidget()->window();
    if (!NeedsOwner(window))
        return nullptr;
    QWidget* front = FrontWindow();
    return front != window ? front : nullptr;
}

QWidget* FrontWindow()
{
    for (QWidget* candidate : {QApplication::activeModalWidget(), QApplication::activeWindow()})
        if (candidate && candidate->isVisible())
            return candidate->window();
    // Nothing active yet (the window manager gives the focus some time after
    // the main window is mapped, and takes it while a question closes): the
    // program's one main window on the screen.
    QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowType() != Qt::Window || !w->isVisible() || w->isMinimized() || w->isModal() ||
            w->parentWidget() || qvariant_cast<QWidget*>(w->property(kOwnerProperty)))
            continue;
        if (main)
            return nullptr; // more than one: none is in front
        main = w;
    }
    return main;
}

void BelongTo(QWidget* window, QWidget* owner)
{
    window->setProperty(kOwnerProperty, QVariant::fromValue(owner));
    if (window->isVisible())
        KeepAboveOwner(window);
}

void KeepAboveOwner(QWidget* window)
{
    QWidget* owner = OwnerOf(window);
    QWindow* handle = window->windowHandle();
    if (!owner || !handle || owner == window)
        return;
    // The owner's native window is made if it was never shown, so that even
    // a window shown before its owner names it.
    owner->winId();
    if (QWindow* ownerHandle = owner->windowHandle(); ownerHandle && handle->transientParent() != ownerHandle)
        handle->setTransientParent(ownerHandle);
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

void FitDesignOnScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const QSize asked = window->size();
    // A window that still has the size the last fit gave it asks for what
    // it asked for then.
    if (window->property(kFittedProperty).toSize() != asked)
        window->setProperty(kAskedProperty, asked);
    const bool mayScroll =
        !window->property(kScalesProperty).toBool() && !window->property(kScrolledProperty).toBool();
    const QList<QPointer<QWidget>> whole = mayScroll ? WholeWidgets(window) : QList<QPointer<QWidget>>();
    FitOnScreen(window);
    if (mayScroll && (LargerThanRoom(window) || AnyCut(whole, window))) {
        const QSize design = window->property(kAskedProperty).toSize();
        window->resize(design);
        if (QLayout* layout = window->layout())
            layout->activate();
        if (DesignInScrollArea(window)) {
            // Room for the scroll bar across the side that scrolls, where
            // the screen has it.
            const QSize most = ScreenRoom(window).size().shrunkBy(WindowFrame(window));
            const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
            QSize wider = design;
            if (design.height() > most.height())
                wider.rwidth() += bar;
            if (design.width() > most.width())
                wider.rheight() += bar;
            window->resize(wider);
            FitOnScreen(window);
        }
    }
    const QSize designed = window->property(kAskedProperty).toSize();
    window->setProperty(kFittedProperty, window->size() != designed ? QVariant(window->size()) : QVariant());
}

bool DesignInScrollArea(QWidget* window)
{
    if (!window || window->property(kScrolledProperty).toBool())
        return false;
    QScrollArea* area = nullptr;
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        QWidget* content = main->centralWidget();
        if (!content)
            return false;
        const QSize design = content->size();
        main->takeCentralWidget();
        content->setMinimumSize(design.expandedTo(content->minimumSize()));
        area = ScrollWhenSmall(content, main);
        main->setCentralWidget(area);
    } else {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("DesignContent"));
        const QSize design = window->size();
        if (QLayout* layout = window->layout()) {
            content->setLayout(layout); // its widgets come along
        } else {
            for (QObject* child : window->children()) {
                auto* w = qobject_cast<QWidget*>(child);
                if (!w || w->isWindow())
                    continue;
                const bool shown = !w->isHidden();
                const QRect place = w->geometry();
                w->setParent(content);
                w->setGeometry(place);
                w->setVisible(shown);
            }
        }
        content->setMinimumSize(design);
        content->resize(design);
        area = ScrollWhenSmall(content, window);
        auto* column = new QVBoxLayout(window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(area);
    }
    window->setProperty(kScrolledProperty, true);
    if (window->isVisible())
        area->show();
    if (QLayout* layout = window->layout())
        layout->activate();
    return true;
}

void SetScalesToItsScreen(QWidget* window) { window->setProperty(kScalesProperty, true); }

QSize DesignSize(const QWidget* window)
{
    const QVariant asked = window->property(kAskedProperty);
    return asked.isValid() ? asked.toSize() : window->size();
}

void ForgetDesignSize(QWidget* window)
{
    window->setProperty(kAskedProperty, QVariant());
    window->setProperty(kFittedProperty, QVariant());
}

QSize SizeToRemember(const QWidget* window)
{
    const QVariant fitted = window->property(kFittedProperty);
    if (fitted.isValid() && fitted.toSize() == window->size())
        return DesignSize(window);
    return window->size();
}

} // namespace rudivi::forms
