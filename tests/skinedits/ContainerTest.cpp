// Panels, group boxes and the list box: transparency from the skin, child placement below the
// group box caption, the caption's gap in the frame, accelerators, list-box borders, print
// rendering and the skinned scroll bars.
#include "EditTestUtil.h"
#include "FSNCScrlbr.h"

using namespace se;
using namespace wintest;

namespace {

class Containers : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseFixtureSkin();
        ParkCursor();
        Host = MakeHost();
        Guard.Form = Host;
    }
    TForm *Host = nullptr;
    TFormGuard Guard{nullptr};
};

TSize TextSize(TFont *Font, const String &Text)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font->Handle());
    SIZE s{};
    GetTextExtentPoint32W(dc, Text.c_str(), (int)Text.size(), &s);
    SelectObject(dc, old);
    DeleteDC(dc);
    return TSize(s.cx, s.cy);
}

} // namespace

// A part that blends by alpha makes the panel transparent and double-buffered, whatever was set
// before; an opaque part paints its state 0 over the client.
TEST_F(Containers, PanelTransparencyFollowsThePart)
{
    auto *opaque = Put<TFSPanel>(Host, 10, 10, 100, 60);
    auto *alpha = Put<TFSPanel>(Host, 120, 10, 100, 60);
    alpha->SetDoubleBuffered(false);
    alpha->SetSkinName(L"PanelAlpha");
    EXPECT_FALSE(opaque->Transparent());
    EXPECT_TRUE(opaque->ControlStyle().Contains(csOpaque));
    EXPECT_TRUE(alpha->Transparent());
    EXPECT_TRUE(alpha->DoubleBuffered());
    EXPECT_FALSE(alpha->ControlStyle().Contains(csOpaque));
    alpha->SetTransparent(false);
    EXPECT_FALSE(alpha->Transparent());
    alpha->Perform(CM_SKINCHANGED);
    EXPECT_TRUE(alpha->Transparent());
    ShowHost(Host);
    EXPECT_EQ(WindowPixel(opaque, 50, 30), Ref(kPanel));
    EXPECT_EQ(WindowPixel(alpha, 50, 30), Ref(kHost)) << "the parent shows through";
    EXPECT_EQ(opaque->Width(), 100);
    auto *fresh = Create<TFSPanel>(Host);
    EXPECT_EQ(fresh->Width(), 185);
    EXPECT_EQ(fresh->Height(), 41);
}

// Children are aligned below the height of "0": at (2, h + 2) with Ctl3D, (1, h + 1) flat.
TEST_F(Containers, GroupBoxClientArea)
{
    for (bool ctl3d : {true, false}) {
        auto *box = Put<TFSGroupBox>(Host, 10, 10, 200, 120);
        box->SetCtl3D(ctl3d);
        box->SetCaption(L"Output Setting");
        auto *child = Put<TFSPanel>(box, 0, 0, 10, 10);
        child->SetAlign(alClient);
        const int h = TextSize(box->Font(), L"0").cy;
        const int inset = ctl3d ? 2 : 1;
        SCOPED_TRACE(ctl3d ? "3D" : "flat");
        EXPECT_EQ(child->Left(), inset);
        EXPECT_EQ(child->Top(), h + inset);
        EXPECT_EQ(child->Width(), 200 - 2 * inset);
        EXPECT_EQ(child->Height(), 120 - h - 2 * inset);
        box->Free();
    }
    auto *box = Create<TFSGroupBox>(Host);
    EXPECT_EQ(box->Width(), 185);
    EXPECT_EQ(box->Height(), 105);
    EXPECT_EQ(box->ControlStyle(), (TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                                                  csOpaque, csDoubleClicks, csReplicatable}));
}

// The caption leaves a gap in the skinned frame 2 pixels wider than its text on each side,
// starting 6 pixels from the left (right-to-left: mirrored).
TEST_F(Containers, GroupBoxCaptionGap)
{
    auto *box = Put<TFSGroupBox>(Host, 10, 10, 220, 100);
    box->SetCaption(L"Output Setting");
    box->SetColor(clWhite);
    auto *rtl = Put<TFSGroupBox>(Host, 10, 150, 220, 100);
    rtl->SetCaption(L"Output Setting");
    rtl->SetColor(clWhite);
    rtl->SetBiDiMode(bdRightToLeft);
    ShowHost(Host);
    const TSize text = TextSize(box->Font(), L"Output Setting");
    const int y = text.cy / 2;
    const COLORREF frame = Ref(kGroup[0]);
    EXPECT_EQ(WindowPixel(box, 5, y), frame);
    for (int x = 6; x < text.cx + 10; ++x) EXPECT_NE(WindowPixel(box, x, y), frame) << "gap column " << x;
    EXPECT_EQ(WindowPixel(box, text.cx + 10, y), frame);
    EXPECT_EQ(WindowPixel(box, 100, 60), frame) << "frame body";
    const int right = rtl->Width() - 8;   // the caption ends here
    EXPECT_EQ(WindowPixel(rtl, right + 2, y), frame);
    for (int x = right - text.cx - 2; x < right + 2; ++x) EXPECT_NE(WindowPixel(rtl, x, y), frame) << "rtl gap " << x;
    EXPECT_EQ(WindowPixel(rtl, right - text.cx - 3, y), frame);
}

