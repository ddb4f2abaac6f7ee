// Bar geometry as pure functions: layout of the bars and the corner, arrow/track/thumb metrics,
// hit testing along a bar and the thumb drag's position, each from a table.
#include "NCScrollLayout.h"
#include <gtest/gtest.h>

namespace {

// Metrics17 gives every bar dimension 17 pixels, so each expected rectangle in the tables below is
// a client edge plus or minus 17.
TNCSystemMetrics Metrics17()
{
    TNCSystemMetrics m;
    m.HScrollHeight = m.VScrollWidth = m.HArrowWidth = m.VArrowHeight = m.HThumb = m.VThumb = 17;
    return m;
}

// Info fills every SCROLLINFO field with SIF_ALL. TrackPos defaults to 0 because only the dragging
// cases read it.
SCROLLINFO Info(int Min, int Max, int Page, int Pos, int TrackPos = 0)
{
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    si.nMin = Min;
    si.nMax = Max;
    si.nPage = UINT(Page);
    si.nPos = Pos;
    si.nTrackPos = TrackPos;
    return si;
}

TEST(NCLayout, BarsAndCornerAroundTheClientArea)
{
    const TNCSystemMetrics sm = Metrics17();
    // Worked case "both bars": client {2,2,102,82} puts the horizontal bar under it from 82 to 99
    // and the vertical bar right of it from 102 to 119. The grip is their crossing at
    // {102,82,119,99}. With WS_EX_LEFTSCROLLBAR the vertical bar moves to the client's left, from
    // 2 to 19. A 10-pixel-high client with a size grid collapses the vertical bar to zero height,
    // and the grip takes all 10 pixels.
    struct Case {
        const char *Name;
        TRect Client;
        DWORD Style, ExStyle;
        bool AddSizeGrid;
        TRect Horz, Vert, Grip;
        bool GripVisible;
    } cases[] = {
        {"both bars", {2, 2, 102, 82}, WS_HSCROLL | WS_VSCROLL, 0, false,
         {2, 82, 102, 99}, {102, 2, 119, 82}, {102, 82, 119, 99}, true},
        {"both, left scroll bar", {19, 2, 119, 82}, WS_HSCROLL | WS_VSCROLL, WS_EX_LEFTSCROLLBAR, false,
         {19, 82, 119, 99}, {2, 2, 19, 82}, {2, 82, 19, 99}, true},
        {"vertical only", {2, 2, 102, 82}, WS_VSCROLL, 0, false, {}, {102, 2, 119, 82}, {}, false},
        {"vertical with a size grid", {2, 2, 102, 82}, WS_VSCROLL, 0, true,
         {}, {102, 2, 119, 65}, {102, 65, 119, 82}, true},
        {"both with a size grid: the real corner", {0, 0, 100, 80}, WS_HSCROLL | WS_VSCROLL, 0, true,
         {0, 80, 100, 97}, {100, 0, 117, 80}, {100, 80, 117, 97}, true},
        {"horizontal only", {0, 0, 100, 80}, WS_HSCROLL, 0, true, {0, 80, 100, 97}, {}, {}, false},
        {"no bars", {0, 0, 100, 80}, 0, 0, true, {}, {}, {}, false},
        {"a size grid taller than the bar", {0, 0, 100, 10}, WS_VSCROLL, 0, true,
         {}, {100, 0, 117, 0}, {100, 0, 117, 10}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TNCLayout l;
        l.HorzRect = l.VertRect = TRect(1, 1, 5, 5);   // stale rectangles must not survive
        TNCBarMetrics m[2];
        UpdateLayout(c.Client, c.Style, c.ExStyle, c.AddSizeGrid, sm, l, m);
        EXPECT_EQ(l.HorzRect, c.Horz);
        EXPECT_EQ(l.VertRect, c.Vert);
        EXPECT_EQ(l.GripRect, c.Grip);
        EXPECT_EQ(l.GripVisible, c.GripVisible);
    }
}

TEST(NCLayout, ArrowsTakeAtMostHalfTheBar)
{
    const TNCSystemMetrics sm = Metrics17();
    TNCLayout l;
    TNCBarMetrics m[2];
    // The horizontal bar is only 20 pixels long, so two 17-pixel arrows cannot fit and each gets
    // half, 20 / 2 = 10. The 100-pixel vertical bar keeps its full 17.
    UpdateLayout(TRect(0, 0, 20, 100), WS_HSCROLL | WS_VSCROLL, 0, false, sm, l, m);
    EXPECT_EQ(m[nbHorizontal].ArrowLength, 10);
    EXPECT_EQ(m[nbVertical].ArrowLength, 17);
    EXPECT_EQ(m[nbHorizontal].StyleBit, DWORD(WS_HSCROLL));
    EXPECT_EQ(m[nbVertical].StyleBit, DWORD(WS_VSCROLL));
}

TEST(NCLayout, ThumbFromRangePageAndPosition)
{
    // Worked case "half page": 168 minus two 17-pixel arrows leaves a 134-pixel track. The thumb
    // is 134 * 100 / 200 = 67. Position 50 of the 100 scrollable positions gives (134 - 67) * 50 /
    // 100 = 33.5, which becomes 34. With a tiny page the thumb stays at a 16-pixel minimum, or at
    // half an arrow (17 / 2 = 8) when Win9x is set. In the 20-pixel case the arrows keep ArrowSize
    // 17, but no track is left.
    struct Case {
        const char *Name;
        int Length;   // of the vertical bar
        SCROLLINFO Info;
        bool UseTrackPos, Win9x;
        int Track, ThumbSize, ThumbPos;
        bool Scrollable;
    } cases[] = {
        {"half page on 134 pixels, 33.5 rounds up", 168, Info(0, 199, 100, 50), false, false, 134, 67, 34, true},
        {"at the end", 168, Info(0, 199, 100, 100), false, false, 134, 67, 67, true},
        {"past the end stays at the end", 168, Info(0, 199, 100, 180), false, false, 134, 67, 67, true},
        {"page as large as the range", 168, Info(0, 99, 100, 0), false, false, 134, 133, 0, true},
        {"page larger than the range", 168, Info(0, 99, 150, 0), false, false, 134, 134, 0, false},
        {"no page: the system thumb", 168, Info(0, 1000, 0, 500), false, false, 134, 17, 58, true},
        {"tiny page: the minimum thumb", 168, Info(0, 999, 1, 0), false, false, 134, 16, 0, true},
        {"tiny page on 9x: half an arrow", 168, Info(0, 999, 1, 0), false, true, 134, 8, 0, true},
        {"the track position while dragging", 168, Info(0, 199, 100, 0, 100), true, false, 134, 67, 67, true},
        {"shifted range", 168, Info(100, 299, 100, 150), false, false, 134, 67, 34, true},
        {"20 pixels with 17-pixel arrows", 20, Info(0, 99, 10, 0), false, false, 0, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TNCSystemMetrics sm = Metrics17();
        sm.Win9x = c.Win9x;
        TNCBarMetrics m;
        // The bar is vertical and 17 wide, so c.Length is its only varying dimension.
        UpdateBarMetrics(nbVertical, TRect(0, 0, 17, c.Length), c.Info, c.UseTrackPos, sm, m);
        EXPECT_EQ(m.ArrowSize, 17);
        EXPECT_EQ(m.TrackLength, c.Track);
        EXPECT_EQ(m.ThumbSize, c.ThumbSize);
        EXPECT_EQ(m.ThumbPos, c.ThumbPos);
        EXPECT_EQ(m.Scrollable, c.Scrollable);
    }
}

TEST(NCLayout, HitTestAlongTheBar)
{
    TNCBarMetrics m;
    // The regions follow from these values. The first arrow covers 0..16 and returns 0. The track
    // before the thumb covers 17..50 and returns 2. The thumb starts at 17 + 34 = 51 and ends
    // before 118, returning 5. The rest of the track runs to 17 + 134 = 151 and returns 3. The
    // second arrow runs to 168 and returns 1. Anything past it returns -1, and negative
    // coordinates count as the first arrow.
    m.ArrowLength = 17;
    m.ThumbPos = 34;
    m.ThumbSize = 67;
    m.TrackLength = 134;
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0},   {16, 0},  {17, 2},  {50, 2},  {51, 5},
                                         {117, 5}, {118, 3}, {150, 3}, {151, 1}, {167, 1}, {168, -1}};
    for (auto [coordinate, hit] : cases) EXPECT_EQ(HitTestBar(coordinate, m), hit) << coordinate;
}

TEST(NCLayout, ThumbDragReachesTheLastPageAndClampsTheOffset)
{
    // The thumb can travel 134 - 16 = 118 pixels, so the offset is clamped to 0..118. The last
    // page starts at 100000 - 1000 + 1 = 99001. Offset 59 maps to 59 * 99001 / 118 = 49500.5,
    // which becomes 49501. Offset 117 maps to 98162.
    TNCBarMetrics m;
    m.TrackLength = 134;
    m.ThumbSize = 16;
    const SCROLLINFO big = Info(0, 100000, 1000, 0);
    struct Case {
        int Offset, Position, ClampedOffset;
    } cases[] = {{-10, 0, 0}, {0, 0, 0}, {59, 49501, 59}, {117, 98162, 117}, {118, 99001, 118}, {500, 99001, 118}};
    for (const Case &c : cases) {
        int offset = c.Offset;
        EXPECT_EQ(ThumbDragPosition(offset, big, m), c.Position) << c.Offset;
        EXPECT_EQ(offset, c.ClampedOffset) << c.Offset;
    }
    // No page: the maximum itself; a shifted range starts at its minimum.
    int offset = 200;
    // Offset 200 clamps to the full 118-pixel travel. With no page, that lands on Max itself.
    EXPECT_EQ(ThumbDragPosition(offset, Info(0, 500, 0, 0), m), 500);
    offset = 0;
    EXPECT_EQ(ThumbDragPosition(offset, Info(-50, 50, 10, 0), m), -50);
    // A thumb that fills the track cannot move.
    m.ThumbSize = 134;
    offset = 30;
    EXPECT_EQ(ThumbDragPosition(offset, big, m), 99001);
    EXPECT_EQ(offset, 0);
}

} // namespace
