/*
 * Implements the component ownership tree and the collection of items. When a component is
 * inserted into an owner it is appended to FComponents, its name is checked for uniqueness, the
 * owner's published field of that name is pointed at it, and opInsert passes down the owner's
 * tree. On destruction a component marks itself and its children csDestroying, tells its
 * free-notification partners, frees what it owns and leaves its owner. Free-notification links are
 * kept on both sides. A TCollection holds item pointers, gives each item a rising ID and reports
 * changes through Update unless an update is open, and items join and leave only through the
 * private InsertItem and RemoveItem.
 */
#include "Components.h"
#include "Filer.h"
#include <algorithm>

bool IsValidIdent(const String &Ident)
{
    // Only ASCII letters count, so any other letter makes the name invalid.
    auto alpha = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_'; };
    if (Ident.empty() || !alpha(Ident[0])) return false;
    for (wchar_t c : Ident)
        if (!alpha(c) && !(c >= L'0' && c <= L'9')) return false;
    return true;
}

// ---- TComponent ----

TComponent::TComponent(TComponent *AOwner)
{
    // This runs inside TComponent's constructor, so calls made on this new component during the
    // insert dispatch to TComponent's versions, not to a derived class's overrides.
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Done first so owned components and every Notification handler see csDestroying for the rest
    // of the teardown.
    Destroying();
    // A reference still waiting for another form must not outlive its instance or root.
    if (FComponentState.Contains(csFixups) && RemoveFixupsHook) RemoveFixupsHook(this);
    // Tell the partners; each entry is dropped before the call, so a partner that does not pass
    // the notification on cannot make this loop forever.
    while (!FFreeNotifies.empty()) {
        TComponent *other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        // Removing this from the partner's list first keeps the partner from pointing back at this
        // object.
        other->RemoveNotification(this);
        other->Notification(this, opRemove);
    }
    DestroyComponents();
    // The owner's RemoveComponent sends opRemove through the owner's tree and clears the owner's
    // published field.
    if (FOwner) FOwner->RemoveComponent(this);
}

// Destroying checks csDestroying first, so the destructor's second call changes nothing.
void TComponent::BeforeDestruction() { Destroying(); }

void TComponent::Publish(TClassPublisher &p)
{
    p.Property(L"Name", &TComponent::Name, &TComponent::SetName);
    p.Property(L"Tag", &TComponent::Tag, &TComponent::SetTag);
}

void TComponent::SetName(const String &NewName)
{
    // The comparison is case-sensitive, so a change of case alone still goes through validation,
    // which ValidateRename allows.
    if (FName == NewName) return;
    if (!NewName.empty() && !IsValidIdent(NewName))
        throw EComponentError(Format(L"'%s' is not a valid component name", {NewName}));
    // With no owner, the component's own ValidateRename receives nullptr, which the base version
    // accepts.
    if (FOwner)
        FOwner->ValidateRename(this, FName, NewName);
    else
        ValidateRename(nullptr, FName, NewName);
    // Clears the owner's field under the old name before renaming, then sets the field of the new
    // name.
    SetReference(false);
    ChangeName(NewName);
    SetReference(true);
}

// A rename that matches the current name ignoring case always passes, as does a match that is
// AComponent itself. For example, if the owner holds "Button1", inserting another component named
// "button1" throws.
void TComponent::ValidateRename(TComponent *AComponent, const String &CurName, const String &NewName)
{
    // Checked also for a component about to be inserted, so names stay unique per owner.
    if (AComponent && !SameText(CurName, NewName) && FindComponent(NewName) && FindComponent(NewName) != AComponent)
        throw EComponentError(Format(L"A component named %s already exists", {NewName}));
}

TComponent *TComponent::Components(int Index) const
{
    if (Index < 0 || Index >= (int)FComponents.size())
        throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    return FComponents[Index];
}

int TComponent::ComponentIndex() const
{
    if (!FOwner) return -1;
    auto &list = FOwner->FComponents;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : (int)(it - list.begin());
}