// Without a skin part: an etched frame with Ctl3D, a single clWindowFrame line without.
TEST_F(Containers, GroupBoxSystemFrame)
{
    auto *etched = Put<TFSGroupBox>(Host, 10, 10, 120, 80);
    etched->SetSkinName(L"NoGroupBox");
    auto *flat = Put<TFSGroupBox>(Host, 150, 10, 120, 80);
    flat->SetSkinName(L"NoGroupBox");
    flat->SetCtl3D(false);
    ShowHost(Host);
    EXPECT_EQ(etched->SkinItemPart(), nullptr);
    EXPECT_EQ(WindowPixel(etched, 0, 40), Ref(clBtnShadow));
    EXPECT_EQ(WindowPixel(etched, 1, 40), Ref(clBtnHighlight));
    EXPECT_EQ(WindowPixel(flat, 0, 40), Ref(clWindowFrame));
    EXPECT_EQ(WindowPixel(flat, 119, 79), Ref(clWindowFrame));
}

// The caption's accelerator focuses the box's first child.
TEST_F(Containers, GroupBoxAccelerator)
{
    auto *outside = Put<TFSEdit>(Host, 10, 250, 100, 24);
    auto *box = Put<TFSGroupBox>(Host, 10, 10, 200, 120);
    box->SetCaption(L"&Output");
    auto *first = Put<TFSEdit>(box, 10, 30, 100, 24);
    Put<TFSEdit>(box, 10, 70, 100, 24);
    ShowHost(Host);
    outside->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return outside->Focused(); }));
    EXPECT_EQ(box->Perform(CM_DIALOGCHAR, 'X', 0), 0);
    EXPECT_EQ(box->Perform(CM_DIALOGCHAR, 'o', 0), 1);
    EXPECT_TRUE(WaitFor([&] { return first->Focused(); }));
}

// A flat single border gets BorderColor; a 3D one keeps the system border; printing always draws
// BorderColor outside and Color inside.
TEST_F(Containers, ListBoxBorders)
{
    auto *flat = Put<TFSListBox>(Host, 10, 10, 120, 100);
    flat->SetCtl3D(false);
    auto *deep = Put<TFSListBox>(Host, 150, 10, 120, 100);
    deep->SetBorderColor(clRed);
    deep->SetColor(clYellow);
    for (auto *lb : {flat, deep}) lb->Items()->Add(L"All");
    ShowHost(Host);
    EXPECT_EQ(WindowPixel(flat, 0, 50), Ref(clWindowFrame));
    flat->SetBorderColor(clRed);
    Pump();
    EXPECT_EQ(WindowPixel(flat, 0, 50), Ref(clRed));
    EXPECT_EQ(WindowPixel(flat, 119, 99), Ref(clRed));
    EXPECT_NE(WindowPixel(deep, 0, 50), Ref(clRed));
    const TShot print = PrintOf(deep);
    EXPECT_EQ(print.At(0, 50), Rgb(Ref(clRed)));
    EXPECT_EQ(print.At(1, 50), Rgb(Ref(clYellow)));
    EXPECT_EQ(print.At(60, 50), Rgb(Ref(clYellow))) << "the list itself";
    EXPECT_FALSE(deep->DoubleBuffered());
}

// The owned scroll bar is attached to every window the list box gets and paints from the skin.
TEST_F(Containers, ListBoxScrollBar)
{
    auto *lb = Put<TFSListBox>(Host, 10, 10, 140, 120);
    for (int i = 0; i < 40; ++i) lb->Items()->Add(L"Item " + IntToStr(i));
    TNCScrollBar other(nullptr, nullptr);
    other.SetAddSizeGrid(true);
    other.SetSkinName(L"ScrollBar");
    lb->SetScrollBar(&other);
    EXPECT_TRUE(lb->ScrollBar()->AddSizeGrid());
    EXPECT_NE(lb->ScrollBar(), &other);
    ShowHost(Host);
    ASSERT_NE(FindScrollLink(lb->Handle()), nullptr);
    EXPECT_EQ(FindScrollLink(lb->Handle())->Bar, lb->ScrollBar());
    lb->RecreateWnd();
    ShowHost(Host);
    ASSERT_NE(FindScrollLink(lb->Handle()), nullptr);
    EXPECT_EQ(lb->Items()->Count(), 40);
    // The track of the skinned vertical bar, between the thumb and the lower arrow.
    RedrawNow(lb);
    const int x = lb->Width() - 2 - GetSystemMetrics(SM_CXVSCROLL) / 2;
    const int y = lb->Height() / 2 + 20;
    EXPECT_EQ(WindowPixel(lb, x, y), RGB(0xF0, 0xD8, 0xD8));
}
