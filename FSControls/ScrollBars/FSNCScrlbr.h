// Skinned non-client scroll bars. Windows keeps a window's standard scroll bars (space, ranges,
// WM_HSCROLL / WM_VSCROLL); TNCScrollBar paints them from the skin item "ScrollBar" (the corner
// from "SizeGrid"), answers the mouse over them itself, and the process-wide replacements of the
// scroll functions keep Windows from painting its own bars over the skinned ones.
//
//   FBars = new TNCScrollBar(this);             // in the control's constructor
//   FBars->AttachToControl(this, true);          // once its window exists (again after re-creation)
//   FBars->SetAddSizeGrid(true);                 // a list box shows the grip below its bar
#pragma once
#include "FSSkinControl.h"
#include "NCScrollLayout.h"

class TNCScrollBar;

// What the scroll-function replacements find through the window property "FS_HOOK_WNDPROP".
struct TNCScrollLink {
    TNCScrollBar *Bar = nullptr;
    TMethod<void()> RepaintProc;   // repaints the skinned bars
    BOOL Active = FALSE;           // Enabled and the item "ScrollBar" exists
    BOOL Suspended = FALSE;        // the list view is deleting all its items
    int TrackPos = 0;              // thumb position of a running drag
};

// Element codes of PressedPart and HotPart.
enum : int {
    npNone = 0, npLeftArrow = 1, npRightArrow = 2, npUpArrow = 3, npDownArrow = 4, npHorzThumb = 5, npVertThumb = 6
};

constexpr UINT_PTR NCScrollTimerId = 0xFFFF;

class TNCScrollBar : public TSkinControl {
    VCL_CLASS(TNCScrollBar, TSkinControl)
public:
    explicit TNCScrollBar(TWinControl *AControl = nullptr, TFSSkinEngine *AEngine = nullptr);
    // Removes the window property (while the window exists and holds ours) and stops the timer.
    ~TNCScrollBar() override;
    static void Publish(TClassPublisher &p);

    // From another scroll bar: AddSizeGrid, SkinName, SizeGridSkinName and Enabled.
    void Assign(TPersistent *Source) override;
    bool BeforeMessage(TMessage &Message) override;
    void AfterMessage(TMessage &Message) override;
    void DrawNC(HDC DC, const TRect &Rect) override;

    // Hooks the control's window method (once; later calls re-link its current window and update
    // LiveTracking). LiveTracking: a thumb press starts the drag loop.
    void AttachToControl(TWinControl *Control, bool ALiveTracking);
    // Subclasses a plain window (a window of a control of ours goes through AttachToControl).
    void AttachToWindow(HWND Wnd, bool ALiveTracking);
    // Items fetched again; Active follows.
    void RefreshSkin();
    // Repaints the skinned bars now (the link's RepaintProc).
    void Repaint();
    void SetHorzScrollUnit(int Value) { HorzScrollUnit = Value; }
    void SetVertScrollUnit(int Value) { VertScrollUnit = Value; }

    bool Enabled() const { return FEnabled; }
    // A change re-evaluates Active and recalculates and redraws the window's frame.
    void SetEnabled(bool Value);
    bool AddSizeGrid() const { return FAddSizeGrid; }
    void SetAddSizeGrid(bool Value) { FAddSizeGrid = Value; }
    String SkinName() const { return FSkinName; }
    void SetSkinName(const String &Value);
    String SizeGridSkinName() const { return FSizeGridSkinName; }
    void SetSizeGridSkinName(const String &Value);

    // Bar rectangles and metrics from the window as it is now (none while a thumb drag runs).
    void UpdateLayoutNow();
    void UpdateBarMetricsNow(TNCBar Bar);

    TSkinItem *ScrollBarItem = nullptr;
    TSkinItem *SizeGripItem = nullptr;
    int PressedPart = npNone;
    int HotPart = npNone;
    DWORD Style = 0, ExStyle = 0;
    TNCLayout Layout;                     // HorzRect, VertRect, GripRect, GripVisible
    SCROLLINFO ScrollInfo[2] = {};
    TNCBarMetrics Metrics[2];
    bool UseTrackPos = false;
    TPoint DragStart;                     // screen
    int DragThumbPos = 0;
    bool Tracking = false;
    TNCBar TrackingBar = nbVertical;      // the bar whose thumb is being dragged
    bool LiveTracking = false;
    int HorzScrollUnit = 1, VertScrollUnit = 1;
    TNCScrollLink Link;
    UINT ScrollMessage = 0;
    UINT ScrollCode = 0;
    bool TimerActive = false;
    bool GripHot = false;
    HCURSOR SavedCursor = nullptr;
    TNCSystemMetrics SystemMetrics;
    int RepaintCount = 0;                 // calls of Repaint (tests, benchmark)

private:
    struct TDragLoop;
    void LinkWindow();
    void UnlinkWindow();
    void RedrawFrame();
    void StopTimer();
    void PaintBar(HDC DC, TNCBar Bar);
    void PaintCorner(HDC DC);
    bool CornerAtSizableBottomRight() const;
    bool BarUsable(const TRect &R, const TRect &Window) const;

    // Input (FSNCScrlbrInput.cpp).
    bool MouseMove(UINT HitCode, const TPoint &ClientPt);
    bool MouseLeave(TMessage &Message);
    bool ButtonDown(TMessage &Message);
    bool ScrollMessageArrived(TMessage &Message);
    bool NCPaint(TMessage &Message);
    bool Print(TMessage &Message);
    void ThumbDrag(TNCBar Bar, UINT Msg);
    void GripDrag(const TPoint &Start);
    // Runs a modal drag loop; OnMessage answers true to end it. False when the window or this
    // object was destroyed meanwhile (touch nothing then).
    bool RunDragLoop(TDragLoop &Loop, HWND Wnd, const std::function<bool(MSG &)> &OnMessage);

    bool FEnabled = true;
    bool FAddSizeGrid = false;
    String FSkinName = L"ScrollBar";
    String FSizeGridSkinName = L"SizeGrid";
    TDragLoop *FLoop = nullptr;
};

// Scroll-function replacements, installed once per process (import tables when visual styles
// are on and at least two modules import SetScrollInfo, else inline detours). Later calls answer
// true without touching anything.
bool InstallScrollHooks();
// False when nothing is installed. Inline detours are undone; patched import tables stay, their
// replacements passing every call on.
bool RemoveScrollHooks();
extern bool HooksInstalled;
// 0 import tables patched, 1 inline detours, -1 none.
extern int HookMode;
// The atom of the window property "FS_HOOK_WNDPROP" (added on first need when the unit has not
// started); 0 after the unit has ended.
ATOM ScrollHookAtom();
// The link of a window (nullptr without one).
TNCScrollLink *FindScrollLink(HWND Wnd);
