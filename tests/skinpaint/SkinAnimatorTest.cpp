// Skin animators and their thread, under the runner's display (the thread posts to the
// application window). Time runs on a fake clock through the tick seam, with short passes; every
// wait is bounded on a state.
#include "PaintTestUtil.h"
#include "SkinAnimators.h"
#include "WinTest.h"
#include <atomic>

namespace {

std::atomic<DWORD> gClock{0};
DWORD FakeTicks() { return gClock; }

// Fast passes on the fake clock for one test; the thread is stopped and the seams restored after.
struct TFastAnimation {
    TSkinAnimationSeams Saved = SkinAnimationSeams;
    explicit TFastAnimation(unsigned IdleMs = 5000)
    {
        gClock = 1000;
        SkinAnimationSeams.PassMs = 1;
        SkinAnimationSeams.IdleMs = IdleMs;
        SkinAnimationSeams.TickCount = &FakeTicks;
        SkinAnimationSeams.BeforeAdd = nullptr;
    }
    ~TFastAnimation()
    {
        StopSkinAnimation();
        SkinAnimationSeams = Saved;
    }
};

// A strip of Count frames, Delay ms apart.
struct TStrip {
    TSkinItemState State;
    TStrip(int Count, int Delay)
    {
        State.Animation.FrameCount = Count;
        State.Animation.FrameDelay = Delay;
    }
    TSkinItemState *operator&() { return &State; }
};

struct TRepaints : public TObject {
    int Count = 0;
    bool OnMainThread = true;
    std::function<void()> Then;
    void Repainted(TObject *)
    {
        ++Count;
        OnMainThread = OnMainThread && IsMainThread();
        if (Then) Then();
    }
    TNotifyEvent Event() { return TNotifyEvent(this, &TRepaints::Repainted); }
};

// Waits without pumping (the main thread "blocked") until the thread ran N more passes.
bool PassesWithoutPumping(int N)
{
    TSkinAnimatorThread *t = SkinAnimatorThread();
    if (!t) return false;
    const int target = t->Passes() + N;
    const ULONGLONG end = GetTickCount64() + 5000;
    while (t->Passes() < target && GetTickCount64() < end) Sleep(1);
    return t->Passes() >= target;
}

bool Passes(int N)
{
    TSkinAnimatorThread *t = SkinAnimatorThread();
    if (!t) return false;
    const int target = t->Passes() + N;
    return wintest::WaitFor([&] { return t->Passes() >= target; });
}

class TCountingControl : public TControl {
    VCL_CLASS(TCountingControl, TControl)
public:
    using TControl::TControl;
    void Invalidate() override { ++Invalidated; }
    int Invalidated = 0;
};

} // namespace

// ---- Frames -----------------------------------------------------------------------------------

TEST(SkinAnimators, FramesFollowTheirDelayAndWrapFromAnyFrame)
{
    TFastAnimation fast;
    TStrip four(4, 100);
    TSkinFrameAnimator a(nullptr, false);   // not enabled: stepped by hand here
    a.SetState(&four);
    EXPECT_TRUE(a.Active);
    std::vector<int> frames;
    for (DWORD t : {1050, 1099, 1100, 1150, 1200, 1300, 1400, 1450, 1500}) {
        gClock = t;
        a.Tick();
        frames.push_back(a.CurrentFrame);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 0, 1, 1, 2, 3, 0, 0, 1}));

    // Another strip of four keeps the frame number.
    TStrip otherFour(4, 100);
    a.SetState(&otherFour);
    EXPECT_EQ(a.CurrentFrame, 1);
    // Frame 5 of 6, then a strip of 3: the next frame is 0, not a frame the strip refuses.
    TStrip six(6, 100), three(3, 100);
    a.SetState(&six);
    a.SetFrame(5);
    a.SetState(&three);
    EXPECT_EQ(a.CurrentFrame, 5);
    gClock = gClock + 100;
    a.Tick();
    EXPECT_EQ(a.CurrentFrame, 0);
    gClock = gClock + 100;
    a.Tick();
    EXPECT_EQ(a.CurrentFrame, 1);

    // One frame never animates; no state goes back to frame 0.
    const int made = SkinAnimatorThreadsMade();
    TStrip one(1, 100);
    TSkinFrameAnimator b(nullptr, true);
    b.SetState(&one);
    EXPECT_FALSE(b.Active);
    EXPECT_FALSE(b.Registered);
    EXPECT_EQ(SkinAnimatorThreadsMade(), made);
    a.SetState(nullptr);
    EXPECT_EQ(a.CurrentFrame, 0);
    EXPECT_FALSE(a.Active);
}

