// Skin animators: a frame animator steps through the frames of the state a control draws; a fade
// animator cross-fades a button between its normal and hot looks. One worker thread, the skin
// animation thread, steps every running animator and asks the main thread to repaint by posting
// WM_SKINANIMATE to the application window; it never paints. It exists only while something
// animates: it ends by itself after an idle time and is made again by the next animator.
//
// Fade painting, around a control's own painting:
//   HDC dc;
//   if (FFade->BeginPaintDC(canvasDC, r, dc)) PaintLook(dc ? dc : canvasDC);   // false: composed already
//   FFade->EndPaint(true);                                                     // on every path
#pragma once
#include "FSClasses.h"
#include "SkinItems.h"
#include "SyncObjs.h"
#include <atomic>
#include <vector>

constexpr UINT WM_SKINANIMATEONE = WM_USER + 1000;   // repaint the animator in wParam (when it animates)
constexpr UINT WM_SKINANIMATE = WM_USER + 1001;      // repaint the animators that changed

class TSkinAniImageList;
class TSkinAnimatorThread;

// Time and test seams of the animation thread.
struct TSkinAnimationSeams {
    unsigned PassMs = 50;      // sleep between two tick passes
    unsigned IdleMs = 8000;    // wait with nothing to animate before the thread ends
    // Clock of the steps (ms); nullptr: the system tick count.
    DWORD (*TickCount)() = nullptr;
    // Main thread, just before an animator joins Thread's list (tests end the thread here).
    void (*BeforeAdd)(TSkinAnimatorThread *Thread) = nullptr;
};
extern TSkinAnimationSeams SkinAnimationSeams;
DWORD SkinAnimationTicks();

// Animations off: no animator starts (frame animators stay on their frame, fades show the new
// look at once) and fade painting draws straight to the target, never reading the screen. For
// tests and contact sheets. Default on.
void SetSkinAnimationsEnabled(bool Value);
bool SkinAnimationsEnabled();

class TSkinAnimator : public TObject {
    VCL_CLASS(TSkinAnimator, TObject)
public:
    TSkinAnimator(void *AOwner = nullptr, bool AEnabled = false, const TNotifyEvent &AOnRepaint = TNotifyEvent());
    // Every class leaves the thread's list first thing in its destructor, before the thread
    // could tick a half-destroyed object.
    ~TSkinAnimator() override;
    void BeforeDestruction() override;
    // Main thread: when Dirty, OnRepaint; then Dirty is cleared.
    virtual void Repaint();
    // Animation thread: one step when due.
    virtual void Tick() {}
    // Main thread: the animation ends and the animator leaves the thread's list.
    virtual void Stop();
    void SetEnabled(bool Value);
    // Marks a running animation dirty; while registered the thread asks for the repaint after its
    // pass, otherwise (main thread) it repaints at once.
    void Changed();

    void *Owner;
    std::atomic<bool> Enabled;
    // In the thread's list; changed only under the list's write lock.
    std::atomic<bool> Registered{false};
    TNotifyEvent OnRepaint;
    std::atomic<bool> Active{false};
    std::atomic<bool> Dirty{false};

protected:
    // Joins the thread when Active, Enabled and animations are on (a thread that ended is replaced).
    void Register();
    // Leaves the thread's list (main thread).
    void Unregister();

private:
    friend class TSkinAniImageList;
    std::atomic<TSkinAniImageList *> FList{nullptr};
};

class TSkinFrameAnimator : public TSkinAnimator {
    VCL_CLASS(TSkinFrameAnimator, TSkinAnimator)
public:
    using TSkinAnimator::TSkinAnimator;
    ~TSkinFrameAnimator() override { Unregister(); }
    // Frame count and delay from the state's strip; the current frame is kept. A strip of one
    // frame, or nullptr (which also goes back to frame 0), stops the animation.
    void SetState(TSkinItemState *State);
    // A frame inside the strip that differs from the current one becomes current.
    void SetFrame(int N);
    // The next frame, (current + 1) mod count, once FrameDelay ms passed.
    void Tick() override;
    void Stop() override;

    std::atomic<int> CurrentFrame{0};
    std::atomic<int> FrameDelay{10};
    std::atomic<DWORD> LastTick{0};
    std::atomic<int> FrameCount{1};
};

// The frame animator of a control: repaints by invalidating the control.
class TControlSkinFrameAnimator : public TSkinFrameAnimator {
    VCL_CLASS(TControlSkinFrameAnimator, TSkinFrameAnimator)
public:
    explicit TControlSkinFrameAnimator(TControl *AControl = nullptr, bool Animate = false)
        : TSkinFrameAnimator(AControl, Animate), Control(AControl) {}
    ~TControlSkinFrameAnimator() override { Unregister(); }
    // Dirty stays set until the animation stops.
    void Repaint() override;

    TControl *Control;
};

