/*
 * Tests the timer component against a real message loop. PumpFor drains this thread's queue for a
 * fixed span. TickCounter is the event target: it records each tick's count, sender and thread,
 * and can free the timer or throw from inside the handler. The tests expect the timer to start
 * only once a handler is assigned, Enabled is true and Interval is nonzero. Ticks are delivered
 * only while messages are pumped on the creating thread, and freeing the timer, directly, from its
 * own handler or through its owner, stops further ticks.
 */
#include <gtest/gtest.h>
#include "AppCore.h"
#include "FSClasses.h"
#include "Rtti.h"

namespace {

// Pumps this thread's messages for about ms milliseconds.
void PumpFor(DWORD ms)
{
    // end may wrap past 2^32 ms; the signed difference below still works across the wrap, e.g.
    // end=5 after wrapping and now=0xFFFFFFF0 give end-now=21, still positive.
    DWORD end = GetTickCount() + ms;
    for (;;) {
        DWORD now = GetTickCount();
        if ((int)(end - now) <= 0) break;
        // Blocks until input arrives or the remaining time runs out, so the loop does not spin;
        // the queue is drained afterwards either way.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

class TickCounter : public TObject {
    VCL_CLASS(TickCounter, TObject)
public:
    void Tick(TObject *Sender)
    {
        ++Ticks;
        LastSender = Sender;
        Thread = GetCurrentThreadId();
        if (FreeOnTick) {
            FreeOnTick = false;
            // FreeOnTick is cleared before Free so that a later delivery cannot free the timer a
            // second time.
            Sender->Free();
        }
        // Thrown after counting, so Ticks includes every delivery that raised.
        if (RaiseOnTick) throw EConvertError(L"tick failed");
    }
    void Handled(TObject *) { ++Exceptions; }
    int Ticks = 0;
    int Exceptions = 0;
    TObject *LastSender = nullptr;
    DWORD Thread = 0;
    bool FreeOnTick = false;
    bool RaiseOnTick = false;
};

TEST(FSTimer, TicksInsideTheMessageLoopOfItsThread)
{
    TickCounter c;
    auto *t = Create<TFSTimer>(nullptr);
    EXPECT_TRUE(t->Enabled());
    EXPECT_EQ(t->Interval(), 1000u);
    EXPECT_EQ(t->TimerID(), 0u);   // nothing runs before OnTimer is assigned
    t->SetInterval(20);
    EXPECT_EQ(t->TimerID(), 0u);
    t->SetOnTimer(TNotifyEvent(&c, &TickCounter::Tick));   // assigning the handler starts it
    EXPECT_NE(t->TimerID(), 0u);
    // Sleeping dispatches no messages, so a due tick cannot reach the handler yet.
    Sleep(100);
    EXPECT_EQ(c.Ticks, 0);   // no message loop, no tick
    PumpFor(400);
    // 400 ms at a 20 ms interval allows about 20 ticks; 3 is a loose floor for a slow host.
    EXPECT_GE(c.Ticks, 3);
    EXPECT_EQ(c.LastSender, t);
    EXPECT_EQ(c.Thread, GetCurrentThreadId());

    // Ticks already queued before disabling must not be delivered either, which the pump that
    // follows checks.
    t->SetEnabled(false);
    EXPECT_EQ(t->TimerID(), 0u);
    int before = c.Ticks;
    PumpFor(100);
    EXPECT_EQ(c.Ticks, before);
    t->Free();
}

TEST(FSTimer, ZeroIntervalNeverTicksWhateverEnabledSays)
{
    TickCounter c;
    auto *t = Create<TFSTimer>(nullptr);
    // With a zero interval, a handler and Enabled set to true still leave no system timer.
    t->SetInterval(0);
    t->SetOnTimer(TNotifyEvent(&c, &TickCounter::Tick));
    t->SetEnabled(false);
    t->SetEnabled(true);
    EXPECT_EQ(t->TimerID(), 0u);
    PumpFor(150);
    EXPECT_EQ(c.Ticks, 0);

    // A restart waits a full interval again.
    t->SetInterval(400);
    // Setting 400 starts the timer, but its first tick is a full interval away, so 150 ms of
    // pumping sees none.
    PumpFor(150);
    EXPECT_EQ(c.Ticks, 0);
    t->Free();
}

TEST(FSTimer, HandlerMayFreeItsTimerAndFreedTimersStaySilent)
{
    TickCounter c;
    auto *t = Create<TWndLessTimer>(nullptr);
    t->SetInterval(10);
    c.FreeOnTick = true;
    t->SetOnTimer(TNotifyEvent(&c, &TickCounter::Tick));
    PumpFor(200);
    EXPECT_EQ(c.Ticks, 1);   // freed by its first tick

    auto *u = Create<TWndLessTimer>(nullptr);
    u->SetInterval(10);
    u->SetOnTimer(TNotifyEvent(&c, &TickCounter::Tick));
    // Freeing the timer here must drop ticks that are due but not yet dispatched, so the count
    // stays at the one tick from the first timer.
    Sleep(50);   // ticks are due
    u->Free();
    PumpFor(100);
    EXPECT_EQ(c.Ticks, 1);
}

TEST(FSTimer, HandlerExceptionsGoToTheApplicationHandler)
{
    TickCounter c;
    TNotifyEvent saved = ApplicationHandleException;
    // Swapped for the test and put back after Free, so later tests see the usual handler.
    ApplicationHandleException = TNotifyEvent(&c, &TickCounter::Handled);
    auto *t = Create<TFSTimer>(nullptr);
    t->SetInterval(10);
    c.RaiseOnTick = true;
    t->SetOnTimer(TNotifyEvent(&c, &TickCounter::Tick));
    PumpFor(100);
    t->Free();
    ApplicationHandleException = saved;
    EXPECT_GE(c.Ticks, 1);
    // Each tick raised, and each raise reached Handled exactly once.
    EXPECT_EQ(c.Exceptions, c.Ticks);
}

TEST(FSTimer, OwnedByAComponentAndPublished)
{
    TickCounter c;
    auto *owner = Create<TComponent>(nullptr);
    auto *t = Create<TFSTimer>(owner);
    t->SetName(L"fstmrStartup");
    // Properties are set by name from text, as a form loader would do.
    SetPropPathText(t, L"Interval", L"20");
    SetPropPathText(t, L"Enabled", L"False");
    EXPECT_EQ(t->Interval(), 20u);
    EXPECT_FALSE(t->Enabled());
    t->SetOnTimer(TNotifyEvent(&c, &TickCounter::Tick));
    EXPECT_EQ(t->TimerID(), 0u);   // disabled as placed on the converter's forms
    t->SetEnabled(true);
    EXPECT_NE(t->TimerID(), 0u);
    // Only the owner is freed here; it frees the timer it owns, and no tick follows even though
    // the timer was enabled.
    owner->Free();   // frees the timer, which stops it
    PumpFor(80);
    EXPECT_EQ(c.Ticks, 0);
}

} // namespace
