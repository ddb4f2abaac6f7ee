// The base of every skinned window: a normal framed, captioned top-level window for the system
// whose non-client area (frame, caption, icon, caption buttons) the program paints and hit-tests
// while IsNCSkinned holds, plus the window behaviour around it: task-bar icon, show and hide
// fades, docking at screen edges, kept sizes, its own modal loop, centring of system dialogs and
// the hint window of both programs.
//
// What is painted comes from the descendant's DrawNC (TSkinForm paints its skin item); while the
// skin is off every non-client message goes to the class library unchanged.
//
// Link the library fsforms.
#pragma once
#include "ControlSkin.h"
#include "Forms.h"
#include "Hints.h"
#include "SkinAnimators.h"
#include <vector>

class TBaseForm;
class TNCScrollBar;

VCL_ENUM(TAutoDockPos, dpNone, dpTop, dpLeft, dpRight, dpBottom)

// Registered for the published properties (TKeepingSizeType comes from the skin model).
extern const bool KeepingSizeNamesRegistered;

// Non-client widths in pixels, each measured from the window's outer edge. Setters notify only
// for a changed value; nothing is notified while UpdateCount is above 0.
class TNCMetrics : public TPersistent {
    VCL_CLASS(TNCMetrics, TPersistent)
public:
    static constexpr int DefaultCaptionHeight = 24;
    static constexpr int DefaultWidth = 4;

    TNCMetrics() = default;
    static void Publish(TClassPublisher &p);
    // From another TNCMetrics: OnChanging, all five values, OnChange.
    void Assign(TPersistent *Source) override;
    void BeginUpdate() { ++UpdateCount; }
    void EndUpdate() { --UpdateCount; }
    // The five defaults, notified as one change.
    void Reset();

    int Right() const { return FRight; }
    int CaptionHeight() const { return FCaptionHeight; }
    int Bottom() const { return FBottom; }
    int Top() const { return FTop; }
    int Left() const { return FLeft; }
    void SetRight(int Value) { SetValue(FRight, Value); }
    void SetCaptionHeight(int Value) { SetValue(FCaptionHeight, Value); }
    void SetBottom(int Value) { SetValue(FBottom, Value); }
    void SetTop(int Value) { SetValue(FTop, Value); }
    void SetLeft(int Value) { SetValue(FLeft, Value); }
    // The five values at once without any notification (the caller notifies).
    void SetAll(int Left, int Top, int Right, int Bottom, int CaptionHeight);

    int UpdateCount = 0;
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

private:
    void SetValue(int &Field, int Value);
    void Changing();
    void Changed();
    int FRight = DefaultWidth;
    int FCaptionHeight = DefaultCaptionHeight;
    int FBottom = DefaultWidth;
    int FTop = DefaultWidth;
    int FLeft = DefaultWidth;
};

// One caption button of a form. Bounds are window coordinates (origin at the window rectangle's
// top-left corner). Enabled, Visible, Hot and Pressed repaint the form's frame when they change.
class TCaptionButton : public TPersistent {
    VCL_CLASS(TCaptionButton, TPersistent)
public:
    explicit TCaptionButton(TBaseForm *AForm = nullptr);
    ~TCaptionButton() override;
    static void Publish(TClassPublisher &p);
    // From another button: bounds, command, hit code, OnClick, switches, skin parts and hint.
    void Assign(TPersistent *Source) override;

