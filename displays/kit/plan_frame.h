#pragma once
// The rounded frame that Chairman and Hall draw around the hall's seats.
#include "runtime/hallplan.h"

#include <QColor>

class QPainter;

namespace rudivi::displays {

inline constexpr int kPlanFrameCorner = 20; // the corner's full size

// The hall rectangle of the plan, converted to screen, drawn as the
// platform's rounded rectangle: a 1-pixel outline from left to right - 1 and
// from top to bottom - 1, so a paint box as wide as the hall at its scale
// holds the whole frame. Nothing when the plan has no hall rectangle.
void DrawPlanFrame(QPainter& painter, const THallPlan& plan, const QColor& color);

} // namespace rudivi::displays
