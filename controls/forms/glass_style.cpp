/*
 * Builds the desks' glass button styles and applies one to a button. Each style function starts
 * from TGlassStyle's defaults and changes only the set and the fields it names. ApplyGlassStyle
 * copies every field onto the button and ends with Loaded.
 */
#include "controls/forms/glass_style.h"

#include "controls/forms/glass_btn.h"
#include "controls/xdimake/glass_sets.h"

#include <QPalette>

namespace rudivi::controls {

TGlassStyle OperatorButtonStyle(int delay)
{
    TGlassStyle style;
    style.set = OperatorGlassSet();
    style.delay = delay;
    return style;
}

TGlassStyle OperatorSmallButtonStyle()
{
    TGlassStyle style;
    style.set = OperatorSmallGlassSet();
    style.marginHorz = 12;
    style.marginVert = 12;
    return style;
}

TGlassStyle MemberButtonStyle()
{
    TGlassStyle style;
    style.set = MemberGlassSet();
    style.delay = 30;
    return style;
}

bool ApplyGlassStyle(TGlassBtnA& button, const TGlassStyle& style)
{
    button.SetMarginHorz(style.marginHorz);
    button.SetMarginVert(style.marginVert);
    // A failed load does not stop the rest: frames, delay, capture and colours are still applied,
    // and only the return value tells of it.
    const bool loaded = button.LoadFromResource(style.set);
    button.SetFrameUp(style.frameUp);
    button.SetFrameDown(style.frameDown);
    button.SetFrameEnabled(style.frameEnabled);
    button.SetFrameDisabled(style.frameDisabled);
    button.SetDelay(style.delay);
    button.SetDisableCapture(style.disableCapture);
    QPalette palette = button.palette();
    // Active and Inactive share the caption colour and only Disabled gets the greyer one, so the
    // caption greys just when the button is disabled.
    palette.setColor(QPalette::Active, QPalette::WindowText, style.caption);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, style.caption);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, style.disabledCaption);
    button.setPalette(palette);
    button.Loaded();
    return loaded;
}

} // namespace rudivi::controls