    TRect BoundsRect() const { return FBoundsRect; }
    // A Right below Left is a width, a Bottom below Top a height.
    void SetBoundsRect(const TRect &Value);
    bool Hot() const { return FHot; }
    void SetHot(bool Value);
    bool Pressed() const { return FPressed; }
    void SetPressed(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    String Hint() const { return FHint; }
    void SetHint(const String &Value) { FHint = Value; }
    // The button's own skin name; empty: the part of the form's skin item (FormPart).
    TSkinName SkinName() const { return SkinPart.GetSkinName(); }
    void SetSkinName(const TSkinName &Value);
    // The part the button paints: its own when its name resolves, else FormPart.
    TSkinItemPart *ResolvedPart() const;

    // OnClick when assigned.
    void Click();
    // Screen point inside the visible bounds (false when the window rectangle cannot be read).
    bool HitTest(int X, int Y) const;
    // FormPart := part Id of Item (none without an item), unless the button has its own skin name.
    void ApplyFormItem(TSkinItem *Item, int Id);
    // Visible and Enabled from FormPart: visible when its position is defined and it is visible,
    // enabled as it is; without a part invisible and disabled.
    void UpdateFromPart();
    // The own skin name resolved again (nothing without one).
    void RefreshOwnSkin();
    // Draws the button (with the hover fade when its part has states).
    void Paint(TCanvas *Canvas);
    // Stops a running hover fade.
    void StopFade();

    // Mouse routines used by the form (screen coordinates). True: the button took the message.
    bool MouseMove(int X, int Y, bool LeftDown);
    bool MouseDown(int X, int Y);
    bool MouseUp(int X, int Y, LPARAM LParam);
    void MouseLeave() { SetHot(false); }

    TBaseForm *Form;
    UINT SysCommand = 0;
    UINT HitCode = HTOBJECT;
    TNotifyEvent OnClick;
    TControlSkinPart SkinPart;
    TSkinItemPart *FormPart = nullptr;
    HICON IconCopy = nullptr;
    TSkinFadeAnimator *FadeAnimator = nullptr;
    // The system-menu icon: drawn as enabled, never hot or pressed, the form's icon without a part.
    bool IsSystemIcon = false;

private:
    void DrawButton(TCanvas *Canvas);
    void ApplyOwnPart();
    void Repaint();
    void FadeRepaint(TObject *Sender);
    void FrameRepaint(TObject *Sender);
    TRect FBoundsRect{0, 0, 20, 20};
    String FHint;
    bool FHot = false;
    bool FPressed = false;
    bool FEnabled = true;
    bool FVisible = true;
};

// ---- Layout as pure functions (hit testing and maximized geometry) ----------------------------

// One caption button as the hit test sees it.
struct TNCHitButton {
    TRect Bounds;          // window coordinates
    bool Visible = true;
    bool Enabled = true;
    UINT HitCode = HTOBJECT;
    bool SystemIcon = false;
};

struct TNCHitInput {
    TPoint Point;          // window coordinates
    int Width = 0, Height = 0;
    int Left = 4, Top = 4, Right = 4, Bottom = 4, CaptionHeight = 24;   // the form's NCMetrics
    TFormBorderStyle BorderStyle = bsSizeable;
    bool Maximized = false;
    // Buttons in test order; the system icon only for single and sizeable forms.
    std::vector<TNCHitButton> Buttons;
    // A windowless child that takes mouse events lies under the point (client area).
    bool ChildControl = false;
    LRESULT Platform = HTNOWHERE;   // what the system's handling answered
};

// The skinned form's WM_NCHITTEST: caption rows (Top up to, not including, CaptionHeight), a
// windowless child in them, the system's caption codes turned into HTCAPTION, caption buttons,
// then (sizeable forms that are not maximized) the borders, right and bottom inclusive.
LRESULT NCHitTestRule(const TNCHitInput &In);

// Maximized position (relative to the monitor) and size: the system's frame widths lie outside
// the work area, which may start anywhere on its monitor.
void MaximizedGeometry(const TRect &WorkArea, const TRect &MonitorRect, const TNCMetrics &System, POINT &Position,
                       POINT &Size);

// ---- Free routines ----------------------------------------------------------------------------

// Centres Window over Reference (without one: the monitor of the active form, else of the main
// form, else monitor 0) and keeps it inside the work area; no size, z-order or activation change.
void CenterWindowOver(HWND Reference, HWND Window);
// Moves Window so that (X, Y, Width x Height) lies inside the screen's work area.
void MoveIntoWorkArea(HWND Window, int X, int Y, int Height, int Width);
// Shell task-bar button of a window (ITaskbarList); failures are ignored.
void TaskbarTab(HWND Window, bool Add);

class TBaseForm : public TForm {
    VCL_CLASS(TBaseForm, TForm)
public:
    explicit TBaseForm(TComponent *AOwner = nullptr);
    ~TBaseForm() override;
    void AfterConstruction() override;

