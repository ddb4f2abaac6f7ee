// TComponent (ownership, names, state, free notification) and TCollection/TCollectionItem.
#pragma once
#include "Rtti.h"
#include <vector>

class TReader;

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag {
    csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating, csFixups,
    csFreeNotification, csInline, csDesignInstance
};
using TComponentState = TSet<TComponentStateFlag>;

enum TComponentStyleFlag { csInheritable, csCheckPropAvail, csSubComponent, csTransient };
using TComponentStyle = TSet<TComponentStyleFlag>;

// A named object that may own others: an owner frees what it owns, names are unique among the
// components of one owner, and components that asked for it hear when another is freed.
// Make components with Create<T>(owner) and end them with Free.
class TComponent : public TPersistent {
    VCL_CLASS(TComponent, TPersistent)
public:
    using TCreateArg = TComponent *;
    explicit TComponent(TComponent *AOwner = nullptr);
    // Frees the owned components, tells the free-notification partners and leaves the owner.
    ~TComponent() override;
    void BeforeDestruction() override;
    static void Publish(TClassPublisher &p);

    TComponent *Owner() const { return FOwner; }
    const String &Name() const { return FName; }
    // Raises EComponentError "'%s' is not a valid component name" or, when the owner already has a
    // component of that name (ignoring case), "A component named %s already exists".
    virtual void SetName(const String &NewName);
    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t Value) { FTag = Value; }

    int ComponentCount() const { return (int)FComponents.size(); }
    // Raises EListError "List index out of bounds (%d)".
    TComponent *Components(int Index) const;
    int ComponentIndex() const;
    // The owned component of that name ignoring case; nullptr for an empty name or none.
    TComponent *FindComponent(const String &AName) const;
    void InsertComponent(TComponent *AComponent);
    void RemoveComponent(TComponent *AComponent);
    void DestroyComponents();
    // Marks this component and everything it owns as being destroyed.
    void Destroying();

    TComponentState ComponentState() const { return FComponentState; }
    TComponentStyle ComponentStyle() const { return FComponentStyle; }
    // For readers and designers: switch one state flag (csLoading, csReading, ...).
    void SetState(TComponentStateFlag Flag, bool On);
    void SetDesigning(bool Value, bool SetChildren = true);
    void SetSubComponent(bool Value);

    // AComponent's Notification(this, opRemove) runs when this component is freed, and the reverse.
    void FreeNotification(TComponent *AComponent);
    void RemoveFreeNotification(TComponent *AComponent);

    // Called after the component's properties were read: clears csLoading.
    virtual void Loaded();
    // Reads the component's properties and children: asks Reader for them (Reader.ReadData), so an
    // override runs its own code around the reading by calling this one.
    virtual void ReadState(TReader &Reader);
    void Updating() { FComponentState.Include(csUpdating); }
    void Updated() { FComponentState.Exclude(csUpdating); }

    String GetNamePath() const override { return FName; }
    virtual bool HasParent() const { return false; }
    virtual TComponent *GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent *Value) { (void)Value; }
    virtual TComponent *GetChildOwner() { return nullptr; }
    virtual TComponent *GetChildParent() { return this; }

protected:
    // opInsert / opRemove of AComponent, sent to the owner and passed on to everything it owns.
    virtual void Notification(TComponent *AComponent, TOperation Operation);
    virtual void ValidateRename(TComponent *AComponent, const String &CurName, const String &NewName);
    virtual void ValidateContainer(TComponent *AComponent) { (void)AComponent; }
    virtual void ValidateInsert(TComponent *AComponent) { (void)AComponent; }
    virtual void ChangeName(const String &NewName) { FName = NewName; }
    TPersistent *GetOwner() const override { return FOwner; }

