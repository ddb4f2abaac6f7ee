// The balloon: geometry, outline path, life (its own timer ends it) and the check box's flag.
#include "BalloonProbe.h"
#include "ProductConfig.h"
#include "uBalloon.h"
#include <memory>

using namespace dlg;
using namespace wintest;

namespace {

// Holds one backdrop form per test, made on the first Show. Activating the backdrop is how tests
// end a balloon.
class Balloon : public DialogTest {
protected:
    // Activates the backdrop so any balloon still shown is ended by its own timer. It waits up to
    // 2 s for all of them to go, then frees the backdrop before the base tear-down.
    void TearDown() override
    {
        // Whatever balloon is left goes with its own timer once the backdrop is active.
        if (Backdrop) {
            SetForegroundWindow(Backdrop->Handle());
            WaitFor([] { return FormsOf<TfrmBalloon>().empty(); }, 2000);
            Backdrop->Free();
            Backdrop = nullptr;
        }
        DialogTest::TearDown();
    }
    TForm *Backdrop = nullptr;

    // Counts balloons before and after ShowBalloon, so a call that adds none or several fails
    // here. Returns the newest balloon, or null.
    TfrmBalloon *Show(const TPoint &Anchor, const TPoint &Limit, bool TailUp)
    {
        if (!Backdrop) Backdrop = ShowBackdrop();
        const size_t before = FormsOf<TfrmBalloon>().size();
        ShowBalloon(Anchor, Limit, TailUp);
        auto forms = FormsOf<TfrmBalloon>();
        EXPECT_EQ(forms.size(), before + 1);
        return forms.empty() ? nullptr : forms.back();
    }
};

// Converts integer pairs to float GDI+ points, e.g. {{16, 0}} gives (16.0, 0.0).
std::vector<TGPPointF> Points(std::initializer_list<std::pair<int, int>> List)
{
    std::vector<TGPPointF> v;
    for (auto [x, y] : List) v.push_back(MakePoint(float(x), float(y)));
    return v;
}

// The sizes must match first; the ASSERT leaves the helper, so indexing never runs past the end.
// Each mismatch is tagged with its index, e.g. "P3".
void ExpectPoints(const TOutlinePoints &Got, const std::vector<TGPPointF> &Want)
{
    ASSERT_EQ(Want.size(), Got.size());
    for (size_t i = 0; i < Got.size(); ++i) {
        EXPECT_FLOAT_EQ(Got[i].X, Want[i].X) << "P" << i;
        EXPECT_FLOAT_EQ(Got[i].Y, Want[i].Y) << "P" << i;
    }
}

} // namespace

// ComputeOutlinePoints takes the body (L, T, R, B) and the tip (X, Y) and returns seven points,
// three of them for the tail. The tail's base is as wide as the tail is tall and runs from the
// tip's x toward the body's middle. For example, tip x 16 gives a base of 16..36, and tip x 200
// gives 180..200. A tip at 115, exactly half of 230, counts as left; being 10 below the body, it
// gives a base of 115..125.
TEST_F(Balloon, OutlinePointsByTailDirectionAndHalf)
{
    struct TRow {
        const char *Name;
        int L, T, R, B, X, Y;
        std::vector<TGPPointF> P;
    };
    const TRow rows[] = {
        {"up, tip in the left half", 0, 20, 230, 100, 16, 0,
         Points({{0, 20}, {16, 20}, {16, 0}, {36, 20}, {230, 20}, {230, 100}, {0, 100}})},
        {"up, tip in the right half", 0, 20, 230, 100, 200, 0,
         Points({{0, 20}, {180, 20}, {200, 0}, {200, 20}, {230, 20}, {230, 100}, {0, 100}})},
        {"down, tip in the left half", 0, 0, 230, 80, 16, 100,
         Points({{0, 0}, {230, 0}, {230, 80}, {36, 80}, {16, 100}, {16, 80}, {0, 80}})},
        {"down, tip in the right half", 0, 0, 230, 80, 200, 100,
         Points({{0, 0}, {230, 0}, {230, 80}, {200, 80}, {200, 100}, {180, 80}, {0, 80}})},
        {"tip exactly in the middle counts as the left half", 0, 0, 230, 80, 115, 90,
         Points({{0, 0}, {230, 0}, {230, 80}, {125, 80}, {115, 90}, {115, 80}, {0, 80}})},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Name);
        ExpectPoints(ComputeOutlinePoints(r.L, r.T, r.R, r.B, r.X, r.Y), r.P);
    }
}

