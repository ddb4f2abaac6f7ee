// The mouse over skinned bars, by SendInput from a helper thread while this thread pumps: hot
// elements, a held arrow's auto-repeat, page clicks, the thumb drag over a range beyond 16 bits,
// the grip drag with Esc, and every way a drag loop must end (capture taken away, WM_CANCELMODE,
// WM_QUIT, the window destroyed). Ends with the screenshot of a skinned list view and list box.
#include "NCTestUtil.h"
#include <cstdlib>
#include <algorithm>

using namespace nctest;
using namespace wintest;

namespace {

class NCInput : public testing::Test {
protected:
    void SetUp() override { ParkMouse(); }
    void TearDown() override
    {
        if (GetCapture()) ReleaseCapture();
        ParkMouse();
    }
    static TContactSheet &Sheet()
    {
        static TContactSheet sheet(3);
        return sheet;
    }
    static void TearDownTestSuite() { Sheet().Save(L"ncscroll_input.png"); }

    // A 300 x 200 control with both bars on a shown form.
    TBarsControl *ShowBars(THost &Host, int VMax, int VPage, int VPos = 0)
    {
        auto *c = Host.Add<TBarsControl>(10, 10, 300, 200);
        SetBarInfo(c->Handle(), SB_HORZ, 0, 999, 100, 0);
        SetBarInfo(c->Handle(), SB_VERT, 0, VMax, VPage, VPos);
        EXPECT_TRUE(Host.Show());
        const TRect v = c->Bars->Layout.VertRect;
        EXPECT_TRUE(WaitForPixel(c->Handle(), TPoint(v.Left + 1, v.Top + 1), PartColor(7, 0)));
        return c;
    }
    static int Arrow() { return GetSystemMetrics(SM_CYVSCROLL); }
    // Screen point of the vertical thumb's middle.
    static TPoint ThumbCentre(TBarsControl *C)
    {
        const TRect v = C->Bars->Layout.VertRect;
        const TNCBarMetrics &m = C->Bars->Metrics[nbVertical];
        return ScreenOf(C->Handle(), TPoint(v.Left + v.Width() / 2, v.Top + m.ArrowLength + m.ThumbPos + m.ThumbSize / 2));
    }
};

std::vector<TScrollEvent> Of(const std::vector<TScrollEvent> &Events, UINT Msg, int Code = -1)
{
    std::vector<TScrollEvent> out;
    for (const TScrollEvent &e : Events)
        if (e.Msg == Msg && (Code < 0 || e.Code == Code)) out.push_back(e);
    return out;
}

TEST_F(NCInput, HotElementsFollowTheMouseAndLeavingClearsThem)
{
    THost host;
    TBarsControl *c = ShowBars(host, 199, 100, 50);
    const HWND h = c->Handle();
    const TRect v = c->Bars->Layout.VertRect;
    ASSERT_TRUE(TInput().MoveTo(ScreenOf(h, TPoint(v.Left + 4, v.Top + 4))).Run());
    ASSERT_TRUE(WaitFor([&] { return c->Bars->HotPart == npUpArrow; }));
    EXPECT_TRUE(WaitForPixel(h, TPoint(v.Left + 1, v.Top + 1), PartColor(7, 1)));
    Sheet().Add(CaptureWindow(h), L"up arrow hot");

    ASSERT_TRUE(TInput().MoveTo(ThumbCentre(c)).Run());
    ASSERT_TRUE(WaitFor([&] { return c->Bars->HotPart == npVertThumb; }));
    const int thumbTop = v.Top + Arrow() + c->Bars->Metrics[nbVertical].ThumbPos;
    EXPECT_TRUE(WaitForPixel(h, TPoint(v.Left + 1, thumbTop + 1), PartColor(8, 1)));
    EXPECT_TRUE(WaitForPixel(h, TPoint(v.Left + 1, v.Top + 1), PartColor(7, 0)));

    const TRect hz = c->Bars->Layout.HorzRect;
    ASSERT_TRUE(TInput().MoveTo(ScreenOf(h, TPoint(hz.Right - 4, hz.Top + 4))).Run());
    ASSERT_TRUE(WaitFor([&] { return c->Bars->HotPart == npRightArrow; }));
    EXPECT_TRUE(WaitForPixel(h, TPoint(hz.Right - 2, hz.Top + 1), PartColor(2, 1)));

    // Into the client area: the late non-client leave clears the hot element.
    ASSERT_TRUE(TInput().MoveTo(ScreenOf(h, TPoint(50, 50))).Run());
    ASSERT_TRUE(WaitFor([&] { return c->Bars->HotPart == npNone; }, 3000));
    EXPECT_TRUE(WaitForPixel(h, TPoint(hz.Right - 2, hz.Top + 1), PartColor(2, 0)));
}

TEST_F(NCInput, HeldArrowRepeatsAfterTheBlinkTimeThenEvery50Ms)
{
    THost host;
    TBarsControl *c = ShowBars(host, 10000, 100);
    const HWND h = c->Handle();
    const TRect v = c->Bars->Layout.VertRect;
    const TPoint down = ScreenOf(h, TPoint(v.Left + v.Width() / 2, v.Bottom - Arrow() / 2));
    ASSERT_TRUE(TInput().MoveTo(down).Run());
    ASSERT_TRUE(WaitFor([&] { return c->Bars->HotPart == npDownArrow; }));

    // The press is handled here, so that what it sent by the end of its handling is known.
    int linesOfThePress = -1;
    TMessageRecorder recorder(c, [](UINT m) { return m == WM_NCLBUTTONDOWN; });
    recorder.Before = [&](TMessage &m) {
        if (m.Msg != WM_NCLBUTTONDOWN) return false;
        recorder.Saved()(m);
        linesOfThePress = c->Count(WM_VSCROLL, SB_LINEDOWN);
        return true;
    };
    c->Events.clear();
    ASSERT_TRUE(TInput().LeftDown().Run());
    ASSERT_TRUE(WaitFor([&] { return linesOfThePress >= 0; }));
    EXPECT_EQ(linesOfThePress, 1) << "the first line comes with the press itself";
    EXPECT_TRUE(WaitForPixel(h, TPoint(v.Left + 1, v.Bottom - 2), PartColor(9, 2)));
    Sheet().Add(CaptureWindow(h), L"down arrow held");
    // Held: the repeats are waited for by their number, not by a clock.
    ASSERT_TRUE(WaitFor([&] { return c->Count(WM_VSCROLL, SB_LINEDOWN) >= 8; }, 15000));
    ASSERT_TRUE(TInput().LeftUp().Run());
    recorder.Restore();
    ASSERT_TRUE(WaitFor([&] { return !c->Bars->TimerActive; }));
    const int n = c->Count(WM_VSCROLL, SB_LINEDOWN);
    PumpFor(200);
    EXPECT_EQ(c->Count(WM_VSCROLL, SB_LINEDOWN), n);
    EXPECT_EQ(c->Bars->PressedPart, npNone);

    // Timers never fire early: the lower bounds hold on any machine. A busy machine only stretches
    // gaps, so the 50 ms repeat is told from the blink-time delay by the shortest gap, with room.
    const std::vector<TScrollEvent> lines = Of(c->Events, WM_VSCROLL, SB_LINEDOWN);
    ASSERT_GE(lines.size(), 8u);
    const DWORD caret = GetCaretBlinkTime();
    const DWORD blink = caret == 0 || caret > 5000 ? 500 : caret;
    EXPECT_GE(lines[1].Time - lines[0].Time + 20, blink) << "the first repeat waits for the blink time";
    DWORD shortest = ~DWORD(0);
    for (size_t i = 2; i < lines.size(); ++i) shortest = std::min<DWORD>(shortest, lines[i].Time - lines[i - 1].Time);
    EXPECT_GE(shortest + 10, 50u) << "never faster than every 50 ms";
    EXPECT_LT(shortest, std::max<DWORD>(blink / 2, 150)) << "then every 50 ms, not every blink time";
    for (const TScrollEvent &e : lines) EXPECT_EQ(e.PressedPart, npDownArrow);
    EXPECT_EQ(BarInfo(h, SB_VERT).nPos, int(lines.size()));
}

TEST_F(NCInput, PageClicksPressNothingAndArrowClicksScrollByLines)
{
    THost host;
    TBarsControl *c = ShowBars(host, 10000, 100);
    const HWND h = c->Handle();
    const TRect v = c->Bars->Layout.VertRect;
    c->Events.clear();
    ASSERT_TRUE(TInput().MoveTo(ScreenOf(h, TPoint(v.Left + v.Width() / 2, v.Bottom - Arrow() - 10))).LeftDown().Run());
    ASSERT_TRUE(WaitFor([&] { return c->Count(WM_VSCROLL, SB_PAGEDOWN) >= 1; }));
    EXPECT_EQ(c->Bars->PressedPart, npNone);
    const TShot s = CaptureWindow(h);
    Sheet().Add(s, L"page pressed: nothing looks pressed");
    for (int part : {7, 8, 9})
        for (int y = v.Top; y < v.Bottom; ++y) ASSERT_NE(s.At(v.Left + 1, y), Px(PartColor(part, 2))) << part << " " << y;
    ASSERT_TRUE(TInput().LeftUp().Run());
    ASSERT_TRUE(WaitFor([&] { return !c->Bars->TimerActive; }));
    for (const TScrollEvent &e : Of(c->Events, WM_VSCROLL)) {
        EXPECT_EQ(e.Code, SB_PAGEDOWN);
        EXPECT_EQ(e.PressedPart, npNone);
    }
    EXPECT_EQ(BarInfo(h, SB_VERT).nPos, 100 * c->Count(WM_VSCROLL, SB_PAGEDOWN));

    // The horizontal bar's right arrow.
    const TRect hz = c->Bars->Layout.HorzRect;
    c->Events.clear();
    ASSERT_TRUE(TInput().Click(ScreenOf(h, TPoint(hz.Right - 4, hz.Top + 4))).Run());
    ASSERT_TRUE(WaitFor([&] { return c->Count(WM_HSCROLL, SB_LINEDOWN) >= 1 && !c->Bars->TimerActive; }));
    const std::vector<TScrollEvent> lines = Of(c->Events, WM_HSCROLL, SB_LINEDOWN);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].PressedPart, npRightArrow);
    EXPECT_EQ(BarInfo(h, SB_HORZ).nPos, 1);
    EXPECT_EQ(c->Bars->PressedPart, npNone);
}

