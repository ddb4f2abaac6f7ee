// TControl: bounds, text, colours and fonts with their parent rules, mouse input and clicks,
// hints and visibility; also the small persistent helpers of controls.
#include "Controls.h"
#include "ActnList.h"
#include "DragDrop.h"
#include "Filer.h"
#include "Forms.h"
#include "Screen.h"
#include <algorithm>
#include <windowsx.h>

void (*ContextPopupHook)(TControl *Control, TComponent *PopupMenu, const TPoint &ScreenPos) = nullptr;
bool (*PopupMenuShortCutHook)(TComponent *PopupMenu, TMessage &Message) = nullptr;

namespace {

// Set only by SetCaptureControl for a control without its own window; the parent's window holds
// the system capture, and GetCaptureControl hands that capture back to this child.
TControl *GCaptureControl = nullptr;
// The control last given CM_MOUSEENTER by SetMouseControl; ControlFreed clears it when that
// control goes away.
TControl *GMouseControl = nullptr;

} // namespace

void RegisterCursorIdents()
{
    // The static initialiser runs the registration at most once per process; the probe skips it
    // when a "crDefault" identifier for TCursor already exists, so a table registered elsewhere is
    // not added twice.
    static const bool done = [] {
        int probe = 0;
        if (!IdentToInt(L"TCursor", L"crDefault", probe))
            RegisterIntegerConsts(L"TCursor",
                                  {{crDefault, L"crDefault"}, {crNone, L"crNone"}, {crArrow, L"crArrow"},
                                   {crCross, L"crCross"}, {crIBeam, L"crIBeam"}, {crSizeNESW, L"crSizeNESW"},
                                   {crSizeNS, L"crSizeNS"}, {crSizeNWSE, L"crSizeNWSE"}, {crSizeWE, L"crSizeWE"},
                                   {crUpArrow, L"crUpArrow"}, {crHourGlass, L"crHourGlass"}, {crDrag, L"crDrag"},
                                   {crNoDrop, L"crNoDrop"}, {crHSplit, L"crHSplit"}, {crVSplit, L"crVSplit"},
                                   {crMultiDrag, L"crMultiDrag"}, {crSQLWait, L"crSQLWait"}, {crNo, L"crNo"},
                                   {crAppStart, L"crAppStart"}, {crHelp, L"crHelp"},
                                   {crHandPoint, L"crHandPoint"}, {crSizeAll, L"crSizeAll"}});
        return true;
    }();
    (void)done;
}

// Builds a shift state from the MK_ flags in a mouse message's WParam; those flags have no Alt
// bit, so Alt comes from the current keyboard state, where a negative GetKeyState value means the
// key is down.
TShiftState KeysToShiftState(WPARAM Keys)
{
    TShiftState s;
    if (Keys & MK_SHIFT) s.Include(ssShift);
    if (Keys & MK_CONTROL) s.Include(ssCtrl);
    if (Keys & MK_LBUTTON) s.Include(ssLeft);
    if (Keys & MK_RBUTTON) s.Include(ssRight);
    if (Keys & MK_MBUTTON) s.Include(ssMiddle);
    if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
    return s;
}

// Reads all modifiers and buttons from the thread's current keyboard state, for use where no
// message flags are at hand.
TShiftState KeyboardStateToShiftState()
{
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
    if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
    if (GetKeyState(VK_LBUTTON) < 0) s.Include(ssLeft);
    if (GetKeyState(VK_RBUTTON) < 0) s.Include(ssRight);
    if (GetKeyState(VK_MBUTTON) < 0) s.Include(ssMiddle);
    return s;
}

// For key messages Shift and Ctrl come from the keyboard state, while Alt comes from bit 29 of the
// key data, the context bit Windows sets when Alt is held.
TShiftState KeyDataToShiftState(LPARAM KeyData)
{
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
    if (KeyData & 0x20000000) s.Include(ssAlt);
    return s;
}

// Checks whether VK matches the first mnemonic in Str, ignoring case, and skips "&&" pairs as
// literal text. For "Save &As" and VK 'a' the loop stops at "&A" and both sides upper-case to 'A',
// so the result is true; a string with no single '&' before its last character gives false.
bool IsAccel(WORD VK, const String &Str)
{
    for (size_t i = 0; i + 1 < Str.size(); ++i) {
        if (Str[i] != L'&') continue;
        if (Str[i + 1] == L'&') {
            ++i;   // "&&" is a literal ampersand
            continue;
        }
        wchar_t a = Str[i + 1], b = wchar_t(VK);
        // CharUpperW given a pointer whose high bits are zero treats it as a single character and
        // returns the upper-cased character in the same form, so the two results compare as
        // characters.
        return CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(a))) == CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(b)));
    }
    return false;
}

TControl *MouseControl() { return GMouseControl; }

// Moves the hover target, sending CM_MOUSELEAVE to the old control and CM_MOUSEENTER to the new
// one. While a control holds the capture only that control is told: with capture on A, moving from
// A to B sends A its leave but B no enter. A control at design time counts as no target.
void SetMouseControl(TControl *Target)
{
    if (Target && Target->ComponentState().Contains(csDesigning)) Target = nullptr;
    if (GMouseControl == Target) return;
    TControl *capture = GetCaptureControl();
    auto heard = [capture](TControl *c) { return c && (!capture || capture == c); };
    TControl *old = GMouseControl;
    // The global changes before the leave is sent, so a leave handler that calls SetMouseControl
    // itself sees the new value, and the entry test below notices that change.
    GMouseControl = Target;
    if (heard(old)) old->Perform(CM_MOUSELEAVE, 0, 0);
    // The leave handler may have moved on already.
    if (GMouseControl == Target && heard(Target)) Target->Perform(CM_MOUSEENTER, 0, 0);
}

// Runs for each control that goes away, so the capture and hover globals, the application and the
// drag code keep no pointer to it.
void ControlFreed(TControl *Control)
{
    if (GCaptureControl == Control) GCaptureControl = nullptr;
    if (GMouseControl == Control) GMouseControl = nullptr;
    if (Application) Application->ControlDestroyed(Control);
    DragControlFreed(Control);
}

// FindControl maps the window that holds the system capture to its control; when that control is
// the parent of the remembered non-windowed control, the child is reported instead, since it got
// the capture through its parent.
TControl *GetCaptureControl()
{
    TControl *result = FindControl(GetCapture());
    if (result && GCaptureControl && GCaptureControl->Parent() == result) result = GCaptureControl;
    return result;
}

