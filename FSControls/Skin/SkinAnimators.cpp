/*
 * Runs skin animations on one shared worker thread. When an animation starts, the animator
 * registers from the main thread; EnsureThread creates or replaces the thread, and the thread's
 * list holds the animator without owning it. Each pass ticks every listed animator, drops those no
 * longer Active, and, when a tick marked the list, posts WM_SKINANIMATE so the application
 * window's hook repaints on the main thread. Fade animators capture each look into a bitmap
 * through a memory DC and blend the two while the steps run. When the list stays empty for the
 * idle time, the thread closes the list and ends.
 */
#include "SkinAnimators.h"
#include "AppCore.h"
#include "ColorBlend.h"
#include "Threads.h"
#include "UnitInit.h"
#include <algorithm>

TSkinAnimationSeams SkinAnimationSeams;

namespace {
std::atomic<bool> GAnimationsOn{true};
TSkinAnimatorThread *GThread = nullptr;   // owned by the main thread
// Counts only successful creations; a failed Create leaves it unchanged.
int GThreadsMade = 0;

void FreeThread()
{
    // GThread is cleared before the free, so it never points at a thread being destroyed; an
    // exception thrown while freeing is dropped.
    TSkinAnimatorThread *t = GThread;
    GThread = nullptr;
    try {
        FreeObject(t);
    } catch (...) {
    }
}

// The running thread; one that ended by itself is freed and replaced.
TSkinAnimatorThread *EnsureThread()
{
    // A thread whose list is closed refuses every Add, so it is freed (and joined) and a new one
    // is made below.
    if (GThread && GThread->Ended()) FreeThread();
    if (!GThread) {
        try {
            GThread = Create<TSkinAnimatorThread>();
            ++GThreadsMade;
        } catch (...) {
            // A failed creation leaves no thread; Register then gives up and the animator stays
            // unregistered.
            GThread = nullptr;
        }
    }
    return GThread;
}
} // namespace

DWORD SkinAnimationTicks()
{
    // Tests install TickCount to drive the step clock.
    return SkinAnimationSeams.TickCount ? SkinAnimationSeams.TickCount() : GetTickCount();
}

void SetSkinAnimationsEnabled(bool Value) { GAnimationsOn = Value; }
bool SkinAnimationsEnabled() { return GAnimationsOn; }

TSkinAnimatorThread *SkinAnimatorThread() { return GThread; }
int SkinAnimatorThreadsMade() { return GThreadsMade; }
// Freeing clears the list, which sets each animator's Registered to false and FList to null.
void StopSkinAnimation() { FreeThread(); }

// ---- TSkinAnimator ----------------------------------------------------------------------------

TSkinAnimator::TSkinAnimator(void *AOwner, bool AEnabled, const TNotifyEvent &AOnRepaint)
    : Owner(AOwner), Enabled(AEnabled), OnRepaint(AOnRepaint)
{
}

TSkinAnimator::~TSkinAnimator()
{
    // Enabled is cleared first, so a Register reached during teardown returns at once.
    Enabled = false;
    Unregister();
}

void TSkinAnimator::BeforeDestruction()
{
    // This runs before any destructor, so the animator leaves the list while the whole object
    // still exists.
    Enabled = false;
    Unregister();
    inherited::BeforeDestruction();
}

void TSkinAnimator::Repaint()
{
    if (Dirty && OnRepaint) OnRepaint(this);
    Dirty = false;
}

void TSkinAnimator::Stop()
{
    Active = false;
    Unregister();
}

void TSkinAnimator::SetEnabled(bool Value)
{
    // Enabling registers only a running animation, because Register checks Active; disabling
    // always leaves the list.
    if (Value == Enabled) return;
    Enabled = Value;
    if (Value)
        Register();
    else
        Unregister();
}

void TSkinAnimator::Changed()
{
    // Dirty is set only while Active. When registered, the list's NeedsRepaint makes the thread
    // post after its pass; otherwise the repaint happens now, but only on the main thread. On
    // another thread an unregistered animator is just marked.
    if (Active) Dirty = true;
    TSkinAniImageList *list = FList;
    if (list && Registered)
        list->NeedsRepaint = true;
    else if (IsMainThread())
        Repaint();
}

