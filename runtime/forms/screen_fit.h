#pragma once
// Windows fit the screen they open on, and stand above the window they
// belong to. A window whose designed or remembered
// size is larger than the room its screen has takes that room; where the
// designed minimum is larger than the screen, the minimum gives way too, down
// to what the window's own controls need, and a window whose controls need
// more keeps them reachable in a scroll area. A window whose design the
// screen cannot hold without cutting controls off keeps its design and shows
// it in a scroll area inside the room (DesignInScrollArea); a window that
// scales its design to its monitor is left to that. On a screen large enough
// the designed size holds.
#include <QMargins>
#include <QPoint>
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
// larger than the room is cut to it, and a window the program placed has its
// frame (title bar and borders) put at that place, moved inside the room
// where it would stand partly off it. A window the program did not place is
// left to the window manager.
void FitOnScreen(QWidget* window);

// Where a window's frame stands: the platform's once the window was shown,
// else the place the program gave it ([Main] Bounds, a form's designed
// Left/Top), which is the frame's.
QPoint FramePosition(const QWidget* window);

// Puts the window's frame corner at framePosition (its client area comes
// below the title bar and inside the borders).
void PlaceFrame(QWidget* window, const QPoint& framePosition);

// The window a window belongs to: the one BelongTo named, else its parent's
// window; a modal, dialog, tool or stay-on-top window that names none belongs
// to the modal or active window in front of it. nullptr for a main window.
QWidget* OwnerOf(const QWidget* window);

// The window in front of the user: the modal window, else the active one,
// else the program's only shown main window; nullptr when there is none. A
// question belongs to it.
QWidget* FrontWindow();

// Names the window that window belongs to: when shown it is transient for
// owner's window, so a window manager keeps it above the owner, also above a
// borderless window that fills its monitor, and with it on its desktop.
void BelongTo(QWidget* window, QWidget* owner);

// Makes a shown window transient for OwnerOf(window); nothing for a window
// that belongs to none.
void KeepAboveOwner(QWidget* window);

// Every window and dialog of the application is fitted so when it is shown,
// and kept above its owner; pop-ups, hints and windows in full-screen or
// maximised state are left to the platform. InitApplication installs it.
void InstallScreenFit(QApplication& app);

// A borderless scroll area around content, which resizes with it: scroll
// bars appear only when the area is smaller than content's own minimum.
QScrollArea* ScrollWhenSmall(QWidget* content, QWidget* parent = nullptr);

// Fits a window when it is shown, as the application's filter does: its size
// is kept as the size it asked for, it is fitted (FitOnScreen), and when the
// window still stands larger than the room, or a control that was whole at
// the asked size has been cut, it takes the asked size again, its content is
// put in a scroll area at that size (DesignInScrollArea) and it is fitted
// once more. Windows that scale to their screen are only fitted.
void FitDesignOnScreen(QWidget* window);

// Keeps a window's design in a scroll area: the central widget of a main
// window (menu and status bar stay outside), else everything the window
// holds, goes into a ScrollWhenSmall area that fills the window, with its
// present size as its minimum. Done once; true when it was done now.
bool DesignInScrollArea(QWidget* window);

// The window fits its screen by scaling its design (the displays'
// ScaleToMonitor, the borderless full-screen windows): it is never put in a
// scroll area.
void SetScalesToItsScreen(QWidget* window);

// The size the window asked for when it was last fitted at its showing (its
// design, or [Main] Bounds), which the fit may have cut; its size when it
// was never fitted. ForgetDesignSize makes its present size the design (a
// window scaled to its monitor).
QSize DesignSize(const QWidget* window);
void ForgetDesignSize(QWidget* window);

// The size [Main] Bounds keeps: while the window has the size the fit cut it
// to, the size it asked for, so that a start on a larger screen gets the
// design again; else its size.
QSize SizeToRemember(const QWidget* window);

} // namespace rudivi::forms
