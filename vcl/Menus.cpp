/*
 * Builds native Win32 menus from a tree of TMenuItem objects and routes the system's menu messages
 * back to them. Each item gets a command id from a process-wide map, and each item with an
 * allocated HMENU is entered in a handle map. DispatchMenuMessage uses both maps to find the item
 * for command, owner-draw, menu-char and select messages. Property setters call MenuChanged, which
 * refills the parent's HMENU and notifies the owning TMenu. TMainMenu attaches its root handle to
 * a form's window, while TPopupMenu shows its handle through a tracking call owned by a hidden
 * window; static initializers install the shortcut hooks and register the classes.
 */
#include "Menus.h"
#include "Screen.h"
#include "UtilWindow.h"
#include <algorithm>
#include <map>

// Optional extra step for FormShortCut, tried only when the form's main menu does not take the
// key.
bool (*ActionListsShortCutHook)(TCustomForm *Form, TMessage &Message) = nullptr;

// Replaceable entry point for showing a pop-up. The default shows the menu with no exclusion
// rectangle, owned by the window passed in.
std::function<BOOL(HMENU, UINT, int, int, HWND)> TrackPopupMenuHook = [](HMENU m, UINT f, int x, int y, HWND o) {
    return TrackPopupMenuEx(m, f, x, y, o, nullptr);
};

namespace {

// Commands and system menus of the live items (main thread only, like the menus themselves).
std::map<UINT, TMenuItem *> &Commands()
{
    // Allocated once and never deleted, so lookups stay usable from item destructors however late
    // they run.
    static auto *m = new std::map<UINT, TMenuItem *>;
    return *m;
}

std::map<HMENU, TMenuItem *> &MenuHandles()
{
    static auto *m = new std::map<HMENU, TMenuItem *>;
    return *m;
}

// Command ids stay below 0x10000 (WM_COMMAND carries them in a WORD) and clear of the dialog ids.
constexpr UINT kFirstCommand = 0x100, kLastCommand = 0xFFFF;

// Hands out the next free id in the range, wrapping from 0xFFFF back to 0x100 and skipping ids
// still in use. Once all 65280 ids are taken, it throws EMenuError before the search loop could
// spin forever.
UINT AllocateCommand(TMenuItem *Item)
{
    static UINT next = kFirstCommand;
    auto &map = Commands();
    if (map.size() >= kLastCommand - kFirstCommand + 1) throw EMenuError(L"Too many menu items");
    while (map.count(next)) next = next >= kLastCommand ? kFirstCommand : next + 1;
    const UINT id = next;
    // Advances past the id just given, so a freed id is not reused until the counter wraps round.
    next = next >= kLastCommand ? kFirstCommand : next + 1;
    map[id] = Item;
    return id;
}

struct TKeyName {
    WORD Key;
    const wchar_t *Name;
};
const TKeyName kKeyNames[] = {
    {VK_BACK, L"BkSp"}, {VK_TAB, L"Tab"},     {VK_RETURN, L"Enter"}, {VK_ESCAPE, L"Esc"},   {VK_SPACE, L"Space"},
    {VK_PRIOR, L"PgUp"}, {VK_NEXT, L"PgDn"},  {VK_END, L"End"},      {VK_HOME, L"Home"},    {VK_LEFT, L"Left"},
    {VK_UP, L"Up"},     {VK_RIGHT, L"Right"}, {VK_DOWN, L"Down"},    {VK_INSERT, L"Ins"},   {VK_DELETE, L"Del"},
};

// Names a key for shortcut text. Table entries come first, then letters and digits as themselves,
// then function keys as F1 to F24 (VK_F5 gives "F5") and keypad digits as "Num 0" to "Num 9". Last
// comes the keyboard layout's own name from the scan code; an empty result means the key has no
// name.
String KeyName(WORD Key)
{
    for (const TKeyName &k : kKeyNames)
        if (k.Key == Key) return k.Name;
    if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z')) return String(1, wchar_t(Key));
    if (Key >= VK_F1 && Key <= VK_F24) return L"F" + IntToStr(Key - VK_F1 + 1);
    if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD9) return L"Num " + IntToStr(Key - VK_NUMPAD0);
    wchar_t buf[64] = {};
    const UINT scan = MapVirtualKeyW(Key, MAPVK_VK_TO_VSC);
    // GetKeyNameTextW expects the scan code in bits 16 to 23 of its argument.
    if (scan && GetKeyNameTextW(LONG(scan << 16), buf, 64) > 0) return buf;
    return String();
}

// Caption without the accelerator marks ("&&" stays one "&").
String StripHotkey(const String &S)
{
    String r;
    // Example: "&&Save &As" becomes "&Save As"; a trailing lone '&' is dropped.
    for (size_t i = 0; i < S.size(); ++i) {
        if (S[i] == L'&') {
            if (i + 1 < S.size() && S[i + 1] == L'&') {
                r += L'&';
                ++i;
            }
            continue;
        }
        r += S[i];
    }
    return r;
}

// A canvas over a device context, with the menu font, for one measuring or drawing call.
class TMenuCanvas {
public:
    explicit TMenuCanvas(HDC DC) : FDC(DC)
    {
        if (!FDC) {
            // Measuring needs no screen DC: a memory one answers the same text sizes.
            FDC = CreateCompatibleDC(nullptr);
            FOwnDC = true;
        }
        // SaveDC here and RestoreDC in the destructor undo the font and colour changes the drawing
        // code makes on a DC that belongs to the system.
        FSaved = SaveDC(FDC);
        Canvas.SetHandle(FDC);
        if (Screen) Canvas.SetFont(Screen->MenuFont());
    }
    ~TMenuCanvas()
    {
        // The canvas lets go of the DC before the state is restored and any memory DC is deleted.
        Canvas.SetHandle(nullptr);
        RestoreDC(FDC, FSaved);
        if (FOwnDC) DeleteDC(FDC);
    }
    TMenuCanvas(const TMenuCanvas &) = delete;
    TMenuCanvas &operator=(const TMenuCanvas &) = delete;
    TCanvas Canvas;

private:
    HDC FDC;
    int FSaved = 0;
    bool FOwnDC = false;
};

void PopupListProc(TMessage &Message);

struct TPopupListOwner {
    void Proc(TMessage &Message) { PopupListProc(Message); }
};
TPopupListOwner GPopupListOwner;
HWND GPopupList = nullptr;

// Answers messages of the hidden pop-up owner window. Menu messages the dispatcher handles stop
// here; everything else gets default processing.
void PopupListProc(TMessage &Message)
{
    if (IsMenuMessage(Message.Msg) && DispatchMenuMessage(Message)) return;
    DefaultUtilWindowProc(Message);
}

