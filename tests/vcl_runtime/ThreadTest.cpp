/*
 * Tests TThread and the synchronisation objects: Synchronize runs its call on the main thread
 * while that thread waits in WaitFor or CheckSynchronize, exceptions return to the worker or are
 * kept as FatalException, Execute never starts before the most derived constructor ends,
 * OnTerminate and FreeOnTerminate behave as expected, Start has its rules, and TEvent,
 * TCriticalSection and the multi-read exclusive-write synchronizer are exercised. Each blocking
 * scenario runs inside WithinSeconds, so a deadlock ends the process with exit code 3 and never
 * hangs the run.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <thread>
#include "SyncObjs.h"
#include "Threads.h"

namespace {

// Ends the process when a blocking scenario does not finish: a deadlock must fail, not hang.
template <class F>
void WithinSeconds(int seconds, F body)
{
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        // Polling every 50 ms for seconds * 20 rounds covers the limit; 20 seconds gives 400
        // polls, and the watchdog stops early once done is set.
        for (int i = 0; i < seconds * 20 && !done; ++i) Sleep(50);
        if (!done) {
            std::fprintf(stderr, "deadlock: scenario did not finish in %d s\n", seconds);
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
    });
    body();
    done = true;
    watchdog.join();
}

class TSyncWorker : public TThread {
    VCL_CLASS(TSyncWorker, TThread)
public:
    // TThread(true) creates the thread suspended, which is why the test must call Start.
    TSyncWorker() : TThread(true) {}
    std::atomic<unsigned long> RanOn{0};
    int Calls = 0;   // touched only on the main thread
protected:
    void Execute() override
    {
        for (int i = 0; i < 5; ++i)
            Synchronize([this] { RanOn = GetCurrentThreadId(); ++Calls; });
        ReturnValue = 42;
    }
};

TEST(Thread, SynchronizeRunsOnMainThreadWhileMainWaitsInWaitFor)
{
    WithinSeconds(20, [] {
        TSyncWorker *t = Create<TSyncWorker>();
        t->Start();
        // WaitFor returns ReturnValue; the five synchronised calls ran on this thread while it
        // waited, since nothing else here services the queue.
        EXPECT_EQ(t->WaitFor(), 42);
        EXPECT_EQ(t->RanOn.load(), GetCurrentThreadId());
        EXPECT_EQ(t->RanOn.load(), MainThreadID);
        EXPECT_EQ(t->Calls, 5);
        EXPECT_TRUE(t->Finished());
        t->Free();
    });
}

class TSyncRaiser : public TThread {
    VCL_CLASS(TSyncRaiser, TThread)
public:
    TSyncRaiser() : TThread(false) {}
    String Caught;
protected:
    void Execute() override
    {
        try {
            // An exception thrown by the synchronised call on the main thread is rethrown in the
            // worker from Synchronize.
            Synchronize([] { throw EConvertError(L"raised on main"); });
        } catch (const EConvertError &e) {
            Caught = e.Message();
        }
    }
};

TEST(Thread, ExceptionInSynchronizedCallComesBackToTheWorker)
{
    WithinSeconds(20, [] {
        TSyncRaiser *t = Create<TSyncRaiser>();
        // No Start call is needed, because TThread(false) starts the thread on creation.
        t->WaitFor();
        EXPECT_EQ(t->Caught, L"raised on main");
        t->Free();
    });
}

class TFailing : public TThread {
    VCL_CLASS(TFailing, TThread)
public:
    TFailing() : TThread(false) {}
protected:
    void Execute() override { throw EConvertError(L"bad value"); }
};

TEST(Thread, ExceptionEscapingExecuteIsKeptAsFatalException)
{
    WithinSeconds(20, [] {
        TFailing *t = Create<TFailing>();
        t->WaitFor();
        ASSERT_TRUE(t->FatalException());
        EXPECT_EQ(t->FatalExceptionMessage(), L"bad value");
        // FatalException holds the escaped exception itself, so rethrowing it yields the original
        // EConvertError type.
        EXPECT_THROW(std::rethrow_exception(t->FatalException()), EConvertError);
        t->Free();
    });
}

// The intermediate class asks for an immediate start; the most derived constructor is slow.
class TEagerBase : public TThread {
    VCL_CLASS(TEagerBase, TThread)
public:
    TEagerBase() : TThread(false) {}
    std::atomic<int> Seen{-1};
protected:
    virtual int Ready() const { return 0; }
    // Execute reads Ready through virtual dispatch, so it sees the most derived override.
    void Execute() override { Seen = Ready(); }
};

class TSlowDerived : public TEagerBase {
    VCL_CLASS(TSlowDerived, TEagerBase)
public:
    TSlowDerived()
    {
        Sleep(150);   // a thread started by the base constructor would run Execute meanwhile
        FReady = 7;
    }
protected:
    int Ready() const override { return FReady; }
private:
    int FReady = 0;
};

TEST(Thread, NeverRunsBeforeTheMostDerivedConstructorFinished)
{
    WithinSeconds(20, [] {
        TSlowDerived *t = Create<TSlowDerived>();
        t->WaitFor();
        // A value of 7 shows Execute ran only after TSlowDerived's constructor set FReady, even
        // though the base asked for an immediate start.
        EXPECT_EQ(t->Seen.load(), 7);
        t->Free();
    });
}

class TTerminateProbe : public TObject {
    VCL_CLASS(TTerminateProbe, TObject)
public:
    unsigned long CalledOn = 0;
    TObject *Sender = nullptr;
    void Done(TObject *s) { CalledOn = GetCurrentThreadId(); Sender = s; }
};

class TQuick : public TThread {
    VCL_CLASS(TQuick, TThread)
public:
    TQuick(std::atomic<bool> *destroyed = nullptr) : TThread(true), FDestroyed(destroyed) {}
    ~TQuick() override { if (FDestroyed) *FDestroyed = true; }
protected:
    void Execute() override { ReturnValue = 3; }
private:
    std::atomic<bool> *FDestroyed;
};

TEST(Thread, OnTerminateRunsOnMainThreadAndFreeOnTerminateFrees)
{
    WithinSeconds(20, [] {
        TTerminateProbe probe;
        // Waited for: OnTerminate runs inside WaitFor on the main thread.
        TQuick *t = Create<TQuick>();
        t->OnTerminate = TNotifyEvent(&probe, &TTerminateProbe::Done);
        t->Start();
        EXPECT_EQ(t->WaitFor(), 3);
        EXPECT_EQ(probe.CalledOn, MainThreadID);
        // OnTerminate receives the thread as its sender.
        EXPECT_EQ(probe.Sender, t);
        t->Free();

        // Free on terminate: the main thread only services the queue; the thread frees itself.
        probe.CalledOn = 0;
        std::atomic<bool> destroyed{false};
        TQuick *self = Create<TQuick>(&destroyed);
        self->OnTerminate = TNotifyEvent(&probe, &TTerminateProbe::Done);
        self->FreeOnTerminate = true;
        self->Start();
        while (!destroyed) CheckSynchronize(10);
        EXPECT_EQ(probe.CalledOn, MainThreadID);
    });
}

class TLooper : public TThread {
    VCL_CLASS(TLooper, TThread)
public:
    TLooper() : TThread(false) {}
    std::atomic<int> Loops{0};
protected:
    void Execute() override
    {
        while (!Terminated()) {
            ++Loops;
            Sleep(1);
        }
    }
};

TEST(Thread, StartRulesAndFreeStopsARunningOrUnstartedThread)
{
    WithinSeconds(20, [] {
        TLooper *running = Create<TLooper>();
        // Start on a thread that is already running raises EThread.
        EXPECT_THROW(running->Start(), EThread);
        while (running->Loops < 3) Sleep(1);
        running->Free();   // terminates and waits

        TQuick *never = Create<TQuick>();
        EXPECT_TRUE(never->Suspended());
        never->Free();     // a thread never started ends without running Execute
    });
}

TEST(SyncObjs, EventWaitResults)
{
    // Going by the waits below, manual resets by hand and starts unset, while automatic resets
    // itself and starts set.
    TEvent manual(true, false), automatic(false, true);
    EXPECT_EQ(manual.WaitFor(10), wrTimeout);
    manual.SetEvent();
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);   // manual reset stays set
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(0), wrTimeout);
    EXPECT_EQ(automatic.WaitFor(0), wrSignaled);
    EXPECT_EQ(automatic.WaitFor(0), wrTimeout);   // automatic reset cleared by the wait
}

TEST(SyncObjs, MultiReaderLockToleratesNestingInOneThread)
{
    WithinSeconds(20, [] {
        TMultiReadExclusiveWriteSynchronizer sync;
        sync.BeginWrite();
        sync.BeginRead();     // read inside own write
        sync.BeginWrite();    // write again
        sync.EndWrite();
        sync.EndRead();
        sync.EndWrite();

        sync.BeginRead();
        sync.BeginRead();
        // BeginWrite on a thread that holds read locks returns true when no other writer got in
        // during the upgrade.
        EXPECT_TRUE(sync.BeginWrite());   // reader upgrades, nobody else wrote
        sync.BeginRead();
        sync.EndRead();
        sync.EndWrite();
        sync.EndRead();
        sync.EndRead();

        // Another thread can write once everything is released.
        std::thread other([&] { TWriteLock w(sync); });
        other.join();
    });
}

TEST(SyncObjs, MultiReaderLockExcludesWritersAndLetsTwoUpgradersThrough)
{
    WithinSeconds(30, [] {
        TMultiReadExclusiveWriteSynchronizer sync;
        std::atomic<int> readers{0}, writers{0}, violations{0};
        int shared = 0;
        auto worker = [&](int seed) {
            for (int i = 0; i < 300; ++i) {
                // (i + seed) % 3 == 0 picks a writer, otherwise a reader, and a reader also
                // upgrades when (i + seed) % 5 == 0; for seed 0 and i = 5, 5 % 3 is 2 and 5 % 5 is
                // 0, so that step reads and then upgrades.
                if ((i + seed) % 3 == 0) {
                    TWriteLock w(sync);
                    // A writer must be the only writer, with no counted readers.
                    if (++writers != 1 || readers != 0) ++violations;
                    ++shared;
                    --writers;
                } else {
                    TReadLock r(sync);
                    ++readers;
                    if (writers != 0) ++violations;
                    if ((i + seed) % 5 == 0) {
                        // Upgrade while holding the read side.
                        --readers;
                        sync.BeginWrite();
                        if (++writers != 1) ++violations;
                        ++shared;
                        --writers;
                        sync.EndWrite();
                        ++readers;
                    }
                    --readers;
                }
            }
        };
        std::thread a(worker, 0), b(worker, 1), c(worker, 2), d(worker, 4);
        a.join(); b.join(); c.join(); d.join();
        EXPECT_EQ(violations.load(), 0);
        // shared is a plain int changed only under the write side, so any count above zero shows
        // writers got through.
        EXPECT_GT(shared, 0);
    });
}

TEST(SyncObjs, CriticalSectionIsRecursiveAndExclusive)
{
    TCriticalSection cs;
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter());   // same thread again
    cs.Leave();
    bool otherGot = true;
    std::thread other([&] { otherGot = cs.TryEnter(); if (otherGot) cs.Leave(); });
    other.join();
    EXPECT_FALSE(otherGot);
    cs.Leave();
}

TEST(Thread, CheckSynchronizeOutsideTheMainThreadRaises)
{
    bool raised = false;
    std::thread other([&] {
        // CheckSynchronize raises EThread when it is called from any thread other than the main
        // one.
        try { CheckSynchronize(); } catch (const EThread &) { raised = true; }
    });
    other.join();
    EXPECT_TRUE(raised);
}

} // namespace
