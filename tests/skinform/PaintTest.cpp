// Geometry of the skinned frame and its pixels on the screen: client origin, kept sizes,
// maximized placement, frame colours by activation, caption text, buttons, the client left alone
// while the frame repaints, the window shape. Writes the fixture form's looks as PNGs.
#include "SkinFormTestUtil.h"

using namespace sf;
using namespace wintest;

namespace {

// How many pixels of R (window coordinates) show Color exactly.
int CountColor(HWND Wnd, const TRect &R, COLORREF Color)
{
    const TRect w = WindowRectOf(Wnd);
    TRect s = R;
    s.Offset(w.Left, w.Top);
    const TShot shot = CaptureScreen(s);
    int n = 0;
    for (uint32_t p : shot.Pixels)
        if (RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) == Color) ++n;
    return n;
}

} // namespace

TEST(Geometry, TheClientStartsAtTheSkinsMarginsRightAfterTheFirstShow)
{
    UseFixtureSkin();
    // The skin is applied before the window exists: the window only ever gets WM_NCCALCSIZE(FALSE).
    TOwned<TTestForm> f(NewForm(TRect(100, 100, 500, 400)));
    EXPECT_FALSE(f->HandleAllocated());
    EXPECT_TRUE(f->SkinActive());
    f->Show();
    HWND h = f->Handle();
    EXPECT_EQ(ClientOffset(h), TPoint(kLeft, kTop));
    EXPECT_EQ(f->ClientWidth(), 400 - kLeft - kRight);
    EXPECT_EQ(f->ClientHeight(), 300 - kTop - kBottom);
    EXPECT_EQ(f->GetClientRectInWindow(), TRect(kLeft, kTop, 400 - kRight, 300 - kBottom));
    // The skinned non-client scroll bars are attached to the new window.
    EXPECT_NE(GetPropW(h, L"FS_HOOK_WNDPROP"), nullptr);
    // The system's widths are those its default handling uses for this border style.
    RECT r{0, 0, 100, 100};
    AdjustWindowRectEx(&r, GetWindowLongW(h, GWL_STYLE), FALSE, GetWindowLongW(h, GWL_EXSTYLE));
    EXPECT_EQ(-r.left, f->SystemNCMetrics()->Left());
    EXPECT_EQ(-r.top, f->SystemNCMetrics()->Top() + f->SystemNCMetrics()->CaptionHeight());
    // Unskinned, the same form has the system's frame.
    f->SetSkinEnabled(false);
    EXPECT_EQ(ClientOffset(h), TPoint(-r.left, -r.top));
    f->SetSkinEnabled(true);
    EXPECT_EQ(ClientOffset(h), TPoint(kLeft, kTop));
}

TEST(Geometry, AWiderFrameKeepsTheClientOrTheWindowSize)
{
    UseFixtureSkin();
    for (bool keepWindow : {false, true}) {
        SCOPED_TRACE(keepWindow ? "kstWindow" : "kstClient");
        TOwned<TTestForm> f(NewForm(TRect(100, 100, 500, 400)));
        f->Show();
        HWND h = f->Handle();
        const int cw = f->ClientWidth(), ch = f->ClientHeight();
        const TRect before = WindowRectOf(h);
        f->SetSkinName(keepWindow ? L"WideFormW" : L"WideForm");
        EXPECT_EQ(f->KeepingSize(), keepWindow ? kstWindow : kstClient);
        EXPECT_EQ(ClientOffset(h), TPoint(kLeft + 10, kTop + 10));
        const TRect after = WindowRectOf(h);
        if (keepWindow) {
            EXPECT_EQ(after.Width(), before.Width());
            EXPECT_EQ(after.Height(), before.Height());
            EXPECT_EQ(f->ClientWidth(), cw - 20);
        } else {
            EXPECT_EQ(f->ClientWidth(), cw);
            EXPECT_EQ(f->ClientHeight(), ch);
            EXPECT_EQ(after.Width(), before.Width() + 20);
            EXPECT_EQ(after.Height(), before.Height() + 20);
        }
    }
    // Before the window exists the client size is kept too (the form is made at the skinned size).
    TOwned<TTestForm> f(NewForm(TRect(100, 100, 500, 400)));
    const int cw = f->ClientWidth();
    f->SetSkinName(L"WideForm");
    EXPECT_EQ(f->ClientWidth(), cw);
    f->Show();
    EXPECT_EQ(f->ClientWidth(), cw);
}