TEST(SkinAnimators, TheThreadStepsOncePerPassAndRepaintsOnTheMainThread)
{
    TFastAnimation fast;
    TRepaints repaints;
    TStrip four(4, 100);
    TSkinFrameAnimator a(nullptr, true, repaints.Event());
    a.SetState(&four);
    ASSERT_TRUE(a.Registered);
    ASSERT_NE(SkinAnimatorThread(), nullptr);
    ASSERT_TRUE(Passes(3));
    EXPECT_EQ(a.CurrentFrame, 0);   // the clock stands still
    // A long time passes at once: one step per pass, never several.
    gClock = gClock + 10000;
    ASSERT_TRUE(wintest::WaitFor([&] { return repaints.Count >= 1; }));
    ASSERT_TRUE(Passes(3));
    EXPECT_EQ(a.CurrentFrame, 1);
    gClock = gClock + 100;
    ASSERT_TRUE(wintest::WaitFor([&] { return a.CurrentFrame == 2 && repaints.Count >= 2; }));
    EXPECT_TRUE(repaints.OnMainThread);

    // The single-animator message repaints only an animator of the list.
    a.SetFrame(3);   // registered: the repaint waits for the thread's message
    const int before = repaints.Count;
    PostMessageW(Application->Handle(), WM_SKINANIMATEONE, WPARAM(0x1234), 0);
    PostMessageW(Application->Handle(), WM_SKINANIMATEONE, WPARAM(&a), 0);
    ASSERT_TRUE(wintest::WaitFor([&] { return repaints.Count > before; }));
}

TEST(SkinAnimators, StoppedAnimatorsLeaveSoTheThreadEndsAndTheNextMakesANewOne)
{
    TFastAnimation fast(30);
    TStrip four(4, 100);
    TSkinFrameAnimator a(nullptr, true), b(nullptr, true);
    a.SetState(&four);
    b.SetState(&four);
    TSkinAnimatorThread *thread = SkinAnimatorThread();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->Animators.Count(), 2);
    a.Stop();
    b.SetState(nullptr);
    EXPECT_FALSE(a.Registered);
    EXPECT_FALSE(b.Registered);
    EXPECT_EQ(thread->Animators.Count(), 0);
    ASSERT_TRUE(wintest::WaitFor([&] { return thread->Ended(); }));

    const int made = SkinAnimatorThreadsMade();
    TRepaints repaints;
    TSkinFrameAnimator c(nullptr, true, repaints.Event());
    c.SetState(&four);
    EXPECT_TRUE(c.Registered);
    EXPECT_EQ(SkinAnimatorThreadsMade(), made + 1);
    gClock = gClock + 100;
    EXPECT_TRUE(wintest::WaitFor([&] { return c.CurrentFrame == 1 && repaints.Count == 1; }));
    // Starting again joins again.
    a.SetState(&four);
    EXPECT_TRUE(a.Registered);
    EXPECT_EQ(SkinAnimatorThread()->Animators.Count(), 2);
}

TEST(SkinAnimators, RegisteringWhileTheThreadEndsStillAnimates)
{
    TFastAnimation fast(60000);
    TStrip four(4, 100);
    TSkinFrameAnimator a(nullptr, true);
    a.SetState(&four);
    a.Stop();
    ASSERT_NE(SkinAnimatorThread(), nullptr);
    EXPECT_FALSE(SkinAnimatorThread()->Ended());
    // The thread decides to end just before the next animator joins it.
    static bool ended;
    ended = false;
    SkinAnimationSeams.BeforeAdd = [](TSkinAnimatorThread *t) {
        if (ended) return;
        ended = true;
        SkinAnimationSeams.IdleMs = 1;
        const ULONGLONG end = GetTickCount64() + 5000;
        while (!t->Ended() && GetTickCount64() < end) {
            t->WakeEvent.SetEvent();
            Sleep(1);
        }
    };
    const int made = SkinAnimatorThreadsMade();
    TRepaints repaints;
    TSkinFrameAnimator b(nullptr, true, repaints.Event());
    b.SetState(&four);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(b.Registered);
    EXPECT_EQ(SkinAnimatorThreadsMade(), made + 1);
    ASSERT_NE(SkinAnimatorThread(), nullptr);
    EXPECT_FALSE(SkinAnimatorThread()->Ended());
    gClock = gClock + 100;
    EXPECT_TRUE(wintest::WaitFor([&] { return b.CurrentFrame == 1 && repaints.Count == 1; }));
}