// Range 0..100000, page 1000: every SB_THUMBTRACK handler reads the full track position (past 16
// bits near the end) while the message carries its low 16 bits; the drag ends with
// SB_THUMBPOSITION and SB_ENDSCROLL and lets the capture go.
TEST_F(NCInput, ThumbDragReportsTrackPositionsBeyond16Bits)
{
    THost host;
    TBarsControl *c = ShowBars(host, 100000, 1000);
    const HWND h = c->Handle();
    const TRect v = c->Bars->Layout.VertRect;
    const TPoint start = ThumbCentre(c);
    c->Events.clear();
    bool pressedLook = false, seen = false;
    c->OnScroll = [&](const TScrollEvent &e) {
        if (e.Code != SB_THUMBTRACK || seen) return;
        seen = true;
        const TShot s = WindowSurface(h);
        const int top = v.Top + Arrow() + c->Bars->Metrics[nbVertical].ThumbPos;
        pressedLook = s.At(v.Left + 1, top + 1) == Px(PartColor(8, 2));
        Sheet().Add(s, L"thumb dragged (pressed)");
    };
    TInput in;
    in.MoveTo(start).LeftDown();
    for (int i = 1; i <= 8; ++i) in.Pause(30).MoveTo(start.X + (i % 2) * 30, start.Y + i * 15);
    in.Pause(30).MoveTo(start.X, start.Y + v.Height() + 40).Pause(30).LeftUp();
    ASSERT_TRUE(in.Run(8000));
    ASSERT_TRUE(WaitFor([&] { return !Of(c->Events, WM_VSCROLL, SB_ENDSCROLL).empty(); }));

    const std::vector<TScrollEvent> all = Of(c->Events, WM_VSCROLL);
    const std::vector<TScrollEvent> tracks = Of(all, WM_VSCROLL, SB_THUMBTRACK);
    ASSERT_GE(tracks.size(), 2u);
    int last = -1;
    for (const TScrollEvent &e : tracks) {
        EXPECT_EQ(e.TrackPos & 0xFFFF, e.High);
        EXPECT_GT(e.TrackPos, last);
        EXPECT_EQ(e.PressedPart, npVertThumb);
        last = e.TrackPos;
    }
    EXPECT_EQ(tracks.back().TrackPos, 99001);
    EXPECT_TRUE(pressedLook);
    ASSERT_GE(all.size(), 2u);
    const TScrollEvent &position = all[all.size() - 2], &end = all.back();
    EXPECT_EQ(position.Code, SB_THUMBPOSITION);
    EXPECT_EQ(position.High, 99001 & 0xFFFF);
    EXPECT_EQ(position.TrackPos, 99001);
    EXPECT_EQ(end.Code, SB_ENDSCROLL);
    EXPECT_EQ(BarInfo(h, SB_VERT).nPos, 99001);
    EXPECT_NE(GetCapture(), h);
    EXPECT_FALSE(c->Bars->Tracking);
    EXPECT_FALSE(c->Bars->UseTrackPos);
    EXPECT_EQ(c->Bars->PressedPart, npNone);
    // The thumb is drawn at the end of the track (in its normal look once the late leave message
    // has taken the hot look away).
    EXPECT_TRUE(WaitFor([&] {
        return RunOf(CaptureWindow(h), true, v.Left + 1, v.Top, v.Bottom, PartColor(8, 0)).second ==
               int(v.Bottom - Arrow());
    }, 3000));
}

