#pragma once
// What the displays make of "LOADPLAN"'s and the photo verbs' answers: the
// plan text into the seat table, picture bytes into an image.
#include "runtime/hallplan.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace rudivi::displays {

// The hall plan text (a settings text) into the plan's seat table. A text
// whose numbers do not convert leaves the table empty and is logged; false
// then.
bool LoadPlanText(THallPlan& plan, const QString& text);

// A picture from its bytes (BMP, PNG or JPEG by the first bytes); a null
// image when they are of another kind or do not decode.
QImage DecodePicture(const QByteArray& bytes);

} // namespace rudivi::displays
