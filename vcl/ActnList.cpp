/*
 * Connects actions, the links that bind controls to them, and the action lists that hold them. A
 * control's SetAction creates a link, which registers itself in the action's FClients. Each
 * property setter of an action first pushes the new value to every link, while the old value is
 * still stored, then stores it and calls Change to notify the links. Running an action goes from
 * link to action to its list's OnExecute and then to the action's own handler. Action lists also
 * turn a form's shortcut keys into action runs.
 */
#include "ActnList.h"
#include <algorithm>

namespace {

// Runs during static initialization of this unit: registers the action classes by class and
// installs the form shortcut hook.
const bool kRegistered = [] {
    RegisterClasses({TAction::StaticClass(), TActionList::StaticClass(), TStaticListAction::StaticClass()});
    ActionListsShortCutHook = &FormActionListsShortCut;
    return true;
}();

} // namespace

// ---- Links ----------------------------------------------------------------------------------------

TBasicActionLink::~TBasicActionLink()
{
    // Unregistering keeps the action from holding a pointer to a destroyed link.
    if (FAction) FAction->UnRegisterChanges(this);
}

void TBasicActionLink::SetAction(TBasicAction *Value)
{
    // The same action returns early; otherwise the link leaves the old action's client list before
    // joining the new one.
    if (FAction == Value) return;
    if (FAction) FAction->UnRegisterChanges(this);
    FAction = Value;
    if (Value) Value->RegisterChanges(this);
}

// ActionComponent is set only for the duration of the run and is cleared on both return and
// exception. FAction is checked again because a handler may destroy the action, and the action's
// destructor nulls this link's FAction.
bool TBasicActionLink::Execute(TComponent *AComponent)
{
    if (!FAction) return false;
    FAction->SetActionComponent(AComponent);
    bool ran = false;
    try {
        ran = FAction->Execute();
    } catch (...) {
        if (FAction) FAction->SetActionComponent(nullptr);
        throw;
    }
    if (FAction) FAction->SetActionComponent(nullptr);
    return ran;
}

// False without an action, or when the action's update handler did not run.
bool TBasicActionLink::Update() { return FAction && FAction->Update(); }

void TBasicActionLink::Change() { OnChange(FAction); }

bool TActionLink::IsOnExecuteLinked(const TNotifyEvent &Handler) const
{
    return Action() && Action()->OnExecute == Handler;
}

// Defaults the component to the client control, so handlers see the control that was used.
bool TControlActionLink::Execute(TComponent *AComponent) { return TActionLink::Execute(AComponent ? AComponent : FClient); }

// Linked only while the client shows the action's stored caption. Setters call this before the
// action stores the new value, so with action and button both "Open", SetCaption("Load") updates
// the button, but a button already renamed "Go" keeps "Go".
bool TControlActionLink::IsCaptionLinked() const
{
    auto *a = dynamic_cast<TCustomAction *>(Action());
    return a && FClient && FClient->Caption() == a->Caption();
}

bool TControlActionLink::IsEnabledLinked() const
{
    auto *a = dynamic_cast<TCustomAction *>(Action());
    return a && FClient && FClient->Enabled() == a->Enabled();
}

bool TControlActionLink::IsHintLinked() const
{
    auto *a = dynamic_cast<TCustomAction *>(Action());
    return a && FClient && FClient->Hint() == a->Hint();
}

bool TControlActionLink::IsVisibleLinked() const
{
    auto *a = dynamic_cast<TCustomAction *>(Action());
    return a && FClient && FClient->Visible() == a->Visible();
}

void TControlActionLink::SetCaption(const String &Value)
{
    if (IsCaptionLinked()) FClient->SetCaption(Value);
}

void TControlActionLink::SetEnabled(bool Value)
{
    if (IsEnabledLinked()) FClient->SetEnabled(Value);
}

void TControlActionLink::SetHint(const String &Value)
{
    if (IsHintLinked()) FClient->SetHint(Value);
}

