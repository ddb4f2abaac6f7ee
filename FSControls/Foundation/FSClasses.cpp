/*
 * Shared runtime helpers: forwarding exceptions to the application, extracting 1-based tokens, a
 * common capacity growth step, a thread whose termination exceptions go to the application
 * handler, a locked queue, an integer-keyed object list that can be kept sorted, a
 * reference-counted singleton slot, and lists that own objects or hold event methods. TIdentList
 * and TFSEventList both grow through FSGrowCapacity. TThreadedQueue takes its critical section on
 * every call, and LockList must be matched by UnlockList. TSingleton keeps one process-wide slot
 * guarded by a recursive mutex.
 */
#include "FSClasses.h"
#include "AppCore.h"
#include <algorithm>

void HandleAppException(TObject *Sender)
{
    // Without an installed handler, the exception is not reported anywhere.
    if (ApplicationHandleException) ApplicationHandleException(Sender);
}

void ExtractToken(const String &Text, int &Pos, const String &Delimiters, String &Token)
{
    Token.clear();
    const int len = static_cast<int>(Text.size());
    // Pos is 1-based; a Pos outside 1..len gives an empty token and leaves Pos unchanged.
    if (Pos < 1 || Pos > len) return;
    // Characters at or above 256 never count as delimiters.
    auto isDelimiter = [&](wchar_t c) { return c < 256 && Delimiters.find(c) != String::npos; };
    const int start = Pos;
    while (Pos <= len) {
        if (isDelimiter(Text[Pos - 1])) {
            // The token ends before the delimiter and Pos moves past it. For example, "a,b" from
            // Pos 1 with "," gives "a" and Pos 3.
            Token = Text.substr(start - 1, Pos - start);
            ++Pos;
            return;
        }
        if (Pos == len) {
            // Reaching the last character without a delimiter takes the rest of the text and sets
            // Pos to len+1. For example, "a,b" from Pos 3 gives "b" and Pos 4.
            Token = Text.substr(start - 1, Pos - start + 1);
            ++Pos;
            return;
        }
        ++Pos;
    }
}

int FSGrowCapacity(int Capacity)
{
    // Small lists grow in fixed steps and large ones by a quarter: 0 becomes 4, 20 becomes 36, and
    // 100 becomes 125.
    if (Capacity <= 8) return Capacity + 4;
    if (Capacity <= 64) return Capacity + 16;
    return Capacity + Capacity / 4;
}

// ---- TFSThread ------------------------------------------------------------------------------

void TFSThread::BeforeDestruction()
{
    // Once destruction has begun, the thread no longer frees itself on termination.
    FreeOnTerminate = false;
    TThread::BeforeDestruction();
}

void TFSThread::DoTerminate()
{
    // Exceptions from termination handling go to the application handler instead of leaving the
    // thread.
    try {
        TThread::DoTerminate();
    } catch (...) {
        HandleAppException(this);
    }
}

// ---- TThreadedQueue -------------------------------------------------------------------------

TThreadedQueue::~TThreadedQueue()
{
    Clear();
}

void *TThreadedQueue::Push(void *Item)
{
    TCriticalSectionLock lock(FLock);
    return FQueue.Push(Item);
}

void *TThreadedQueue::Pop()
{
    TCriticalSectionLock lock(FLock);
    return FQueue.Pop();
}

void *TThreadedQueue::Peek()
{
    TCriticalSectionLock lock(FLock);
    return FQueue.Peek();
}

int TThreadedQueue::Count()
{
    TCriticalSectionLock lock(FLock);
    return FQueue.Count();
}

void TThreadedQueue::Clear()
{
    TCriticalSectionLock lock(FLock);
    FQueue.List()->Clear();
}

TList *TThreadedQueue::LockList()
{
    // The lock stays held on return, and the same thread must call UnlockList afterwards.
    FLock.Enter();
    return FQueue.List();
}

void TThreadedQueue::UnlockList()
{
    FLock.Leave();
}

// ---- TIdentList -----------------------------------------------------------------------------

TIdentList::~TIdentList()
{
    OnChange = nullptr;
    FCount = 0;
    FCapacity = 0;
    std::vector<TIdentItem>().swap(FList);
}

void TIdentList::Grow()
{
    FCapacity = FSGrowCapacity(FCapacity);
    // New slots are filled with a zero key and a null object; FCount tracks how many slots are in
    // use.
    FList.resize((size_t)FCapacity, TIdentItem{0, nullptr});
}

void TIdentList::InsertItem(int Index, int Key, TObject *Object)
{
    if (FCount == FCapacity) Grow();
    // Items from Index to FCount-1 move up one slot, so Index must lie between 0 and FCount.
    std::move_backward(FList.begin() + Index, FList.begin() + FCount, FList.begin() + FCount + 1);
    FList[(size_t)Index] = TIdentItem{Key, Object};
    ++FCount;
    Changed();
}

void TIdentList::Changed()
{
    if (OnChange) OnChange(this);
}

bool TIdentList::Find(int Key, int &Index) const
{
    bool result = false;
    int low = 0, high = FCount - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int entry = FList[(size_t)middle].Key;
        if (entry < Key) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (entry == Key) {
                result = true;
                // Without dupAccept the search stops at the match. With dupAccept it keeps going
                // left, so Index ends at the first equal key. On a miss, Index is the insertion
                // point: for keys 1,3,3,5, looking up 3 gives 1 and looking up 4 gives 3.
                if (FDuplicates != dupAccept) low = middle;
            }
        }
    }
    Index = low;
    return result;
}

