// A scripted stand-in for the engine: answers from tables, converts pages on a worker thread of its
// own and emits the events a test chooses, in the order it chooses.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include "ConvertClass.h"
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TFakeCtrl;

// A gate a scripted step waits at until the test opens it (bounded, so a test never hangs).
class TGate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(FLock);
        FOpen = true;
        FChanged.notify_all();
    }
    bool Wait(int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(FLock);
        return FChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return FOpen; });
    }
    bool IsOpen()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FOpen;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FOpen = false;
};

struct TFakeFile {
    int Pages = 1;
    bool Encrypted = false;
    std::wstring Password;  // the user password that opens it
    int OpenResult = 0;     // when not 0: what Open (read) answers
    HRESULT OpenStatus = S_OK;
};

struct TFakeScript {
    std::vector<std::pair<std::wstring, std::wstring>> Plugins{{L".pdf", L"1.7"}, {L".doc", L"rtf1.7"}, {L".html", L"html4.0"}};
    std::map<std::wstring, TFakeFile> Files;
    // One requested page, on the engine's thread; the default emits 4(0), 4(100), 3(0x240).
    std::function<void(TFakeCtrl &ctrl, int page, int call)> OnPage;
    // Inside Finish, on the calling thread.
    std::function<void()> OnFinish;
    HRESULT ConvertStatusFromCall = S_OK;  // status of ConvertPages from call number FailCall on
    int FailCall = -1;
    bool NullController = false;
    bool KeepSinkOnUnadvise = false;
};

class TFakeEngine;
extern TFakeEngine *FakeEngine;

template <class I>
class TFakeBase : public I {
public:
    virtual ~TFakeBase() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++FRefs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        long r = --FRefs;
        if (!r) delete this;
        return (ULONG)r;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return E_NOTIMPL;
    }

protected:
    HRESULT Query(REFIID riid, const IID &own, void **ppv)
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == own) {
            *ppv = static_cast<I *>(this);
            this->AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    std::atomic<long> FRefs{1};
};

class TFakeDoc : public TFakeBase<IDocObject> {
public:
    explicit TFakeDoc(int key) : Key(key) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override { return Query(riid, IID_IDocObject, ppv); }
    HRESULT STDMETHODCALLTYPE Finish(TFileObjectInfo *info) override;
    HRESULT STDMETHODCALLTYPE Open(BSTR path, int32_t mode, int32_t *pages) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE GetInfo(int32_t id, void *rec) override;
    int Key;
    std::wstring OutPath, Password;
};

class TFakeCtrl : public TFakeBase<IOperationCtrl> {
public:
    TFakeCtrl();
    ~TFakeCtrl() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override { return Query(riid, IID_IOperationCtrl, ppv); }
    HRESULT STDMETHODCALLTYPE Advise(IOperationNotify *sink, int32_t *cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(int32_t cookie) override;
    HRESULT STDMETHODCALLTYPE ConvertPages(int32_t from, int32_t to) override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Resume() override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Reserved1() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved2() override { return E_NOTIMPL; }

    // Calls the sink (when one is advised) on the calling thread.
    void Emit(int32_t type, int32_t d0, int32_t d1);
    bool StopRequested() const { return FStop; }

private:
    void Run();
    std::mutex FLock;
    std::condition_variable FWork;
    std::deque<int> FQueue;  // page numbers; 0 = the stop confirmation
    bool FQuit = false;
    std::atomic<bool> FStop{false};
    IOperationNotify *FSink = nullptr;
    std::thread FWorker;
};

class TFakeRoot : public TFakeBase<IEnumCtrl> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override { return Query(riid, IID_IEnumCtrl, ppv); }
    HRESULT STDMETHODCALLTYPE EnumPlugins(BSTR folder, int32_t *count) override;
    HRESULT STDMETHODCALLTYPE GetPluginEnum(IEnumVARIANT **e) override;
    HRESULT STDMETHODCALLTYPE GetPluginInfo(int32_t key, TFileObjectInfo *info) override;
    HRESULT STDMETHODCALLTYPE CreateDocObject(int32_t key, IDocObject **doc) override;
    HRESULT STDMETHODCALLTYPE CreateOperationCtrl(IDocObject *in, IDocObject *out, IOperationCtrl **ctrl) override;
};

// What the fake saw, and the script it follows. Install makes the driver use it.
class TFakeEngine {
public:
    TFakeEngine();
    ~TFakeEngine();
    TFakeScript Script;

    std::mutex Lock;
    std::vector<std::wstring> Opened;  // read opens
    std::vector<int> Converted;        // requested pages, in order
    int Pauses = 0, Resumes = 0, Stops = 0, Advises = 0, Unadvises = 0;
    std::atomic<int> EmitCount{0};
    std::atomic<bool> NotifyThrew{false};
    TFakeCtrl *LastCtrl = nullptr;  // held by the fake until it ends

    int ConvertCount()
    {
        std::lock_guard<std::mutex> l(Lock);
        return (int)Converted.size();
    }
    std::vector<int> ConvertedPages()
    {
        std::lock_guard<std::mutex> l(Lock);
        return Converted;
    }
    TFakeCtrl *Ctrl()
    {
        std::lock_guard<std::mutex> l(Lock);
        return LastCtrl;
    }
};
