// HTTP worker pool: tasks, workers bound to one server each, the shared queue and the facade.
#include "HttpThreadPool.h"
#include "UnitInit.h"
#include <memory>

// ---- Tasks ------------------------------------------------------------------------------------

bool HandlerMatches(const TMethodRaw &Filter, const TMethodRaw &Handler)
{
    // Matching example: a filter with code A and object X matches a handler with code A and object
    // X but not one with code B and object X; a filter with no code and object X matches every
    // handler bound to X, whatever its code.
    const bool filterCode = Filter.Code.Thunk != nullptr, handlerCode = Handler.Code.Thunk != nullptr;
    if (!handlerCode && !Handler.Data) return false;   // an unassigned handler matches nothing
    if (filterCode && handlerCode) return Filter.Code == Handler.Code && Filter.Data == Handler.Data;
    return Filter.Data == Handler.Data;
}

THttpTask::~THttpTask()
{
    // Only a stream the task made itself (the XML task's own string stream) is freed here; with
    // OwnsStream false the stream is left alone.
    if (OwnsStream) delete Stream;
}

void THttpTask::Sync(std::function<void()> Proc)
{
    // TThread::Synchronize blocks the worker until the main thread has run Proc, which Run relies
    // on when it reads the handler's answer back.
    if (Thread)
        TThread::Synchronize(Thread, std::move(Proc));
    else
        Proc();
}

unsigned char THttpTask::DoneStatus(bool Ok) const
{
    if (Ok) return 1;
    // Only failures are told apart: a client LastError of 2 gives 3, any other failure gives 2.
    return Client && Client->LastError == 2 ? 3 : 2;
}

void THttpTask::ClientProgress(TObject *Sender, int64_t Position, int64_t Total)
{
    // Checked twice: here to avoid queuing a call for a cancelled task, and again on the main
    // thread, since a cancel can land between the two.
    if (Cancelled || !ProgressHandler) return;
    Sync([this, Sender, Position, Total] {
        if (!Cancelled) ProgressHandler(Sender, Position, Total);
    });
}

bool THttpTask::Run(THTTPClient *AClient)
{
    Client = AClient;
    // The client's own progress handler is put back on both the normal and the exceptional exit,
    // so the shared client keeps no handler bound to this task once it is freed.
    THTTPProgressEvent kept = AClient->OnProgress;
    AClient->OnProgress = THTTPProgressEvent(this, &THttpTask::ClientProgress);
    bool ok = false;
    try {
        unsigned char status;
        do {
            if (Stream) {
                // Emptied before each attempt, so a repeated attempt does not append to the bytes
                // of the one before.
                Stream->SetSize(0);
                ok = AClient->GetToStream(URL, PostText, 0, 0, false, 0, Stream);
            } else if (!FileName.empty()) {
                ok = DownloadToFile(AClient, URL, PostText, 0, 0, false, true, true, FileName);
            } else {
                // With neither a stream nor a file name the attempt simply fails, and the status
                // handler still hears 1.
                ok = false;
            }
            status = ok ? 0 : 1;
            if (StatusHandler && !Cancelled) {
                // The status goes through a member so the main-thread handler can change it by
                // reference; it is read back after Sync returns, and only an answer of 2 repeats
                // the attempt, unless the task was cancelled meanwhile.
                SyncStatusValue = status;
                Sync([this] {
                    if (!Cancelled) StatusHandler(this, SyncStatusValue);
                });
                status = SyncStatusValue;
            }
        } while (status == 2 && !Cancelled);
    } catch (...) {
        AClient->OnProgress = kept;
        throw;
    }
    AClient->OnProgress = kept;
    return ok;
}

bool THttpTask::Matches(const TMethodRaw &Filter)
{
    return HandlerMatches(Filter, StatusHandler.Raw()) || HandlerMatches(Filter, ProgressHandler.Raw());
}

bool THttpGetXMLTask::Run(THTTPClient *AClient)
{
    // A task given no stream gets its own string stream, which the destructor frees through
    // OwnsStream.
    if (!Stream) {
        Stream = new TStringStream();
        OwnsStream = true;
    }
    Client = AClient;
    // The body limit applies only to this task and is restored on every exit, because later tasks
    // on the worker use the same client.
    const int64_t kept = AClient->MaxBodySize;
    AClient->MaxBodySize = MaxAnswerSize;
    bool ok;
    try {
        ok = THttpTask::Run(AClient);
    } catch (...) {
        AClient->MaxBodySize = kept;
        throw;
    }
    AClient->MaxBodySize = kept;
    // Finish runs on the worker thread after the limit is back; only the done handler itself is
    // moved to the main thread.
    Finish(DoneStatus(ok));
    return ok;
}

