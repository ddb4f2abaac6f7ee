#include "SkinAnimators.h"
#include <algorithm>

// ---- TSkinAnimator ----------------------------------------------------------------------------

TSkinAnimator::TSkinAnimator(void *AOwner, bool AEnabled, const TNotifyEvent &AOnRepaint)
    : Owner(AOwner), Enabled(AEnabled), OnRepaint(AOnRepaint)
{
}

TSkinAnimator::~TSkinAnimator()
{
    SetEnabled(false);
}

void TSkinAnimator::Repaint()
{
    if (Dirty && OnRepaint) OnRepaint(this);
    Dirty = false;
}

void TSkinAnimator::SetEnabled(bool Value)
{
    if (Value == Enabled) return;
    Enabled = Value;
    if (Enabled)
        Register();
    else
        Unregister();
}

void TSkinAnimator::Changed()
{
    if (Active) Dirty = true;
    if (!Registered) Repaint();
}

// No stepping thread yet: nothing to join.
void TSkinAnimator::Register() {}

void TSkinAnimator::Unregister()
{
    Registered = false;
}

// ---- TSkinFrameAnimator -----------------------------------------------------------------------

void TSkinFrameAnimator::SetState(TSkinItemState *State)
{
    if (State) {
        FrameCount = State->Animation.FrameCount;
        FrameDelay = State->Animation.FrameDelay;
        Active = FrameCount > 1;
        if (Enabled) Register();
    } else {
        Active = false;
        CurrentFrame = 0;
        FrameCount = 1;
    }
}

void TSkinFrameAnimator::SetFrame(int N)
{
    if (N == CurrentFrame || N < 0 || N >= FrameCount) return;
    CurrentFrame = N;
    Changed();
}

void TSkinFrameAnimator::Tick()
{
    if (!Active) return;
    const DWORD now = GetTickCount();
    if (now - LastTick < (DWORD)std::max(FrameDelay, 0)) return;
    LastTick = now;
    SetFrame(CurrentFrame + 1 >= FrameCount ? 0 : CurrentFrame + 1);
}

void TSkinFrameAnimator::Stop()
{
    inherited::Stop();
    Dirty = false;
    CurrentFrame = 0;
}

// ---- TControlSkinFrameAnimator ----------------------------------------------------------------

void TControlSkinFrameAnimator::Repaint()
{
    if (Control && Dirty)
        Control->Invalidate();
    else
        inherited::Repaint();
}