TEST(SkinAnimators, ARepaintMayFreeAnotherAnimator)
{
    TFastAnimation fast;
    TStrip stepping(2, 100), still(2, 1000000);
    TRepaints first, second, third;
    TSkinFrameAnimator a(nullptr, true, first.Event());
    auto *victim = new TSkinFrameAnimator(nullptr, true, second.Event());
    TSkinFrameAnimator c(nullptr, true, third.Event());
    a.SetState(&stepping);
    victim->SetState(&still);
    c.SetState(&still);
    ASSERT_EQ(SkinAnimatorThread()->Animators.Count(), 3);
    // All change before the main thread looks: one message, a's repaint comes first.
    victim->SetFrame(1);
    c.SetFrame(1);
    gClock = gClock + 100;
    ASSERT_TRUE(PassesWithoutPumping(3));
    ASSERT_EQ(a.CurrentFrame, 1);
    TSkinFrameAnimator *late = nullptr;
    first.Then = [&] {
        // Freeing another animator and stopping itself change the list under the repaints.
        delete victim;
        victim = nullptr;
        a.Stop();
        // Registering from a repaint is fine as well.
        if (!late) {
            late = new TSkinFrameAnimator(nullptr, true);
            late->SetState(&stepping);
        }
    };
    ASSERT_TRUE(wintest::WaitFor([&] { return first.Count >= 1; }));
    wintest::PumpFor(20);
    EXPECT_EQ(second.Count, 0);   // freed before its turn: skipped
    EXPECT_EQ(third.Count, 1);    // still repainted
    EXPECT_EQ(victim, nullptr);
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(late->Registered);
    delete late;
}

TEST(SkinAnimators, OneRepaintMessageWaitsAtMostAndChangesDuringARepaintAreKept)
{
    TFastAnimation fast;
    int messages = 0;
    struct THook : public TObject {
        int *N;
        bool Count(TMessage &M)
        {
            if (M.Msg == WM_SKINANIMATE) ++*N;
            return false;
        }
    } hook;
    hook.N = &messages;
    const TWindowHook counter(&hook, &THook::Count);
    wintest::Pump();
    Application->HookMainWindow(counter);
    // Every tick steps: the clock moves on by itself.
    SkinAnimationSeams.TickCount = [] { return DWORD(gClock += 1000); };
    TStrip four(4, 100);
    TRepaints repaints;
    TSkinFrameAnimator a(nullptr, true, repaints.Event());
    a.SetState(&four);
    ASSERT_TRUE(PassesWithoutPumping(20));   // the main thread does not look meanwhile
    SkinAnimationSeams.TickCount = &FakeTicks;   // the clock stands still again
    ASSERT_TRUE(PassesWithoutPumping(2));
    wintest::PumpFor(30);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(repaints.Count, 1);

    // A change made while the animators repaint is repainted later.
    a.Stop();
    TStrip still(2, 1000000);
    TRepaints laterOnes;
    TSkinFrameAnimator b(nullptr, true, laterOnes.Event());
    b.SetState(&still);   // first in the list: repaints before a
    repaints.Then = [&] {
        if (b.CurrentFrame == 0) b.SetFrame(1);
        a.Stop();   // nothing else changes afterwards
    };
    a.SetState(&four);
    gClock = gClock + 100;
    EXPECT_TRUE(wintest::WaitFor([&] { return laterOnes.Count == 1; }));
    Application->UnhookMainWindow(counter);
}

TEST(SkinAnimators, StoppingTheAnimationJoinsARunningThread)
{
    TFastAnimation fast;
    TStrip four(4, 100);
    TSkinFrameAnimator a(nullptr, true);
    a.SetState(&four);
    TSkinAnimatorThread *t = SkinAnimatorThread();
    ASSERT_NE(t, nullptr);
    HANDLE thread = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), t->Handle(), GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE, 0));
    ASSERT_TRUE(Passes(2));
    StopSkinAnimation();
    EXPECT_EQ(SkinAnimatorThread(), nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_FALSE(a.Registered);
    EXPECT_TRUE(a.Active);
}

TEST(SkinAnimators, ControlAnimatorsInvalidateTheirControl)
{
    TFastAnimation fast;
    TOwned<TCountingControl> control(Create<TCountingControl>(nullptr));
    TStrip four(4, 100);
    TControlSkinFrameAnimator frames(control.get(), true);
    frames.SetState(&four);
    gClock = gClock + 100;
    EXPECT_TRUE(wintest::WaitFor([&] { return control->Invalidated >= 1; }));
    frames.Stop();

    TControlSkinFadeAnimator fade(control.get(), true);
    const int before = control->Invalidated;
    fade.UpdateState(true, true, false, false);
    EXPECT_TRUE(fade.Active);
    gClock = gClock + 15;
    EXPECT_TRUE(wintest::WaitFor([&] { return control->Invalidated > before; }));
}

// ---- Fades ------------------------------------------------------------------------------------

