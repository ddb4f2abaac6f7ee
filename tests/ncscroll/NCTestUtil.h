// Shared pieces of the skinned scroll-bar tests: the flat-colour fixture skins, windows with
// standard scroll bars (a painted control, a list box, a list view), a form that shows them on the
// screen, and scroll calls that always go through the program's import slots.
#pragma once
#include "FSNCScrlbr.h"
#include "Forms.h"
#include "WinTest.h"
#include <commctrl.h>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace nctest {

// Colour of state State (0 normal, 1 hot, 2 pressed, 3 disabled) of part Part of "ScrollBar".
constexpr COLORREF PartColor(int Part, int State)
{
    return RGB(20 + Part * 15, 40 + State * 50, 220 - Part * 10);
}
// "SizeGrid": part 0 (corner) and part 1 (grip glyph), normal and hot.
constexpr COLORREF kCorner[2] = {RGB(250, 200, 0), RGB(250, 140, 0)};
constexpr COLORREF kGrip[2] = {RGB(0, 120, 0), RGB(0, 190, 0)};
constexpr COLORREF kClient = RGB(255, 255, 255);
constexpr int kArrowGlyph = 6;   // size of the arrow glyph parts
constexpr int kThumbGlyph = 4;   // size of the thumb grip glyph parts

// 0x00RRGGBB as the screen shots hold it.
inline uint32_t Px(COLORREF C) { return wintest::Rgb(C); }

// Units started, common controls loaded, fixture skins in place; ForceDetours turns the theme
// wrapper off before anything attaches, so the hooks take the inline-detour route.
class TModeEnvironment : public testing::Environment {
public:
    explicit TModeEnvironment(bool AForceDetours) : ForceDetours(AForceDetours) {}
    void SetUp() override;
    void TearDown() override;
    const bool ForceDetours;
};

// Writes the fixture skins once: SkinFolder() holds "ScrollBar" and "SizeGrid",
// BarlessFolder() only "SizeGrid". The global engine reads SkinFolder().
void StartSkins();
void StopSkins();
const std::wstring &BarlessFolder();

// Calls through the program's import slots, never a pointer the compiler kept.
int SetBarInfo(HWND Wnd, int Bar, int Min, int Max, int Page, int Pos, bool Redraw = true);
int SetBarPos(HWND Wnd, int Bar, int Pos, bool Redraw = true);
bool SetBarRange(HWND Wnd, int Bar, int Min, int Max, bool Redraw = true);
SCROLLINFO BarInfo(HWND Wnd, int Bar);

// What a window did with one scroll message.
struct TScrollEvent {
    UINT Msg;
    int Code;
    int High;          // HIWORD(wParam)
    int TrackPos;      // GetScrollInfo(SIF_TRACKPOS) inside the handler
    int PressedPart;   // the scroll bar's PressedPart when the message arrived
    DWORD Time;
};

// A painted control with both standard bars that scrolls like a list: line 1, page the page,
// thumb to the track position. Its scroll bar attaches when its window is made.
class TBarsControl : public TCustomControl {
    VCL_CLASS(TBarsControl, TCustomControl)
public:
    explicit TBarsControl(TComponent *AOwner = nullptr);
    ~TBarsControl() override;
    TNCScrollBar *Bars;
    TFSSkinEngine *BarsEngine = nullptr;   // nullptr: the global engine
    bool AttachBars = true;
    DWORD BarStyles = WS_HSCROLL | WS_VSCROLL;
    std::vector<TScrollEvent> Events;
    // Runs inside the handler after the event was recorded.
    std::function<void(const TScrollEvent &)> OnScroll;
    int Count(UINT Msg, int Code) const;

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void Dispatch(TMessage &Message) override;
    void Paint() override;
};

// The system list box with a vertical bar.
class TListBoxControl : public TWinControl {
    VCL_CLASS(TListBoxControl, TWinControl)
public:
    explicit TListBoxControl(TComponent *AOwner = nullptr);
    ~TListBoxControl() override;
    TNCScrollBar *Bars;
    void AddItems(int Count);

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
};

// The system list view in report mode with one wide column.
class TListViewControl : public TWinControl {
    VCL_CLASS(TListViewControl, TWinControl)
public:
    explicit TListViewControl(TComponent *AOwner = nullptr);
    ~TListViewControl() override;
    TNCScrollBar *Bars;
    bool AttachBars = true;
    void AddRows(int Count);
    int RowCount();

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
};

// A form on the screen at a fixed place; controls are made on it with Add.
class THost {
public:
    explicit THost(int ClientWidth = 640, int ClientHeight = 420, TFormBorderStyle Border = bsSingle);
    ~THost();
    THost(const THost &) = delete;
    THost &operator=(const THost &) = delete;
    template <class T>
    T *Add(int X, int Y, int W, int H)
    {
        T *c = Create<T>(Form);
        c->SetBounds(X, Y, W, H);
        c->SetParent(Form);
        return c;
    }
    // Shows the form in front and waits until it painted.
    bool Show();
    TForm *Form;
};

// A 300x200 painted control at (10, 10) of the host with both bars: horizontal 0..999 page 100 at
// 0, vertical 0..199 page 100 at VertPos.
TBarsControl *AddBars(THost &Host, int VertPos);
// Presses the left button at Start, moves Steps times by (DX, DY) at a hand's pace, releases.
wintest::TInput DragBy(const TPoint &Start, int DX, int DY, int Steps);

// The window as the screen shows it (window coordinates).
wintest::TShot CaptureWindow(HWND Wnd);
// The window's pixels as its window DC holds them right now (what the screen shows once the
// system has flushed the window's surface).
wintest::TShot WindowSurface(HWND Wnd);
// Screen point of a point in window coordinates.
TPoint ScreenOf(HWND Wnd, const TPoint &WindowPt);
// Waits until the window's pixel at a window point shows the colour.
bool WaitForPixel(HWND Wnd, const TPoint &WindowPt, COLORREF Color, unsigned TimeoutMs = 3000);
// Parks the mouse where no test window is.
void ParkMouse();
inline std::pair<int, int> Span(long First, long End) { return {int(First), int(End)}; }
// First and last+1 coordinate along a line where the shot shows Color (-1, -1 when nowhere).
std::pair<int, int> RunOf(const wintest::TShot &Shot, bool Vertical, int Across, int From, int To, COLORREF Color);

} // namespace nctest
