/*
 * Adds button behaviour to the glass map by playing frame animations. Mouse, hover and enable
 * changes each call Start, which looks up the action's frame pair, jumps to its start frame and
 * starts the timer. Each tick of TimerTimer moves one frame towards the target, and Stop ends the
 * action once the target is reached or cannot be reached. FDown holds the pressed state. For a
 * nonzero FGroupIndex, releasing an up button keeps it down and sets the same-index siblings up.
 * FLoading blocks enable animations until Loaded runs, and the user callbacks run after the
 * button's own handling.
 */
#include "controls/forms/glass_btn.h"

#include <QEnterEvent>
#include <QMouseEvent>

namespace rudivi::controls {

TGlassBtnA::TGlassBtnA(QWidget* parent) : TCustomGlassMapA(parent)
{
    // The timer starts at FDelay, which defaults to 50 ms; SetDelay keeps the field and the
    // interval equal.
    FTimer.setInterval(FDelay);
    connect(&FTimer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

QString TGlassBtnA::GetVersion() const
{
    return QStringLiteral("GlassBtnA 1.4");
}

void TGlassBtnA::SetDelay(int value)
{
    FDelay = value;
    FTimer.setInterval(value);
}

void TGlassBtnA::Loaded()
{
    FLoading = false;
    // A value of 0 keeps the current frame, and SetFrame also ignores numbers outside the set.
    const int frame = isEnabled() ? FFrames.FrameEnabled : FFrames.FrameDisabled;
    if (frame != 0)
        SetFrame(frame);
}

// ---- animations -----------------------------------------------------------------

void TGlassBtnA::Start(TAction action)
{
    const TFramePair frames = ActionFrames(FFrames, action);
    if (!frames.Runs())
        return;
    // Starting replaces any running action; an action whose pair does not run leaves the running
    // one alone.
    FAction = action;
    FrameIndex(frames.from);
    FTimer.start();
}

void TGlassBtnA::Stop()
{
    FTimer.stop();
    FAction = TAction::aNone;
}

void TGlassBtnA::TimerTimer()
{
    if (FAction == TAction::aNone)
        return;
    // The pair is looked up again on each tick, so frame properties changed mid-animation take
    // effect at once.
    const TFramePair frames = ActionFrames(FFrames, FAction);
    // A target the set does not have would never be reached.
    if (!HasSet() || frames.to < 1 || frames.to > FrameCount()) {
        Stop();
        return;
    }
    // NextFrame wraps, so a forward step from 8 to 2 in a 10-frame set goes 9, 10, 1, 2.
    if (Frame() != frames.to) {
        if (frames.Step() > 0)
            NextFrame();
        else
            BackFrame();
    }
    // The check runs after the move, so the timer stops on the same tick that reaches the target.
    if (Frame() == frames.to)
        Stop();
}

void TGlassBtnA::SetDown(bool value)
{
    // An unchanged value returns here, so setting an up sibling up again plays nothing.
    if (value == FDown)
        return;
    FDown = value;
    Start(value ? TAction::aDown : TAction::aUp);
}

// ---- mouse, hover, enabling --------------------------------------------------------

void TGlassBtnA::mousePressEvent(QMouseEvent* event)
{
    IsClick = false;
    // Pressing a button that is already down plays no animation.
    if (event->button() == Qt::LeftButton && !FDown)
        Start(TAction::aDown);
    if (OnMouseDown)
        OnMouseDown(this, event);
}

void TGlassBtnA::mouseReleaseEvent(QMouseEvent* event)
{
    // A click is the left button pressed and released inside the control.
    IsClick = event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        // A grouped button that was up stays on its down frame, and this runs before the group is
        // released.
        if (FGroupIndex != 0 && !FDown) {
            FDown = true; // stays on its pressed frame
            ReleaseGroup();
        } else if (FGroupIndex == 0 || FAllowAllUp) {
            FDown = false;
            Start(TAction::aUp);
        }
    }
    if (IsClick && OnClick)
        OnClick(this);
    if (OnMouseUp)
        OnMouseUp(this, event);
}

void TGlassBtnA::ReleaseGroup()
{
    if (!parentWidget())
        return;
    // Only direct children of the same parent form a group, so buttons nested deeper are not
    // released.
    const auto siblings = parentWidget()->findChildren<TGlassBtnA*>(Qt::FindDirectChildrenOnly);
    for (TGlassBtnA* other : siblings)
        if (other != this && other->FGroupIndex == FGroupIndex)
            other->SetDown(false);
}

void TGlassBtnA::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (OnDblClick)
        OnDblClick(this);
    TCustomGlassMapA::mouseDoubleClickEvent(event);
}

void TGlassBtnA::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove)
        OnMouseMove(this, event);
}

void TGlassBtnA::enterEvent(QEnterEvent* event)
{
    // Hovering animates only an enabled button, while leaving always plays the exit animation.
    if (isEnabled())
        Start(TAction::aEnter);
    if (OnMouseEnter)
        OnMouseEnter(this);
    TCustomGlassMapA::enterEvent(event);
}

void TGlassBtnA::leaveEvent(QEvent* event)
{
    Start(TAction::aExit);
    if (OnMouseLeave)
        OnMouseLeave(this);
    TCustomGlassMapA::leaveEvent(event);
}

void TGlassBtnA::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !FLoading)
        Start(isEnabled() ? TAction::aEnabled : TAction::aDisabled);
    TCustomGlassMapA::changeEvent(event);
}

} // namespace rudivi::controls
