// Menus: a main menu (the form's menu bar) and pop-up menus, each a tree of menu items that are
// components of the form. Items are built into system menus on demand; every menu message
// (commands, owner drawing, pop-up opening, mnemonics) reaches its item through one routine that
// the forms and the hidden owner window of pop-up menus call.
#pragma once
#include "Controls.h"
#include "ImgList.h"
#include <functional>
#include <vector>

// A key with Shift/Ctrl/Alt in one word: the virtual key in the low byte.
using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;

TShortCut ShortCut(WORD Key, TShiftState Shift);
void ShortCutToKey(TShortCut ShortCut, WORD &Key, TShiftState &Shift);
// "Shift+Ctrl+Alt+" then the key's name ("F12", "Del", "A"); empty for no shortcut.
String ShortCutToText(TShortCut ShortCut);
// The reverse, ignoring case; 0 for a text it does not know.
TShortCut TextToShortCut(const String &Text);
// The shortcut of a key message (wParam the key, lParam its key data), 0 for a lone modifier.
TShortCut ShortCutFromMessage(const TMessage &Message);

// States of an owner-drawn item (menus, list boxes).
enum TOwnerDrawStateFlag {
    odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight, odInactive, odNoAccel,
    odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit
};
using TOwnerDrawState = TSet<TOwnerDrawStateFlag>;
// The system's ODS_* bits as a state.
TOwnerDrawState OwnerDrawStateFromSystem(UINT ItemState);

VCL_ENUM(TMenuBreak, mbNone, mbBreak, mbBarBreak)
VCL_ENUM(TPopupAlignment, paLeft, paRight, paCenter)
VCL_ENUM(TTrackButton, tbRightButton, tbLeftButton)
enum TFindItemKind { fkCommand, fkHandle, fkShortCut };

class TMenu;
class TMenuItem;

using TMenuDrawItemEvent = TMethod<void(TObject *Sender, TCanvas *ACanvas, TRect ARect, bool Selected)>;
using TAdvancedMenuDrawItemEvent =
    TMethod<void(TObject *Sender, TCanvas *ACanvas, TRect ARect, TOwnerDrawState State)>;
using TMenuMeasureItemEvent = TMethod<void(TObject *Sender, TCanvas *ACanvas, int &Width, int &Height)>;
using TMenuChangeEvent = TMethod<void(TObject *Sender, TMenuItem *Source, bool Rebuild)>;

VCL_DECLARE_EXCEPTION(EMenuError, Exception)

class TMenuItem : public TComponent {
    VCL_CLASS(TMenuItem, TComponent)
public:
    explicit TMenuItem(TComponent *AOwner = nullptr);
    ~TMenuItem() override;
    // Leaves its parent and frees its sub-items while it is whole.
    void BeforeDestruction() override;
    static void Publish(TClassPublisher &p);

