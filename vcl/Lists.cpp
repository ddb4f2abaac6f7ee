/*
 * Implements TList as a std::vector of untyped pointers; each path that adds or drops a non-null
 * item reports it through the virtual Notify, and TObjectList overrides Notify to free owned
 * objects. Index checks call Error, which throws EListError with the bad index formatted into the
 * message. TOrderedList wraps a TList and always pops from its last index, so the push position
 * chosen by TQueue or TStack decides which item comes out.
 */
#include "Lists.h"
#include <algorithm>

void TList::Error(const wchar_t *Msg, int64_t Data)
{
    throw EListError(Format(Msg, {Data}));
}

TList::~TList()
{
    // Calls TList::Clear directly. By the time this runs, an overridden Notify is no longer
    // reached, which is why ~TObjectList clears first.
    TList::Clear();
}

void *TList::Get(int Index) const
{
    if (Index < 0 || Index >= Count()) Error(L"List index out of bounds (%d)", Index);
    return FList[(size_t)Index];
}

void TList::Put(int Index, void *Item)
{
    if (Index < 0 || Index >= Count()) Error(L"List index out of bounds (%d)", Index);
    void *old = FList[(size_t)Index];
    // Storing the same pointer again does nothing, so the item is neither reported deleted nor
    // re-added.
    if (old == Item) return;
    FList[(size_t)Index] = Item;
    if (old) Notify(old, lnDeleted);
    if (Item) Notify(Item, lnAdded);
}

int TList::Add(void *Item)
{
    FList.push_back(Item);
    int index = Count() - 1;
    if (Item) Notify(Item, lnAdded);
    return index;
}

void TList::Insert(int Index, void *Item)
{
    if (Index < 0 || Index > Count()) Error(L"List index out of bounds (%d)", Index);
    FList.insert(FList.begin() + Index, Item);
    if (Item) Notify(Item, lnAdded);
}

void TList::Delete(int Index)
{
    if (Index < 0 || Index >= Count()) Error(L"List index out of bounds (%d)", Index);
    void *item = FList[(size_t)Index];
    FList.erase(FList.begin() + Index);
    if (item) Notify(item, lnDeleted);
}

int TList::IndexOf(void *Item) const
{
    auto it = std::find(FList.begin(), FList.end(), Item);
    return it == FList.end() ? -1 : int(it - FList.begin());
}

int TList::Remove(void *Item)
{
    int index = IndexOf(Item);
    if (index >= 0) Delete(index);
    return index;
}

void *TList::Extract(void *Item)
{
    int index = IndexOf(Item);
    if (index < 0) return nullptr;
    FList.erase(FList.begin() + index);
    // Unlike Remove, this sends lnExtracted, so TObjectList hands the object back instead of
    // freeing it.
    if (Item) Notify(Item, lnExtracted);
    return Item;
}

void TList::Exchange(int Index1, int Index2)
{
    if (Index1 < 0 || Index1 >= Count()) Error(L"List index out of bounds (%d)", Index1);
    if (Index2 < 0 || Index2 >= Count()) Error(L"List index out of bounds (%d)", Index2);
    std::swap(FList[(size_t)Index1], FList[(size_t)Index2]);
}

void TList::Move(int CurIndex, int NewIndex)
{
    // Equal indexes return before any check, even when out of range. Otherwise a bad CurIndex
    // raises in Get before anything is erased.
    if (CurIndex == NewIndex) return;
    if (NewIndex < 0 || NewIndex >= Count()) Error(L"List index out of bounds (%d)", NewIndex);
    void *item = Get(CurIndex);
    FList.erase(FList.begin() + CurIndex);
    FList.insert(FList.begin() + NewIndex, item);
}

void TList::Pack()
{
    FList.erase(std::remove(FList.begin(), FList.end(), nullptr), FList.end());
}

void TList::Sort(TListSortCompare Compare)
{
    if (!Compare) return;
    std::stable_sort(FList.begin(), FList.end(), [Compare](void *a, void *b) { return Compare(a, b) < 0; });
}

void TList::SetCount(int NewCount)
{
    if (NewCount < 0) Error(L"List count out of bounds (%d)", NewCount);
    if (NewCount > Count()) {
        FList.resize((size_t)NewCount, nullptr);
        return;
    }
    // Shrinks from the end through Delete, so each non-null item dropped is notified.
    for (int i = Count() - 1; i >= NewCount; --i) Delete(i);
}

void TList::SetCapacity(int NewCapacity)
{
    if (NewCapacity < Count() || NewCapacity > 134217727) Error(L"List capacity out of bounds (%d)", NewCapacity);
    if ((size_t)NewCapacity > FList.capacity()) FList.reserve((size_t)NewCapacity);
    else if (NewCapacity == 0) FList.shrink_to_fit();
}

void TList::Clear()
{
    SetCount(0);
    // Swapping with an empty vector also releases the storage, so Capacity becomes 0.
    std::vector<void *>().swap(FList);
}

void TList::Assign(TList *Source)
{
    if (!Source || Source == this) return;
    Clear();
    // Reserves room for all of Source's items before copying them, and each copied non-null item
    // is reported as added.
    SetCapacity(Source->Count());
    for (int i = 0; i < Source->Count(); ++i) Add(Source->Get(i));
}

TObjectList::~TObjectList()
{
    Clear();
}

void TObjectList::Notify(void *Ptr, TListNotification Action)
{
    // Owned objects are freed only on lnDeleted, so extracted ones survive. Freeing happens before
    // the base Notify runs.
    if (FOwnsObjects && Action == lnDeleted) FreeObject(static_cast<TObject *>(Ptr));
    TList::Notify(Ptr, Action);
}

void *TOrderedList::PopItem()
{
    void *item = PeekItem();
    // PeekItem raises on an empty list before Delete runs. Example: a queue pushed A then B holds
    // [B, A] and pops A.
    FList.Delete(FList.Count() - 1);
    return item;
}
