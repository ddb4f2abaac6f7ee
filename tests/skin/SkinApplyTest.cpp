// Parts applied to controls (placement by RelPos inside the parent's client area, colour, the
// enabled and visible switches, font) and lengths scaled for the screen's pixels per inch.
#include "ControlSkin.h"
#include "SkinTestUtil.h"

namespace {

// Injects a screen resolution for one test and restores the system's.
struct TInjectedPixelsPerInch {
    // The value is injected for the lifetime of this object. The destructor passes 0 to restore
    // the system's value, even when an ASSERT leaves the test early.
    explicit TInjectedPixelsPerInch(int PixelsPerInch) { SetScreenPixelsPerInch(PixelsPerInch); }
    ~TInjectedPixelsPerInch() { SetScreenPixelsPerInch(0); }
};

} // namespace

// The parent's client area is 200 by 100. X and Y are offsets from the anchored edge, and X2 and
// Y2 are offsets of the opposite edge when the control stretches. For RelPos 1, right = 200-5 =
// 195 and left = 195-20 = 175. For RelPos 4, bottom = 100-3 = 97.
TEST(SkinApply, PlacementByRelPosInsideTheParentsClientArea)
{
    TOwned<TWinControl> parent(Create<TWinControl>(nullptr));
    parent->SetBounds(0, 0, 200, 100);
    ASSERT_EQ(parent->ClientWidth(), 200);
    ASSERT_EQ(parent->ClientHeight(), 100);
    struct TRow {
        int RelPos;
        TAnchors Anchors;
        TRect Bounds;   // left, top, right, bottom
    };
    // RelPos 9 and 255 keep these anchors and the position 50,60. Only the 20 by 10 size is taken,
    // giving (50,60,70,70).
    const TAnchors untouched{akLeft, akBottom};   // what the control had before
    const TRow rows[] = {
        {0, {akLeft, akTop}, TRect(5, 2, 25, 12)},
        {1, {akTop, akRight}, TRect(175, 2, 195, 12)},
        {2, {akLeft, akBottom}, TRect(5, 88, 25, 98)},
        {3, {akRight, akBottom}, TRect(175, 88, 195, 98)},
        {4, {akLeft, akTop, akBottom}, TRect(5, 2, 25, 97)},
        {5, {akLeft, akTop, akRight}, TRect(5, 2, 193, 12)},
        {6, {akTop, akRight, akBottom}, TRect(175, 2, 195, 97)},
        {7, {akLeft, akRight, akBottom}, TRect(5, 88, 193, 98)},
        {8, {akLeft, akTop, akRight, akBottom}, TRect(5, 2, 193, 97)},
        {9, untouched, TRect(50, 60, 70, 70)},
        {255, untouched, TRect(50, 60, 70, 70)},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(testing::Message() << "RelPos " << r.RelPos);
        TSkinItemPos pos;
        pos.RelPos = (uint8_t)r.RelPos;
        pos.X = 5;
        pos.Y = 2;
        pos.X2 = 7;
        pos.Y2 = 3;
        pos.Width = 20;
        pos.Height = 10;
        TOwned<TControl> child(Create<TControl>(nullptr));
        child->SetParent(parent.get());
        // SetBounds takes left, top, width and height, so the child starts at (50,60,80,100).
        child->SetBounds(50, 60, 30, 40);
        child->SetAnchors(untouched);
        pos.ApplyToControl(child.get());
        EXPECT_EQ(child->BoundsRect(), r.Bounds);
        EXPECT_EQ(child->Anchors().Bits(), r.Anchors.Bits());
        // CalcRect against the client rectangle must give the same rectangle as ApplyToControl,
        // for every defined RelPos.
        if (r.RelPos < 9) EXPECT_EQ(pos.CalcRect(parent->ClientRect()), r.Bounds);   // the same numbers both ways
        // The child is detached before its owner frees it at the end of the iteration.
        child->SetParent(nullptr);
    }
    // without a parent or a defined placement only the size is taken
    TOwned<TControl> orphan(Create<TControl>(nullptr));
    // Height 10 is applied, but the width stays 30 because Width is not set, giving (50,60,80,70).
    orphan->SetBounds(50, 60, 30, 40);
    TSkinItemPos pos;
    pos.RelPos = 8;
    pos.Height = 10;
    pos.ApplyToControl(orphan.get());
    EXPECT_EQ(orphan->BoundsRect(), TRect(50, 60, 80, 70));
    TSkinItemPos none;
    orphan->SetParent(parent.get());
    // A position left at its defaults changes nothing, even when the control has a parent.
    none.ApplyToControl(orphan.get());
    EXPECT_EQ(orphan->BoundsRect(), TRect(50, 60, 80, 70));
    orphan->SetParent(nullptr);
}

