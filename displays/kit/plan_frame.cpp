#include "displays/kit/plan_frame.h"

#include <QPainter>

namespace rudivi::displays {

void DrawPlanFrame(QPainter& painter, const THallPlan& plan, const QColor& color)
{
    const QRect frame = plan.PlanRectToScreen(plan.HallBounds);
    if (frame.isNull())
        return;
    painter.save();
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel pen outlines a QRect one pixel past its right and bottom.
    painter.drawRoundedRect(QRect(frame.topLeft(), frame.size() - QSize(2, 2)), kPlanFrameCorner / 2.0,
                            kPlanFrameCorner / 2.0);
    painter.restore();
}

} // namespace rudivi::displays
