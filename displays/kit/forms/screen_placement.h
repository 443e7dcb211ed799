#pragma once
// Placing the displays' windows on their monitors.
#include <functional>

class QWidget;

namespace rudivi::displays::forms {

// A borderless window covering monitor n (nothing changes when there is no
// such monitor); false then.
bool PlaceFullScreen(QWidget* window, int monitor);

// Fits a window to monitor n, its design being the size it asked for
// (rudivi::forms::DesignSize: its present size unless the screen fit cut it
// at its showing): the window takes
// the monitor's bounds (a window with a title bar: the room the monitor
// leaves beside its task bars, with its frame inside it), each control placed directly on it has its left and
// right edges scaled by the width ratio and its top and bottom by the height
// ratio (rounded); list boxes, labels, buttons, spin boxes and status bars
// get font size x width ratio (a desk status bar then takes the height its
// font needs, above its scaled bottom edge); no control is left outside the
// client area. The window is marked as one that scales to its screen.
// Returns the smaller ratio; 1 when there is no such monitor.
double ScaleToMonitor(QWidget* window, int monitor);

// The same, with a program's own kinds of control: after its bounds are
// scaled each control goes to `scaler` (width ratio, height ratio), which
// returns true when it did the rest itself.
using TControlScaler = std::function<bool(QWidget* control, double rx, double ry)>;
double ScaleToMonitor(QWidget* window, int monitor, const TControlScaler& scaler);
// A control's font size x factor, rounded half to even.
void ScaleFont(QWidget* control, double factor);

} // namespace rudivi::displays::forms

namespace rudivi::displays::forms {

// The small lost-connection dialog of a full-screen display: the window's
// colour, shown 4 pixels from the top and right edges of the window's
// monitor.
void ShowAtTopRight(QWidget* dialog, const QWidget* window);

} // namespace rudivi::displays::forms