bool THttpGetXMLTask::Matches(const TMethodRaw &Filter)
{
    return THttpTask::Matches(Filter) || HandlerMatches(Filter, DoneHandler.Raw());
}

void THttpGetXMLTask::Finish(unsigned char AStatus)
{
    if (!DoneHandler || Cancelled) return;
    Document = nullptr;
    Status = AStatus;
    if (Status == 1) {
        // The answer's own bytes: the reader honours a byte-order mark and the declared encoding.
        std::string bytes;
        const int64_t size = Stream->Size();
        if (size >= 0 && size <= MaxAnswerSize) {
            bytes.resize((size_t)size);
            Stream->SetPosition(0);
            if (size > 0) Stream->ReadBuffer(bytes.data(), (int)size);
            Document = CreateXMLDocFromXML(bytes);
        }
    }
    // Any status other than 1 leaves Document null, so a time-out (3) is also reported as 2; a
    // parsed answer without a root element fails the same way.
    if (!Document || (Document->GetParseError() && Document->GetParseError()->ErrorCode() != 0) ||
        !Document->HasChildNodes() || !Document->GetDocumentElement())
        Status = 2;
    Sync([this] {
        if (!Cancelled) DoneHandler(this, Status, Document);
    });
}

bool THttpGetFileTask::Run(THTTPClient *AClient)
{
    Client = AClient;
    // An empty file name fails without any request, and the done handler is still called.
    bool ok = !FileName.empty() && THttpTask::Run(AClient);
    Finish(DoneStatus(ok));
    return ok;
}

bool THttpGetFileTask::Matches(const TMethodRaw &Filter)
{
    return THttpTask::Matches(Filter) || HandlerMatches(Filter, DoneHandler.Raw());
}

void THttpGetFileTask::Finish(unsigned char AStatus)
{
    // Stored even when no handler will be called, so the result can still be read from the task.
    Status = AStatus;
    if (!DoneHandler || Cancelled) return;
    Sync([this] {
        if (!Cancelled) DoneHandler(this, Status, FileName);
    });
}

bool RemoveMatchingTasks(TThreadedQueue *Queue, const TMethodRaw &Filter)
{
    bool removed = false;
    TList *list = Queue->LockList();
    try {
        // Walked from the end so deleting entry i does not shift the entries still to be visited.
        for (int i = list->Count() - 1; i >= 0; --i) {
            auto *task = static_cast<THttpTask *>(list->Get(i));
            if (task && task->Matches(Filter)) {
                list->Delete(i);
                task->Cancel();
                delete task;
                removed = true;
            }
        }
    } catch (...) {
        Queue->UnlockList();
        throw;
    }
    Queue->UnlockList();
    return removed;
}

namespace {
THttpTask *PopTask(TThreadedQueue *Queue)
{
    TList *list = Queue->LockList();
    // Count is checked under the list lock, so an empty queue yields null without calling Pop.
    THttpTask *task = list->Count() > 0 ? static_cast<THttpTask *>(Queue->Pop()) : nullptr;
    Queue->UnlockList();
    return task;
}
} // namespace

void ClearTaskQueue(TThreadedQueue *Queue)
{
    while (THttpTask *task = PopTask(Queue)) {
        task->Cancel();
        delete task;
    }
}

void TaskHostPort(const String &URL, String &Host, String &Port)
{
    String hostAndPort, path, filePart;
    ParseURL(URL, hostAndPort, path, Port, Host, filePart);
    // A URL without a port is keyed as "80", so it shares a worker with one that names port 80 on
    // the same host.
    if (Port.empty()) Port = L"80";
}

// ---- Worker -----------------------------------------------------------------------------------

THttpWorkerThread::THttpWorkerThread(THttpThreadPool *APool, const String &Host, const String &Port)
    : TFSThread(true), Pool(APool), AssignedHost(Host), AssignedPort(Port)
{
    // Each worker owns its own keep-alive client, so consecutive tasks for one server can reuse
    // the connection.
    Client = new THTTPClient();
    Client->KeepAlive = true;
    Client->TimeOut = APool ? APool->ClientTimeOut : 60000;
    Client->AcceptEncoding = true;
    Queue = new TThreadedQueue();
    WakeEvent = new TEvent(true, false);
    IdleTime = APool ? APool->IdleTime : 30000;
    // The thread frees itself when Execute ends; the OnTerminate hook set by NewWorker then drops
    // it from the pool's list.
    FreeOnTerminate = true;
}

