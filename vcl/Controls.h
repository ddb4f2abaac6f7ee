// Controls: windowless controls (TControl, TGraphicControl) painted and fed input by their parent,
// and windowed controls (TWinControl, TCustomControl) owning a window made on first use of Handle.
//
// Messages reach a control through its replaceable WindowProc (default WndProc). WndProc does the
// common work (mouse capture and clicks, focus bookkeeping, routing mouse messages to windowless
// children) and hands the message to Dispatch, the per-class message handlers; a descendant adds
// handlers by overriding Dispatch and calls inherited::Dispatch for "the class library's handling".
// What nobody handles ends in DefaultHandler: the window's original class procedure (DefWindowProc,
// or a system class's procedure for a control made with CreateSubClass).
#pragma once
#include "AppCore.h"
#include "Components.h"
#include "DragTypes.h"
#include "Graphics.h"
#include "Messages.h"
#include <functional>
#include <vector>

VCL_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom)
VCL_ENUM(TAnchorKind, akLeft, akTop, akRight, akBottom)
using TAnchors = TSet<TAnchorKind>;
VCL_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)
VCL_ENUM(TVerticalAlignment, taAlignTop, taAlignBottom, taVerticalCenter)
VCL_ENUM(TBiDiMode, bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly)
VCL_ENUM(TMouseButton, mbLeft, mbRight, mbMiddle)
// Forms use every value; a control's border uses bsNone and bsSingle.
VCL_ENUM(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin)
using TBorderStyle = TFormBorderStyle;

enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateFlag>;

enum TControlStyleFlag {
    csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption, csOpaque,
    csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable, csNoStdEvents,
    csDisplayDragImage, csReflector, csActionClient, csMenuEvents, csNeedsBorderPaint, csParentBackground,
    csPannable, csAlignWithMargins, csGestures, csPaintBlackOpaqueOnGlass, csOverrideStylePaint
};
using TControlStyle = TSet<TControlStyleFlag>;

enum TControlStateFlag {
    csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating, csPaintCopy,
    csCustomPaint, csDestroyingHandle, csDocking, csDesignerHide, csPanning, csRecreating, csAligning,
    csGlassPaint, csPrintClient
};
using TControlState = TSet<TControlStateFlag>;

// Which bounds a reader set (scaled by ChangeScale while loading).
enum TScalingFlag { sfLeft, sfTop, sfWidth, sfHeight, sfFont, sfDesignSize };
using TScalingFlags = TSet<TScalingFlag>;

// Cursor indexes of the screen's cursor table (Screen->Cursors); published with the crXxx names.
using TCursor = int;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                  crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
                  crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16,
                  crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21,
                  crSizeAll = -22, crSize = -22;
// Registers the crXxx names as the integer map "TCursor" (once).
void RegisterCursorIdents();

class TControl;
class TWinControl;
class TCustomForm;