    using TNCPaintProc = void (TBaseForm::*)();

    // The window exists, is not minimized, and the skin is enabled and active.
    bool IsNCSkinned() const;
    // SetWindowPos without moving, sizing, z-order or activation change (plus SWP_FRAMECHANGED).
    void RefreshFrame(bool FrameChanged);
    // The client area and every child invalidated and erased (not the frame).
    void InvalidateAll();
    // The whole frame painted now on the window DC.
    void RepaintNonClient();
    // The frame painted on the window DC limited to UpdateRegion (0 or 1: everything).
    void PaintNCRegion(HRGN UpdateRegion, bool ExcludeClient, bool DoubleBuffered);
    // Window coordinates: origin at the window rectangle's top-left. A failing GetWindowRect
    // leaves the point unchanged (false).
    bool ScreenToWindow(TPoint &P) const;
    bool WindowToScreen(TPoint &P) const;
    bool WindowToClient(TPoint &P) const;
    // The client rectangle in window coordinates (without a window: from the frame widths).
    TRect GetClientRectInWindow() const;
    // Room kept free right of the caption text: 50 pixels when a minimize or maximize button
    // stands beside the close button, else 25.
    int CaptionTextReserve() const;
    // Border style sizeable or size-tool-window.
    bool IsSizeable() const;
    // One of the form's frame widths is below the system's (the system's frame would show).
    bool NCNarrowerThanSystem() const;
    // Client and window size kept for RestoreKeptSize.
    void SaveSizes();
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // Only the owner is disabled while the form is modal; restores everything on exceptions.
    int ShowModal() override;
    // Animate(Mode 0 none, 1 hide, 2 show and activate; Kind 0 blend, 1 slide; Direction 0 centre,
    // 1 left to right, 2 right to left, 3 top to bottom, 4 bottom to top).
    void Animate(int Mode, int Time, int Kind, int Direction);
    void DockSlide(bool Hide);
    void DetectDockEdge(int &X, int &Y);
    void ApplyDock();

    TNCMetrics *NCMetrics() const { return FNCMetrics; }
    void SetNCMetrics(TNCMetrics *Value) { FNCMetrics->Assign(Value); }
    TNCMetrics *SystemNCMetrics() const { return FSystemNCMetrics; }
    TCaptionButton *SysMenuIcon() const { return FSysMenuIcon; }
    TCaptionButton *CloseButton() const { return FCloseButton; }
    TCaptionButton *MinButton() const { return FMinButton; }
    TCaptionButton *MaxButton() const { return FMaxButton; }
    TCaptionButton *RestoreButton() const { return FRestoreButton; }
    TCaptionButton *CustomButton() const { return FCustomButton; }
    void SetSysMenuIcon(TCaptionButton *Value) { FSysMenuIcon->Assign(Value); }
    void SetCloseButton(TCaptionButton *Value) { FCloseButton->Assign(Value); }
    void SetMinButton(TCaptionButton *Value) { FMinButton->Assign(Value); }
    void SetMaxButton(TCaptionButton *Value) { FMaxButton->Assign(Value); }
    void SetRestoreButton(TCaptionButton *Value) { FRestoreButton->Assign(Value); }
    void SetCustomButton(TCaptionButton *Value) { FCustomButton->Assign(Value); }
    // The form's skinned non-client scroll bars (attached when the window is made).
    TNCScrollBar *NCScrollBar() const { return FNCScrollBar; }