void THttpWorkerThread::BeforeDestruction()
{
    // On an explicit free: self-freeing is turned off, Busy is cleared so RunTask's release loop
    // can finish, queued tasks are freed and the running one is cancelled.
    FreeOnTerminate = false;
    Busy = false;
    ClearTaskQueue(Queue);
    {
        std::lock_guard<std::mutex> lock(FTaskLock);
        if (THttpTask *task = CurrentTask) task->Cancel();
    }
    // Abort ends a blocking transfer, and Terminate plus the wake event end an idle wait, so the
    // wait for the thread can return.
    Client->Abort();
    Terminate();
    WakeEvent->SetEvent();
    TFSThread::BeforeDestruction();
}

THttpWorkerThread::~THttpWorkerThread()
{
    ClearTaskQueue(Queue);
    delete WakeEvent;
    delete Queue;
    delete Client;
}

void THttpWorkerThread::AddTask(THttpTask *Task, bool Wake)
{
    Queue->Push(Task);
    // While CancelTasks runs (Busy) no wake is sent from here; CancelTasks resumes or wakes the
    // worker itself when it ends.
    if (Wake && !Busy) {
        if (Suspended())
            Resume();
        else if (Idle)
            WakeEvent->SetEvent();
    }
}

bool THttpWorkerThread::ServesHost(const String &Host, const String &Port)
{
    if (Ending) return false;
    const bool open = Client->Connection->Connected();
    // A worker with nothing queued, no connection and no task serves any server; one with an open
    // connection serves that host and port; otherwise its assigned host decides. E.g. a worker
    // with two queued tasks for host a, not yet connected, serves only a.
    if (Queue->Count() == 0 && !open && !CurrentTask) return true;
    if (open) return SameText(Client->Connection->Host, Host) && SameText(Client->Connection->Port, Port);
    return SameText(AssignedHost, Host) && SameText(AssignedPort, Port);
}

bool THttpWorkerThread::CancelTasks(const TMethodRaw &Filter)
{
    // Busy holds RunTask's release loop, so the current task cannot be freed while it is examined
    // below.
    Busy = true;
    WakeEvent->ResetEvent();
    bool any = false;
    try {
        any = RemoveMatchingTasks(Queue, Filter);
        std::lock_guard<std::mutex> lock(FTaskLock);
        THttpTask *task = CurrentTask;
        if (task && task->Matches(Filter)) {
            // After the abort, ServesHost may fall back to AssignedHost; it is set from the task
            // at the end of the queue list, so the work still queued keeps being routed here.
            if (Queue->Count() > 0) {
                TList *list = Queue->LockList();
                if (list->Count() > 0) {
                    auto *next = static_cast<THttpTask *>(list->Get(list->Count() - 1));
                    TaskHostPort(next->URL, AssignedHost, AssignedPort);
                }
                Queue->UnlockList();
            }
            task->Cancel();
            Client->Abort();
            any = true;
        }
    } catch (...) {
        Busy = false;
        WakeEvent->SetEvent();
        throw;
    }
    // Resumed or woken in every case, so the remaining queue runs and an idle wait notices the
    // change.
    Busy = false;
    if (Suspended())
        Resume();
    else
        WakeEvent->SetEvent();
    return any;
}

void THttpWorkerThread::RunTask(THttpTask *Task)
{
    Task->Thread = this;
    CurrentTask = Task;
    // The task is freed only under FTaskLock and only while no CancelTasks holds Busy, polling
    // every 10 ms meanwhile, so a cancel never reads CurrentTask after its task is deleted.
    auto release = [this, Task] {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(FTaskLock);
                if (!Busy) {
                    CurrentTask = nullptr;
                    delete Task;
                    return;
                }
            }
            Sleep(10);
        }
    };
    try {
        Task->Run(Client);
    } catch (...) {
        release();
        throw;
    }
    release();
}

bool THttpWorkerThread::WaitWake(int Ms) { return WakeEvent->WaitFor((unsigned)Ms) == wrSignaled; }