void TControlActionLink::SetVisible(bool Value)
{
    if (IsVisibleLinked()) FClient->SetVisible(Value);
}

// OnClick is replaced only while it still equals the action's current (old) OnExecute.
void TControlActionLink::SetOnExecute(const TNotifyEvent &Value)
{
    if (FClient && IsOnExecuteLinked(FClient->OnClick)) FClient->OnClick = Value;
}

// ---- Actions --------------------------------------------------------------------------------------

TBasicAction::~TBasicAction()
{
    // Each link's FAction is nulled so the link's later destructor does not call back into this
    // destroyed action.
    const std::vector<TBasicActionLink *> clients = FClients;
    FClients.clear();
    for (TBasicActionLink *link : clients) link->FAction = nullptr;
}

void TBasicAction::Publish(TClassPublisher &p)
{
    p.Property(L"OnExecute", &TBasicAction::OnExecute, &TBasicAction::OnExecute);
    p.Property(L"OnUpdate", &TBasicAction::OnUpdate, &TBasicAction::OnUpdate);
}

bool TBasicAction::Execute()
{
    if (!OnExecute) return false;
    OnExecute(this);
    return true;
}

bool TBasicAction::Update()
{
    if (!OnUpdate) return false;
    OnUpdate(this);
    return true;
}

// The free notification lets Notification clear the pointer if that component is freed while set.
void TBasicAction::SetActionComponent(TComponent *Value)
{
    if (FActionComponent == Value) return;
    if (FActionComponent) FActionComponent->RemoveFreeNotification(this);
    FActionComponent = Value;
    if (Value) Value->FreeNotification(this);
}

void TBasicAction::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FActionComponent) FActionComponent = nullptr;
}

void TBasicAction::RegisterChanges(TBasicActionLink *Value)
{
    // Null links and duplicates are ignored.
    if (Value && std::find(FClients.begin(), FClients.end(), Value) == FClients.end()) FClients.push_back(Value);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink *Value)
{
    auto it = std::find(FClients.begin(), FClients.end(), Value);
    if (it != FClients.end()) FClients.erase(it);
}

// Iterates a copy because a link's Change may register or unregister links.
void TBasicAction::Change()
{
    const std::vector<TBasicActionLink *> clients = FClients;
    for (TBasicActionLink *link : clients) link->Change();
}

TContainedAction::~TContainedAction()
{
    // RemoveAction nulls FActionList, so after BeforeDestruction this second call is skipped.
    if (FActionList) FActionList->RemoveAction(this);
}

void TContainedAction::BeforeDestruction()
{
    if (FActionList) FActionList->RemoveAction(this);
    TBasicAction::BeforeDestruction();
}

void TContainedAction::Publish(TClassPublisher &p)
{
    p.Property(L"Category", &TContainedAction::Category, &TContainedAction::SetCategory);
}

// AddAction and RemoveAction set FActionList. A null Value only leaves the current list.
void TContainedAction::SetActionList(TCustomActionList *Value)
{
    if (FActionList == Value) return;
    if (FActionList) FActionList->RemoveAction(this);
    if (Value) Value->AddAction(this);
}

int TContainedAction::Index() const { return FActionList ? FActionList->IndexOfAction(this) : -1; }

// Value is clamped into the list. With 3 actions, SetIndex(7) moves the action to index 2. After
// the erase there are n-1 items, so inserting at Value is always in range.
void TContainedAction::SetIndex(int Value)
{
    if (!FActionList) return;
    auto &list = FActionList->FActions;
    const int cur = Index();
    Value = std::clamp(Value, 0, int(list.size()) - 1);
    if (cur < 0 || cur == Value) return;
    list.erase(list.begin() + cur);
    list.insert(list.begin() + Value, this);
}