using TWndMethod = TMethod<void(TMessage &Message)>;
using TMouseEvent = TMethod<void(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TMethod<void(TObject *Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = TMethod<void(TObject *Sender, WORD &Key, TShiftState Shift)>;
using TKeyPressEvent = TMethod<void(TObject *Sender, wchar_t &Key)>;
using TContextPopupEvent = TMethod<void(TObject *Sender, TPoint MousePos, bool &Handled)>;
using TCanResizeEvent = TMethod<void(TObject *Sender, int &NewWidth, int &NewHeight, bool &Resize)>;
using TConstrainedResizeEvent =
    TMethod<void(TObject *Sender, int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight)>;

// Shift state from a mouse message's key flags / from the keyboard now.
TShiftState KeysToShiftState(WPARAM Keys);
TShiftState KeyboardStateToShiftState();
// Shift state of a key message's key data (the Alt bit of lParam plus the keyboard's Shift and Ctrl).
TShiftState KeyDataToShiftState(LPARAM KeyData);

// What a control asks of its window: styles, position, owner/parent and window class.
struct TCreateParams {
    String Caption;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
    void *Param = nullptr;
    WNDCLASSW WindowClass{};
    String WinClassName;
};

// Handed to a control with CM_HINTSHOW (lParam): it may change any field; a non-zero answer
// shows no hint. CursorRect is in the control's client coordinates: the hint stays while the
// mouse stays inside it.
struct THintInfo {
    TControl *HintControl = nullptr;
    TClass HintWindowClass = nullptr;
    TPoint HintPos;           // screen position of the hint window's top-left corner
    int HintMaxWidth = 0;
    TColor HintColor = clInfoBk;
    TRect CursorRect;
    TPoint CursorPos;         // client coordinates of HintControl
    int ReshowTimeout = 0;
    int HideTimeout = 0;
    String HintStr;
    void *HintData = nullptr;
};

// Column captions of a report list, reachable without knowing the list's class.
class IColumnCaptions {
public:
    virtual int ColumnCaptionCount() const = 0;
    virtual String ColumnCaption(int Index) const = 0;
    virtual void SetColumnCaption(int Index, const String &Caption) = 0;

protected:
    ~IColumnCaptions() = default;
};

// Minimum and maximum size of a control (0: no limit).
class TSizeConstraints : public TPersistent {
    VCL_CLASS(TSizeConstraints, TPersistent)
public:
    explicit TSizeConstraints(TControl *Control = nullptr) : FControl(Control) {}
    static void Publish(TClassPublisher &p);
    void Assign(TPersistent *Source) override;
    int MinWidth() const { return FMinWidth; }
    int MinHeight() const { return FMinHeight; }
    int MaxWidth() const { return FMaxWidth; }
    int MaxHeight() const { return FMaxHeight; }
    void SetMinWidth(int v);
    void SetMinHeight(int v);
    void SetMaxWidth(int v);
    void SetMaxHeight(int v);
    TControl *Control() const { return FControl; }
    TNotifyEvent OnChange;

protected:
    virtual void Change();
    TPersistent *GetOwner() const override;

private:
    TControl *FControl;
    int FMinWidth = 0, FMinHeight = 0, FMaxWidth = 0, FMaxHeight = 0;
};

// Inner space of a windowed control that alignment keeps free.
class TPadding : public TPersistent {
    VCL_CLASS(TPadding, TPersistent)
public:
    explicit TPadding(TControl *Control = nullptr) : FControl(Control) {}
    static void Publish(TClassPublisher &p);
    void Assign(TPersistent *Source) override;
    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Right() const { return FRight; }
    int Bottom() const { return FBottom; }
    void SetLeft(int v) { SetMargin(FLeft, v); }
    void SetTop(int v) { SetMargin(FTop, v); }
    void SetRight(int v) { SetMargin(FRight, v); }
    void SetBottom(int v) { SetMargin(FBottom, v); }
    void SetBounds(int ALeft, int ATop, int ARight, int ABottom);
    TNotifyEvent OnChange;

protected:
    TPersistent *GetOwner() const override;

private:
    void SetMargin(int &field, int v);
    TControl *FControl;
    int FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
};

// A canvas on a control's window (or on its parent's, for a windowless control), made on first use.
class TControlCanvas : public TCanvas {
    VCL_CLASS(TControlCanvas, TCanvas)
public:
    TControlCanvas() = default;
    ~TControlCanvas() override;
    TControl *Control() const { return FControl; }
    void SetControl(TControl *Value);
    // Releases a device context the canvas took itself (nothing for one bound from outside).
    void FreeHandle();

protected:
    void CreateHandle() override;

private:
    TControl *FControl = nullptr;
    HDC FDeviceContext = nullptr;
    HWND FWindowHandle = nullptr;
};

class TControl : public TComponent {
    VCL_CLASS(TControl, TComponent)
public:
    explicit TControl(TComponent *AOwner = nullptr);
    ~TControl() override;
    // Leaves the parent while the control is still whole.
    void BeforeDestruction() override;
    static void Publish(TClassPublisher &p);

    TWinControl *Parent() const { return FParent; }
    // Raises EInvalidOperation when the new parent is the control itself or one of its children.
    virtual void SetParent(TWinControl *AParent);
    bool HasParent() const override { return true; }
    TComponent *GetParentComponent() const override;
    void SetParentComponent(TComponent *Value) override;

    // The control's text: Caption and Text are the same value (read from the window when there is
    // one). A change performs CM_TEXTCHANGED.
    String Caption() const { return GetText(); }
    void SetCaption(const String &Value) { SetText(Value); }
    String Text() const { return GetText(); }
    void SetText(const String &Value);
    int GetTextLen() const { return (int)GetText().size(); }

    // The font is owned; setting it copies the given font. A change performs CM_FONTCHANGED.
    TFont *Font() const { return FFont; }
    void SetFont(TFont *Value);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);

    String Hint() const { return FHint; }
    void SetHint(const String &Value) { FHint = Value; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool Value);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    // The pop-up menu (a TPopupMenu); shown on WM_CONTEXTMENU through ContextPopupHook.
    TComponent *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TComponent *Value);

    TBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TBiDiMode Value);
    bool ParentBiDiMode() const { return FParentBiDiMode; }
    void SetParentBiDiMode(bool Value);
    bool UseRightToLeftAlignment() const { return FBiDiMode == bdRightToLeft; }
    bool UseRightToLeftReading() const { return FBiDiMode != bdLeftToRight; }
    bool UseRightToLeftScrollBar() const;
    // DrawText flags for the reading order and alignment the control's BiDiMode asks for: adds
    // DT_RTLREADING, and swaps DT_LEFT/DT_RIGHT when the alignment is mirrored.
    UINT DrawTextBiDiModeFlags(UINT Flags) const;
    UINT DrawTextBiDiModeFlagsReadingOnly() const;

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    void Show();
    void Hide() { SetVisible(false); }
    // Visible and every parent showing (a windowed control answers its own state).
    virtual bool Showing() const;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);

    int Left() const { return FLeft; }
    void SetLeft(int Value);
    int Top() const { return FTop; }
    void SetTop(int Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    // CanResize and the constraints may change the size first.
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return TRect(FLeft, FTop, FLeft + FWidth, FTop + FHeight); }
    void SetBoundsRect(const TRect &R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
    // Client area in client coordinates (a windowless control: its bounds at (0, 0)).
    TRect ClientRect() const { return GetClientRect(); }
    int ClientWidth() const { return ClientRect().Right; }
    void SetClientWidth(int Value);
    int ClientHeight() const { return ClientRect().Bottom; }
    void SetClientHeight(int Value);
    // Screen position of the client area's top-left corner (needs the parent's window).
    virtual TPoint ClientOrigin() const;
    TPoint ClientToScreen(const TPoint &P) const;
    TPoint ScreenToClient(const TPoint &P) const;
    TPoint ClientToParent(const TPoint &P, TWinControl *AParent = nullptr) const;
    TPoint ParentToClient(const TPoint &P, TWinControl *AParent = nullptr) const;

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value);
    TSizeConstraints *Constraints() const { return FConstraints; }
    void SetConstraints(TSizeConstraints *Value) { FConstraints->Assign(Value); }
    bool AutoSize() const { return FAutoSize; }
    virtual void SetAutoSize(bool Value);
    // Multiplies position, size and font by M / D (ScaleBy: the control and its children).
    void ScaleBy(int M, int D);
    TScalingFlags ScalingFlags() const { return FScalingFlags; }
    void SetScalingFlags(TScalingFlags Value) { FScalingFlags = Value; }

    TControlStyle ControlStyle() const { return FControlStyle; }
    void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }
    TControlState ControlState() const { return FControlState; }
    void SetControlState(TControlState Value) { FControlState = Value; }

    // The mouse is over the control (kept from CM_MOUSEENTER / CM_MOUSELEAVE).
    bool MouseInClient() const { return FMouseInClient; }
    bool MouseCapture() const;
    void SetMouseCapture(bool Value);

    // Invalidates the control's area (its window, or its rectangle on the parent's window).
    virtual void Invalidate();
    // Paints pending invalid areas now.
    virtual void Update();
    // Invalidate and Update (an opaque windowless control paints itself at once).
    virtual void Repaint();
    void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();

    // The replaceable message handler (default: WndProc). Perform runs it synchronously, with or
    // without a window, and returns the message's result.
    TWndMethod WindowProc;
    LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);

    // ---- Drag and drop (DragDrop.cpp) ----
    // dmAutomatic: a left press starts a drag once the mouse moved Mouse->DragThreshold pixels.
    TDragMode DragMode() const { return FDragMode; }
    void SetDragMode(TDragMode Value) { FDragMode = Value; }
    // The cursor over a target that accepts (crNoDrop over the others).
    TCursor DragCursor() const { return FDragCursor; }
    void SetDragCursor(TCursor Value) { FDragCursor = Value; }
    TDragKind DragKind() const { return FDragKind; }
    void SetDragKind(TDragKind Value) { FDragKind = Value; }
    // Starts dragging this control: at once, or after the mouse moved Threshold pixels (-1:
    // Mouse->DragThreshold) with the left button held. Nothing while a drag runs.
    void BeginDrag(bool Immediate, int Threshold = -1);
    // Ends this control's drag: dropped on the current target when Drop and it accepts, else cancelled.
    void EndDrag(bool Drop);
    bool Dragging() const;
    // A drop on this control (OnDragDrop).
    virtual void DragDrop(TObject *Source, int X, int Y);
    // The image list whose drag image follows the mouse while this control is dragged, or nullptr.
    virtual TDragImageList *GetDragImages() { return nullptr; }

    // ---- Actions (ActnList.cpp) ----
    // The action the control follows (caption, enabled, hint, visible; a click executes it).
    TBasicAction *Action() const;
    void SetAction(TBasicAction *Value);

    TDragDropEvent OnDragDrop;
    TDragOverEvent OnDragOver;
    TStartDragEvent OnStartDrag;
    TEndDragEvent OnEndDrag;
    TStartDockEvent OnStartDock;
    TEndDragEvent OnEndDock;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnResize;
    TCanResizeEvent OnCanResize;
    TConstrainedResizeEvent OnConstrainedResize;
    TContextPopupEvent OnContextPopup;

