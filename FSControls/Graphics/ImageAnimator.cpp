/*
 * Animates multi-frame GDI+ images on one shared worker thread. AnimateImage builds a
 * TGPImageAnimator, drops any earlier registration with the same event code and hands the animator
 * to the worker, creating the worker when none exists or the old one has ended. Execute ticks
 * every animator through TickAll each TickMs and, once any frame has moved, queues one ApplyFrames
 * on the main thread to select frames and fire events. The list sits behind a read/write lock, and
 * the changed and queued flags are atomics shared by both threads.
 */
#include "ImageAnimator.h"
#include <algorithm>
#include <cstring>

TAnimatorTiming AnimatorTiming;

namespace {
TGPAnimatorThread *GThread = nullptr;   // owned by the main thread
// Counts every worker created; it is never decremented.
int GThreadsMade = 0;
}   // namespace

// ---- Animator ---------------------------------------------------------------------------------

TGPImageAnimator::TGPImageAnimator(TGPImage *image) : FImage(image)
{
    if (image) {
        for (const GUID &dim : image->GetFrameDimensionsList()) {
            // Only the first time dimension is used; a frame count of 1 leaves the image
            // unanimated.
            if (!IsEqualGUID(dim, FrameDimensionTime)) continue;
            const int count = int(image->GetFrameCount(FrameDimensionTime));
            FAnimated = count > 1;
            if (FAnimated) FFrameCount = count;
            break;
        }
    }
    if (!FAnimated) {
        // An unanimated image still gets one delay, so Delays() is never empty.
        FDelays.assign(1, 0);
        return;
    }
    FDelays.assign(size_t(FFrameCount), 0);
    TGPPropertyItem item;
    image->GetPropertyItem(PropertyTagFrameDelay, item);
    // The property holds one little-endian 32-bit value per frame, e.g. 3 frames need 12 bytes;
    // anything shorter leaves every delay 0.
    if (item.Value.size() >= size_t(FFrameCount) * 4) {
        const auto *p = reinterpret_cast<const uint8_t *>(item.Value.data());
        for (int i = 0; i < FFrameCount; ++i) {
            const int32_t v = int32_t(uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
                                      uint32_t(p[4 * i + 3]) << 24);
            FDelays[size_t(i)] = v == 0 ? 10 : v;
        }
    }
}

void TGPImageAnimator::Advance()
{
    if (!FImage || !FAnimated) return;
    // Each tick adds 5 hundredths: a delay of 10 takes two ticks, and a delay of 0 advances on
    // every tick.
    FElapsed += 5;
    if (FElapsed < FDelays[size_t(FCurrentFrame)]) return;
    FElapsed = 0;
    const int next = FCurrentFrame + 1 >= FFrameCount ? 0 : FCurrentFrame + 1;
    SetFrame(next);
}

void TGPImageAnimator::SetFrame(int n)
{
    // With 4 frames, 4 or -1 becomes 0.
    if (n < 0 || n > FFrameCount - 1) n = 0;
    if (n == FCurrentFrame) return;
    FCurrentFrame = n;
    FChanged = true;
    // Points at the worker's FChanged (set in AddAnimator), so Execute learns that a frame moved.
    if (FListChanged) *FListChanged = true;
}

void TGPImageAnimator::SelectFrame()
{
    if (!FImage || !FAnimated || !FChanged) return;
    try {
        FImage->SelectActiveFrame(FrameDimensionTime, UINT(FCurrentFrame));
    } catch (...) {
    }
    FChanged = false;
}

// ---- Thread -----------------------------------------------------------------------------------

TGPAnimatorThread::TGPAnimatorThread() : TThread(true) {}

TGPAnimatorThread::~TGPAnimatorThread()
{
    // Any animator still held elsewhere now reports itself unregistered.
    for (auto &a : FItems) a->FRegistered = false;
}

void TGPAnimatorThread::BeforeDestruction()
{
    // Terminating and waking first lets Execute leave its wait; queued ApplyFrames calls are
    // dropped only after the thread has stopped, so none runs on a freed object.
    Terminate();
    FWake.SetEvent();
    TThread::BeforeDestruction();   // resumes a thread that never ran, waits for it
    TThread::RemoveQueuedEvents(this);
}

int TGPAnimatorThread::Count()
{
    TReadLockT<TMREWSync> lock(FLock);
    return int(FItems.size());
}

