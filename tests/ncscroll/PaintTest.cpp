// What the skinned bars look like on the screen: every element's colour from the flat-colour
// fixture skin, thumb geometry on a 134-pixel track, the system's bars when the skin has no
// "ScrollBar", the list box's corner carved out of its bar, the corner glyph of a sizable window,
// printing, and repeated frame paints that leave no GDI object behind.
#include "FSCommon.h"
#include "NCTestUtil.h"

using namespace nctest;
using namespace wintest;

namespace {

class NCPaint : public testing::Test {
protected:
    void SetUp() override { ParkMouse(); }
    static TContactSheet &Sheet()
    {
        static TContactSheet sheet(3);
        return sheet;
    }
    static void TearDownTestSuite() { Sheet().Save(L"ncscroll_paint.png"); }
};

int ArrowV() { return GetSystemMetrics(SM_CYVSCROLL); }
int ArrowH() { return GetSystemMetrics(SM_CXHSCROLL); }

// Thumb size and position the way the system's own bars size them, from the test's side.
std::pair<int, int> ExpectedThumb(int Track, int Min, int Max, int Page, int Pos)
{
    const int range = Max - Min + 1;
    int size = Page ? std::max(MulDiv(Page, Track, range), 16) : GetSystemMetrics(SM_CYVTHUMB);
    size = std::min(size, Track);
    if (range == Page) return {0, size - 1};
    return {std::min(MulDiv(Pos - Min, Track - size, range - Page), Track - size), size};
}

TEST_F(NCPaint, ArrowsTrackThumbAndCornerShowTheSkin)
{
    THost host;
    auto *c = AddBars(host, 50);
    const HWND h = c->Handle();
    ASSERT_TRUE(host.Show());
    const TNCLayout &L = c->Bars->Layout;
    // Until the screen shows both bars, the corner and the client.
    const TShot s = WaitForShot([&] { return CaptureWindow(h); }, [&](const TShot &t) {
        return t.At(L.VertRect.Left + 1, L.VertRect.Top + 1) == Px(PartColor(7, 0)) &&
               t.At(L.HorzRect.Left + 1, L.HorzRect.Top + 1) == Px(PartColor(0, 0)) &&
               t.At(L.GripRect.Left + 1, L.GripRect.Top + 1) == Px(kCorner[0]) && t.At(5, 5) == Px(kClient);
    });
    Sheet().Add(s, L"both bars");
    const TRect v = L.VertRect, hz = L.HorzRect;
    ASSERT_EQ(v, TRect(300 - GetSystemMetrics(SM_CXVSCROLL), 0, 300, 200 - GetSystemMetrics(SM_CYHSCROLL)));
    ASSERT_EQ(hz, TRect(0, v.Bottom, v.Left, 200));
    ASSERT_EQ(L.GripRect, TRect(v.Left, v.Bottom, 300, 200));

    // Vertical: buttons, glyphs centred in them, track, thumb with its grip glyph.
    const int av = ArrowV(), midX = v.Left + v.Width() / 2;
    EXPECT_EQ(s.At(v.Left + 1, v.Top + 1), Px(PartColor(7, 0)));
    EXPECT_EQ(s.At(midX, v.Top + av / 2), Px(PartColor(11, 0)));
    EXPECT_EQ(s.At(v.Left + 1, v.Bottom - 2), Px(PartColor(9, 0)));
    EXPECT_EQ(s.At(midX, v.Bottom - av + av / 2), Px(PartColor(12, 0)));
    const auto [vPos, vSize] = ExpectedThumb(v.Height() - 2 * av, 0, 199, 100, 50);
    const int vStart = v.Top + av + vPos;
    EXPECT_EQ(RunOf(s, true, v.Left + 1, v.Top + av, v.Bottom - av, PartColor(8, 0)),
              Span(vStart, vStart + vSize));
    EXPECT_EQ(s.At(midX, vStart + vSize / 2), Px(PartColor(13, 0)));
    EXPECT_EQ(s.At(v.Left + 1, v.Top + av + 1), Px(PartColor(10, 0)));
    EXPECT_EQ(s.At(v.Left + 1, v.Bottom - av - 2), Px(PartColor(10, 0)));

    // Horizontal, thumb at the start.
    const int ah = ArrowH(), midY = hz.Top + hz.Height() / 2;
    EXPECT_EQ(s.At(hz.Left + 1, hz.Top + 1), Px(PartColor(0, 0)));
    EXPECT_EQ(s.At(hz.Left + ah / 2, midY), Px(PartColor(4, 0)));
    EXPECT_EQ(s.At(hz.Right - 2, hz.Top + 1), Px(PartColor(2, 0)));
    EXPECT_EQ(s.At(hz.Right - ah + ah / 2, midY), Px(PartColor(5, 0)));
    const auto [hPos, hSize] = ExpectedThumb(hz.Width() - 2 * ah, 0, 999, 100, 0);
    EXPECT_EQ(hPos, 0);
    EXPECT_EQ(RunOf(s, false, hz.Top + 1, hz.Left + ah, hz.Right - ah, PartColor(1, 0)),
              Span(hz.Left + ah, hz.Left + ah + hSize));
    EXPECT_EQ(s.At(hz.Right - ah - 2, hz.Top + 1), Px(PartColor(3, 0)));

    // The corner of a window that is not sizable: background only.
    const TRect g = L.GripRect;
    EXPECT_EQ(s.At(g.Left + 1, g.Top + 1), Px(kCorner[0]));
    EXPECT_EQ(s.At(g.Right - 1, g.Bottom - 1), Px(kCorner[0]));
    // The client area is the control's own.
    EXPECT_EQ(s.At(5, 5), Px(kClient));
    EXPECT_EQ(s.At(v.Left - 1, v.Bottom - 1), Px(kClient));
}

// On a 134-pixel track: the thumb's pixels for range, page and position. (A page larger than the
// range never reaches the bar: the system clamps it to the range; the geometry table covers it.)
TEST_F(NCPaint, ThumbGeometryOnA134PixelTrack)
{
    THost host;
    const int height = 134 + 2 * ArrowV() + GetSystemMetrics(SM_CYHSCROLL);
    auto *c = host.Add<TBarsControl>(10, 10, 300, height);
    const HWND h = c->Handle();
    SetBarInfo(h, SB_HORZ, 0, 999, 100, 0);
    SetBarInfo(h, SB_VERT, 0, 199, 100, 0);
    ASSERT_TRUE(host.Show());
    struct Case {
        const char *Name;
        int Min, Max, Page, Pos;
        int ThumbPos, ThumbSize;   // -1: the system's thumb size
    } cases[] = {
        {"0..199 page 100 at 50: 67 at 34", 0, 199, 100, 50, 34, 67},
        {"0..199 page 100 at the end", 0, 199, 100, 100, 67, 67},
        {"0..99 page 100: a pixel short of the track", 0, 99, 100, 0, 0, 133},
        {"0..1000 no page at 500: the system's thumb", 0, 1000, 0, 500, -1, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Name);
        SetBarInfo(h, SB_VERT, k.Min, k.Max, k.Page, k.Pos);
        const TRect v = c->Bars->Layout.VertRect;
        ASSERT_EQ(v.Height() - 2 * ArrowV(), 134);
        int pos = k.ThumbPos, size = k.ThumbSize;
        if (pos < 0) std::tie(pos, size) = ExpectedThumb(134, k.Min, k.Max, k.Page, k.Pos);
        const int top = v.Top + ArrowV() + pos;
        ASSERT_TRUE(WaitForPixel(h, TPoint(v.Left + 1, top), PartColor(8, 0)));
        ASSERT_TRUE(WaitForPixel(h, TPoint(v.Left + 1, top + size - 1), PartColor(8, 0)));
        if (pos > 0) {
            ASSERT_TRUE(WaitForPixel(h, TPoint(v.Left + 1, top - 1), PartColor(10, 0)));
        }
        if (pos + size < 134) {
            ASSERT_TRUE(WaitForPixel(h, TPoint(v.Left + 1, top + size), PartColor(10, 0)));
        }
        const TShot s = CaptureWindow(h);
        Sheet().Add(s, String(k.Name, k.Name + strlen(k.Name)));
        EXPECT_EQ(RunOf(s, true, v.Left + 1, v.Top, v.Bottom, PartColor(8, 0)), Span(top, top + size));
        EXPECT_EQ(s.At(v.Left + 1, v.Top + 1), Px(PartColor(7, 0)));
        EXPECT_EQ(s.At(v.Left + 1, v.Bottom - 2), Px(PartColor(9, 0)));
    }
}

// Without "ScrollBar" in the skin the scroll bar stays out of the way: the bars look exactly like
// those of a window that has none attached.
TEST_F(NCPaint, NoScrollBarItemLeavesTheSystemBars)
{
    TOwned<TFSSkinEngine> barless(Create<TFSSkinEngine>(nullptr));
    barless->SetSkinFolder(BarlessFolder());
    THost host;
    auto *skinless = host.Add<TBarsControl>(10, 10, 200, 150);
    skinless->BarsEngine = barless.get();
    auto *plain = host.Add<TBarsControl>(230, 10, 200, 150);
    plain->AttachBars = false;
    for (HWND h : {skinless->Handle(), plain->Handle()}) {
        SetBarInfo(h, SB_HORZ, 0, 999, 100, 200);
        SetBarInfo(h, SB_VERT, 0, 199, 100, 50);
    }
    ASSERT_TRUE(host.Show());
    EXPECT_FALSE(skinless->Bars->Link.Active);
    EXPECT_TRUE(skinless->Bars->Attached);
    // Until the screen shows both painted alike: the client white, the plain one's bars drawn.
    const int sb = GetSystemMetrics(SM_CXVSCROLL);
    TShot a, b;
    WaitFor([&] {
        a = CaptureWindow(skinless->Handle());
        b = CaptureWindow(plain->Handle());
        return a.Width == b.Width && a.Height == b.Height && a.Pixels == b.Pixels && b.At(5, 5) == Px(kClient) &&
               b.At(200 - sb / 2, sb / 2) != Px(kClient);
    });
    Sheet().Add(a, L"no ScrollBar item");
    ASSERT_EQ(a.Width, b.Width);
    ASSERT_EQ(a.Height, b.Height);
    size_t differing = 0;
    for (size_t i = 0; i < a.Pixels.size(); ++i) differing += a.Pixels[i] != b.Pixels[i];
    EXPECT_EQ(differing, 0u) << "pixels unlike the plain window's";
    EXPECT_EQ(b.At(5, 5), Px(kClient));
    const uint32_t px = a.At(200 - sb + 1, 1);
    for (int part = 0; part < 14; ++part)
        for (int state = 0; state < 4; ++state) ASSERT_NE(px, Px(PartColor(part, state)));
}

// A list box with only its vertical bar: with AddSizeGrid the bar ends one bar-width higher and
// the square below it shows the corner and the grip glyph; without, the bar reaches the bottom.
TEST_F(NCPaint, SizeGridCarvesTheCornerOutOfTheListBoxBar)
{
    THost host;
    auto *grid = host.Add<TListBoxControl>(10, 10, 160, 140);
    auto *plain = host.Add<TListBoxControl>(200, 10, 160, 140);
    grid->Bars->SetAddSizeGrid(true);
    grid->AddItems(40);
    plain->AddItems(40);
    ASSERT_TRUE(host.Show());
    const int sb = GetSystemMetrics(SM_CXVSCROLL);
    for (TListBoxControl *box : {grid, plain}) {
        const bool withGrid = box == grid;
        SCOPED_TRACE(withGrid ? "with the grid" : "without");
        const HWND h = box->Handle();
        const TNCLayout &L = box->Bars->Layout;
        const TShot s = WaitForShot([&] { return CaptureWindow(h); }, [&](const TShot &t) {
            return t.At(L.VertRect.Left + 1, L.VertRect.Top + 1) == Px(PartColor(7, 0)) &&
                   t.At(L.VertRect.Left + 1, L.VertRect.Bottom - 2) == Px(PartColor(9, 0)) &&
                   (!withGrid || t.At(L.GripRect.Right - 1, L.GripRect.Bottom - 1) == Px(kGrip[0]));
        });
        Sheet().Add(s, withGrid ? L"list box, AddSizeGrid" : L"list box");
        RECT c{};
        GetClientRect(h, &c);
        TRect client(c);
        ClientToWindowRect(h, client);
        const TRect v = L.VertRect;
        EXPECT_EQ(v.Top, client.Top);
        EXPECT_EQ(v.Bottom, withGrid ? client.Bottom - sb : client.Bottom);
        EXPECT_EQ(s.At(v.Left + 1, v.Bottom - 2), Px(PartColor(9, 0)));
        EXPECT_EQ(L.GripVisible, withGrid);
        if (!withGrid) continue;
        const TRect g = L.GripRect;
        EXPECT_EQ(g, TRect(v.Left, v.Bottom, v.Right, client.Bottom));
        EXPECT_EQ(s.At(g.Left + 1, g.Top + 1), Px(kCorner[0]));
        EXPECT_EQ(s.At(g.Right - 1, g.Bottom - 1), Px(kGrip[0]));
        EXPECT_EQ(s.At(g.Right - 6, g.Bottom - 6), Px(kGrip[0]));
        EXPECT_EQ(s.At(g.Right - 7, g.Bottom - 7), Px(kCorner[0]));
    }
}

// The corner glyph shows where a sizable window's own client area ends in the corner; a list view
// filling a sizable form has its corner inside the form's client area and shows none.
// Without a "SizeGrid" item the corner is the button face, and a wanted grip glyph comes from the
// system (the theme's size box, else the frame-control grip); an unwanted one is not drawn.
TEST_F(NCPaint, CornerWithoutSizeGridItemUsesTheSystemGrip)
{
    THost host;
    auto *box = host.Add<TListBoxControl>(10, 10, 160, 140);
    box->Bars->SetAddSizeGrid(true);
    box->Bars->SetSizeGridSkinName(L"NoSuchGrid");
    box->AddItems(40);
    auto *bars = AddBars(host, 0);
    bars->SetLeft(200);
    bars->Bars->SetSizeGridSkinName(L"NoSuchGrid");
    ASSERT_TRUE(host.Show());
    const uint32_t face = Px(GetSysColor(COLOR_BTNFACE));
    for (TWinControl *c : std::initializer_list<TWinControl *>{box, bars}) {
        const bool wanted = c == box;
        SCOPED_TRACE(wanted ? "list box, AddSizeGrid" : "both bars, window not sizable");
        TNCScrollBar *nc = wanted ? box->Bars : bars->Bars;
        EXPECT_EQ(nc->SizeGripItem, nullptr);
        const TRect v = nc->Layout.VertRect;
        ASSERT_TRUE(WaitForPixel(c->Handle(), TPoint(v.Left + 1, v.Top + 1), PartColor(7, 0)));
        const TRect g = nc->Layout.GripRect;
        ASSERT_TRUE(nc->Layout.GripVisible);
        ASSERT_FALSE(g.IsEmpty());
        const TShot s = CaptureWindow(c->Handle());
        Sheet().Add(s, wanted ? L"no SizeGrid item: system grip" : L"no SizeGrid item: plain corner");
        EXPECT_EQ(s.At(g.Left, g.Top), face);
        int other = 0;
        for (int y = g.Top; y < g.Bottom; ++y)
            for (int x = g.Left; x < g.Right; ++x) other += s.At(x, y) != face;
        if (wanted)
            EXPECT_GT(other, 4);
        else
            EXPECT_EQ(other, 0);
    }
}

TEST_F(NCPaint, CornerGlyphOnlyAtTheSizableWindowsOwnCorner)
{
    THost host(400, 300, bsSizeable);
    auto *list = host.Add<TListViewControl>(0, 0, 400, 300);
    list->SetAlign(alClient);
    list->AddRows(60);
    ASSERT_TRUE(host.Show());

    HWND top = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL, 480, 60, 260, 200,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(top);
    SetBarInfo(top, SB_HORZ, 0, 999, 100, 0);
    SetBarInfo(top, SB_VERT, 0, 199, 100, 0);
    {
        TNCScrollBar bars;
        bars.AttachToWindow(top, true);
        ASSERT_TRUE(bars.Link.Active);
        ShowWindow(top, SW_SHOWNA);
        const TRect g = bars.Layout.GripRect;
        ASSERT_TRUE(WaitFor([&] { return !bars.Layout.GripRect.IsEmpty(); }));
        ASSERT_TRUE(WaitForPixel(top, TPoint(bars.Layout.GripRect.Right - 1, bars.Layout.GripRect.Bottom - 1), kGrip[0]));
        const TShot s = CaptureWindow(top);
        Sheet().Add(s, L"sizable window: corner glyph");
        (void)g;

        const TRect lg = list->Bars->Layout.GripRect;
        ASSERT_TRUE(list->Bars->Layout.GripVisible);
        ASSERT_TRUE(WaitForPixel(list->Handle(), TPoint(lg.Left + 1, lg.Top + 1), kCorner[0]));
        const TShot ls = CaptureWindow(list->Handle());
        EXPECT_EQ(ls.At(lg.Right - 1, lg.Bottom - 1), Px(kCorner[0]));
    }
    DestroyWindow(top);
}

TEST_F(NCPaint, PrintingDrawsTheSkinnedBars)
{
    THost host;
    auto *c = AddBars(host, 50);
    const HWND h = c->Handle();
    ASSERT_TRUE(host.Show());
    const TShot s = CapturePrintWindow(h, false);
    Sheet().Add(s, L"printed (WM_PRINT)");
    const TRect v = c->Bars->Layout.VertRect;
    ASSERT_EQ(s.Width, 300);
    EXPECT_EQ(s.At(v.Left + 1, v.Top + 1), Px(PartColor(7, 0)));
    EXPECT_EQ(s.At(v.Left + 1, v.Bottom - 2), Px(PartColor(9, 0)));
    EXPECT_NE(RunOf(s, true, v.Left + 1, v.Top, v.Bottom, PartColor(8, 0)).first, -1);
    EXPECT_EQ(s.At(c->Bars->Layout.GripRect.Left + 1, c->Bars->Layout.GripRect.Top + 1), Px(kCorner[0]));
}

// Frame paints with an update region go through the cut-out and the window DC copy: the skin
// stays, and no region or DC is left behind (nor deleted twice).
TEST_F(NCPaint, FramePaintsLeaveNoGdiObjectsBehind)
{
    THost host;
    auto *c = AddBars(host, 50);
    const HWND h = c->Handle();
    ASSERT_TRUE(host.Show());
    const TRect v = c->Bars->Layout.VertRect;
    ASSERT_TRUE(WaitForPixel(h, TPoint(v.Left + 1, v.Top + 1), PartColor(7, 0)));
    // A canary region made before: a double delete would be likely to take it.
    HRGN canary = CreateRectRgn(0, 0, 10, 10);
    const int before = GdiObjectCount();
    for (int i = 0; i < 30; ++i) {
        HRGN part = CreateRectRgn(v.Left - 40, v.Top, v.Right, v.Bottom - i);
        RedrawWindow(h, nullptr, part, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        DeleteObject(part);
        RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    }
    Pump();
    EXPECT_EQ(GdiObjectCount(), before);
    EXPECT_EQ(GetObjectType(canary), DWORD(OBJ_REGION));
    DeleteObject(canary);
    EXPECT_TRUE(WaitForPixel(h, TPoint(v.Left + 1, v.Top + 1), PartColor(7, 0)));
    EXPECT_TRUE(WaitForPixel(h, TPoint(v.Left + 1, v.Bottom - 2), PartColor(9, 0)));
}

} // namespace
