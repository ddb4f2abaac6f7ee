// Pointer lists of the class library: TList with change notification, TObjectList, TQueue, TStack.
#pragma once
#include "Object.h"
#include <vector>

enum TListNotification { lnAdded, lnExtracted, lnDeleted };
using TListSortCompare = int (*)(void *Item1, void *Item2);

// Untyped pointer list. Index errors raise EListError "List index out of bounds (%d)".
// Notify sees every non-nil item that enters or leaves the list. A subclass overriding Notify
// must Clear in its own destructor (C++ no longer dispatches to it from ~TList).
class TList : public TObject {
    VCL_CLASS(TList, TObject)
public:
    TList() = default;
    ~TList() override;

    int Add(void *Item);
    void Insert(int Index, void *Item);
    void Delete(int Index);
    int Remove(void *Item);             // index it had, or -1
    void *Extract(void *Item);          // removes without deleting (lnExtracted); nil when absent
    int IndexOf(void *Item) const;
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    void *First() const { return Get(0); }
    void *Last() const { return Get(Count() - 1); }
    void Pack();                        // drops nil entries
    void Sort(TListSortCompare Compare);  // stable
    virtual void Clear();
    void Assign(TList *Source);         // copy of Source's items

    int Count() const { return (int)FList.size(); }
    void SetCount(int NewCount);        // growing adds nils, shrinking deletes
    int Capacity() const { return (int)FList.capacity(); }
    void SetCapacity(int NewCapacity);  // below Count raises "List capacity out of bounds (%d)"
    void *Get(int Index) const;
    void Put(int Index, void *Item);
    void *operator[](int Index) const { return Get(Index); }
    void *const *List() const { return FList.data(); }

    [[noreturn]] static void Error(const wchar_t *Msg, int64_t Data);

protected:
    virtual void Notify(void *Ptr, TListNotification Action) { (void)Ptr; (void)Action; }

private:
    std::vector<void *> FList;
};

// A list of objects that frees its items when they are deleted (OwnsObjects, default true).
class TObjectList : public TList {
    VCL_CLASS(TObjectList, TList)
public:
    TObjectList() = default;
    explicit TObjectList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects) {}
    ~TObjectList() override;

    int Add(TObject *Obj) { return TList::Add(Obj); }
    void Insert(int Index, TObject *Obj) { TList::Insert(Index, Obj); }
    int Remove(TObject *Obj) { return TList::Remove(Obj); }
    TObject *Extract(TObject *Obj) { return static_cast<TObject *>(TList::Extract(Obj)); }
    int IndexOf(TObject *Obj) const { return TList::IndexOf(Obj); }
    TObject *Items(int Index) const { return static_cast<TObject *>(Get(Index)); }
    void SetItem(int Index, TObject *Obj) { Put(Index, Obj); }
    TObject *operator[](int Index) const { return Items(Index); }
    template <class T> T *ItemAs(int Index) const { return dynamic_cast<T *>(Items(Index)); }

    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

protected:
    void Notify(void *Ptr, TListNotification Action) override;

private:
    bool FOwnsObjects = true;
};

// Base of TQueue and TStack: never owns its items.
class TOrderedList : public TObject {
    VCL_CLASS(TOrderedList, TObject)
public:
    int Count() const { return FList.Count(); }
    bool AtLeast(int ACount) const { return FList.Count() >= ACount; }
    void *Push(void *Item) { PushItem(Item); return Item; }
    // Pop and Peek on an empty list raise EListError "List index out of bounds (-1)".
    void *Pop() { return PopItem(); }
    void *Peek() const { return PeekItem(); }
    // The underlying list (for a queue: index 0 is the newest, the last index is popped next).
    TList *List() { return &FList; }

protected:
    virtual void PushItem(void *Item) = 0;
    void *PopItem();
    void *PeekItem() const { return FList.Get(FList.Count() - 1); }
    TList FList;
};

// First in, first out.
class TQueue : public TOrderedList {
    VCL_CLASS(TQueue, TOrderedList)
protected:
    void PushItem(void *Item) override { FList.Insert(0, Item); }
};

// Last in, first out.
class TStack : public TOrderedList {
    VCL_CLASS(TStack, TOrderedList)
protected:
    void PushItem(void *Item) override { FList.Add(Item); }
};
