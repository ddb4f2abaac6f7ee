// The conversion driver: binds the outside engine "qsFolio.dll", walks the project's list one file
// and one page at a time and reports to one target window by posted messages.
#pragma once
#include <windows.h>
#include "ConvertProject.h"
#include "EngineInterfaces.h"
#include "SyncObjs.h"
#include "Threads.h"
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

constexpr UINT WM_CONVERT_PROGRESS = WM_USER + 101;  // entry, percent of the file
constexpr UINT WM_CONVERT_ERROR = WM_USER + 102;     // entry, engine error code
constexpr UINT WM_CONVERT_DONE = WM_USER + 103;      // entry, 0 more follow / 1 batch done / 3 stopped
constexpr UINT WM_CONVERT_BUTTON = WM_USER + 105;    // 0 disable, 1 enable the convert button

// An owned COM reference.
template <class T>
class TComRef {
public:
    TComRef() = default;
    TComRef(const TComRef &o) : FPtr(o.FPtr) { if (FPtr) FPtr->AddRef(); }
    TComRef(TComRef &&o) noexcept : FPtr(o.FPtr) { o.FPtr = nullptr; }
    TComRef &operator=(TComRef o) noexcept
    {
        std::swap(FPtr, o.FPtr);
        return *this;
    }
    ~TComRef() { Reset(); }
    // Takes over a reference the caller owns.
    static TComRef Attach(T *p)
    {
        TComRef r;
        r.FPtr = p;
        return r;
    }
    void Reset()
    {
        if (FPtr) FPtr->Release();
        FPtr = nullptr;
    }
    // For out parameters: releases what is held first.
    T **Out()
    {
        Reset();
        return &FPtr;
    }
    T *Get() const { return FPtr; }
    T *operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }

private:
    T *FPtr = nullptr;
};

// Raises EOleSysError for a failed engine status.
void OleCheck(HRESULT hr);

// The registration at program start: the system's registration tool on ProgramFolder + "qsFolio.dll".
void RegisterEngineServer();

// Replaceable entry to the engine's class objects; null (the default) loads "qsFolio.dll" from the
// engine folder and uses its "DllGetClassObject".
using TGetClassObjectProc = HRESULT(STDAPICALLTYPE *)(REFCLSID clsid, REFIID iid, void **object);
extern TGetClassObjectProc EngineGetClassObjectProc;

// Ticks while the engine writes a file's output: calls its callback every 120 + 60 * Delay ms while
// woken, sleeps on an event otherwise, ends on Shutdown.
class TProgressThread : public TThread {
    VCL_CLASS(TProgressThread, TThread)
public:
    TProgressThread();
    // Delay := (MsPerPage - 650) div 20 from 650 ms per page on, else 0.
    void SetDelay(int64_t MsPerPage);
    int Delay() const { return FDelay; }
    void SetCallback(const TThreadMethod &Callback);
    // Starts ticking (again) with the current delay.
    void Wake();
    // Stops ticking until the next Wake; may be called from the callback itself.
    void Idle();
    bool Active() const;
    // Ends Execute; the owner waits for the thread afterwards.
    void Shutdown();

protected:
    void Execute() override;

private:
    TEvent FWake{false, false};  // automatic reset
    mutable std::mutex FLock;
    bool FActive = false;
    TThreadMethod FCallback;
    std::atomic<int> FDelay{0};
};

class TConvertSinkGate;

// The driver. The main thread calls Start, Pause, Resume, Stop and CheckFile; the engine calls
// the sink on a thread of its own, and the page chain runs inside that call; the ticker posts the
// progress of the finishing step. One lock guards the driver's state; it is never held while the
// engine objects are released or while the engine writes an output.
class TConvert : public TObject {
    VCL_CLASS(TConvert, TObject)
public:
    // Binds the engine. The project is not owned and must outlive the driver.
    explicit TConvert(IConvertProject *Project);
    ~TConvert() override;