namespace {

// A "button" that paints one flat colour through its fade animator into a memory DC.
struct TFadeButton : public TObject {
    TDib Target{30, 16};
    const TRect Box{4, 2, 24, 12};
    uint32_t Colour = 0xFF0000;
    int Paints = 0, Repaints = 0;
    TSkinFadeAnimator Fade{nullptr, true, TNotifyEvent(this, &TFadeButton::Repainted)};

    void Paint()
    {
        HDC memory = nullptr;
        if (Fade.BeginPaintDC(Target.DC(), Box, memory)) {
            HBRUSH b = CreateSolidBrush(RGB(Colour >> 16, (Colour >> 8) & 0xFF, Colour & 0xFF));
            RECT r = Box;
            FillRect(memory ? memory : Target.DC(), &r, b);
            DeleteObject(b);
            ++Paints;
        }
        Fade.EndPaint(true);
    }
    void Repainted(TObject *)
    {
        ++Repaints;
        Paint();
    }
    uint32_t Shown() const { return Target.Rgb(10, 6); }
    // The next step of the fade on the screen.
    bool NextStep()
    {
        const int before = Repaints;
        gClock = gClock + 15;
        return wintest::WaitFor([&] { return Repaints > before; });
    }
};

} // namespace

TEST(SkinAnimators, FadesComposeTheirStepsBetweenTwoCapturedLooks)
{
    TFastAnimation fast;
    TFadeButton button;
    button.Paint();
    EXPECT_EQ(button.Shown(), 0xFF0000u);
    EXPECT_EQ(button.Target.ChangedOutside(button.Box), 0);

    // In: the control paints its hot look once, every further step is composed.
    button.Fade.UpdateState(true, true, false, false);
    ASSERT_TRUE(button.Fade.Registered);
    button.Colour = 0x0000FF;
    button.Paint();
    EXPECT_EQ(button.Paints, 2);
    std::vector<int> alphas{64};
    EXPECT_LE(Distance(button.Shown(), Mix(0xFF0000, 0x0000FF, 64)), 2);
    for (int alpha : {128, 191, 255}) {
        ASSERT_TRUE(button.NextStep()) << alpha;
        EXPECT_EQ(button.Fade.Alpha(), alpha);
        EXPECT_LE(Distance(button.Shown(), Mix(0xFF0000, 0x0000FF, alpha)), 2) << alpha;
    }
    EXPECT_EQ(button.Paints, 2);
    EXPECT_EQ(button.Target.ChangedOutside(button.Box), 0);
    gClock = gClock + 15;
    ASSERT_TRUE(wintest::WaitFor([&] { return !button.Fade.Active && !button.Fade.Registered; }));
    EXPECT_EQ(button.Shown(), 0x0000FFu);

    // Out over ten steps.
    button.Fade.UpdateState(true, false, false, false);
    button.Colour = 0xFF0000;
    button.Paint();
    EXPECT_LE(Distance(button.Shown(), Mix(0x0000FF, 0xFF0000, 26)), 2);
    for (int k = 2; k <= 10; ++k) {
        ASSERT_TRUE(button.NextStep()) << k;
        EXPECT_LE(Distance(button.Shown(), Mix(0x0000FF, 0xFF0000, MulDiv(k, 255, 10))), 2) << k;
    }
    EXPECT_EQ(button.Paints, 3);

    // A press in the middle of a fade cancels it and shows the pressed look at once.
    gClock = gClock + 15;
    ASSERT_TRUE(wintest::WaitFor([&] { return !button.Fade.Active; }));
    button.Fade.UpdateState(true, true, false, false);
    button.Colour = 0x0000FF;
    button.Paint();
    ASSERT_TRUE(button.NextStep());
    button.Fade.UpdateState(true, true, true, false);
    EXPECT_FALSE(button.Fade.Active);
    button.Colour = 0x00FF00;
    button.Paint();
    EXPECT_EQ(button.Shown(), 0x00FF00u);
}

TEST(SkinAnimators, WithAnimationsOffNothingStartsAndFadesPaintStraight)
{
    TFastAnimation fast;
    SetSkinAnimationsEnabled(false);
    const int made = SkinAnimatorThreadsMade();
    TStrip four(4, 100);
    TSkinFrameAnimator a(nullptr, true);
    a.SetState(&four);
    EXPECT_FALSE(a.Registered);
    TFadeButton button;
    button.Paint();
    button.Fade.UpdateState(true, true, false, false);
    EXPECT_FALSE(button.Fade.Active);
    button.Colour = 0x0000FF;
    button.Paint();
    EXPECT_EQ(button.Shown(), 0x0000FFu);
    EXPECT_FALSE(button.Fade.HotLook->HandleAllocated());   // nothing was captured
    EXPECT_EQ(SkinAnimatorThreadsMade(), made);
    SetSkinAnimationsEnabled(true);
}
