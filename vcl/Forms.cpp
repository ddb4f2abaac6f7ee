// TCustomForm: designed data, showing and hiding with position and state, focus and activation,
// dialog keys, closing and the modal loop; also the scrolling controls forms are made of.
#include "Forms.h"
#include "Filer.h"
#include "Menus.h"
#include "Screen.h"
#include "Seams.h"
#include <algorithm>

// Used by LoadFormData to load a form's stored data. While it is null, LoadFormData returns false,
// so InitFormData throws EResNotFound for any form class other than TForm or TCustomForm that is
// not being designed.
TInitInheritedComponentFunc InitInheritedComponentHook = nullptr;
// IsShortCut calls this only when OnShortCut has left the message unhandled. While it is null, no
// fallback runs.
bool (*FormShortCutHook)(TCustomForm *Form, TMessage &Message) = nullptr;

// ---- Scrolling controls ---------------------------------------------------------------------------

void TControlScrollBar::Publish(TClassPublisher &p)
{
    // Each published property pairs a getter with its setter, so a value set through the publisher
    // passes through the Set methods rather than the fields.
    p.Property(L"Increment", &TControlScrollBar::Increment, &TControlScrollBar::SetIncrement);
    p.Property(L"Position", &TControlScrollBar::Position, &TControlScrollBar::SetPosition);
    p.Property(L"Range", &TControlScrollBar::Range, &TControlScrollBar::SetRange);
    p.Property(L"Visible", &TControlScrollBar::Visible, &TControlScrollBar::SetVisible);
}

// Copies the four fields directly, so none of the setters' side effects run. A source of any other
// type goes to TPersistent::Assign.
void TControlScrollBar::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TControlScrollBar *>(Source)) {
        FRange = s->FRange;
        FPosition = s->FPosition;
        FIncrement = s->FIncrement;
        FVisible = s->FVisible;
        return;
    }
    TPersistent::Assign(Source);
}

// Both scroll bars are owned by this control and deleted in the destructor.
TScrollingWinControl::TScrollingWinControl(TComponent *AOwner)
    : TWinControl(AOwner), FHorzScrollBar(new TControlScrollBar), FVertScrollBar(new TControlScrollBar)
{
}

TScrollingWinControl::~TScrollingWinControl()
{
    delete FHorzScrollBar;
    delete FVertScrollBar;
}

void TScrollingWinControl::Publish(TClassPublisher &p)
{
    p.Property(L"AutoScroll", &TScrollingWinControl::AutoScroll, &TScrollingWinControl::SetAutoScroll);
    p.Property(L"HorzScrollBar", &TScrollingWinControl::HorzScrollBar, &TScrollingWinControl::SetHorzScrollBar);
    p.Property(L"VertScrollBar", &TScrollingWinControl::VertScrollBar, &TScrollingWinControl::SetVertScrollBar);
}

// A scroll box accepts child controls at design time and starts at 185 by 41 pixels.
TScrollBox::TScrollBox(TComponent *AOwner) : TScrollingWinControl(AOwner)
{
    FControlStyle.Include(csAcceptsControls);
    SetBounds(0, 0, 185, 41);
}

// ---- TCustomForm: life --------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent *AOwner)
    : TScrollingWinControl(AOwner), FIcon(new TIcon), FCanvas(new TControlCanvas),
      FPixelsPerInch(ScreenPixelsPerInch())
{
    // Assigns the whole style set rather than adding to it, so any style bits set by the base
    // constructors are replaced.
    FControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    // Forms start hidden; they are shown through Show, ShowModal or a visible flag recorded during
    // creation.
    FVisible = false;
    SetBounds(0, 0, 320, 240);
    FCanvas->SetControl(this);
    // Later changes to the icon reach an existing window through IconChanged.
    FIcon->OnChange = MakeMethod(this, &TCustomForm::IconChanged);
    SetColor(clBtnFace);
    SetParentFont(false);
    // Registers the form with Screen. BeforeDestruction and the destructor both remove it again.
    Screen->AddForm(this);
}

TCustomForm::~TCustomForm()
{
    // Screen and Application are tested because either may be null at this point.
    if (Screen) Screen->RemoveForm(this);
    if (Application) Application->FormDestroyed(this);
    if (WindowHandle()) {
        // Freed without Free: the window goes before the form's own parts.
        DestroyHandle();
    }
    delete FCanvas;
    delete FIcon;
}

// Order matters here: the stored data is read first, then the base runs, then OnCreate. With
// OldCreateOrder, InitFormData has already run OnCreate, so it is skipped here. A CM_ACTIVATE that
// arrived while reading only set fsActivated; that activation is replayed now.
void TCustomForm::AfterConstruction()
{
    if (!FFormDataRead) InitFormData();
    inherited::AfterConstruction();
    if (!FOldCreateOrder) DoCreate();
    if (FFormState.Contains(fsActivated)) {
        FFormState.Exclude(fsActivated);
        Activate();
    }
}

// Teardown runs while the object is still whole: Destroying marks the form, and the form is
// removed from the saved focus list. Without that removal, a ShowModal that is unwinding could
// hand focus back to a freed form.
void TCustomForm::BeforeDestruction()
{
    Destroying();
    if (Screen) {
        auto &saved = Screen->SaveFocusedList();
        saved.erase(std::remove(saved.begin(), saved.end(), this), saved.end());
    }
    // MDI children are not hidden here. Hide runs inside try, so an exception from OnHide is
    // reported and destruction goes on.
    if (FFormStyle != fsMDIChild && WindowHandle()) {
        try {
            Hide();
        } catch (...) {
            if (Application) Application->HandleException(this);
        }
    }
    // OnDestroy runs here only under the new create order.
    if (!FOldCreateOrder) DoDestroy();
    if (Screen) Screen->RemoveForm(this);
    if (Application) Application->FormDestroyed(this);
    inherited::BeforeDestruction();
}

