// Hit testing and maximized geometry as pure functions: one table each, then the same rule seen
// through a real window.
#include "SkinFormTestUtil.h"

using namespace sf;

namespace {

// Each case is a window point with the expected answer. By default the form is sizeable and not
// maximized, the platform answers HTNOWHERE, and no child control is under the point.
struct THitCase {
    const char *Name;
    int X, Y;
    LRESULT Expected;
    TFormBorderStyle Style = bsSizeable;
    bool Maximized = false;
    LRESULT Platform = HTNOWHERE;
    bool Child = false;
};

// Builds a fixed 400 by 300 window with 4-pixel borders and a 24-pixel caption. Each button entry
// is listed as rectangle, visible, enabled, hit code and one more flag.
TNCHitInput Input(const THitCase &c)
{
    TNCHitInput in;
    in.Point = TPoint(c.X, c.Y);
    in.Width = 400;
    in.Height = 300;
    in.Left = in.Top = in.Right = in.Bottom = 4;
    in.CaptionHeight = 24;
    in.BorderStyle = c.Style;
    in.Maximized = c.Maximized;
    in.Platform = c.Platform;
    in.ChildControl = c.Child;
    // Only single and sizeable frames get the icon entry, so in dialog cases the icon area is
    // caption.
    const bool framed = c.Style == bsSingle || c.Style == bsSizeable;
    if (framed) in.Buttons.push_back({TRect(6, 6, 22, 22), true, true, HTSYSMENU, true});
    in.Buttons.push_back({TRect(326, 4, 346, 24), true, true, HTMINBUTTON, false});   // min
    // The max and restore buttons share one rectangle. The restore entry is hidden, so the
    // disabled max entry answers with HTOBJECT.
    in.Buttons.push_back({TRect(350, 4, 370, 24), true, false, HTMAXBUTTON, false});  // max, disabled
    in.Buttons.push_back({TRect(350, 4, 370, 24), false, true, HTMAXBUTTON, false});  // restore, hidden
    in.Buttons.push_back({TRect(374, 4, 394, 24), true, true, HTCLOSE, false});       // close
    return in;
}

} // namespace

TEST(HitTest, TableOfCaptionRowsBordersAndButtons)
{
    // Rows 0 to 3 are the top border and rows 4 to 23 are caption. The right and bottom borders
    // are columns and rows 396 to 399 and 296 to 299. When the platform reports HTCLOSE or
    // HTMINBUTTON in the client area, the answer is HTCAPTION. Maximizing drops every border,
    // single and dialog frames lose their sizing borders, and a child control under the point
    // makes it HTCLIENT.
    const THitCase cases[] = {
        {"caption row", 200, 4, HTCAPTION},
        {"last caption row", 200, 23, HTCAPTION},
        // The rule ends at CaptionHeight, not Top + CaptionHeight: the platform's answer stays.
        {"row 24 is not caption", 200, 24, HTNOWHERE},
        {"row 27 is not caption", 200, 27, HTNOWHERE},
        {"client", 200, 150, HTCLIENT, bsSizeable, false, HTCLIENT},
        {"system close code", 200, 150, HTCAPTION, bsSizeable, false, HTCLOSE},
        {"system min code", 200, 150, HTCAPTION, bsSizeable, false, HTMINBUTTON},
        {"top border", 200, 3, HTTOP},
        {"top border edge", 200, 0, HTTOP},
        {"left border", 3, 150, HTLEFT},
        {"left border inner", 4, 150, HTNOWHERE},
        // All four pixels of the right and bottom borders.
        {"right border first pixel", 396, 150, HTRIGHT},
        {"right border last pixel", 399, 150, HTRIGHT},
        {"right of client", 395, 150, HTNOWHERE},
        {"bottom border first pixel", 200, 296, HTBOTTOM},
        {"bottom inner", 200, 295, HTNOWHERE},
        {"top left", 0, 0, HTTOPLEFT},
        {"top right", 398, 2, HTTOPRIGHT},
        {"bottom right", 396, 296, HTBOTTOMRIGHT},
        {"bottom left", 3, 299, HTBOTTOMLEFT},
        {"maximized: no left", 2, 150, HTNOWHERE, bsSizeable, true},
        {"maximized: no corner", 0, 0, HTNOWHERE, bsSizeable, true},
        {"maximized: caption stays", 200, 10, HTCAPTION, bsSizeable, true},
        {"fixed: no right", 398, 150, HTNOWHERE, bsSingle},
        {"dialog: no bottom", 200, 298, HTNOWHERE, bsDialog},
        {"size tool window: bottom", 200, 298, HTBOTTOM, bsSizeToolWin},
        {"icon", 10, 10, HTSYSMENU},
        {"min button", 330, 10, HTMINBUTTON},
        {"disabled max button", 355, 10, HTOBJECT},
        {"close button", 380, 10, HTCLOSE},
        {"button over the top border", 380, 4, HTCLOSE},
        // Dialogs have no icon: the icon's rectangle is caption.
        {"dialog: no icon", 10, 10, HTCAPTION, bsDialog},
        // A borderless form's caption strip lies in its client area; windowless children in it
        // take the mouse.
        {"borderless strip", 200, 10, HTCAPTION, bsNone, false, HTCLIENT},
        {"borderless strip over a child", 200, 10, HTCLIENT, bsNone, false, HTCLIENT, true},
        {"borderless: no border", 1, 150, HTCLIENT, bsNone, false, HTCLIENT},
        {"child below the caption", 200, 150, HTCLIENT, bsSizeable, false, HTCLIENT, true},
    };
    // NCHitTestRule is called as a pure function with no window behind it.
    for (const THitCase &c : cases) EXPECT_EQ(NCHitTestRule(Input(c)), c.Expected) << c.Name;

    // A disabled icon answers HTCAPTION (the click drags), a hidden button nothing.
    THitCase icon{"disabled icon", 10, 10, HTCAPTION};
    // Buttons[0] is the icon, since a sizeable form pushes it first.
    TNCHitInput in = Input(icon);
    in.Buttons[0].Enabled = false;
    EXPECT_EQ(NCHitTestRule(in), HTCAPTION);
    in.Buttons[0].Enabled = true;
    in.Buttons[0].Visible = false;
    // A hidden icon gives no hit of its own, so the point falls back to caption.
    EXPECT_EQ(NCHitTestRule(in), HTCAPTION);
}