TEST_F(NCInput, GripDragResizesByTheMouseAndEscKeepsTheSizeReached)
{
    THost host;
    auto *box = host.Add<TListBoxControl>(10, 10, 160, 140);
    box->Bars->SetAddSizeGrid(true);
    box->AddItems(40);
    ASSERT_TRUE(host.Show());
    const HWND h = box->Handle();
    const TRect g = box->Bars->Layout.GripRect;
    ASSERT_TRUE(WaitForPixel(h, TPoint(g.Right - 1, g.Bottom - 1), kGrip[0]));
    const TPoint p = ScreenOf(h, TPoint(g.Left + g.Width() / 2, g.Top + g.Height() / 2));
    ASSERT_TRUE(TInput()
                    .MoveTo(p)
                    .LeftDown()
                    .Pause(30)
                    .MoveTo(p.X + 10, p.Y + 5)
                    .Pause(30)
                    .MoveTo(p.X + 30, p.Y + 20)
                    .Pause(30)
                    .Key(VK_ESCAPE)
                    .Pause(30)
                    .MoveTo(p.X + 70, p.Y + 60)
                    .Pause(30)
                    .LeftUp()
                    .Run());
    ASSERT_TRUE(WaitFor([&] { return box->Width() == 190 && box->Height() == 160; }));
    PumpFor(100);
    RECT r{};
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, 190);
    EXPECT_EQ(r.bottom - r.top, 160);
    EXPECT_NE(GetCapture(), h);
    // The corner moved with the window and is painted there.
    const TRect moved = box->Bars->Layout.GripRect;
    EXPECT_EQ(moved.Right, g.Right + 30);
    EXPECT_TRUE(WaitForPixel(h, TPoint(moved.Right - 1, moved.Bottom - 1), kGrip[0]));
}

