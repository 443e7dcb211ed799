#pragma once
// The hidden main form both tray services (Padmux and Relayon) share: a
// window that is never shown and whose caption is what the Server looks for
// (held as a caption lock with the process id), a tray icon with its balloon
// where the desktop has a tray (none headless, and that is no failure), the
// pop-up menu that starts with Status1 and ends with "О программе" and
// "Остановить", and one orderly close for "Остановить" and for SIGTERM.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>
#include <memory>

#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/os/lock_file.h"
#include "runtime/program.h"

namespace rudivi::services {

class TTrayServiceForm : public QWidget {
    Q_OBJECT
public:
    TTrayServiceForm(TProgram program, const QString& caption);
    ~TTrayServiceForm() override;

    // Items between Status1 and the About item, in order (a null pointer
    // adds a separator); add them before ShowTray.
    void AddMenuItem(QAction* item);
    // Status1 caption := text; shows the tray icon and the balloon
    // "Rudivi - <name>" with that text for 3000 ms.
    void ShowTray(const QString& statusText);
    // The orderly close: runs the program's own shutdown once, then ends the
    // message loop. "Остановить" and SIGTERM both come here.
    void CloseService();
    void SetShutdown(std::function<void()> shutdown) { FShutdown = std::move(shutdown); }
    // A mouse button released on the tray icon: the right one brings the
    // hidden form forward first (it becomes the application's active window,
    // still unshown, so the menu belongs to the foreground) and then opens
    // PopupMenu at the mouse position.
    void TrayIcon1MouseUp(Qt::MouseButton button);

    QAction* Status1;
    QAction* miabout;
    QAction* miclose;
    QMenu* PopupMenu;
    QSystemTrayIcon* TrayIcon1 = nullptr;

private:
    void TrayIcon1Activated(QSystemTrayIcon::ActivationReason reason);

    TProgram FProgram;
    std::unique_ptr<os::LockFile> FCaptionLock;
    std::function<void()> FShutdown;
    bool FClosed = false;
};

// The main block every tray service shares: the single-instance check (a
// second copy ends at once, before any window or icon), the application with
// its title ("Rudivi - " + name), the questions interface, the hidden form
// TForm and its FormCreate, the message loop.
template <typename TForm>
int RunTrayService(int argc, char** argv, TProgram program)
{
    if (AlreadyRunning(program) != 0)
        return 0;
    QApplication app(argc, argv);
    forms::InitApplication(app, program);
    QApplication::setQuitOnLastWindowClosed(false);
    forms::InstallQuestions(QApplication::arguments());
    int result = 1;
    {
        TForm form;
        if (form.FormCreate())
            result = forms::RunApplication(nullptr);
    }
    ReleaseProgramLocks();
    return result;
}

} // namespace rudivi::services