bool THttpWorkerThread::TryEnd()
{
    if (!Pool) {
        Ending = true;
        return true;
    }
    // Taken under the pool's lock, which AddTask also holds while routing: a task is either seen
    // here and keeps the worker alive, or arrives after Ending is set, when FindWorker no longer
    // chooses this worker.
    std::lock_guard<std::recursive_mutex> lock(Pool->Lock);
    if (Queue->Count() > 0 || Pool->SharedQueue->Count() > 0) return false;
    Ending = true;
    return true;
}

void THttpWorkerThread::Execute()
{
    try {
        while (!Terminated()) {
            while (!Terminated()) {
                THttpTask *task = PopTask(Queue);
                if (!task) break;
                RunTask(task);
            }
            if (Terminated()) break;
            if (Pool) {
                // One shared task at a time, then back to the worker's own queue, which may have
                // received tasks meanwhile.
                if (THttpTask *task = PopTask(Pool->SharedQueue)) {
                    RunTask(task);
                    continue;   // drain the shared queue before idling
                }
            }
            if (Terminated()) break;
            Idle = true;
            if (Queue->Count() == 0) {
                // The wait is split: first until the server's keep-alive runs out, then the rest
                // of IdleTime. E.g. KeepAliveLeft 5 with IdleTime 30000 waits 5000 ms, closes the
                // connection if not woken, then waits 25000 ms more.
                int alive = Client->KeepAliveLeft() * 1000;
                int rest = std::max(0, IdleTime - alive);
                if (alive > 0) {
                    if (WaitWake(alive))
                        rest = 0;
                    else
                        Client->Connection->Close();   // the server's keep-alive time is over
                }
                if (Terminated()) break;
                // The worker ends only when the whole rest passed without a wake and TryEnd finds
                // both queues empty; otherwise the loop starts over.
                if (rest > 0 && !WaitWake(rest) && TryEnd()) {
                    Idle = false;
                    break;
                }
                // Reset by hand so the next wait blocks again.
                WakeEvent->ResetEvent();
            }
            Idle = false;
        }
    } catch (...) {
        {
            // Ending is set under the pool's lock, as in TryEnd, so no new task is routed to the
            // failing worker before its queue is freed.
            if (Pool) {
                std::lock_guard<std::recursive_mutex> lock(Pool->Lock);
                Ending = true;
            } else {
                Ending = true;
            }
        }
        ClearTaskQueue(Queue);
        HandleAppException(this);
    }
    Ending = true;
}

// ---- Pool -------------------------------------------------------------------------------------

THttpThreadPool::THttpThreadPool() { SharedQueue = new TThreadedQueue(); }

THttpThreadPool::~THttpThreadPool()
{
    ClearTaskQueue(SharedQueue);
    std::vector<THttpWorkerThread *> workers;
    {
        std::lock_guard<std::recursive_mutex> lock(Lock);
        FDestroying = true;
        // FDestroying and the swapped-out list make WorkerTerminated leave the pool's list alone
        // while the workers are freed below.
        workers.swap(Workers);
        // None frees itself from here on: each is freed below, exactly once.
        for (auto *w : workers) w->FreeOnTerminate = false;
    }
    // Freed outside the lock: freeing waits for each thread, and a worker's TryEnd or error path
    // may need that same lock to finish.
    for (auto *w : workers) w->Free();
    delete SharedQueue;
}

bool THttpThreadPool::AddTask(THttpTask *Task, bool Wake)
{
    std::lock_guard<std::recursive_mutex> lock(Lock);
    // A worker bound to the server, a free worker or a new one takes the task; only when
    // MaxWorkers live workers are all bound elsewhere does it go to the shared queue.
    if (THttpWorkerThread *worker = WorkerForURL(Task->URL)) {
        worker->AddTask(Task, Wake);
    } else {
        SharedQueue->Push(Task);
        // An idle worker picks it up now instead of after its keep-alive time.
        for (auto *w : Workers)
            if (w->Idle && !w->Ending) w->WakeEvent->SetEvent();
    }
    return true;
}

THttpWorkerThread *THttpThreadPool::WorkerForURL(const String &URL)
{
    String host, port;
    TaskHostPort(URL, host, port);
    return WorkerFor(host, port);
}

THttpWorkerThread *THttpThreadPool::WorkerFor(const String &Host, const String &Port)
{
    std::lock_guard<std::recursive_mutex> lock(Lock);
    if (THttpWorkerThread *w = FindWorker(Host, Port)) return w;
    // WorkerCount skips ending workers, so one on its way out does not hold a slot: with
    // MaxWorkers 10 and one of ten ending, a new worker is still made.
    if (WorkerCount() < MaxWorkers) return NewWorker(Host, Port);
    return nullptr;
}

