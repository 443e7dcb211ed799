#pragma once
// The glass button sets the build makes with xdimake and ships as Qt
// resources, each in the form's "Size" shape (an int32 length, then the set):
// 160 x 60 pixels, 5 frames, each darker than the one before.
#include <QString>

namespace rudivi::controls {

QString OperatorGlassSet();
QString MemberGlassSet();

} // namespace rudivi::controls