protected:
    friend class TWinControl;
    friend class TControlCanvas;
    friend class TApplication;

    virtual void WndProc(TMessage &Message);
    // The per-class message handlers; unknown messages go to DefaultHandler.
    virtual void Dispatch(TMessage &Message);
    // Messages nobody handled: without a window, text messages keep the text and others answer 0.
    virtual void DefaultHandler(TMessage &Message);
    void Loaded() override;
    void Notification(TComponent *AComponent, TOperation Operation) override;
    // Takes the reader's parent, reads, then takes colour, font, hints and reading order from it.
    void ReadState(TReader &Reader) override;

    virtual String GetText() const;
    virtual TRect GetClientRect() const;
    virtual void SetClientSize(int W, int H);
    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void DoContextPopup(TPoint MousePos, bool &Handled);
    virtual void Resize();
    virtual bool CanResize(int &NewWidth, int &NewHeight);
    virtual void ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight);
    virtual bool CanAutoSize(int &NewWidth, int &NewHeight);
    virtual void AdjustSize();
    virtual void RequestAlign();
    virtual void ChangeScale(int M, int D);
    // Called before Visible changes (forms refuse some changes here).
    virtual void VisibleChanging() {}
    virtual void UpdateAnchorRules();
    virtual HDC GetDeviceContext(HWND &WindowHandle);
    void InvalidateControl(bool IsVisible, bool IsOpaque);
    void FontChanged(TObject *Sender);
    bool CheckNewSize(int &NewWidth, int &NewHeight);

    // Drag and drop (DragDrop.cpp): OnStartDrag may supply the drag object; OnEndDrag gets the
    // target (nullptr when cancelled); OnDragOver sets Accept (false without a handler).
    virtual void DoStartDrag(TDragObject *&DragObject);
    virtual void DoEndDrag(TObject *Target, int X, int Y);
    virtual void DragOver(TObject *Source, int X, int Y, TDragState State, bool &Accept);
    virtual void DragCanceled() {}
    // CM_DRAG: wParam a TDragMessage, lParam the TDragRec; the answer of enter and move is Accept.
    virtual void DoDragMsg(TMessage &Message);
    // The linked action changed (CheckDefaults: only take what is still at its default).
    virtual void ActionChange(TObject *Sender, bool CheckDefaults);
    // The class of the link SetAction makes (a TControlActionLink or a descendant).
    virtual TClass GetActionLinkClass() const;
    friend class TListActionLink;
    TControlActionLink *ActionLink() const { return FActionLink; }
    // The drag, docking and action members of the published list (DragDrop.cpp).
    static void PublishDragAndAction(TClassPublisher &p);
    friend class TBaseDragControlObject;
    friend struct TDragManager;

    TScalingFlags FScalingFlags;
    TControlStyle FControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    TControlState FControlState;
    bool FVisible = true;
    bool FAnchorMove = false;

