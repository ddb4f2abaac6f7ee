// Skin animators: a frame animator follows the state a control draws and steps through the
// frames of its strip. The stepping thread joins with the state painting; until then an
// animator changes frames only when told (SetFrame, Tick).
#pragma once
#include "SkinItems.h"

class TSkinAnimator : public TObject {
    VCL_CLASS(TSkinAnimator, TObject)
public:
    TSkinAnimator(void *AOwner = nullptr, bool AEnabled = false, const TNotifyEvent &AOnRepaint = TNotifyEvent());
    ~TSkinAnimator() override;
    // Main thread: when Dirty, OnRepaint; then Dirty is cleared.
    virtual void Repaint();
    // Animation thread: one step when due.
    virtual void Tick() {}
    virtual void Stop() { Active = false; }
    void SetEnabled(bool Value);
    // Marks a running animation dirty and repaints at once while no thread steps it.
    void Changed();

    void *Owner;
    bool Enabled;
    bool Registered = false;
    TNotifyEvent OnRepaint;
    bool Active = false;
    bool Dirty = false;

protected:
    virtual void Register();
    virtual void Unregister();
};

class TSkinFrameAnimator : public TSkinAnimator {
    VCL_CLASS(TSkinFrameAnimator, TSkinAnimator)
public:
    using TSkinAnimator::TSkinAnimator;
    // Frame count and delay from the state's strip (the current frame is kept); nullptr stops.
    void SetState(TSkinItemState *State);
    // A frame inside the strip that differs from the current one becomes current.
    void SetFrame(int N);
    void Tick() override;
    void Stop() override;

    int CurrentFrame = 0;
    int FrameDelay = 10;
    DWORD LastTick = 0;
    int FrameCount = 1;
};

// The frame animator of a control: repaints by invalidating the control.
class TControlSkinFrameAnimator : public TSkinFrameAnimator {
    VCL_CLASS(TControlSkinFrameAnimator, TSkinFrameAnimator)
public:
    explicit TControlSkinFrameAnimator(TControl *AControl = nullptr, bool Animate = false)
        : TSkinFrameAnimator(AControl, Animate), Control(AControl) {}
    void Repaint() override;

    TControl *Control;
};
