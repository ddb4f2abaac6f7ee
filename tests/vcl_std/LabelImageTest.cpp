// Labels (auto size through DoDrawText, ellipses, embossed disabled text) and images (stretch,
// centre, proportions, auto size) on a real form.
#include "ExtCtrls.h"
#include "StdCtrls.h"
#include "StdTestUtil.h"
#include <gtest/gtest.h>

using namespace stdtest;
using wintest::Rgb;

namespace {

// A label that records the flags of every DoDrawText call.
class TRecordingLabel : public TLabel {
    VCL_CLASS(TRecordingLabel, TLabel)
public:
    using TLabel::TLabel;
    std::vector<UINT> Calls;

protected:
    void DoDrawText(TRect &Rect, UINT Flags) override
    {
        Calls.push_back(Flags);
        TLabel::DoDrawText(Rect, Flags);
    }
};

// Width and line height of a text in a font (what DT_CALCRECT gives for one line).
TSize Measure(TFont *Font, const String &Text)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font->Handle());
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, Text.c_str(), int(Text.size()), &r, DT_CALCRECT | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return TSize(r.right - r.left, r.bottom - r.top);
}

class LabelImageTest : public testing::Test {
protected:
    void SetUp() override { Form = MakeHost(); }
    void TearDown() override { FreeObject(Form); }
    wintest::TShot Shot(TControl *C)
    {
        const TPoint o = C->ClientToScreen(TPoint(0, 0));
        return wintest::CaptureScreen(TRect(o.X, o.Y, o.X + C->Width(), o.Y + C->Height()));
    }
    TForm *Form = nullptr;
};

} // namespace

TEST_F(LabelImageTest, AutoSizeMeasuresThroughDoDrawTextAndKeepsTheAlignedEdge)
{
    auto *l = Put<TRecordingLabel>(Form, 200, 20, 10, 10);
    l->Font()->SetName(L"Arial");
    l->Font()->SetSize(12);
    l->SetCaption(L"Hello world");
    TSize want = Measure(l->Font(), L"Hello world");
    EXPECT_EQ(l->Width(), want.cx);
    EXPECT_EQ(l->Height(), want.cy);
    ASSERT_FALSE(l->Calls.empty());
    EXPECT_TRUE(l->Calls.back() & DT_CALCRECT) << "the size comes from DoDrawText";

    // Right-justified: the right edge stays where it was.
    l->SetAlignment(taRightJustify);
    const int right = l->Left() + l->Width();
    l->SetCaption(L"Hello wider world");
    want = Measure(l->Font(), L"Hello wider world");
    EXPECT_EQ(l->Width(), want.cx);
    EXPECT_EQ(l->Left() + l->Width(), right);

    // An empty caption keeps a blank's size; disabled text needs one more pixel each way.
    l->SetCaption(L"");
    EXPECT_EQ(l->Width(), Measure(l->Font(), L" ").cx);
    l->SetCaption(L"Hello");
    const TSize enabled(l->Width(), l->Height());
    l->SetEnabled(false);
    EXPECT_EQ(l->Width(), enabled.cx + 1);
    EXPECT_EQ(l->Height(), enabled.cy + 1);

    // Without AutoSize nothing moves.
    l->SetAutoSize(false);
    l->SetCaption(L"A much longer caption than before");
    EXPECT_EQ(l->Width(), enabled.cx + 1);
}

