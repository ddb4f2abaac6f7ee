// Layout: alignment, anchors, constraints, padding, scaling and client sizes, with and without
// windows.
#include <gtest/gtest.h>
#include "Forms.h"
#include "WinTest.h"

using namespace wintest;

namespace {

// A windowed control with no behaviour of its own, used only as something for the layout code to
// place.
struct TBox : public TCustomControl {
    using TCustomControl::TCustomControl;
};

// The box has no owner, so each test frees it itself. Bounds are set before the alignment, so an
// aligned box keeps its own size on the free axis (height 20 for an alTop box). The parent is set
// last, so the box joins the parent's layout with all of this already in place.
TBox *Box(TWinControl *parent, TAlign align, int l, int t, int w, int h)
{
    auto *b = Create<TBox>(nullptr);
    b->SetBounds(l, t, w, h);
    b->SetAlign(align);
    b->SetParent(parent);
    return b;
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form = CreateNew<TForm>(nullptr);
        // With no border, the client area equals the 300x200 bounds, which every expected
        // rectangle below relies on.
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 300, 200);
    }
    void TearDown() override
    {
        Form->Free();
        Pump();
    }
    TForm *Form;
};

TEST_F(LayoutTest, AlignedControlsShareTheClientAreaInTheClassLibrarysOrder)
{
    // Each pass frees its boxes and resets the padding and size, so the windowed pass starts from
    // the same state as the windowless one.
    for (bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "with windows" : "without windows");
        if (windowed) Form->HandleNeeded();
        TBox *bottom = Box(Form, alBottom, 0, 0, 10, 30);
        // Boxes aligned alTop are stacked by their Top, so top1 (Top 0) comes before top2 (Top 50)
        // even though top2 was made first.
        TBox *top2 = Box(Form, alTop, 0, 50, 10, 10);   // below top1 by its Top
        TBox *top1 = Box(Form, alTop, 0, 0, 10, 20);
        TBox *left = Box(Form, alLeft, 0, 0, 40, 10);
        TBox *right = Box(Form, alRight, 0, 0, 25, 10);
        TBox *client = Box(Form, alClient, 0, 0, 1, 1);
        // Worked layout: top1 takes rows 0 to 20 and top2 takes 20 to 30. Bottom takes 170 to 200.
        // Left and right share rows 30 to 170, at widths 40 and 25. The client box gets what
        // remains: x from 40 to 275.
        EXPECT_EQ(top1->BoundsRect(), TRect(0, 0, 300, 20));
        EXPECT_EQ(top2->BoundsRect(), TRect(0, 20, 300, 30));
        EXPECT_EQ(bottom->BoundsRect(), TRect(0, 170, 300, 200));
        EXPECT_EQ(left->BoundsRect(), TRect(0, 30, 40, 170));
        EXPECT_EQ(right->BoundsRect(), TRect(275, 30, 300, 170));
        EXPECT_EQ(client->BoundsRect(), TRect(40, 30, 275, 170));
        // Padding keeps space free; a hidden control gives its place back.
        Form->Padding()->SetBounds(5, 5, 5, 5);
        EXPECT_EQ(top1->BoundsRect(), TRect(5, 5, 295, 25));
        top2->Hide();
        // With top2 hidden, left starts right under top1 (25). It ends at 200 - 5 - 30 = 165.
        EXPECT_EQ(left->BoundsRect(), TRect(5, 25, 45, 165));
        // Resizing the parent realigns.
        Form->SetBounds(0, 0, 400, 300);
        // With a 400x300 form, the client box ends at 400 - 5 - 25 = 370 wide and 300 - 5 - 30 =
        // 265 high.
        EXPECT_EQ(client->BoundsRect(), TRect(45, 25, 370, 265));
        if (windowed) {
            RECT r;
            GetWindowRect(client->Handle(), &r);
            // The child's screen rectangle is mapped into the form's client coordinates, checking
            // that the real window moved along with BoundsRect.
            MapWindowPoints(nullptr, Form->Handle(), reinterpret_cast<POINT *>(&r), 2);
            EXPECT_EQ(TRect(r), client->BoundsRect());
        }
        for (TBox *b : {bottom, top2, top1, left, right, client}) b->Free();
        Form->Padding()->SetBounds(0, 0, 0, 0);
        Form->SetBounds(0, 0, 300, 200);
    }
}