TEST_F(Balloon, OutlineIsOneAlternateFigureEndingWhereItBegan)
{
    for (bool up : {true, false}) {
        SCOPED_TRACE(up ? "tail up" : "tail down");
        const TBalloonShape s = BalloonShape(up);
        TGPGraphicsPath path(Gdiplus::FillModeAlternate);
        BuildOutline(path, s.Body, s.Tip);
        INT n = 0;
        ASSERT_EQ(Gdiplus::DllExports::GdipGetPointCount(path.NativePath(), &n), Gdiplus::Ok);
        // More than ten points means the rounded corners added curve points beyond the seven
        // outline points.
        ASSERT_GT(n, 10);
        std::vector<Gdiplus::PointF> pts(n);
        std::vector<BYTE> types(n);
        Gdiplus::DllExports::GdipGetPathPoints(path.NativePath(), pts.data(), n);
        Gdiplus::DllExports::GdipGetPathTypes(path.NativePath(), types.data(), n);
        int starts = 0;
        // Masks off flag bits such as the close marker, so only the point kind is compared with a
        // start.
        for (BYTE t : types) starts += (t & Gdiplus::PathPointTypePathTypeMask) == Gdiplus::PathPointTypeStart;
        EXPECT_EQ(starts, 1);
        Gdiplus::FillMode mode{};
        Gdiplus::DllExports::GdipGetPathFillMode(path.NativePath(), &mode);
        EXPECT_EQ(mode, Gdiplus::FillModeAlternate);
        // Starts 8 right of the body's top-left corner and the last arc ends there.
        EXPECT_FLOAT_EQ(pts.front().X, 8.f);
        EXPECT_FLOAT_EQ(pts.front().Y, float(s.Body.Top));
        EXPECT_NEAR(pts.back().X, 8.f, 0.01);
        EXPECT_NEAR(pts.back().Y, float(s.Body.Top), 0.01);
        // The tail's point and the body's middle are inside; the corners and beside the tail not.
        auto inside = [&](float x, float y) {
            BOOL v = FALSE;
            Gdiplus::DllExports::GdipIsVisiblePathPoint(path.NativePath(), x, y, nullptr, &v);
            return v != FALSE;
        };
        const float mid = (s.Body.Top + s.Body.Bottom) / 2.f;
        // y 10 or 90 is halfway between the tip and the body edge. x 18 is just right of the
        // tail's straight edge at 16, x 10 is left of it, and x 40 is past the slanted edge's end
        // at 36.
        const float inTail = up ? 10.f : 90.f;
        EXPECT_TRUE(inside(115, mid));
        EXPECT_TRUE(inside(18, inTail));
        EXPECT_FALSE(inside(40, inTail));
        EXPECT_FALSE(inside(10, inTail));
        // These half-pixel points sit in the body's corners, outside the 8 px arcs.
        EXPECT_FALSE(inside(0.5f, s.Body.Top + 0.5f));
        EXPECT_FALSE(inside(229.5f, s.Body.Bottom - 0.5f));
    }
}

