// Scrolling controls and forms: top-level windows with a border, caption and icon, focus and
// keyboard handling for their controls, modal showing, closing, and their designed data.
#pragma once
#include "Controls.h"
#include <concepts>

VCL_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized)
VCL_ENUM(TFormStyle, fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop)
VCL_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
         poMainFormCenter, poOwnerFormCenter)
VCL_ENUM(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp)
using TBorderIcons = TSet<TBorderIcon>;
VCL_ENUM(TCloseAction, caNone, caHide, caFree, caMinimize)
enum TFormStateFlag { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateFlag>;

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = IDOK, mrCancel = IDCANCEL, mrAbort = IDABORT, mrRetry = IDRETRY,
                       mrIgnore = IDIGNORE, mrYes = IDYES, mrNo = IDNO, mrClose = 8, mrHelp = 9, mrTryAgain = 10,
                       mrContinue = 11, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14;

using TCloseEvent = TMethod<void(TObject *Sender, TCloseAction &Action)>;
using TCloseQueryEvent = TMethod<void(TObject *Sender, bool &CanClose)>;
using TShortCutEvent = TMethod<void(TMessage &Msg, bool &Handled)>;

class TCustomForm;
class TMonitor;
class TMainMenu;

// Reads a form's designed data: every class level of Instance below RootAncestor, in order from the
// top; false when no level has data. Set by the form reader at unit start.
using TInitInheritedComponentFunc = bool (*)(TComponent *Instance, TClass RootAncestor);
extern TInitInheritedComponentFunc InitInheritedComponentHook;
// The menus and action lists of a form take a shortcut key message; set by the menu unit.
extern bool (*FormShortCutHook)(TCustomForm *Form, TMessage &Message);

// A scroll bar of a scrolling control, kept for form data.
class TControlScrollBar : public TPersistent {
    VCL_CLASS(TControlScrollBar, TPersistent)
public:
    static void Publish(TClassPublisher &p);
    void Assign(TPersistent *Source) override;
    int Range() const { return FRange; }
    void SetRange(int v) { FRange = v; }
    int Position() const { return FPosition; }
    void SetPosition(int v) { FPosition = v; }
    int Increment() const { return FIncrement; }
    void SetIncrement(int v) { FIncrement = v; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }

private:
    int FRange = 0, FPosition = 0, FIncrement = 8;
    bool FVisible = true;
};

class TScrollingWinControl : public TWinControl {
    VCL_CLASS(TScrollingWinControl, TWinControl)
public:
    explicit TScrollingWinControl(TComponent *AOwner = nullptr);
    ~TScrollingWinControl() override;
    static void Publish(TClassPublisher &p);
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool Value) { FAutoScroll = Value; }
    TControlScrollBar *HorzScrollBar() const { return FHorzScrollBar; }
    void SetHorzScrollBar(TControlScrollBar *v) { FHorzScrollBar->Assign(v); }
    TControlScrollBar *VertScrollBar() const { return FVertScrollBar; }
    void SetVertScrollBar(TControlScrollBar *v) { FVertScrollBar->Assign(v); }

private:
    TControlScrollBar *FHorzScrollBar;
    TControlScrollBar *FVertScrollBar;
    bool FAutoScroll = false;
};

class TScrollBox : public TScrollingWinControl {
    VCL_CLASS(TScrollBox, TScrollingWinControl)
public:
    explicit TScrollBox(TComponent *AOwner = nullptr);
};

// A top-level window with its controls. Make forms with Create<TMyForm>(owner), which reads the
// form's designed data (InitInheritedComponentHook; EResNotFound "Resource %s not found" when there
// is none), or with CreateNew<TMyForm>(owner), which does not.
class TCustomForm : public TScrollingWinControl {
    VCL_CLASS(TCustomForm, TScrollingWinControl)
public:
    explicit TCustomForm(TComponent *AOwner = nullptr);
    ~TCustomForm() override;
    // OnCreate (unless OldCreateOrder ran it while reading) and a pending activation.
    void AfterConstruction() override;
    // OnDestroy (unless OldCreateOrder), hides the form and leaves the screen's lists.
    void BeforeDestruction() override;
    static void Publish(TClassPublisher &p);