// ---- Drag loops that must end ----------------------------------------------------------------------

enum TEnding { enCaptureTaken, enCancelMode, enQuit };

class NCDragEnd : public NCInput, public testing::WithParamInterface<TEnding> {};

TEST_P(NCDragEnd, ThumbDragEndsWithTheClosingMessages)
{
    THost host;
    TBarsControl *c = ShowBars(host, 1000, 100);
    const HWND h = c->Handle();
    const HWND form = host.Form->Handle();
    bool done = false;
    c->OnScroll = [&](const TScrollEvent &e) {
        if (e.Code != SB_THUMBTRACK || done) return;
        done = true;
        switch (GetParam()) {
        case enCaptureTaken: SetCapture(form); break;
        case enCancelMode: SendMessageW(h, WM_CANCELMODE, 0, 0); break;
        case enQuit: PostQuitMessage(5); break;
        }
    };
    const TPoint start = ThumbCentre(c);
    c->Events.clear();
    ASSERT_TRUE(DragBy(start, 0, 10, 4).Run());
    ASSERT_TRUE(WaitFor([&] { return !Of(c->Events, WM_VSCROLL, SB_ENDSCROLL).empty(); }));
    const std::vector<TScrollEvent> all = Of(c->Events, WM_VSCROLL);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].Code, SB_THUMBTRACK);
    EXPECT_EQ(all[1].Code, SB_THUMBPOSITION);
    EXPECT_EQ(all[1].High, all[0].High);
    EXPECT_EQ(all[2].Code, SB_ENDSCROLL);
    EXPECT_FALSE(c->Bars->Tracking);
    EXPECT_NE(GetCapture(), h);
    if (GetParam() == enQuit) {
        // The quit message was put back for the application's loop.
        EXPECT_TRUE(Application->Terminated());
        Application->ResetTerminated();
    }
    if (GetCapture()) ReleaseCapture();
}