// Shows a control's pop-up menu and answers its shortcuts (the controls know menus only as
// components).
void ShowContextPopup(TControl *Control, TComponent *PopupMenu, const TPoint &ScreenPos)
{
    // Does nothing unless the component is a TPopupMenu with AutoPopup set. The control is
    // recorded as PopupComponent before showing, so handlers and the right-to-left check can see
    // it.
    auto *menu = dynamic_cast<TPopupMenu *>(PopupMenu);
    if (!menu || !menu->AutoPopup()) return;
    menu->SetPopupComponent(Control);
    menu->Popup(ScreenPos.X, ScreenPos.Y);
}

bool PopupShortCut(TComponent *PopupMenu, TMessage &Message)
{
    auto *menu = dynamic_cast<TMenu *>(PopupMenu);
    return menu && menu->IsShortCut(Message);
}

bool FormShortCut(TCustomForm *Form, TMessage &Message)
{
    // The form's main menu is tried first, so a shortcut it handles never reaches the action lists
    // hook.
    if (TMainMenu *menu = Form->Menu(); menu && menu->IsShortCut(Message)) return true;
    return ActionListsShortCutHook && ActionListsShortCutHook(Form, Message);
}

// Runs during static initialization of this file, so the hooks are installed without any call from
// outside.
const bool kHooks = [] {
    ContextPopupHook = &ShowContextPopup;
    PopupMenuShortCutHook = &PopupShortCut;
    FormShortCutHook = &FormShortCut;
    return true;
}();

const bool kRegistered = [] {
    RegisterClasses({TMenuItem::StaticClass(), TMainMenu::StaticClass(), TPopupMenu::StaticClass()});
    return true;
}();

} // namespace

// ---- Shortcuts ------------------------------------------------------------------------------------

TShortCut ShortCut(WORD Key, TShiftState Shift)
{
    // A key must fit in one byte; one with bits in the high byte gives 0, the no-shortcut value.
    // Example: key 'S' with ssCtrl gives 'S' | scCtrl.
    if (Key & 0xFF00) return 0;
    TShortCut r = Key;
    if (Shift.Contains(ssShift)) r |= scShift;
    if (Shift.Contains(ssCtrl)) r |= scCtrl;
    if (Shift.Contains(ssAlt)) r |= scAlt;
    return r;
}

void ShortCutToKey(TShortCut Value, WORD &Key, TShiftState &Shift)
{
    // Inverse of ShortCut: the low byte is the key and each modifier bit becomes a shift flag;
    // other bits are ignored.
    Key = Value & 0xFF;
    Shift = {};
    if (Value & scShift) Shift.Include(ssShift);
    if (Value & scCtrl) Shift.Include(ssCtrl);
    if (Value & scAlt) Shift.Include(ssAlt);
}

String ShortCutToText(TShortCut Value)
{
    const String name = KeyName(WORD(Value & 0xFF));
    // A key without a name yields empty text even when modifiers are set.
    if (name.empty()) return String();
    String r;
    // Prefixes always appear in Shift, Ctrl, Alt order, so Ctrl and Shift on F5 give
    // "Shift+Ctrl+F5".
    if (Value & scShift) r += L"Shift+";
    if (Value & scCtrl) r += L"Ctrl+";
    if (Value & scAlt) r += L"Alt+";
    return r + name;
}

TShortCut TextToShortCut(const String &Text)
{
    String rest = Text;
    TShortCut mods = 0;
    // Repeats until no prefix matches, so modifiers may come in any order and case. Example:
    // "ctrl+shift+f5" leaves rest "f5" with scCtrl and scShift set.
    for (bool found = true; found;) {
        found = false;
        const struct {
            const wchar_t *Prefix;
            TShortCut Bit;
        } prefixes[] = {{L"Shift+", scShift}, {L"Ctrl+", scCtrl}, {L"Alt+", scAlt}};
        for (auto &p : prefixes) {
            const size_t n = wcslen(p.Prefix);
            // The strict size test leaves a final bare prefix in place, so text such as "Ctrl+"
            // keeps it as the key name and finds no key.
            if (rest.size() > n && SameText(rest.substr(0, n), p.Prefix)) {
                mods |= p.Bit;
                rest = rest.substr(n);
                found = true;
            }
        }
    }
    if (rest.empty()) return 0;
    // Finds the key by trying every code from 8 to 255 through KeyName, so text is accepted only
    // if KeyName would produce it. The lowest matching code wins.
    for (WORD key = 8; key < 256; ++key) {
        const String name = KeyName(key);
        if (!name.empty() && SameText(name, rest)) return TShortCut(key | mods);
    }
    return 0;
}

TShortCut ShortCutFromMessage(const TMessage &Message)
{
    const WORD key = WORD(Message.WParam);
    // A bare modifier press, or a code outside one byte, is no shortcut.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == 0 || key > 0xFF) return 0;
    // Modifier state comes from the key message's LParam through KeyDataToShiftState.
    return ShortCut(key, KeyDataToShiftState(Message.LParam));
}

TOwnerDrawState OwnerDrawStateFromSystem(UINT ItemState)
{
    TOwnerDrawState s;
    const struct {
        UINT Bit;
        TOwnerDrawStateFlag Flag;
    } map[] = {{ODS_SELECTED, odSelected}, {ODS_GRAYED, odGrayed},     {ODS_DISABLED, odDisabled},
               {ODS_CHECKED, odChecked},   {ODS_FOCUS, odFocused},     {ODS_DEFAULT, odDefault},
               {ODS_HOTLIGHT, odHotLight}, {ODS_INACTIVE, odInactive}, {ODS_NOACCEL, odNoAccel},
               {ODS_NOFOCUSRECT, odNoFocusRect}};
    // Each system ODS_ bit that is present adds its matching flag; bits without an entry are
    // dropped.
    for (auto &m : map)
        if (ItemState & m.Bit) s.Include(m.Flag);
    return s;
}

// ---- TMenuItem ------------------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent *AOwner) : TComponent(AOwner), FImageChangeLink(new TChangeLink)
{
    // The id is taken at construction and kept for the item's life; AppendTo uses it as both the
    // Win32 item id and the item data.
    FCommand = AllocateCommand(this);
    FImageChangeLink->OnChange = MakeMethod(this, &TMenuItem::ImageListChange);
}

TMenuItem::~TMenuItem()
{
    // Children are only detached here; BeforeDestruction is where they are freed.
    for (TMenuItem *c : FItems) c->FParent = nullptr;
    FItems.clear();
    DestroyMenuHandle();
    // Dropping the id means a later message carrying it finds no item.
    Commands().erase(FCommand);
    delete FImageChangeLink;
    delete FBitmap;
}

void TMenuItem::BeforeDestruction()
{
    // Leaves the parent first, which refills the parent's menu without this item.
    if (FParent) FParent->Remove(this);
    while (!FItems.empty()) {
        TMenuItem *c = FItems.back();
        FItems.pop_back();
        // Clearing FParent before Free stops the child's own BeforeDestruction from calling Remove
        // on this item. Taking from the back avoids shifting the vector.
        c->FParent = nullptr;
        c->Free();
    }
    TComponent::BeforeDestruction();
}