private:
    void DoMouseDown(TMessage &Message, TMouseButton Button, TShiftState Shift);
    void DoMouseUp(TMessage &Message, TMouseButton Button);
    void SendCancelMode();
    void HandleMouseEnterLeave(TMessage &Message, bool Enter);
    void DoConstraints(int &NewWidth, int &NewHeight);

    TControlActionLink *FActionLink = nullptr;
    TDragMode FDragMode = dmManual;
    TDragKind FDragKind = dkDrag;
    TCursor FDragCursor = crDrag;
    TWinControl *FParent = nullptr;
    String FText;
    String FHint;
    TFont *FFont;
    TSizeConstraints *FConstraints;
    TComponent *FPopupMenu = nullptr;
    TColor FColor = clWindow;
    TCursor FCursor = crDefault;
    TAlign FAlign = alNone;
    TAnchors FAnchors{akLeft, akTop};
    TPoint FAnchorRules;
    TPoint FOriginalParentSize;
    TBiDiMode FBiDiMode = bdLeftToRight;
    bool FEnabled = true;
    bool FParentFont = true;
    bool FParentColor = true;
    bool FShowHint = false;
    bool FParentShowHint = true;
    bool FParentBiDiMode = true;
    bool FAutoSize = false;
    bool FMouseInClient = false;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
};

