// Actions: named commands with a caption, state and shortcut, kept in action lists; controls
// linked to an action follow its caption, enabled state, hint and visibility, and a click runs it.
// A form's shortcut keys reach its action lists after its menu.
#pragma once
#include "Menus.h"
#include <vector>

class TBasicAction;
class TCustomActionList;

using TActionEvent = TMethod<void(TBasicAction *Action, bool &Handled)>;

// Connects a client (a control) to an action.
class TBasicActionLink : public TObject {
    VCL_CLASS(TBasicActionLink, TObject)
public:
    TBasicActionLink() = default;
    // Leaves the action.
    ~TBasicActionLink() override;
    TBasicAction *Action() const { return FAction; }
    virtual void SetAction(TBasicAction *Value);
    // Runs the action for AComponent; false without an action or when it did not run.
    virtual bool Execute(TComponent *AComponent = nullptr);
    virtual bool Update();
    TNotifyEvent OnChange;

protected:
    friend class TBasicAction;
    virtual void Change();

private:
    TBasicAction *FAction = nullptr;
};

class TBasicAction : public TComponent {
    VCL_CLASS(TBasicAction, TComponent)
public:
    explicit TBasicAction(TComponent *AOwner = nullptr) : TComponent(AOwner) {}
    // The links forget the action.
    ~TBasicAction() override;
    static void Publish(TClassPublisher &p);

    // OnExecute; true when a handler ran.
    virtual bool Execute();
    // OnUpdate; true when a handler ran.
    virtual bool Update();
    // The component that ran the action last (the clicked control), for handlers.
    TComponent *ActionComponent() const { return FActionComponent; }
    void SetActionComponent(TComponent *Value);

    void RegisterChanges(TBasicActionLink *Value);
    void UnRegisterChanges(TBasicActionLink *Value);
    int ClientCount() const { return (int)FClients.size(); }
    TBasicActionLink *Clients(int Index) const { return FClients[size_t(Index)]; }

    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;
    // Tells every link.
    virtual void Change();
    std::vector<TBasicActionLink *> FClients;

private:
    TComponent *FActionComponent = nullptr;
};

// An action that belongs to an action list (its child in form data).
class TContainedAction : public TBasicAction {
    VCL_CLASS(TContainedAction, TBasicAction)
public:
    using TBasicAction::TBasicAction;
    ~TContainedAction() override;
    void BeforeDestruction() override;
    static void Publish(TClassPublisher &p);

    TCustomActionList *ActionList() const { return FActionList; }
    void SetActionList(TCustomActionList *Value);
    String Category() const { return FCategory; }
    void SetCategory(const String &Value) { FCategory = Value; }
    int Index() const;
    void SetIndex(int Value);

    // The list decides first (its OnExecute / OnUpdate), then the action's own handler.
    bool Execute() override;
    bool Update() override;

    bool HasParent() const override { return true; }
    TComponent *GetParentComponent() const override;
    void SetParentComponent(TComponent *Value) override;

private:
    friend class TCustomActionList;
    TCustomActionList *FActionList = nullptr;
    String FCategory;
};

class TCustomAction : public TContainedAction {
    VCL_CLASS(TCustomAction, TContainedAction)
public:
    using TContainedAction::TContainedAction;
    static void Publish(TClassPublisher &p);

    // Updates first; runs only when enabled (AutoCheck toggles Checked).
    bool Execute() override;

    String Caption() const { return FCaption; }
    void SetCaption(const String &Value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    String Hint() const { return FHint; }
    void SetHint(const String &Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool Value) { FAutoCheck = Value; }
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value) { FGroupIndex = Value; }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int Value) { FHelpContext = Value; }
    // Further shortcuts that run the action too.
    std::vector<TShortCut> &SecondaryShortCuts() { return FSecondaryShortCuts; }
    bool HandlesShortCut(TShortCut Value) const;
    // Sets OnExecute and hands it to the linked clients still following it.
    void SetOnExecute(const TNotifyEvent &Value);
    TNotifyEvent GetOnExecute() const { return OnExecute; }