    // Starts a batch at the first entry. False when the engine is missing (EngineMissing, nothing
    // posted), when no file could be opened, for an empty list, and after an exception (logged).
    bool Start();
    void Pause();
    void Resume();
    // Stops the file being converted; the engine's confirmation ends it with WM_CONVERT_DONE (3).
    void Stop();
    // Asks the engine about an entry being added: encryption, page count, passwords. True without a
    // checker; false only for a file needing no password whose pages cannot be read.
    bool CheckFile(IConvertEntry *Entry);
    void ConnectSink(bool On);
    bool EngineReady() const;

    HWND TargetWnd() const { return FTargetWnd; }
    void SetTargetWnd(HWND Value) { FTargetWnd = Value; }
    bool Closing() const { return FClosing; }
    void SetClosing(bool Value) { FClosing = Value; }

    int FileIndex() const;
    int PageIndex() const;
    uint8_t State() const;
    int Share() const { return FShare; }
    int InKey() const;
    int OutKey() const;
    bool SinkConnected() const;
    IConvertProject *Project() const { return FProject; }

    // Folder holding "qsFolio.dll" and "plugins\"; empty means ProgramFolder.
    static String EngineFolder;

protected:
    virtual void BatchStarted() {}
    virtual void ControllerReady() {}
    virtual void EngineMissing() {}
    virtual void ConvertStopped(const String &OutPath) { (void)OutPath; }

private:
    friend class TConvertSink;

    // A lock the owning thread may take again, and give up wholly around a blocking engine call.
    class TDriverLock {
    public:
        void lock();
        void unlock();
        int ReleaseAll();
        void Reacquire(int Depth);

    private:
        std::mutex FMutex;
        std::condition_variable FFree;
        DWORD FOwner = 0;
        int FDepth = 0;
    };

    // Engine binding.
    void BindEngine();
    void LoadEngine();
    bool FindPlugins();
    void ReleaseEngine();
    void RebindEngine();
    void GetEncryptInfo(IConvertEntry *Entry, IDocObject *Doc);
    void GetPasswordInfo(IConvertEntry *Entry, IDocObject *Doc);

    // Events and the page chain (under the lock).
    void Notify(int Generation, int32_t EventType, const int32_t *Data);
    void HandleEvent(int32_t EventType, int32_t D0, int32_t D1);
    void ConvertFile(int I);
    void ConvertPage(int I, int P);
    void PageDone();
    void FinishOutput();
    void TickerStep();
    void FinishFile();
    void StoppedStep();
    void AbortBatch(bool PostDone);
    int SelectedPages(IConvertEntry *Entry) const;
    IConvertEntry *Current() const;
    void Post(UINT Msg, WPARAM W, LPARAM L);
    void ShowBox(const String &Text);
    void FlushBoxes();

    mutable TDriverLock FLock;
    TComRef<IEnumCtrl> FRoot;
    TComRef<IOperationCtrl> FCtrl;
    TComRef<IDocObject> FChecker;
    int FInKey = 0;
    int FOutKey = 0;
    int FFileIndex = 0;
    int FPageIndex = 0;
    std::atomic<HWND> FTargetWnd{nullptr};
    int32_t FCookie = 0;
    bool FSinkConnected = false;
    uint64_t FFileStart = 0;
    uint8_t FState = 0;
    bool FPausedPageDone = false;
    std::atomic<bool> FClosing{false};
    TProgressThread *FTicker = nullptr;
    int FTicks = 0;
    int FLastTicker = 0;
    bool FTickerActive = false;
    int FShare = 100;
    IConvertProject *FProject;
    TComRef<IDocObject> FOutDoc;
    TComRef<IDocObject> FInDoc;

    // Soundness around the engine's threads.
    std::shared_ptr<TConvertSinkGate> FGate;  // shared with every sink handed to the engine
    int FSinkGeneration = 0;                  // events of older sinks are ignored
    bool FBatchActive = false;                // from Start to the batch's end, stop or abort
    bool FStopPending = false;                // Stop asked the engine; its confirmation not handled yet
    String FStoppedPath;
    std::set<String> FCreatedDirs;            // output folders this batch created
    std::vector<String> FPendingBoxes;        // boxes of the main thread, shown once the lock is free
};

// The main window's driver.
class TPaperlarkConvert : public TConvert {
    VCL_CLASS(TPaperlarkConvert, TConvert)
public:
    using TConvert::TConvert;

protected:
    void EngineMissing() override {}
};