// A windowless control with a canvas: override Paint.
class TGraphicControl : public TControl {
    VCL_CLASS(TGraphicControl, TControl)
public:
    explicit TGraphicControl(TComponent *AOwner = nullptr);
    ~TGraphicControl() override;
    TCanvas *Canvas() const { return FCanvas; }

protected:
    void Dispatch(TMessage &Message) override;
    virtual void Paint() {}

private:
    TControlCanvas *FCanvas;
};

// A foreign window (a list view's header, an in-place editor, any plain window) whose messages are
// routed to a method through a window property and the controls' window procedure; the method
// passes what it does not handle on with DefaultHandler. No executable code is generated.
class TWindowSubclass {
public:
    TWindowSubclass() = default;
    ~TWindowSubclass();
    TWindowSubclass(const TWindowSubclass &) = delete;
    TWindowSubclass &operator=(const TWindowSubclass &) = delete;

    // False (nothing changed) for no window, a window of a control of ours (replace its
    // control's WindowProc instead) or a window that is subclassed like this already.
    bool Attach(HWND Wnd, const TWndMethod &Method);
    // Gives the window its original procedure back (when no one subclassed it after us; else our
    // link stays and passes every message on).
    void Detach();
    HWND Handle() const;
    bool Attached() const { return FLink != nullptr; }
    // The original window procedure.
    void DefaultHandler(TMessage &Message);
    LRESULT CallDefault(UINT Msg, WPARAM WParam, LPARAM LParam);

    struct TLink;

private:
    TLink *FLink = nullptr;
};

// Turns a window message into a call on the control or the subclass that owns the window: the
// class procedure of every window class our controls register. Exceptions go to the
// application's HandleException.
LRESULT CALLBACK ControlWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