TEST_F(LayoutTest, AnchorsKeepDistancesToTheEdgesTheyAreTiedTo)
{
    struct Case {
        TAnchors Anchors;
        TRect Expected;   // after the parent grows from 300x200 to 400x260
    } cases[] = {
        {{akLeft, akTop}, TRect(50, 40, 150, 80)},
        {{akRight, akBottom}, TRect(150, 100, 250, 140)},
        {{akLeft, akTop, akRight, akBottom}, TRect(50, 40, 250, 140)},
        {{akTop}, TRect(83, 40, 183, 80)},   // neither side: the centre moves in proportion (100 -> 133)
    };
    for (const Case &c : cases) {
        // The form is reset before each box is made, so the anchors measure their distances
        // against 300x200.
        Form->SetBounds(0, 0, 300, 200);
        TBox *b = Box(Form, alNone, 50, 40, 100, 40);
        b->SetAnchors(c.Anchors);
        Form->SetBounds(0, 0, 400, 260);
        EXPECT_EQ(b->BoundsRect(), c.Expected);
        b->Free();
    }
}

TEST_F(LayoutTest, ConstraintsAndCanResizeLimitTheSize)
{
    TBox *b = Box(Form, alNone, 0, 0, 100, 100);
    b->Constraints()->SetMinWidth(50);
    b->Constraints()->SetMaxHeight(80);
    // Lowering MaxHeight shrinks the existing height of 100 at once.
    EXPECT_EQ(b->Height(), 80);   // applied at once
    b->SetWidth(10);
    EXPECT_EQ(b->Width(), 50);
    b->SetHeight(500);
    EXPECT_EQ(b->Height(), 80);
    b->HandleNeeded();
    // Resizing the window directly, bypassing SetWidth and SetHeight, still ends within the
    // constraints.
    SetWindowPos(b->Handle(), nullptr, 0, 0, 20, 200, SWP_NOMOVE | SWP_NOZORDER);   // from outside
    EXPECT_EQ(b->Width(), 50);
    EXPECT_EQ(b->Height(), 80);
}

TEST_F(LayoutTest, ScaleByMultipliesBoundsFontsAndChildren)
{
    TBox *b = Box(Form, alNone, 10, 20, 100, 8);
    b->SetParentFont(false);
    b->Font()->SetHeight(-13);
    Form->ScaleBy(120, 96);
    EXPECT_EQ(b->BoundsRect(), TRect(13, 25, 138, 35));   // edges scaled: 10->13 (12.5), 110->138 (137.5)
    // The font height scales the same way: -13 * 120 / 96 = -16.25, kept as -16.
    EXPECT_EQ(b->Font()->Height(), -16);
}

TEST_F(LayoutTest, ClientSizeWithoutAWindowMatchesTheWindowsOwn)
{
    for (TFormBorderStyle style : {bsSizeable, bsSingle, bsDialog, bsToolWindow, bsNone}) {
        TForm *f = CreateNew<TForm>(nullptr);
        f->SetBorderStyle(style);
        f->SetBounds(10, 10, 300, 200);
        f->SetClientWidth(250);
        f->SetClientHeight(150);
        // The client rectangle is measured before any window exists. It must agree with what
        // Windows reports once the handle is made, for each border style.
        const TRect measured = f->ClientRect();
        EXPECT_FALSE(f->HandleAllocated());
        f->HandleNeeded();
        EXPECT_EQ(f->ClientRect(), measured) << int(style);
        EXPECT_EQ(f->ClientRect(), TRect(0, 0, 250, 150)) << int(style);
        f->Free();
    }
}

} // namespace
