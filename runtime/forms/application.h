#pragma once
// Step 2 of the main block: the application settings of the program table.
#include "runtime/program.h"

class QApplication;
class QPoint;
class QString;
class QWidget;

namespace rudivi::forms {

// Names the application (its ProgramTitle), makes Qt speak Russian
// (InstallRussianLanguage; a missing catalogue is told on stderr), fits every
// window to its screen when it is shown (InstallScreenFit), ends the program
// in order on SIGTERM (InstallOrderlyClose), and gives the Operator, Agenda and
// Call their hint timing (200 ms before a hint shows, 20 ms between hints,
// 15000 ms before a hint hides) and hint colour $00E9FCFC.
void InitApplication(QApplication& app, TProgram program);

// The application's title: "Rudivi - Padmux" and "Rudivi - Relayon" for the
// tray services, the program's name otherwise; the caption of a question
// box that has none and the tray icon's text. It is not Qt's application
// display name, which the X11 platform would append to every window's
// caption (" — Operator" after "Оператор (v1.0.0.0)").
QString ProgramTitle();

// The hint timing and colour those three programs set.
inline constexpr int kHintPause = 200;
inline constexpr int kHintShortPause = 20;
inline constexpr int kHintHidePause = 15000;
inline constexpr unsigned kHintColor = 0x00E9FCFC;

// How long a hint of this application stays before it hides; 0 when the
// program sets no hint timing (Qt's own then, which grows with the text).
// Qt has no application-wide setting for it: InitApplication installs a
// filter that shows every widget's own hint for this time, and hints that a
// program shows itself go through ShowHint.
int HintHidePause();

// Shows text as the hint of widget at a global point for the application's
// hide pause (a widget's own tool-tip duration wins).
void ShowHint(const QPoint& globalPos, const QString& text, QWidget* widget);

} // namespace rudivi::forms