private:
    String FCaption;
    String FHint;
    std::vector<TShortCut> FSecondaryShortCuts;
    TShortCut FShortCut = 0;
    int FImageIndex = -1;
    int FGroupIndex = 0;
    int FHelpContext = 0;
    bool FChecked = false;
    bool FEnabled = true;
    bool FVisible = true;
    bool FAutoCheck = false;
};

class TAction : public TCustomAction {
    VCL_CLASS(TAction, TCustomAction)
public:
    using TCustomAction::TCustomAction;
};

// A link that passes the action's properties on (each only while the client still shows the
// action's old value).
class TActionLink : public TBasicActionLink {
    VCL_CLASS(TActionLink, TBasicActionLink)
public:
    using TBasicActionLink::TBasicActionLink;
    virtual bool IsCaptionLinked() const { return dynamic_cast<TCustomAction *>(Action()) != nullptr; }
    virtual bool IsCheckedLinked() const { return IsCaptionLinked(); }
    virtual bool IsEnabledLinked() const { return IsCaptionLinked(); }
    virtual bool IsHintLinked() const { return IsCaptionLinked(); }
    virtual bool IsVisibleLinked() const { return IsCaptionLinked(); }
    virtual bool IsOnExecuteLinked(const TNotifyEvent &Handler) const;
    virtual void SetCaption(const String &) {}
    virtual void SetChecked(bool) {}
    virtual void SetEnabled(bool) {}
    virtual void SetHint(const String &) {}
    virtual void SetVisible(bool) {}
    virtual void SetOnExecute(const TNotifyEvent &) {}
};

// The link a control makes for its action: its class comes from the control (GetActionLinkClass).
class TControlActionLink : public TActionLink {
    VCL_CLASS(TControlActionLink, TActionLink)
public:
    using TCreateArg = TControl *;
    explicit TControlActionLink(TControl *AClient = nullptr) : FClient(AClient) {}
    TControl *Client() const { return FClient; }
    bool Execute(TComponent *AComponent = nullptr) override;
    bool IsCaptionLinked() const override;
    bool IsEnabledLinked() const override;
    bool IsHintLinked() const override;
    bool IsVisibleLinked() const override;
    void SetCaption(const String &Value) override;
    void SetEnabled(bool Value) override;
    void SetHint(const String &Value) override;
    void SetVisible(bool Value) override;
    void SetOnExecute(const TNotifyEvent &Value) override;

protected:
    TControl *FClient;
};

// ---- List actions ---------------------------------------------------------------------------------