void TSkinAnimator::Register()
{
    // Only the main thread registers, so GThread is never made or replaced from the animation
    // thread.
    if (!Active || !Enabled || Registered || !SkinAnimationsEnabled() || !IsMainThread()) return;
    // A thread that decided to end takes no more animators: the second attempt makes a new one.
    for (int attempt = 0; attempt < 2 && !Registered; ++attempt) {
        TSkinAnimatorThread *thread = EnsureThread();
        if (!thread) return;
        if (SkinAnimationSeams.BeforeAdd) SkinAnimationSeams.BeforeAdd(thread);
        if (thread->Add(this)) return;
    }
}

void TSkinAnimator::Unregister()
{
    // The thread drops animators that stopped on its side; only the main thread removes.
    if (!IsMainThread()) return;
    // FList is set only while the animator is listed, so an animator that never joined does
    // nothing here.
    if (TSkinAniImageList *list = FList) list->Remove(this);
}

// ---- TSkinFrameAnimator -----------------------------------------------------------------------

void TSkinFrameAnimator::SetState(TSkinItemState *State)
{
    // A null state resets to a single frame 0 without repainting and leaves the list.
    if (!State) {
        Active = false;
        CurrentFrame = 0;
        FrameCount = 1;
        Unregister();
        return;
    }
    // A strip reporting zero or fewer frames counts as one, so Tick's modulo has a positive
    // divisor.
    FrameCount = std::max(1, State->Animation.FrameCount);
    FrameDelay = State->Animation.FrameDelay;
    const bool wasActive = Active;
    Active = FrameCount > 1;
    if (!Active) {
        Unregister();
        return;
    }
    // The frame shown when the strip starts stays for its delay.
    if (!wasActive) LastTick = SkinAnimationTicks();
    // A disabled animator keeps Active set but stays off the list until SetEnabled(true) registers
    // it.
    if (Enabled) Register();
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
    const DWORD now = SkinAnimationTicks();
    // Unsigned subtraction keeps working across the tick count's wrap: LastTick 0xFFFFFFF0 and now
    // 0x10 give 0x20, which is 32 ms. A negative delay counts as 0.
    if (now - LastTick < DWORD(std::max<int>(FrameDelay, 0))) return;
    LastTick = now;
    // Read once, so a SetState on the main thread cannot change the divisor after the check; for
    // example, frame 5 with a new strip of 3 goes to (5 + 1) % 3 = 0.
    const int count = FrameCount;
    // From a frame beyond a shorter strip (a state change kept the number) back to its start.
    if (count > 0) SetFrame((CurrentFrame + 1) % count);
}

void TSkinFrameAnimator::Stop()
{
    // The base clears Active and leaves the list; the frame then returns to 0 with no repaint
    // pending.
    inherited::Stop();
    Dirty = false;
    CurrentFrame = 0;
}

void TControlSkinFrameAnimator::Repaint()
{
    if (Control && Dirty)
        Control->Invalidate();
    else
        inherited::Repaint();
}

// ---- TSkinFadeAnimator ------------------------------------------------------------------------

TSkinFadeAnimator::TSkinFadeAnimator(void *AOwner, bool Animate, const TNotifyEvent &AOnRepaint)
    : TSkinAnimator(AOwner, Animate, AOnRepaint), HotLook(new TBitmap(0, 0, pf32bit)),
      NormalLook(new TBitmap(0, 0, pf32bit)), FBlend(new TBitmap(0, 0, pf32bit))
{
}

TSkinFadeAnimator::~TSkinFadeAnimator()
{
    Unregister();
    // A capture left open is released: the DC gets its original bitmap back before it is deleted.
    if (MemoryDC) {
        if (OldBitmap) SelectObject(MemoryDC, OldBitmap);
        DeleteDC(MemoryDC);
    }
}

uint8_t TSkinFadeAnimator::Alpha() const
{
    const int steps = Steps;
    if (steps <= 0) return 255;
    // With 4 steps, step 0 gives MulDiv(1, 255, 4) = 64 and step 3 gives 255; with no steps the
    // entering look shows fully.
    return uint8_t(std::clamp(MulDiv(Step + 1, 255, steps), 0, 255));
}