TEST(Geometry, MaximizedTheFrameLiesOutsideTheWorkArea)
{
    UseFixtureSkin();
    TOwned<TTestForm> f(NewForm(TRect(100, 100, 500, 400)));
    ShowActive(f.get());
    HWND h = f->Handle();
    ShowWindow(h, SW_SHOWMAXIMIZED);
    Pump();
    ASSERT_TRUE(IsZoomed(h));
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi);
    const TNCMetrics &s = *f->SystemNCMetrics();
    const TRect w = WindowRectOf(h);
    EXPECT_EQ(w.Left, mi.rcWork.left - s.Left());
    EXPECT_EQ(w.Top, mi.rcWork.top - s.Top());
    EXPECT_EQ(w.Width(), mi.rcWork.right - mi.rcWork.left + 2 * s.Right());
    EXPECT_EQ(w.Height(), mi.rcWork.bottom - mi.rcWork.top + 2 * s.Bottom());
    // Maximized: the restore button stands where the maximize button was.
    EXPECT_FALSE(f->MaxButton()->Visible());
    EXPECT_TRUE(f->RestoreButton()->Visible());
    EXPECT_TRUE(WaitForPixel(h, Centre(MaxRect(w.Width())).X, Centre(MaxRect(w.Width())).Y, kRestore.Normal));
    SavePng(L"skinform_maximized.png", CaptureScreen(TRect(0, 0, 1280, 160)));
    ShowWindow(h, SW_RESTORE);
    Pump();
    EXPECT_EQ(WindowRectOf(h), TRect(100, 100, 500, 400));
    EXPECT_TRUE(f->MaxButton()->Visible());
}

TEST(Pixels, ActiveAndInactiveFrameButtonsCaptionAndAnUntouchedChild)
{
    UseFixtureSkin();
    TOwned<TTestForm> f(NewForm(TRect(100, 100, 500, 400), L"Skinned form"));
    auto *panel = new TSolidPanel(f.get());
    panel->SetParent(f.get());
    panel->SetBounds(20, 20, 100, 60);
    ShowActive(f.get());
    HWND h = f->Handle();
    ASSERT_TRUE(f->NCActive());
    // Frame: borders and the rows under the caption, all in the active state's colour.
    for (TPoint p : {TPoint(1, 150), TPoint(398, 150), TPoint(200, 1), TPoint(200, 26), TPoint(200, 298), TPoint(0, 0)})
        EXPECT_EQ(WindowPixel(h, p.X, p.Y), kActive) << p.X << "," << p.Y;
    EXPECT_EQ(WindowPixel(h, 200, 150), kClient);
    EXPECT_EQ(WindowPixel(h, kLeft, kTop), kClient);
    EXPECT_EQ(WindowPixel(h, Centre(CloseRect(400)).X, Centre(CloseRect(400)).Y), kClose.Normal);
    EXPECT_EQ(WindowPixel(h, Centre(MinRect(400)).X, Centre(MinRect(400)).Y), kMin.Normal);
    EXPECT_EQ(WindowPixel(h, Centre(MaxRect(400)).X, Centre(MaxRect(400)).Y), kMax.Normal);
    EXPECT_EQ(WindowPixel(h, Centre(IconRect()).X, Centre(IconRect()).Y), kIcon);
    // Caption text in the active font colour inside the caption part's place.
    const TRect caption(28, 4, 400 - 60 - 50, 24);
    EXPECT_GT(CountColor(h, caption, kCaptionActive), 20);
    EXPECT_EQ(CountColor(h, caption, kCaptionInactive), 0);
    SavePng(L"skinform_active.png", ShotOf(h));

    // Buttons repaint through the frame only: the child is neither painted again nor overdrawn.
    const int paints = panel->Paints;
    const TPoint inPanel(kLeft + 20 + 50, kTop + 20 + 30);
    const COLORREF panelColour = WindowPixel(h, inPanel.X, inPanel.Y);
    EXPECT_EQ(panelColour, panel->Fill);
    for (int i = 0; i < 3; ++i) {
        f->CloseButton()->SetHot(true);
        f->CloseButton()->SetHot(false);
        f->MinButton()->SetPressed(true);
        f->MinButton()->SetPressed(false);
    }
    f->CloseButton()->SetHot(true);
    Pump();
    EXPECT_EQ(WindowPixel(h, Centre(CloseRect(400)).X, Centre(CloseRect(400)).Y), kClose.Hot);
    EXPECT_EQ(panel->Paints, paints);
    EXPECT_EQ(WindowPixel(h, inPanel.X, inPanel.Y), panel->Fill);
    EXPECT_EQ(WindowPixel(h, 200, 150), kClient);
    SavePng(L"skinform_hovered.png", ShotOf(h));
    f->CloseButton()->SetHot(false);

    // Another window activates: the frame and caption take their inactive looks.
    TOwned<TForm> other(CreateNew<TForm>(nullptr));
    other->SetBounds(700, 500, 200, 150);
    ShowActive(other.get());
    EXPECT_FALSE(f->NCActive());
    EXPECT_TRUE(WaitForPixel(h, 1, 150, kInactive));
    EXPECT_EQ(WindowPixel(h, 200, 26), kInactive);
    EXPECT_GT(CountColor(h, caption, kCaptionInactive), 20);
    EXPECT_EQ(CountColor(h, caption, kCaptionActive), 0);
    EXPECT_EQ(WindowPixel(h, inPanel.X, inPanel.Y), panel->Fill);
    SavePng(L"skinform_inactive.png", ShotOf(h));

    // A disabled button shows its disabled state.
    f->MaxButton()->SetEnabled(false);
    Pump();
    EXPECT_EQ(WindowPixel(h, Centre(MaxRect(400)).X, Centre(MaxRect(400)).Y), kMax.Disabled);
}

