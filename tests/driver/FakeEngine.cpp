/*
 * Implements the scripted engine fake: a static class factory hands out a root object that reports
 * the script's plugin table and makes document objects and controllers. Documents answer Open and
 * GetInfo from Script.Files. Controllers queue requested pages for their own worker thread, which
 * turns each page into events for the advised sink or hands it to Script.OnPage. Every object
 * reads the global FakeEngine, so a TFakeEngine must exist before the first factory call; counters
 * are updated under its Lock, while DocLock guards document paths and passwords.
 */
#include "FakeEngine.h"
#include "Harness.h"

TFakeEngine *FakeEngine = nullptr;

namespace {

// Copies with the explicit length, so embedded nulls survive; Str maps a null BSTR to an empty
// string.
BSTR Bstr(const std::wstring &s) { return SysAllocStringLen(s.data(), (UINT)s.size()); }
std::wstring Str(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// Enumerates plugin keys 1..count as VT_I4 values; the reference count starts at 1, so the caller
// owns the only reference.
class TKeyEnum : public IEnumVARIANT {
public:
    explicit TKeyEnum(int count) : FCount(count) {}
    virtual ~TKeyEnum() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IEnumVARIANT) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++FRefs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        long r = --FRefs;
        if (!r) delete this;
        return (ULONG)r;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT *v, ULONG *fetched) override
    {
        ULONG n = 0;
        // With count 3, Next(2) yields 1,2 and S_OK; a second Next(2) yields 3 with fetched 1 and
        // S_FALSE.
        while (n < celt && FPos < FCount) {
            VariantInit(&v[n]);
            v[n].vt = VT_I4;
            v[n].lVal = ++FPos;
            ++n;
        }
        if (fetched) *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        FPos = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT **) override { return E_NOTIMPL; }

private:
    std::atomic<long> FRefs{1};
    int FCount, FPos = 0;
};

// Lives as a static object, so AddRef and Release count nothing and never delete it;
// QueryInterface matches this by not adding a reference.
class TFakeFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override
    {
        if (outer) return CLASS_E_NOAGGREGATION;
        // The root starts at 1 and QueryInterface adds one; Release drops the creation reference,
        // leaving the caller the only holder, or deleting the root if the interface was refused.
        auto *root = new TFakeRoot();
        HRESULT hr = root->QueryInterface(riid, ppv);
        root->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

TFakeFactory Factory;

HRESULT STDAPICALLTYPE FakeGetClassObject(REFCLSID clsid, REFIID riid, void **ppv)
{
    if (clsid != CLSID_QSFolioEngine) return CLASS_E_CLASSNOTAVAILABLE;
    return Factory.QueryInterface(riid, ppv);
}

// One mutex shared by every TFakeDoc for OutPath and Password.
std::mutex DocLock;

}  // namespace

// ---- documents

HRESULT TFakeDoc::Open(BSTR path, int32_t mode, int32_t *pages)
{
    std::wstring p = Str(path);
    // The output file holds "partial" until Finish overwrites it with "complete".
    if (mode == kOpenWrite) {
        {
            std::lock_guard<std::mutex> l(DocLock);
            OutPath = p;
        }
        WriteFileBytes(p, "partial");
        return S_OK;
    }
    {
        // Every read open is recorded, even for files the script does not list.
        std::lock_guard<std::mutex> l(FakeEngine->Lock);
        FakeEngine->Opened.push_back(p);
    }
    auto it = FakeEngine->Script.Files.find(p);
    if (it == FakeEngine->Script.Files.end()) {
        *pages = -2;
        return S_OK;
    }
    const TFakeFile &f = it->second;
    // A failing OpenStatus is returned as the HRESULT and pages is left untouched.
    if (FAILED(f.OpenStatus)) return f.OpenStatus;
    std::wstring pw;
    {
        std::lock_guard<std::mutex> l(DocLock);
        pw = Password;
    }
    // OpenResult wins over everything. Otherwise, with Encrypted and Password "a", a stored
    // password "b" gives -1. The stored password comes from an earlier kInfoPassword GetInfo on
    // this document.
    if (f.OpenResult != 0)
        *pages = f.OpenResult;
    else if (f.Encrypted && pw != f.Password)
        *pages = -1;
    else
        *pages = f.Pages;
    return S_OK;
}

HRESULT TFakeDoc::Close()
{
    std::lock_guard<std::mutex> l(DocLock);
    OutPath.clear();
    return S_OK;
}