    bool SkinEnabled() const { return FSkinEnabled; }
    void SetSkinEnabled(bool Value);
    bool SkinActive() const { return FSkinActive; }
    void SetSkinActive(bool Value);
    bool NCActive() const { return FNCActive; }
    bool TaskIcon() const { return FTaskIcon; }
    void SetTaskIcon(bool Value);
    bool ShowAnimate() const { return FShowAnimate; }
    void SetShowAnimate(bool Value) { FShowAnimate = Value; }
    int AnimateTime() const { return FAnimateTime; }
    void SetAnimateTime(int Value) { FAnimateTime = Value; }
    bool AutoDock() const { return FAutoDock; }
    void SetAutoDock(bool Value);
    TAutoDockPos DockPos() const { return FDockPos; }
    void SetDockPos(TAutoDockPos Value) { FDockPos = Value; }
    bool DockedHidden() const { return FDockedHidden; }
    int DockAnimateTime() const { return FDockAnimateTime; }
    void SetDockAnimateTime(int Value) { FDockAnimateTime = Value; }
    TKeepingSizeType KeepingSize() const { return FKeepingSize; }
    void SetKeepingSize(TKeepingSizeType Value) { FKeepingSize = Value; }
    bool SystemMenuOpen() const { return FSystemMenuOpen; }
    HWND LastCenteredDialog() const { return FLastCenteredDialog; }
    bool RedrawLocked() const { return FRedrawLocked; }

    // ShowModal re-points the window's owner to the popup parent.
    bool ModalOwner = true;
    TNotifyEvent OnBeforeDock;
    TNotifyEvent OnAfterDock;

    // The dock timer's id.
    static constexpr UINT_PTR DockTimerId = 101;
    // The system-menu point of Alt+Space and of a click on the icon (window coordinates).
    static constexpr int SystemMenuX = 12, SystemMenuY = 26;

    // Shows the system menu owned by Owner at a screen point (TrackPopupMenuEx, TPM_RIGHTBUTTON).
    void ShowSystemMenu(HWND Owner, int X, int Y);
    // Reads the system's frame widths for the current border style into SystemNCMetrics.
    void RecalcSystemMetrics();
    // The form's popup parent for ShowModal (0 for a form with a parent).
    HWND FindPopupParent();

protected:
    void Dispatch(TMessage &Message) override;
    void Loaded() override;
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void DestroyWindowHandle() override;
    void Resizing(TWindowState State) override;
    // Without a window the client area comes from the frame widths the window will get.
    TRect GetClientRect() const override;

    // Runs Proc with Canvas bound to the right DC: straight on Target, or through a memory bitmap
    // copied by MaskBlt so that the client area on screen is never touched.
    virtual void PaintNonClient(HDC Target, const TRect &Rect, TNCPaintProc Proc, bool DoubleBuffered,
                                bool ExcludeClient);
    virtual void PrepareNCDC(HDC DC, bool ExcludeClient) { (void)DC; (void)ExcludeClient; }
    virtual void AfterNCPaint(HDC DC, bool ExcludeClient) { (void)DC; (void)ExcludeClient; }
    // Paints the whole non-client look on Canvas in window coordinates.
    virtual void DrawNC() {}

    virtual void LoadSkin();
    // A new region the caller owns, or 0 for none.
    virtual HRGN GetWindowRegion() { return nullptr; }
    virtual void UpdateRegion(bool Repaint) { (void)Repaint; }
    virtual void AdjustNCCalcSize(TMessage &Message);
    virtual void LayoutCaptionButtons();
    virtual void RestoreKeptSize();
    virtual void UpdateCaptionButtons();

