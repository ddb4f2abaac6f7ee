// The conversion driver: batch control, engine events, the page chain and the progress ticker.
#include "ConvertClass.h"
#include "Bstr.h"
#include "AppLink.h"
#include "StringList.h"
#include <oleauto.h>
#include <algorithm>

namespace {
// The exception being handled, to the log (defined with the driver below).
void LogCurrentException();
}  // namespace

// ---- Event sink ------------------------------------------------------------------------------

// Shared by the driver and every sink it handed out: a sink the engine still holds after the
// driver is gone finds no driver here and does nothing.
class TConvertSinkGate {
public:
    explicit TConvertSinkGate(TConvert *Owner) : FOwner(Owner) {}

    // Records the calling thread as inside a call, once per Enter, and only while an owner is set.
    // A null result means the driver is gone and Leave must not follow.
    TConvert *Enter()
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FOwner) FActive.push_back(GetCurrentThreadId());
        return FOwner;
    }
    // Removes one record of the calling thread, so nested calls on one thread unwind one at a
    // time. It then wakes a waiting Close.
    void Leave()
    {
        std::lock_guard<std::mutex> lock(FLock);
        auto it = std::find(FActive.begin(), FActive.end(), GetCurrentThreadId());
        if (it != FActive.end()) FActive.erase(it);
        FIdle.notify_all();
    }
    // No call reaches the driver after this; waits for the calls of other threads still inside.
    void Close()
    {
        std::unique_lock<std::mutex> lock(FLock);
        FOwner = nullptr;
        DWORD self = GetCurrentThreadId();
        // Calls made by the closing thread itself do not count, so a Close reached from inside a
        // sink call on that same thread does not wait on itself.
        FIdle.wait(lock, [&] { return std::all_of(FActive.begin(), FActive.end(), [&](DWORD t) { return t == self; }); });
    }

private:
    std::mutex FLock;
    std::condition_variable FIdle;
    TConvert *FOwner;
    std::vector<DWORD> FActive;  // threads inside a call
};

// The object handed to the engine's Advise; its life is the engine's business.
class TConvertSink : public IOperationNotify {
public:
    TConvertSink(std::shared_ptr<TConvertSinkGate> Gate, int Generation) : FGate(std::move(Gate)), FGeneration(Generation) {}
    virtual ~TConvertSink() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IOperationNotify) {
            *ppv = static_cast<IOperationNotify *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++FRefs; }
    // The sink starts with one reference, which ConnectSink holds until Advise has run. The sink
    // deletes itself when the count reaches zero.
    ULONG STDMETHODCALLTYPE Release() override
    {
        long r = --FRefs;
        if (r == 0) delete this;
        return (ULONG)r;
    }
    HRESULT STDMETHODCALLTYPE Notify(int32_t EventType, int32_t *Data) override
    {
        TConvert *owner = FGate->Enter();
        // Returns 0 here too, so the engine sees no failure once the driver is gone.
        if (!owner) return 0;
        try {
            // The generation picked at creation lets the driver tell this sink's events from those
            // of a newer connection.
            owner->Notify(FGeneration, EventType, Data);
        } catch (...) {
            // Nothing may go back into the engine; the batch goes on as the driver left it.
            LogCurrentException();
        }
        FGate->Leave();
        return 0;
    }

private:
    std::atomic<long> FRefs{1};
    std::shared_ptr<TConvertSinkGate> FGate;
    int FGeneration;
};

// ---- Progress thread -------------------------------------------------------------------------

TProgressThread::TProgressThread() : TThread(false) {}

// Example: 1650 ms per page gives (1650 - 650) / 20 = 50, so the ticker waits 120 + 60 * 50 = 3120
// ms per step. Anything below 650 gives the shortest wait, 120 ms.
void TProgressThread::SetDelay(int64_t MsPerPage)
{
    int64_t d = MsPerPage >= 650 ? (MsPerPage - 650) / 20 : 0;
    FDelay = (int)std::min<int64_t>(d, 1000000);  // keeps 120 + 60 * Delay within 32 bits
}

