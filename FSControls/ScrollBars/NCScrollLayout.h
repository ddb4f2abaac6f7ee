// Geometry of the skinned non-client scroll bars as pure functions of rectangles, system metrics
// and scroll information: painting, hit testing and the thumb drag all use these numbers, and
// tables test them without a window.
#pragma once
#include "GraphicsTypes.h"
#include <windows.h>

enum TNCBar { nbHorizontal = 0, nbVertical = 1 };

// The system's scroll-bar sizes.
struct TNCSystemMetrics {
    int HScrollHeight = 0;   // height of a horizontal bar (SM_CYHSCROLL)
    int VScrollWidth = 0;    // width of a vertical bar (SM_CXVSCROLL)
    int HArrowWidth = 0;     // width of a horizontal bar's arrow (SM_CXHSCROLL)
    int VArrowHeight = 0;    // height of a vertical bar's arrow (SM_CYVSCROLL)
    int HThumb = 0;          // SM_CXHTHUMB
    int VThumb = 0;          // SM_CYVTHUMB
    bool Win9x = false;      // the minimum thumb is half an arrow there, 16 pixels elsewhere
    static TNCSystemMetrics Current();
};

// One bar's geometry along its length.
struct TNCBarMetrics {
    int ArrowLength = 0;   // arrow square as laid out (at most half the bar)
    int TrackLength = 0;   // between the two arrows
    int ArrowSize = 0;     // the system's arrow size
    int ThumbSize = 0;
    int ThumbPos = 0;      // from the end of the first arrow
    DWORD StyleBit = 0;    // WS_HSCROLL or WS_VSCROLL
    bool Scrollable = false;
};

// Bar and corner rectangles in window coordinates; a bar the window does not show is empty.
struct TNCLayout {
    TRect HorzRect, VertRect, GripRect;
    bool GripVisible = false;
};

// Lays out the bars around ClientRect (the client rectangle in window coordinates) for the
// window's styles. With AddSizeGrid and only a vertical bar, the bar's bottom square becomes the
// corner. Sets each bar's ArrowLength.
void UpdateLayout(const TRect &ClientRect, DWORD Style, DWORD ExStyle, bool AddSizeGrid, const TNCSystemMetrics &SM,
                  TNCLayout &Layout, TNCBarMetrics Metrics[2]);

// Arrow, track and thumb of one bar from its rectangle and scroll information (the track position
// instead of the position with UseTrackPos).
void UpdateBarMetrics(TNCBar Bar, const TRect &BarRect, const SCROLLINFO &Info, bool UseTrackPos,
                      const TNCSystemMetrics &SM, TNCBarMetrics &M);

// Element under a coordinate measured from the bar's start: 0 first arrow, 2 page before the
// thumb, 5 thumb, 3 page after it, 1 last arrow, -1 beyond the bar.
int HitTestBar(int Coordinate, const TNCBarMetrics &M);

// Thumb drag: Offset (the thumb's wanted distance from the first arrow) is clamped to the
// movable range; the result is the scroll position it stands for (the page's end reaches max).
int ThumbDragPosition(int &Offset, const SCROLLINFO &Info, const TNCBarMetrics &M);

// Length of a bar along its direction.
inline int BarLength(TNCBar Bar, const TRect &R) { return Bar == nbHorizontal ? R.Width() : R.Height(); }