TEST_F(LabelImageTest, DisabledTextIsEmbossedAndEllipsesCutTheCaption)
{
    auto *l = Put<TRecordingLabel>(Form, 20, 20, 10, 10);
    l->Font()->SetName(L"Arial");
    l->Font()->SetSize(20);
    l->Font()->SetQuality(fqNonAntialiased);
    l->Font()->SetColor(clBlack);
    l->SetCaption(L"HIH");
    auto *e = Put<TRecordingLabel>(Form, 20, 120, 10, 10);
    e->SetCaption(L"A caption far too long for its label");
    e->SetAutoSize(false);
    e->SetWidth(90);
    e->SetEllipsisPosition(epEndEllipsis);
    e->Font()->SetQuality(fqNonAntialiased);
    ASSERT_TRUE(demo::ShowAndSettle(Form));

    const wintest::TShot on = Shot(l);
    int black = 0;
    for (uint32_t p : on.Pixels) black += p == 0;
    EXPECT_GT(black, 20);

    l->SetEnabled(false);
    l->Repaint();
    ASSERT_TRUE(wintest::WaitFor([&] { return !GetUpdateRect(Form->Handle(), nullptr, FALSE); }));
    const wintest::TShot off = Shot(l);
    const uint32_t light = Rgb(ColorToRGB(clBtnHighlight)), dark = Rgb(ColorToRGB(clBtnShadow));
    int lights = 0, darks = 0, blacks = 0, misplaced = 0;
    for (int y = 0; y < off.Height; ++y)
        for (int x = 0; x < off.Width; ++x) {
            const uint32_t p = off.At(x, y);
            blacks += p == 0;
            lights += p == light;
            if (p == dark) {
                ++darks;
                // The highlight copy lies one pixel down and right, under the shadow.
                if (x + 1 < off.Width && y + 1 < off.Height) {
                    const uint32_t q = off.At(x + 1, y + 1);
                    if (q != dark && q != light) ++misplaced;
                }
            }
        }
    EXPECT_EQ(blacks, 0);
    EXPECT_GT(darks, 20);
    EXPECT_GT(lights, 5);
    EXPECT_EQ(misplaced, 0);

    // The cut label shows what the system's end ellipsis makes of its caption; without the
    // ellipsis the caption is only clipped.
    const wintest::TShot cut = Shot(e);
    wintest::TDib want(e->Width(), e->Height());
    HBRUSH back = CreateSolidBrush(ColorToRGB(Form->Color()));
    RECT r{0, 0, e->Width(), e->Height()};
    FillRect(want.DC, &r, back);
    DeleteObject(back);
    HGDIOBJ oldFont = SelectObject(want.DC, e->Font()->Handle());
    SetBkMode(want.DC, TRANSPARENT);
    SetTextColor(want.DC, ColorToRGB(e->Font()->Color()));
    const String caption = e->Caption();
    DrawTextW(want.DC, caption.c_str(), int(caption.size()), &r, DT_LEFT | DT_END_ELLIPSIS);
    SelectObject(want.DC, oldFont);
    GdiFlush();
    EXPECT_EQ(cut.Pixels, want.Shot().Pixels);
    e->SetEllipsisPosition(epNone);
    e->Repaint();
    ASSERT_TRUE(wintest::WaitFor([&] { return !GetUpdateRect(Form->Handle(), nullptr, FALSE); }));
    EXPECT_NE(Shot(e).Pixels, cut.Pixels);

    wintest::TContactSheet sheet(2);
    sheet.Add(on, L"enabled");
    sheet.Add(off, L"disabled");
    sheet.Add(cut, L"end ellipsis");
    EXPECT_TRUE(sheet.Save(L"vcl_std_labels.png"));
}

TEST(LabelText, CutWrappedTextDropsWholeWordsThenCharacters)
{
    // A text "fits" when it has at most N characters.
    auto fitsIn = [](size_t n) { return [n](const String &t) { return t.size() <= n; }; };
    struct Case {
        const wchar_t *Text;
        size_t Room;
        const wchar_t *Want;
    } cases[] = {
        {L"short", 10, L"short"},                        // fits: unchanged
        {L"one two three four", 12, L"one two..."},      // whole words first
        {L"one\ttwo three", 10, L"one\ttwo..."},         // tabs end words too
        {L"abcdefghij", 6, L"abc..."},                   // a single word loses characters
        {L"ab\xD83D\xDE00\xD83D\xDE00\xD83D\xDE00", 7, L"ab\xD83D\xDE00..."},   // never half a pair
        {L"word", 2, L""},                               // nothing fits
    };
    for (const Case &c : cases) EXPECT_EQ(CutWrappedText(c.Text, fitsIn(c.Room)), String(c.Want)) << c.Text;
}