void TProgressThread::SetCallback(const TThreadMethod &Callback)
{
    std::lock_guard<std::mutex> lock(FLock);
    FCallback = Callback;
}

// FActive is set before the event, so the woken loop sees the active state and starts a fresh wait
// with the current delay.
void TProgressThread::Wake()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FActive = true;
    }
    FWake.SetEvent();
}

void TProgressThread::Idle()
{
    std::lock_guard<std::mutex> lock(FLock);
    FActive = false;
}

bool TProgressThread::Active() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FActive;
}

void TProgressThread::Shutdown()
{
    Terminate();
    FWake.SetEvent();
}

void TProgressThread::Execute()
{
    while (!Terminated()) {
        if (!Active()) {
            FWake.WaitFor(INFINITE_WAIT);
            continue;
        }
        unsigned wait = 120u + 60u * (unsigned)FDelay.load();
        if (FWake.WaitFor(wait) == wrSignaled) continue;  // woken again, idled or ending
        TThreadMethod callback;
        {
            std::lock_guard<std::mutex> lock(FLock);
            // Rechecked under the lock because Idle may have run during the wait. The callback is
            // copied so that SetCallback can change it meanwhile.
            if (!FActive) continue;
            callback = FCallback;
        }
        if (Terminated()) break;
        try {
            callback();
        } catch (...) {
            // The ticker goes on with its next step.
            LogCurrentException();
        }
    }
}

// ---- Lock ------------------------------------------------------------------------------------

void TConvert::TDriverLock::lock()
{
    // Re-entrant: the owning thread only deepens the count, while any other thread waits until
    // FOwner is 0.
    DWORD self = GetCurrentThreadId();
    std::unique_lock<std::mutex> l(FMutex);
    if (FOwner == self) {
        ++FDepth;
        return;
    }
    FFree.wait(l, [&] { return FOwner == 0; });
    FOwner = self;
    FDepth = 1;
}

void TConvert::TDriverLock::unlock()
{
    std::lock_guard<std::mutex> l(FMutex);
    if (--FDepth == 0) {
        FOwner = 0;
        FFree.notify_all();
    }
}

// Gives the lock up entirely, whatever its depth, and returns that depth for Reacquire. Other
// threads may take the lock at once.
int TConvert::TDriverLock::ReleaseAll()
{
    std::lock_guard<std::mutex> l(FMutex);
    int depth = FDepth;
    FDepth = 0;
    FOwner = 0;
    FFree.notify_all();
    return depth;
}

// Waits like any other locker, then restores the depth saved by ReleaseAll, so the unlocks of the
// enclosing lock_guards still balance.
void TConvert::TDriverLock::Reacquire(int Depth)
{
    lock();
    std::lock_guard<std::mutex> l(FMutex);
    FDepth = Depth;
}

// ---- Driver ----------------------------------------------------------------------------------

namespace {

void LogCurrentException()
{
    try {
        throw;
    } catch (const std::exception &e) {
        WriteLogException(e);
    } catch (...) {
        WriteLogException(L"Exception", L"unknown exception");
    }
}

}  // namespace

// Word and Excel output give 90 percent of a file's progress to page conversion and leave the rest
// to the ticker during the finishing step. Other formats give all 100 to the pages.
TConvert::TConvert(IConvertProject *Project)
    : FProject(Project), FGate(std::make_shared<TConvertSinkGate>(this))
{
    TFileFormat out = FProject->GetOutFormat();
    FShare = out == ffWord || out == ffExcel ? 90 : 100;
    BindEngine();
}

TConvert::~TConvert()
{
    // Order: no engine event reaches the driver any more (waiting for those under way), the
    // ticker ends, then the engine objects go.
    FGate->Close();
    if (FTicker) {
        FTicker->Shutdown();
        FTicker->WaitFor();
        FTicker->Free();
        FTicker = nullptr;
    }
    ReleaseEngine();
}