    bool InShowingChanged() const { return FInShowingChanged; }
    bool Animating() const { return FAnimating; }
    // Kept sizes stay as they are while above 0 (a skin being applied took them first).
    int FKeepSizesFrozen = 0;

private:
    friend class TCaptionButton;
    void WMNCHitTest(TMessage &Message);
    void WMNCMouseMove(TMessage &Message);
    void WMNCLButtonDown(TMessage &Message);
    void WMNCLButtonUp(TMessage &Message);
    void WMNCLButtonDblClk(TMessage &Message);
    void WMSysCommand(TMessage &Message);
    void WMInitMenuPopup(TMessage &Message);
    void WMUninitMenuPopup(TMessage &Message);
    void WMGetMinMaxInfo(TMessage &Message);
    void WMPrint(TMessage &Message);
    void WMShowWindow(TMessage &Message);
    void WMActivate(TMessage &Message);
    void WMTimer(TMessage &Message);
    void WMWindowPosChanging(TMessage &Message);
    void CMHintShow(TMessage &Message);
    // Runs the inherited handling with the visible style bit taken out (restored afterwards).
    void DispatchInvisible(TMessage &Message);
    void SetRedrawLock(bool On);
    void CaptionDrag();
    // Click plus the button's action (minimize, maximize, restore, close).
    void ClickSystemButton(TCaptionButton *Button);
    void NCMetricsChanging(TObject *Sender);
    void NCMetricsChanged(TObject *Sender);
    void StartDockTimer();
    void StopDockTimer();
    TRect MonitorRect();
    std::vector<TCaptionButton *> ButtonsInHitOrder() const;
    // Places the buttons for a window of that size; true when one moved.
    bool LayoutButtonsIn(int Width, int Height);

    int FSmallCaptionMetric = 0, FCaptionMetric = 0, FMenuMetric = 0, FDlgFrameX = 0, FDlgFrameY = 0,
        FFrameX = 0, FFrameY = 0;
    TNCMetrics *FNCMetrics;
    TNCMetrics *FPreviousSystemMetrics;
    TNCMetrics *FSystemNCMetrics;
    int FKeptClientWidth = 0, FKeptClientHeight = 0, FKeptWindowWidth = 0, FKeptWindowHeight = 0;
    bool FKeptClientValid = false;
    bool FTaskIcon = false;
    bool FSkinActive = false;
    bool FSkinEnabled = true;
    bool FWasActive = false;
    bool FNCActive = false;
    bool FRedrawLocked = false;
    bool FShowAnimate = true;
    HMENU FSystemMenuHandle = nullptr;
    HWND FLastCenteredDialog = nullptr;
    int FAnimateTime = 200;
    bool FAutoDock = false;
    UINT_PTR FDockTimer = 0;
    TAutoDockPos FDockPos = dpNone;
    bool FDockedHidden = false;
    int FDockAnimateTime = 250;
    bool FMouseSeen = false;
    bool FMovingOrSizing = false;
    bool FDockBusy = false;
    bool FInShowingChanged = false;
    TKeepingSizeType FKeepingSize = kstUndefine;
    bool FSystemMenuOpen = false;
    DWORD FSystemMenuTick = 0;
    TNCScrollBar *FNCScrollBar = nullptr;
    TCaptionButton *FSysMenuIcon;
    TCaptionButton *FCloseButton;
    TCaptionButton *FMinButton;
    TCaptionButton *FMaxButton;
    TCaptionButton *FRestoreButton;
    TCaptionButton *FCustomButton;
    bool FAnimating = false;          // AnimateWindow runs (its WM_SHOWWINDOW goes to the platform)
    bool FEnteredSizeMove = false;    // the system's move or size loop started
    bool FPaintingCopy = false;       // WM_PRINT is painting a copy of the window
};

// The hint window of both programs: kept on the desktop, faded or slid in (through the
// AnimateWindow seam) unless shown again within 250 ms or longer than 99 characters; non-client
// clicks hide it, non-client moves do not.
class TFSHintWindow : public THintWindow {
    VCL_CLASS(TFSHintWindow, THintWindow)
public:
    explicit TFSHintWindow(TComponent *AOwner = nullptr);
    void ActivateHint(const TRect &Rect, const String &Hint) override;
    bool IsHintMsg(const MSG &Msg) override;
    bool Activating() const { return FActivating; }
    DWORD LastActive() const { return FLastActive; }
    // Flags of the last show animation (0: shown without one).
    DWORD LastAnimation() const { return FLastAnimation; }

protected:
    void Dispatch(TMessage &Message) override;

private:
    bool FActivating = false;
    DWORD FLastActive = 0;
    bool FEverActive = false;
    DWORD FLastAnimation = 0;
};