// Releases any capture first, so passing null only ends capture. A windowed control captures with
// its own handle, while a non-windowed one captures through its parent's handle and is remembered
// in GCaptureControl; one without a parent gets no capture.
void SetCaptureControl(TControl *Control)
{
    ReleaseCapture();
    GCaptureControl = nullptr;
    if (!Control) return;
    auto *win = dynamic_cast<TWinControl *>(Control);
    if (!win) {
        if (!Control->Parent()) return;
        GCaptureControl = Control;
        win = Control->Parent();
    }
    SetCapture(win->Handle());
}

// With TopForm the walk goes to the root of the parent chain and returns it only if that root is a
// form; otherwise it returns the nearest form at or above Control. Null input or no form gives
// null.
TCustomForm *GetParentForm(TControl *Control, bool TopForm)
{
    TControl *c = Control;
    if (TopForm) {
        while (c && c->Parent()) c = c->Parent();
        return dynamic_cast<TCustomForm *>(c);
    }
    while (c && !dynamic_cast<TCustomForm *>(c)) c = c->Parent();
    return dynamic_cast<TCustomForm *>(c);
}

// ---- TSizeConstraints / TPadding ------------------------------------------------------------------

void TSizeConstraints::Publish(TClassPublisher &p)
{
    p.Property(L"MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight);
    p.Property(L"MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth);
    p.Property(L"MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight);
    p.Property(L"MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth);
}

// Copies all four limits directly, not through the setters, so minimum and maximum are not
// adjusted against each other, then signals a single change; any other source goes to the base
// Assign.
void TSizeConstraints::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSizeConstraints *>(Source)) {
        FMinWidth = s->FMinWidth;
        FMinHeight = s->FMinHeight;
        FMaxWidth = s->FMaxWidth;
        FMaxHeight = s->FMaxHeight;
        Change();
        return;
    }
    TPersistent::Assign(Source);
}

// A maximum below the minimum lifts the maximum, and the reverse, as the class library does.
void TSizeConstraints::SetMinWidth(int v)
{
    if (v == FMinWidth) return;
    FMinWidth = v;
    // A zero maximum means no limit, so only a positive maximum is raised. Example: with MaxWidth
    // 150, SetMinWidth(200) makes both 200.
    if (FMaxWidth > 0 && FMinWidth > FMaxWidth) FMaxWidth = FMinWidth;
    Change();
}
void TSizeConstraints::SetMinHeight(int v)
{
    if (v == FMinHeight) return;
    FMinHeight = v;
    if (FMaxHeight > 0 && FMinHeight > FMaxHeight) FMaxHeight = FMinHeight;
    Change();
}
void TSizeConstraints::SetMaxWidth(int v)
{
    if (v == FMaxWidth) return;
    FMaxWidth = v;
    // Example: with MinWidth 200, SetMaxWidth(150) lowers MinWidth to 150, while SetMaxWidth(0)
    // removes the limit and leaves MinWidth alone.
    if (FMaxWidth > 0 && FMinWidth > FMaxWidth) FMinWidth = FMaxWidth;
    Change();
}
void TSizeConstraints::SetMaxHeight(int v)
{
    if (v == FMaxHeight) return;
    FMaxHeight = v;
    if (FMaxHeight > 0 && FMinHeight > FMaxHeight) FMinHeight = FMaxHeight;
    Change();
}

// After the listeners are told, the control's current bounds are applied again so they pass
// through DoConstraints with the new limits; this is skipped while the control is loading and its
// bounds are not final.
void TSizeConstraints::Change()
{
    OnChange(this);
    if (FControl && !FControl->ComponentState().Contains(csLoading)) FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
}

TPersistent *TSizeConstraints::GetOwner() const { return FControl; }

void TPadding::Publish(TClassPublisher &p)
{
    p.Property(L"Left", &TPadding::Left, &TPadding::SetLeft);
    p.Property(L"Top", &TPadding::Top, &TPadding::SetTop);
    p.Property(L"Right", &TPadding::Right, &TPadding::SetRight);
    p.Property(L"Bottom", &TPadding::Bottom, &TPadding::SetBottom);
}

void TPadding::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TPadding *>(Source)) {
        SetBounds(s->FLeft, s->FTop, s->FRight, s->FBottom);
        return;
    }
    TPersistent::Assign(Source);
}

// Stores all four margins with one change event and one realign instead of one per side; equal
// values do nothing. Only a windowed owner is realigned.
void TPadding::SetBounds(int ALeft, int ATop, int ARight, int ABottom)
{
    if (ALeft == FLeft && ATop == FTop && ARight == FRight && ABottom == FBottom) return;
    FLeft = ALeft;
    FTop = ATop;
    FRight = ARight;
    FBottom = ABottom;
    OnChange(this);
    if (auto *w = dynamic_cast<TWinControl *>(FControl)) w->Realign();
}

// Used by the single-side setters; field is one of this object's four margin members.
void TPadding::SetMargin(int &field, int v)
{
    if (field == v) return;
    field = v;
    OnChange(this);
    if (auto *w = dynamic_cast<TWinControl *>(FControl)) w->Realign();
}

TPersistent *TPadding::GetOwner() const { return FControl; }

// ---- TControlCanvas -----------------------------------------------------------------------------

TControlCanvas::~TControlCanvas() { FreeHandle(); }

// A held DC belongs to the old control's window, so it is released before the control changes.
void TControlCanvas::SetControl(TControl *Value)
{
    if (FControl == Value) return;
    FreeHandle();
    FControl = Value;
}

// The field is cleared and the canvas detached before ReleaseDC, so the canvas never keeps a
// handle that has been released.
void TControlCanvas::FreeHandle()
{
    if (!FDeviceContext) return;
    HDC dc = FDeviceContext;
    FDeviceContext = nullptr;
    SetHandle(nullptr);
    ReleaseDC(FWindowHandle, dc);
    FWindowHandle = nullptr;
}

// Reuses a DC already held; otherwise it asks the control for one, which also fills FWindowHandle
// for the later ReleaseDC. Without a control nothing is set.
void TControlCanvas::CreateHandle()
{
    if (!FControl) return;
    if (!FDeviceContext) FDeviceContext = FControl->GetDeviceContext(FWindowHandle);
    SetHandle(FDeviceContext);
}

// ---- TControl -----------------------------------------------------------------------------------

TControl::TControl(TComponent *AOwner)
    : TComponent(AOwner), FFont(new TFont), FConstraints(new TSizeConstraints(this))
{
    // Perform sends through WindowProc, so it starts as the control's own WndProc and can be
    // replaced to intercept messages.
    WindowProc = MakeMethod(this, &TControl::WndProc);
    // Every font change, Assign included, runs FontChanged.
    FFont->OnChange = MakeMethod(this, &TControl::FontChanged);
}

