// The replaced scroll functions on a skinned window: a redrawing SetScrollInfo / SetScrollPos /
// SetScrollRange moves the skinned thumb and never lets the system paint its bar (unhooked, the
// bar turns grey at once); hidden windows and a list view deleting all its rows are not repainted;
// a timer procedure dispatched through DispatchMessageW runs with the bars cut out of the
// window's region.
#include "NCTestUtil.h"

using namespace nctest;
using namespace wintest;

namespace {

class NCHooked : public testing::Test {
protected:
    void SetUp() override { ParkMouse(); }
};

// The thumb's first pixel as the window holds it right after a call.
int ThumbStart(TBarsControl *C)
{
    const TRect v = C->Bars->Layout.VertRect;
    return RunOf(WindowSurface(C->Handle()), true, v.Left + 1, v.Top, v.Bottom, PartColor(8, 0)).first;
}

TEST_F(NCHooked, RedrawingCallsKeepTheSkinAndMoveTheThumb)
{
    THost host;
    auto *c = AddBars(host, 0);
    const HWND h = c->Handle();
    ASSERT_TRUE(host.Show());
    const TRect v = c->Bars->Layout.VertRect;
    const int arrow = GetSystemMetrics(SM_CYVSCROLL), track = v.Height() - 2 * arrow;
    ASSERT_TRUE(WaitForPixel(h, TPoint(v.Left + 1, v.Top + 1), PartColor(7, 0)));
    ASSERT_EQ(ThumbStart(c), v.Top + arrow);

    // Read from the window at once, without pumping: whatever the call painted is there now.
    const int before = c->Bars->RepaintCount;
    SetBarInfo(h, SB_VERT, 0, 199, 100, 100);
    EXPECT_EQ(c->Bars->RepaintCount, before + 1);
    const int half = MulDiv(100, track, 200);
    EXPECT_EQ(ThumbStart(c), v.Top + arrow + track - half);
    TShot s = WindowSurface(h);
    EXPECT_EQ(s.At(v.Left + 1, v.Top + 1), Px(PartColor(7, 0)));
    EXPECT_EQ(s.At(v.Left + 1, v.Top + arrow + 1), Px(PartColor(10, 0)));
    EXPECT_EQ(BarInfo(h, SB_VERT).nPos, 100);

    SetBarPos(h, SB_VERT, 0);
    EXPECT_EQ(ThumbStart(c), v.Top + arrow);
    SetBarRange(h, SB_VERT, 0, 149);   // a larger thumb
    s = WindowSurface(h);
    EXPECT_EQ(RunOf(s, true, v.Left + 1, v.Top, v.Bottom, PartColor(8, 0)),
              Span(v.Top + arrow, v.Top + arrow + MulDiv(100, track, 150)));
    EXPECT_EQ(s.At(v.Left + 1, v.Bottom - 2), Px(PartColor(9, 0)));
    EXPECT_EQ(c->Bars->RepaintCount, before + 3);
    // And the screen shows the same once the surface is flushed.
    EXPECT_TRUE(WaitForPixel(h, TPoint(v.Left + 1, v.Top + arrow + MulDiv(100, track, 150) + 1), PartColor(10, 0)));

    // Without redraw nothing is painted by anyone.
    SetBarInfo(h, SB_VERT, 0, 199, 100, 50, false);
    EXPECT_EQ(c->Bars->RepaintCount, before + 3);
    EXPECT_EQ(ThumbStart(c), v.Top + arrow);
}

TEST_F(NCHooked, HiddenWindowsAreNotRepainted)
{
    THost host;
    auto *c = host.Add<TBarsControl>(10, 10, 300, 200);
    const HWND h = c->Handle();
    SetBarInfo(h, SB_VERT, 0, 199, 100, 0);
    ASSERT_TRUE(host.Show());
    c->Hide();
    ASSERT_FALSE(IsWindowVisible(h));
    const int before = c->Bars->RepaintCount;
    SetBarInfo(h, SB_VERT, 0, 199, 100, 60);
    SetBarPos(h, SB_VERT, 70);
    SetBarRange(h, SB_VERT, 0, 299);
    EXPECT_EQ(c->Bars->RepaintCount, before);
    EXPECT_EQ(BarInfo(h, SB_VERT).nPos, 70);
    EXPECT_EQ(BarInfo(h, SB_VERT).nMax, 299);
}

TEST_F(NCHooked, DeletingAllRowsDoesNotRepaintTheBars)
{
    THost host;
    auto *list = host.Add<TListViewControl>(10, 10, 300, 200);
    list->AddRows(100);
    ASSERT_TRUE(host.Show());
    const HWND h = list->Handle();
    ASSERT_TRUE(GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL);
    // One row: the list view's range change repaints the skinned bars.
    int before = list->Bars->RepaintCount;
    SendMessageW(h, LVM_DELETEITEM, 0, 0);
    EXPECT_GT(list->Bars->RepaintCount, before);
    // All rows: the bars' range changes (the vertical bar goes away) without a repaint.
    before = list->Bars->RepaintCount;
    SendMessageW(h, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(list->Bars->RepaintCount, before);
    EXPECT_FALSE(GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL);
    EXPECT_FALSE(list->Bars->Link.Suspended);
    list->AddRows(100);
    EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL);
    EXPECT_GT(list->Bars->RepaintCount, before);
}

// ---- Timer procedures ---------------------------------------------------------------------------

struct TTimerProbe {
    HWND Wnd = nullptr;
    TRect VertRect, HorzRect, GripRect;
    int Calls = 0;
    int RegionType = ERROR;
    bool BarsInside = true, ClientInside = false;
};
TTimerProbe gProbe;

void CALLBACK ProbeTimer(HWND Wnd, UINT, UINT_PTR Id, DWORD)
{
    KillTimer(Wnd, Id);
    ++gProbe.Calls;
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    gProbe.RegionType = GetWindowRgn(Wnd, r);
    const TRect v = gProbe.VertRect, hz = gProbe.HorzRect, g = gProbe.GripRect;
    gProbe.BarsInside = PtInRegion(r, v.Left + 2, v.Top + 2) || PtInRegion(r, hz.Left + 2, hz.Top + 2) ||
                        PtInRegion(r, g.Left + 1, g.Top + 1);
    gProbe.ClientInside = PtInRegion(r, v.Left - 5, v.Top + 5) != FALSE;
    DeleteObject(r);
}

TEST_F(NCHooked, TimerProceduresRunWithTheBarsCutOutOfTheRegion)
{
    THost host;
    auto *c = AddBars(host, 0);
    const HWND h = c->Handle();
    ASSERT_TRUE(host.Show());
    gProbe = TTimerProbe();
    gProbe.Wnd = h;
    gProbe.VertRect = c->Bars->Layout.VertRect;
    gProbe.HorzRect = c->Bars->Layout.HorzRect;
    gProbe.GripRect = c->Bars->Layout.GripRect;
    const int before = c->Bars->RepaintCount;
    // Dispatched by the application's loop, through DispatchMessageW.
    ASSERT_TRUE(SetTimer(h, 77, 1, &ProbeTimer));
    ASSERT_TRUE(WaitFor([] { return gProbe.Calls > 0; }));
    EXPECT_NE(gProbe.RegionType, ERROR);
    EXPECT_FALSE(gProbe.BarsInside);
    EXPECT_TRUE(gProbe.ClientInside);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(h, r), ERROR);   // no region again
    DeleteObject(r);
    EXPECT_GT(c->Bars->RepaintCount, before);
    EXPECT_EQ(gProbe.Calls, 1);
}

} // namespace