    // "-" makes a separator line.
    String Caption() const { return FCaption; }
    void SetCaption(const String &Value);
    // A radio item's check turns off the checks of its siblings of the same GroupIndex.
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool Value);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    String Hint() const { return FHint; }
    void SetHint(const String &Value) { FHint = Value; }
    // A click toggles Checked.
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool Value) { FAutoCheck = Value; }
    TMenuBreak Break() const { return FBreak; }
    void SetBreak(TMenuBreak Value);
    // The item's own glyph (made on first use).
    TBitmap *Bitmap();
    void SetBitmap(TBitmap *Value);
    bool HasBitmap() const;
    // The images of this item's sub-items (instead of the menu's Images).
    TCustomImageList *SubMenuImages() const { return FSubMenuImages; }
    void SetSubMenuImages(TCustomImageList *Value);

    int Count() const { return (int)FItems.size(); }
    // Raises EMenuError "Menu index out of range" outside 0..Count-1.
    TMenuItem *Items(int Index) const;
    // Raises EMenuError "Menu inserted twice" for an item that has a parent.
    void Add(TMenuItem *Item);
    void Insert(int Index, TMenuItem *Item);
    // Takes the item out (it is not freed).
    void Delete(int Index);
    void Remove(TMenuItem *Item);
    // Frees every sub-item.
    void Clear();
    int IndexOf(const TMenuItem *Item) const;
    // The sub-item whose caption, without "&" and ignoring case, is ACaption.
    TMenuItem *Find(const String &ACaption) const;
    TMenuItem *Parent() const { return FParent; }
    int MenuIndex() const;
    void SetMenuIndex(int Value);
    // The menu the item belongs to (through its parents), or nullptr.
    TMenu *GetParentMenu() const;
    bool IsLine() const { return FCaption == L"-"; }
    // The id of WM_COMMAND for this item.
    UINT Command() const { return FCommand; }
    // The system menu of the sub-items, made (and kept current) on use.
    HMENU Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }
    // The images that hold this item's glyph (the parent's SubMenuImages, else the menu's Images).
    TCustomImageList *ImageList() const;
    // Drawn by us: the menu is owner-drawn, the item has draw handlers or a glyph.
    bool IsOwnerDraw() const;

    bool HasParent() const override { return true; }
    TComponent *GetParentComponent() const override;
    void SetParentComponent(TComponent *Value) override;

    // AutoCheck, then OnClick (only when enabled).
    virtual void Click();
    // Owner drawing: the events, else our own look. Canvas has the menu font; Rect is the item's.
    virtual void MeasureItem(TCanvas *ACanvas, int &Width, int &Height);
    virtual void AdvancedDrawItem(TCanvas *ACanvas, const TRect &ARect, TOwnerDrawState State, bool TopLevel);

    TNotifyEvent OnClick;
    TMenuDrawItemEvent OnDrawItem;
    TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;
    TMenuMeasureItemEvent OnMeasureItem;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;
    // The item's look changed; Rebuild: its place in the menu changed too.
    void MenuChanged(bool Rebuild);
    virtual void DrawDefault(TCanvas *ACanvas, const TRect &ARect, TOwnerDrawState State, bool TopLevel);

private:
    friend class TMenu;
    friend class TMainMenu;
    friend bool DispatchMenuMessage(TMessage &Message);
    void RebuildHandle();
    void AppendTo(HMENU Menu, UINT Position, bool RightToLeft);
    void DestroyMenuHandle();
    void TurnSiblingsOff();
    void ImageListChange(TObject *Sender);
    bool IsTopLevelBarItem() const;

    String FCaption;
    String FHint;
    TMenuItem *FParent = nullptr;
    TMenu *FMenu = nullptr;   // set on a menu's root item
    std::vector<TMenuItem *> FItems;
    HMENU FHandle = nullptr;
    UINT FCommand = 0;
    TBitmap *FBitmap = nullptr;
    TCustomImageList *FSubMenuImages = nullptr;
    TChangeLink *FImageChangeLink;
    TShortCut FShortCut = 0;
    int FImageIndex = -1;
    int FGroupIndex = 0;
    TMenuBreak FBreak = mbNone;
    bool FChecked = false;
    bool FEnabled = true;
    bool FDefault = false;
    bool FRadioItem = false;
    bool FVisible = true;
    bool FAutoCheck = false;
    bool FMenuBar = false;   // the root of a main menu: its handle is a menu bar
};

class TMenu : public TComponent {
    VCL_CLASS(TMenu, TComponent)
public:
    explicit TMenu(TComponent *AOwner = nullptr);
    ~TMenu() override;
    static void Publish(TClassPublisher &p);

    // The root item whose sub-items are the menu's entries.
    TMenuItem *Items() const { return FItems; }
    HMENU Handle() { return FItems->Handle(); }
    TCustomImageList *Images() const { return FImages; }
    void SetImages(TCustomImageList *Value);
    // Every item is drawn by OnDrawItem / OnMeasureItem (or our own look).
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool Value);
    TBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TBiDiMode Value);
    // Follow the form (a main menu) or the control that owns the menu.
    bool ParentBiDiMode() const { return FParentBiDiMode; }
    void SetParentBiDiMode(bool Value);
    // The reading order the items use (ParentBiDiMode asks the owning control).
    bool IsRightToLeft() const;
    // The window showing a main menu's bar.
    HWND WindowHandle() const { return FWindowHandle; }
    virtual void SetWindowHandle(HWND Value);

    TMenuItem *FindItem(UINT_PTR Value, TFindItemKind Kind) const;
    // Runs the enabled item of the key message's shortcut; true when there was one.
    virtual bool IsShortCut(TMessage &Message);
    bool DispatchCommand(WORD ACommand);
    bool DispatchPopup(HMENU AMenu);

    TMenuChangeEvent OnChange;

    void SetChildOrder(TComponent *Child, int Order);