int TConvert::FileIndex() const
{
    std::lock_guard<TDriverLock> lock(FLock);
    return FFileIndex;
}

int TConvert::PageIndex() const
{
    std::lock_guard<TDriverLock> lock(FLock);
    return FPageIndex;
}

uint8_t TConvert::State() const
{
    std::lock_guard<TDriverLock> lock(FLock);
    return FState;
}

int TConvert::InKey() const
{
    std::lock_guard<TDriverLock> lock(FLock);
    return FInKey;
}

int TConvert::OutKey() const
{
    std::lock_guard<TDriverLock> lock(FLock);
    return FOutKey;
}

bool TConvert::SinkConnected() const
{
    std::lock_guard<TDriverLock> lock(FLock);
    return FSinkConnected;
}

// Reads FFileIndex without taking the lock. Each call in this file is made while the lock is held.
IConvertEntry *TConvert::Current() const { return FProject->GetFileInfo(FFileIndex); }

// Counts the entry's parsed page list. A null entry or a null list counts as 0.
int TConvert::SelectedPages(IConvertEntry *Entry) const
{
    TStrings *pages = Entry ? Entry->GetPageList() : nullptr;
    return pages ? pages->Count() : 0;
}

// Posting rather than sending means no engine thread blocks on the window. Nothing is posted while
// no target window is set.
void TConvert::Post(UINT Msg, WPARAM W, LPARAM L)
{
    HWND target = FTargetWnd;
    if (target) PostMessageW(target, Msg, W, L);
}

void TConvert::ShowBox(const String &Text)
{
    // Never from the engine's thread: the main thread shows it once it is free.
    if (IsMainThread())
        FPendingBoxes.push_back(Text);
    else
        TThread::Queue(nullptr, [Text] { ShowMessageBox(Text, 1, 1, 1); });
}

// Swaps the list out under the lock and shows the boxes after the lock is freed, so a modal box
// never holds the lock.
void TConvert::FlushBoxes()
{
    std::vector<String> boxes;
    {
        std::lock_guard<TDriverLock> lock(FLock);
        boxes.swap(FPendingBoxes);
    }
    for (auto &text : boxes) ShowMessageBox(text, 1, 1, 1);
}

void TConvert::ConnectSink(bool On)
{
    std::lock_guard<TDriverLock> lock(FLock);
    if (On) {
        if (!FCtrl) return;
        WriteLog(L"Connect Notify");
        // Each connection gets a new generation. The sink drops its creation reference right after
        // Advise, which leaves its life to whatever references the engine took.
        auto *sink = new TConvertSink(FGate, ++FSinkGeneration);
        HRESULT hr = FCtrl->Advise(sink, &FCookie);
        sink->Release();
        OleCheck(hr);
        FSinkConnected = true;
    } else {
        if (FCtrl) {
            WriteLog(L"Disconnect Notify");
            ++FSinkGeneration;  // whatever the old sink still delivers is ignored
            bool connected = FSinkConnected;
            FSinkConnected = false;
            // FSinkConnected is cleared before Unadvise, so a throwing Unadvise still leaves the
            // driver disconnected.
            if (connected) OleCheck(FCtrl->Unadvise(FCookie));
        }
        FSinkConnected = false;
    }
}

