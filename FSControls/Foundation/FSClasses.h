// Small shared classes: worker thread base, locked queue, integer-keyed list, single-instance base,
// owning object list, method-pointer list, token splitter.
#pragma once
#include "Components.h"
#include "Events.h"
#include "Lists.h"
#include "Object.h"
#include "Streams.h"
#include "StringList.h"
#include "SyncObjs.h"
#include "SysUtils.h"
#include "Threads.h"
#include <atomic>
#include <mutex>
#include <type_traits>
#include <vector>

// Inside an exception handler: hands the current exception to the application's handler when one
// is installed (ApplicationHandleException), else does nothing.
void HandleAppException(TObject *Sender);

// Cuts the token that starts at the 1-based Pos out of Text. Delimiters lists the delimiter
// characters; characters at or above 256 never delimit. Pos moves past the delimiter that ended the
// token (or past the end); a Pos beyond the end gives an empty token and stays unchanged.
void ExtractToken(const String &Text, int &Pos, const String &Delimiters, String &Token);

// Capacity after growing a full array: +4 up to 8, +16 up to 64, then a quarter more.
int FSGrowCapacity(int Capacity);

// ---- TFSThread ------------------------------------------------------------------------------

// Worker-thread base. Make it with Create<T>(...): the thread starts only after the whole
// constructor chain has run. An exception in DoTerminate (OnTerminate) goes to HandleAppException.
class TFSThread : public TThread {
    VCL_CLASS(TFSThread, TThread)
public:
    explicit TFSThread(bool CreateSuspended) : TThread(CreateSuspended) {}
    // An explicitly freed thread is never freed a second time by its own thread.
    void BeforeDestruction() override;

protected:
    void DoTerminate() override;
};

// ---- TThreadedQueue -------------------------------------------------------------------------

// First-in first-out queue of untyped pointers under one lock; never owns its items.
class TThreadedQueue : public TObject {
    VCL_CLASS(TThreadedQueue, TObject)
public:
    TThreadedQueue() = default;
    ~TThreadedQueue() override;

    void *Push(void *Item);
    // Oldest item. An empty queue raises EListError "List index out of bounds (-1)".
    void *Pop();
    void *Peek();
    int Count();
    void Clear();
    // Takes the lock and returns the items: index 0 the newest, the last index the next to pop.
    // Pair every call with UnlockList.
    TList *LockList();
    void UnlockList();

private:
    TQueue FQueue;
    TCriticalSection FLock;
};

// ---- TIdentList -----------------------------------------------------------------------------

// Objects keyed by signed 32-bit integers; does not own the objects.
class TIdentList : public TObject {
    VCL_CLASS(TIdentList, TObject)
public:
    struct TIdentItem {
        int Key;
        TObject *Object;
    };

    TIdentList() = default;
    ~TIdentList() override;

    // Index of the pair. Sorted lists: an existing key is ignored (its index returned), refused
    // (EListError "String list does not allow duplicates") or inserted before its equals.
    int Add(int Key, TObject *Object);
    // Bisection over a sorted list; Index receives the insertion point (the first equal key with dupAccept).
    bool Find(int Key, int &Index) const;
    // -1 when absent; unsorted lists search from the start.
    int IndexOf(int Key) const;
    TObject *FindObject(int Key) const;

    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }
    int Keys(int Index) const;
    TObject *Objects(int Index) const;

    bool Sorted() const { return FSorted; }
    // Switching sorting on orders the pairs already held (stable), so bisection stays right.
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

    TNotifyEvent OnChange;   // after every insertion

protected:
    void InsertItem(int Index, int Key, TObject *Object);
    virtual void Changed();

private:
    void Grow();
    std::vector<TIdentItem> FList;   // FCapacity slots
    int FCount = 0;
    int FCapacity = 0;
    bool FSorted = false;
    TDuplicates FDuplicates = dupIgnore;
};

// ---- TSingleton -----------------------------------------------------------------------------

// One instance for the whole process, shared by every descendant class (one slot, not one per class).
// NewInstance<T> constructs T once, when the slot is empty, and counts a reference on every call;
// FreeInstance drops one and frees the instance with the last.
class TSingleton : public TObject {
    VCL_CLASS(TSingleton, TObject)
public:
    ~TSingleton() override;

    // The slot's instance as a T. When the slot holds an instance of another class, raises
    // EInvalidCast instead of handing that object out as a T.
    template <class T>
    static T *NewInstance()
    {
        static_assert(std::is_base_of_v<TSingleton, T>);
        std::lock_guard<std::recursive_mutex> lock(SlotLock());
        TSingleton *current = Slot();
        if (!current) {
            T *fresh = Create<T>();
            Slot() = fresh;
            fresh->FRefCount.fetch_add(1);
            return fresh;
        }
        T *typed = dynamic_cast<T *>(current);
        if (!typed) throw EInvalidCast(L"Invalid class typecast");
        typed->FRefCount.fetch_add(1);
        return typed;
    }
    // One reference less; the last one empties the slot and frees the instance.
    void FreeInstance();
    int RefCount() const { return FRefCount.load(); }
    // The shared instance, nullptr when the slot is empty.
    static TSingleton *Instance();

protected:
    TSingleton() = default;

private:
    static TSingleton *&Slot();
    static std::recursive_mutex &SlotLock();
    std::atomic<int> FRefCount{0};
};

