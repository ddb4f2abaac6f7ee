// Image animator: frame steps against the delays, the worker's life, frame events on the main thread.
#include "GraphicsTestUtil.h"
#include "GPGraphics.h"
#include "ImageAnimator.h"
#include <gtest/gtest.h>

namespace {

// Shortens the worker's tick and idle time for one test.
struct TFastTiming {
    TAnimatorTiming Saved = AnimatorTiming;
    TFastTiming()
    {
        AnimatorTiming.TickMs = 2;
        AnimatorTiming.IdleMs = 100;
    }
    ~TFastTiming()
    {
        StopImageAnimation();
        AnimatorTiming = Saved;
    }
};

// Services queued main-thread calls until the condition holds or two seconds pass.
template <class F>
bool PumpUntil(F done)
{
    const ULONGLONG end = GetTickCount64() + 2000;
    while (!done() && GetTickCount64() < end) CheckSynchronize(10);
    return done();
}

struct TFrameCounter : public TObject {
    int Count = 0;
    bool OnMainThread = true;
    TGPImage *Extra = nullptr;
    TGPImageAnimator *Registered = nullptr;
    void Changed(TObject *)
    {
        ++Count;
        OnMainThread = OnMainThread && IsMainThread();
        // A handler may register another image: the list lock is not held here.
        if (Extra && !Registered) Registered = AnimateImage(Extra, TNotifyEvent(this, &TFrameCounter::Other));
    }
    void Other(TObject *) {}
};

}   // namespace

TEST(Animator, FramesFollowTheDelays)
{
    TOwned<TGPImage> img(TGPImage::FromFile(Fixture(L"anim0.gif")));
    TGPImageAnimator a(img.get());
    ASSERT_TRUE(a.Animated());
    ASSERT_EQ(a.FrameCount(), 3);
    EXPECT_EQ(a.Delays(), (std::vector<int>{10, 10, 20}));   // 0 counts as 10
    // Ticks of 50 ms: frame 0 for 100 ms, frame 1 for 100 ms, frame 2 for 200 ms, then frame 0.
    std::vector<int> frames;
    for (int i = 0; i < 10; ++i) {
        frames.push_back(a.CurrentFrame());
        a.Advance();
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 0, 1, 1, 2, 2, 2, 2, 0, 0}));
    EXPECT_TRUE(a.Changed());
    a.SelectFrame();
    EXPECT_FALSE(a.Changed());
    a.SetFrame(7);   // out of range: frame 0
    EXPECT_EQ(a.CurrentFrame(), 0);
    TOwned<TGPImage> three(TGPImage::FromFile(Fixture(L"anim.gif")));
    EXPECT_EQ(TGPImageAnimator(three.get()).Delays(), (std::vector<int>{10, 20, 30}));
    // A still image is not animated and starts no thread.
    TOwned<TGPImage> still(TGPImage::FromFile(Fixture(L"still.gif")));
    EXPECT_FALSE(TGPImageAnimator(still.get()).Animated());
    TFrameCounter c;
    EXPECT_EQ(AnimateImage(still.get(), TNotifyEvent(&c, &TFrameCounter::Changed)), nullptr);
    EXPECT_EQ(CurrentAnimatorThread(), nullptr);
}

TEST(Animator, WorkerLifeAndFrameEventsOnTheMainThread)
{
    TFastTiming fast;
    TOwned<TGPImage> img(TGPImage::FromFile(Fixture(L"anim.gif")));
    TOwned<TGPImage> other(TGPImage::FromFile(Fixture(L"anim0.gif")));
    TFrameCounter c;
    c.Extra = other.get();
    ASSERT_NE(AnimateImage(img.get(), TNotifyEvent(&c, &TFrameCounter::Changed)), nullptr);
    ASSERT_NE(AnimateImage(img.get(), TNotifyEvent(&c, &TFrameCounter::Changed)), nullptr);
    ASSERT_NE(CurrentAnimatorThread(), nullptr);
    EXPECT_EQ(CurrentAnimatorThread()->Count(), 1);   // the same image and event once
    const int made = AnimatorThreadsMade();
    ASSERT_TRUE(PumpUntil([&] { return c.Count >= 3; }));
    EXPECT_TRUE(c.OnMainThread);
    ASSERT_NE(c.Registered, nullptr);
    EXPECT_EQ(CurrentAnimatorThread()->Count(), 2);
    // Unregistering the last image frees the worker; the next registration makes a new one.
    StopAnimatingImage(img.get());
    EXPECT_NE(CurrentAnimatorThread(), nullptr);
    StopAnimatingImage(other.get());
    EXPECT_EQ(CurrentAnimatorThread(), nullptr);
    c.Extra = nullptr;
    ASSERT_NE(AnimateImage(img.get(), TNotifyEvent(&c, &TFrameCounter::Changed)), nullptr);
    EXPECT_EQ(AnimatorThreadsMade(), made + 1);
    StopImageAnimation();
    EXPECT_EQ(CurrentAnimatorThread(), nullptr);
}

TEST(Animator, WorkerEndsByItselfWhenIdle)
{
    TFastTiming fast;
    TGPAnimatorThread *t = Create<TGPAnimatorThread>();
    t->Start();
    EXPECT_TRUE(PumpUntil([&] { return t->Ended(); }));
    t->Free();
    // A picture switched to animate reports changes; switched off it shows frame 0 again.
    TGIFImage gif;
    int changes = 0;
    struct TCount : public TObject {
        int *N;
        void Changed(TObject *) { ++*N; }
    } counter;
    counter.N = &changes;
    gif.LoadFromFile(Fixture(L"anim.gif"));
    gif.OnChange = TNotifyEvent(&counter, &TCount::Changed);
    gif.SetAnimate(true);
    ASSERT_NE(gif.ImageData()->Animator, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return changes >= 2; }));
    gif.SetAnimate(false);
    EXPECT_EQ(gif.ImageData()->Animator, nullptr);
    EXPECT_EQ(CurrentAnimatorThread(), nullptr);
}