bool TConvert::Start()
{
    bool result = false;
    try {
        WriteLog(L"Start Convert");
        {
            std::lock_guard<TDriverLock> lock(FLock);
            // Reset before the rebind, so the first entry is current even when the engine turns
            // out to be missing.
            FFileIndex = 0;
        }
        // Runs without the driver lock; ReleaseEngine and BindEngine take it for themselves.
        RebindEngine();
        if (!EngineReady()) {
            EngineMissing();
            return false;
        }
        std::lock_guard<TDriverLock> lock(FLock);
        try {
            FState = 1;
            FPausedPageDone = false;
            FStopPending = false;
            FStoppedPath.clear();
            FCreatedDirs.clear();
            FBatchActive = true;
            BatchStarted();
            // Everything up to the first page request runs here. The following pages are driven by
            // the engine's events through Notify.
            ConvertFile(0);
            result = bool(FCtrl);
            if (!FCtrl) FBatchActive = false;  // nothing can follow without a controller
        } catch (...) {
            LogCurrentException();
            AbortBatch(false);
            result = false;
        }
    } catch (...) {
        LogCurrentException();
        result = false;
    }
    FlushBoxes();
    return result;
}

void TConvert::Pause()
{
    {
        std::lock_guard<TDriverLock> lock(FLock);
        WriteLog(L"Pause Convert");
        if (FCtrl) {
            OleCheck(FCtrl->Pause());
            FState = 2;
        }
    }
    FlushBoxes();
}

void TConvert::Resume()
{
    {
        std::lock_guard<TDriverLock> lock(FLock);
        WriteLog(L"Resume Convert");
        if (FCtrl) {
            OleCheck(FCtrl->Resume());
            FState = 3;
        }
        // A page that finished while paused was held back by HandleEvent, and the chain continues
        // from it now.
        if (FPausedPageDone) {
            FPausedPageDone = false;
            try {
                PageDone();
            } catch (...) {
                LogCurrentException();
                AbortBatch(true);
            }
        }
    }
    FlushBoxes();
}

void TConvert::Stop()
{
    String kept;
    {
        std::lock_guard<TDriverLock> lock(FLock);
        FState = 4;
        FPausedPageDone = false;
        WriteLog(L"Stop Convert");
        // Only a file that is still being converted is stopped: once the batch is over, its last
        // output is finished and stays.
        IConvertEntry *entry = Current();
        // The output path is taken off the entry and kept in FStoppedPath. StoppedStep deletes
        // that file, or FinishFile hands it back if the last output completed meanwhile.
        if (FCtrl && FBatchActive && !FStopPending && entry) {
            kept = entry->GetOutFile();
            entry->SetOutFile(L"");
            FStoppedPath = kept;
            FStopPending = true;
            OleCheck(FCtrl->Stop());
        }
        if (FOutDoc) OleCheck(FOutDoc->Close());
        if (FInDoc) OleCheck(FInDoc->Close());
    }
    FlushBoxes();
    // Called outside the lock with the kept path, which is empty when no file was being converted.
    ConvertStopped(kept);
}

void TConvert::Notify(int Generation, int32_t EventType, const int32_t *Data)
{
    // Data is read before the lock is taken; a null pointer gives zeros for both words.
    int32_t d0 = Data ? Data[0] : 0, d1 = Data ? Data[1] : 0;
    {
        std::lock_guard<TDriverLock> lock(FLock);
        if (Generation != FSinkGeneration) return;  // a sink of an earlier connection
        try {
            HandleEvent(EventType, d0, d1);
        } catch (...) {
            LogCurrentException();
            AbortBatch(true);
        }
    }
    // Boxes queued on the main thread are shown once the lock is free. On other threads ShowBox
    // has already queued them.
    if (IsMainThread()) FlushBoxes();
}