TEST(Pixels, ACaptionChangeRepaintsOnlyOurCaption)
{
    UseFixtureSkin();
    TOwned<TTestForm> f(NewForm(TRect(100, 100, 500, 400), L"A"));
    ShowActive(f.get());
    HWND h = f->Handle();
    const TRect caption(28, 4, 400 - 60 - 50, 24);
    const int before = CountColor(h, caption, kCaptionActive);
    f->SetCaption(L"A much longer caption text");
    Pump();
    EXPECT_GT(CountColor(h, caption, kCaptionActive), before + 20);
    // The system drew no caption of its own over the frame.
    EXPECT_EQ(WindowPixel(h, 200, 1), kActive);
    EXPECT_EQ(WindowPixel(h, 300, 20), kActive);
    EXPECT_EQ(WindowPixel(h, Centre(CloseRect(400)).X, Centre(CloseRect(400)).Y), kClose.Normal);
}

TEST(Pixels, AnEllipticShapeLeavesTheCornersToTheRootWindow)
{
    UseFixtureSkin();
    TOwned<TTestForm> f(NewForm(TRect(100, 100, 500, 400)));
    f->SetSkinName(L"Elliptic");
    ShowActive(f.get());
    HWND h = f->Handle();
    EXPECT_TRUE(f->HasRegion());
    EXPECT_EQ(f->FormShape()->ShapeType(), fstEllipse);
    // Outside the ellipse the screen shows the root window (black under Xvfb).
    EXPECT_EQ(WindowPixel(h, 2, 2), RGB(0, 0, 0));
    EXPECT_EQ(WindowPixel(h, 397, 297), RGB(0, 0, 0));
    EXPECT_EQ(WindowPixel(h, 200, 2), kActive);
    EXPECT_EQ(WindowPixel(h, 200, 150), kClient);
    // No shape, no region.
    f->FormShape()->SetShapeType(fstNormal);
    Pump();
    EXPECT_FALSE(f->HasRegion());
    EXPECT_EQ(WindowPixel(h, 2, 2), kActive);
}

TEST(Pixels, WmPrintCopiesWhatTheScreenShows)
{
    UseFixtureSkin();
    TOwned<TTestForm> f(NewForm(TRect(100, 100, 500, 400), L"Printed"));
    auto *panel = new TSolidPanel(f.get());
    panel->SetParent(f.get());
    panel->SetBounds(20, 20, 100, 60);
    ShowActive(f.get());
    HWND h = f->Handle();
    const TShot screen = ShotOf(h);
    TDib dib(400, 300);
    SendMessageW(h, WM_PRINT, WPARAM(dib.DC), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    const TShot printed = dib.Shot();
    int differ = 0;
    for (size_t i = 0; i < screen.Pixels.size(); ++i)
        if ((screen.Pixels[i] & 0xFFFFFF) != (printed.Pixels[i] & 0xFFFFFF)) ++differ;
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(printed.At(1, 150), Rgb(kActive));
    EXPECT_EQ(printed.At(kLeft + 70, kTop + 50), Rgb(panel->Fill));
    EXPECT_EQ(printed.At(200, 200), Rgb(kClient));
    EXPECT_TRUE(IsWindowVisible(h));
}