// Any state other than asNormal, including asSuspendedEnabled, returns false. When the list's
// OnExecute reports handled, the action's own OnExecute does not run.
bool TContainedAction::Execute()
{
    if (FActionList) {
        if (FActionList->State() != asNormal) return false;
        if (FActionList->ExecuteAction(this)) return true;
    }
    return TBasicAction::Execute();
}

bool TContainedAction::Update()
{
    if (FActionList) {
        if (FActionList->State() != asNormal) return false;
        if (FActionList->UpdateAction(this)) return true;
    }
    return TBasicAction::Update();
}

TComponent *TContainedAction::GetParentComponent() const { return FActionList; }

// A parent that is not an action list becomes null, so the action only leaves its current list.
void TContainedAction::SetParentComponent(TComponent *Value)
{
    SetActionList(dynamic_cast<TCustomActionList *>(Value));
}

void TCustomAction::Publish(TClassPublisher &p)
{
    p.Property(L"AutoCheck", &TCustomAction::AutoCheck, &TCustomAction::SetAutoCheck);
    p.Property(L"Caption", &TCustomAction::Caption, &TCustomAction::SetCaption);
    p.Property(L"Checked", &TCustomAction::Checked, &TCustomAction::SetChecked);
    p.Property(L"Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled);
    p.Property(L"GroupIndex", &TCustomAction::GroupIndex, &TCustomAction::SetGroupIndex);
    p.Property(L"HelpContext", &TCustomAction::HelpContext, &TCustomAction::SetHelpContext);
    p.Property(L"Hint", &TCustomAction::Hint, &TCustomAction::SetHint);
    p.Property(L"ImageIndex", &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex);
    p.Property(L"ShortCut", &TCustomAction::ShortCut, &TCustomAction::SetShortCut);
    p.Property(L"Visible", &TCustomAction::Visible, &TCustomAction::SetVisible);
    p.Property(L"OnExecute", &TCustomAction::GetOnExecute, &TCustomAction::SetOnExecute);
}

// Update runs first so OnUpdate can change Enabled. AutoCheck toggles Checked before the list or
// handler runs, except for a checked group member. For example, GroupIndex 0 and Checked true
// gives false, while GroupIndex 2 and Checked true stays true.
bool TCustomAction::Execute()
{
    Update();
    if (!FEnabled) return false;
    if (FAutoCheck && !(FGroupIndex > 0 && FChecked)) SetChecked(!FChecked);
    return TContainedAction::Execute();
}

namespace {

// Iterates a copy of the clients; only links derived from TActionLink receive property values.
template <class F>
void EachLink(std::vector<TBasicActionLink *> &Clients, F Fn)
{
    const std::vector<TBasicActionLink *> clients = Clients;
    for (TBasicActionLink *l : clients)
        if (auto *link = dynamic_cast<TActionLink *>(l)) Fn(link);
}

} // namespace

void TCustomAction::SetCaption(const String &Value)
{
    if (FCaption == Value) return;
    // Links get the value before FCaption changes, so their linked checks compare the client
    // against the old caption.
    EachLink(FClients, [&](TActionLink *l) { l->SetCaption(Value); });
    FCaption = Value;
    Change();
}

void TCustomAction::SetChecked(bool Value)
{
    if (FChecked == Value) return;
    EachLink(FClients, [&](TActionLink *l) { l->SetChecked(Value); });
    FChecked = Value;
    // Actions of one group behave like radio items.
    if (Value && FGroupIndex > 0 && ActionList())
        for (int i = 0; i < ActionList()->ActionCount(); ++i)
            if (auto *a = dynamic_cast<TCustomAction *>(ActionList()->Actions(i));
                a && a != this && a->FGroupIndex == FGroupIndex)
                a->SetChecked(false);
    // Change runs after the other group members have been unchecked.
    Change();
}

void TCustomAction::SetEnabled(bool Value)
{
    if (FEnabled == Value) return;
    EachLink(FClients, [&](TActionLink *l) { l->SetEnabled(Value); });
    FEnabled = Value;
    Change();
}

void TCustomAction::SetHint(const String &Value)
{
    if (FHint == Value) return;
    EachLink(FClients, [&](TActionLink *l) { l->SetHint(Value); });
    FHint = Value;
    Change();
}

void TCustomAction::SetVisible(bool Value)
{
    if (FVisible == Value) return;
    EachLink(FClients, [&](TActionLink *l) { l->SetVisible(Value); });
    FVisible = Value;
    Change();
}

// Shortcut and image index are not pushed to links; only Change tells them.
void TCustomAction::SetShortCut(TShortCut Value)
{
    if (FShortCut == Value) return;
    FShortCut = Value;
    Change();
}

void TCustomAction::SetImageIndex(int Value)
{
    if (FImageIndex == Value) return;
    FImageIndex = Value;
    Change();
}

void TCustomAction::SetOnExecute(const TNotifyEvent &Value)
{
    if (OnExecute == Value) return;
    EachLink(FClients, [&](TActionLink *l) { l->SetOnExecute(Value); });
    OnExecute = Value;
    Change();
}

bool TCustomAction::HandlesShortCut(TShortCut Value) const
{
    // A zero shortcut never matches, so actions without a shortcut are not run by a zero key.
    if (!Value) return false;
    return FShortCut == Value ||
           std::find(FSecondaryShortCuts.begin(), FSecondaryShortCuts.end(), Value) != FSecondaryShortCuts.end();
}

// ---- List actions ---------------------------------------------------------------------------------

void TListControlItem::Publish(TClassPublisher &p)
{
    p.Property(L"Caption", &TListControlItem::Caption, &TListControlItem::SetCaption);
    p.Property(L"ImageIndex", &TListControlItem::ImageIndex, &TListControlItem::SetImageIndex);
}

void TListControlItem::SetCaption(const String &Value)
{
    if (FCaption == Value) return;
    FCaption = Value;
    Changed(false);
}

void TListControlItem::SetImageIndex(int Value)
{
    if (FImageIndex == Value) return;
    FImageIndex = Value;
    Changed(false);
}

// Copies the data pointer value itself. Sources that are not list items go to the base Assign.
void TListControlItem::Assign(TPersistent *Source)
{
    if (auto *item = dynamic_cast<TListControlItem *>(Source)) {
        FCaption = item->FCaption;
        FImageIndex = item->FImageIndex;
        FData = item->FData;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(Source);
}

void TCustomListAction::Publish(TClassPublisher &p)
{
    p.Property(L"Images", &TCustomListAction::Images, &TCustomListAction::SetImages);
    p.Property(L"ItemIndex", &TCustomListAction::ItemIndex, &TCustomListAction::SetItemIndex);
}

void TCustomListAction::SetImages(TCustomImageList *Value)
{
    // Links are told before the free notification moves to the new image list.
    if (FImages == Value) return;
    EachLink(FClients, [&](TActionLink *l) {
        if (auto *link = dynamic_cast<TListActionLink *>(l)) link->SetImages(Value);
    });
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = Value;
    if (Value) Value->FreeNotification(this);
    Change();
}

void TCustomListAction::SetItemIndex(int Value)
{
    if (FItemIndex == Value) return;
    EachLink(FClients, [&](TActionLink *l) {
        if (auto *link = dynamic_cast<TListActionLink *>(l)) link->SetItemIndex(Value);
    });
    FItemIndex = Value;
    Change();
}

void TCustomListAction::Notification(TComponent *AComponent, TOperation Operation)
{
    TCustomAction::Notification(AComponent, Operation);
    // A freed image list goes through SetImages, so the links are told as well.
    if (Operation == opRemove && AComponent == FImages) SetImages(nullptr);
}

// The action owns FItems and deletes it in its destructor.
TCustomStaticListAction::TCustomStaticListAction(TComponent *AOwner)
    : TCustomListAction(AOwner), FItems(new TStaticListItems(this))
{
}

TCustomStaticListAction::~TCustomStaticListAction() { delete FItems; }

void TCustomStaticListAction::Publish(TClassPublisher &p)
{
    p.Property(L"Items", &TCustomStaticListAction::Items, &TCustomStaticListAction::SetItems);
}

void TListActionLink::SetAction(TBasicAction *Value)
{
    // changed must be computed before the base SetAction replaces Action(). Items are added only
    // when a static list action is newly linked, not when the same action is set again.
    const bool changed = Value != Action();
    TControlActionLink::SetAction(Value);
    if (auto *a = dynamic_cast<TCustomStaticListAction *>(Value); a && changed)
        for (int i = 0; i < a->Items()->Count(); ++i) AddItem(a->Items()->Items(i));
}

bool TListActionLink::IsImagesLinked() const { return dynamic_cast<TCustomListAction *>(Action()) != nullptr; }

void TListActionLink::AddItem(const String &, int, void *) {}

void TListActionLink::AddItem(TListControlItem *Item)
{
    if (Item) AddItem(Item->Caption(), Item->ImageIndex(), Item->Data());
}

void TListActionLink::SetImages(TCustomImageList *) {}

void TListActionLink::SetItemIndex(int) {}

void TListActionLink::Change()
{
    TControlActionLink::Change();
    // A list action's change is handed to the control with CheckDefaults false, so every linked
    // property is overwritten.
    if (FClient && dynamic_cast<TCustomListAction *>(Action())) FClient->ActionChange(Action(), false);
}

// ---- Action lists ---------------------------------------------------------------------------------

TCustomActionList::TCustomActionList(TComponent *AOwner) : TComponent(AOwner) {}

TCustomActionList::~TCustomActionList()
{
    // Back-pointers are nulled so actions destroyed later do not call RemoveAction on this list.
    for (TContainedAction *a : FActions) a->FActionList = nullptr;
    FActions.clear();
}

void TCustomActionList::BeforeDestruction()
{
    // Frees the actions from the back. Each is removed first, so the freed action no longer refers
    // to the list.
    while (!FActions.empty()) {
        TContainedAction *a = FActions.back();
        RemoveAction(a);
        a->Free();
    }
    TComponent::BeforeDestruction();
}

void TCustomActionList::Publish(TClassPublisher &p)
{
    p.Property(L"Images", &TCustomActionList::Images, &TCustomActionList::SetImages);
    p.Property(L"OnChange", &TCustomActionList::OnChange, &TCustomActionList::OnChange);
    p.Property(L"OnExecute", &TCustomActionList::OnExecute, &TCustomActionList::OnExecute);
    p.Property(L"OnUpdate", &TCustomActionList::OnUpdate, &TCustomActionList::OnUpdate);
}

int TCustomActionList::IndexOfAction(const TContainedAction *Action) const
{
    auto it = std::find(FActions.begin(), FActions.end(), Action);
    return it == FActions.end() ? -1 : int(it - FActions.begin());
}

void TCustomActionList::SetImages(TCustomImageList *Value)
{
    if (FImages == Value) return;
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = Value;
    if (Value) Value->FreeNotification(this);
    Change();
}

void TCustomActionList::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FImages) FImages = nullptr;
    // A freed action is removed from the list. A freed image list is forgotten without calling
    // Change, unlike SetImages.
    if (auto *a = dynamic_cast<TContainedAction *>(AComponent)) RemoveAction(a);
}