class TWinControl : public TControl {
    VCL_CLASS(TWinControl, TControl)
public:
    explicit TWinControl(TComponent *AOwner = nullptr);
    ~TWinControl() override;
    // Frees the child controls and destroys the window while the control is whole.
    void BeforeDestruction() override;
    static void Publish(TClassPublisher &p);

    // The window, made on first use together with those of the parents. Raises EInvalidOperation
    // "Control '%s' has no parent window" for a child without a parent, EOSError when the system
    // refuses the window.
    HWND Handle();
    HWND WindowHandle() const { return FHandle; }
    bool HandleAllocated() const { return FHandle != nullptr; }
    void HandleNeeded() { Handle(); }
    // Owner or parent window for a control without a parent control (a window of another program
    // or of a layer that has no control for it).
    HWND ParentWindow() const { return FParentWindow; }
    void SetParentWindow(HWND Value);
    // A new parent drops ParentWindow.
    void SetParent(TWinControl *AParent) override;
    // Destroys the window (children first); it is made again on the next use of Handle.
    void DestroyHandle();
    // Destroys and makes the window again with the current CreateParams; children come back.
    void RecreateWnd();

    // Windowless children first, then windowed ones, each in z-order (last on top).
    int ControlCount() const { return (int)(FControls.size() + FWinControls.size()); }
    // Raises EListError "List index out of bounds (%d)".
    TControl *Controls(int Index) const;
    void InsertControl(TControl *AControl);
    void RemoveControl(TControl *AControl);
    // True for the control itself or any control below it.
    bool ContainsControl(const TControl *AControl) const;
    // The topmost visible child (windowless ones only unless AllowWinControls) whose area holds Pos
    // (client coordinates) and that answers CM_HITTEST; with AllLevels the search goes on inside it.
    TControl *ControlAtPos(const TPoint &Pos, bool AllowDisabled, bool AllowWinControls = false,
                           bool AllLevels = false) const;
    // Hands the message to each child in control order until one answers non-zero.
    void Broadcast(TMessage &Message);
    // Performs the message on every child.
    void NotifyControls(UINT Msg);
    TControl *FindChildControl(const String &ControlName) const;

    void DisableAlign();
    // Realigns when the last DisableAlign is undone and alignment was asked for meanwhile.
    void EnableAlign();
    bool AlignDisabled() const { return FAlignLevel != 0; }
    void Realign();
    TPadding *Padding() const { return FPadding; }
    void SetPadding(TPadding *Value) { FPadding->Assign(Value); }

    int TabOrder() const;
    void SetTabOrder(int Value);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value);
    // Windowed children and their children in tab order.
    void GetTabOrderList(std::vector<TWinControl *> &List) const;
    TWinControl *FindNextControl(TWinControl *CurControl, bool GoForward, bool CheckTabStop, bool CheckParent);
    // Focuses the first tab stop below this control (through the form).
    void SelectFirst();
    void SelectNext(TWinControl *CurControl, bool GoForward, bool CheckTabStop);
    // Visible and enabled up to the form (false without a form).
    virtual bool CanFocus() const;
    virtual bool Focused() const;
    // Raises EInvalidOperation "Cannot focus a disabled or invisible window" when the form refuses.
    virtual void SetFocus();

    bool Showing() const override { return FShowing; }
    bool DoubleBuffered() const { return FDoubleBuffered; }
    void SetDoubleBuffered(bool Value);
    // Paints the parent's background under the control when themes are on (csParentBackground).
    bool ParentBackground() const { return FControlStyle.Contains(csParentBackground); }
    virtual void SetParentBackground(bool Value);
    TBrush *Brush() const { return FBrush; }
    // Three-dimensional borders (kept for controls that draw them); ParentCtl3D follows the parent.
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    bool ParentCtl3D() const { return FParentCtl3D; }
    void SetParentCtl3D(bool Value);

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    TPoint ClientOrigin() const override;
    void Invalidate() override;
    void Update() override;
    void Repaint() override;
    // Paints the control and its children into DC with the client origin at (X, Y).
    void PaintTo(HDC DC, int X, int Y);
    // Paints the windowless children whose area meets DC's clip, from First (nullptr: all) on.
    void PaintControls(HDC DC, TControl *First);

    // The procedure DefaultHandler calls: DefWindowProc, or a wrapped system class's.
    WNDPROC DefWndProc() const { return FDefWndProc; }

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    // Docking is kept for form data only: nothing docks (DragDrop.cpp publishes these).
    bool DockSite() const { return FDockSite; }
    void SetDockSite(bool Value) { FDockSite = Value; }
    bool UseDockManager() const { return FUseDockManager; }
    void SetUseDockManager(bool Value) { FUseDockManager = Value; }
    TDockDropEvent OnDockDrop;
    TDockOverEvent OnDockOver;
    TGetSiteInfoEvent OnGetSiteInfo;
    TUnDockEvent OnUnDock;
    static void PublishDocking(TClassPublisher &p);

