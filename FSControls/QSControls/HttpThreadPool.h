// HTTP transfers off the main thread: tasks, worker threads bound to one server each, the pool and
// the facade. Every handler runs on the main thread through Synchronize.
#pragma once
#include "HTTPClient.h"
#include "FSClasses.h"
#include "FSxmldom.h"
#include <mutex>
#include <vector>

class THttpTask;
class THttpWorkerThread;
class THttpThreadPool;

// Per-attempt status: 0 succeeded, 1 failed; the handler may answer 2 to repeat the attempt.
using THttpStatusEvent = TMethod<void(TObject *Task, unsigned char &Status)>;
// Done handlers: 1 succeeded, 2 failed, 3 timed out (downloads only).
using THttpXMLDoneEvent = TMethod<void(TObject *Task, unsigned char Status, const IXMLDocumentPtr &Document)>;
using THttpFileDoneEvent = TMethod<void(TObject *Task, unsigned char Status, const String &FileName)>;

// Matching of a cancel filter against a handler: code and object when both have code, else the object.
bool HandlerMatches(const TMethodRaw &Filter, const TMethodRaw &Handler);

class THttpTask : public TObject {
    VCL_CLASS(THttpTask, TObject)
public:
    ~THttpTask() override;
    String URL;
    THTTPProgressEvent ProgressHandler;
    THttpStatusEvent StatusHandler;
    TObject *Owner = nullptr;
    String PostText;
    bool OwnsStream = false;
    TStream *Stream = nullptr;
    String FileName;
    std::atomic<bool> Cancelled{false};
    unsigned char SyncStatusValue = 0;
    THTTPClient *Client = nullptr;
    TThread *Thread = nullptr;   // the worker running the task, for synchronised calls

    virtual bool Run(THTTPClient *AClient);
    virtual bool Matches(const TMethodRaw &Filter);
    void Cancel() { Cancelled = true; }

protected:
    // Runs Proc on the main thread (directly when there is no worker).
    void Sync(std::function<void()> Proc);
    // 1, 3 after a time-out of the client, else 2.
    unsigned char DoneStatus(bool Ok) const;

private:
    void ClientProgress(TObject *Sender, int64_t Position, int64_t Total);
};

class THttpGetXMLTask : public THttpTask {
    VCL_CLASS(THttpGetXMLTask, THttpTask)
public:
    // An XML answer is a small document: a larger body fails the fetch (status 2) unread.
    static constexpr int64_t MaxAnswerSize = 1024 * 1024;
    THttpXMLDoneEvent DoneHandler;
    IXMLDocumentPtr Document;
    unsigned char Status = 0;
    bool Run(THTTPClient *AClient) override;
    bool Matches(const TMethodRaw &Filter) override;
    void Finish(unsigned char AStatus);
};

class THttpGetFileTask : public THttpTask {
    VCL_CLASS(THttpGetFileTask, THttpTask)
public:
    THttpFileDoneEvent DoneHandler;
    unsigned char Status = 0;
    bool Run(THTTPClient *AClient) override;
    bool Matches(const TMethodRaw &Filter) override;
    void Finish(unsigned char AStatus);
};

// Frees and removes the matching queued tasks; true when any was removed.
bool RemoveMatchingTasks(TThreadedQueue *Queue, const TMethodRaw &Filter);
// Pops and frees every task.
void ClearTaskQueue(TThreadedQueue *Queue);

class THttpWorkerThread : public TFSThread {
    VCL_CLASS(THttpWorkerThread, TFSThread)
public:
    THttpWorkerThread(THttpThreadPool *APool, const String &Host, const String &Port);
    ~THttpWorkerThread() override;
    // Stops the worker: no handler of its tasks runs any more; waits for the thread (servicing
    // synchronised calls meanwhile, so a worker waiting in one cannot deadlock the shutdown).
    void BeforeDestruction() override;

    THttpThreadPool *Pool;
    THTTPClient *Client;
    TThreadedQueue *Queue;
    std::atomic<THttpTask *> CurrentTask{nullptr};
    TEvent *WakeEvent;
    int IdleTime = 30000;
    String AssignedHost, AssignedPort;
    std::atomic<bool> Busy{false};
    std::atomic<bool> Idle{false};
    // Set under the pool's lock once the worker has decided to end: it takes no more tasks.
    std::atomic<bool> Ending{false};

    void AddTask(THttpTask *Task, bool Wake);
    bool ServesHost(const String &Host, const String &Port);
    bool CancelTasks(const TMethodRaw &Filter);

protected:
    void Execute() override;

private:
    void RunTask(THttpTask *Task);
    bool WaitWake(int Ms);
    bool TryEnd();
    std::mutex FTaskLock;   // the release of a finished task against a cancel's look at it
};

class THttpThreadPool : public TObject {
    VCL_CLASS(THttpThreadPool, TObject)
public:
    THttpThreadPool();
    ~THttpThreadPool() override;

    TThreadedQueue *SharedQueue;
    std::vector<THttpWorkerThread *> Workers;
    std::recursive_mutex Lock;
    int MaxWorkers = 10;
    // Given to new workers: their client's time-out and their idle time.
    int ClientTimeOut = 60000;
    int IdleTime = 30000;

    bool AddTask(THttpTask *Task, bool Wake = true);
    THttpWorkerThread *WorkerForURL(const String &URL);
    THttpWorkerThread *WorkerFor(const String &Host, const String &Port);
    THttpWorkerThread *FindWorker(const String &Host, const String &Port);
    THttpWorkerThread *NewWorker(const String &Host, const String &Port);
    int WorkerCount();
    bool CancelOwner(TObject *Object);
    bool CancelTasks(const TMethodRaw &Filter);
    void WorkerTerminated(TObject *Sender);

private:
    bool FDestroying = false;
};

// The process-wide pool, created on first use (main thread); FreeHttpPool ends it and its workers.
THttpThreadPool *HttpPool();
void FreeHttpPool();

// Host and port of a URL as the pool keys workers ("80" when the URL has none).
void TaskHostPort(const String &URL, String &Host, String &Port);

class THttpGet : public TObject {
    VCL_CLASS(THttpGet, TObject)
public:
    static bool GetXML(const String &URL, const String &PostText, const THttpXMLDoneEvent &DoneHandler);
    static bool GetFile(const String &URL, const String &PostText, TObject *Owner, const THttpFileDoneEvent &DoneHandler,
                        const THTTPProgressEvent &ProgressHandler, const String &FileName);
    static void CancelOwner(TObject *Object);
    static void Cancel(const TMethodRaw &Method);
    template <class Sig> static void Cancel(const TMethod<Sig> &Method) { Cancel(Method.Raw()); }
};