void TCustomActionList::AddAction(TContainedAction *Action)
{
    // Null and duplicate actions are ignored. The free notification makes a freed action leave the
    // list through Notification.
    if (!Action || IndexOfAction(Action) >= 0) return;
    FActions.push_back(Action);
    Action->FActionList = this;
    Action->FreeNotification(this);
    Change();
}

void TCustomActionList::RemoveAction(TContainedAction *Action)
{
    auto it = std::find(FActions.begin(), FActions.end(), Action);
    if (it == FActions.end()) return;
    FActions.erase(it);
    Action->FActionList = nullptr;
    // No OnChange fires while the list itself is being destroyed.
    if (!ComponentState().Contains(csDestroying)) Change();
}

void TCustomActionList::Change() { OnChange(this); }

bool TCustomActionList::ExecuteAction(TBasicAction *Action)
{
    // handled starts false, so the result is true only when the list's handler sets it.
    bool handled = false;
    OnExecute(Action, handled);
    return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction *Action)
{
    bool handled = false;
    OnUpdate(Action, handled);
    return handled;
}

// Only asSuspended blocks here. Under asSuspendedEnabled, a matching enabled action is still
// passed to Execute, which returns false because the state is not asNormal, and the message is
// still reported as taken.
bool TCustomActionList::IsShortCut(TMessage &Message)
{
    if (FState == asSuspended) return false;
    const TShortCut sc = ShortCutFromMessage(Message);
    if (!sc) return false;
    // Iterates a copy because a handler may add or remove actions.
    const std::vector<TContainedAction *> actions = FActions;
    for (TContainedAction *c : actions) {
        auto *a = dynamic_cast<TCustomAction *>(c);
        if (!a || !a->HandlesShortCut(sc)) continue;
        a->Update();
        // A disabled match is skipped, so a later action with the same shortcut may run.
        if (!a->Enabled()) continue;
        a->Execute();
        return true;
    }
    return false;
}