TEST_F(LabelImageTest, ImageStretchesCentresAndSizesItself)
{
    // A 2 x 2 picture of four colours.
    TBitmap bmp(2, 2, pf24bit);
    const TColor colours[4] = {TColor(RGB(255, 0, 0)), TColor(RGB(0, 255, 0)), TColor(RGB(0, 0, 255)),
                               TColor(RGB(255, 255, 0))};
    bmp.Canvas()->SetPixels(0, 0, colours[0]);
    bmp.Canvas()->SetPixels(1, 0, colours[1]);
    bmp.Canvas()->SetPixels(0, 1, colours[2]);
    bmp.Canvas()->SetPixels(1, 1, colours[3]);

    auto *stretched = Put<TImage>(Form, 10, 10, 40, 40);
    stretched->Picture()->SetBitmap(&bmp);
    stretched->SetStretch(true);
    auto *plain = Put<TImage>(Form, 60, 10, 40, 40);
    plain->Picture()->SetBitmap(&bmp);
    auto *centred = Put<TImage>(Form, 110, 10, 40, 40);
    centred->Picture()->SetBitmap(&bmp);
    centred->SetCenter(true);
    TBitmap wide(4, 2, pf24bit);
    wide.Canvas()->Brush()->SetColor(colours[0]);
    wide.Canvas()->FillRect(TRect(0, 0, 4, 2));
    auto *kept = Put<TImage>(Form, 160, 10, 40, 40);
    kept->Picture()->SetBitmap(&wide);
    kept->SetStretch(true);
    kept->SetProportional(true);
    ASSERT_TRUE(demo::ShowAndSettle(Form));

    const wintest::TShot s = Shot(stretched);
    EXPECT_EQ(s.At(10, 10), Rgb(colours[0]));
    EXPECT_EQ(s.At(30, 10), Rgb(colours[1]));
    EXPECT_EQ(s.At(10, 30), Rgb(colours[2]));
    EXPECT_EQ(s.At(30, 30), Rgb(colours[3]));
    const uint32_t back = Rgb(ColorToRGB(Form->Color()));
    const wintest::TShot p = Shot(plain);
    EXPECT_EQ(p.At(0, 0), Rgb(colours[0]));
    EXPECT_EQ(p.At(1, 1), Rgb(colours[3]));
    EXPECT_EQ(p.At(20, 20), back);
    const wintest::TShot c = Shot(centred);
    EXPECT_EQ(c.At(19, 19), Rgb(colours[0]));
    EXPECT_EQ(c.At(20, 20), Rgb(colours[3]));
    EXPECT_EQ(c.At(5, 5), back);
    // 4 x 2 into 40 x 40 keeping its shape: 40 x 20 at the top.
    EXPECT_EQ(kept->DestRect(), TRect(0, 0, 40, 20));
    const wintest::TShot k = Shot(kept);
    EXPECT_EQ(k.At(20, 10), Rgb(colours[0]));
    EXPECT_EQ(k.At(20, 30), back);

    // Auto size takes the picture's size, except along the sides an alignment decides.
    plain->SetAutoSize(true);
    EXPECT_EQ(plain->Width(), 2);
    EXPECT_EQ(plain->Height(), 2);
    kept->SetAlign(alClient);
    kept->SetAutoSize(true);
    EXPECT_EQ(kept->Width(), Form->ClientWidth());

    wintest::TContactSheet sheet(4);
    sheet.Add(s, L"stretch");
    sheet.Add(p, L"plain");
    sheet.Add(c, L"centre");
    sheet.Add(k, L"proportional");
    EXPECT_TRUE(sheet.Save(L"vcl_std_images.png"));
}
