// Painting of the demo form as the screen shows it: own painting, windowless children, a
// transparent child over its parent's gradient, double buffering, printing, and no leaked GDI
// objects.
#include <gtest/gtest.h>
#include "DemoForm.h"
#include "Themes.h"

using namespace wintest;
using demo::TDemoForm;

namespace {

struct TThemeForce {
    explicit TThemeForce(int v) { SetThemesEnabledOverride(v); }
    ~TThemeForce() { SetThemesEnabledOverride(-1); }
};

// Screen pixels of a control's client area.
TShot ShotOf(TWinControl *Control) { return CaptureClient(Control->Handle()); }

// Counts pixels of Shot (a control's client area) that differ from what Expected says.
int Mismatches(const TShot &Shot, const std::function<COLORREF(int, int)> &Expected, TRect Area)
{
    int bad = 0;
    for (int y = Area.Top; y < Area.Bottom; ++y)
        for (int x = Area.Left; x < Area.Right; ++x)
            if (ColorDistance(Shot.At(x, y), Rgb(Expected(x, y))) > 2) ++bad;
    return bad;
}

// Everything the demo form paints, checked on one set of pixels.
void ExpectDemoPixels(TDemoForm *f, bool Themed, const char *What)
{
    SCOPED_TRACE(What);
    const TShot pattern = ShotOf(f->Pattern);
    ASSERT_EQ(pattern.Width, 120);
    EXPECT_EQ(Mismatches(pattern, &demo::TPatternControl::Expected, TRect(0, 0, 120, 80)), 0);

    const TShot grad = ShotOf(f->Gradient);
    ASSERT_EQ(grad.Width, 260);
    // The gradient outside the children, and the windowless child painted after it.
    auto gradient = [&](int x, int) { return f->Gradient->Expected(x); };
    EXPECT_EQ(Mismatches(grad, gradient, TRect(0, 0, 260, 15)), 0);
    EXPECT_EQ(Mismatches(grad, [](int, int) { return demo::kSolid; }, TRect(150, 110, 210, 150)), 0);

    // The transparent child: its parent's gradient with themes, its own colour without them, and its
    // mark in both cases.
    const TShot child = ShotOf(f->Child);
    ASSERT_EQ(child.Width, 100);
    const TRect mark = f->Child->MarkRect();
    EXPECT_EQ(Mismatches(child, [](int, int) { return demo::kMark; }, mark), 0);
    auto background = [&](int x, int) {
        return Themed ? f->Gradient->Expected(x + f->Child->Left()) : ColorToRGB(f->Child->Color());
    };
    EXPECT_EQ(Mismatches(child, background, TRect(0, 0, 100, mark.Top)), 0);
}

class PaintTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (Form) Form->Free();
        Form = nullptr;
        SetThemesEnabledOverride(-1);
        Pump();
    }
    TDemoForm *Form = nullptr;
};

TEST_F(PaintTest, DemoFormPixelsMatchWithAndWithoutDoubleBufferingAndThemes)
{
    TContactSheet sheet(2);
    for (int themed : {1, 0}) {
        TThemeForce force(themed);
        for (bool buffered : {false, true}) {
            Form = CreateNew<TDemoForm>(nullptr);
            Form->Gradient->SetDoubleBuffered(buffered);
            Form->Pattern->SetDoubleBuffered(buffered);
            Form->SetDoubleBuffered(buffered);
            ASSERT_TRUE(demo::ShowAndSettle(Form));
            const String label = String(themed ? L"themes on" : L"themes off") + (buffered ? L", double-buffered" : L"");
            sheet.Add(CaptureClient(Form->Handle()), label);
            ExpectDemoPixels(Form, themed != 0, buffered ? "double-buffered" : "direct");
            Form->Free();
            Form = nullptr;
        }
    }
    EXPECT_TRUE(sheet.Save(L"demo_form.png"));
}

TEST_F(PaintTest, PaintIntoAGivenDCAndPrintWindowUseTheSameHandler)
{
    Form = CreateNew<TDemoForm>(nullptr);
    ASSERT_TRUE(demo::ShowAndSettle(Form));

    // WM_PAINT with a DC paints into it (the pattern and the panel with its windowless child).
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 260, 180);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    Form->Gradient->Perform(WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
    const TShot painted = CaptureDC(mem, TRect(0, 0, 260, 180));
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    EXPECT_EQ(Mismatches(painted, [&](int x, int) { return Form->Gradient->Expected(x); }, TRect(0, 0, 260, 15)), 0);
    EXPECT_EQ(Mismatches(painted, [](int, int) { return demo::kSolid; }, TRect(150, 110, 210, 150)), 0);

    // PrintWindow goes through WM_PRINTCLIENT, which paints through the same handler.
    const TShot printed = CapturePrintWindow(Form->Pattern->Handle());
    ASSERT_EQ(printed.Width, 120);
    EXPECT_EQ(Mismatches(printed, &demo::TPatternControl::Expected, TRect(0, 0, 120, 80)), 0);
    const TShot panel = CapturePrintWindow(Form->Gradient->Handle());
    EXPECT_EQ(Mismatches(panel, [&](int x, int) { return Form->Gradient->Expected(x); }, TRect(0, 0, 260, 15)), 0);
    TContactSheet sheet(3);
    sheet.Add(painted, L"WM_PAINT into a bitmap");
    sheet.Add(printed, L"PrintWindow pattern");
    sheet.Add(panel, L"PrintWindow panel");
    EXPECT_TRUE(sheet.Save(L"print_paths.png"));
}

TEST_F(PaintTest, DoubleBufferedEraseSeesTheMemoryDCTwiceAndSkipsTheWindowsOwnErase)
{
    Form = CreateNew<TDemoForm>(nullptr);
    Form->Pattern->SetDoubleBuffered(true);
    ASSERT_TRUE(demo::ShowAndSettle(Form));
    TMessageRecorder rec(Form->Pattern, [](UINT m) { return m == WM_ERASEBKGND || m == WM_PAINT; });
    RedrawWindow(Form->Pattern->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Pump();
    // The window's own erase comes with wParam only (and is left alone); the buffered one with the
    // memory DC in both parameters. The paint into the memory DC stays inside the handler.
    int pairs = 0;
    for (const TMessage &m : rec.Messages)
        if (m.Msg == WM_ERASEBKGND && m.WParam == WPARAM(m.LParam)) ++pairs;
    EXPECT_EQ(pairs, 1);
    EXPECT_EQ(rec.Count(WM_PAINT), 1);
    EXPECT_EQ(Mismatches(ShotOf(Form->Pattern), &demo::TPatternControl::Expected, TRect(0, 0, 120, 80)), 0);
}

TEST_F(PaintTest, ShowingPaintingAndFreeingFormsLeaksNoGdiObjects)
{
    auto cycle = [] {
        TDemoForm *f = CreateNew<TDemoForm>(nullptr);
        f->Gradient->SetDoubleBuffered(true);
        demo::ShowAndSettle(f);
        f->Repaint();
        f->Gradient->Repaint();
        f->Solid->Repaint();
        f->Free();
        Pump();
    };
    cycle();   // first use makes the cached fonts, brushes and theme handles
    const int before = GdiObjectCount();
    for (int i = 0; i < 4; ++i) cycle();
    EXPECT_LE(GdiObjectCount() - before, 2);
}

} // namespace
