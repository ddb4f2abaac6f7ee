// Animation of multi-frame GDI+ images: one worker thread counts ticks against each image's frame
// delays; the main thread selects the new frames and calls the pictures' frame events.
#pragma once
#include "GdiPlusObjects.h"
#include "Events.h"
#include "SyncObjs.h"
#include "Threads.h"
#include <atomic>
#include <memory>
#include <vector>

// Tick length and idle time of the worker (tests shorten them).
struct TAnimatorTiming {
    unsigned TickMs = 50;
    unsigned IdleMs = 8000;
};
extern TAnimatorTiming AnimatorTiming;

class TGPImageAnimator : public TObject {
    VCL_CLASS(TGPImageAnimator, TObject)
public:
    // Reads the time dimension's frame count and the frame delays (property $5100, hundredths;
    // 0 counts as 10; a missing or short property makes every delay 0).
    explicit TGPImageAnimator(TGPImage *image = nullptr);
    // One tick of five hundredths (worker thread).
    void Advance();
    // Out-of-range frames become 0; a change sets the changed flags.
    void SetFrame(int n);
    // Main thread: makes the current frame the image's active frame (failures swallowed).
    void SelectFrame();

    TGPImage *Image() const { return FImage; }
    int CurrentFrame() const { return FCurrentFrame; }
    int FrameCount() const { return FFrameCount; }
    bool Animated() const { return FAnimated; }
    bool Changed() const { return FChanged; }
    const std::vector<int> &Delays() const { return FDelays; }
    TNotifyEvent FrameEvent;

private:
    friend class TGPAnimatorThread;
    TGPImage *FImage;
    std::atomic<int> FCurrentFrame{0};
    int FFrameCount = 1;
    bool FAnimated = false;
    int FElapsed = 0;
    std::vector<int> FDelays;
    std::atomic<bool> FChanged{false};
    std::atomic<bool> *FListChanged = nullptr;
    std::atomic<bool> FRegistered{false};
};

// The worker. The main thread owns it: it is freed by StopAnimatingImage when its list empties, by
// the next AnimateImage after it ended by itself (idle), or at GDI+ shutdown.
class TGPAnimatorThread : public TThread {
    VCL_CLASS(TGPAnimatorThread, TThread)
public:
    TGPAnimatorThread();
    ~TGPAnimatorThread() override;
    void BeforeDestruction() override;
    // Replaces an entry of the same image and event code, appends, starts or wakes the thread.
    void AddAnimator(std::shared_ptr<TGPImageAnimator> animator);
    // Removes the image's entries with that event code (every entry when code is nullptr);
    // true when the list is empty afterwards.
    bool RemoveImage(TGPImage *image, const TMethodCode *code);
    void TickAll();
    // Main thread: selects changed frames and calls their events without holding the list lock,
    // so an event may register or unregister animators.
    void ApplyFrames();
    int Count();
    // The thread left its loop after the idle time with an empty list.
    bool Ended() const { return FEnded; }

protected:
    void Execute() override;

private:
    TMREWSync FLock;
    std::vector<std::shared_ptr<TGPImageAnimator>> FItems;
    std::atomic<bool> FChanged{false};
    std::atomic<bool> FApplyQueued{false};
    std::atomic<bool> FEnded{false};
    TSimpleEvent FWake;
};

// Registers the image (an earlier registration with the same event is replaced); nullptr for an
// image that is not animated, which starts no thread.
TGPImageAnimator *AnimateImage(TGPImage *image, const TNotifyEvent &frameEvent);
void StopAnimatingImage(TGPImage *image, const TMethodCode *code = nullptr);
// Frees the worker (GDI+ shutdown).
void StopImageAnimation();
TGPAnimatorThread *CurrentAnimatorThread();
// Counts the worker threads made so far.
int AnimatorThreadsMade();
