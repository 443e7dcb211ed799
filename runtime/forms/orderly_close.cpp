#include "runtime/forms/orderly_close.h"

#include "runtime/os/close_request.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace rudivi::forms {

namespace {

struct TCloseState {
    std::function<void()> closeStep;
    bool requested = false;
    bool mainLoopEnded = false;
};

TCloseState& State()
{
    static TCloseState state;
    return state;
}

void CloseWindow(QWidget* window)
{
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

// Menus first, then modal windows from the top; a window that stays open
// (its close refused) is left, so this always ends.
void CloseMenusAndModals()
{
    for (int i = 0; i < 32; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
    for (int i = 0; i < 32; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        CloseWindow(modal);
        if (QApplication::activeModalWidget() == modal)
            break;
    }
}

// After the request a modal window that opens is closed as soon as it shows.
class TModalCloser : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->isModal()) {
                QPointer<QWidget> window(widget);
                QTimer::singleShot(0, widget, [window] {
                    if (window && window->isVisible())
                        CloseWindow(window);
                });
            }
        }
        return false;
    }
};

void RequestClose()
{
    TCloseState& state = State();
    if (state.requested || state.mainLoopEnded)
        return;
    state.requested = true;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    app->installEventFilter(new TModalCloser(app));
    CloseMenusAndModals();
    if (state.closeStep)
        state.closeStep();
    else
        QApplication::closeAllWindows();
    // Every running event loop ends, nested ones too; until the main loop
    // runs, a nested loop that starts returns at once.
    QCoreApplication::exit(0);
}

// The check that the main form is gone, carried out on its deferred
// deletion: the main loop ends when the form is hidden (or was never shown).
// A check still pending when the main loop has ended is freed with the watch,
// without a deferred deletion, so it ends nothing a second time.
class TClosedCheck : public QObject {
public:
    TClosedCheck(QWidget* form, QObject* watch) : QObject(watch), FForm(form) {}

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::DeferredDelete && (!FForm || !FForm->isVisible()))
            QCoreApplication::exit(0);
        return QObject::event(event);
    }

private:
    QPointer<QWidget> FForm;
};

// The program's own close path: the main loop ends once the main form has
// closed (its close accepted), and not because some other window was the
// last one on the screen, nor because the program hid its main form.
//
// A close may first ask its question ("Сохранить?"), whose dialog runs an
// event loop of its own inside the close, and the form hides only after the
// answer, when the close is accepted. So the check runs when the close has
// been handled whole: a deferred deletion posted during the close is carried
// out only when control is back in the loop that delivered it, never in the
// question's loop.
class TMainFormWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && watched->isWidgetType())
            (new TClosedCheck(static_cast<QWidget*>(watched), this))->deleteLater();
        return false;
    }
};

} // namespace

void InstallOrderlyClose(QApplication&)
{
    if (!os::OnCloseRequest(&RequestClose))
        std::fputs("SIGTERM: обработчик не установлен\n", stderr);
}

int RunApplication(QWidget* mainForm)
{
    TCloseState& state = State();
    TMainFormWatch watch;
    if (mainForm)
        mainForm->installEventFilter(&watch);
    const int result = state.requested ? 0 : QApplication::exec();
    if (mainForm)
        mainForm->removeEventFilter(&watch);
    state.mainLoopEnded = true;
    return result;
}

void OnCloseRequest(std::function<void()> closeStep) { State().closeStep = std::move(closeStep); }

bool CloseRequested() { return State().requested; }

} // namespace rudivi::forms