THttpWorkerThread *THttpThreadPool::FindWorker(const String &Host, const String &Port)
{
    std::lock_guard<std::recursive_mutex> lock(Lock);
    // A worker already bound to this server first, then any free one.
    for (auto *w : Workers)
        if (!w->Ending && (w->Queue->Count() > 0 || w->Client->Connection->Connected() || w->CurrentTask) &&
            w->ServesHost(Host, Port))
            return w;
    // Second pass: any worker ServesHost accepts, which includes idle ones with nothing queued or
    // connected.
    for (auto *w : Workers)
        if (w->ServesHost(Host, Port)) return w;
    return nullptr;
}

THttpWorkerThread *THttpThreadPool::NewWorker(const String &Host, const String &Port)
{
    auto *w = Create<THttpWorkerThread>(this, Host, Port);
    w->OnTerminate = TNotifyEvent(this, &THttpThreadPool::WorkerTerminated);
    std::lock_guard<std::recursive_mutex> lock(Lock);
    Workers.push_back(w);
    return w;
}

int THttpThreadPool::WorkerCount()
{
    std::lock_guard<std::recursive_mutex> lock(Lock);
    int n = 0;
    for (auto *w : Workers)
        if (!w->Ending) ++n;
    return n;
}

bool THttpThreadPool::CancelOwner(TObject *Object)
{
    TMethodRaw filter;
    // A filter with no code matches every handler whose object is Object (see HandlerMatches).
    filter.Data = Object;
    return CancelTasks(filter);
}

bool THttpThreadPool::CancelTasks(const TMethodRaw &Filter)
{
    // Refused because, by HandlerMatches, an empty filter would match every handler that has code
    // but no object.
    if (!Filter.Code.Thunk && !Filter.Data) return false;
    std::lock_guard<std::recursive_mutex> lock(Lock);
    bool any = RemoveMatchingTasks(SharedQueue, Filter);
    for (auto *w : Workers)
        if (w->CancelTasks(Filter)) any = true;
    return any;
}

void THttpThreadPool::WorkerTerminated(TObject *Sender)
{
    std::lock_guard<std::recursive_mutex> lock(Lock);
    // During the pool's destructor the list has already been swapped out, and the destructor frees
    // the workers itself.
    if (FDestroying) return;
    for (size_t i = 0; i < Workers.size(); ++i)
        if (Workers[i] == Sender) {
            Workers.erase(Workers.begin() + i);
            break;
        }
}

namespace {
THttpThreadPool *GPool = nullptr;
// The registration's finaliser frees the pool and its workers when the unit is finalised.
TUnitRegistration GPoolUnit(L"HttpThreadPool", uoFileHelpers + 50, nullptr, [] { FreeHttpPool(); });
} // namespace

THttpThreadPool *HttpPool()
{
    if (!GPool) GPool = new THttpThreadPool();
    return GPool;
}

void FreeHttpPool()
{
    THttpThreadPool *pool = GPool;
    // GPool is cleared first, so HttpPool never returns the pool that is being destroyed.
    GPool = nullptr;
    delete pool;
}

// ---- Facade -----------------------------------------------------------------------------------

bool THttpGet::GetXML(const String &URL, const String &PostText, const THttpXMLDoneEvent &DoneHandler)
{
    auto *task = new THttpGetXMLTask();
    task->URL = URL;
    task->PostText = PostText;
    task->DoneHandler = DoneHandler;
    // The pool owns the task from here; it is freed after running or when cancelled.
    return HttpPool()->AddTask(task, true);
}

bool THttpGet::GetFile(const String &URL, const String &PostText, TObject *Owner, const THttpFileDoneEvent &DoneHandler,
                       const THTTPProgressEvent &ProgressHandler, const String &FileName)
{
    auto *task = new THttpGetFileTask();
    task->URL = URL;
    task->PostText = PostText;
    task->Owner = Owner;
    task->DoneHandler = DoneHandler;
    task->ProgressHandler = ProgressHandler;
    task->FileName = FileName;
    return HttpPool()->AddTask(task, true);
}

void THttpGet::CancelOwner(TObject *Object)
{
    // A null object would form an empty filter, which the pool refuses anyway.
    if (Object) HttpPool()->CancelOwner(Object);
}

void THttpGet::Cancel(const TMethodRaw &Method)
{
    if (Method.Code.Thunk || Method.Data) HttpPool()->CancelTasks(Method);
}