// ---- TFSObjectList --------------------------------------------------------------------------

using TFSListNotifyEvent = TMethod<void(void *Item, TListNotification Action)>;

// A pointer list that tells OnNotify about every change first and frees deleted items when it owns them
// (extracted items are never freed).
class TFSObjectList : public TList {
    VCL_CLASS(TFSObjectList, TList)
public:
    explicit TFSObjectList(bool AOwnsObjects = true) : FOwnsObjects(AOwnsObjects) {}
    ~TFSObjectList() override;

    int Add(TObject *Item) { return TList::Add(Item); }
    TObject *Items(int Index) const { return static_cast<TObject *>(Get(Index)); }

    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

    TFSListNotifyEvent OnNotify;

protected:
    void Notify(void *Ptr, TListNotification Action) override;

private:
    bool FOwnsObjects;
};

// ---- TFSEventList ---------------------------------------------------------------------------

// A method pointer as the class library stores it: code and data.
struct TEventMethod {
    void *Code = nullptr;
    void *Data = nullptr;
    bool operator==(const TEventMethod &o) const { return Code == o.Code && Data == o.Data; }
    bool operator!=(const TEventMethod &o) const { return !(*this == o); }
};

// Method pointers without duplicates, in insertion order. Main thread only.
class TFSEventList : public TObject {
    VCL_CLASS(TFSEventList, TObject)
public:
    // Index of the equal entry when present, else of the appended one.
    int Add(const TEventMethod &Method);
    // Former index of the removed entry, or -1.
    int Remove(const TEventMethod &Method);
    int IndexOf(const TEventMethod &Method) const;
    // EListError "List index out of bounds (%d)" outside 0..Count-1; later entries move down.
    void Delete(int Index);
    // No range check: callers stay below Count.
    void GetItem(int Index, TEventMethod &Method) const { Method = FItems[(size_t)Index]; }
    // EListError "List capacity out of bounds (%d)" below Count or above 134217727.
    void SetCapacity(int NewCapacity);

    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }

private:
    int FCount = 0;
    std::vector<TEventMethod> FItems;   // FCapacity slots
    int FCapacity = 0;
};

// ---- Streams --------------------------------------------------------------------------------

// A file stream on a Unicode path. Mode fmCreate ($FFFF) creates or truncates (read/write, no
// sharing); any other mode opens an existing file with its access and sharing bits. Raises
// EFCreateError "Cannot create file "%s". %s" or EFOpenError "Cannot open file "%s". %s".
class TWideFileStream : public THandleStream {
    VCL_CLASS(TWideFileStream, THandleStream)
public:
    TWideFileStream(const String &FileName, unsigned Mode);
    ~TWideFileStream() override;
    const String &FileName() const { return FFileName; }

private:
    String FFileName;
};

// Reads and seeks over a caller's buffer without copying or freeing it; never writes.
class TTempMemoryStream : public TCustomMemoryStream {
    VCL_CLASS(TTempMemoryStream, TCustomMemoryStream)
public:
    TTempMemoryStream(const void *Buffer, int64_t Size);
    // Always raises EStreamError "not support write.", even for zero bytes.
    int Write(const void *Buffer, int Count) override;
};

// ---- Timers ---------------------------------------------------------------------------------

// A timer without a window of its own: it ticks through the message loop of the thread that made
// it, so OnTimer runs on that thread. A system timer exists exactly while Interval is non-zero,
// Enabled is true and OnTimer is assigned; every change restarts it.
class TWndLessTimer : public TComponent {
    VCL_CLASS(TWndLessTimer, TComponent)
public:
    explicit TWndLessTimer(TComponent *AOwner = nullptr);
    ~TWndLessTimer() override;
    static void Publish(TClassPublisher &p);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned Value);
    TNotifyEvent OnTimer() const { return FOnTimer; }
    void SetOnTimer(const TNotifyEvent &Value);
    // The system timer's id; 0 while none runs.
    UINT_PTR TimerID() const { return FTimerID; }

protected:
    // Fires OnTimer with the timer as sender.
    virtual void Timer();
    // Raises EOutOfResources "Not enough timers available" when the system gives no timer.
    void UpdateTimer();

private:
    static void CALLBACK TimerProc(HWND Wnd, UINT Msg, UINT_PTR Id, DWORD Time);
    void KillSystemTimer();

    UINT_PTR FTimerID = 0;
    unsigned FInterval = 1000;
    TNotifyEvent FOnTimer;
    bool FEnabled = true;
};

// The timer placed on forms.
class TFSTimer : public TWndLessTimer {
    VCL_CLASS(TFSTimer, TWndLessTimer)
public:
    explicit TFSTimer(TComponent *AOwner = nullptr) : TWndLessTimer(AOwner) {}
};