private:
    void Insert(TComponent *AComponent);
    void Remove(TComponent *AComponent);
    // Points the owner's published field of this name at this component (or clears it).
    void SetReference(bool Enable);
    void RemoveNotification(TComponent *AComponent);

    TComponent *FOwner = nullptr;
    String FName;
    intptr_t FTag = 0;
    std::vector<TComponent *> FComponents;
    std::vector<TComponent *> FFreeNotifies;
    TComponentState FComponentState;
    TComponentStyle FComponentStyle{csInheritable};
};

// True for a name usable as a component name: a letter or '_' first, then letters, digits, '_'.
bool IsValidIdent(const String &Ident);

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollection;

class TCollectionItem : public TPersistent {
    VCL_CLASS(TCollectionItem, TPersistent)
public:
    using TCreateArg = TCollection *;
    // Joins Collection at once; the collection's notifications (Notify cnAdded, Update) follow in
    // AfterConstruction, when the item is whole.
    explicit TCollectionItem(TCollection *Collection);
    ~TCollectionItem() override;
    void AfterConstruction() override;
    // Leaves the collection while the item is still whole.
    void BeforeDestruction() override;

    TCollection *Collection() const { return FCollection; }
    void SetCollection(TCollection *Value);
    int ID() const { return FID; }
    int Index() const;
    virtual void SetIndex(int Value);
    virtual String DisplayName() const { return ClassName(); }
    virtual void SetDisplayName(const String &Value) { (void)Value; }
    // "Collection path[index]".
    String GetNamePath() const override;

protected:
    // Tells the collection this item (or, with AllItems, every item) changed, unless it is updating.
    virtual void Changed(bool AllItems);
    TPersistent *GetOwner() const override;

private:
    friend class TCollection;
    TCollection *FCollection = nullptr;
    int FID = 0;
};

class TCollection : public TPersistent {
    VCL_CLASS(TCollection, TPersistent)
public:
    // ItemClass must descend from TCollectionItem.
    explicit TCollection(TClass ItemClass);
    ~TCollection() override;

    TClass ItemClass() const { return FItemClass; }
    // A new item of ItemClass (its virtual construction with this collection), appended.
    TCollectionItem *Add();
    template <class T> T *AddItem() { return dynamic_cast<T *>(Add()); }
    TCollectionItem *Insert(int Index);
    // Frees the item at Index. Raises EListError "List index out of bounds (%d)".
    void Delete(int Index);
    void Clear();
    int Count() const { return (int)FItems.size(); }
    TCollectionItem *Items(int Index) const;
    // Assigns Value to the item at Index.
    void SetItem(int Index, TCollectionItem *Value);
    TCollectionItem *FindItemID(int ID) const;

    // Update is called once when the outermost EndUpdate ends.
    virtual void BeginUpdate() { ++FUpdateCount; }
    virtual void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // From another collection: cleared, then one new item per source item, assigned from it.
    void Assign(TPersistent *Source) override;
    // "Owner path.Property" when an owner publishes this collection, else the class name.
    String GetNamePath() const override;

protected:
    // Item changed (nullptr: the whole collection).
    virtual void Update(TCollectionItem *Item) { (void)Item; }
    virtual void Notify(TCollectionItem *Item, TCollectionNotification Action) { (void)Item; (void)Action; }
    virtual void SetItemName(TCollectionItem *Item) { (void)Item; }
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem *Item, bool notify = true);
    void ItemAdded(TCollectionItem *Item);
    void RemoveItem(TCollectionItem *Item);
    [[noreturn]] static void IndexError(int Index);

    TClass FItemClass;
    std::vector<TCollectionItem *> FItems;
    int FUpdateCount = 0;
    int FNextID = 0;
};

// A collection that names its owner (for GetNamePath and GetOwner).
class TOwnedCollection : public TCollection {
    VCL_CLASS(TOwnedCollection, TCollection)
public:
    TOwnedCollection(TPersistent *AOwner, TClass ItemClass) : TCollection(ItemClass), FOwner(AOwner) {}

protected:
    TPersistent *GetOwner() const override { return FOwner; }

private:
    TPersistent *FOwner;
};