std::string EndingName(const testing::TestParamInfo<TEnding> &Info)
{
    static const char *const names[] = {"CaptureTaken", "CancelMode", "Quit"};
    return names[Info.param];
}

INSTANTIATE_TEST_SUITE_P(Endings, NCDragEnd, testing::Values(enCaptureTaken, enCancelMode, enQuit), EndingName);

// A plain window destroyed (its scroll bar freed along) by its own SB_THUMBTRACK handler: the
// loop ends and sends nothing more.
struct TPlainWindow {
    static inline std::vector<int> Codes;
    static inline TNCScrollBar *Bars = nullptr;
    static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
    {
        if (Msg == WM_VSCROLL) {
            Codes.push_back(LOWORD(WParam));
            if (LOWORD(WParam) == SB_THUMBTRACK) {
                DestroyWindow(Wnd);
                delete Bars;
                Bars = nullptr;
            }
            return 0;
        }
        return DefWindowProcW(Wnd, Msg, WParam, LParam);
    }
};

TEST_F(NCInput, ThumbDragEndsQuietlyWhenTheWindowIsDestroyed)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &TPlainWindow::Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
        wc.lpszClassName = L"NCPlainWindow";
        registered = RegisterClassW(&wc) != 0;
    }
    HWND w = CreateWindowExW(WS_EX_TOPMOST, L"NCPlainWindow", L"", WS_POPUP | WS_BORDER | WS_VSCROLL, 500, 80, 200,
                             220, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(w);
    SetBarInfo(w, SB_VERT, 0, 1000, 100, 0);
    TPlainWindow::Codes.clear();
    TPlainWindow::Bars = new TNCScrollBar();
    TPlainWindow::Bars->AttachToWindow(w, true);
    ShowWindow(w, SW_SHOW);
    SetForegroundWindow(w);
    ASSERT_TRUE(WaitFor([&] { return !TPlainWindow::Bars->Layout.VertRect.IsEmpty(); }));
    const TRect bar = TPlainWindow::Bars->Layout.VertRect;
    ASSERT_TRUE(WaitForPixel(w, TPoint(bar.Left + 1, bar.Top + 1), PartColor(7, 0)));
    const TNCBarMetrics m = TPlainWindow::Bars->Metrics[nbVertical];
    const TPoint start = ScreenOf(w, TPoint(bar.Left + bar.Width() / 2, bar.Top + m.ArrowLength + m.ThumbPos + m.ThumbSize / 2));
    ASSERT_TRUE(DragBy(start, 0, 10, 2).Run());
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(w); }));
    PumpFor(100);   // nothing more arrives
    EXPECT_EQ(TPlainWindow::Bars, nullptr);
    EXPECT_EQ(TPlainWindow::Codes, std::vector<int>{SB_THUMBTRACK});
    EXPECT_EQ(GetCapture(), nullptr);
    if (IsWindow(w)) DestroyWindow(w);
    delete TPlainWindow::Bars;
    TPlainWindow::Bars = nullptr;
}

// ---- The look after real use -------------------------------------------------------------------------