void TConvert::HandleEvent(int32_t EventType, int32_t D0, int32_t D1)
{
    if (!FBatchActive) return;  // late events of a batch that ended
    if (FState == 4) {
        // After a stop only its confirmation counts.
        if (EventType == kEventState && D1 == kStateStopped) StoppedStep();
        return;
    }
    switch (EventType) {
    case kEventError:
        WriteLog(Format(L"Error code: %d", {D1}));
        // The engine's error is posted against the current entry, whereas kEventEntryError names
        // its entry in D0.
        Post(WM_CONVERT_ERROR, (WPARAM)FFileIndex, (LPARAM)D1);
        break;
    case kEventEntryError:
        Post(WM_CONVERT_ERROR, (WPARAM)D0, (LPARAM)D1);
        break;
    case kEventState:
        switch (D1) {
        case kStatePageDone:
            if (FState == 2)
                FPausedPageDone = true;  // Resume runs it
            else
                PageDone();
            break;
        case kStateStopped: StoppedStep(); break;
        case kStateDocNotReady: ShowBox(L"emErrorDocItrNoReady"); break;
        default: break;
        }
        break;
    case kEventProgress: {
        int pages = SelectedPages(Current());
        if (pages <= 0) break;
        // Example: page index 1, a D0 of 40 and 4 selected pages give (100 + 40) / 4 = 35. With a
        // share of 90, the window gets 35 * 90 / 100 = 31.
        int64_t p = Round((FPageIndex * 100.0 + D0) / pages);
        if (p <= 100) Post(WM_CONVERT_PROGRESS, (WPARAM)FFileIndex, (LPARAM)(p * FShare / 100));
        break;
    }
    default:
        break;
    }
}

void TConvert::ConvertFile(int I)
{
    IConvertEntry *entry = I >= 0 && I < FProject->FileCount() ? FProject->GetFileInfo(I) : nullptr;
    if (!entry) return;
    WriteLog(L"Start Convert File:" + entry->GetSource());
    // An entry that is already finished is not converted again. Setting the page index to its last
    // selected page lets FinishFile judge the entry as done.
    if (entry->GetFileStatus() == fsFinish) {
        FPageIndex = SelectedPages(entry) - 1;
        FinishFile();
        return;
    }

    String outFile = entry->GetOutFile();
    String dir = ExtractFileDir(outFile);
    if (!dir.empty() && !DirectoryExists(dir) && ForceDirectories(dir)) FCreatedDirs.insert(dir);
    GetPasswordInfo(entry, FInDoc.Get());
    int32_t pages = entry->GetTotalPage();
    // pages goes in as the entry's known count and comes back from the engine; the branches below
    // read the returned value.
    OleCheck(FInDoc->Open(TBstr(entry->GetSource()), kOpenRead, &pages));

    if (pages == -1) {
        WriteLog(L"password Error.");
        // A page index of -1 together with the cleared page list meets FinishFile's last-page
        // test, since -1 >= 0 - 1.
        FPageIndex = -1;
        entry->StorePageScore(L"All");
        entry->SetFileStatus(fsSkip);
        if (entry->GetPageList()) entry->GetPageList()->Clear();
        FinishFile();
        return;
    }
    if (pages < -1 || pages == 0) {  // refused, or nothing to convert
        WriteLog(L"Open Result: " + IntToStr(pages));
        FPageIndex = -1;
        entry->StorePageScore(L"All");
        entry->SetFileStatus(fsError);
        if (entry->GetPageList()) entry->GetPageList()->Clear();
        TFileFormat out = FProject->GetOutFormat();
        // Only a folder this batch made; a folder that was there before is the user's.
        if ((out == ffExcel || out == ffHtml) && FCreatedDirs.count(dir)) {
            DeleteFolder(outFile);
            FCreatedDirs.erase(dir);
        }
        FinishFile();
        return;
    }

    // When the count differs from the stored one, the selection is reset to all pages.
    if (pages != entry->GetTotalPage()) {
        entry->SetTotalPage(pages);
        entry->StorePageScore(L"All");
    }
    int32_t outPages = entry->GetTotalPage();
    OleCheck(FOutDoc->Open(TBstr(outFile), kOpenWrite, &outPages));
    entry->ReparsePageList();
    if (SelectedPages(entry) == 0) {  // a selection that names no page falls back to all pages
        entry->StorePageScore(L"All");
        entry->ReparsePageList();
    }

    // The controller is made once per binding from the two document objects and is reused for
    // every later file.
    if (!FCtrl && FInDoc && FOutDoc) OleCheck(FRoot->CreateOperationCtrl(FInDoc.Get(), FOutDoc.Get(), FCtrl.Out()));
    ControllerReady();
    if (FCtrl) {
        // The sink is connected on the first file that gets a controller and stays connected for
        // the rest of the batch.
        if (!FSinkConnected) ConnectSink(true);
        FPageIndex = 0;
        entry->SetFileStatus(fsCoverting);
        FFileStart = GetTickCount64();
        ConvertPage(I, 0);
    } else {
        ShowBox(GetLangText(L"sFileconvertFaild"));
        WriteLog(L"ConvertCtrl Faild.");
        // With no controller no event will arrive, so the batch ends here and Start returns false.
        FBatchActive = false;
    }
}