class TSkinFadeAnimator : public TSkinAnimator {
    VCL_CLASS(TSkinFadeAnimator, TSkinAnimator)
public:
    TSkinFadeAnimator(void *AOwner = nullptr, bool Animate = false, const TNotifyEvent &AOnRepaint = TNotifyEvent());
    ~TSkinFadeAnimator() override;
    // A change of Enabled, Down or Focused cancels a fade; otherwise Hot fades in, not Hot fades out.
    void UpdateState(bool AEnabled, bool AHot, bool Down, bool Focused);
    void UpdateState(bool AHot, bool Down, bool Focused);
    // True: paint now, into MemoryDC when it is not nullptr (a look being captured), else into DC.
    // False: do not paint; the fade's frame was composed onto DC from the two looks.
    bool BeginPaintDC(HDC DC, const TRect &Rect, HDC &MemoryDC);
    // The same with a canvas whose handle is pointed at the memory DC while the look is captured.
    bool BeginPaint(TCanvas *ACanvas, const TRect &Rect);
    // Ends the paint begun above (call it on every path): with Show, a captured look is drawn
    // onto the target (blended over the old look when a fade has just started). True when a
    // paint was in progress.
    bool EndPaint(bool Show);
    bool IsFading() const;
    // The entering look's weight at the current step: MulDiv(Step + 1, 255, Steps).
    uint8_t Alpha() const;
    // Animation thread: the next step once StepDelay passed; the last step ends the fade once shown.
    void Tick() override;
    void Stop() override { Cancel(); }
    void Cancel();

    std::atomic<int> Step{0}, Steps{0};
    std::atomic<int> StepDelay{0};
    std::atomic<DWORD> LastTick{0};
    int FadeInSteps = 4, FadeInDelay = 15;
    int FadeOutSteps = 10, FadeOutDelay = 15;
    HDC TargetDC = nullptr;
    HDC MemoryDC = nullptr;
    HGDIOBJ OldBitmap = nullptr;
    bool Captured = false;
    TCanvas *Canvas = nullptr;
    TRect PaintRect;
    bool LastEnabled = true, Hot = false, LastDown = false, LastFocused = false;
    bool CapturedHot = false;
    bool ForceCapture = true;
    TOwned<TBitmap> HotLook, NormalLook;
    bool FadingOut = false;
    bool Bypass = false;

private:
    void FadeIn();
    void FadeOut();
    void Start();
    // The look being left, with the entering one blended over it at Alpha, drawn onto DC at Rect.
    void DrawBlend(HDC DC, const TRect &Rect, bool EnteringHot);
    TBitmap *Look(bool AHot) const { return AHot ? HotLook.get() : NormalLook.get(); }
    TOwned<TBitmap> FBlend;   // the composed frame
};

// The fade animator of a control (off while the control is designed): repaints by invalidating it.
class TControlSkinFadeAnimator : public TSkinFadeAnimator {
    VCL_CLASS(TControlSkinFadeAnimator, TSkinFadeAnimator)
public:
    explicit TControlSkinFadeAnimator(TControl *AControl = nullptr, bool Animate = false);
    ~TControlSkinFadeAnimator() override { Unregister(); }
    // Invalidates the control when Dirty (then clear: the paint follows).
    void Repaint() override;

    TControl *Control;
};

// The thread's animator list under its multi-reader lock. It never owns the animators.
class TSkinAniImageList : public TObject {
    VCL_CLASS(TSkinAniImageList, TObject)
public:
    ~TSkinAniImageList() override;
    // Check and add under the write lock: false once the list is closed (its thread ends).
    bool Add(TSkinAnimator *Animator);
    // Every occurrence.
    void Remove(TSkinAnimator *Animator);
    int Count();
    TSkinAnimator *Get(int Index);
    bool Contains(TSkinAnimator *Animator);
    // Ticks every animator under the read lock (stops early when Stop says so).
    template <class F> void ForEach(F Each);
    // Drops the animators that stopped running (write lock).
    void DropInactive();
    // Closes an empty list for good (write lock): true when it was empty.
    bool CloseWhenEmpty();
    // Main thread: repaints the animators that were in the list when it was called, outside the
    // lock, skipping those that left it meanwhile. Does nothing unless NeedsRepaint was set.
    void RepaintAll();
    void Clear();

    bool OwnsAnimators = false;
    std::atomic<bool> NeedsRepaint{false};
    std::atomic<bool> Closed{false};

private:
    void Drop(size_t Index);
    TMREWSync FLock;
    std::vector<TSkinAnimator *> FItems;
};

class TSkinAnimatorThread : public TFSThread {
    VCL_CLASS(TSkinAnimatorThread, TFSThread)
public:
    TSkinAnimatorThread();
    ~TSkinAnimatorThread() override;
    // Terminates, wakes and joins the thread; removes the window hook.
    void BeforeDestruction() override;
    // False when the thread ended or is ending (the caller makes a new one); otherwise the
    // animator is in the list and the thread runs.
    bool Add(TSkinAnimator *Animator);
    void Remove(TSkinAnimator *Animator);
    // The thread left its loop (idle time over with nothing to animate, or an error).
    bool Ended() const { return Animators.Closed; }
    // Tick passes run so far.
    int Passes() const { return FPasses; }

    TSkinAniImageList Animators;
    HWND AppWindow = nullptr;
    TSimpleEvent WakeEvent;

protected:
    void Execute() override;

private:
    bool AppHook(TMessage &Message);
    std::atomic<bool> FRepaintPosted{false};
    std::atomic<int> FPasses{0};
};

// The thread while one exists (main thread).
TSkinAnimatorThread *SkinAnimatorThread();
// Threads made so far.
int SkinAnimatorThreadsMade();
// Stops and frees the thread; its animators are left unregistered (unit shut-down, tests).
void StopSkinAnimation();