TControl::~TControl()
{
    ControlFreed(this);
    if (FParent) FParent->RemoveControl(this);
    delete FActionLink;
    delete FConstraints;
    delete FFont;
}

// Releases a capture held through the parent and unhooks the control from the globals and its
// parent before any derived destructor runs; the destructor repeats the unhooking.
void TControl::BeforeDestruction()
{
    if (GCaptureControl == this) SetCaptureControl(nullptr);
    ControlFreed(this);
    if (FParent) FParent->RemoveControl(this);
    inherited::BeforeDestruction();
}

// The colour and cursor identifier tables are registered before the properties are declared, so
// Color and Cursor, tagged with their type names, can be written and read as identifiers.
void TControl::Publish(TClassPublisher &p)
{
    RegisterGraphicsIdents();
    RegisterCursorIdents();
    p.Property(L"Left", &TControl::Left, &TControl::SetLeft);
    p.Property(L"Top", &TControl::Top, &TControl::SetTop);
    p.Property(L"Width", &TControl::Width, &TControl::SetWidth);
    p.Property(L"Height", &TControl::Height, &TControl::SetHeight);
    p.Property(L"Align", &TControl::Align, &TControl::SetAlign);
    p.Property(L"Anchors", &TControl::Anchors, &TControl::SetAnchors);
    p.Property(L"AutoSize", &TControl::AutoSize, &TControl::SetAutoSize);
    p.Property(L"BiDiMode", &TControl::BiDiMode, &TControl::SetBiDiMode);
    p.Property(L"Caption", &TControl::Caption, &TControl::SetCaption);
    p.Property(L"Text", &TControl::Text, &TControl::SetText);
    p.Property(L"Color", &TControl::Color, &TControl::SetColor, L"TColor");
    p.Property(L"Constraints", &TControl::Constraints, &TControl::SetConstraints);
    p.Property(L"Cursor", &TControl::Cursor, &TControl::SetCursor, L"TCursor");
    p.Property(L"Font", &TControl::Font, &TControl::SetFont);
    p.Property(L"Hint", &TControl::Hint, &TControl::SetHint);
    p.Property(L"ParentBiDiMode", &TControl::ParentBiDiMode, &TControl::SetParentBiDiMode);
    p.Property(L"ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
    p.Property(L"ParentFont", &TControl::ParentFont, &TControl::SetParentFont);
    p.Property(L"ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint);
    p.Property(L"PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
    p.Property(L"ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
    p.Property(L"Visible", &TControl::Visible, &TControl::SetVisible);
    p.Property(L"Enabled", &TControl::Enabled, &TControl::SetEnabled);
    p.Property(L"OnClick", &TControl::OnClick, &TControl::OnClick);
    p.Property(L"OnDblClick", &TControl::OnDblClick, &TControl::OnDblClick);
    p.Property(L"OnMouseDown", &TControl::OnMouseDown, &TControl::OnMouseDown);
    p.Property(L"OnMouseUp", &TControl::OnMouseUp, &TControl::OnMouseUp);
    p.Property(L"OnMouseMove", &TControl::OnMouseMove, &TControl::OnMouseMove);
    p.Property(L"OnMouseEnter", &TControl::OnMouseEnter, &TControl::OnMouseEnter);
    p.Property(L"OnMouseLeave", &TControl::OnMouseLeave, &TControl::OnMouseLeave);
    p.Property(L"OnResize", &TControl::OnResize, &TControl::OnResize);
    p.Property(L"OnCanResize", &TControl::OnCanResize, &TControl::OnCanResize);
    p.Property(L"OnConstrainedResize", &TControl::OnConstrainedResize, &TControl::OnConstrainedResize);
    p.Property(L"OnContextPopup", &TControl::OnContextPopup, &TControl::OnContextPopup);
    PublishDragAndAction(p);
}

// Rejects the control itself, or any control it contains, as parent, since either would make the
// parent chain a cycle. The old parent drops the control before the new one inserts it, and the
// anchor rules are taken again so the stored parent size belongs to the new parent.
void TControl::SetParent(TWinControl *AParent)
{
    if (AParent == FParent) return;
    if (AParent) {
        auto *self = dynamic_cast<TWinControl *>(this);
        if (static_cast<TControl *>(AParent) == this || (self && self->ContainsControl(AParent)))
            throw EInvalidOperation(L"A control cannot have itself as its parent");
    }
    if (FParent) FParent->RemoveControl(this);
    if (AParent) {
        AParent->InsertControl(this);
        UpdateAnchorRules();
    }
}

TComponent *TControl::GetParentComponent() const { return FParent; }

// A component without its own window is ignored as parent.
void TControl::SetParentComponent(TComponent *Value)
{
    if (auto *w = dynamic_cast<TWinControl *>(Value)) SetParent(w);
}

String TControl::GetText() const { return FText; }

// The text is stored by the WM_SETTEXT handler, so a subclass that keeps its text elsewhere
// changes it by handling that message; CM_TEXTCHANGED follows so the control repaints. An equal
// value sends neither.
void TControl::SetText(const String &Value)
{
    if (Value == GetText()) return;
    Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Value.c_str()));
    Perform(CM_TEXTCHANGED);
}

// Copies the value into the owned font rather than taking the pointer, so FFont stays owned by the
// control; null or the control's own font does nothing.
void TControl::SetFont(TFont *Value)
{
    if (Value && Value != FFont) FFont->Assign(Value);
}

// Any font change stops the control following its parent's font; the CM_PARENTFONTCHANGED handler
// sets the flag back after its own change. A nonzero height marks the font for ChangeScale during
// loading.
void TControl::FontChanged(TObject *)
{
    FParentFont = false;
    if (FFont->Height() != 0) FScalingFlags.Include(sfFont);
    Perform(CM_FONTCHANGED);
}

// Turning the flag on pulls the parent's font at once; while reading, this is left to ReadState,
// which sends the parent-change messages once the stream is read. Turning it off keeps the current
// font.
void TControl::SetParentFont(bool Value)
{
    if (FParentFont == Value) return;
    FParentFont = Value;
    if (FParent && Value && !ComponentState().Contains(csReading)) Perform(CM_PARENTFONTCHANGED);
}

// An explicit colour stops the control following its parent's colour.
void TControl::SetColor(TColor Value)
{
    if (Value == FColor) return;
    FColor = Value;
    FParentColor = false;
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool Value)
{
    if (FParentColor == Value) return;
    FParentColor = Value;
    if (FParent && Value && !ComponentState().Contains(csReading)) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetShowHint(bool Value)
{
    if (FShowHint == Value) return;
    FShowHint = Value;
    FParentShowHint = false;
    Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool Value)
{
    if (FParentShowHint == Value) return;
    FParentShowHint = Value;
    if (FParent && Value && !ComponentState().Contains(csReading)) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetCursor(TCursor Value)
{
    if (FCursor == Value) return;
    FCursor = Value;
    Perform(CM_CURSORCHANGED);
}

// The free notification lets Notification clear FPopupMenu if the menu is destroyed first; the old
// menu's notification is removed so that menu stops reporting to this control.
void TControl::SetPopupMenu(TComponent *Value)
{
    if (FPopupMenu == Value) return;
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = Value;
    if (Value) Value->FreeNotification(this);
}

void TControl::SetBiDiMode(TBiDiMode Value)
{
    if (FBiDiMode == Value) return;
    FBiDiMode = Value;
    FParentBiDiMode = false;
    Perform(CM_BIDIMODECHANGED);
}

void TControl::SetParentBiDiMode(bool Value)
{
    if (FParentBiDiMode == Value) return;
    FParentBiDiMode = Value;
    if (FParent && Value && !ComponentState().Contains(csReading)) Perform(CM_PARENTBIDIMODECHANGED);
}

// Only bdLeftToRight and bdRightToLeftReadingOnly keep the scroll bar on the right; every other
// mode moves it to the left.
bool TControl::UseRightToLeftScrollBar() const
{
    return FBiDiMode != bdLeftToRight && FBiDiMode != bdRightToLeftReadingOnly;
}

// Mirrors horizontal alignment when UseRightToLeftAlignment holds: DT_LEFT (zero) becomes
// DT_RIGHT, DT_RIGHT becomes left, and DT_CENTER stays as it is; DT_RTLREADING is then added when
// the reading order is right to left.
UINT TControl::DrawTextBiDiModeFlags(UINT Flags) const
{
    UINT result = Flags;
    // Mirrored alignment swaps left and right; centred text stays.
    if (UseRightToLeftAlignment()) {
        if ((Flags & DT_RIGHT) == DT_RIGHT)
            result &= ~UINT(DT_RIGHT);
        else if ((Flags & DT_CENTER) == 0)
            result |= DT_RIGHT;
    }
    result |= DrawTextBiDiModeFlagsReadingOnly();
    return result;
}

UINT TControl::DrawTextBiDiModeFlagsReadingOnly() const { return UseRightToLeftReading() ? DT_RTLREADING : 0; }

// VisibleChanging runs before the flag changes, CM_VISIBLECHANGED carries the new value, and
// RequestAlign lets the parent lay out again.
void TControl::SetVisible(bool Value)
{
    if (Value == FVisible) return;
    VisibleChanging();
    FVisible = Value;
    Perform(CM_VISIBLECHANGED, Value);
    RequestAlign();
}

// Every ancestor is shown first, through the chain of Show calls, so the control actually appears;
// at design time the ancestors are shown but the control's own Visible stays as it is.
void TControl::Show()
{
    if (FParent) FParent->Show();
    if (!ComponentState().Contains(csDesigning)) SetVisible(true);
}

// True only when this control and every ancestor are visible; a control without a parent is never
// showing.
bool TControl::Showing() const { return FVisible && FParent && FParent->Showing(); }

void TControl::SetEnabled(bool Value)
{
    if (Value == FEnabled) return;
    FEnabled = Value;
    Perform(CM_ENABLEDCHANGED);
}

// The flag is set after SetBounds so that ChangeScale during loading scales only the coordinates
// that were given explicitly.
void TControl::SetLeft(int Value)
{
    SetBounds(Value, FTop, FWidth, FHeight);
    FScalingFlags.Include(sfLeft);
}

void TControl::SetTop(int Value)
{
    SetBounds(FLeft, Value, FWidth, FHeight);
    FScalingFlags.Include(sfTop);
}

void TControl::SetWidth(int Value)
{
    SetBounds(FLeft, FTop, Value, FHeight);
    FScalingFlags.Include(sfWidth);
}

void TControl::SetHeight(int Value)
{
    SetBounds(FLeft, FTop, FWidth, Value);
    FScalingFlags.Include(sfHeight);
}

// OnCanResize may change the proposed size or veto it by clearing the flag.
bool TControl::CanResize(int &NewWidth, int &NewHeight)
{
    bool resize = true;
    OnCanResize(this, NewWidth, NewHeight, resize);
    return resize;
}

// The limits are passed by reference, so an OnConstrainedResize handler can change them for this
// call without touching Constraints.
void TControl::ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight)
{
    OnConstrainedResize(this, MinWidth, MinHeight, MaxWidth, MaxHeight);
}

// The base class accepts any size; auto-sizing descendants override this to propose their own.
bool TControl::CanAutoSize(int &NewWidth, int &NewHeight)
{
    (void)NewWidth;
    (void)NewHeight;
    return true;
}

// The maximum is tested before the minimum, and a zero limit means none. Example: with MaxWidth
// 400 and MinWidth 80, 500 becomes 400, 50 becomes 80 and 200 stays.
void TControl::DoConstraints(int &NewWidth, int &NewHeight)
{
    int minW = FConstraints->MinWidth(), minH = FConstraints->MinHeight();
    int maxW = FConstraints->MaxWidth(), maxH = FConstraints->MaxHeight();
    ConstrainedResize(minW, minH, maxW, maxH);
    if (maxW > 0 && NewWidth > maxW)
        NewWidth = maxW;
    else if (minW > 0 && NewWidth < minW)
        NewWidth = minW;
    if (maxH > 0 && NewHeight > maxH)
        NewHeight = maxH;
    else if (minH > 0 && NewHeight < minH)
        NewHeight = minH;
}

// Works on copies and writes back only on success. The request first goes through OnCanResize and
// the constraints; with AutoSize on, if CanAutoSize rejects or changes that size, its result goes
// through OnCanResize and the constraints once more. Example: width 50 with MinWidth 80 and
// AutoSize off returns true and NewWidth 80.
bool TControl::CheckNewSize(int &NewWidth, int &NewHeight)
{
    int w = NewWidth, h = NewHeight;
    if (!CanResize(w, h)) return false;
    DoConstraints(w, h);
    int w2 = w, h2 = h;
    bool ok = !FAutoSize || (CanAutoSize(w2, h2) && w2 == w && h2 == h);
    if (!ok) {
        ok = CanResize(w2, h2);
        if (ok) DoConstraints(w2, h2);
    }
    if (ok) {
        NewWidth = w2;
        NewHeight = h2;
    }
    return ok;
}

// Returns unchanged when the size is vetoed or the bounds come out equal. The old rectangle is
// invalidated before the fields change so the area left behind is repainted, and the new one
// after; Resize is not called while loading.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    if (!CheckNewSize(AWidth, AHeight)) return;
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    InvalidateControl(FVisible, false);
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    UpdateAnchorRules();
    Invalidate();
    RequestAlign();
    if (!ComponentState().Contains(csLoading)) Resize();
}

void TControl::Resize() { OnResize(this); }

// For TControl the client area is the whole bounds; windowed descendants may report less.
TRect TControl::GetClientRect() const { return TRect(0, 0, FWidth, FHeight); }

// Keeps the non-client difference: with bounds width 100 and client width 96, asking for client
// width 200 sets width 204.
void TControl::SetClientSize(int W, int H)
{
    const TRect client = GetClientRect();
    SetBounds(FLeft, FTop, FWidth - client.Right + W, FHeight - client.Bottom + H);
}

void TControl::SetClientWidth(int Value) { SetClientSize(Value, ClientHeight()); }
void TControl::SetClientHeight(int Value) { SetClientSize(ClientWidth(), Value); }

// Adds Left and Top up the chain through each parent's ClientOrigin, and throws when there is no
// parent, since no screen position can be found then.
TPoint TControl::ClientOrigin() const
{
    if (!FParent) throw EInvalidOperation(Format(L"Control '%s' has no parent window", {Name()}));
    TPoint p = FParent->ClientOrigin();
    p.X += FLeft;
    p.Y += FTop;
    return p;
}

TPoint TControl::ClientToScreen(const TPoint &P) const
{
    const TPoint o = ClientOrigin();
    return TPoint(P.X + o.X, P.Y + o.Y);
}

TPoint TControl::ScreenToClient(const TPoint &P) const
{
    const TPoint o = ClientOrigin();
    return TPoint(P.X - o.X, P.Y - o.Y);
}

// Adds each control's Left and Top while walking up to AParent. Example: a control at (10,5) in a
// panel at (20,30) on the form; ClientToParent((1,1), form) gives (31,36). Throws when AParent is
// not an ancestor or there is no parent at all.
TPoint TControl::ClientToParent(const TPoint &P, TWinControl *AParent) const
{
    if (!AParent) AParent = FParent;
    if (!AParent) throw EInvalidOperation(Format(L"Control '%s' has no parent window", {Name()}));
    TPoint r = P;
    const TControl *c = this;
    while (c && c != AParent) {
        r.X += c->FLeft;
        r.Y += c->FTop;
        c = c->FParent;
    }
    if (!c) throw EInvalidOperation(Format(L"'%s' is not a parent of '%s'", {AParent->Name(), Name()}));
    return r;
}

// Subtracts the offset of this control's origin within AParent, the inverse of ClientToParent.
TPoint TControl::ParentToClient(const TPoint &P, TWinControl *AParent) const
{
    const TPoint o = ClientToParent(TPoint(0, 0), AParent);
    return TPoint(P.X - o.X, P.Y - o.Y);
}

namespace {
// Each alignment anchors the control to the sides it is attached to; alTop, for example, keeps
// left, top and right, so the width follows the parent.
TAnchors AnchorAlign(TAlign a)
{
    switch (a) {
    case alTop: return {akLeft, akTop, akRight};
    case alBottom: return {akLeft, akRight, akBottom};
    case alLeft: return {akLeft, akTop, akBottom};
    case alRight: return {akRight, akTop, akBottom};
    case alClient: return {akLeft, akTop, akRight, akBottom};
    default: return {akLeft, akTop};
    }
}
} // namespace

// A new alignment resets the anchors to that alignment's set. Moving between a top/bottom and a
// left/right alignment swaps width and height: a control 200 wide and 30 high set from alTop to
// alLeft becomes 30 wide and 200 high. Other changes re-check the size through AdjustSize; nothing
// is resized while loading or when alCustom is involved.
void TControl::SetAlign(TAlign Value)
{
    if (FAlign != Value) {
        const TAlign old = FAlign;
        FAlign = Value;
        FAnchors = AnchorAlign(Value);
        if (!ComponentState().Contains(csLoading) && Value != alCustom && old != alCustom) {
            const bool oldVertical = old == alTop || old == alBottom;
            const bool newHorizontal = Value == alLeft || Value == alRight;
            if (oldVertical == newHorizontal && old != alNone && old != alClient && Value != alNone && Value != alClient)
                SetBounds(FLeft, FTop, FHeight, FWidth);   // turned by 90 degrees
            else
                AdjustSize();
        }
    }
    // Runs even when the value is unchanged, so setting Align again makes the parent realign.
    RequestAlign();
}

void TControl::SetAnchors(TAnchors Value)
{
    if (FAnchors == Value) return;
    FAnchors = Value;
    if (!ComponentState().Contains(csLoading)) UpdateAnchorRules();
}

// Records the values that anchor layout works from. On the X axis, left and right anchors store
// the width, right alone stores the left position, and neither stores the centre; e.g. Left 10,
// Width 100 and no horizontal anchor stores 60. The parent's current client size is stored beside
// them, while plain left-top anchors need no rule and reset it to zero.
void TControl::UpdateAnchorRules()
{
    // Skipped while FAnchorMove is set and while loading; Loaded calls this once loading ends.
    if (FAnchorMove || ComponentState().Contains(csLoading)) return;
    if (FAnchors == TAnchors{akLeft, akTop}) {
        FOriginalParentSize = TPoint(0, 0);
        return;
    }
    if (FAnchors.Contains(akRight))
        FAnchorRules.X = FAnchors.Contains(akLeft) ? FWidth : FLeft;
    else
        FAnchorRules.X = FLeft + FWidth / 2;
    if (FAnchors.Contains(akBottom))
        FAnchorRules.Y = FAnchors.Contains(akTop) ? FHeight : FTop;
    else
        FAnchorRules.Y = FTop + FHeight / 2;
    if (FParent) {
        const TRect r = FParent->ClientRect();
        FOriginalParentSize = TPoint(r.Right, r.Bottom);
    }
}

void TControl::SetAutoSize(bool Value)
{
    if (FAutoSize == Value) return;
    FAutoSize = Value;
    if (Value) AdjustSize();
}

// Applies the current bounds again so CheckNewSize, and CanAutoSize when AutoSize is on, can
// correct them.
void TControl::AdjustSize()
{
    if (!ComponentState().Contains(csLoading)) SetBounds(FLeft, FTop, FWidth, FHeight);
}

void TControl::RequestAlign()
{
    if (FParent) FParent->AlignControl(this);
}

void TControl::ScaleBy(int M, int D) { ChangeScale(M, D); }

// While loading, only the properties marked in FScalingFlags are scaled; otherwise all are. When
// the position is scaled too, width and height come from the scaled right and bottom edges, so
// neighbouring controls stay adjoining after rounding. Example M=3, D=2, Left 10, Width 15: x is
// 15, the right edge MulDiv(25,3,2) is 38, so the width is 23.
void TControl::ChangeScale(int M, int D)
{
    if (M != D) {
        const TScalingFlags flags = ComponentState().Contains(csLoading)
                                        ? FScalingFlags
                                        : TScalingFlags{sfLeft, sfTop, sfWidth, sfHeight, sfFont};
        const int x = flags.Contains(sfLeft) ? MulDiv(FLeft, M, D) : FLeft;
        const int y = flags.Contains(sfTop) ? MulDiv(FTop, M, D) : FTop;
        int w = FWidth, h = FHeight;
        if (flags.Contains(sfWidth) && !FControlStyle.Contains(csFixedWidth))
            w = flags.Contains(sfLeft) ? MulDiv(FLeft + FWidth, M, D) - x : MulDiv(FWidth, M, D);
        if (flags.Contains(sfHeight) && !FControlStyle.Contains(csFixedHeight))
            h = flags.Contains(sfTop) ? MulDiv(FTop + FHeight, M, D) - y : MulDiv(FHeight, M, D);
        // Positive limits are scaled and zero, meaning no limit, stays zero; they change before
        // SetBounds so the new size is not clamped by the old limits.
        auto scale = [&](int v) { return v > 0 ? MulDiv(v, M, D) : v; };
        FConstraints->SetMaxWidth(scale(FConstraints->MaxWidth()));
        FConstraints->SetMaxHeight(scale(FConstraints->MaxHeight()));
        FConstraints->SetMinWidth(scale(FConstraints->MinWidth()));
        FConstraints->SetMinHeight(scale(FConstraints->MinHeight()));
        SetBounds(x, y, w, h);
        if (!FParentFont && flags.Contains(sfFont)) {
            FFont->SetHeight(MulDiv(FFont->Height(), M, D));
            FParentFont = false;
        }
    }
    // The flags are cleared even when M equals D, so they apply only to the load just finished.
    FScalingFlags = {};
}

void TControl::Loaded()
{
    inherited::Loaded();
    UpdateAnchorRules();
}

// The control joins the reader's parent before the stream is read, so properties see that parent,
// and csReadingState is cleared on every exit, exceptions included. Afterwards the parent-change
// messages pull colour, font, hint and BiDi mode for each property whose Parent flag ended true.
void TControl::ReadState(TReader &Reader)
{
    FControlState.Include(csReadingState);
    if (auto *parent = dynamic_cast<TWinControl *>(Reader.Parent())) SetParent(parent);
    try {
        inherited::ReadState(Reader);
    } catch (...) {
        FControlState.Exclude(csReadingState);
        throw;
    }
    FControlState.Exclude(csReadingState);
    if (FParent) {
        Perform(CM_PARENTCOLORCHANGED);
        Perform(CM_PARENTFONTCHANGED);
        Perform(CM_PARENTSHOWHINTCHANGED);
        Perform(CM_PARENTBIDIMODECHANGED);
    }
}

// Lets the parent draw its background under a non-windowed control: the DC's window origin moves
// by the control's position so the parent paints in its own coordinates, and the origin is
// restored afterwards, also when painting throws.
void PerformEraseBackground(TControl *Control, HDC DC)
{
    if (!Control || !Control->Parent()) return;
    POINT old;
    GetWindowOrgEx(DC, &old);
    SetWindowOrgEx(DC, old.x + Control->Left(), old.y + Control->Top(), nullptr);
    try {
        Control->Parent()->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), reinterpret_cast<LPARAM>(DC));
    } catch (...) {
        SetWindowOrgEx(DC, old.x, old.y, nullptr);
        throw;
    }
    SetWindowOrgEx(DC, old.x, old.y, nullptr);
}