void TMenuItem::Publish(TClassPublisher &p)
{
    p.Property(L"AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck);
    p.Property(L"Bitmap", &TMenuItem::Bitmap, &TMenuItem::SetBitmap);
    p.Property(L"Break", &TMenuItem::Break, &TMenuItem::SetBreak);
    p.Property(L"Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
    p.Property(L"Checked", &TMenuItem::Checked, &TMenuItem::SetChecked);
    p.Property(L"Default", &TMenuItem::Default, &TMenuItem::SetDefault);
    p.Property(L"Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled);
    p.Property(L"GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex);
    p.Property(L"Hint", &TMenuItem::Hint, &TMenuItem::SetHint);
    p.Property(L"ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex);
    p.Property(L"RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem);
    p.Property(L"ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut);
    p.Property(L"SubMenuImages", &TMenuItem::SubMenuImages, &TMenuItem::SetSubMenuImages);
    p.Property(L"Visible", &TMenuItem::Visible, &TMenuItem::SetVisible);
    p.Property(L"OnClick", &TMenuItem::OnClick, &TMenuItem::OnClick);
    p.Property(L"OnDrawItem", &TMenuItem::OnDrawItem, &TMenuItem::OnDrawItem);
    p.Property(L"OnAdvancedDrawItem", &TMenuItem::OnAdvancedDrawItem, &TMenuItem::OnAdvancedDrawItem);
    p.Property(L"OnMeasureItem", &TMenuItem::OnMeasureItem, &TMenuItem::OnMeasureItem);
}

void TMenuItem::SetCaption(const String &Value)
{
    if (FCaption == Value) return;
    // A change counts as structural only when the caption turns into, or out of, the separator
    // text "-".
    const bool lineChanged = (FCaption == L"-") != (Value == L"-");
    FCaption = Value;
    MenuChanged(lineChanged);
}

void TMenuItem::SetChecked(bool Value)
{
    if (FChecked == Value) return;
    FChecked = Value;
    // Checking a radio item unchecks its siblings in the same GroupIndex; unchecking affects
    // nobody else.
    if (Value && FRadioItem) TurnSiblingsOff();
    MenuChanged(false);
}

void TMenuItem::TurnSiblingsOff()
{
    if (!FParent) return;
    for (TMenuItem *s : FParent->FItems)
        if (s != this && s->FRadioItem && s->FGroupIndex == FGroupIndex && s->FChecked) {
            // Sets the field directly rather than through SetChecked, so there is no recursion
            // back into TurnSiblingsOff. Each sibling still reports its change.
            s->FChecked = false;
            s->MenuChanged(false);
        }
}

void TMenuItem::SetEnabled(bool Value)
{
    if (FEnabled == Value) return;
    FEnabled = Value;
    MenuChanged(false);
}

void TMenuItem::SetDefault(bool Value)
{
    if (FDefault == Value) return;
    // Only one default among siblings: the others lose the flag directly. This item's MenuChanged
    // then refills the parent's menu, when it has a handle, which refreshes them too.
    if (Value && FParent)
        for (TMenuItem *s : FParent->FItems) s->FDefault = false;
    FDefault = Value;
    MenuChanged(true);
}

void TMenuItem::SetRadioItem(bool Value)
{
    if (FRadioItem == Value) return;
    FRadioItem = Value;
    if (FChecked && Value) TurnSiblingsOff();
    MenuChanged(false);
}

void TMenuItem::SetGroupIndex(int Value)
{
    if (FGroupIndex == Value) return;
    FGroupIndex = Value;
    // A checked radio item moved into a group takes over that group's check.
    if (FChecked && FRadioItem) TurnSiblingsOff();
}

void TMenuItem::SetVisible(bool Value)
{
    if (FVisible == Value) return;
    FVisible = Value;
    MenuChanged(true);
}

void TMenuItem::SetShortCut(TShortCut Value)
{
    if (FShortCut == Value) return;
    FShortCut = Value;
    MenuChanged(false);
}

void TMenuItem::SetImageIndex(int Value)
{
    if (FImageIndex == Value) return;
    FImageIndex = Value;
    MenuChanged(true);
}

void TMenuItem::SetBreak(TMenuBreak Value)
{
    if (FBreak == Value) return;
    FBreak = Value;
    MenuChanged(true);
}

TBitmap *TMenuItem::Bitmap()
{
    // Reading the property creates an empty bitmap on demand, so HasBitmap, not Bitmap(), tests
    // for an image without allocating one.
    if (!FBitmap) FBitmap = new TBitmap;
    return FBitmap;
}

void TMenuItem::SetBitmap(TBitmap *Value)
{
    // A null or empty source removes the bitmap. MenuChanged is raised only if a non-empty bitmap
    // was actually removed.
    if (!Value || Value->Empty()) {
        if (FBitmap && !FBitmap->Empty()) {
            delete FBitmap;
            FBitmap = nullptr;
            MenuChanged(true);
        }
        return;
    }
    // Assigns the source to the item's own bitmap, which is created here if needed.
    Bitmap()->Assign(Value);
    MenuChanged(true);
}

bool TMenuItem::HasBitmap() const { return FBitmap && !FBitmap->Empty(); }

void TMenuItem::SetSubMenuImages(TCustomImageList *Value)
{
    if (FSubMenuImages == Value) return;
    // Unregisters from the old list's change events and free notification before switching.
    if (FSubMenuImages) {
        FSubMenuImages->UnRegisterChanges(FImageChangeLink);
        FSubMenuImages->RemoveFreeNotification(this);
    }
    FSubMenuImages = Value;
    if (Value) {
        Value->RegisterChanges(FImageChangeLink);
        Value->FreeNotification(this);
    }
    // Child items decide owner draw from this list, so this item's menu is refilled.
    if (FHandle) RebuildHandle();
    MenuChanged(false);
}

void TMenuItem::ImageListChange(TObject *)
{
    if (FHandle) RebuildHandle();
    MenuChanged(false);
}

void TMenuItem::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // When the sub-menu image list is freed, the reference is dropped and the menu refilled so
    // children stop drawing from it.
    if (Operation == opRemove && AComponent == FSubMenuImages) {
        FSubMenuImages = nullptr;
        if (FHandle) RebuildHandle();
    }
}

TMenuItem *TMenuItem::Items(int Index) const
{
    if (Index < 0 || Index >= Count()) throw EMenuError(L"Menu index out of range");
    return FItems[size_t(Index)];
}

void TMenuItem::Insert(int Index, TMenuItem *Item)
{
    if (!Item) return;
    // An item may have only one parent; it must be removed before it is inserted elsewhere.
    if (Item->FParent) throw EMenuError(L"Menu inserted twice");
    if (Index < 0 || Index > Count()) throw EMenuError(L"Menu index out of range");
    FItems.insert(FItems.begin() + Index, Item);
    Item->FParent = this;
    if (Item->FRadioItem && Item->FChecked) Item->TurnSiblingsOff();
    if (FHandle) RebuildHandle();
    // The first child turns a command item into a sub-menu item, so only that case is reported as
    // structural.
    MenuChanged(Count() == 1);
}

void TMenuItem::Add(TMenuItem *Item) { Insert(Count(), Item); }

void TMenuItem::Delete(int Index)
{
    TMenuItem *item = Items(Index);
    FItems.erase(FItems.begin() + Index);
    item->FParent = nullptr;
    // Out of this menu: its own sub-menu must not stay inside ours.
    if (FHandle) RebuildHandle();
    // Losing the last child makes the item a command again.
    MenuChanged(FItems.empty());
}

void TMenuItem::Remove(TMenuItem *Item)
{
    const int i = IndexOf(Item);
    if (i >= 0) Delete(i);
}

void TMenuItem::Clear()
{
    // Detaches each child through Delete, then frees it, last first.
    while (!FItems.empty()) {
        TMenuItem *c = FItems.back();
        Delete(Count() - 1);
        c->Free();
    }
}

int TMenuItem::IndexOf(const TMenuItem *Item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

TMenuItem *TMenuItem::Find(const String &ACaption) const
{
    // Matching ignores accelerator marks and case, so Find("save as") finds a child captioned
    // "Save &As". Only direct children are searched, and the first match wins.
    const String want = StripHotkey(ACaption);
    for (TMenuItem *c : FItems)
        if (SameText(StripHotkey(c->FCaption), want)) return c;
    return nullptr;
}

int TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

void TMenuItem::SetMenuIndex(int Value)
{
    if (!FParent) return;
    TMenuItem *parent = FParent;
    const int cur = MenuIndex();
    // Out-of-range targets are clamped: with three siblings, 10 becomes 2 and -1 becomes 0.
    Value = std::clamp(Value, 0, parent->Count() - 1);
    if (cur == Value) return;
    parent->FItems.erase(parent->FItems.begin() + cur);
    parent->FItems.insert(parent->FItems.begin() + Value, this);
    if (parent->FHandle) parent->RebuildHandle();
    MenuChanged(true);
}

TMenu *TMenuItem::GetParentMenu() const
{
    // Climbs to the root item. Only the root made by TMenu carries FMenu, so a detached tree gives
    // null.
    const TMenuItem *i = this;
    while (i->FParent) i = i->FParent;
    return i->FMenu;
}

TComponent *TMenuItem::GetParentComponent() const
{
    // Top-level items report the menu, not its hidden root item, as their parent component.
    if (FParent && FParent->FMenu) return FParent->FMenu;
    return FParent;
}

void TMenuItem::SetParentComponent(TComponent *Value)
{
    // Moving always leaves the old parent first, so Insert does not throw for an item that already
    // has a parent. A null Value just detaches the item.
    if (FParent) FParent->Remove(this);
    if (!Value) return;
    if (auto *menu = dynamic_cast<TMenu *>(Value))
        menu->Items()->Add(this);
    else if (auto *item = dynamic_cast<TMenuItem *>(Value))
        item->Add(this);
}

TCustomImageList *TMenuItem::ImageList() const
{
    // A parent's SubMenuImages overrides the menu's Images for that parent's children.
    if (FParent && FParent->FSubMenuImages) return FParent->FSubMenuImages;
    TMenu *menu = GetParentMenu();
    return menu ? menu->Images() : nullptr;
}

bool TMenuItem::IsTopLevelBarItem() const { return FParent && FParent->FMenuBar; }

bool TMenuItem::IsOwnerDraw() const
{
    // Owner draw is chosen when the menu forces it or any drawing or measuring handler is set.
    // Separators stop there; other items are also owner-drawn when a valid image index or a
    // non-empty bitmap gives them a glyph.
    TMenu *menu = GetParentMenu();
    if (menu && menu->OwnerDraw()) return true;
    if (OnDrawItem || OnAdvancedDrawItem || OnMeasureItem) return true;
    if (IsLine()) return false;
    TCustomImageList *images = ImageList();
    return (images && FImageIndex >= 0 && FImageIndex < images->Count()) || HasBitmap();
}

HMENU TMenuItem::Handle()
{
    if (!FHandle) {
        // The root of a main menu becomes a menu bar; every other item gets a drop-down menu.
        FHandle = FMenuBar ? CreateMenu() : CreatePopupMenu();
        if (!FHandle) throw EMenuError(L"Out of system resources");
        // Registered so WM_INITMENUPOPUP, WM_MENUCHAR and WM_MENUSELECT can find the item from its
        // handle.
        MenuHandles()[FHandle] = this;
        RebuildHandle();
    }
    return FHandle;
}

void TMenuItem::DestroyMenuHandle()
{
    if (!FHandle) return;
    // Sub-menus belong to their own items: take them out before the menu goes.
    while (GetMenuItemCount(FHandle) > 0) RemoveMenu(FHandle, 0, MF_BYPOSITION);
    MenuHandles().erase(FHandle);
    DestroyMenu(FHandle);
    FHandle = nullptr;
}

void TMenuItem::RebuildHandle()
{
    // Does nothing until the handle exists. The whole menu is emptied and refilled, not patched.
    if (!FHandle) return;
    while (GetMenuItemCount(FHandle) > 0) RemoveMenu(FHandle, 0, MF_BYPOSITION);
    TMenu *menu = GetParentMenu();
    const bool rtl = menu && menu->IsRightToLeft();
    UINT pos = 0;
    for (TMenuItem *c : FItems) {
        // Hidden items are left out, so Win32 positions count visible items only; WM_MENUCHAR
        // counts the same way.
        if (!c->FVisible) continue;
        c->AppendTo(FHandle, pos++, rtl);
    }
}

void TMenuItem::AppendTo(HMENU Menu, UINT Position, bool RightToLeft)
{
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_SUBMENU;
    String text;
    // Separators carry no text or radio mark. Other items get their caption, plus a tab and the
    // shortcut text unless they sit on the menu bar, e.g. "&Open\tCtrl+O".
    if (IsLine()) {
        mii.fType = MFT_SEPARATOR;
    } else {
        text = FCaption;
        if (FShortCut && !IsTopLevelBarItem()) text += L"\t" + ShortCutToText(FShortCut);
        // Owner-drawn items get no string, because DrawDefault paints the text instead.
        if (IsOwnerDraw()) {
            mii.fType = MFT_OWNERDRAW;
        } else {
            mii.fMask |= MIIM_STRING;
            mii.dwTypeData = const_cast<wchar_t *>(text.c_str());
            mii.cch = UINT(text.size());
        }
        if (FRadioItem) mii.fType |= MFT_RADIOCHECK;
    }
    // A separator is owner-drawn only when the menu forces owner draw or a handler is set, because
    // IsOwnerDraw otherwise returns false for lines.
    if (IsLine() && IsOwnerDraw()) mii.fType |= MFT_OWNERDRAW;
    if (FBreak == mbBreak) mii.fType |= MFT_MENUBREAK;
    if (FBreak == mbBarBreak) mii.fType |= MFT_MENUBARBREAK;
    if (RightToLeft) mii.fType |= MFT_RIGHTORDER;
    if (FChecked) mii.fState |= MFS_CHECKED;
    if (!FEnabled) mii.fState |= MFS_DISABLED;
    if (FDefault) mii.fState |= MFS_DEFAULT;
    mii.wID = FCommand;
    // The command id doubles as item data, which WM_MEASUREITEM and WM_DRAWITEM use to find the
    // item.
    mii.dwItemData = FCommand;
    // An item without sub-items is a command; one that lost them drops its empty menu.
    if (!FItems.empty())
        mii.hSubMenu = Handle();
    else
        DestroyMenuHandle();
    // Handle() builds the sub-menu before it is attached, so appending an item fills its whole
    // subtree recursively.
    InsertMenuItemW(Menu, Position, TRUE, &mii);
}

void TMenuItem::MenuChanged(bool Rebuild)
{
    (void)Rebuild;
    // Refilling the parent's menu re-creates this item's entry with its new state.
    if (FParent && FParent->FHandle) FParent->RebuildHandle();
    // The owning menu hears about the change even when no handle exists yet.
    if (TMenu *menu = GetParentMenu()) menu->MenuChanged(this, this, Rebuild);
}

void TMenuItem::Click()
{
    if (!FEnabled) return;
    // AutoCheck toggles the check, except that a checked radio item stays checked. Disabled items
    // do nothing at all.
    if (FAutoCheck && !(FRadioItem && FChecked)) SetChecked(!FChecked);
    OnClick(this);
}

void TMenuItem::MeasureItem(TCanvas *ACanvas, int &Width, int &Height)
{
    // Menu bar items are measured by their text only.
    const bool bar = IsTopLevelBarItem();
    if (IsLine()) {
        Width = 0;
        // Separators are half a menu bar high and add no width.
        Height = GetSystemMetrics(SM_CYMENU) / 2;
    } else {
        const String caption = StripHotkey(FCaption);
        // An empty caption is measured as one space, so the item keeps a text height.
        const TSize text = ACanvas->TextExtent(caption.empty() ? String(L" ") : caption);
        int glyphW = GetSystemMetrics(SM_CXMENUCHECK), glyphH = GetSystemMetrics(SM_CYMENUCHECK);
        if (TCustomImageList *images = ImageList(); images && FImageIndex >= 0) {
            glyphW = std::max(glyphW, images->Width());
            glyphH = std::max(glyphH, images->Height());
        } else if (HasBitmap()) {
            glyphW = std::max(glyphW, FBitmap->Width());
            glyphH = std::max(glyphH, FBitmap->Height());
        }
        if (bar) {
            Width = text.cx + 8;
        } else {
            // Example: a 16-pixel glyph, 60-pixel caption and 40-pixel shortcut text give 16 + 8 +
            // 60 + 16 + 40 + 16 = 156.
            Width = glyphW + 8 + text.cx + 16;
            if (FShortCut) Width += ACanvas->TextWidth(ShortCutToText(FShortCut)) + 16;
        }
        // Takes the tallest of the menu bar height, the text height plus 6, and the glyph height
        // plus 4.
        Height = std::max({GetSystemMetrics(SM_CYMENU), int(text.cy) + 6, glyphH + 4});
    }
    // The handler sees the computed size and may change it.
    OnMeasureItem(this, ACanvas, Width, Height);
}

void TMenuItem::AdvancedDrawItem(TCanvas *ACanvas, const TRect &ARect, TOwnerDrawState State, bool TopLevel)
{
    const bool selected = State.Contains(odSelected);
    // Colours are preset for the selection state before any handler runs, so custom handlers start
    // from them.
    ACanvas->Brush()->SetColor(selected ? clHighlight : clMenu);
    ACanvas->Font()->SetColor(selected ? clHighlightText : clMenuText);
    if (OnAdvancedDrawItem)
        OnAdvancedDrawItem(this, ACanvas, ARect, State);
    else if (OnDrawItem)
        OnDrawItem(this, ACanvas, ARect, selected);
    else
        DrawDefault(ACanvas, ARect, State, TopLevel);
}

void TMenuItem::DrawDefault(TCanvas *ACanvas, const TRect &ARect, TOwnerDrawState State, bool TopLevel)
{
    // Separators never draw as selected.
    const bool selected = State.Contains(odSelected) && !IsLine();
    const bool enabled = FEnabled && !State.Contains(odDisabled) && !State.Contains(odGrayed);
    TMenu *menu = GetParentMenu();
    const bool rtl = menu && menu->IsRightToLeft();
    HDC dc = ACanvas->Handle();
    ACanvas->Brush()->SetStyle(bsSolid);
    // Menu bar items use the bar colour, drop-down items the menu colour.
    ACanvas->Brush()->SetColor(selected ? clHighlight : (TopLevel ? clMenuBar : clMenu));
    ACanvas->FillRect(ARect);
    if (IsLine()) {
        // A two-pixel band in the vertical middle, inset two pixels at each side, gets an etched
        // top edge.
        RECT r{ARect.Left + 2, ARect.Top + ARect.Height() / 2 - 1, ARect.Right - 2, ARect.Top + ARect.Height() / 2 + 1};
        DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
        return;
    }
    const COLORREF textColor = ColorToRGB(!enabled ? clGrayText : selected ? clHighlightText : clMenuText);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textColor);
    HGDIOBJ oldFont = nullptr;
    HFONT bold = nullptr;
    // The default item is drawn bold with a temporary font built from the canvas font. That font
    // is selected into the DC, then restored and deleted at the end.
    if (FDefault) {
        LOGFONTW lf{};
        GetObjectW(ACanvas->Font()->Handle(), sizeof(lf), &lf);
        lf.lfWeight = FW_BOLD;
        bold = CreateFontIndirectW(&lf);
        oldFont = SelectObject(dc, bold);
    }
    // With odNoAccel set, accelerator underlines are hidden while the ampersand is still read as a
    // prefix.
    UINT flags = DT_SINGLELINE | DT_VCENTER | (State.Contains(odNoAccel) ? DT_HIDEPREFIX : 0);
    if (rtl) flags |= DT_RTLREADING;
    if (TopLevel) {
        RECT r = *ARect.AsRECT();
        DrawTextW(dc, FCaption.c_str(), int(FCaption.size()), &r, flags | DT_CENTER);
    } else {
        // Glyph column, then the caption, then the shortcut at the far side.
        int column = GetSystemMetrics(SM_CXMENUCHECK) + 4;
        TCustomImageList *images = ImageList();
        const bool hasImage = images && FImageIndex >= 0 && FImageIndex < images->Count();
        // Example: a 15-pixel check mark gives a 19-pixel column, and a 16-pixel image widens it
        // to 22.
        if (hasImage) column = std::max(column, images->Width() + 6);
        if (HasBitmap()) column = std::max(column, FBitmap->Width() + 6);
        // In right-to-left layout the glyph column sits at the right edge.
        const int colLeft = rtl ? ARect.Right - column : ARect.Left;
        if (hasImage) {
            images->Draw(ACanvas, colLeft + (column - images->Width()) / 2,
                         ARect.Top + (ARect.Height() - images->Height()) / 2, FImageIndex, enabled);
            // A checked item with an image shows the check as a sunken frame round the glyph
            // column instead of a mark.
            if (FChecked) {
                RECT fr{colLeft + 1, ARect.Top + 1, colLeft + column - 1, ARect.Bottom - 1};
                DrawEdge(dc, &fr, BDR_SUNKENOUTER, BF_RECT);
            }
        } else if (HasBitmap()) {
            FBitmap->SetTransparent(true);
            ACanvas->Draw(colLeft + (column - FBitmap->Width()) / 2, ARect.Top + (ARect.Height() - FBitmap->Height()) / 2,
                          FBitmap);
        } else if (FChecked) {
            const int cw = GetSystemMetrics(SM_CXMENUCHECK), ch = GetSystemMetrics(SM_CYMENUCHECK);
            RECT cr{colLeft + (column - cw) / 2, ARect.Top + (ARect.Height() - ch) / 2, 0, 0};
            cr.right = cr.left + cw;
            cr.bottom = cr.top + ch;
            // The system's mark drawn into a mask bitmap, then painted in the text colour.
            HDC mono = CreateCompatibleDC(dc);
            HBITMAP mb = CreateBitmap(cw, ch, 1, 1, nullptr);
            HGDIOBJ old = SelectObject(mono, mb);
            RECT mr{0, 0, cw, ch};
            DrawFrameControl(mono, &mr, DFC_MENU, FRadioItem ? DFCS_MENUBULLET : DFCS_MENUCHECK);
            PatBlt(mono, 0, 0, cw, ch, DSTINVERT);   // the mark's bits set
            HBRUSH ink = CreateSolidBrush(textColor);
            HGDIOBJ oldBrush = SelectObject(dc, ink);
            // Text and background colours are set to black and white for the mask copy and
            // restored right after.
            const COLORREF ot = SetTextColor(dc, RGB(0, 0, 0)), ob = SetBkColor(dc, RGB(255, 255, 255));
            BitBlt(dc, cr.left, cr.top, cw, ch, mono, 0, 0, 0x00E20746);
            SetTextColor(dc, ot);
            SetBkColor(dc, ob);
            SelectObject(dc, oldBrush);
            DeleteObject(ink);
            SelectObject(mono, old);
            DeleteObject(mb);
            DeleteDC(mono);
        }
        // The caption area starts four pixels past the glyph column and stops eight short of the
        // far edge. The shortcut is aligned to the far side of the same rectangle (the left in
        // right-to-left).
        RECT tr = *ARect.AsRECT();
        if (rtl)
            tr.right -= column + 4;
        else
            tr.left += column + 4;
        if (rtl)
            tr.left += 8;
        else
            tr.right -= 8;
        DrawTextW(dc, FCaption.c_str(), int(FCaption.size()), &tr, flags | (rtl ? DT_RIGHT : DT_LEFT));
        if (FShortCut) {
            const String sc = ShortCutToText(FShortCut);
            // Shortcut text never treats '&' as an accelerator mark.
            DrawTextW(dc, sc.c_str(), int(sc.size()), &tr, (flags & ~DT_HIDEPREFIX) | DT_NOPREFIX | (rtl ? DT_LEFT : DT_RIGHT));
        }
    }
    if (bold) {
        SelectObject(dc, oldFont);
        DeleteObject(bold);
    }
}

// ---- TMenu ----------------------------------------------------------------------------------------

TMenu::TMenu(TComponent *AOwner) : TComponent(AOwner), FImageChangeLink(new TChangeLink)
{
    // The root item has no owner, and the menu frees it in its destructor. FMenu marks it as the
    // root for GetParentMenu.
    FItems = new TMenuItem(nullptr);
    FItems->FMenu = this;
    FImageChangeLink->OnChange = MakeMethod(this, &TMenu::ImageListChange);
}

TMenu::~TMenu()
{
    // Cutting the link first means the root's teardown no longer reports changes to this menu
    // while it is destroyed.
    FItems->FMenu = nullptr;
    FreeObject(FItems);
    delete FImageChangeLink;
}

void TMenu::Publish(TClassPublisher &p)
{
    p.Property(L"BiDiMode", &TMenu::BiDiMode, &TMenu::SetBiDiMode);
    p.Property(L"Images", &TMenu::Images, &TMenu::SetImages);
    p.Property(L"OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw);
    p.Property(L"ParentBiDiMode", &TMenu::ParentBiDiMode, &TMenu::SetParentBiDiMode);
}

void TMenu::SetImages(TCustomImageList *Value)
{
    if (FImages == Value) return;
    if (FImages) {
        FImages->UnRegisterChanges(FImageChangeLink);
        FImages->RemoveFreeNotification(this);
    }
    FImages = Value;
    if (Value) {
        Value->RegisterChanges(FImageChangeLink);
        Value->FreeNotification(this);
    }
    // Switching lists changes which items are owner-drawn, so all menus are refilled.
    ImageListChange(this);
}

void TMenu::ImageListChange(TObject *)
{
    // Images decide which items are drawn by us: every level is built again.
    std::function<void(TMenuItem *)> rebuild = [&](TMenuItem *i) {
        // Recurses through the whole tree, refilling only levels whose handle exists.
        if (i->FHandle) i->RebuildHandle();
        for (TMenuItem *c : i->FItems) rebuild(c);
    };
    rebuild(FItems);
    // Reported with no source item.
    MenuChanged(this, nullptr, false);
}

void TMenu::SetOwnerDraw(bool Value)
{
    if (FOwnerDraw == Value) return;
    FOwnerDraw = Value;
    ImageListChange(this);
}

void TMenu::SetBiDiMode(TBiDiMode Value)
{
    if (FBiDiMode == Value) return;
    FBiDiMode = Value;
    // Setting a mode explicitly stops the menu from taking it from the parent control.
    FParentBiDiMode = false;
    ImageListChange(this);
}

void TMenu::SetParentBiDiMode(bool Value)
{
    if (FParentBiDiMode == Value) return;
    FParentBiDiMode = Value;
    ImageListChange(this);
}

bool TMenu::IsRightToLeft() const
{
    // With ParentBiDiMode, the mode comes from the owner control, or from the pop-up's current
    // PopupComponent when that is a control. Every mode other than bdLeftToRight counts as
    // right-to-left.
    TBiDiMode mode = FBiDiMode;
    if (FParentBiDiMode) {
        const TControl *control = dynamic_cast<const TControl *>(Owner());
        if (auto *popup = dynamic_cast<const TPopupMenu *>(this))
            if (auto *c = dynamic_cast<const TControl *>(popup->PopupComponent())) control = c;
        if (control) mode = control->BiDiMode();
    }
    return mode != bdLeftToRight;
}

void TMenu::SetWindowHandle(HWND Value) { FWindowHandle = Value; }

void TMenu::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FImages) {
        FImages = nullptr;
        ImageListChange(this);
    }
}

void TMenu::Loaded()
{
    TComponent::Loaded();
    ImageListChange(this);
}

void TMenu::MenuChanged(TObject *Sender, TMenuItem *Source, bool Rebuild)
{
    // OnChange is suppressed while the menu is loading or being destroyed; Loaded refills
    // everything once loading ends.
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
    OnChange(Sender, Source, Rebuild);
}

void TMenu::SetChildOrder(TComponent *Child, int Order)
{
    // Only top-level items of this menu are reordered; other children are ignored.
    if (auto *item = dynamic_cast<TMenuItem *>(Child); item && item->Parent() == FItems) item->SetMenuIndex(Order);
}

TMenuItem *TMenu::FindItem(UINT_PTR Value, TFindItemKind Kind) const
{
    // Depth-first walk in menu order: each child is tested before its own subtree, and the first
    // match is returned.
    std::function<TMenuItem *(TMenuItem *)> walk = [&](TMenuItem *i) -> TMenuItem * {
        for (TMenuItem *c : i->FItems) {
            switch (Kind) {
            case fkCommand:
                if (c->FCommand == Value) return c;
                break;
            case fkHandle:
                if (c->FHandle && reinterpret_cast<UINT_PTR>(c->FHandle) == Value) return c;
                break;
            case fkShortCut:
                // Zero means no shortcut, so it never matches.
                if (c->FShortCut && c->FShortCut == Value) return c;
                break;
            }
            if (TMenuItem *found = walk(c)) return found;
        }
        return nullptr;
    };
    // Only handle lookups can return the root item; the walk starts at its children.
    if (Kind == fkHandle && FItems->FHandle && reinterpret_cast<UINT_PTR>(FItems->FHandle) == Value) return FItems;
    return walk(FItems);
}

bool TMenu::IsShortCut(TMessage &Message)
{
    const TShortCut sc = ShortCutFromMessage(Message);
    if (!sc) return false;
    TMenuItem *item = FindItem(sc, fkShortCut);
    if (!item) return false;
    // A disabled branch keeps its shortcuts to itself.
    for (TMenuItem *i = item; i && i != FItems; i = i->Parent())
        if (!i->Enabled()) return false;
    item->Click();
    return true;
}

bool TMenu::DispatchCommand(WORD ACommand)
{
    TMenuItem *item = FindItem(ACommand, fkCommand);
    if (!item) return false;
    item->Click();
    return true;
}

bool TMenu::DispatchPopup(HMENU AMenu)
{
    // Finds the item whose sub-menu handle matches and runs its Click.
    TMenuItem *item = FindItem(reinterpret_cast<UINT_PTR>(AMenu), fkHandle);
    if (!item) return false;
    item->Click();
    return true;
}

// ---- TMainMenu, TPopupMenu ------------------------------------------------------------------------

TMainMenu::TMainMenu(TComponent *AOwner) : TMenu(AOwner) { FItems->FMenuBar = true; }

void TMainMenu::BeforeDestruction()
{
    // The bar is detached only while the window still shows this menu's handle, so a window given
    // another menu keeps it. HandleAllocated is checked first, so no handle is created just to
    // compare.
    if (WindowHandle() && IsWindow(WindowHandle()) && FItems->HandleAllocated() &&
        GetMenu(WindowHandle()) == FItems->Handle())
        ::SetMenu(WindowHandle(), nullptr);
    TMenu::BeforeDestruction();
}

void TMainMenu::SetWindowHandle(HWND Value)
{
    TMenu::SetWindowHandle(Value);
    // DrawMenuBar makes the window repaint its bar.
    if (Value) DrawMenuBar(Value);
}

void TMainMenu::MenuChanged(TObject *Sender, TMenuItem *Source, bool Rebuild)
{
    // Repaints the bar of an attached window before the change is reported.
    if (WindowHandle() && IsWindow(WindowHandle()) && FItems->HandleAllocated()) DrawMenuBar(WindowHandle());
    TMenu::MenuChanged(Sender, Source, Rebuild);
}

TPopupMenu::TPopupMenu(TComponent *AOwner) : TMenu(AOwner) {}

void TPopupMenu::Publish(TClassPublisher &p)
{
    p.Property(L"Alignment", &TPopupMenu::Alignment, &TPopupMenu::SetAlignment);
    p.Property(L"AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup);
    p.Property(L"TrackButton", &TPopupMenu::TrackButton, &TPopupMenu::SetTrackButton);
    p.Property(L"OnPopup", &TPopupMenu::OnPopup, &TPopupMenu::OnPopup);
    p.Property(L"OnClose", &TPopupMenu::OnClose, &TPopupMenu::OnClose);
}

void TPopupMenu::SetPopupComponent(TComponent *Value)
{
    if (FPopupComponent == Value) return;
    if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
    FPopupComponent = Value;
    if (Value) Value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent *AComponent, TOperation Operation)
{
    TMenu::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FPopupComponent) FPopupComponent = nullptr;
}

void TPopupMenu::DoPopup(TObject *Sender) { OnPopup(Sender); }

void TPopupMenu::Popup(int X, int Y)
{
    // The point is stored before OnPopup runs.
    FPopupPoint = TPoint(X, Y);
    DoPopup(this);
    const bool rtl = IsRightToLeft();
    UINT flags = TPM_LEFTALIGN;
    // Under right-to-left, paRight turns into left alignment and the default left turns into
    // right, mirroring the menu; paCenter stays centred.
    switch (FAlignment) {
    case paRight: flags = rtl ? TPM_LEFTALIGN : TPM_RIGHTALIGN; break;
    case paCenter: flags = TPM_CENTERALIGN; break;
    default: flags = rtl ? TPM_RIGHTALIGN : TPM_LEFTALIGN; break;
    }
    flags |= FTrackButton == tbLeftButton ? TPM_LEFTBUTTON : TPM_RIGHTBUTTON;
    if (rtl) flags |= TPM_LAYOUTRTL;
    // Handle() builds the whole menu tree if it does not exist yet, after OnPopup has run.
    HMENU menu = Handle();
    // ModalStarted and ModalFinished always pair up, even when tracking throws. OnClose runs only
    // after a normal return.
    if (Application) Application->ModalStarted();
    try {
        // The hidden pop-up window owns the tracking, so its menu messages reach
        // DispatchMenuMessage through PopupListProc.
        if (TrackPopupMenuHook) TrackPopupMenuHook(menu, flags, X, Y, PopupListWindow());
    } catch (...) {
        if (Application) Application->ModalFinished();
        throw;
    }
    if (Application) Application->ModalFinished();
    OnClose(this);
}

// ---- Routing --------------------------------------------------------------------------------------

HWND PopupListWindow()
{
    // Created on first use, and created again if the earlier window has been destroyed.
    if (!GPopupList || !IsWindow(GPopupList))
        GPopupList = AllocateHWnd(MakeMethod(&GPopupListOwner, &TPopupListOwner::Proc));
    return GPopupList;
}

bool IsMenuMessage(UINT Msg)
{
    switch (Msg) {
    case WM_COMMAND:
    case WM_INITMENUPOPUP:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_MENUCHAR:
    case WM_MENUSELECT:
        return true;
    default:
        return false;
    }
}

namespace {

TMenuItem *ItemOfCommand(UINT_PTR Id)
{
    auto it = Commands().find(UINT(Id));
    // Ids above the 16-bit command range never map to an item.
    return it == Commands().end() || Id > kLastCommand ? nullptr : it->second;
}

TMenuItem *ItemOfHandle(HMENU Menu)
{
    auto it = MenuHandles().find(Menu);
    return it == MenuHandles().end() ? nullptr : it->second;
}

} // namespace

bool DispatchMenuMessage(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_COMMAND: {
        // Only commands from menus are taken: a non-zero LParam carries a control's window, and a
        // non-zero high word marks another source.
        if (Message.LParam != 0 || HIWORD(Message.WParam) != 0) return false;
        TMenuItem *item = ItemOfCommand(LOWORD(Message.WParam));
        if (!item) return false;
        Message.Result = 0;
        item->Click();
        return true;
    }
    case WM_INITMENUPOPUP: {
        if (HIWORD(Message.LParam)) return false;   // the window menu
        TMenuItem *item = ItemOfHandle(reinterpret_cast<HMENU>(Message.WParam));
        if (!item) return false;
        // Any menu of this library is claimed as handled, but only a sub-menu with a parent item
        // gets a click.
        Message.Result = 0;
        if (item->Parent()) item->Click();   // a sub-menu opens: its item's OnClick
        return true;
    }
    case WM_MEASUREITEM: {
        auto *mis = reinterpret_cast<MEASUREITEMSTRUCT *>(Message.LParam);
        if (!mis || mis->CtlType != ODT_MENU) return false;
        TMenuItem *item = ItemOfCommand(mis->itemData);
        if (!item) return false;
        // Measuring uses a memory DC with the menu font, because the message brings no DC.
        TMenuCanvas c(nullptr);
        int w = int(mis->itemWidth), h = int(mis->itemHeight);
        item->MeasureItem(&c.Canvas, w, h);
        // Negative sizes from a handler are clamped to zero.
        mis->itemWidth = UINT(std::max(0, w));
        mis->itemHeight = UINT(std::max(0, h));
        Message.Result = TRUE;
        return true;
    }
    case WM_DRAWITEM: {
        auto *dis = reinterpret_cast<DRAWITEMSTRUCT *>(Message.LParam);
        if (!dis || dis->CtlType != ODT_MENU) return false;
        TMenuItem *item = ItemOfCommand(dis->itemData);
        if (!item) return false;
        // The system's DC is wrapped, and its state is restored when the canvas goes.
        TMenuCanvas c(dis->hDC);
        item->AdvancedDrawItem(&c.Canvas, TRect(dis->rcItem), OwnerDrawStateFromSystem(dis->itemState),
                               item->IsTopLevelBarItem());
        Message.Result = TRUE;
        return true;
    }
    case WM_MENUCHAR: {
        TMenuItem *parent = ItemOfHandle(reinterpret_cast<HMENU>(Message.LParam));
        if (!parent) return false;
        const WORD ch = LOWORD(Message.WParam);
        // pos counts visible items only, matching the positions RebuildHandle gave them. Hidden
        // items are skipped without counting.
        int pos = 0;
        for (int i = 0; i < parent->Count(); ++i) {
            TMenuItem *c = parent->Items(i);
            if (!c->Visible()) continue;
            // The first enabled item whose caption has ch as its accelerator is executed. Disabled
            // matches keep their position but are passed over.
            if (c->Enabled() && IsAccel(ch, c->Caption())) {
                // Example: items A, hidden B and C, with C matching, give position 1.
                Message.Result = MAKELRESULT(pos, MNC_EXECUTE);
                return true;
            }
            ++pos;
        }
        return false;
    }
    case WM_MENUSELECT: {
        TMenuItem *item = nullptr;
        const UINT flags = HIWORD(Message.WParam);
        if (flags == 0xFFFF && Message.LParam == 0) {
            if (Application) Application->SetHint(String());   // the menu closed
            return false;
        }
        // For a sub-menu, the low word is a position in the menu passed in LParam; for a command,
        // it is the id.
        if (flags & MF_POPUP) {
            HMENU sub = GetSubMenu(reinterpret_cast<HMENU>(Message.LParam), LOWORD(Message.WParam));
            item = ItemOfHandle(sub);
        } else {
            item = ItemOfCommand(LOWORD(Message.WParam));
        }
        if (item && Application) {
            const String hint = item->Hint();
            const size_t bar = hint.find(L'|');
            // Only the part after the first '|' is shown, so "Save|Saves the file" shows "Saves
            // the file". A hint without '|' is shown whole.
            Application->SetHint(bar == String::npos ? hint : hint.substr(bar + 1));
        }
        // Returns false so the message still gets default handling after the hint is set.
        return false;
    }
    default:
        return false;
    }
}

// ---- Forms ----------------------------------------------------------------------------------------

void TCustomForm::SetMenu(TMainMenu *Value)
{
    if (FMenu == Value) return;
    HWND h = WindowHandle();
    if (FMenu) {
        FMenu->RemoveFreeNotification(this);
        // The window loses the old bar only if it still shows it; the old menu forgets the window
        // either way.
        if (h && FMenu->Items()->HandleAllocated() && GetMenu(h) == FMenu->Handle()) ::SetMenu(h, nullptr);
        FMenu->SetWindowHandle(nullptr);
    }
    FMenu = Value;
    if (Value) Value->FreeNotification(this);
    // Without a window, the new menu is attached later through AttachFormMenu.
    if (h) {
        if (Value)
            AttachFormMenu(this);
        else
            ::SetMenu(h, nullptr);
    }
}

void TCustomForm::DestroyWindowHandle()
{
    // The bar is taken off and the menu forgets the window before the window goes, because
    // destroying a window also destroys the menu it shows.
    if (HWND h = WindowHandle(); h && FMenu) {
        ::SetMenu(h, nullptr);
        FMenu->SetWindowHandle(nullptr);
    }
    TScrollingWinControl::DestroyWindowHandle();
}

void AttachFormMenu(TCustomForm *Form)
{
    HWND h = Form ? Form->WindowHandle() : nullptr;
    TMainMenu *menu = Form ? Form->Menu() : nullptr;
    if (!h || !menu) return;
    // The window's size already counts the bar (the form measures its frame with it).
    ::SetMenu(h, menu->Handle());
    // Recording the window lets TMainMenu redraw the bar on later changes and detach itself on
    // destruction.
    menu->SetWindowHandle(h);
}