bool FormActionListsShortCut(TCustomForm *Form, TMessage &Message)
{
    if (!Form) return false;
    // The first list, in component order, that takes the message wins.
    for (int i = 0; i < Form->ComponentCount(); ++i)
        if (auto *list = dynamic_cast<TCustomActionList *>(Form->Components(i)); list && list->IsShortCut(Message))
            return true;
    return false;
}

// ---- Controls -------------------------------------------------------------------------------------

TBasicAction *TControl::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

void TControl::SetAction(TBasicAction *Value)
{
    // A null action deletes the link, whose destructor leaves the action.
    if (!Value) {
        delete FActionLink;
        FActionLink = nullptr;
        return;
    }
    if (!FActionLink) {
        // The link class comes from the control. If the instance is not a TControlActionLink, it
        // is deleted and a plain TControlActionLink is used instead.
        TObject *link = GetActionLinkClass()->CreateInstance(this);
        FActionLink = dynamic_cast<TControlActionLink *>(link);
        if (!FActionLink) {
            delete link;
            FActionLink = new TControlActionLink(this);
        }
    }
    FActionLink->SetAction(Value);
    FActionLink->OnChange = TNotifyEvent();
    // During loading CheckDefaults is true, so properties stored in the form data are kept.
    ActionChange(Value, ComponentState().Contains(csLoading));
}

TClass TControl::GetActionLinkClass() const { return TControlActionLink::StaticClass(); }

void TControl::ActionChange(TObject *Sender, bool CheckDefaults)
{
    auto *a = dynamic_cast<TCustomAction *>(Sender);
    if (!a) return;
    // With CheckDefaults, the caption is replaced only when it is empty or equals the control's
    // Name, so a loading button "Button1" named "Button1" takes the action's caption. Enabled and
    // Visible are set only while they are still true, the hint only when empty, and OnClick only
    // when unassigned.
    if (!CheckDefaults || Caption().empty() || Caption() == Name()) SetCaption(a->Caption());
    if (!CheckDefaults || Enabled()) SetEnabled(a->Enabled());
    if (!CheckDefaults || Hint().empty()) SetHint(a->Hint());
    if (!CheckDefaults || Visible()) SetVisible(a->Visible());
    if (!CheckDefaults || !OnClick) OnClick = a->OnExecute;
}