bool TSkinFadeAnimator::IsFading() const
{
    return Active && HotLook->HandleAllocated() && NormalLook->HandleAllocated();
}

void TSkinFadeAnimator::UpdateState(bool AEnabled, bool AHot, bool Down, bool Focused)
{
    // A change other than hot is not faded: the running fade stops, IsFading turns false, and the
    // next paint captures and shows the new look unblended.
    if (AEnabled != LastEnabled || Down != LastDown || Focused != LastFocused)
        Cancel();
    else if (AHot)
        FadeIn();
    else
        FadeOut();
    LastEnabled = AEnabled;
    LastDown = Down;
    LastFocused = Focused;
}

void TSkinFadeAnimator::UpdateState(bool AHot, bool Down, bool Focused)
{
    if (Down != LastDown || Focused != LastFocused)
        Cancel();
    else if (AHot)
        FadeIn();
    else
        FadeOut();
    LastDown = Down;
    LastFocused = Focused;
}

void TSkinFadeAnimator::FadeIn()
{
    if (Hot) return;
    // Clearing Active first halts ticks of the previous fade until Start sets it again.
    Active = false;
    Dirty = false;
    Steps = FadeInSteps;
    StepDelay = FadeInDelay;
    Hot = true;
    FadingOut = false;
    Start();
}

void TSkinFadeAnimator::FadeOut()
{
    if (!Hot) return;
    Active = false;
    Dirty = false;
    Steps = FadeOutSteps;
    StepDelay = FadeOutDelay;
    Hot = false;
    FadingOut = true;
    Start();
}

void TSkinFadeAnimator::Start()
{
    Step = 0;
    // ForceCapture makes the next BeginPaintDC capture the entering look even if a look of that
    // size exists; the first step then waits StepDelay from now.
    ForceCapture = true;
    Dirty = false;
    LastTick = SkinAnimationTicks();
    // Without animation the new look shows at the next paint, unblended.
    if (!Enabled || Bypass || !SkinAnimationsEnabled() || Steps <= 0) {
        Active = false;
        Unregister();
        return;
    }
    Active = true;
    Register();
}

void TSkinFadeAnimator::Cancel()
{
    if (!Active) return;
    Active = false;
    Step = 0;
    // Steps 0 makes Alpha return 255, so a cancelled fade draws the entering look fully.
    Steps = 0;
    Dirty = false;
    Unregister();
}

void TSkinFadeAnimator::Tick()
{
    if (!Active) return;
    const DWORD now = SkinAnimationTicks();
    if (now - LastTick < DWORD(std::max<int>(StepDelay, 0))) return;
    LastTick = now;
    // With Steps 4, ticks raise Step to 1, 2 and 3, each marking a repaint; the next due tick with
    // Dirty cleared ends the fade.
    if (Step < Steps - 1) {
        ++Step;
        Changed();
    } else if (!Dirty) {
        // The last step has been shown (a repaint still due keeps the fade until it ran).
        Cancel();
    }
}

bool TSkinFadeAnimator::BeginPaintDC(HDC DC, const TRect &Rect, HDC &AMemoryDC)
{
    // TargetDC and PaintRect are set on every path, so EndPaint restores the canvas and reports a
    // paint even after an early return.
    AMemoryDC = nullptr;
    TargetDC = DC;
    PaintRect = Rect;
    if (Bypass || !SkinAnimationsEnabled()) return true;
    if (!DC) return false;
    const int w = Rect.Width(), h = Rect.Height();
    // An empty rectangle is painted directly and nothing is captured.
    if (w <= 0 || h <= 0) return true;
    TBitmap *entering = Look(Hot), *leaving = Look(!Hot);
    const bool sameSize = entering->Width() == leaving->Width() && entering->Height() == leaving->Height();
    // Recapture happens when the condition changed since the last capture, when Start forced it,
    // when a look is missing or the fade ended, or when the two looks differ in size.
    if (CapturedHot != Hot || ForceCapture || !IsFading() || !sameSize) {
        // Capture: the control paints into the look of the current condition, over what the
        // target shows there (a see-through control keeps its background).
        entering->FreeImage();
        entering->SetSize(w, h);
        if (entering->PixelFormat() != pf32bit) entering->SetPixelFormat(pf32bit);
        // A bitmap without a handle cannot be painted into, so the control paints to DC.
        if (!entering->HandleAllocated()) return true;
        // Alpha is zeroed before the control paints and raised to 255 in EndPaint.
        SetBitmapAlpha(entering, 0);
        // The memory DC lives only until EndPaint, which deletes it.
        if (!MemoryDC) MemoryDC = CreateCompatibleDC(DC);
        if (!MemoryDC) return true;
        OldBitmap = SelectObject(MemoryDC, entering->Handle());
        BitBlt(MemoryDC, 0, 0, w, h, DC, Rect.Left, Rect.Top, SRCCOPY);
        // Shifting the origin by Rect's corner lets the control draw at its usual coordinates
        // while the pixels land at 0,0 of the bitmap.
        SetWindowOrgEx(MemoryDC, Rect.Left, Rect.Top, nullptr);
        Captured = true;
        AMemoryDC = MemoryDC;
        return true;
    }
    // When the look is unchanged and a fade is running, the step's frame is composed from the two
    // captured looks and the control does not paint.
    DrawBlend(DC, Rect, Hot);
    return false;
}