void TConvert::ConvertPage(int I, int P)
{
    IConvertEntry *entry = FProject->GetFileInfo(I);
    if (!entry || P < 0 || P >= SelectedPages(entry)) return;
    int n = StrToIntDef(entry->GetPageList()->Get(P), -1);
    WriteLog(L"Start Convert File Page:" + IntToStr(n));
    // One page is requested at a time. The engine's page-done state brings the next page through
    // PageDone.
    if (FCtrl) OleCheck(FCtrl->ConvertPages(n, n));
}

void TConvert::PageDone()
{
    // Nothing advances while paused or stopped. A pause keeps the finished page for Resume through
    // FPausedPageDone.
    if (FState == 2 || FState == 4) return;
    IConvertEntry *entry = Current();
    if (!entry || FFileIndex >= FProject->FileCount()) return;
    int pages = SelectedPages(entry);
    if (FPageIndex < 0 || FPageIndex >= pages) return;
    if (FPageIndex < pages - 1) {
        ++FPageIndex;
        ConvertPage(FFileIndex, FPageIndex);
        return;
    }
    // After the last page the button is disabled (0) while the output is written. FinishOutput or
    // FinishFile enables it again.
    Post(WM_CONVERT_BUTTON, 0, 0);
    FinishOutput();
}

void TConvert::FinishOutput()
{
    // Example: 6600 ms for 3 selected pages is 2200 ms per page. That gives a delay of (2200 -
    // 650) / 20 = 77 and a tick every 120 + 60 * 77 = 4740 ms.
    uint64_t elapsed = GetTickCount64() - FFileStart;
    FTicks = 0;
    FLastTicker = 0;
    if (!FTicker) FTicker = Create<TProgressThread>();
    try {
        // A failure to raise the priority is ignored, and the ticker runs at whatever priority it
        // has.
        FTicker->SetPriority(tpHighest);
    } catch (...) {
    }
    FTicker->SetDelay((int64_t)(elapsed / (uint64_t)std::max(1, SelectedPages(Current()))));
    FTicker->SetCallback(TThreadMethod(this, &TConvert::TickerStep));
    FTickerActive = true;
    FTicker->Wake();

    // The engine writes the output without the lock, so the ticker and the main thread go on.
    TComRef<IDocObject> out = FOutDoc;
    HRESULT finished = S_OK, closed = S_OK;
    if (out) {
        // The whole re-entrant depth is given up, so TickerStep, Stop and engine events can take
        // the lock. After Reacquire, the driver state may have been changed by them.
        int depth = FLock.ReleaseAll();
        try {
            TFileObjectInfo info{};
            finished = out->Finish(&info);
            FreeFileObjectInfo(info);
            // The output is closed only after a successful Finish. Both results are checked once
            // the lock is back.
            if (SUCCEEDED(finished)) closed = out->Close();
        } catch (...) {
            finished = E_UNEXPECTED;
        }
        FLock.Reacquire(depth);
    }
    FTicker->Idle();
    FTickerActive = false;
    if (!FBatchActive) {  // the stop was confirmed meanwhile and ended the file
        Post(WM_CONVERT_BUTTON, 1, 0);
        return;
    }
    OleCheck(finished);
    OleCheck(closed);
    FinishFile();
}

