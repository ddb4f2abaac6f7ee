/*
 * Implements `TThread` over `_beginthreadex`, plus a queue that lets other threads run code on the
 * main thread. `Synchronize` and `Queue` push a `SyncEntry`, set a manual-reset event and call the
 * Wake hook. `CheckSynchronize`, on the main thread, drains the queue and runs each entry; for a
 * waiting entry it stores the outcome and notifies `DoneChanged` so the blocked caller resumes.
 * Threads start suspended and are resumed by `AfterConstruction` or `Start`. `ThreadProc` runs
 * `Execute`, then `OnTerminate` through `Synchronize`, then marks the thread finished and frees it
 * if asked.
 */
#include "Threads.h"
#include <windows.h>
#include <process.h>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace {

// Fixed by the first caller; static initialisation runs on the program's first thread.
unsigned long FirstThreadID()
{
    // `MainThreadID`'s initialiser below calls this during static initialisation, fixing the id
    // early.
    static const unsigned long id = GetCurrentThreadId();
    return id;
}

// Wait is true for `Synchronize`, whose caller blocks until Done; Error carries the procedure's
// exception back to that caller.
struct SyncEntry {
    TThread *Thread = nullptr;
    std::function<void()> Proc;
    bool Wait = false;
    bool Done = false;
    std::exception_ptr Error;
};

// Event is manual-reset and starts unsignalled; it is set whenever entries are queued and reset
// when the queue is taken.
struct SyncState {
    std::mutex Lock;
    std::condition_variable DoneChanged;
    std::deque<std::shared_ptr<SyncEntry>> Queue;
    HANDLE Event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    TNotifyEvent Wake;
};

SyncState &Sync()
{
    static SyncState *state = new SyncState;   // never freed: workers may outlive static destruction
    return *state;
}

void Enqueue(std::shared_ptr<SyncEntry> entry)
{
    SyncState &s = Sync();
    TNotifyEvent wake;
    {
        std::lock_guard<std::mutex> lock(s.Lock);
        s.Queue.push_back(entry);
        SetEvent(s.Event);
        // The hook is copied under the lock but called after releasing it, so the hook may call
        // `SetWakeMainThread` or `GetWakeMainThread` without deadlocking on the non-recursive
        // mutex.
        wake = s.Wake;
    }
    wake(entry->Thread);
}

String ExceptionText(const std::exception_ptr &e)
{
    // Returns empty when no exception was captured.
    if (!e) return {};
    try {
        std::rethrow_exception(e);
    } catch (const Exception &ex) {
        return ex.Message();
    } catch (const std::exception &ex) {
        return Utf8ToWide(ex.what());
    } catch (...) {
        return L"Unknown exception";
    }
}

} // namespace

const unsigned long MainThreadID = FirstThreadID();

bool IsMainThread() { return GetCurrentThreadId() == FirstThreadID(); }

void *SyncEvent() { return Sync().Event; }

TNotifyEvent SetWakeMainThread(const TNotifyEvent &Hook)
{
    SyncState &s = Sync();
    std::lock_guard<std::mutex> lock(s.Lock);
    TNotifyEvent old = s.Wake;
    s.Wake = Hook;
    return old;
}

TNotifyEvent GetWakeMainThread()
{
    SyncState &s = Sync();
    std::lock_guard<std::mutex> lock(s.Lock);
    return s.Wake;
}

// Waits up to Timeout ms for queued work (0 means no wait), then runs everything queued; returns
// whether any entry ran.
bool CheckSynchronize(unsigned Timeout)
{
    if (!IsMainThread()) {
        wchar_t buf[96];
        swprintf(buf, 96, L"CheckSynchronize called from thread $%lx, which is NOT the main thread",
                 (unsigned long)GetCurrentThreadId());
        throw EThread(buf);
    }
    SyncState &s = Sync();
    if (Timeout > 0) WaitForSingleObject(s.Event, Timeout);
    std::deque<std::shared_ptr<SyncEntry>> pending;
    {
        std::lock_guard<std::mutex> lock(s.Lock);
        // Takes the whole queue under the lock so the procedures run unlocked; entries queued
        // meanwhile land in s.Queue and set the event again.
        pending.swap(s.Queue);
        ResetEvent(s.Event);
    }
    bool ran = false;
    while (!pending.empty()) {
        std::shared_ptr<SyncEntry> e = pending.front();
        pending.pop_front();
        ran = true;
        std::exception_ptr error;
        try {
            e->Proc();
        } catch (...) {
            error = std::current_exception();
        }
        // A waiting caller gets its exception rethrown in its own thread, not here.
        if (e->Wait) {
            std::lock_guard<std::mutex> lock(s.Lock);
            e->Error = error;
            e->Done = true;
            s.DoneChanged.notify_all();
        } else if (error) {
            // Keep the rest for the next call, then report the failure here.
            std::lock_guard<std::mutex> lock(s.Lock);
            // The unrun entries go in front of anything queued since the swap, keeping order:
            // pending B, C plus newly queued D gives B, C, D.
            s.Queue.insert(s.Queue.begin(), pending.begin(), pending.end());
            if (!s.Queue.empty()) SetEvent(s.Event);
            std::rethrow_exception(error);
        }
    }
    return ran;
}

