#pragma once
// The orderly end on a request from outside (SIGTERM: a shutdown of the
// computer, the Server closing a service, a test): the same end as the
// program's own close, whatever the program is doing when the request comes.
// InitApplication installs it, so it holds from the program's first moment.
//
// On the request, on the main thread:
// 1. every open menu and modal window is closed as Esc would close it (a
//    question answers its escape button, a print preview or the lost-
//    connection dialog returns as cancelled), and so is any modal window
//    that opens later; questions asked from then on are not shown and get
//    the same answer;
// 2. the program's close step runs (by default every window is closed);
// 3. every event loop ends, also when a window refused to close; when the
//    request came before the main loop began, RunApplication returns at once;
//    so the main block goes on with its stop routine: bounds written,
//    "Остановка модуля".
#include <functional>

class QApplication;
class QWidget;

namespace rudivi::forms {

void InstallOrderlyClose(QApplication& app);

// The program's own close step (its main window's close), replacing the
// default; call it once the step can run.
void OnCloseRequest(std::function<void()> closeStep);

// The main event loop (QApplication::exec), or 0 at once when the request
// came before it. The loop ends when mainForm closes (a close it accepts),
// by an exit, or on the request; never because the last visible window was
// hidden or a dialog closed (InitApplication turns Qt's quit on the last
// closed window off). The tray services pass no form.
int RunApplication(QWidget* mainForm);

// True once the request came.
bool CloseRequested();

} // namespace rudivi::forms