// Pairs with the FreeNotification set in SetPopupMenu.
void TControl::Notification(TComponent *AComponent, TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

// Acts only when the control is visible or being designed and the parent has a window, because the
// control is drawn on that window. Background erasing is skipped when the control or its parent is
// opaque.
void TControl::InvalidateControl(bool IsVisible, bool IsOpaque)
{
    if (!(IsVisible || ComponentState().Contains(csDesigning)) || !FParent || !FParent->HandleAllocated()) return;
    RECT r = BoundsRect();
    InvalidateRect(FParent->WindowHandle(), &r, !(IsOpaque || FParent->ControlStyle().Contains(csOpaque)));
}

void TControl::Invalidate() { InvalidateControl(FVisible, FControlStyle.Contains(csOpaque)); }

void TControl::Update()
{
    if (FParent) FParent->Update();
}

// An opaque control is painted at once through the parent's DC clipped to the control's bounds,
// and the DC is released even on exceptions; any other control is invalidated and the parent's
// window updated.
void TControl::Repaint()
{
    if (!(FVisible || ComponentState().Contains(csDesigning)) || !FParent || !FParent->HandleAllocated()) return;
    if (FControlStyle.Contains(csOpaque)) {
        HDC dc = GetDC(FParent->WindowHandle());
        IntersectClipRect(dc, FLeft, FTop, FLeft + FWidth, FTop + FHeight);
        try {
            FParent->PaintControls(dc, this);
        } catch (...) {
            ReleaseDC(FParent->WindowHandle(), dc);
            throw;
        }
        ReleaseDC(FParent->WindowHandle(), dc);
    } else {
        Invalidate();
        Update();
    }
}

// A windowed control moves to the end of the parent's window list and to the top of the window
// z-order; a non-windowed one moves to the end of FControls and is invalidated so it is redrawn.
void TControl::BringToFront()
{
    if (!FParent) return;
    auto *w = dynamic_cast<TWinControl *>(this);
    if (w) {
        auto &list = FParent->FWinControls;
        list.erase(std::find(list.begin(), list.end(), w));
        list.push_back(w);
        if (w->HandleAllocated())
            SetWindowPos(w->WindowHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        auto &list = FParent->FControls;
        list.erase(std::find(list.begin(), list.end(), this));
        list.push_back(this);
        Invalidate();
    }
}

// Mirrors BringToFront: the control moves to the start of its list and, when it is windowed and
// has a handle, to the bottom of the z-order.
void TControl::SendToBack()
{
    if (!FParent) return;
    auto *w = dynamic_cast<TWinControl *>(this);
    if (w) {
        auto &list = FParent->FWinControls;
        list.erase(std::find(list.begin(), list.end(), w));
        list.insert(list.begin(), w);
        if (w->HandleAllocated())
            SetWindowPos(w->WindowHandle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        auto &list = FParent->FControls;
        list.erase(std::find(list.begin(), list.end(), this));
        list.insert(list.begin(), this);
        Invalidate();
    }
}

bool TControl::MouseCapture() const { return GetCaptureControl() == this; }

// Setting false releases the capture only when this control holds it; otherwise nothing happens.
void TControl::SetMouseCapture(bool Value)
{
    if (MouseCapture() == Value) return;
    SetCaptureControl(Value ? this : nullptr);
}

// Takes the parent's DC, moves the viewport origin to this control's top-left and clips to its
// size, so drawing at (0,0) lands on the control; WindowHandle is filled along the parent chain
// for releasing the DC.
HDC TControl::GetDeviceContext(HWND &WindowHandle)
{
    if (!FParent) throw EInvalidOperation(Format(L"Control '%s' has no parent window", {Name()}));
    HDC dc = FParent->GetDeviceContext(WindowHandle);
    SetViewportOrgEx(dc, FLeft, FTop, nullptr);
    IntersectClipRect(dc, 0, 0, FWidth, FHeight);
    return dc;
}

// Builds a message whose result starts at zero and routes it through WindowProc so any replacement
// sees it; the value returned is whatever the handlers set.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    TMessage m{Msg, WParam, LParam, 0};
    if (WindowProc)
        WindowProc(m);
    else
        WndProc(m);
    return m.Result;
}

// Prepares mouse messages for Dispatch. Without csDoubleClicks a double click becomes a plain
// press of the same button, since each button's double-click message lies the same distance above
// its press message. Mouse moves feed the hint logic, and a left press sets csLButtonDown, which a
// left release or WM_CANCELMODE clears.
void TControl::WndProc(TMessage &Message)
{
    if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST) {
        if (!FControlStyle.Contains(csDoubleClicks)) {
            switch (Message.Msg) {
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDBLCLK:
            case WM_MBUTTONDBLCLK:
                Message.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
                break;
            }
        }
        switch (Message.Msg) {
        case WM_MOUSEMOVE:
            if (Application) Application->HintMouseMessage(this, Message);
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            FControlState.Include(csLButtonDown);
            if (FDragMode == dmAutomatic && FDragKind == dkDrag && !ComponentState().Contains(csDesigning) &&
                !Dragging()) {
                // The press reaches the control first, then the drag waits for the threshold.
                Dispatch(Message);
                // The press handler may have destroyed the control, or a release or cancel mode
                // may have cleared csLButtonDown, so only a press still held starts the drag.
                if (!ComponentState().Contains(csDestroying) && FControlState.Contains(csLButtonDown))
                    BeginDrag(false);
                return;
            }
            break;
        case WM_LBUTTONUP:
            FControlState.Exclude(csLButtonDown);
            break;
        }
    }
    Dispatch(Message);
}

// Every form in the parent chain is told, not only the nearest, so nested forms all cancel their
// modes.
void TControl::SendCancelMode()
{
    for (TControl *c = this; c; c = c->FParent)
        if (auto *form = dynamic_cast<TCustomForm *>(c)) form->SendCancelMode(this);
}

// The message's key flags are merged with extras from the caller, such as ssDouble; csNoStdEvents
// suppresses the event.
void TControl::DoMouseDown(TMessage &Message, TMouseButton Button, TShiftState Shift)
{
    if (FControlStyle.Contains(csNoStdEvents)) return;
    MouseDown(Button, KeysToShiftState(Message.WParam) + Shift, MessageX(Message.LParam), MessageY(Message.LParam));
}

void TControl::DoMouseUp(TMessage &Message, TMouseButton Button)
{
    if (FControlStyle.Contains(csNoStdEvents)) return;
    MouseUp(Button, KeysToShiftState(Message.WParam), MessageX(Message.LParam), MessageY(Message.LParam));
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) { OnMouseDown(this, Button, Shift, X, Y); }
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) { OnMouseUp(this, Button, Shift, X, Y); }
void TControl::MouseMove(TShiftState Shift, int X, int Y) { OnMouseMove(this, Shift, X, Y); }
void TControl::MouseEnter() { OnMouseEnter(this); }
void TControl::MouseLeave() { OnMouseLeave(this); }
void TControl::Click()
{
    // A handler of its own wins over the action's; otherwise the action runs.
    if (FActionLink && !ComponentState().Contains(csDesigning) &&
        (!OnClick || FActionLink->IsOnExecuteLinked(OnClick)))
        FActionLink->Execute(this);
    else
        OnClick(this);
}
void TControl::DblClick() { OnDblClick(this); }
void TControl::DoContextPopup(TPoint MousePos, bool &Handled) { OnContextPopup(this, MousePos, Handled); }

