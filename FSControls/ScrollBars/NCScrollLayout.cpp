/*
 * Computes the geometry of window-drawn scroll bars. UpdateLayout places the bar and corner
 * rectangles around the client rectangle. UpdateBarMetrics turns SCROLLINFO into track length,
 * thumb size and thumb offset. HitTestBar and ThumbDragPosition map between pointer offsets and
 * parts or positions. 64-bit intermediates keep large ranges from overflowing.
 */
#include "NCScrollLayout.h"
#include <algorithm>
#include <cstdint>

namespace {

// MulDiv's rounding (to nearest, halves away from zero) without its 32-bit limits on the operands'
// product; 0 for a zero divisor.
int64_t MulDiv64(int64_t A, int64_t B, int64_t C)
{
    // Example: (7, 3, 2) gives 11 and (-7, 3, 2) gives -11.
    if (C == 0) return 0;
    const int64_t p = A * B;
    const bool negative = (p < 0) != (C < 0);
    const int64_t q = (std::abs(p) + std::abs(C) / 2) / std::abs(C);
    return negative ? -q : q;
}

int ClampInt(int64_t V)
{
    return int(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX));
}

} // namespace

TNCSystemMetrics TNCSystemMetrics::Current()
{
    TNCSystemMetrics m;
    m.HScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    m.VScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    m.HArrowWidth = GetSystemMetrics(SM_CXHSCROLL);
    m.VArrowHeight = GetSystemMetrics(SM_CYVSCROLL);
    m.HThumb = GetSystemMetrics(SM_CXHTHUMB);
    m.VThumb = GetSystemMetrics(SM_CYVTHUMB);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The high bit of GetVersion is set on the Windows 9x family.
    m.Win9x = (GetVersion() & 0x80000000u) != 0;
#pragma GCC diagnostic pop
    return m;
}

void UpdateLayout(const TRect &C, DWORD Style, DWORD ExStyle, bool AddSizeGrid, const TNCSystemMetrics &SM,
                  TNCLayout &L, TNCBarMetrics Metrics[2])
{
    const bool horz = (Style & WS_HSCROLL) != 0, vert = (Style & WS_VSCROLL) != 0;
    // A bar the window does not show has no rectangle: hit tests and regions must not find it.
    L.HorzRect = horz ? TRect(C.Left, C.Bottom, C.Right, C.Bottom + SM.HScrollHeight) : TRect();
    if (!vert)
        L.VertRect = TRect();
    else if (ExStyle & WS_EX_LEFTSCROLLBAR)
        L.VertRect = TRect(C.Left - SM.VScrollWidth, C.Top, C.Left, C.Bottom);
    else
        L.VertRect = TRect(C.Right, C.Top, C.Right + SM.VScrollWidth, C.Bottom);
    L.GripVisible = horz && vert;
    L.GripRect = L.GripVisible ? TRect(L.VertRect.Left, L.HorzRect.Top, L.VertRect.Right, L.HorzRect.Bottom) : TRect();
    if (!L.GripVisible && AddSizeGrid && vert) {
        // The bar's bottom square becomes the corner.
        TRect &v = L.VertRect;
        // Example: a bar 17 wide from 0 to 300 gives a corner from 283 to 300, and the bar ends at
        // 283.
        L.GripRect = TRect(v.Left, v.Bottom - v.Width(), v.Right, v.Bottom);
        if (L.GripRect.Top < v.Top) L.GripRect.Top = std::max<LONG>(v.Top, 0);
        v.Bottom = L.GripRect.Top;
        L.GripVisible = true;
    }
    Metrics[nbHorizontal].ArrowLength = std::min<int>(SM.HArrowWidth, L.HorzRect.Width() / 2);
    // A bar shorter than two arrows splits its length between them: a 20-long bar gives arrows of
    // 10.
    Metrics[nbVertical].ArrowLength = std::min<int>(SM.HArrowWidth, L.VertRect.Height() / 2);
    Metrics[nbHorizontal].StyleBit = WS_HSCROLL;
    Metrics[nbVertical].StyleBit = WS_VSCROLL;
}

void UpdateBarMetrics(TNCBar Bar, const TRect &BarRect, const SCROLLINFO &Info, bool UseTrackPos,
                      const TNCSystemMetrics &SM, TNCBarMetrics &M)
{
    M.ArrowSize = Bar == nbHorizontal ? SM.HArrowWidth : SM.VArrowHeight;
    M.TrackLength = std::max(0, BarLength(Bar, BarRect) - 2 * M.ArrowSize);
    int thumb = Bar == nbHorizontal ? SM.HThumb : SM.VThumb;
    const int minThumb = SM.Win9x ? M.ArrowSize / 2 : 16;
    const int64_t range = int64_t(Info.nMax) - Info.nMin + 1;
    const int64_t page = Info.nPage;
    // Example: page 10 of range 100 on a 200 track gives 20. Page 5 gives 10, which is raised to
    // 16.
    if (page > 0) thumb = std::max(ClampInt(MulDiv64(page, M.TrackLength, range)), minThumb);
    thumb = std::min(thumb, M.TrackLength);
    M.Scrollable = range > 0 && range >= page;
    const int64_t position = UseTrackPos ? Info.nTrackPos : Info.nPos;
    if (range == page) {
        M.ThumbPos = 0;
        M.ThumbSize = thumb - 1;
    } else {
        M.ThumbSize = thumb;
        const int movable = M.TrackLength - thumb;
        // Example: nMin 0, nMax 99, page 10, position 45, track 200 and thumb 20 give 45 * 180 /
        // 90 = offset 90.
        M.ThumbPos = std::clamp(ClampInt(MulDiv64(position - Info.nMin, movable, range - page)), 0, std::max(0, movable));
    }
}

// Order along the bar: arrow (0), track before the thumb (2), thumb (5), track after (3), arrow
// (1), then -1. Example: with a=17, p=40, s=20, t=200, the coordinate 60 gives 5.
int HitTestBar(int Coordinate, const TNCBarMetrics &M)
{
    const int a = M.ArrowLength, p = M.ThumbPos, s = M.ThumbSize, t = M.TrackLength;
    if (Coordinate < a) return 0;
    if (Coordinate < a + p) return 2;
    if (Coordinate < a + p + s) return 5;
    if (Coordinate < a + t) return 3;
    if (Coordinate < 2 * a + t) return 1;
    return -1;
}

int ThumbDragPosition(int &Offset, const SCROLLINFO &Info, const TNCBarMetrics &M)
{
    int offset = std::max(0, Offset);
    // Example: nMax 99 and page 10 give a maximum of 90. On a movable 180, offset 90 gives 45, and
    // offset 200 is clamped to 180, giving 90.
    const int64_t maximum = int64_t(Info.nMax) - (Info.nPage > 0 ? int64_t(Info.nPage) - 1 : 0);
    const int movable = M.TrackLength - M.ThumbSize;
    int64_t position;
    if (offset < movable) {
        position = MulDiv64(offset, maximum - Info.nMin, movable) + Info.nMin;
    } else {
        offset = std::max(0, movable);
        position = maximum;
    }
    Offset = offset;
    return ClampInt(std::max<int64_t>(position, Info.nMin));
}