int TIdentList::Add(int Key, TObject *Object)
{
    int index;
    if (!FSorted) {
        // An unsorted list appends without checking for duplicates.
        index = FCount;
    } else if (Find(Key, index)) {
        switch (FDuplicates) {
        case dupIgnore: return index;
        case dupError: throw EListError(L"String list does not allow duplicates");
        default: break;
        }
    }
    // With dupAccept, a duplicate is inserted at the first equal key, ahead of the ones already
    // there.
    InsertItem(index, Key, Object);
    return index;
}

int TIdentList::IndexOf(int Key) const
{
    if (FSorted) {
        int index;
        return Find(Key, index) ? index : -1;
    }
    for (int i = 0; i < FCount; ++i)
        if (FList[(size_t)i].Key == Key) return i;
    return -1;
}

TObject *TIdentList::FindObject(int Key) const
{
    int index = IndexOf(Key);
    return index >= 0 ? FList[(size_t)index].Object : nullptr;
}

int TIdentList::Keys(int Index) const
{
    if (Index < 0 || Index >= FCount) TList::Error(L"List index out of bounds (%d)", Index);
    return FList[(size_t)Index].Key;
}

TObject *TIdentList::Objects(int Index) const
{
    if (Index < 0 || Index >= FCount) TList::Error(L"List index out of bounds (%d)", Index);
    return FList[(size_t)Index].Object;
}

void TIdentList::SetSorted(bool Value)
{
    if (Value == FSorted) return;
    // stable_sort keeps equal keys in insertion order; switching sorting off leaves the current
    // order as it is.
    if (Value)
        std::stable_sort(FList.begin(), FList.begin() + FCount,
                         [](const TIdentItem &a, const TIdentItem &b) { return a.Key < b.Key; });
    FSorted = Value;
}

// ---- TSingleton -----------------------------------------------------------------------------

TSingleton *&TSingleton::Slot()
{
    // A function-local static is initialized once, and that initialization is thread-safe.
    static TSingleton *slot = nullptr;
    return slot;
}

// Recursive: a descendant whose construction fails runs ~TSingleton inside NewInstance.
std::recursive_mutex &TSingleton::SlotLock()
{
    static std::recursive_mutex lock;
    return lock;
}

TSingleton *TSingleton::Instance()
{
    std::lock_guard<std::recursive_mutex> lock(SlotLock());
    return Slot();
}

TSingleton::~TSingleton()
{
    // Freed directly rather than through FreeInstance: never leave the slot pointing here.
    std::lock_guard<std::recursive_mutex> lock(SlotLock());
    if (Slot() == this) Slot() = nullptr;
}

void TSingleton::FreeInstance()
{
    {
        std::lock_guard<std::recursive_mutex> lock(SlotLock());
        // fetch_sub returns the old count, so a result above zero means other references remain;
        // for example, 2 becomes 1 and the call returns. The slot is cleared under the lock, and
        // Free runs after it is released.
        if (FRefCount.fetch_sub(1) - 1 > 0) return;
        if (Slot() == this) Slot() = nullptr;
    }
    Free();
}

// ---- TFSObjectList --------------------------------------------------------------------------

TFSObjectList::~TFSObjectList()
{
    Clear();
}

void TFSObjectList::Notify(void *Ptr, TListNotification Action)
{
    if (OnNotify) OnNotify(Ptr, Action);
    // OnNotify sees the pointer before an owned object is freed, and only deletions free objects.
    if (FOwnsObjects && Action == lnDeleted) FreeObject(static_cast<TObject *>(Ptr));
    TList::Notify(Ptr, Action);
}

// ---- TFSEventList ---------------------------------------------------------------------------

int TFSEventList::IndexOf(const TEventMethod &Method) const
{
    for (int i = 0; i < FCount; ++i)
        if (FItems[(size_t)i] == Method) return i;
    return -1;
}

int TFSEventList::Add(const TEventMethod &Method)
{
    int index = IndexOf(Method);
    // Adding a method that is already present returns its existing index.
    if (index >= 0) return index;
    if (FCount == FCapacity) SetCapacity(FSGrowCapacity(FCapacity));
    FItems[(size_t)FCount] = Method;
    return FCount++;
}

int TFSEventList::Remove(const TEventMethod &Method)
{
    int index = IndexOf(Method);
    if (index >= 0) Delete(index);
    return index;
}

void TFSEventList::Delete(int Index)
{
    if (Index < 0 || Index >= FCount) TList::Error(L"List index out of bounds (%d)", Index);
    // Later items move down one slot, and the vacated last slot is reset to an empty method.
    std::move(FItems.begin() + Index + 1, FItems.begin() + FCount, FItems.begin() + Index);
    --FCount;
    FItems[(size_t)FCount] = TEventMethod{};
}

void TFSEventList::SetCapacity(int NewCapacity)
{
    // A capacity below the count or above the fixed maximum is an error.
    if (NewCapacity < FCount || NewCapacity > 134217727)
        TList::Error(L"List capacity out of bounds (%d)", NewCapacity);
    FItems.resize((size_t)NewCapacity, TEventMethod{});
    FCapacity = NewCapacity;
}