TEST(SkinApply, APartOnlyEverDisablesOrHides)
{
    TSkinFolder f;
    // Part 0 sets a font and a yellow state colour. Part 1 turns off Enabled and Visible. Part 2
    // has an empty state.
    TSkinItem *item = f.LoadItem(L"Look",
        "<Part><Font Name=\"Verdana\" Size=\"11\" Color=\"clMaroon\"/><State><Color>clYellow</Color></State></Part>"
        "<Part Enabled=\"False\" Visible=\"False\"/>"
        "<Part><State/></Part>");
    ASSERT_NE(item, nullptr);
    TOwned<TControl> control(Create<TControl>(nullptr));
    // The control starts bold and disabled, so the checks below can show what a part clears and
    // what it cannot restore.
    control->Font()->SetStyle({fsBold});
    control->SetEnabled(false);
    item->GetPart(0)->ApplyTo(control.get());
    EXPECT_FALSE(control->Enabled());   // an enabled part never enables
    EXPECT_TRUE(control->Visible());
    EXPECT_EQ(control->Color(), clYellow);
    EXPECT_EQ(control->Font()->Name(), L"Verdana");
    EXPECT_EQ(control->Font()->Size(), 11);
    EXPECT_EQ(control->Font()->Color(), clMaroon);
    EXPECT_TRUE(control->Font()->Style().Empty());   // a Font element without Style removes bold

    control->SetEnabled(true);
    control->Font()->SetStyle({fsBold});
    item->GetPart(1)->ApplyTo(control.get());
    EXPECT_FALSE(control->Enabled());
    EXPECT_FALSE(control->Visible());
    EXPECT_EQ(control->Font()->Style(), TFontStyles({fsBold}));   // a font never read keeps the style
    EXPECT_EQ(control->Color(), clYellow);                          // no state colour: unchanged

    control->SetVisible(true);
    control->SetEnabled(true);
    item->GetPart(2)->ApplyTo(control.get());
    EXPECT_TRUE(control->Visible() && control->Enabled());
    EXPECT_EQ(control->Color(), clYellow);   // a state without Color leaves the colour

    // while designing, a part is applied only with the Ctrl key held
    control->SetDesigning(true, false);
    control->SetColor(clWhite);
    item->GetPart(0)->ApplyTo(control.get());
    // The designing switch is set but Ctrl is not held, so part 0's yellow is not applied and
    // white remains.
    EXPECT_EQ(control->Color(), clWhite);
}

// The scale factor is PixelsPerInch/96, rounded. At 144, 4 becomes 6 and 10 becomes 15. At 120, 4
// becomes 5 and 10 (12.5) becomes 13. Part lengths scale unless the part says Scale="False". In a
// state, the first Margins is the source margin, unscaled by default, and the second is the
// destination margin, scaled by default; a Scale attribute reverses either. Slice margins stay
// unscaled.
TEST(SkinApply, LengthsMarkedForScalingFollowThePixelsPerInch)
{
    TSkinFolder f;
    const char *xml =
        "<Part><Margins Left=\"4\" Top=\"10\" Scale=\"True\"/><Padding Left=\"10\"/><Position RelPos=\"0\" X=\"10\" Width=\"4\"/>"
        "<State><Margins Left=\"4\"/><Margins Left=\"4\"/><Spaces Left=\"10\"/></State>"
        "<State><Margins Left=\"4\" Scale=\"true\"/><Margins Left=\"4\" Scale=\"false\"/></State></Part>"
        "<Part X=\"10\" Scale=\"False\"/><Slice Id=\"s\" rect=\"0,0,4,4\"><Margins Left=\"4\"/></Slice>";
    struct TRow {
        int PixelsPerInch;
        int Four, Ten;
    };
    for (const TRow &r : {TRow{96, 4, 10}, TRow{144, 6, 15}, TRow{120, 5, 13}}) {
        SCOPED_TRACE(testing::Message() << r.PixelsPerInch << " pixels per inch");
        TInjectedPixelsPerInch ppi(r.PixelsPerInch);
        // Lengths are scaled when the document is loaded, so each resolution loads the item into a
        // fresh folder.
        TSkinFolder folder;
        TSkinItem *item = folder.LoadItem(L"Scaled", xml);
        ASSERT_NE(item, nullptr);
        TSkinItemPart *part = item->GetPart(0);
        EXPECT_EQ(part->Margins.Left, r.Four);
        EXPECT_EQ(part->Margins.Top, r.Ten);
        EXPECT_EQ(part->Padding.Left, r.Ten);
        EXPECT_EQ(part->Position.X, r.Ten);
        EXPECT_EQ(part->Position.Width, r.Four);
        TSkinItemState *s0 = part->StateAt(0), *s1 = part->StateAt(1);
        EXPECT_EQ(s0->SourceMargins.Left, 4);   // in the image: not scaled
        EXPECT_EQ(s0->DestMargins.Left, r.Four);
        EXPECT_EQ(s0->Spaces.Left, r.Ten);
        // In the second state, Scale="true" scales the source margin and Scale="false" keeps the
        // destination margin at 4.
        EXPECT_EQ(s1->SourceMargins.Left, r.Four);
        EXPECT_EQ(s1->DestMargins.Left, 4);
        EXPECT_EQ(item->GetPart(1)->Position.X, 10);
        EXPECT_EQ(item->Slices.Items(0)->Margins.Left, 4);
    }
}