void TGPAnimatorThread::AddAnimator(std::shared_ptr<TGPImageAnimator> animator)
{
    if (Terminated()) return;
    {
        TWriteLockT<TMREWSync> lock(FLock);
        // Walks backwards so that erasing does not skip the next entry.
        for (size_t i = FItems.size(); i-- > 0;) {
            auto &a = FItems[i];
            if (a->FImage == animator->FImage && a->FrameEvent.Code() == animator->FrameEvent.Code()) {
                a->FRegistered = false;
                FItems.erase(FItems.begin() + ptrdiff_t(i));
            }
        }
        animator->FListChanged = &FChanged;
        animator->FRegistered = true;
        FItems.push_back(std::move(animator));
    }
    // The thread is created suspended, so the first animator starts it.
    if (Suspended()) {
        Start();
    } else {
        FWake.SetEvent();
    }
}

bool TGPAnimatorThread::RemoveImage(TGPImage *image, const TMethodCode *code)
{
    TWriteLockT<TMREWSync> lock(FLock);
    for (size_t i = FItems.size(); i-- > 0;) {
        auto &a = FItems[i];
        if (a->FImage == image && (!code || a->FrameEvent.Code() == *code)) {
            a->FRegistered = false;
            FItems.erase(FItems.begin() + ptrdiff_t(i));
        }
    }
    // An empty list tells the caller to free the worker.
    return FItems.empty();
}

void TGPAnimatorThread::TickAll()
{
    TReadLockT<TMREWSync> lock(FLock);
    for (auto &a : FItems) {
        if (Terminated()) break;
        a->Advance();
    }
}

void TGPAnimatorThread::ApplyFrames()
{
    // Cleared first so the worker may queue again while this call runs.
    FApplyQueued = false;
    if (!FChanged) return;
    FChanged = false;
    std::vector<std::shared_ptr<TGPImageAnimator>> due;
    {
        TReadLockT<TMREWSync> lock(FLock);
        for (auto &a : FItems)
            if (a->FChanged && a->FrameEvent) due.push_back(a);
    }
    // The events run without the lock; an animator removed meanwhile is skipped.
    for (auto &a : due) {
        // An event that ran earlier in this loop may have removed this animator.
        if (!a->FRegistered) continue;
        a->SelectFrame();
        a->FrameEvent(a.get());
    }
}

void TGPAnimatorThread::Execute()
{
    try {
        while (!Terminated()) {
            while (Count() > 0) {
                TickAll();
                if (Terminated()) return;
                // exchange lets at most one ApplyFrames be queued at a time.
                if (FChanged && !FApplyQueued.exchange(true)) Queue([this] { ApplyFrames(); });
                TThread::Sleep(AnimatorTiming.TickMs);
            }
            if (Terminated()) return;
            // AddAnimator sets FWake to end this wait early.
            FWake.WaitFor(AnimatorTiming.IdleMs);
            if (Count() == 0) {
                // Ending by itself: the main thread frees the object later.
                FEnded = true;
                return;
            }
            FWake.ResetEvent();
        }
    } catch (...) {
        // Any exception ends the worker as if it had gone idle.
        FEnded = true;
    }
}

// ---- Registration -----------------------------------------------------------------------------

TGPAnimatorThread *CurrentAnimatorThread() { return GThread; }
int AnimatorThreadsMade() { return GThreadsMade; }

namespace {
void FreeThread()
{
    // GThread is cleared before freeing, so code run during the free sees no worker.
    TGPAnimatorThread *t = GThread;
    GThread = nullptr;
    try {
        FreeObject(t);
    } catch (...) {
    }
}
}   // namespace

TGPImageAnimator *AnimateImage(TGPImage *image, const TNotifyEvent &frameEvent)
{
    auto animator = std::make_shared<TGPImageAnimator>(image);
    // Runs before the animated check, so even an unanimated image loses its old registration with
    // this event.
    StopAnimatingImage(image, &frameEvent.Code());
    if (!animator->Animated()) return nullptr;
    animator->FrameEvent = frameEvent;
    // A worker that ended or finished is freed and replaced.
    if (GThread && (GThread->Ended() || GThread->Finished())) FreeThread();
    if (!GThread) {
        GThread = Create<TGPAnimatorThread>();
        ++GThreadsMade;
    }
    // Taken before the move; the list's shared pointer keeps the animator alive while registered.
    TGPImageAnimator *result = animator.get();
    GThread->AddAnimator(std::move(animator));
    return result;
}

void StopAnimatingImage(TGPImage *image, const TMethodCode *code)
{
    if (!GThread || !image) return;
    if (GThread->RemoveImage(image, code)) FreeThread();
}

void StopImageAnimation()
{
    FreeThread();
}

namespace {
struct TInstallStopHook {
    // Static construction installs the hook that StopGdiplus calls.
    TInstallStopHook() { GdiplusStopAnimationHook = &StopImageAnimation; }
} GInstallStopHook;
}   // namespace
