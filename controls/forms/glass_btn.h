#pragma once
// TGlassBtnA: the glass map as a button. Pressing, releasing, hovering and
// enabling play short frame animations, one frame per timer tick; buttons of
// one parent with the same GroupIndex act as radio buttons.
#include "controls/forms/glass_map.h"
#include "controls/glass_animation.h"

#include <QTimer>

#include <functional>

class QMouseEvent;

namespace rudivi::controls {

class TGlassBtnA : public TCustomGlassMapA {
    Q_OBJECT
public:
    using TMouseEvent = std::function<void(TGlassBtnA*, QMouseEvent*)>;

    explicit TGlassBtnA(QWidget* parent = nullptr);

    QString GetVersion() const override;

    int Delay() const { return FDelay; }
    void SetDelay(int value);
    int FrameEnabled() const { return FFrames.FrameEnabled; }
    void SetFrameEnabled(int value) { FFrames.FrameEnabled = value; }
    int FrameDisabled() const { return FFrames.FrameDisabled; }
    void SetFrameDisabled(int value) { FFrames.FrameDisabled = value; }
    int FrameUp() const { return FFrames.FrameUp; }
    void SetFrameUp(int value) { FFrames.FrameUp = value; }
    int FrameDown() const { return FFrames.FrameDown; }
    void SetFrameDown(int value) { FFrames.FrameDown = value; }
    int FrameEnter() const { return FFrames.FrameEnter; }
    void SetFrameEnter(int value) { FFrames.FrameEnter = value; }
    int FrameExit() const { return FFrames.FrameExit; }
    void SetFrameExit(int value) { FFrames.FrameExit = value; }
    bool EmptyLine() const { return FEmptyLine; }
    void SetEmptyLine(bool value) { FEmptyLine = value; }
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value) { FAllowAllUp = value; }
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value) { FGroupIndex = value; }
    bool Down() const { return FDown; }
    void SetDown(bool value);
    TAction Action() const { return FAction; }
    bool TimerActive() const { return FTimer.isActive(); }

    // The form calls this once it has built the control: the frame becomes
    // FrameEnabled (enabled) or FrameDisabled (disabled), and enabling plays
    // its animation from then on.
    void Loaded();

    // The timer's handler: one frame towards the running action's target.
    virtual void TimerTimer();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseMove;
    TMouseEvent OnMouseUp;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Start(TAction action);
    void Stop();
    void ReleaseGroup();

    int FDelay = 50;
    QTimer FTimer;
    TGlassFrames FFrames;
    TAction FAction = TAction::aNone;
    bool FEmptyLine = false;
    int FGroupIndex = 0;
    bool FDown = false;
    bool FAllowAllUp = false;
    bool IsClick = false;
    bool FLoading = true;
};

} // namespace rudivi::controls