HRESULT TFakeDoc::Finish(TFileObjectInfo *info)
{
    std::wstring path;
    {
        std::lock_guard<std::mutex> l(DocLock);
        path = OutPath;
    }
    // OnFinish runs on the caller's thread before the output is marked complete; after Close the
    // path is empty and nothing is written.
    if (FakeEngine->Script.OnFinish) FakeEngine->Script.OnFinish();
    if (!path.empty()) WriteFileBytes(path, "complete");
    if (info) *info = TFileObjectInfo{};
    return S_OK;
}

HRESULT TFakeDoc::GetInfo(int32_t id, void *rec)
{
    if (id == kInfoEncrypt) {
        auto *r = static_cast<TEncrypteInfo *>(rec);
        auto it = FakeEngine->Script.Files.find(Str(r->FileName));
        // Scripted encrypted files report 4, all others 0, including unknown names.
        r->EncryptState = it != FakeEngine->Script.Files.end() && it->second.Encrypted ? 4 : 0;
        return S_OK;
    }
    if (id == kInfoPassword) {
        auto *r = static_cast<TPasswdInfo *>(rec);
        std::wstring pw = Str(r->UserPassword);
        {
            std::lock_guard<std::mutex> l(DocLock);
            // Stored even when wrong, so a later read Open on this document compares against it.
            Password = pw;
        }
        auto it = FakeEngine->Script.Files.find(Str(r->FileName));
        if (it == FakeEngine->Script.Files.end())
            r->PageCount = -1;
        else if (it->second.Encrypted && pw != it->second.Password)
            r->PageCount = -1;
        else
            r->PageCount = it->second.OpenResult != 0 ? -1 : it->second.Pages;
        return S_OK;
    }
    // Ids other than the two handled ones are rejected.
    return E_INVALIDARG;
}

// ---- controller

TFakeCtrl::TFakeCtrl() : FWorker([this] { Run(); }) {}

TFakeCtrl::~TFakeCtrl()
{
    {
        std::lock_guard<std::mutex> l(FLock);
        FQuit = true;
    }
    FWork.notify_all();
    // The last Release can come from the worker itself, for example inside a sink callback; a
    // thread cannot join itself, so it detaches instead.
    if (FWorker.get_id() == std::this_thread::get_id())
        FWorker.detach();
    else
        FWorker.join();
    if (FSink) FSink->Release();
}

HRESULT TFakeCtrl::Advise(IOperationNotify *sink, int32_t *cookie)
{
    // The new sink is referenced before locking and the replaced one released; the cookie is
    // always 7.
    sink->AddRef();
    std::lock_guard<std::mutex> l(FLock);
    if (FSink) FSink->Release();
    FSink = sink;
    *cookie = 7;
    std::lock_guard<std::mutex> e(FakeEngine->Lock);
    ++FakeEngine->Advises;
    return S_OK;
}

HRESULT TFakeCtrl::Unadvise(int32_t)
{
    IOperationNotify *gone = nullptr;
    {
        std::lock_guard<std::mutex> l(FLock);
        // With KeepSinkOnUnadvise the sink stays set, so events keep arriving after Unadvise; the
        // release happens outside FLock.
        if (!FakeEngine->Script.KeepSinkOnUnadvise) {
            gone = FSink;
            FSink = nullptr;
        }
    }
    if (gone) gone->Release();
    std::lock_guard<std::mutex> e(FakeEngine->Lock);
    ++FakeEngine->Unadvises;
    return S_OK;
}

HRESULT TFakeCtrl::ConvertPages(int32_t from, int32_t)
{
    int call;
    {
        std::lock_guard<std::mutex> e(FakeEngine->Lock);
        // The call index counts conversions recorded by every controller, because Converted is
        // engine-wide.
        call = (int)FakeEngine->Converted.size();
        FakeEngine->Converted.push_back(from);
    }
    // With FailCall 2, calls 0 and 1 queue normally; from call 2 on, the page is recorded but not
    // queued, and ConvertStatusFromCall is returned.
    if (FakeEngine->Script.FailCall >= 0 && call >= FakeEngine->Script.FailCall) return FakeEngine->Script.ConvertStatusFromCall;
    {
        std::lock_guard<std::mutex> l(FLock);
        // Page 0 is queued as -1 because 0 marks a stop; the end page is ignored.
        FQueue.push_back(from == 0 ? -1 : from);
    }
    FWork.notify_all();
    return S_OK;
}

HRESULT TFakeCtrl::Pause()
{
    std::lock_guard<std::mutex> e(FakeEngine->Lock);
    ++FakeEngine->Pauses;
    return S_OK;
}

HRESULT TFakeCtrl::Resume()
{
    std::lock_guard<std::mutex> e(FakeEngine->Lock);
    ++FakeEngine->Resumes;
    return S_OK;
}

