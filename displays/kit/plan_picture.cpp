/*
 * Turns pushed plan text into a plan's seat table and pushed bytes into an image; a plan that
 * fails to read is logged and reset so that no seats remain from it or from an earlier plan.
 */
#include "displays/kit/plan_picture.h"

#include "runtime/datetime_format.h"
#include "runtime/myinifiles.h"
#include "runtime/runlog.h"

#include <QBuffer>
#include <QRegularExpression>

#include <climits>

namespace rudivi::displays {

bool LoadPlanText(THallPlan& plan, const QString& text)
{
    const QString problem = plan.LoadHallText(text);
    if (problem.isEmpty())
        return true;
    WriteLog(QStringLiteral("План зала не прочитан: ") + problem);
    // Seats and bounds are both reset, which the tests see as SeatCount 0 and HallBoundsEmpty even
    // after a good plan was loaded first.
    plan.SeatCount = 0;
    plan.HallBounds = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    return false;
}

QImage DecodePicture(const QByteArray& bytes)
{
    // QBuffer needs a non-const byte array, so it reads a local copy of the caller's bytes.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImage picture;
    if (!LoadGraphicFromStream(picture, buffer))
        return {};
    return picture;
}

} // namespace rudivi::displays