TComponent *TComponent::FindComponent(const String &AName) const
{
    // Linear search; the first match in insertion order wins.
    if (AName.empty()) return nullptr;
    for (TComponent *c : FComponents)
        if (SameText(c->FName, AName)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent *AComponent)
{
    // Both checks run before anything changes, so a throw leaves the old and new owners untouched.
    AComponent->ValidateContainer(this);
    ValidateInsert(AComponent);
    if (AComponent->FOwner == this) return;
    // CurName is empty, so the name is tested against every owned component.
    ValidateRename(AComponent, L"", AComponent->FName);
    // Leaving the old owner sends opRemove through that owner's tree.
    if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
    Insert(AComponent);
    AComponent->SetReference(true);
    if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent *AComponent)
{
    // NewName is empty and FindComponent returns nullptr for an empty name, so the base version
    // never throws here. The notification is sent while the component is still listed, so it also
    // receives opRemove about itself.
    ValidateRename(AComponent, AComponent->FName, L"");
    Notification(AComponent, opRemove);
    AComponent->SetReference(false);
    Remove(AComponent);
}

void TComponent::Insert(TComponent *AComponent)
{
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
}

void TComponent::Remove(TComponent *AComponent)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it != FComponents.end()) FComponents.erase(it);
    AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents()
{
    while (!FComponents.empty()) {
        TComponent *c = FComponents.back();
        // Components marked csFreeNotification go through RemoveComponent so the rest of the tree
        // hears opRemove; others are only unlinked. In both cases FOwner is cleared, so the
        // child's destructor does not remove it again.
        if (c->FComponentState.Contains(csFreeNotification))
            RemoveComponent(c);
        else
            Remove(c);
        c->Free();
    }
}

void TComponent::Destroying()
{
    // The guard makes repeated calls, and calls from BeforeDestruction and the destructor, cheap
    // and non-recursive.
    if (FComponentState.Contains(csDestroying)) return;
    FComponentState.Include(csDestroying);
    for (TComponent *c : FComponents) c->Destroying();
}

void TComponent::SetState(TComponentStateFlag Flag, bool On)
{
    if (On)
        FComponentState.Include(Flag);
    else
        FComponentState.Exclude(Flag);
}

void TComponent::SetDesigning(bool Value, bool SetChildren)
{
    SetState(csDesigning, Value);
    if (SetChildren)
        for (TComponent *c : FComponents) c->SetDesigning(Value, true);
}

void TComponent::SetSubComponent(bool Value)
{
    if (Value)
        FComponentStyle.Include(csSubComponent);
    else
        FComponentStyle.Exclude(csSubComponent);
}

