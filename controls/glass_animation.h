#pragma once
// The frame animations of the glass button, without widgets: which frame an
// action jumps to, which frame it runs to, and in which direction it steps.
// Frame numbers start at 1; 0 means "not used".

namespace rudivi::controls {

enum class TAction { aUp, aDown, aEnter, aExit, aEnabled, aDisabled, aNone };

struct TGlassFrames {
    int FrameEnabled = 0;
    int FrameDisabled = 0;
    int FrameUp = 0;
    int FrameDown = 0;
    int FrameEnter = 0;
    int FrameExit = 0;
};

// The two frames an action runs between: from its start to its target.
struct TFramePair {
    int from = 0;
    int to = 0;
    // Both set and different: the action can run.
    bool Runs() const { return from != 0 && to != 0 && from != to; }
    // +1 when the target is the larger of the two, else -1.
    int Step() const { return to > from ? 1 : -1; }
};

inline TFramePair ActionFrames(const TGlassFrames& f, TAction action)
{
    switch (action) {
    case TAction::aDown:
        return {f.FrameUp, f.FrameDown};
    case TAction::aUp:
        return {f.FrameDown, f.FrameUp};
    case TAction::aEnter:
        return {f.FrameExit, f.FrameEnter};
    case TAction::aExit:
        return {f.FrameEnter, f.FrameExit};
    case TAction::aEnabled:
        return {f.FrameDisabled, f.FrameEnabled};
    case TAction::aDisabled:
        return {f.FrameEnabled, f.FrameDisabled};
    case TAction::aNone:
        break;
    }
    return {};
}

} // namespace rudivi::controls