// Solid rows expect a solid brush of First. All other rows expect a two-colour line gradient whose
// colours are First then Second.
TEST_F(Balloon, FillByEdition)
{
    struct TRow {
        int Product;
        bool TailUp;
        bool Solid;
        COLORREF First, Second;
    };
    const TRow rows[] = {
        {417, true, false, RGB(209, 230, 252), RGB(168, 213, 240)},
        {417, false, false, RGB(209, 230, 252), RGB(168, 213, 240)},
        {418, true, true, RGB(86, 155, 202), 0},
        {509, false, false, RGB(250, 244, 192), RGB(243, 253, 255)},
        {999, true, false, RGB(223, 232, 239), RGB(188, 201, 210)},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(testing::Message() << r.Product << (r.TailUp ? " up" : " down"));
        const TBalloonShape s = BalloonShape(r.TailUp);
        // The test owns the returned brush and frees it.
        std::unique_ptr<TGPBrush> brush(BalloonFillBrush(BalloonColors(r.Product), s.Body, s.Tip));
        Gdiplus::BrushType type{};
        Gdiplus::DllExports::GdipGetBrushType(brush->NativeBrush(), &type);
        if (r.Solid) {
            ASSERT_EQ(type, Gdiplus::BrushTypeSolidColor);
            ARGB color = 0;
            // NativeBrush is cast to the concrete GDI+ brush type so the flat API can read its
            // colour.
            Gdiplus::DllExports::GdipGetSolidFillColor(reinterpret_cast<Gdiplus::GpSolidFill *>(brush->NativeBrush()), &color);
            EXPECT_EQ(color, ArgbFromColorRef(r.First));
            continue;
        }
        ASSERT_EQ(type, Gdiplus::BrushTypeLinearGradient);
        auto *line = reinterpret_cast<Gdiplus::GpLineGradient *>(brush->NativeBrush());
        ARGB colors[2] = {};
        Gdiplus::DllExports::GdipGetLineColors(line, colors);
        // Opaque, the top colour first.
        EXPECT_EQ(colors[0], ArgbFromColorRef(r.First));
        EXPECT_EQ(colors[1], ArgbFromColorRef(r.Second));
        EXPECT_EQ(colors[0] >> 24, 0xFFu);
        // Over the body's width and from the tip to the far body edge: 0..100 for both tails.
        Gdiplus::RectF rect{};
        Gdiplus::DllExports::GdipGetLineRect(line, &rect);
        // The gradient rectangle is 0, 0, 230 x 100 whichever way the tail points.
        EXPECT_FLOAT_EQ(rect.X, 0.f);
        EXPECT_FLOAT_EQ(rect.Y, 0.f);
        EXPECT_FLOAT_EQ(rect.Width, 230.f);
        EXPECT_FLOAT_EQ(rect.Height, 100.f);
    }
}

// Worked row: tail up with anchor (300, 300). The tip is at form (16, 0), so the form's left is
// 300 - 16 = 284 and its top is 300, with size 240 x 110. With the tail down the tip is at y 100,
// so the top is 200. With the limit above the anchor, the bottom moves onto the limit: 250 gives
// top 140. The controls sit 20 lower with the tail up, where the body starts at 20.
TEST_F(Balloon, PlacesFormAndControlsFromBodyAnchorAndLimit)
{
    struct TRow {
        const char *Name;
        bool TailUp;
        TPoint Anchor, Limit;
        TRect Form, Close, Info, Check;
        std::vector<TGPPointF> P;
    };
    const auto up = Points({{0, 20}, {16, 20}, {16, 0}, {36, 20}, {230, 20}, {230, 100}, {0, 100}});
    const auto down = Points({{0, 0}, {230, 0}, {230, 80}, {36, 80}, {16, 100}, {16, 80}, {0, 80}});
    const TRow rows[] = {
        {"tail up: the tip on the anchor", true, TPoint(300, 300), TPoint(300, 500), TRect(284, 300, 524, 410),
         TRect(207, 23, 227, 42), TRect(10, 39, 235, 72), TRect(10, 80, 130, 95), up},
        {"tail down: the tip on the anchor, 100 below the top", false, TPoint(300, 300), TPoint(300, 500),
         TRect(284, 200, 524, 310), TRect(207, 3, 227, 22), TRect(10, 19, 235, 52), TRect(10, 60, 130, 75), down},
        {"limit above the anchor: the bottom on the limit", false, TPoint(300, 300), TPoint(300, 250),
         TRect(284, 140, 524, 250), TRect(207, 3, 227, 22), TRect(10, 19, 235, 52), TRect(10, 60, 130, 75), down},
        {"limit above, tail up", true, TPoint(300, 300), TPoint(300, 299), TRect(284, 189, 524, 299),
         TRect(207, 23, 227, 42), TRect(10, 39, 235, 72), TRect(10, 80, 130, 95), up},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Name);
        TfrmBalloon *f = Show(r.Anchor, r.Limit, r.TailUp);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->BoundsRect(), r.Form);
        EXPECT_EQ(f->btnClose->BoundsRect(), r.Close);
        EXPECT_EQ(f->lblInfo->BoundsRect(), r.Info);
        // The check box sizes itself to its text: its place and height are the layout's.
        EXPECT_EQ(f->cbxCheck->BoundsRect().TopLeft(), r.Check.TopLeft());
        EXPECT_EQ(f->cbxCheck->Height(), r.Check.Height());
        EXPECT_EQ(f->btnClose->Caption(), L"");
        // The transparent key lets the backdrop show through the cut corners and around the tail.
        EXPECT_TRUE(f->TransparentColor());
        EXPECT_EQ(f->TransparentColorValue(), TColor(0xFF00FF));
        EXPECT_FALSE(f->ShowAnimate());
        // Shown and painted at once: the points are those of the last paint.
        EXPECT_TRUE(IsWindowVisible(f->Handle()));
        // P holds the points of the last paint, so a balloon that is visible and painted has set
        // it.
        ExpectPoints(f->P, r.P);
        const HWND h = f->Handle();
        // The test waits for the window to go so the next row's Show counts from zero.
        SetForegroundWindow(Backdrop->Handle());
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(h); }, 2000));
    }
}

