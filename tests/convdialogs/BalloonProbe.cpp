#include "BalloonProbe.h"
#include <cstdio>

namespace dlg {

using namespace wintest;

TForm *ShowBackdrop()
{
    TForm *f = CreateNew<TForm>(nullptr);
    f->SetBorderStyle(bsNone);
    f->SetColor(TColor(((kBackdrop & 0xFF) << 16) | (kBackdrop & 0xFF00) | (kBackdrop >> 16)));
    f->SetBounds(40, 40, 720, 520);
    f->Show();
    WaitFor([&] { return IsWindowVisible(f->Handle()) && NothingToPaint(f->Handle()); }, 2000);
    return f;
}

TfrmBalloon *ShowBalloonAndShoot(int ProductID, bool TailUp, TShot &Shot)
{
    (void)ProductID;   // the caller set the edition; the balloon reads it when it paints
    ShowBalloon(TPoint(200, 300), TPoint(200, 560), TailUp);
    auto forms = FormsOf<TfrmBalloon>();
    if (forms.empty()) return nullptr;
    TfrmBalloon *f = forms.back();
    const HWND h = f->Handle();
    const TRect r = f->BoundsRect();
    const uint32_t pen = Rgb(BalloonColors(ProductID).Pen);
    const int edge = BalloonShape(TailUp).Body.Top;
    // Painted when the top edge shows the outline colour.
    WaitFor(
        [&] {
            if (!NothingToPaint(h)) return false;
            Shot = CaptureScreen(r);
            return !Shot.Empty() && ColorDistance(Shot.At(120, edge), pen) <= 2;
        },
        2000);
    return f;
}

std::vector<std::string> ProbeBalloon(const TShot &Shot, int ProductID, bool TailUp)
{
    std::vector<std::string> failures;
    if (Shot.Width != 240 || Shot.Height != 110) {
        failures.push_back("the shot is 240 x 110");
        return failures;
    }
    const TBalloonColors c = BalloonColors(ProductID);
    const TBalloonShape s = BalloonShape(TailUp);
    const int T = s.Body.Top, B = s.Body.Bottom, L = s.Body.Left, R = s.Body.Right;
    auto expect = [&](const char *name, int x, int y, uint32_t want, int tolerance) {
        const uint32_t got = Shot.At(x, y);
        if (ColorDistance(got, want) > tolerance) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s at (%d, %d): %06X, want %06X", name, x, y, unsigned(got), unsigned(want));
            failures.push_back(buf);
        }
    };
    // Solid: exactly the colour. Gradient: every channel between the top and the bottom colour
    // (Wine's line gradient at 90 degrees also shades along x, so rows are not compared exactly).
    auto fill = [&](const char *name, int x, int y) {
        if (c.Solid) return expect(name, x, y, Rgb(c.Top), 0);
        const uint32_t got = Shot.At(x, y);
        bool between = true;
        for (int shift : {16, 8, 0}) {
            const int v = (got >> shift) & 0xFF, a = (Rgb(c.Top) >> shift) & 0xFF, b = (Rgb(c.Bottom) >> shift) & 0xFF;
            if (v < std::min(a, b) - 3 || v > std::max(a, b) + 3) between = false;
        }
        if (!between) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s at (%d, %d): %06X, not between %06X and %06X", name, x, y, unsigned(got),
                          unsigned(Rgb(c.Top)), unsigned(Rgb(c.Bottom)));
            failures.push_back(buf);
        }
    };
    const uint32_t pen = Rgb(c.Pen);
    // Tail: just right of x = 16 inside, beside it outside.
    const int tailY = TailUp ? 12 : 88;
    fill("inside the tail", 18, tailY);
    expect("right of the tail", 40, tailY, kBackdrop, 0);
    expect("left of the tail", 10, tailY, kBackdrop, 0);
    // Corners see-through, arc centres 8 in painted.
    expect("top-left corner", L, T, kBackdrop, 0);
    expect("top-right corner", R, T, kBackdrop, 0);
    expect("bottom-left corner", L, B, kBackdrop, 0);
    expect("bottom-right corner", R, B, kBackdrop, 0);
    fill("top-left arc centre", L + 8, T + 8);
    fill("top-right arc centre", R - 8, T + 8);
    fill("bottom-left arc centre", L + 8, B - 8);
    fill("bottom-right arc centre", R - 8, B - 8);
    // Outline on the edges, fill just inside them.
    expect("outline on the top edge", 120, T, pen, 2);
    expect("outline on the bottom edge", 120, B, pen, 2);
    expect("outline on the left edge", L, (T + B) / 2, pen, 2);
    expect("outline on the right edge", R, (T + B) / 2, pen, 2);
    fill("fill near the top", 120, T + 2);
    fill("fill near the bottom", 120, B - 2);
    // Right of the window's painted area: see-through.
    expect("right of the body", R + 5, (T + B) / 2, kBackdrop, 0);
    if (!c.Solid) {
        // The top colour is at the top.
        const uint32_t top = Shot.At(120, T + 2), bottom = Shot.At(120, B - 2);
        if (ColorDistance(top, Rgb(c.Top)) >= ColorDistance(top, Rgb(c.Bottom)) ||
            ColorDistance(bottom, Rgb(c.Bottom)) >= ColorDistance(bottom, Rgb(c.Top)))
            failures.push_back("gradient runs from the top colour to the bottom colour");
    }
    // The hint's text: white for 418, dark otherwise.
    const TRect info = TailUp ? TRect(10, 39, 230, 72) : TRect(10, 19, 230, 52);
    int white = 0, dark = 0;
    for (int y = info.Top; y < info.Bottom; ++y)
        for (int x = info.Left; x < info.Right; ++x) {
            const uint32_t p = Shot.At(x, y);
            if (p == 0xFFFFFF) ++white;
            if (((p >> 16) & 0xFF) < 110 && ((p >> 8) & 0xFF) < 110 && (p & 0xFF) < 110) ++dark;
        }
    if (c.Text == clWhite ? white < 20 : (dark < 20 || white > 0)) failures.push_back("the hint's text colour");
    return failures;
}

} // namespace dlg