TEST(HitTest, MaximizedGeometryUsesTheWorkAreasSizeAndOffset)
{
    // Every case matches this rule: position = work-area offset from the monitor minus 4, and size
    // = work size plus 8. For the second monitor, (1300 - 1280 - 4, 20 - 0 - 4) = (16, 16), and
    // the size is 1280 + 8 by 1024 + 8.
    TNCMetrics system;
    system.SetAll(4, 4, 4, 4, 19);
    struct TCase {
        const char *Name;
        TRect Work, Monitor;
        POINT Pos, Size;
    } cases[] = {
        {"work area at the origin", TRect(0, 0, 1280, 1000), TRect(0, 0, 1280, 1024), {-4, -4}, {1288, 1008}},
        // A task bar at the top or left moves the work area: the maximized window follows it
        // instead of growing to W.Right.
        {"task bar on top", TRect(0, 40, 1280, 1024), TRect(0, 0, 1280, 1024), {-4, 36}, {1288, 992}},
        {"task bar on the left", TRect(60, 0, 1280, 1024), TRect(0, 0, 1280, 1024), {56, -4}, {1228, 1032}},
        {"second monitor", TRect(1300, 20, 2580, 1044), TRect(1280, 0, 2560, 1024), {16, 16}, {1288, 1032}},
    };
    for (const TCase &c : cases) {
        POINT pos{}, size{};
        // Both pos and size are filled in through reference arguments.
        MaximizedGeometry(c.Work, c.Monitor, system, pos, size);
        EXPECT_EQ(pos.x, c.Pos.x) << c.Name;
        EXPECT_EQ(pos.y, c.Pos.y) << c.Name;
        EXPECT_EQ(size.x, c.Size.x) << c.Name;
        EXPECT_EQ(size.y, c.Size.y) << c.Name;
    }
}

TEST(HitTest, ARealFormAnswersByTheRule)
{
    UseFixtureSkin();
    TOwned<TTestForm> f(NewForm(TRect(120, 110, 520, 410)));
    ShowActive(f.get());
    HWND h = f->Handle();
    ASSERT_TRUE(f->IsNCSkinned());
    // Window-relative points are turned into screen coordinates by AtWindow and sent as a real
    // WM_NCHITTEST. The answers must match the table's for a 400-wide frame.
    auto hit = [&](int x, int y) { return SendMessageW(h, WM_NCHITTEST, 0, PointToLParam(AtWindow(h, x, y).X, AtWindow(h, x, y).Y)); };
    EXPECT_EQ(hit(200, 10), HTCAPTION);
    EXPECT_EQ(hit(396, 150), HTRIGHT);
    EXPECT_EQ(hit(200, 296), HTBOTTOM);
    EXPECT_EQ(hit(200, 150), HTCLIENT);
    EXPECT_EQ(hit(Centre(CloseRect(400)).X, Centre(CloseRect(400)).Y), HTCLOSE);
    EXPECT_EQ(hit(Centre(MinRect(400)).X, Centre(MinRect(400)).Y), HTMINBUTTON);
    EXPECT_EQ(hit(Centre(MaxRect(400)).X, Centre(MaxRect(400)).Y), HTMAXBUTTON);
    EXPECT_EQ(hit(Centre(IconRect()).X, Centre(IconRect()).Y), HTSYSMENU);
    f->MaxButton()->SetEnabled(false);
    // Disabling the real max button gives HTOBJECT, as in the table.
    EXPECT_EQ(hit(Centre(MaxRect(400)).X, Centre(MaxRect(400)).Y), HTOBJECT);
}

TEST(HitTest, AWindowlessChildInABorderlessCaptionStripTakesTheMouse)
{
    UseFixtureSkin();
    TOwned<TTestForm> f(NewForm(TRect(120, 110, 520, 410)));
    f->SetBorderStyle(bsNone);
    // A TGraphicControl has no window of its own. At x 100 to 180 and y 8 to 20 it sits inside the
    // caption strip.
    auto *label = new TGraphicControl(f.get());
    label->SetParent(f.get());
    label->SetBounds(100, 8, 80, 12);
    ShowActive(f.get());
    HWND h = f->Handle();
    ASSERT_TRUE(f->IsNCSkinned());
    EXPECT_EQ(ClientOffset(h), TPoint(0, 0));   // the system's rectangle stays without a border
    auto hit = [&](int x, int y) { return SendMessageW(h, WM_NCHITTEST, 0, PointToLParam(AtWindow(h, x, y).X, AtWindow(h, x, y).Y)); };
    // Point (50, 10) is beside the label, so it is still caption.
    EXPECT_EQ(hit(50, 10), HTCAPTION);
    EXPECT_EQ(hit(110, 12), HTCLIENT);
    EXPECT_EQ(hit(50, 40), HTCLIENT);
    label->SetEnabled(false);
    // Once disabled, the label no longer takes the mouse and the strip answers as caption again.
    EXPECT_EQ(hit(110, 12), HTCAPTION);
}