// Each enter or leave is passed up to the parent with LParam naming the control it began at, so
// ancestors see it without treating it as their own. Only the originating control, which gets
// LParam zero, updates FMouseInClient and raises MouseEnter or MouseLeave.
void TControl::HandleMouseEnterLeave(TMessage &Message, bool Enter)
{
    if (FParent) FParent->Perform(Message.Msg, 0, Message.LParam ? Message.LParam : reinterpret_cast<LPARAM>(this));
    if (Message.LParam != 0) return;
    FMouseInClient = Enter;
    if (Enter)
        MouseEnter();
    else
        MouseLeave();
}

void TControl::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    // A left press runs in this order: cancel modes in parent forms, default handling, capture,
    // click marking, then MouseDown, so OnMouseDown already runs under capture.
    case WM_LBUTTONDOWN:
        SendCancelMode();
        DefaultHandler(Message);
        if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
        if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
        DoMouseDown(Message, mbLeft, {});
        return;
    case WM_LBUTTONDBLCLK:
        SendCancelMode();
        DefaultHandler(Message);
        if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
        // A double click raises DblClick at once and does not set csClicked, so the release that
        // follows brings no extra Click.
        if (FControlStyle.Contains(csClickEvents)) DblClick();
        DoMouseDown(Message, mbLeft, {ssDouble});
        return;
    case WM_LBUTTONUP:
        DefaultHandler(Message);
        // Capture is released before the click test; a press dragged off the control and released
        // outside ClientRect clears csClicked without a Click.
        if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
        if (FControlState.Contains(csClicked)) {
            FControlState.Exclude(csClicked);
            if (ClientRect().Contains(TPoint(MessageX(Message.LParam), MessageY(Message.LParam)))) Click();
        }
        DoMouseUp(Message, mbLeft);
        return;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: {
        DefaultHandler(Message);
        const bool dbl = Message.Msg == WM_RBUTTONDBLCLK || Message.Msg == WM_MBUTTONDBLCLK;
        const TMouseButton b = (Message.Msg == WM_RBUTTONDOWN || Message.Msg == WM_RBUTTONDBLCLK) ? mbRight : mbMiddle;
        DoMouseDown(Message, b, dbl ? TShiftState{ssDouble} : TShiftState{});
        return;
    }
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        DefaultHandler(Message);
        DoMouseUp(Message, Message.Msg == WM_RBUTTONUP ? mbRight : mbMiddle);
        return;
    case WM_MOUSEMOVE:
        DefaultHandler(Message);
        if (!FControlStyle.Contains(csNoStdEvents))
            MouseMove(KeysToShiftState(Message.WParam), MessageX(Message.LParam), MessageY(Message.LParam));
        return;
    // When the control holds the capture it releases it and, if the left button was down, runs the
    // left-release path with LParam -1 so the pressed state is unwound and MouseUp fires;
    // otherwise only the pressed flag is cleared.
    case WM_CANCELMODE:
        if (MouseCapture()) {
            SetMouseCapture(false);
            if (FControlState.Contains(csLButtonDown)) Perform(WM_LBUTTONUP, 0, LPARAM(-1));
        } else {
            FControlState.Exclude(csLButtonDown);
        }
        DefaultHandler(Message);
        return;
    case WM_CONTEXTMENU: {
        // A nonzero result means the menu was already handled. Windows sends (-1,-1) as the
        // position when the menu was opened from the keyboard, and then no hit test is made; a
        // mouse point outside the client area goes to default handling.
        if (Message.Result != 0 || ComponentState().Contains(csDesigning)) return;
        TPoint pt(MessageX(Message.LParam), MessageY(Message.LParam));
        const bool keyboard = pt.X == -1 && pt.Y == -1;
        TPoint client = pt;
        if (!keyboard) {
            client = ScreenToClient(pt);
            if (!ClientRect().Contains(client)) {
                DefaultHandler(Message);
                return;
            }
        }
        bool handled = false;
        DoContextPopup(client, handled);
        Message.Result = handled ? 1 : 0;
        if (handled) return;
        // The hook shows the popup menu at a screen point; from the keyboard that point is the
        // control's top-left corner.
        if (FPopupMenu && ContextPopupHook) {
            if (keyboard) pt = ClientToScreen(TPoint(0, 0));
            ContextPopupHook(this, FPopupMenu, pt);
            Message.Result = 1;
            return;
        }
        DefaultHandler(Message);
        return;
    }
    case CM_MOUSEENTER:
        HandleMouseEnterLeave(Message, true);
        return;
    case CM_MOUSELEAVE:
        HandleMouseEnterLeave(Message, false);
        return;
    case CM_HITTEST:
        // Every point of the control's rectangle counts as client area.
        Message.Result = HTCLIENT;
        return;
    case CM_DRAG:
        DoDragMsg(Message);
        return;
    case CM_VISIBLECHANGED:
        // Invalidated as visible even while hiding so the area left behind is repainted; the
        // control's own opaque style skips erasing only when it is being shown.
        InvalidateControl(true, FVisible && FControlStyle.Contains(csOpaque));
        return;
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        Invalidate();
        return;
    case CM_PARENTCOLORCHANGED:
        // A nonzero WParam means LParam carries the colour to use instead of the parent's.
        // SetColor clears FParentColor, so the flag is set back to keep following the parent.
        if (FParentColor && FParent) {
            SetColor(Message.WParam ? TColor(Message.LParam) : FParent->Color());
            FParentColor = true;
        }
        return;
    case CM_PARENTFONTCHANGED:
        if (FParentFont && FParent) {
            // A nonzero WParam passes a font in LParam; the Assign inside SetFont fires
            // FontChanged, which clears FParentFont, so the flag is set again.
            SetFont(Message.WParam ? reinterpret_cast<TFont *>(Message.LParam) : FParent->Font());
            FParentFont = true;
        }
        return;
    case CM_PARENTSHOWHINTCHANGED:
        if (FParentShowHint && FParent) {
            // SetShowHint clears the flag as well, so it is restored afterwards; BiDi mode below
            // works the same way.
            SetShowHint(FParent->ShowHint());
            FParentShowHint = true;
        }
        return;
    case CM_PARENTBIDIMODECHANGED:
        if (FParentBiDiMode && FParent) {
            SetBiDiMode(FParent->BiDiMode());
            FParentBiDiMode = true;
        }
        return;
    default:
        DefaultHandler(Message);
        return;
    }
}