bool TSkinFadeAnimator::BeginPaint(TCanvas *ACanvas, const TRect &Rect)
{
    if (!ACanvas) return false;
    // The lock is held while the handle is swapped and is released on the exception path too. The
    // handle stays on the memory DC until EndPaint sets it back.
    ACanvas->Lock();
    HDC memory = nullptr;
    bool result = false;
    try {
        result = BeginPaintDC(ACanvas->Handle(), Rect, memory);
        if (result && memory) {
            Canvas = ACanvas;
            ACanvas->SetHandle(memory);
        }
    } catch (...) {
        ACanvas->Unlock();
        throw;
    }
    ACanvas->Unlock();
    return result;
}

void TSkinFadeAnimator::DrawBlend(HDC DC, const TRect &Rect, bool EnteringHot)
{
    TBitmap *entering = Look(EnteringHot), *leaving = Look(!EnteringHot);
    TBitmap *shown = entering;
    const uint8_t alpha = Alpha();
    // Blending needs a partial alpha and a leaving look of the same size; otherwise the entering
    // look is drawn alone.
    if (alpha < 255 && leaving->HandleAllocated() && leaving->Width() == entering->Width() &&
        leaving->Height() == entering->Height()) {
        FBlend->FreeImage();
        FBlend->SetSize(leaving->Width(), leaving->Height());
        // The composed frame starts as a copy of the leaving look, and the entering look goes over
        // it at alpha.
        CopyBitmapPixels(FBlend.get(), leaving);
        BlendBitmapRows(FBlend.get(), entering, 0, 0, entering->Width(), entering->Height(), 0, 0, alpha);
        shown = FBlend.get();
    }
    if (!shown->HandleAllocated()) return;
    HDC source = shown->Canvas()->Handle();
    SetStretchBltMode(DC, COLORONCOLOR);
    // StretchBlt scales the look when the paint rectangle differs from the captured size.
    StretchBlt(DC, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), source, 0, 0, shown->Width(), shown->Height(), SRCCOPY);
    shown->FreeImage();
}

bool TSkinFadeAnimator::EndPaint(bool Show)
{
    const bool painting = TargetDC != nullptr;
    // Teardown runs whatever BeginPaintDC returned.
    if (MemoryDC) {
        if (OldBitmap) SelectObject(MemoryDC, OldBitmap);
        OldBitmap = nullptr;
        DeleteDC(MemoryDC);
        MemoryDC = nullptr;
    }
    if (Canvas) Canvas->SetHandle(TargetDC);
    if (Show && Captured && TargetDC) {
        // This makes the captured look opaque once the control has drawn into it.
        SetBitmapAlpha(Look(Hot), 255);
        // A fade that has just started shows its first step; otherwise the look as captured.
        if (CapturedHot != Hot && Active) {
            // The first paint after a change of condition shows the first fade step blended over
            // the old look.
            DrawBlend(TargetDC, PaintRect, Hot);
        } else {
            TBitmap *look = Look(Hot);
            HDC source = look->Canvas()->Handle();
            BitBlt(TargetDC, PaintRect.Left, PaintRect.Top, look->Width(), look->Height(), source, 0, 0, SRCCOPY);
            look->FreeImage();
        }
    }
    // Remembering the captured condition lets the next BeginPaintDC compose fade frames instead of
    // capturing again.
    ForceCapture = false;
    CapturedHot = Hot;
    Captured = false;
    TargetDC = nullptr;
    Canvas = nullptr;
    return painting;
}