protected:
    friend class TMenuItem;
    void Notification(TComponent *AComponent, TOperation Operation) override;
    void Loaded() override;
    // An item changed: OnChange; a main menu redraws its bar.
    virtual void MenuChanged(TObject *Sender, TMenuItem *Source, bool Rebuild);
    void ImageListChange(TObject *Sender);

    TMenuItem *FItems;

private:
    TCustomImageList *FImages = nullptr;
    TChangeLink *FImageChangeLink;
    HWND FWindowHandle = nullptr;
    TBiDiMode FBiDiMode = bdLeftToRight;
    bool FParentBiDiMode = true;
    bool FOwnerDraw = false;
};

class TMainMenu : public TMenu {
    VCL_CLASS(TMainMenu, TMenu)
public:
    explicit TMainMenu(TComponent *AOwner = nullptr);
    // Takes the bar off the window first, which would otherwise keep a destroyed menu.
    void BeforeDestruction() override;
    void SetWindowHandle(HWND Value) override;

protected:
    void MenuChanged(TObject *Sender, TMenuItem *Source, bool Rebuild) override;
};

class TPopupMenu : public TMenu {
    VCL_CLASS(TPopupMenu, TMenu)
public:
    explicit TPopupMenu(TComponent *AOwner = nullptr);
    static void Publish(TClassPublisher &p);

    TPopupAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TPopupAlignment Value) { FAlignment = Value; }
    // A right click on a control whose PopupMenu this is shows it.
    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool Value) { FAutoPopup = Value; }
    TTrackButton TrackButton() const { return FTrackButton; }
    void SetTrackButton(TTrackButton Value) { FTrackButton = Value; }
    // The control the menu was last shown for.
    TComponent *PopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent *Value);
    TPoint PopupPoint() const { return FPopupPoint; }

    // OnPopup, then the menu at the screen point (TrackPopupMenuHook); the chosen item's click
    // follows as a posted command. Returns when the menu has closed.
    virtual void Popup(int X, int Y);

    TNotifyEvent OnPopup;
    TNotifyEvent OnClose;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;
    virtual void DoPopup(TObject *Sender);

private:
    TComponent *FPopupComponent = nullptr;
    TPoint FPopupPoint;
    TPopupAlignment FAlignment = paLeft;
    TTrackButton FTrackButton = tbRightButton;
    bool FAutoPopup = true;
};

// The modal menu call (TrackPopupMenuEx without TPM_RETURNCMD); tests replace it.
extern std::function<BOOL(HMENU Menu, UINT Flags, int X, int Y, HWND Owner)> TrackPopupMenuHook;
// The hidden window that owns the pop-up menus and routes their messages (made on first use).
HWND PopupListWindow();
// True for the messages DispatchMenuMessage routes.
bool IsMenuMessage(UINT Msg);
// Routes a menu message to its item: a menu's WM_COMMAND (Click), WM_INITMENUPOPUP (the opening
// item's Click), WM_MEASUREITEM / WM_DRAWITEM of ODT_MENU, WM_MENUCHAR (mnemonics of owner-drawn
// items) and WM_MENUSELECT (the item's hint becomes the application's). False when the message
// names none of our items or should go on to the default handling.
bool DispatchMenuMessage(TMessage &Message);
// Puts a form's menu bar into its window.
void AttachFormMenu(TCustomForm *Form);
// The action lists of a form take a shortcut; set by the actions unit.
extern bool (*ActionListsShortCutHook)(TCustomForm *Form, TMessage &Message);
