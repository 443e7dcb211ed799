#pragma once
// How the desks' glass buttons are set up: which image set, the frames their
// animations run between, the animation step, the nine-slice margins, the
// background and the caption's colours. One place for the Operator's and
// Member's buttons, so that every button of a desk presses alike.
#include <QColor>
#include <QString>

namespace rudivi::controls {

class TGlassBtnA;

struct TGlassStyle {
    QString set;           // a form's "Size" property shipped as a Qt resource
    int frameUp = 1;       // the raised face
    int frameDown = 5;     // the pressed face: darker, the caption 4 pixels further right and down
    // The face does not change with enabling; a disabled button's caption greys.
    int frameEnabled = 1;
    int frameDisabled = 1;
    int delay = 20;        // ms per animation step
    int marginHorz = 16;
    int marginVert = 12;
    bool disableCapture = true;
    QColor caption = Qt::white;
    QColor disabledCaption = QColor(0xA8, 0xB4, 0xC8);
};

// The Operator's mode and preset buttons (delay 20) and "Старт", "Стоп" (30):
// the 160 x 60 set, margins 16 and 12.
TGlassStyle OperatorButtonStyle(int delay);
// The Operator's small buttons: the 40 x 30 set, margins 12 and 12.
TGlassStyle OperatorSmallButtonStyle();
// Member's buttons: its 160 x 60 set, delay 30, margins 16 and 12.
TGlassStyle MemberButtonStyle();

// Loads the style's set into the button and gives it the style's frames,
// delay, margins, background and caption colours; then the button counts as
// built (TGlassBtnA::Loaded). False when the set could not be loaded (the
// button was told "Invalid format" and shows only its caption).
bool ApplyGlassStyle(TGlassBtnA& button, const TGlassStyle& style);

} // namespace rudivi::controls
