// TThread and the main-thread queue of synchronised calls.
#pragma once
#include "Events.h"
#include "Object.h"
#include <atomic>
#include <exception>
#include <functional>

using TThreadMethod = TMethod<void()>;

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// Id of the thread that started the program (the one running static initialisation).
extern const unsigned long MainThreadID;
bool IsMainThread();

// A worker thread. The operating-system thread is created suspended by the constructor and
// started only by AfterConstruction (when not created suspended) or by Start, so Execute never
// runs before the most derived constructor has finished: make threads with Create<T>(...).
class TThread : public TObject {
    VCL_CLASS(TThread, TObject)
public:
    // Raises EThread "Thread creation error: %s" when the system refuses the thread.
    explicit TThread(bool CreateSuspended = true);
    ~TThread() override;
    void AfterConstruction() override;
    // Terminates, resumes and waits for a running thread (unless called on the thread itself).
    void BeforeDestruction() override;

    // Starts a thread created suspended; raises EThread when it was started already.
    void Start();
    void Resume();
    void Suspend();
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    bool Finished() const { return FFinished; }
    bool Suspended() const { return FSuspended; }
    // Waits for the thread to end and returns ReturnValue. On the main thread it keeps running
    // synchronised calls and sent messages while it waits.
    int WaitFor();

    void *Handle() const { return FHandle; }
    unsigned long ThreadID() const { return FThreadID; }
    TThreadPriority Priority() const;
    void SetPriority(TThreadPriority p);

    // The exception that escaped Execute (empty when none) and its message.
    std::exception_ptr FatalException() const { return FFatalException; }
    String FatalExceptionMessage() const;

    std::atomic<bool> FreeOnTerminate{false};
    std::atomic<int> ReturnValue{0};
    TNotifyEvent OnTerminate;   // runs on the main thread after Execute; set before the thread starts

    static void Sleep(unsigned ms);
    // Runs Method on the main thread and waits until it ran; an exception raised there is re-raised
    // here. Called on the main thread, runs it directly. Thread may be nullptr.
    static void Synchronize(TThread *Thread, const TThreadMethod &Method);
    static void Synchronize(TThread *Thread, std::function<void()> Proc);
    // Queues Method for the main thread without waiting (runs directly on the main thread).
    static void Queue(TThread *Thread, const TThreadMethod &Method);
    static void Queue(TThread *Thread, std::function<void()> Proc);
    // Drops queued (not waited-for) calls of Thread.
    static void RemoveQueuedEvents(TThread *Thread);

protected:
    virtual void Execute() = 0;
    // Calls OnTerminate on the main thread when assigned.
    virtual void DoTerminate();
    void Synchronize(const TThreadMethod &Method) { Synchronize(this, Method); }
    void Synchronize(std::function<void()> Proc) { Synchronize(this, std::move(Proc)); }
    void Queue(const TThreadMethod &Method) { Queue(this, Method); }
    void Queue(std::function<void()> Proc) { Queue(this, std::move(Proc)); }

private:
    static unsigned __stdcall ThreadProc(void *param);
    void CallOnTerminate();

    void *FHandle = nullptr;
    unsigned long FThreadID = 0;
    bool FCreateSuspended;
    bool FStarted = false;
    std::atomic<bool> FSuspended{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::exception_ptr FFatalException;
};

// Runs the pending synchronised calls; main thread only (raises EThread elsewhere).
// Returns true when at least one call ran. An exception of a queued (not waited-for) call is
// re-raised after the other pending calls stay queued.
bool CheckSynchronize(unsigned Timeout = 0);
// Event (a system handle) set while calls are pending: message loops wait on it with
// MsgWaitForMultipleObjects so that they can run CheckSynchronize.
void *SyncEvent();
// Called from a worker after it queued a call, with the thread as sender: the application sets it
// to post a wake-up message to its hidden window. Returns the previous hook.
TNotifyEvent SetWakeMainThread(const TNotifyEvent &Hook);
TNotifyEvent GetWakeMainThread();