// Example: a share of 90 with 5 selected pages posts 92, 94, 96, 98 and 100 on the first five
// ticks. The next tick finds FLastTicker at 100 and idles the thread.
void TConvert::TickerStep()
{
    std::lock_guard<TDriverLock> lock(FLock);
    if (FLastTicker < 100 && FTickerActive) {
        ++FTicks;
        int pages = std::max(1, SelectedPages(Current()));
        int p = FShare + (int)Round((100 - FShare) * (double)FTicks / pages);
        FLastTicker = p;
        Post(WM_CONVERT_PROGRESS, (WPARAM)FFileIndex, (LPARAM)p);
    } else if (FTicker) {
        FTicker->Idle();
    }
}

void TConvert::FinishFile()
{
    Post(WM_CONVERT_BUTTON, 1, 0);
    IConvertEntry *entry = Current();
    if (!entry) {
        FBatchActive = false;
        return;
    }
    if (entry->GetFileStatus() == fsCoverting) entry->SetFileStatus(fsFinish);
    int count = FProject->FileCount();
    // Example: with 3 files, index 2 and 4 selected pages, a page index of 3 makes this entry the
    // last. A skipped or failed entry has page index -1 and an empty list, so -1 >= -1 holds.
    bool last = FFileIndex >= count - 1 && FPageIndex >= SelectedPages(entry) - 1;
    if (last && FStopPending && entry->GetFileStatus() == fsFinish) {
        // The stop came while the last output was being finished: the output is complete and stays.
        entry->SetOutFile(FStoppedPath);
        FStoppedPath.clear();
        FStopPending = false;
    }
    Post(WM_CONVERT_DONE, (WPARAM)FFileIndex, last ? 1 : 0);
    if (FInDoc) OleCheck(FInDoc->Close());
    if (last) {
        FBatchActive = false;
        FStopPending = false;
        return;
    }
    // A stop that came in during this file ends the batch here instead of moving on to the next
    // entry.
    if (FState == 4) {
        StoppedStep();
    } else {
        ++FFileIndex;
        WriteLog(L"");
        ConvertFile(FFileIndex);
    }
}

void TConvert::StoppedStep()
{
    if (!FStopPending) return;  // handled once per stop: by the end of the file or by the engine
    FStopPending = false;
    FBatchActive = false;
    // The sink is disconnected only when the window is closing, so no further events reach the
    // driver after that.
    if (FClosing) ConnectSink(false);
    // The partial output of the stopped file is deleted, its entry goes back to new, and the
    // window gets WM_CONVERT_DONE with 3.
    if (!FStoppedPath.empty() && FileExists(FStoppedPath)) DeleteFile(FStoppedPath);
    FStoppedPath.clear();
    if (IConvertEntry *entry = Current()) entry->SetFileStatus(fsNew);
    Post(WM_CONVERT_DONE, (WPARAM)FFileIndex, 3);
}

void TConvert::AbortBatch(bool PostDone)
{
    // An engine failure in the middle of the chain: the batch ends as if stopped, so the window
    // goes back to idle; nothing is deleted.
    if (!FBatchActive) return;
    FBatchActive = false;
    FStopPending = false;
    FPausedPageDone = false;
    FTickerActive = false;
    if (FTicker) FTicker->Idle();
    IConvertEntry *entry = Current();
    if (entry && entry->GetFileStatus() == fsCoverting) entry->SetFileStatus(fsNew);
    if (FCtrl) FCtrl->Stop();  // its confirmation finds no batch
    if (PostDone) {
        Post(WM_CONVERT_BUTTON, 1, 0);
        Post(WM_CONVERT_DONE, (WPARAM)FFileIndex, 3);
    }
}