TControlSkinFadeAnimator::TControlSkinFadeAnimator(TControl *AControl, bool Animate)
    : TSkinFadeAnimator(AControl, Animate), Control(AControl)
{
    // At design time painting goes straight to the target.
    if (AControl && AControl->ComponentState().Contains(csDesigning)) {
        Bypass = true;
        Enabled = false;
    }
}

void TControlSkinFadeAnimator::Repaint()
{
    if (Control && Dirty) {
        Control->Invalidate();
        Dirty = false;
    } else
        inherited::Repaint();
}

// ---- TSkinAniImageList ------------------------------------------------------------------------

TSkinAniImageList::~TSkinAniImageList()
{
    Clear();
}

void TSkinAniImageList::Drop(size_t Index)
{
    TSkinAnimator *a = FItems[Index];
    FItems.erase(FItems.begin() + ptrdiff_t(Index));
    // An animator listed more than once stays registered until its last entry goes.
    if (std::find(FItems.begin(), FItems.end(), a) != FItems.end()) return;
    a->Registered = false;
    a->FList = nullptr;
}

bool TSkinAniImageList::Add(TSkinAnimator *Animator)
{
    if (!Animator) return false;
    TWriteLock lock(FLock);
    if (Closed) return false;
    // Re-adding to the same list succeeds without a second entry.
    if (Animator->Registered && Animator->FList == this) return true;
    FItems.push_back(Animator);
    Animator->FList = this;
    Animator->Registered = true;
    return true;
}

void TSkinAniImageList::Remove(TSkinAnimator *Animator)
{
    TWriteLock lock(FLock);
    // The loop runs back to front, so erasing does not skip the next entry.
    for (size_t i = FItems.size(); i-- > 0;)
        if (FItems[i] == Animator) Drop(i);
}

int TSkinAniImageList::Count()
{
    TReadLock lock(FLock);
    return int(FItems.size());
}

TSkinAnimator *TSkinAniImageList::Get(int Index)
{
    TReadLock lock(FLock);
    return Index >= 0 && size_t(Index) < FItems.size() ? FItems[size_t(Index)] : nullptr;
}

bool TSkinAniImageList::Contains(TSkinAnimator *Animator)
{
    TReadLock lock(FLock);
    return std::find(FItems.begin(), FItems.end(), Animator) != FItems.end();
}

template <class F>
void TSkinAniImageList::ForEach(F Each)
{
    TReadLock lock(FLock);
    // The read lock is held for the whole pass, so Add and Remove wait until it ends.
    for (TSkinAnimator *a : FItems)
        if (!Each(a)) break;
}

void TSkinAniImageList::DropInactive()
{
    TWriteLock lock(FLock);
    // Animators that stopped on the thread side become unregistered here without calling
    // Unregister.
    for (size_t i = FItems.size(); i-- > 0;)
        if (!FItems[i]->Active) Drop(i);
}

bool TSkinAniImageList::CloseWhenEmpty()
{
    TWriteLock lock(FLock);
    if (!FItems.empty()) return false;
    Closed = true;
    return true;
}

void TSkinAniImageList::RepaintAll()
{
    // The flag is cleared first, so a change made during these repaints sets it again for the next
    // request.
    if (!NeedsRepaint.exchange(false)) return;
    std::vector<TSkinAnimator *> snapshot;
    {
        TReadLock lock(FLock);
        snapshot = FItems;
    }
    // A repaint may register, stop or free animators (a caption button's repaint paints its
    // whole frame): each is looked up again before it repaints.
    for (TSkinAnimator *a : snapshot)
        if (Contains(a)) a->Repaint();
}

void TSkinAniImageList::Clear()
{
    TWriteLock lock(FLock);
    while (!FItems.empty()) Drop(FItems.size() - 1);
}

// ---- TSkinAnimatorThread ----------------------------------------------------------------------

