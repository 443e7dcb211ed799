#pragma once
// Main-form handlers that several programs share.
#include "runtime/program.h"

class QWidget;

namespace rudivi::forms {

// StatusBar1DblClick: asks "Завершить работу?" (Yes, Cancel) and closes the
// main form on Yes.
void AskToClose(QWidget* form);

// Window drag from a panel or status bar on the left button: the borderless
// window follows the mouse.
void DragWindow(QWidget* form);

// miaboutClick / TrayIcon1DblClick of the tray services: the information box
// "Rudivi - " + name, a line feed, "V" + file version and a line feed.
QString AboutText(TProgram program);
void ShowAbout(TProgram program);

// Shows the file version where the program table says: the caption gets
// " (v" + version + ")"; for a status panel the text "v" + version is returned
// for the caller's panel. Empty when nothing goes into a panel.
QString ShowVersion(QWidget* form, TProgram program);

} // namespace rudivi::forms