void TComponent::FreeNotification(TComponent *AComponent)
{
    // The call is mutual: A adds B and calls B.FreeNotification(A), which adds A and calls back,
    // and that third call finds B already listed and stops. The flag is set even for components of
    // one owner, which makes DestroyComponents notify the tree for them.
    if (!AComponent || AComponent == this) return;
    // Components of one owner hear of each other through the owner already.
    if (!FOwner || AComponent->FOwner != FOwner) {
        if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
            FFreeNotifies.push_back(AComponent);
            AComponent->FreeNotification(this);
        }
    }
    FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveNotification(TComponent *AComponent)
{
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
    if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::RemoveFreeNotification(TComponent *AComponent)
{
    RemoveNotification(AComponent);
    if (AComponent) AComponent->RemoveNotification(this);
}

void TComponent::Notification(TComponent *AComponent, TOperation Operation)
{
    // Drops both sides of the link so neither component keeps a pointer to the one being removed.
    if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
    // Runs backwards because a handler may remove or free owned components during the loop.
    for (int i = (int)FComponents.size() - 1; i >= 0; --i) {
        if (i >= (int)FComponents.size()) continue;   // the list shrank meanwhile
        FComponents[i]->Notification(AComponent, Operation);
    }
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::ReadState(TReader &Reader) { Reader.ReadData(this); }

void TComponent::SetReference(bool Enable)
{
    // Does nothing unless the owner's class publishes a field with this component's name.
    if (!FOwner || FName.empty()) return;
    if (FindPublishedField(FOwner->ClassType(), FName)) SetPublishedField(FOwner, FName, Enable ? this : nullptr);
}

// ---- TCollectionItem ----

TCollectionItem::TCollectionItem(TCollection *Collection)
{
    // Joins without notifying; AfterConstruction sends the notifications once the derived object
    // is built. The ID is assigned here.
    if (Collection) Collection->InsertItem(this, false);
}

// After BeforeDestruction has run, FCollection is already null and this does nothing.
TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

void TCollectionItem::AfterConstruction()
{
    if (FCollection) FCollection->ItemAdded(this);
}

void TCollectionItem::BeforeDestruction() { SetCollection(nullptr); }

void TCollectionItem::SetCollection(TCollection *Value)
{
    if (FCollection == Value) return;
    if (FCollection) FCollection->RemoveItem(this);
    // Joining gives the item a new ID from the new collection's counter.
    if (Value) Value->InsertItem(this);
}

int TCollectionItem::Index() const
{
    if (!FCollection) return -1;
    auto &items = FCollection->FItems;
    auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : (int)(it - items.begin());
}

void TCollectionItem::SetIndex(int Value)
{
    const int cur = Index();
    // An item outside any collection is ignored; an out-of-range Value throws before the list
    // changes. For example, [a,b,c] with c.SetIndex(0) becomes [c,a,b].
    if (cur < 0 || cur == Value) return;
    auto &items = FCollection->FItems;
    if (Value < 0 || Value >= (int)items.size()) TCollection::IndexError(Value);
    items.erase(items.begin() + cur);
    items.insert(items.begin() + Value, this);
    Changed(true);
}

String TCollectionItem::GetNamePath() const
{
    if (!FCollection) return ClassName();
    return Format(L"%s[%d]", {FCollection->GetNamePath(), Index()});
}

void TCollectionItem::Changed(bool AllItems)
{
    // While an update is open nothing is sent; the final EndUpdate sends Update(nullptr) instead.
    if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

TPersistent *TCollectionItem::GetOwner() const { return FCollection; }

// ---- TCollection ----

TCollection::TCollection(TClass ItemClass) : FItemClass(ItemClass)
{
    if (!FItemClass || !FItemClass->InheritsFrom(TCollectionItem::StaticClass()))
        throw EInvalidOperation(L"Collection item class must descend from TCollectionItem");
}

TCollection::~TCollection()
{
    // Keeps the count above zero through Clear, so no Update is called while the collection is
    // torn down.
    FUpdateCount = 1;
    Clear();
}

void TCollection::IndexError(int Index) { throw EListError(Format(L"List index out of bounds (%d)", {Index})); }

TCollectionItem *TCollection::Add()
{
    TObject *obj = FItemClass->CreateInstance(this);
    auto *item = dynamic_cast<TCollectionItem *>(obj);
    if (!item) {
        delete obj;
        throw EInvalidOperation(L"Collection item class must descend from TCollectionItem");
    }
    // Covers item classes whose construction did not join this collection.
    if (item->FCollection != this) item->SetCollection(this);
    return item;
}

TCollectionItem *TCollection::Insert(int Index)
{
    TCollectionItem *item = Add();
    // Add has already notified with the item at the end; it is then moved to Index.
    item->SetIndex(Index);
    return item;
}

void TCollection::Delete(int Index)
{
    TCollectionItem *item = Items(Index);
    // cnDeleting goes out while the item is still listed; RemoveItem sends cnExtracting when the
    // item leaves.
    Notify(item, cnDeleting);
    item->Free();
}

void TCollection::Clear()
{
    if (FItems.empty()) return;
    BeginUpdate();
    try {
        while (!FItems.empty()) FItems.back()->Free();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TCollectionItem *TCollection::Items(int Index) const
{
    if (Index < 0 || Index >= (int)FItems.size()) IndexError(Index);
    return FItems[Index];
}

void TCollection::SetItem(int Index, TCollectionItem *Value) { Items(Index)->Assign(Value); }

TCollectionItem *TCollection::FindItemID(int ID) const
{
    for (TCollectionItem *i : FItems)
        if (i->FID == ID) return i;
    return nullptr;
}

void TCollection::EndUpdate()
{
    // Extra EndUpdate calls keep the count at zero and still call Update. For example, two
    // BeginUpdate calls and one EndUpdate leave 1 with no Update; the second EndUpdate reaches 0
    // and calls Update(nullptr).
    if (FUpdateCount > 0) --FUpdateCount;
    Changed();
}

void TCollection::Changed()
{
    if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::Assign(TPersistent *Source)
{
    if (auto *src = dynamic_cast<TCollection *>(Source)) {
        if (src == this) return;
        // Rebuilding inside one update makes a single Update at the end. The copies are new items
        // with new IDs.
        BeginUpdate();
        try {
            Clear();
            for (int i = 0; i < src->Count(); ++i) Add()->Assign(src->Items(i));
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    TPersistent::Assign(Source);
}

String TCollection::GetNamePath() const
{
    TPersistent *owner = GetOwner();
    if (!owner) return ClassName();
    const String ownerPath = owner->GetNamePath();
    if (ownerPath.empty()) return ClassName();
    // The owner's published property that holds this collection.
    for (const TPropInfo *p : GetPropList(owner->ClassType())) {
        if (p->Kind != tkClass) continue;
        if (vcl_rtti::ObjectOf(p->Get(owner)) == this) return ownerPath + L"." + p->Name;
    }
    return ClassName();
}

void TCollection::InsertItem(TCollectionItem *Item, bool notify)
{
    FItems.push_back(Item);
    Item->FCollection = this;
    // FNextID only grows, so IDs are never reused within one collection.
    Item->FID = FNextID++;
    if (notify) ItemAdded(Item);
}

void TCollection::ItemAdded(TCollectionItem *Item)
{
    SetItemName(Item);
    Notify(Item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem *Item)
{
    // Sent before the erase, while the item's Index is still valid.
    Notify(Item, cnExtracting);
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    if (it != FItems.end()) FItems.erase(it);
    Item->FCollection = nullptr;
    Changed();
}
