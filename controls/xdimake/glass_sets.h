#pragma once
// The glass button sets the build makes with xdimake and ships as Qt
// resources, each in the form's "Size" shape (an int32 length, then the set):
// 5 frames from the raised button (1) to the pressed one (5).
#include <QString>

namespace rudivi::controls {

// 160 x 60 pixels: the Operator's mode, preset, "Старт" and "Стоп" buttons.
QString OperatorGlassSet();
// 40 x 30 pixels: the Operator's small buttons (toggles, titles, sound checks).
QString OperatorSmallGlassSet();
// 160 x 60 pixels: Member's buttons.
QString MemberGlassSet();

} // namespace rudivi::controls