// ---- TThread ----

TThread::TThread(bool CreateSuspended) : FCreateSuspended(CreateSuspended)
{
    unsigned id = 0;
    // The thread is created suspended so FHandle and FThreadID are set before `ThreadProc` can
    // run; it starts in `AfterConstruction` or `Start`.
    uintptr_t h = _beginthreadex(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &id);
    if (!h) throw EThread(L"Thread creation error: " + SysErrorMessage(GetLastError()));
    FHandle = reinterpret_cast<void *>(h);
    FThreadID = id;
    FSuspended = true;
}

TThread::~TThread()
{
    if (FHandle) {
        // On its own thread (`Free` from `ThreadProc`) it must not wait for itself, and a finished
        // thread needs no wait.
        if (GetCurrentThreadId() != FThreadID && !FFinished) {
            // Deleted without Free: still stop the thread before its memory goes.
            FTerminated = true;
            if (!FStarted || FSuspended) {
                // `ResumeThread` returns the previous suspend count; the loop stops once it
                // returns 1, meaning the count is now 0: a count of 3 returns 3, 2, then 1.
                while (ResumeThread(FHandle) > 1) {
                }
            }
            WaitForSingleObject(FHandle, INFINITE);
        }
        CloseHandle(FHandle);
    }
    // Drops queued non-waiting entries for this thread so the main thread never runs them for a
    // freed object; waiting entries stay because their caller is blocked on them.
    RemoveQueuedEvents(this);
}

void TThread::AfterConstruction()
{
    if (!FCreateSuspended) Resume();
}

void TThread::BeforeDestruction()
{
    if (!FHandle || GetCurrentThreadId() == FThreadID) return;
    if (!FFinished) {
        Terminate();
        if (!FStarted || FSuspended) {
            // `Terminate` ran first, so a thread that never started skips `Execute` and goes
            // straight to its termination steps.
            FStarted = true;
            while (ResumeThread(FHandle) > 1) {
            }
            FSuspended = false;
        }
    }
    WaitFor();
}

void TThread::Start()
{
    if (FFinished || (FStarted && !FSuspended))
        throw EThread(L"Cannot call Start on a running or suspended thread");
    Resume();
}

void TThread::Resume()
{
    FStarted = true;
    DWORD previous = ResumeThread(FHandle);
    // A previous count of 1 means the thread now runs; 0 means it was not suspended, and a higher
    // count means it is still suspended.
    if (previous == 1) FSuspended = false;
    else if (previous == (DWORD)-1) RaiseLastOSError();
}

void TThread::Suspend()
{
    const bool wasSuspended = FSuspended;
    // Set before suspending and restored on failure, so the flag is never left claiming a state
    // the call did not reach.
    FSuspended = true;
    if (SuspendThread(FHandle) == (DWORD)-1) {
        FSuspended = wasSuspended;
        RaiseLastOSError();
    }
}

int TThread::WaitFor()
{
    HANDLE h = FHandle;
    // The main thread keeps serving queued entries and sent messages while it waits, otherwise a
    // worker blocked in `Synchronize` or in a sent message would never finish. Index 2, one past
    // the handles, is the message wake-up.
    if (IsMainThread()) {
        HANDLE handles[2] = {h, Sync().Event};
        for (;;) {
            DWORD r = MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_SENDMESSAGE);
            if (r == WAIT_OBJECT_0) break;
            if (r == WAIT_OBJECT_0 + 1) {
                CheckSynchronize();
            } else if (r == WAIT_OBJECT_0 + 2) {
                MSG msg;
                PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);   // delivers sent messages
            } else if (r == WAIT_FAILED) {
                RaiseLastOSError();
            }
        }
    } else {
        WaitForSingleObject(h, INFINITE);
    }
    return ReturnValue;
}