void TCustomForm::Publish(TClassPublisher &p)
{
    p.Property(L"ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
    p.Property(L"AlphaBlend", &TCustomForm::AlphaBlend, &TCustomForm::SetAlphaBlend);
    p.Property(L"AlphaBlendValue", &TCustomForm::AlphaBlendValue, &TCustomForm::SetAlphaBlendValue);
    p.Property(L"BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons);
    p.Property(L"BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle);
    p.Property(L"ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight);
    p.Property(L"ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth);
    p.Property(L"FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle);
    p.Property(L"Icon", &TCustomForm::Icon, &TCustomForm::SetIcon);
    p.Property(L"KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview);
    p.Property(L"Menu", &TCustomForm::Menu, &TCustomForm::SetMenu);
    p.Property(L"OldCreateOrder", &TCustomForm::OldCreateOrder, &TCustomForm::SetOldCreateOrder);
    p.Property(L"PixelsPerInch", &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch);
    p.Property(L"PopupMode", &TCustomForm::PopupMode, &TCustomForm::SetPopupMode);
    p.Property(L"PopupParent", &TCustomForm::PopupParent, &TCustomForm::SetPopupParent);
    p.Property(L"Position", &TCustomForm::Position, &TCustomForm::SetPosition);
    p.Property(L"Scaled", &TCustomForm::Scaled, &TCustomForm::SetScaled);
    p.Property(L"ScreenSnap", &TCustomForm::ScreenSnap, &TCustomForm::SetScreenSnap);
    p.Property(L"SnapBuffer", &TCustomForm::SnapBuffer, &TCustomForm::SetSnapBuffer);
    p.Property(L"TextHeight", &TCustomForm::TextHeight, &TCustomForm::SetTextHeight);
    p.Property(L"TransparentColor", &TCustomForm::TransparentColor, &TCustomForm::SetTransparentColor);
    p.Property(L"TransparentColorValue", &TCustomForm::TransparentColorValue, &TCustomForm::SetTransparentColorValue,
               L"TColor");
    p.Property(L"WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState);
    p.Property(L"OnActivate", &TCustomForm::OnActivate, &TCustomForm::OnActivate);
    p.Property(L"OnClose", &TCustomForm::OnClose, &TCustomForm::OnClose);
    p.Property(L"OnCloseQuery", &TCustomForm::OnCloseQuery, &TCustomForm::OnCloseQuery);
    p.Property(L"OnCreate", &TCustomForm::OnCreate, &TCustomForm::OnCreate);
    p.Property(L"OnDeactivate", &TCustomForm::OnDeactivate, &TCustomForm::OnDeactivate);
    p.Property(L"OnDestroy", &TCustomForm::OnDestroy, &TCustomForm::OnDestroy);
    p.Property(L"OnHide", &TCustomForm::OnHide, &TCustomForm::OnHide);
    p.Property(L"OnPaint", &TCustomForm::OnPaint, &TCustomForm::OnPaint);
    p.Property(L"OnShortCut", &TCustomForm::OnShortCut, &TCustomForm::OnShortCut);
    p.Property(L"OnShow", &TCustomForm::OnShow, &TCustomForm::OnShow);
}

// Idempotent: the flag is set before loading, so a nested call returns at once. The plain TForm
// and TCustomForm classes and designer instances have no stored data to load.
void TCustomForm::InitFormData()
{
    if (FFormDataRead) return;
    FFormDataRead = true;
    if (ClassType() == TForm::StaticClass() || ClassType() == TCustomForm::StaticClass() ||
        ComponentState().Contains(csDesigning))
        return;
    // While fsCreating is set, SetVisible only records the wanted visibility in fsVisible. The
    // flag is cleared on both the failure path and the success path, so DoCreate can then really
    // show the form.
    FFormState.Include(fsCreating);
    try {
        if (!LoadFormData()) throw EResNotFound(Format(L"Resource %s not found", {ClassName()}));
    } catch (...) {
        FFormState.Exclude(fsCreating);
        throw;
    }
    FFormState.Exclude(fsCreating);
    // Under OldCreateOrder, OnCreate runs right after loading, before AfterConstruction calls the
    // base.
    if (FOldCreateOrder) DoCreate();
}

bool TCustomForm::LoadFormData()
{
    // Returns false when no hook is installed or when the hook reports failure.
    return InitInheritedComponentHook && InitInheritedComponentHook(this, TForm::StaticClass());
}

// An exception from OnCreate goes to the application's handler and is not passed on; without an
// Application it is dropped.
void TCustomForm::DoCreate()
{
    try {
        OnCreate(this);
    } catch (...) {
        if (Application) Application->HandleException(this);
    }
    // Applies a Visible=true that was recorded while fsCreating was set. By now fsCreating is
    // clear, so SetVisible really shows the form.
    if (FFormState.Contains(fsVisible)) SetVisible(true);
}

void TCustomForm::DoDestroy()
{
    try {
        OnDestroy(this);
    } catch (...) {
        if (Application) Application->HandleException(this);
    }
}

// Applies a client size that SetClientWidth or SetClientHeight stored during loading, then zeroes
// it so a later call does not apply it again.
void TCustomForm::Loaded()
{
    inherited::Loaded();
    if (FClientWidth > 0) SetClientWidth(FClientWidth);
    if (FClientHeight > 0) SetClientHeight(FClientHeight);
    FClientWidth = FClientHeight = 0;
    // SetActiveControl accepts a control without checking focusability while loading, so a control
    // that cannot take focus is dropped here.
    if (FActiveControl && !FActiveControl->CanFocus()) FActiveControl = nullptr;
}

// On removal, this clears every reference the form holds to the component, so it never points at a
// freed popup parent, menu or control. SetPopupParent registers for this notification.
void TCustomForm::Notification(TComponent *AComponent, TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FPopupParent) FPopupParent = nullptr;
    if (AComponent == FMenu) FMenu = nullptr;
    if (AComponent == FActiveControl) FActiveControl = nullptr;
    if (AComponent == FFocusedControl) FFocusedControl = nullptr;
}

// Alignment stays off through reading and scaling. It is turned back on for both the normal path
// and the exception path.
void TCustomForm::ReadState(TReader &Reader)
{
    DisableAlign();
    try {
        FClientWidth = FClientHeight = 0;
        TScrollingWinControl::ReadState(Reader);
        const int screen = Screen->PixelsPerInch();
        bool scaled = false;
        // Scales only when the stored density is known, scaling is on, and the density differs
        // from the screen's. For example, with a design density of 96 and a screen of 144, a font
        // height of -12 becomes MulDiv(-12,144,96) = -18 and a stored ClientWidth of 320 becomes
        // 480.
        if (FPixelsPerInch > 0 && FScaled && FPixelsPerInch != screen) {
            const int design = FPixelsPerInch;
            if (FScalingFlags.Contains(sfFont)) Font()->SetHeight(MulDiv(Font()->Height(), screen, design));
            ScaleControls(screen, design);
            // Only sizes that were recorded during the read are scaled, since the setters set
            // sfWidth and sfHeight only then.
            if (FScalingFlags.Contains(sfWidth)) FClientWidth = MulDiv(FClientWidth, screen, design);
            if (FScalingFlags.Contains(sfHeight)) FClientHeight = MulDiv(FClientHeight, screen, design);
            scaled = true;
        }
        // From here on the form reports the screen's density, so a later read compares against it.
        FPixelsPerInch = screen;
        // Calls the TControl setters directly, because the form's own overrides would only store
        // the value again while reading state.
        if (FClientWidth > 0) TControl::SetClientWidth(FClientWidth);
        if (FClientHeight > 0) TControl::SetClientHeight(FClientHeight);
        FClientWidth = FClientHeight = 0;
        FScalingFlags = {};
        // Clears the children's marks.
        if (!scaled) ScaleControls(1, 1);
        Perform(CM_PARENTBIDIMODECHANGED);
    } catch (...) {
        EnableAlign();
        throw;
    }
    EnableAlign();
}

// Tries the form's own icon first (not at design time), then the application's icon, then the
// system default application icon.
HICON TCustomForm::GetIconHandle()
{
    if (!FIcon->Empty() && !ComponentState().Contains(csDesigning)) return FIcon->Handle();
    if (Application && !Application->Icon()->Empty()) return Application->Icon()->Handle();
    return LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

void TCustomForm::SetClientWidth(int Value)
{
    // While reading or loading, the width is only stored and flagged, so ReadState can scale it
    // and Loaded can apply it. Otherwise it is applied at once.
    if (FControlState.Contains(csReadingState) || ComponentState().Contains(csLoading)) {
        FClientWidth = Value;
        FScalingFlags.Include(sfWidth);
    } else {
        TControl::SetClientWidth(Value);
    }
}

void TCustomForm::SetClientHeight(int Value)
{
    if (FControlState.Contains(csReadingState) || ComponentState().Contains(csLoading)) {
        FClientHeight = Value;
        FScalingFlags.Include(sfHeight);
    } else {
        TControl::SetClientHeight(Value);
    }
}

void TCustomForm::SetPixelsPerInch(int Value)
{
    // Zero is accepted only at design time. At run time it is ignored, which keeps ReadState's
    // FPixelsPerInch > 0 test meaningful.
    if (Value != FPixelsPerInch && (Value != 0 || ComponentState().Contains(csDesigning))) FPixelsPerInch = Value;
}

int TCustomForm::TextHeight() const
{
    // A stored text height takes precedence. Otherwise the height of "0" is measured in the form's
    // font on the screen DC.
    if (FTextHeight) return FTextHeight;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    // Zero-initialised, so a failed measurement returns 0.
    SIZE sz{0, 0};
    GetTextExtentPoint32W(dc, L"0", 1, &sz);
    // Reselects the old object before releasing the DC, so the font is not left selected in the
    // screen DC.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return sz.cy;
}

TMonitor *TCustomForm::Monitor()
{
    // Before a window exists, the monitor is chosen from the form's bounds rectangle.
    if (!WindowHandle()) return Screen->MonitorFromRect(BoundsRect());
    return Screen->MonitorFromWindow(WindowHandle());
}

// ---- Window ---------------------------------------------------------------------------------------

HWND TCustomForm::PopupOwnerWindow()
{
    // Returns null while MeasuringParams() is true or without an Application.
    if (MeasuringParams() || !Application) return nullptr;
    TCustomForm *main = Application->MainForm();
    auto handleOf = [](TCustomForm *f) -> HWND { return f && f->WindowHandle() ? f->WindowHandle() : nullptr; };
    // Owner precedence: under pmAuto, another active form that has a window; under pmExplicit, the
    // popup parent (Handle() may create its window); then, with MainFormOnTaskBar, the main form;
    // and finally the application's window. If pmAuto finds this form itself active, it falls
    // through to the later rules.
    switch (FPopupMode) {
    case pmAuto:
        if (TCustomForm *active = Screen->ActiveCustomForm(); active && active != this && active->WindowHandle())
            return active->WindowHandle();
        break;
    case pmExplicit:
        if (FPopupParent && FPopupParent != this) return FPopupParent->Handle();
        break;
    default:
        break;
    }
    if (Application->MainFormOnTaskBar()) {
        // The main form has its own task-bar button; the others belong to it.
        if (!main || main == this) return nullptr;
        if (HWND h = handleOf(main)) return h;
    }
    return Application->Handle();
}

void TCustomForm::CreateParams(TCreateParams &Params)
{
    TScrollingWinControl::CreateParams(Params);
    // Only top-level forms, with neither a parent control nor a parent window, get an owner and
    // lose the child-window styles.
    if (!Parent() && !ParentWindow()) {
        Params.WndParent = PopupOwnerWindow();
        Params.Style &= ~DWORD(WS_CHILD | WS_GROUP | WS_TABSTOP);
    }
    Params.WindowClass.style = CS_DBLCLKS;
    TBorderIcons icons = FBorderIcons;
    switch (FBorderStyle) {
    case bsNone:
        if (!Parent() && !ParentWindow()) Params.Style |= WS_POPUP;
        // A borderless form shows no border icons at all.
        icons = {};
        break;
    case bsSingle:
    case bsToolWindow:
        Params.Style |= WS_CAPTION | WS_BORDER;
        break;
    case bsSizeable:
    case bsSizeToolWin:
        Params.Style |= WS_CAPTION | WS_THICKFRAME;
        break;
    case bsDialog:
        Params.Style |= WS_POPUP | WS_CAPTION;
        Params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        // Dialog borders keep only the system menu and help icons.
        icons = icons * TBorderIcons{biSystemMenu, biHelp};
        Params.WindowClass.style |= CS_DBLCLKS | CS_SAVEBITS;
        break;
    }
    if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) {
        Params.ExStyle |= WS_EX_TOOLWINDOW;
        // Tool windows keep only the system menu. For example, {biSystemMenu, biMinimize} with
        // bsToolWindow yields just WS_SYSMENU.
        icons = icons * TBorderIcons{biSystemMenu};
    }
    if (FBorderStyle == bsSingle || FBorderStyle == bsSizeable || FBorderStyle == bsNone) {
        if (icons.Contains(biMinimize)) Params.Style |= WS_MINIMIZEBOX;
        if (icons.Contains(biMaximize)) Params.Style |= WS_MAXIMIZEBOX;
        if (FWindowState == wsMinimized)
            Params.Style |= WS_MINIMIZE;
        else if (FWindowState == wsMaximized)
            Params.Style |= WS_MAXIMIZE;
    } else {
        // Other border styles cannot be minimized or maximized, so the stored state itself is
        // reset to wsNormal.
        FWindowState = wsNormal;
    }
    if (icons.Contains(biSystemMenu)) Params.Style |= WS_SYSMENU;
    // The help button is given only to dialog or borderless forms, or to forms showing neither the
    // minimize nor the maximize box.
    if (icons.Contains(biHelp) && (FBorderStyle == bsDialog || FBorderStyle == bsNone ||
                                   (!icons.Contains(biMinimize) && !icons.Contains(biMaximize))))
        Params.ExStyle |= WS_EX_CONTEXTHELP;
    // The poDefault positions leave placement and/or size to the system.
    if (FPosition == poDefault || FPosition == poDefaultPosOnly) Params.X = Params.Y = CW_USEDEFAULT;
    if (FPosition == poDefault || FPosition == poDefaultSizeOnly) Params.Width = Params.Height = CW_USEDEFAULT;
    if (FFormStyle == fsStayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
    // The layered style is requested at creation time. UpdateLayeredAttributes then sets its
    // values once the window exists.
    if (FAlphaBlend || FTransparentColor) Params.ExStyle |= WS_EX_LAYERED;
}

void TCustomForm::CreateWnd()
{
    // Once the window exists, this applies the layered values, the icon and the menu, none of
    // which creation parameters can carry.
    TScrollingWinControl::CreateWnd();
    UpdateLayeredAttributes();
    if (!FIcon->Empty()) SendMessageW(WindowHandle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FIcon->Handle()));
    if (FMenu) AttachFormMenu(this);
}

// Adds or removes WS_EX_LAYERED to match the two flags. Without a window, it does nothing and
// CreateWnd applies the values later.
void TCustomForm::UpdateLayeredAttributes()
{
    HWND h = WindowHandle();
    if (!h) return;
    const LONG ex = GetWindowLongW(h, GWL_EXSTYLE);
    if (FAlphaBlend || FTransparentColor) {
        if (!(ex & WS_EX_LAYERED)) SetWindowLongW(h, GWL_EXSTYLE, ex | WS_EX_LAYERED);
        DWORD flags = 0;
        if (FAlphaBlend) flags |= LWA_ALPHA;
        if (FTransparentColor) flags |= LWA_COLORKEY;
        // FAlphaBlendValue is clamped to 0..255 by its setter, so the BYTE cast keeps the value
        // whole.
        SetLayeredWindowAttributes(h, ColorToRGB(FTransparentColorValue), BYTE(FAlphaBlendValue), flags);
    } else if (ex & WS_EX_LAYERED) {
        SetWindowLongW(h, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
        // Removing the layered style needs a full redraw, including the frame and all children.
        RedrawWindow(h, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

void TCustomForm::SetAlphaBlend(bool Value)
{
    if (FAlphaBlend == Value) return;
    FAlphaBlend = Value;
    UpdateLayeredAttributes();
}

void TCustomForm::SetAlphaBlendValue(int Value)
{
    Value = std::clamp(Value, 0, 255);
    if (FAlphaBlendValue == Value) return;
    FAlphaBlendValue = Value;
    UpdateLayeredAttributes();
}

void TCustomForm::SetTransparentColor(bool Value)
{
    if (FTransparentColor == Value) return;
    FTransparentColor = Value;
    UpdateLayeredAttributes();
}

void TCustomForm::SetTransparentColorValue(TColor Value)
{
    if (FTransparentColorValue == Value) return;
    FTransparentColorValue = Value;
    UpdateLayeredAttributes();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value)
{
    if (FBorderStyle == Value) return;
    FBorderStyle = Value;
    // Border changes rebuild the window, because they live in the creation parameters. At design
    // time only the field changes.
    if (!ComponentState().Contains(csDesigning)) RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value)
{
    if (FBorderIcons == Value) return;
    FBorderIcons = Value;
    if (!ComponentState().Contains(csDesigning)) RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle Value)
{
    if (FFormStyle == Value) return;
    const TFormStyle old = FFormStyle;
    FFormStyle = Value;
    // Switching only between fsNormal and fsStayOnTop changes the z-order in place. Any other
    // change rebuilds the window. For example, fsNormal to fsStayOnTop calls ApplyStayOnTop, while
    // fsNormal to fsMDIChild calls RecreateWnd.
    const bool onlyTopMost = (old == fsNormal || old == fsStayOnTop) && (Value == fsNormal || Value == fsStayOnTop);
    if (onlyTopMost)
        ApplyStayOnTop();
    else if (!ComponentState().Contains(csDesigning))
        RecreateWnd();
}

void TCustomForm::ApplyStayOnTop()
{
    HWND h = WindowHandle();
    // Without a window, this does nothing; ShowingChanged calls it again when a stay-on-top form
    // is shown.
    if (!h) return;
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    if (FFormStyle == fsStayOnTop) {
        SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, flags);
        return;
    }
    SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    // Wine keeps an owned window topmost here (measured): let go of the owner for the change.
    if (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) {
        // The owner is saved and put back, so only the topmost flag changes.
        const LONG_PTR owner = GetWindowLongPtrW(h, GWLP_HWNDPARENT);
        SetWindowLongPtrW(h, GWLP_HWNDPARENT, 0);
        SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
        SetWindowLongPtrW(h, GWLP_HWNDPARENT, owner);
    }
}

void TCustomForm::SetPopupMode(TPopupMode Value)
{
    if (FPopupMode == Value) return;
    FPopupMode = Value;
    // Re-owns the existing window in place instead of rebuilding it.
    if (WindowHandle() && !ComponentState().Contains(csDesigning))
        SetWindowLongPtrW(WindowHandle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(PopupOwnerWindow()));
}

void TCustomForm::SetPopupParent(TCustomForm *Value)
{
    if (FPopupParent == Value) return;
    // Moves the free notification from the old parent to the new one, so Notification can clear
    // the pointer.
    if (FPopupParent) FPopupParent->RemoveFreeNotification(this);
    FPopupParent = Value;
    if (Value) {
        Value->FreeNotification(this);
        // Setting a parent forces pmExplicit. Clearing it leaves the mode as it is.
        FPopupMode = pmExplicit;
    }
    if (WindowHandle() && !ComponentState().Contains(csDesigning))
        SetWindowLongPtrW(WindowHandle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(PopupOwnerWindow()));
}

void TCustomForm::IconChanged(TObject *)
{
    // An empty icon sends a null handle, which takes the big icon off the window.
    if (WindowHandle())
        SendMessageW(WindowHandle(), WM_SETICON, ICON_BIG,
                     reinterpret_cast<LPARAM>(FIcon->Empty() ? nullptr : FIcon->Handle()));
}

void TCustomForm::SetWindowState(TWindowState Value)
{
    if (FWindowState == Value) return;
    FWindowState = Value;
    if (!ComponentState().Contains(csDesigning) && Showing()) {
        // Indexed by the TWindowState value, so the array order must match wsNormal, wsMinimized,
        // wsMaximized. A form that is not showing keeps only the field, which ShowingChanged and
        // CreateParams apply later.
        static const int commands[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED};
        ShowWindow(WindowHandle(), commands[Value]);
    }
}

void TCustomForm::Resizing(TWindowState State)
{
    // Records the state the window reports, without calling ShowWindow again.
    if (!ComponentState().Contains(csDesigning)) FWindowState = State;
}

// ---- Showing and hiding ---------------------------------------------------------------------------

void TCustomForm::VisibleChanging()
{
    // A visible MDI child without a parent control cannot change its visibility.
    if (FFormStyle == fsMDIChild && Visible() && !Parent())
        throw EInvalidOperation(L"Cannot hide an MDI Child Form");
}

void TCustomForm::SetVisible(bool Value)
{
    // During creation, this only records the wanted visibility; DoCreate applies it afterwards.
    if (FFormState.Contains(fsCreating)) {
        if (Value)
            FFormState.Include(fsVisible);
        else
            FFormState.Exclude(fsVisible);
        return;
    }
    TScrollingWinControl::SetVisible(Value);
}

void TCustomForm::Show()
{
    SetVisible(true);
    // Also brings an already visible form to the top of the z-order.
    if (WindowHandle()) SetWindowPos(WindowHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TCustomForm::DoShow() { OnShow(this); }
void TCustomForm::DoHide() { OnHide(this); }

void TCustomForm::ShowingChanged()
{
    // fsShowing guards against reentry, so setting Visible from OnShow or OnHide throws outside
    // design time. The flag is cleared on both exit paths.
    if (!ComponentState().Contains(csDesigning) && FFormState.Contains(fsShowing))
        throw EInvalidOperation(L"Cannot change Visible in OnShow or OnHide");
    FFormState.Include(fsShowing);
    try {
        if (Showing()) {
            try {
                // OnShow runs before placement, so its handler sees the form's old position.
                DoShow();
            } catch (...) {
                if (Application) Application->HandleException(this);
            }
            int x = Left(), y = Top();
            bool place = true;
            const TRect desk = Screen->DesktopRect();
            switch (FPosition) {
            case poScreenCenter:
                // For example, a 320x240 form on a 1920x1080 screen goes to (800, 420).
                x = (Screen->Width() - Width()) / 2;
                y = (Screen->Height() - Height()) / 2;
                break;
            case poMainFormCenter:
            case poOwnerFormCenter: {
                TCustomForm *center = Application ? Application->MainForm() : nullptr;
                // Uses the owner when the owner is a form, otherwise the main form. Without
                // either, or when the candidate is this form, the form is centred on the screen.
                if (FPosition == poOwnerFormCenter)
                    if (auto *owner = dynamic_cast<TCustomForm *>(Owner())) center = owner;
                if (center && center != this) {
                    x = (center->Width() - Width()) / 2 + center->Left();
                    y = (center->Height() - Height()) / 2 + center->Top();
                } else {
                    x = (Screen->Width() - Width()) / 2;
                    y = (Screen->Height() - Height()) / 2;
                }
                break;
            }
            case poDesktopCenter:
                x = desk.Width() / 2 + desk.Left - Width() / 2;
                y = desk.Height() / 2 + desk.Top - Height() / 2;
                break;
            default:
                place = false;
                break;
            }
            if (place) {
                // Keeps the top-left corner on the desktop.
                x = std::max<int>(x, desk.Left);
                y = std::max<int>(y, desk.Top);
                SetBounds(x, y, Width(), Height());
                // The form is placed only once: later showings keep wherever it is.
                FPosition = poDesigned;
            }
            static const int commands[] = {SW_SHOWNORMAL, SW_SHOWMINNOACTIVE, SW_SHOWMAXIMIZED};
            int cmd = commands[FWindowState];
            // A minimized modal form is shown normally, so the user can reach it.
            if (FFormState.Contains(fsModal) && FWindowState == wsMinimized) cmd = SW_SHOWNORMAL;
            ShowWindow(WindowHandle(), cmd);
            if (FFormStyle == fsStayOnTop) ApplyStayOnTop();
        } else {
            try {
                DoHide();
            } catch (...) {
                if (Application) Application->HandleException(this);
            }
            if (FFormState.Contains(fsModal)) {
                // A modal form is hidden without activating another window, because ShowModal
                // restores the previous active window itself.
                SetWindowPos(WindowHandle(), nullptr, 0, 0, 0, 0,
                             SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            } else {
                ShowWindow(WindowHandle(), SW_HIDE);
            }
        }
    } catch (...) {
        FFormState.Exclude(fsShowing);
        throw;
    }
    FFormState.Exclude(fsShowing);
}

// ---- Closing and the modal loop -------------------------------------------------------------------

bool TCustomForm::CloseQuery()
{
    // Returns true unless an OnCloseQuery handler sets the flag to false.
    bool canClose = true;
    OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::DoClose(TCloseAction &Action) { OnClose(this, Action); }

void TCustomForm::Close()
{
    if (FFormState.Contains(fsModal)) {
        // A modal form only sets the result; the loop in ShowModal then calls CloseModal.
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    // The default action is caHide. An MDI child is minimized if it has a minimize icon, otherwise
    // it is left open.
    if (FFormStyle == fsMDIChild) action = FBorderIcons.Contains(biMinimize) ? caMinimize : caNone;
    DoClose(action);
    if (action == caNone) return;
    // Closing the main form ends the application whatever the action, unless that action is
    // caNone.
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else if (action == caHide)
        Hide();
    else if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Release();
}

// Posts the message rather than freeing at once, so the form is freed from the message loop after
// the current handler returns.
void TCustomForm::Release() { PostMessageW(Handle(), CM_RELEASE, 0, 0); }

// Sets the modal result back to mrNone when closing is refused, which keeps ShowModal's loop
// running. Any other action ends the loop, and caFree also posts a release.
void TCustomForm::CloseModal()
{
    try {
        TCloseAction action = caNone;
        if (CloseQuery()) {
            action = caHide;
            DoClose(action);
        }
        if (action == caNone)
            SetModalResult(mrNone);
        else if (action == caFree)
            Release();
    } catch (...) {
        // An exception also keeps the modal form open.
        SetModalResult(mrNone);
        if (Application) Application->HandleException(this);
    }
}

namespace {

// Active is the one window left enabled. Disabled records what was turned off so it can be turned
// back on.
struct TTaskWindowList {
    HWND Active;
    std::vector<HWND> Disabled;
};

BOOL CALLBACK DisableTaskWindow(HWND w, LPARAM data)
{
    auto *list = reinterpret_cast<TTaskWindowList *>(data);
    // Visible windows that are already disabled are skipped, so the restore step only re-enables
    // windows this code disabled.
    if (w != list->Active && IsWindowVisible(w) && IsWindowEnabled(w)) {
        list->Disabled.push_back(w);
        EnableWindow(w, FALSE);
    }
    // TRUE continues the enumeration over all the thread's windows.
    return TRUE;
}

} // namespace

void TCustomForm::DisableModalWindows(HWND Except, std::vector<HWND> &Disabled)
{
    TTaskWindowList windows{Except, {}};
    // Covers only the top-level windows of the calling thread. The results are appended to
    // Disabled.
    EnumThreadWindows(GetCurrentThreadId(), &DisableTaskWindow, reinterpret_cast<LPARAM>(&windows));
    Disabled.insert(Disabled.end(), windows.Disabled.begin(), windows.Disabled.end());
}

int TCustomForm::ShowModal()
{
    // A form can become modal only while hidden, enabled, not already modal and not an MDI child.
    if (Visible() || !Enabled() || FFormState.Contains(fsModal) || FFormStyle == fsMDIChild)
        throw EInvalidOperation(L"Cannot make a visible window modal");
    // Ends any mouse capture or drag in progress before the modal loop takes over input.
    if (HWND capture = GetCapture()) SendMessageW(capture, WM_CANCELMODE, 0, 0);
    ReleaseCapture();
    // With the application's modal pop-up mode the dialog belongs to the window that was active.
    if (FPopupMode == pmNone && Application->ModalPopupMode() != pmNone && !Parent() && !ParentWindow()) {
        HWND owner = Application->ActiveFormHandle();
        if (owner && owner != Handle()) SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    }
    // Each ModalStarted is matched by the ModalFinished in restore, on both the normal path and
    // the exception path.
    Application->ModalStarted();
    int result = mrNone;
    FFormState.Include(fsModal);
    HWND activeWindow = GetActiveWindow();
    const int saveFocusCount = FFocusCount;
    auto &saved = Screen->SaveFocusedList();
    // The focused form is pushed at the front and popped in restore, so nested modal forms unwind
    // in order.
    saved.insert(saved.begin(), Screen->FocusedForm());
    Screen->SetFocusedForm(this);
    const TCursor saveCursor = Screen->Cursor();
    Screen->SetCursor(crDefault);
    const int saveCount = Screen->CursorCount();
    // Handle() creates the window if needed, so the dialog itself stays enabled.
    TTaskWindowList windows{Handle(), {}};
    DisableModalWindows(windows.Active, windows.Disabled);
    auto restore = [&] {
        // The saved cursor is restored only when nothing changed the cursor count meanwhile;
        // otherwise the default cursor is set.
        if (Screen->CursorCount() == saveCount)
            Screen->SetCursor(saveCursor);
        else
            Screen->SetCursor(crDefault);
        for (HWND w : windows.Disabled)
            if (IsWindow(w)) EnableWindow(w, TRUE);
        if (!saved.empty()) {
            TCustomForm *f = saved.front();
            saved.erase(saved.begin());
            Screen->SetFocusedForm(f);
        } else {
            Screen->SetFocusedForm(nullptr);
        }
        if (activeWindow && IsWindow(activeWindow)) SetActiveWindow(activeWindow);
        FFocusCount = saveFocusCount;
        FFormState.Exclude(fsModal);
        Application->ModalFinished();
    };
    try {
        Show();
        try {
            SendMessageW(Handle(), CM_ACTIVATE, 0, 0);
            FModalResult = mrNone;
            // Each pass handles one message. Termination forces mrCancel without asking
            // CloseModal. Any other result goes through CloseModal, which may reset it to mrNone
            // and keep the loop going.
            do {
                Application->HandleMessage();
                if (Application->Terminated())
                    FModalResult = mrCancel;
                else if (FModalResult != mrNone)
                    CloseModal();
            } while (FModalResult == mrNone);
            result = FModalResult;
            SendMessageW(Handle(), CM_DEACTIVATE, 0, 0);
            // If activation moved to another window, the previous window is not reactivated in
            // restore.
            if (GetActiveWindow() != WindowHandle()) activeWindow = nullptr;
        } catch (...) {
            // The form is hidden on both paths before restore re-enables the other windows.
            Hide();
            throw;
        }
        Hide();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

// ---- Focus and activation -------------------------------------------------------------------------

void TCustomForm::SetActiveControl(TWinControl *Control)
{
    if (FActiveControl == Control) return;
    // A control is accepted only if it is not the form itself, belongs to this form, and can take
    // focus (this last check is skipped while loading). Null clears the active control.
    if (Control && !(Control != this && GetParentForm(Control) == this &&
                     (ComponentState().Contains(csLoading) || Control->CanFocus())))
        throw EInvalidOperation(L"Cannot focus a disabled or invisible window");
    FActiveControl = Control;
    // Windows focus moves only when the form is active; otherwise SetActive applies the control
    // later.
    if (!ComponentState().Contains(csLoading) && FActive) SetWindowFocus();
}

void TCustomForm::SetWindowFocus()
{
    // Falls back to the form's own window when there is no active control.
    HWND focus = FActiveControl ? FActiveControl->Handle() : Handle();
    if (focus) ::SetFocus(focus);
}

void TCustomForm::SetFocus()
{
    // An active form already holds the focus, so nothing is done.
    if (!FActive) {
        if (!(Visible() && Enabled())) throw EInvalidOperation(L"Cannot focus a disabled or invisible window");
        SetWindowFocus();
    }
}

void TCustomForm::FocusControl(TWinControl *Control)
{
    const bool wasActive = FActive;
    SetActiveControl(Control);
    // An inactive form also gets focus, so the chosen control actually receives it.
    if (!wasActive) SetFocus();
}

void TCustomForm::DefocusControl(TWinControl *Control, bool Removing)
{
    // When the control being removed contains the focused control, focus tracking moves up to that
    // control's parent.
    if (Removing && FFocusedControl && Control->ContainsControl(FFocusedControl)) FFocusedControl = Control->Parent();
    if (FActiveControl && Control->ContainsControl(FActiveControl)) SetActiveControl(nullptr);
}

void TCustomForm::SetActive(bool Value)
{
    FActive = Value;
    if (Value) {
        // With no active control, the one FindNextControl returns from a null start is chosen.
        if (!FActiveControl && !ComponentState().Contains(csDesigning))
            FActiveControl = FindNextControl(nullptr, true, true, false);
        SetWindowFocus();
    }
}

bool TCustomForm::SetFocusedControl(TWinControl *Control)
{
    // Counts focus changes. ShowModal restores the counter when the modal form closes.
    ++FFocusCount;
    FActiveControl = Control != this ? Control : nullptr;
    Screen->FormFocused(this, Control);
    // csFocusing guards against reentry: a nested change for the same control returns false. The
    // done step clears the flag on every exit.
    if (Control->ControlState().Contains(csFocusing)) return false;
    Control->SetControlState(Control->ControlState() + TControlState{csFocusing});
    auto done = [&] { Control->SetControlState(Control->ControlState() - TControlState{csFocusing}); };
    // The focus moved away meanwhile: stop.
    auto sendFocusMessage = [](HWND wnd, UINT msg) {
        const HWND focus = GetFocus();
        SendMessageW(wnd, msg, 0, 0);
        return GetFocus() == focus;
    };
    try {
        // Switching forms first deactivates the previously focused form, then activates this one.
        // Either step stops the change if it moves the focus.
        if (Screen->FocusedForm() != this) {
            if (TCustomForm *old = Screen->FocusedForm()) {
                Screen->SetFocusedForm(nullptr);
                if (old->WindowHandle() && !sendFocusMessage(old->WindowHandle(), CM_DEACTIVATE)) {
                    done();
                    return false;
                }
            }
            Screen->SetFocusedForm(this);
            if (!sendFocusMessage(Handle(), CM_ACTIVATE)) {
                done();
                return false;
            }
        }
        if (!FFocusedControl) FFocusedControl = this;
        if (FFocusedControl != Control) {
            // Sends CM_EXIT up from the old focused control until reaching an ancestor of the
            // target, then CM_ENTER down to the target. For example, moving from A in Panel1 to B
            // in Panel2 exits A, then Panel1, reaches the form, then enters Panel2, then B.
            while (FFocusedControl && !FFocusedControl->ContainsControl(Control)) {
                // An OnExit that moves the focus elsewhere ends this change.
                HWND focus = GetFocus();
                FFocusedControl->Perform(CM_EXIT);
                if (focus != GetFocus()) {
                    done();
                    return false;
                }
                FFocusedControl = FFocusedControl->Parent();
            }
            while (FFocusedControl != Control) {
                TWinControl *c = Control;
                while (c->Parent() != FFocusedControl) c = c->Parent();
                FFocusedControl = c;
                HWND focus = GetFocus();
                c->Perform(CM_ENTER);
                if (focus != GetFocus()) {
                    done();
                    return false;
                }
            }
            // Sent only after the whole walk has completed.
            Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
        }
    } catch (...) {
        done();
        throw;
    }
    done();
    return true;
}

void TCustomForm::SendCancelMode(TControl *Sender)
{
    // Only the active form's active control is told to cancel its modes.
    if (FActive && FActiveControl) FActiveControl->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(Sender));
}

bool TCustomForm::IsShortCut(TMessage &Message)
{
    bool handled = false;
    // OnShortCut gets the message first; the hook is asked only when it has not been handled.
    OnShortCut(Message, handled);
    if (!handled && FormShortCutHook) handled = FormShortCutHook(this, Message);
    return handled;
}

void TCustomForm::Activate() { OnActivate(this); }
void TCustomForm::Deactivate() { OnDeactivate(this); }
void TCustomForm::Paint() { OnPaint(this); }

void TCustomForm::PaintWindow(HDC DC)
{
    // Paints on the form's canvas bound to the given DC, calling Paint and so OnPaint.
    PaintOnCanvas(FCanvas, DC, [this] { Paint(); });
}

void TCustomForm::Dispatch(TMessage &Message)
{
    // Menu messages go first, and stop here if the menu has handled them.
    if (IsMenuMessage(Message.Msg) && DispatchMenuMessage(Message)) return;
    switch (Message.Msg) {
    case WM_PAINT:
        // A minimized form skips the custom paint flag.
        if (WindowHandle() && IsIconic(WindowHandle())) {
            TScrollingWinControl::Dispatch(Message);
            return;
        }
        // csCustomPaint is set only for the duration of the base dispatch, and cleared even if
        // painting throws.
        FControlState.Include(csCustomPaint);
        try {
            TScrollingWinControl::Dispatch(Message);
        } catch (...) {
            FControlState.Exclude(csCustomPaint);
            throw;
        }
        FControlState.Exclude(csCustomPaint);
        return;
    case WM_ACTIVATE:
        // Any activation other than WA_INACTIVE, whether by click or otherwise, counts as active.
        SetActive(LOWORD(Message.WParam) != WA_INACTIVE);
        return;
    case WM_CLOSE:
        // Close decides what happens, so the default handler is not reached here.
        Close();
        return;
    case WM_QUERYENDSESSION:
        // A result of 1 lets the session end; 0 refuses.
        Message.Result = CloseQuery() ? 1 : 0;
        return;
    case WM_SIZE:
        if (!ComponentState().Contains(csDesigning)) {
            // The state comes from the size type. For example, SIZE_MAXIMIZED gives wsMaximized,
            // while other types keep the current state. It is recorded after the base has handled
            // the size.
            TWindowState state = FWindowState;
            if (Message.WParam == SIZE_RESTORED)
                state = wsNormal;
            else if (Message.WParam == SIZE_MINIMIZED)
                state = wsMinimized;
            else if (Message.WParam == SIZE_MAXIMIZED)
                state = wsMaximized;
            TScrollingWinControl::Dispatch(Message);
            if (state != FWindowState || Message.WParam == SIZE_RESTORED || Message.WParam == SIZE_MINIMIZED ||
                Message.WParam == SIZE_MAXIMIZED)
                Resizing(state);
            return;
        }
        break;
    case WM_GETMINMAXINFO: {
        // The default limits are filled in first, then each positive constraint overrides one of
        // them; a value of 0 leaves that limit alone.
        DefaultHandler(Message);
        auto *mmi = reinterpret_cast<MINMAXINFO *>(Message.LParam);
        if (mmi) {
            TSizeConstraints *c = Constraints();
            if (c->MinWidth() > 0) mmi->ptMinTrackSize.x = c->MinWidth();
            if (c->MinHeight() > 0) mmi->ptMinTrackSize.y = c->MinHeight();
            if (c->MaxWidth() > 0) mmi->ptMaxTrackSize.x = c->MaxWidth();
            if (c->MaxHeight() > 0) mmi->ptMaxTrackSize.y = c->MaxHeight();
        }
        return;
    }
    case CM_SHOWINGCHANGED:
        ShowingChanged();
        return;
    case CM_ACTIVATE:
        // While reading, activation is only flagged, and AfterConstruction runs it later.
        if (!ComponentState().Contains(csReading))
            Activate();
        else
            FFormState.Include(fsActivated);
        return;
    case CM_DEACTIVATE:
        Deactivate();
        return;
    case CM_RELEASE:
        Free();
        return;
    case CM_DIALOGKEY:
        // Dialog keys are handled only while Alt is up; GetKeyState is negative while a key is
        // down.
        if (GetKeyState(VK_MENU) >= 0) {
            switch (Message.WParam) {
            case VK_TAB:
                if (GetKeyState(VK_CONTROL) >= 0) {
                    // Tab moves forward through the form's tab order, and Shift+Tab moves
                    // backward. Ctrl+Tab is left to the base.
                    SelectNext(FActiveControl, GetKeyState(VK_SHIFT) >= 0, true);
                    Message.Result = 1;
                    return;
                }
                break;
            case VK_LEFT:
            case VK_RIGHT:
            case VK_UP:
            case VK_DOWN:
                if (FActiveControl && FActiveControl->Parent()) {
                    // Arrow keys move among the siblings of the active control, with Right and
                    // Down going forward. Arrow keys never reach the base, even when nothing
                    // moves.
                    FActiveControl->Parent()->SelectNext(FActiveControl,
                                                         Message.WParam == VK_RIGHT || Message.WParam == VK_DOWN, false);
                    Message.Result = 1;
                }
                return;
            }
        }
        break;
    default:
        break;
    }
    TScrollingWinControl::Dispatch(Message);
}