// A skinned list view and list box after scrolling, dragging and adding rows; the screen is kept
// as ncscroll_screen.png.
TEST_F(NCInput, ListViewAndListBoxKeepTheSkinAfterUse)
{
    THost host(640, 360);
    auto *list = host.Add<TListViewControl>(10, 10, 380, 300);
    auto *box = host.Add<TListBoxControl>(410, 10, 200, 300);
    box->Bars->SetAddSizeGrid(true);
    list->AddRows(120);
    box->AddItems(80);
    ASSERT_TRUE(host.Show());
    const HWND lh = list->Handle(), bh = box->Handle();
    const TRect lv = list->Bars->Layout.VertRect;
    ASSERT_TRUE(WaitForPixel(lh, TPoint(lv.Left + 1, lv.Top + 1), PartColor(7, 0)));

    // Page down twice in the list view, drag the list box's thumb a third of the way.
    const TPoint page = ScreenOf(lh, TPoint(lv.Left + lv.Width() / 2, lv.Bottom - Arrow() - 5));
    ASSERT_TRUE(TInput().Click(page).Click(page).Run());
    ASSERT_TRUE(WaitFor([&] { return BarInfo(lh, SB_VERT).nPos > 0 && !list->Bars->TimerActive; }));
    const TRect bv = box->Bars->Layout.VertRect;
    const TNCBarMetrics bm = box->Bars->Metrics[nbVertical];
    const TPoint thumb = ScreenOf(bh, TPoint(bv.Left + bv.Width() / 2, bv.Top + bm.ArrowLength + bm.ThumbPos + bm.ThumbSize / 2));
    ASSERT_TRUE(TInput().MoveTo(thumb).LeftDown().Pause(30).MoveTo(thumb.X, thumb.Y + 40).Pause(30).MoveTo(thumb.X, thumb.Y + 80).Pause(30).LeftUp().Run());
    ASSERT_TRUE(WaitFor([&] { return SendMessageW(bh, LB_GETTOPINDEX, 0, 0) > 0; }));
    // Rows added while scrolled.
    list->AddRows(80);
    ParkMouse();
    // The hot thumb goes back to normal when the (late) leave message arrives.
    EXPECT_TRUE(WaitFor([&] { return box->Bars->HotPart == npNone && list->Bars->HotPart == npNone; }, 3000));
    const TRect lhz = list->Bars->Layout.HorzRect;
    const TRect bg = box->Bars->Layout.GripRect;
    // Until the screen shows both in their normal look.
    TShot ls, bs;
    WaitFor([&] {
        ls = CaptureWindow(lh);
        bs = CaptureWindow(bh);
        return ls.At(lv.Left + 1, lv.Top + 1) == Px(PartColor(7, 0)) &&
               ls.At(lhz.Left + 1, lhz.Top + 1) == Px(PartColor(0, 0)) &&
               bs.At(bv.Left + 1, bv.Top + 1) == Px(PartColor(7, 0)) && bs.At(bg.Right - 1, bg.Bottom - 1) == Px(kGrip[0]);
    });

    RECT fr{};
    GetWindowRect(host.Form->Handle(), &fr);
    const TShot screen = CaptureScreen(TRect(fr));
    EXPECT_TRUE(WritePng(L"ncscroll_screen.png", screen));
    // NCSCROLL_HOLD_MS keeps the windows up for a screenshot of the display from outside.
    if (const char *hold = std::getenv("NCSCROLL_HOLD_MS")) PumpFor(unsigned(std::atoi(hold)));
    EXPECT_EQ(ls.At(lv.Left + 1, lv.Top + 1), Px(PartColor(7, 0)));
    EXPECT_EQ(ls.At(lv.Left + 1, lv.Bottom - 2), Px(PartColor(9, 0)));
    EXPECT_NE(RunOf(ls, true, lv.Left + 1, lv.Top, lv.Bottom, PartColor(8, 0)).first, -1);
    EXPECT_EQ(ls.At(lhz.Left + 1, lhz.Top + 1), Px(PartColor(0, 0)));
    EXPECT_EQ(bs.At(bv.Left + 1, bv.Top + 1), Px(PartColor(7, 0)));
    EXPECT_NE(RunOf(bs, true, bv.Left + 1, bv.Top, bv.Bottom, PartColor(8, 0)).first, -1);
    EXPECT_EQ(bs.At(bg.Right - 1, bg.Bottom - 1), Px(kGrip[0]));
    EXPECT_EQ(list->RowCount(), 200);
}

} // namespace