    // Reads the designed data once (Create<T> calls it before AfterConstruction; a form made by
    // class reference reads it in AfterConstruction). Raises EResNotFound when there is none.
    void InitFormData();
    bool FormDataRead() const { return FFormDataRead; }
    void SkipFormData() { FFormDataRead = true; }

    void SetVisible(bool Value) override;
    void Show();
    void Hide() { SetVisible(false); }
    // Asks CloseQuery, runs OnClose and then hides, frees (Release) or minimizes; closing the
    // application's main form ends the application. A modal form just gets mrCancel.
    void Close();
    virtual bool CloseQuery();
    // Frees the form once the messages already queued for it are handled.
    void Release();
    // Shows the form and handles messages until ModalResult is set; every other window of the
    // application is disabled meanwhile. Raises EInvalidOperation "Cannot make a visible window
    // modal" for a visible, disabled or modal form.
    virtual int ShowModal();
    // A modal form's non-zero ModalResult asks to close: CloseQuery and OnClose may refuse (result
    // back to 0) or free the form (caFree).
    virtual void CloseModal();
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }

    bool Active() const { return FActive; }
    TWinControl *ActiveControl() const { return FActiveControl; }
    // Raises EInvalidOperation "Cannot focus a disabled or invisible window" for a control that
    // cannot take the focus.
    void SetActiveControl(TWinControl *Control);
    void FocusControl(TWinControl *Control);
    void DefocusControl(TWinControl *Control, bool Removing);
    // Called when a control of the form got the focus: CM_ACTIVATE/CM_DEACTIVATE between forms,
    // CM_EXIT / CM_ENTER along the way, then the form broadcasts CM_FOCUSCHANGED (lParam: Control).
    virtual bool SetFocusedControl(TWinControl *Control);
    void SetFocus() override;
    bool CanFocus() const override { return Visible() && Enabled(); }
    void SendCancelMode(TControl *Sender);
    // OnShortCut, then the menus and action lists (FormShortCutHook).
    virtual bool IsShortCut(TMessage &Message);
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool Value) { FKeyPreview = Value; }

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons Value);
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState Value);
    TFormStyle FormStyle() const { return FFormStyle; }
    // Switching stay-on-top on or off keeps the window.
    void SetFormStyle(TFormStyle Value);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }
    TIcon *Icon() const { return FIcon; }
    void SetIcon(TIcon *Value) { FIcon->Assign(Value); }
    // Layered window: the alpha value and/or the colour key (SetLayeredWindowAttributes).
    bool AlphaBlend() const { return FAlphaBlend; }
    void SetAlphaBlend(bool Value);
    int AlphaBlendValue() const { return FAlphaBlendValue; }
    void SetAlphaBlendValue(int Value);
    bool TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(bool Value);
    TColor TransparentColorValue() const { return FTransparentColorValue; }
    void SetTransparentColorValue(TColor Value);
    TPopupMode PopupMode() const { return FPopupMode; }
    void SetPopupMode(TPopupMode Value);
    TCustomForm *PopupParent() const { return FPopupParent; }
    void SetPopupParent(TCustomForm *Value);
    int SnapBuffer() const { return FSnapBuffer; }
    void SetSnapBuffer(int Value) { FSnapBuffer = Value; }
    bool ScreenSnap() const { return FScreenSnap; }
    void SetScreenSnap(bool Value) { FScreenSnap = Value; }
    TMonitor *Monitor();
    // The form's icon, else the application's, else the system's application icon.
    HICON GetIconHandle();
    TFormState FormState() const { return FFormState; }
    // The resolution the form was designed at; TextHeight the designed height of its font's "0".
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int Value);
    int TextHeight() const;
    void SetTextHeight(int Value) { FTextHeight = Value; }
    bool Scaled() const { return FScaled; }
    void SetScaled(bool Value) { FScaled = Value; }
    bool OldCreateOrder() const { return FOldCreateOrder; }
    void SetOldCreateOrder(bool Value) { FOldCreateOrder = Value; }
    // While the form is loaded the client size is kept and applied when loading ends.
    int ClientWidth() const { return TControl::ClientWidth(); }
    void SetClientWidth(int Value);
    int ClientHeight() const { return TControl::ClientHeight(); }
    void SetClientHeight(int Value);
    TCanvas *Canvas() const { return FCanvas; }
    // The menu bar (Menus.cpp): shown in the window, its shortcuts asked by IsShortCut.
    TMainMenu *Menu() const { return FMenu; }
    void SetMenu(TMainMenu *Value);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TShortCutEvent OnShortCut;