// The balloon must be active as soon as it shows, and must survive while it stays active.
TEST_F(Balloon, ShownActiveAndGoneOnceAnotherWindowIsActive)
{
    TfrmBalloon *f = Show(TPoint(300, 300), TPoint(300, 500), true);
    ASSERT_NE(f, nullptr);
    const HWND h = f->Handle();
    EXPECT_EQ(GetActiveWindow(), h);
    // Still there after a tick while active.
    ASSERT_TRUE(WaitFor([&] { return f->Timer1->Enabled(); }, 100));
    // Pumping messages lets the timer fire while the balloon is still active.
    PumpFor(600);
    ASSERT_TRUE(IsWindow(h));
    EXPECT_FALSE(f->Ending());
    SetForegroundWindow(Backdrop->Handle());
    // Within two ticks.
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(h); }, 1100));
    EXPECT_TRUE(FormsOf<TfrmBalloon>().empty());
}

TEST_F(Balloon, CloseHidesAndTheNextTickEndsIt)
{
    TfrmBalloon *f = Show(TPoint(300, 300), TPoint(300, 500), false);
    ASSERT_NE(f, nullptr);
    const HWND h = f->Handle();
    ASSERT_TRUE(TInput().Click(ScreenPointOf(f->btnClose)).Run());
    // Hidden first (the object may already be gone at the next tick: look at the window only).
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(h) || !IsWindowVisible(h); }, 1000));
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(h); }, 1100));
    EXPECT_TRUE(FormsOf<TfrmBalloon>().empty());
}

TEST_F(Balloon, CheckBoxFlipsTheBalloonFlagBothWays)
{
    TfrmBalloon *f = Show(TPoint(300, 300), TPoint(300, 500), true);
    ASSERT_NE(f, nullptr);
    // The point 6 px in at mid-height is on the check box's square, not its text.
    const TPoint box = ScreenPointOf(f->cbxCheck, 6, f->cbxCheck->Height() / 2);
    ASSERT_TRUE(TInput().Click(box).Run());
    ASSERT_TRUE(WaitFor([] { return !ProductConfig->ShowPasswordBalloon; }, 1000));
    EXPECT_TRUE(f->cbxCheck->Checked());
    // Each click flips both the flag and the box. The short pause separates the second click from
    // the first.
    ASSERT_TRUE(TInput().Pause(50).Click(box).Run());
    ASSERT_TRUE(WaitFor([] { return ProductConfig->ShowPasswordBalloon; }, 1000));
    EXPECT_FALSE(f->cbxCheck->Checked());
}

// Twenty balloons with alternating tails and anchors 5 px apart are each ended by activating the
// backdrop. Afterwards the GDI object count may grow by at most 8.
TEST_F(Balloon, TwentyInARowEachEndedByItsOwnTimer)
{
    const int gdiBefore = GdiObjectCount();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        TfrmBalloon *f = Show(TPoint(200 + i * 5, 300), TPoint(200, 500), i % 2 == 0);
        ASSERT_NE(f, nullptr);
        const HWND h = f->Handle();
        SetForegroundWindow(Backdrop->Handle());
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(h); }, 2000));
    }
    EXPECT_TRUE(FormsOf<TfrmBalloon>().empty());
    EXPECT_TRUE(ThreadWindows(GetCurrentThreadId(), L"TfrmBalloon").empty());
    // Paints leave no GDI objects behind (a small allowance for the system's caches).
    EXPECT_LE(GdiObjectCount(), gdiBefore + 8);
}