protected:
    friend class TControl;
    friend class TCustomForm;
    friend class TApplication;
    friend LRESULT CALLBACK ControlWndProc(HWND, UINT, WPARAM, LPARAM);

    void WndProc(TMessage &Message) override;
    void Dispatch(TMessage &Message) override;
    void DefaultHandler(TMessage &Message) override;
    void Loaded() override;
    // Reads with alignment held back; then tab order and showing.
    void ReadState(TReader &Reader) override;
    String GetText() const override;
    // The window's client rectangle; without a window, the bounds less the frame the window's
    // styles would give it (no window is made).
    TRect GetClientRect() const override;
    void ChangeScale(int M, int D) override;
    // True while CreateParams runs only to measure the frame: no window may be made then (take no
    // Handle of a parent or owner).
    static bool MeasuringParams();
    // A menu bar counts in the frame of a window that has one.
    virtual bool HasMenuBar() const { return false; }
    HDC GetDeviceContext(HWND &WindowHandle) override;

    // Window parameters: a child with WS_CHILD | WS_CLIPSIBLINGS at its bounds, WS_CLIPCHILDREN
    // when it accepts controls, class styles CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS.
    virtual void CreateParams(TCreateParams &Params);
    // Makes the window a superclass of a system class (EDIT, SysListView32...): the class keeps the
    // system procedure, which DefaultHandler calls. Raises EOSError for an unknown class.
    void CreateSubClass(TCreateParams &Params, const wchar_t *ControlClassName);
    virtual void CreateWnd();
    virtual void CreateWindowHandle(const TCreateParams &Params);
    virtual void CreateHandle();
    // Keeps the text (read from the window), then destroys the window.
    virtual void DestroyWnd();
    virtual void DestroyWindowHandle();
    // Makes the window when the control should show and shows/hides it.
    void UpdateShowing();
    void UpdateControlState();
    // Reads position and size back from the window.
    void UpdateBounds();

    virtual void AlignControls(TControl *AControl, TRect &Rect);
    virtual void AdjustClientRect(TRect &Rect);
    void AlignControl(TControl *AControl);
    virtual void ScaleControls(int M, int D);

    // WM_PAINT: DoubleBuffered through a memory bitmap, the DC in wParam when there is one.
    void PaintHandler(TMessage &Message);
    // The window's own painting (DefaultHandler's WM_PAINT; TCustomControl: Paint on Canvas).
    virtual void PaintWindow(HDC DC);

    virtual void KeyDown(WORD &Key, TShiftState Shift);
    virtual void KeyUp(WORD &Key, TShiftState Shift);
    virtual void KeyPress(wchar_t &Key);
    virtual void DoEnter();
    virtual void DoExit();
    // Form preview, then KeyDown; true when the key was consumed (set to 0).
    bool DoKeyDown(TMessage &Message);
    bool DoKeyUp(TMessage &Message);
    bool DoKeyPress(TMessage &Message);
    // The pop-up menus of the control and its parents, then the form, take the shortcut.
    bool IsMenuKey(TMessage &Message);
    // The parent form, and a form around that, see keys first when they ask to (KeyPreview).
    bool FormsPreview(TMessage &Message, bool (TWinControl::*Handler)(TMessage &));

    HWND PrecedingWindow(TWinControl *Control) const;