// One item of a static list action, as list controls show it.
class TListControlItem : public TCollectionItem {
    VCL_CLASS(TListControlItem, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    static void Publish(TClassPublisher &p);
    String Caption() const { return FCaption; }
    void SetCaption(const String &Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    void *Data() const { return FData; }
    void SetData(void *Value) { FData = Value; }
    String DisplayName() const override { return FCaption; }
    void Assign(TPersistent *Source) override;

private:
    String FCaption;
    int FImageIndex = -1;
    void *FData = nullptr;
};

class TStaticListItems : public TOwnedCollection {
    VCL_CLASS(TStaticListItems, TOwnedCollection)
public:
    explicit TStaticListItems(TPersistent *AOwner) : TOwnedCollection(AOwner, TListControlItem::StaticClass()) {}
    TListControlItem *Items(int Index) const { return static_cast<TListControlItem *>(TCollection::Items(Index)); }
    TListControlItem *Add() { return static_cast<TListControlItem *>(TCollection::Add()); }
};

// An action for list controls: their image list and their current item. A change reaches each
// linked control's ActionChange.
class TCustomListAction : public TCustomAction {
    VCL_CLASS(TCustomListAction, TCustomAction)
public:
    using TCustomAction::TCustomAction;
    static void Publish(TClassPublisher &p);
    TCustomImageList *Images() const { return FImages; }
    // Tells the links (SetImages) first.
    void SetImages(TCustomImageList *Value);
    // -1: no item.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value);

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    TCustomImageList *FImages = nullptr;
    int FItemIndex = -1;
};

// A list action with items of its own; a control linked to it receives them through its link.
class TCustomStaticListAction : public TCustomListAction {
    VCL_CLASS(TCustomStaticListAction, TCustomListAction)
public:
    explicit TCustomStaticListAction(TComponent *AOwner = nullptr);
    ~TCustomStaticListAction() override;
    static void Publish(TClassPublisher &p);
    TStaticListItems *Items() const { return FItems; }
    void SetItems(TStaticListItems *Value) { FItems->Assign(Value); }

private:
    TStaticListItems *FItems;
};

class TStaticListAction : public TCustomStaticListAction {
    VCL_CLASS(TStaticListAction, TCustomStaticListAction)
public:
    using TCustomStaticListAction::TCustomStaticListAction;
};

// The link of a list control: a static list action's items are added through it when it is
// linked, and the action's images and item index reach it when they change.
class TListActionLink : public TControlActionLink {
    VCL_CLASS(TListActionLink, TControlActionLink)
public:
    using TControlActionLink::TControlActionLink;
    void SetAction(TBasicAction *Value) override;
    // The action is a list action.
    virtual bool IsImagesLinked() const;
    virtual bool IsItemIndexLinked() const { return IsImagesLinked(); }
    // A new item of the control; the base adds nothing.
    virtual void AddItem(const String &Caption, int ImageIndex, void *Data);
    void AddItem(TListControlItem *Item);
    virtual void SetImages(TCustomImageList *Value);
    virtual void SetItemIndex(int Value);

protected:
    // A list action's change goes to the control's ActionChange.
    void Change() override;
};

enum TActionListState { asNormal, asSuspended, asSuspendedEnabled };

class TCustomActionList : public TComponent {
    VCL_CLASS(TCustomActionList, TComponent)
public:
    explicit TCustomActionList(TComponent *AOwner = nullptr);
    // Frees its actions.
    ~TCustomActionList() override;
    void BeforeDestruction() override;
    static void Publish(TClassPublisher &p);

    int ActionCount() const { return (int)FActions.size(); }
    TContainedAction *Actions(int Index) const { return FActions[size_t(Index)]; }
    int IndexOfAction(const TContainedAction *Action) const;
    TCustomImageList *Images() const { return FImages; }
    void SetImages(TCustomImageList *Value);
    // asSuspended: no action of the list runs or updates.
    TActionListState State() const { return FState; }
    void SetState(TActionListState Value) { FState = Value; }

    // OnExecute / OnUpdate of the list for one of its actions; true when handled.
    virtual bool ExecuteAction(TBasicAction *Action);
    virtual bool UpdateAction(TBasicAction *Action);
    // Runs the enabled action whose shortcut the key message is; true when one ran.
    virtual bool IsShortCut(TMessage &Message);

    TActionEvent OnExecute;
    TActionEvent OnUpdate;
    TNotifyEvent OnChange;

protected:
    friend class TContainedAction;
    void Notification(TComponent *AComponent, TOperation Operation) override;
    void AddAction(TContainedAction *Action);
    void RemoveAction(TContainedAction *Action);
    virtual void Change();

private:
    std::vector<TContainedAction *> FActions;
    TCustomImageList *FImages = nullptr;
    TActionListState FState = asNormal;
};

class TActionList : public TCustomActionList {
    VCL_CLASS(TActionList, TCustomActionList)
public:
    using TCustomActionList::TCustomActionList;
};

// Runs the shortcut through the action lists among Form's components; true when one took it.
bool FormActionListsShortCut(TCustomForm *Form, TMessage &Message);