TSkinAnimatorThread::TSkinAnimatorThread() : TFSThread(true)
{
    // The hook runs posted messages on the main thread. Without an application, AppWindow stays
    // null and repaint requests are never posted.
    if (Application) {
        AppWindow = Application->Handle();
        Application->HookMainWindow(TWindowHook(this, &TSkinAnimatorThread::AppHook));
    }
}

TSkinAnimatorThread::~TSkinAnimatorThread()
{
    Animators.Clear();
}

void TSkinAnimatorThread::BeforeDestruction()
{
    // Closing first refuses any later Add, and the event ends an idle wait at once. After the
    // join, queued events and the hook are removed so nothing calls into the freed thread, and
    // Clear unregisters what was left.
    Animators.Closed = true;
    Terminate();
    WakeEvent.SetEvent();
    inherited::BeforeDestruction();   // resumes a thread that never ran, waits for it
    TThread::RemoveQueuedEvents(this);
    if (Application) Application->UnhookMainWindow(TWindowHook(this, &TSkinAnimatorThread::AppHook));
    Animators.Clear();
}

bool TSkinAnimatorThread::Add(TSkinAnimator *Animator)
{
    // A terminated thread or a closed list refuses the Add, and Register then tries a new thread.
    if (Terminated() || !Animators.Add(Animator)) return false;
    // The first animator starts the thread; later ones wake it from its idle wait.
    if (Suspended())
        Start();
    else
        WakeEvent.SetEvent();
    return true;
}

void TSkinAnimatorThread::Remove(TSkinAnimator *Animator)
{
    Animators.Remove(Animator);
}

bool TSkinAnimatorThread::AppHook(TMessage &Message)
{
    if (Message.Msg == WM_SKINANIMATE) {
        // Cleared before repainting, so a change made during RepaintAll makes the thread post
        // again.
        FRepaintPosted = false;
        if (!Terminated()) Animators.RepaintAll();
    } else if (Message.Msg == WM_SKINANIMATEONE) {
        // No sender in the programs: the animator is trusted only while it is in the list.
        auto *animator = reinterpret_cast<TSkinAnimator *>(Message.WParam);
        if (!Terminated() && Animators.Contains(animator)) animator->Repaint();
    }
    return false;   // the message goes on to the normal handling
}

void TSkinAnimatorThread::Execute()
{
    try {
        while (!Terminated()) {
            while (!Terminated() && Animators.Count() > 0) {
                // With animations off nothing ticks, but stopped animators are still dropped and
                // the passes go on.
                if (SkinAnimationsEnabled())
                    Animators.ForEach([this](TSkinAnimator *a) {
                        if (Terminated()) return false;
                        a->Tick();
                        return true;
                    });
                Animators.DropInactive();
                ++FPasses;
                // One repaint request waits in the queue at most; the main thread clears the mark
                // before it repaints, so changes made meanwhile post again.
                if (Animators.NeedsRepaint && AppWindow && !FRepaintPosted.exchange(true))
                    if (!PostMessageW(AppWindow, WM_SKINANIMATE, 0, 0)) FRepaintPosted = false;
                if (Terminated()) break;
                TThread::Sleep(SkinAnimationSeams.PassMs);
            }
            if (Terminated()) break;
            // The event is reset before the count check, so an Add after the check sets it again
            // and the wait ends early instead of missing the animator.
            WakeEvent.ResetEvent();
            // The thread waits only when the list is empty, for at most IdleMs.
            if (Animators.Count() == 0) WakeEvent.WaitFor(SkinAnimationSeams.IdleMs);
            if (Terminated()) break;
            // Ending is decided under the write lock, so an animator is either in the list before
            // or refused after (and its registration makes a new thread).
            if (Animators.CloseWhenEmpty()) break;
        }
    } catch (...) {
    }
    // This is also reached after an exception, so Ended reports true and the next Register
    // replaces the thread.
    Animators.Closed = true;
}

namespace {
// Starts after the skin engine and stops before it: the thread is joined before the skin goes.
TUnitRegistration SkinAnimatorsUnit(L"SkinAnimators", uoSkinEngine + 1, nullptr, [] { StopSkinAnimation(); });
} // namespace