protected:
    friend class TApplication;
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void Dispatch(TMessage &Message) override;
    void PaintWindow(HDC DC) override;
    void Loaded() override;
    // Reads with alignment held back; a form designed at another resolution is scaled to the
    // screen's (font, children, client size) when Scaled; the client size read is applied last.
    void ReadState(TReader &Reader) override;
    void Notification(TComponent *AComponent, TOperation Operation) override;
    void VisibleChanging() override;
    bool HasMenuBar() const override { return FMenu != nullptr; }
    // Takes the menu bar off the window first, so that the window does not destroy it.
    void DestroyWindowHandle() override;

    // The designed data: the reader hook for every class level below TForm.
    virtual bool LoadFormData();
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction &Action);
    virtual void Activate();
    virtual void Deactivate();
    virtual void Paint();
    // The window state changed (WM_SIZE).
    virtual void Resizing(TWindowState State);
    // The windows ShowModal disables while the form is modal (default: every other visible,
    // enabled window of the thread); the loop enables them again when it ends.
    virtual void DisableModalWindows(HWND Except, std::vector<HWND> &Disabled);
    void SetActive(bool Value);
    void SetWindowFocus();

    // fsModal, fsShowing, ... (a form's own modal loop marks itself).
    TFormState FFormState;

private:
    void ShowingChanged();
    void UpdateLayeredAttributes();
    void IconChanged(TObject *Sender);
    void ApplyStayOnTop();
    HWND PopupOwnerWindow();

    TIcon *FIcon;
    TControlCanvas *FCanvas;
    TMainMenu *FMenu = nullptr;
    TWinControl *FActiveControl = nullptr;
    TWinControl *FFocusedControl = nullptr;
    TCustomForm *FPopupParent = nullptr;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
    TWindowState FWindowState = wsNormal;
    TFormStyle FFormStyle = fsNormal;
    TPosition FPosition = poDesigned;
    TPopupMode FPopupMode = pmNone;
    TModalResult FModalResult = mrNone;
    TColor FTransparentColorValue = 0;
    int FAlphaBlendValue = 255;
    int FSnapBuffer = 10;
    int FPixelsPerInch;
    int FTextHeight = 0;
    int FClientWidth = 0, FClientHeight = 0;
    int FFocusCount = 0;
    bool FActive = false;
    bool FKeyPreview = false;
    bool FAlphaBlend = false;
    bool FTransparentColor = false;
    bool FScreenSnap = false;
    bool FScaled = true;
    bool FOldCreateOrder = false;
    bool FFormDataRead = false;
};

class TForm : public TCustomForm {
    VCL_CLASS(TForm, TCustomForm)
public:
    explicit TForm(TComponent *AOwner = nullptr) : TCustomForm(AOwner) {}
};

// Constructs a form, reads its designed data, then runs AfterConstruction. A form that fails is
// deleted and the exception passes on.
template <class T, class... Args>
    requires std::derived_from<T, TCustomForm>
T *Create(Args &&...args)
{
    T *obj = new T(std::forward<Args>(args)...);
    try {
        obj->InitFormData();
        obj->AfterConstruction();
    } catch (...) {
        delete obj;
        throw;
    }
    return obj;
}

// Constructs a form without designed data.
template <class T, class... Args>
    requires std::derived_from<T, TCustomForm>
T *CreateNew(Args &&...args)
{
    T *obj = new T(std::forward<Args>(args)...);
    try {
        obj->SkipFormData();
        obj->AfterConstruction();
    } catch (...) {
        delete obj;
        throw;
    }
    return obj;
}

template <class T>
void TApplication::CreateForm(T *&Reference)
{
    Reference = nullptr;
    T *form = Create<T>(this);
    Reference = form;
    if (auto *f = dynamic_cast<TCustomForm *>(form); f && !MainForm()) {
        f->HandleNeeded();
        SetMainForm(f);
    }
}

// The screen and the mouse belong with the forms.
#include "Screen.h"