HRESULT TFakeCtrl::Stop()
{
    {
        std::lock_guard<std::mutex> l(FLock);
        // Pending pages are dropped and the stop marker queued; FStop also cuts short the page
        // being emitted.
        FQueue.clear();
        FQueue.push_back(0);
        FStop = true;
    }
    FWork.notify_all();
    std::lock_guard<std::mutex> e(FakeEngine->Lock);
    ++FakeEngine->Stops;
    return S_OK;
}

void TFakeCtrl::Emit(int32_t type, int32_t d0, int32_t d1)
{
    IOperationNotify *sink;
    {
        std::lock_guard<std::mutex> l(FLock);
        sink = FSink;
        // Referencing under FLock keeps the sink alive through a concurrent Unadvise; Notify runs
        // unlocked, so the sink may call back into this controller.
        if (sink) sink->AddRef();
    }
    if (!sink) return;
    ++FakeEngine->EmitCount;
    int32_t data[2] = {d0, d1};
    try {
        // A nonzero result counts the same as an exception.
        if (sink->Notify(type, data) != 0) FakeEngine->NotifyThrew = true;
    } catch (...) {
        FakeEngine->NotifyThrew = true;
    }
    sink->Release();
}

void TFakeCtrl::Run()
{
    int call = 0;
    for (;;) {
        int item;
        {
            std::unique_lock<std::mutex> l(FLock);
            FWork.wait(l, [&] { return FQuit || !FQueue.empty(); });
            // Quit is checked before the queue, so pages still pending at destruction are never
            // emitted.
            if (FQuit) return;
            item = FQueue.front();
            FQueue.pop_front();
        }
        if (item == 0) {
            // The stop marker clears FStop and confirms with a stopped state event.
            FStop = false;
            Emit(kEventState, 0, kStateStopped);
            continue;
        }
        int page = item == -1 ? 0 : item;
        if (FakeEngine->Script.OnPage) {
            // call counts only the pages handed to OnPage by this controller.
            FakeEngine->Script.OnPage(*this, page, call++);
        } else {
            Emit(kEventProgress, 0, 0);
            // A Stop during a progress callback suppresses the rest of this page's events.
            if (FStop) continue;
            Emit(kEventProgress, 100, 0);
            if (FStop) continue;
            Emit(kEventState, 0, kStatePageDone);
        }
    }
}

// ---- root

HRESULT TFakeRoot::EnumPlugins(BSTR, int32_t *count)
{
    *count = (int32_t)FakeEngine->Script.Plugins.size();
    return S_OK;
}

HRESULT TFakeRoot::GetPluginEnum(IEnumVARIANT **e)
{
    *e = new TKeyEnum((int)FakeEngine->Script.Plugins.size());
    return S_OK;
}

HRESULT TFakeRoot::GetPluginInfo(int32_t key, TFileObjectInfo *info)
{
    auto &p = FakeEngine->Script.Plugins;
    // Keys are 1-based: key 1 reads Plugins[0].
    if (key < 1 || key > (int)p.size()) return E_INVALIDARG;
    *info = TFileObjectInfo{};
    info->PluginName = Bstr(L"fake");
    info->FileType = Bstr(p[key - 1].first);
    info->PluginVersion = Bstr(p[key - 1].second);
    return S_OK;
}

HRESULT TFakeRoot::CreateDocObject(int32_t key, IDocObject **doc)
{
    *doc = new TFakeDoc(key);
    return S_OK;
}

HRESULT TFakeRoot::CreateOperationCtrl(IDocObject *, IDocObject *, IOperationCtrl **ctrl)
{
    // Reports success with a null controller.
    if (FakeEngine->Script.NullController) {
        *ctrl = nullptr;
        return S_OK;
    }
    auto *c = new TFakeCtrl();
    // The caller gets the creation reference; this extra one is held in LastCtrl, and the previous
    // holder is released outside Lock.
    c->AddRef();
    TFakeCtrl *old;
    {
        std::lock_guard<std::mutex> e(FakeEngine->Lock);
        old = FakeEngine->LastCtrl;
        FakeEngine->LastCtrl = c;
    }
    if (old) old->Release();
    *ctrl = c;
    return S_OK;
}

// ---- engine

TFakeEngine::TFakeEngine()
{
    FakeEngine = this;
    // Routes the driver's class-object lookups to FakeGetClassObject.
    EngineGetClassObjectProc = &FakeGetClassObject;
}

TFakeEngine::~TFakeEngine()
{
    EngineGetClassObjectProc = nullptr;
    // Releasing the held controller may join its worker thread before FakeEngine is cleared.
    if (LastCtrl) LastCtrl->Release();
    FakeEngine = nullptr;
}
