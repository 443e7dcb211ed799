#pragma once
// Windows fit the screen they open on. A window whose designed or remembered
// size is larger than the room its screen has takes that room; where the
// designed minimum is larger than the screen, the minimum gives way too, down
// to what the window's own controls need, and a window whose controls need
// more keeps them reachable in a scroll area. On a screen large enough the
// designed size holds.
#include <QMargins>
#include <QRect>

class QApplication;
class QScreen;
class QScrollArea;
class QWidget;

namespace rudivi::forms {

// The screen a window opens on: the one under the centre of its frame, else
// the one it is associated with.
QScreen* OpeningScreen(const QWidget* window);

// The room a window may take on that screen: the screen's available geometry
// (less the task bars), or its whole geometry for a borderless window.
QRect ScreenRoom(const QWidget* window);

// The window's frame (title bar and borders) as the platform knows it, or as
// a window manager will add it when the window was never shown.
QMargins WindowFrame(const QWidget* window);

// Fits a top-level window with its frame into ScreenRoom: a minimum larger
// than the room is lowered to it (never below what its layout needs), a size
// larger than the room is cut to it, and a window placed partly off the
// screen is moved inside. A window that fits is left as it is.
void FitOnScreen(QWidget* window);

// Every window and dialog of the application is fitted so when it is shown;
// pop-ups, hints and windows in full-screen or maximised state are left to
// the platform. InitApplication installs it.
void InstallScreenFit(QApplication& app);

// A borderless scroll area around content, which resizes with it: scroll
// bars appear only when the area is smaller than content's own minimum.
QScrollArea* ScrollWhenSmall(QWidget* content, QWidget* parent = nullptr);

} // namespace rudivi::forms