// TControl keeps its text in FText and answers the text messages from it; other messages are
// ignored.
void TControl::DefaultHandler(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_GETTEXT: {
        auto *buf = reinterpret_cast<wchar_t *>(Message.LParam);
        const size_t cap = Message.WParam;
        if (!buf || cap == 0) {
            Message.Result = 0;
            return;
        }
        // Leaves room for the terminator: with capacity 4 and text "Hello", three characters "Hel"
        // are copied, buf[3] is zero and the result is 3.
        const size_t n = std::min(cap - 1, FText.size());
        std::copy(FText.begin(), FText.begin() + n, buf);
        buf[n] = 0;
        Message.Result = LRESULT(n);
        return;
    }
    case WM_GETTEXTLENGTH:
        Message.Result = LRESULT(FText.size());
        return;
    case WM_SETTEXT:
        // A null text pointer clears the text.
        FText = Message.LParam ? String(reinterpret_cast<const wchar_t *>(Message.LParam)) : String();
        Message.Result = 1;
        return;
    default:
        return;
    }
}

// ---- TGraphicControl ----------------------------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent *AOwner) : TControl(AOwner), FCanvas(new TControlCanvas)
{
    // Outside painting the canvas gets its DC through this control's GetDeviceContext.
    FCanvas->SetControl(this);
}

TGraphicControl::~TGraphicControl() { delete FCanvas; }

// WM_PAINT arrives with the parent's DC in WParam, and Paint runs on the canvas while it is
// attached to that DC. A null DC or a control being destroyed paints nothing, and the message is
// not passed on.
void TGraphicControl::Dispatch(TMessage &Message)
{
    if (Message.Msg == WM_PAINT) {
        HDC dc = reinterpret_cast<HDC>(Message.WParam);
        if (dc && !ComponentState().Contains(csDestroying)) PaintOnCanvas(FCanvas, dc, [this] { Paint(); });
        return;
    }
    inherited::Dispatch(Message);
}

// Locks the canvas and attaches DC only for the duration of Paint; the handle is detached and the
// lock released on every exit, exceptions included, so the canvas never keeps the caller's DC.
void PaintOnCanvas(TCanvas *Canvas, HDC DC, const std::function<void()> &Paint)
{
    Canvas->Lock();
    try {
        Canvas->SetHandle(DC);
        Paint();
    } catch (...) {
        Canvas->SetHandle(nullptr);
        Canvas->Unlock();
        throw;
    }
    Canvas->SetHandle(nullptr);
    Canvas->Unlock();
}