private:
    void InsertWinChild(TWinControl *AControl);
    bool DoControlMsg(HWND ControlHandle, TMessage &Message);
    void HandleSetFocus(TMessage &Message);
    void HandleWindowPosChanged(TMessage &Message);
    void HandleCtlColor(TMessage &Message);
    void HandleSetCursor(TMessage &Message);
    bool IsControlMouseMsg(TMessage &Message);
    void HandleKeyDialog(TMessage &Message);
    void WMPaint(TMessage &Message);
    void PaintDoubleBuffered(TMessage &Message);
    void FixupTabList();
    void UpdateTabOrder(int Value);
    void RemoveFocus(bool Removing);
    void UpdateMouseControl(TMessage &Message);

    HWND FHandle = nullptr;
    HWND FParentWindow = nullptr;
    WNDPROC FDefWndProc = nullptr;
    std::vector<TControl *> FControls;      // windowless
    std::vector<TWinControl *> FWinControls;
    std::vector<TWinControl *> FTabList;
    TBrush *FBrush;
    TPadding *FPadding;
    int FAlignLevel = 0;
    int FTabOrder = -1;
    bool FShowing = false;
    bool FTabStop = false;
    bool FDoubleBuffered = false;
    bool FMouseTracking = false;
    bool FCtl3D = true;
    bool FParentCtl3D = true;
    bool FDockSite = false;
    bool FUseDockManager = false;
};

// A windowed control with a canvas: override Paint.
class TCustomControl : public TWinControl {
    VCL_CLASS(TCustomControl, TWinControl)
public:
    explicit TCustomControl(TComponent *AOwner = nullptr);
    ~TCustomControl() override;
    TCanvas *Canvas() const { return FCanvas; }

protected:
    void Dispatch(TMessage &Message) override;
    void PaintWindow(HDC DC) override;
    virtual void Paint() {}

private:
    TControlCanvas *FCanvas;
};

// The control of a window of ours (nullptr for foreign windows and for none).
TWinControl *FindControl(HWND Handle);
// The control that holds the mouse capture (windowless ones included), or nullptr.
TControl *GetCaptureControl();
void SetCaptureControl(TControl *Control);
// The control under a screen point (windowless ones included), or nullptr.
TControl *FindDragTarget(const TPoint &Pos, bool AllowDisabled);
// The control the mouse was last seen over (it has had CM_MOUSEENTER), or nullptr.
TControl *MouseControl();
// Moves the mouse control to Target: the old one gets CM_MOUSELEAVE, the new one CM_MOUSEENTER
// (while a control holds the capture, only that one hears of it).
void SetMouseControl(TControl *Target);
// Drops every global reference to a control that is being freed.
void ControlFreed(TControl *Control);
// The form a control sits on (walking parents; with TopForm the outermost), or nullptr.
TCustomForm *GetParentForm(TControl *Control, bool TopForm = true);
// True when Str's accelerator ("&x") is the character VK (ignoring case).
bool IsAccel(WORD VK, const String &Str);
// Runs Paint with Canvas locked and bound to DC, and unbinds it afterwards (also on exceptions).
void PaintOnCanvas(TCanvas *Canvas, HDC DC, const std::function<void()> &Paint);
// Paints the parent's background under Control into DC: the DC's origin moves by the control's
// position and the parent performs WM_ERASEBKGND with the DC as both parameters. Nothing without a
// parent.
void PerformEraseBackground(TControl *Control, HDC DC);
// Shows a control's pop-up menu at a screen point; set by the menu unit.
extern void (*ContextPopupHook)(TControl *Control, TComponent *PopupMenu, const TPoint &ScreenPos);
// Answers a key message with a control's pop-up menu shortcut; set by the menu unit.
extern bool (*PopupMenuShortCutHook)(TComponent *PopupMenu, TMessage &Message);

// The top of the control tree: scrolling controls and forms.
#include "Forms.h"