TThreadPriority TThread::Priority() const
{
    switch (GetThreadPriority(FHandle)) {
    case THREAD_PRIORITY_IDLE: return tpIdle;
    case THREAD_PRIORITY_LOWEST: return tpLowest;
    case THREAD_PRIORITY_BELOW_NORMAL: return tpLower;
    case THREAD_PRIORITY_ABOVE_NORMAL: return tpHigher;
    case THREAD_PRIORITY_HIGHEST: return tpHighest;
    case THREAD_PRIORITY_TIME_CRITICAL: return tpTimeCritical;
    default: return tpNormal;
    }
}

void TThread::SetPriority(TThreadPriority p)
{
    static const int map[] = {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
                              THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                              THREAD_PRIORITY_TIME_CRITICAL};
    if (!SetThreadPriority(FHandle, map[p])) RaiseLastOSError();
}

String TThread::FatalExceptionMessage() const { return ExceptionText(FFatalException); }

void TThread::Sleep(unsigned ms) { ::Sleep(ms); }

void TThread::Synchronize(TThread *Thread, const TThreadMethod &Method)
{
    Synchronize(Thread, std::function<void()>([Method] { Method(); }));
}

void TThread::Synchronize(TThread *Thread, std::function<void()> Proc)
{
    // Runs inline on the main thread, because only the main thread drains the queue and waiting on
    // it there would never end.
    if (IsMainThread()) {
        Proc();
        return;
    }
    auto entry = std::make_shared<SyncEntry>();
    entry->Thread = Thread;
    entry->Proc = std::move(Proc);
    entry->Wait = true;
    Enqueue(entry);
    SyncState &s = Sync();
    std::unique_lock<std::mutex> lock(s.Lock);
    // `Done` is set under the same lock before notifying, so the wake-up cannot be missed.
    s.DoneChanged.wait(lock, [&] { return entry->Done; });
    if (entry->Error) std::rethrow_exception(entry->Error);
}

void TThread::Queue(TThread *Thread, const TThreadMethod &Method)
{
    Queue(Thread, std::function<void()>([Method] { Method(); }));
}

void TThread::Queue(TThread *Thread, std::function<void()> Proc)
{
    if (IsMainThread()) {
        Proc();
        return;
    }
    // Fire and forget: an exception from Proc surfaces from `CheckSynchronize` on the main thread.
    auto entry = std::make_shared<SyncEntry>();
    entry->Thread = Thread;
    entry->Proc = std::move(Proc);
    Enqueue(entry);
}

void TThread::RemoveQueuedEvents(TThread *Thread)
{
    SyncState &s = Sync();
    std::lock_guard<std::mutex> lock(s.Lock);
    for (auto it = s.Queue.begin(); it != s.Queue.end();) {
        if ((*it)->Thread == Thread && !(*it)->Wait)
            it = s.Queue.erase(it);
        else
            ++it;
    }
}

void TThread::CallOnTerminate() { OnTerminate(this); }

void TThread::DoTerminate()
{
    // `OnTerminate` always runs on the main thread.
    if (OnTerminate) Synchronize([this] { CallOnTerminate(); });
}

unsigned __stdcall TThread::ThreadProc(void *param)
{
    auto *t = static_cast<TThread *>(param);
    // Skips `Execute` for a thread terminated before it started.
    if (!t->FTerminated) {
        try {
            t->Execute();
        } catch (...) {
            t->FFatalException = std::current_exception();
        }
    }
    // ReturnValue is read before `DoTerminate` and `Free`, since `Free` may delete t.
    const int result = t->ReturnValue;
    try {
        t->DoTerminate();
    } catch (...) {
    }
    // FreeOnTerminate is read before FFinished is set, because once it is set a destructor on
    // another thread skips its wait and may delete t.
    const bool freeIt = t->FreeOnTerminate;
    t->FFinished = true;
    if (freeIt) {
        try {
            t->Free();
        } catch (...) {
        }
    }
    return static_cast<unsigned>(result);
}
