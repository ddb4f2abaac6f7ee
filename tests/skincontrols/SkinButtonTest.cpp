// The speed button: mouse rules under real input (release on the bottom row counts as inside),
// Exclusive / GroupIndex / Down as a table, groups on one parent, body placement by fill mode,
// the caption routine's shortening, and its small property rules.
#include "ActnList.h"
#include "ControlsTestUtil.h"

using namespace wintest;
using namespace sc;

namespace {

// Fixture for the speed button tests. Each test gets the fixture skin and a shown host form, and
// builds its buttons on that form.
class SpeedButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseFixtureSkin();
        Form = ShowHostForm();
    }
    // The form is freed first, and Pump then handles the messages that freeing queued, so they
    // cannot reach the next test.
    void TearDown() override
    {
        if (Form) Form->Free();
        Pump();
    }
    // Every button starts with the caption "Speed" and the skin "Button" at natural size. Tests
    // that need another body or caption change them after this call.
    TTestSkinButton *NewButton(TWinControl *Parent, int X, int Y)
    {
        TTestSkinButton *b = Place<TTestSkinButton>(Parent, X, Y);
        b->SetCaption(L"Speed");
        b->SetSkinName(L"Button");
        return b;
    }
    THostForm *Form = nullptr;
};

// A plain windowed container for a second parent.
class TBox : public TCustomControl {
    VCL_CLASS(TBox, TCustomControl)
public:
    explicit TBox(TComponent *AOwner = nullptr) : TCustomControl(AOwner)
    {
        // Without csAcceptsControls the box could not hold the button that the group test places
        // on a second parent.
        SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
    }
};

} // namespace

TEST_F(SpeedButton, ExclusiveGroupAndDownDecideWhatAReleaseLeaves)
{
    enum TWhere { Inside, BottomRow, Below };
    struct TRow {
        const char *Name;
        bool Exclusive;
        int GroupIndex;
        bool DownBefore;
        TWhere Release;
        bool Down;
        uint8_t State;
        int Clicks;
    };
    // Down, State and Clicks are what each row expects after the release. For "exclusive, inside",
    // the press shows state 2, the release latches Down with state 3, and one click fires. For
    // "group and down, below", a release outside keeps the button down in state 3 and fires no
    // click.
    const TRow rows[] = {
        {"plain, inside", false, 0, false, Inside, false, 0, 1},
        {"plain, set down in code, inside", false, 0, true, Inside, false, 0, 1},
        {"plain, on the bottom row", false, 0, false, BottomRow, false, 0, 1},
        {"plain, below", false, 0, false, Below, false, 0, 0},
        {"exclusive, inside", true, 0, false, Inside, true, 3, 1},
        {"exclusive and down, inside", true, 0, true, Inside, false, 0, 1},
        {"exclusive, below", true, 0, false, Below, false, 0, 0},
        {"group, inside", true, 1, false, Inside, true, 3, 1},
        {"group and down, below", true, 1, true, Below, true, 3, 0},
        {"group and down, bottom row", true, 1, true, BottomRow, true, 3, 1},
    };
    // Each row gets a new button that is freed at the end of the row, so no Down or state carries
    // over into the next row.
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Name);
        TTestSkinButton *b = NewButton(Form, 40, 40);
        b->SetExclusive(r.Exclusive);
        b->SetGroupIndex(r.GroupIndex);
        b->SetDown(r.DownBefore);
        TEvents events;
        b->OnClick = events.OnClick();
        // The release row for a button 25 high is y = 12 (Inside), y = 25 (BottomRow) or y = 26
        // (Below). The table expects y = Height to count as inside and Height + 1 to count as
        // outside.
        const int y = r.Release == Inside ? b->Height() / 2 : r.Release == BottomRow ? b->Height() : b->Height() + 1;
        ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(b)).LeftDown().Run());
        // Real input arrives asynchronously, so the test waits for Dragging before it reads the
        // pressed state.
        ASSERT_TRUE(WaitFor([&] { return b->Dragging(); }));
        EXPECT_EQ(b->State(), r.DownBefore ? 3 : 2);
        ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(b, b->Width() / 2, y)).LeftUp().Run());
        ASSERT_TRUE(WaitFor([&] { return !b->Dragging(); }));
        // The short pump lets the click and any follow-up messages arrive before the checks.
        PumpFor(50);
        EXPECT_EQ(b->Down(), r.Down);
        EXPECT_EQ(b->State(), r.State);
        EXPECT_EQ(events.Clicks, r.Clicks);
        b->Free();
        Pump();
    }
}

TEST_F(SpeedButton, DraggingOutAndBackShowsThePressedLookAgain)
{
    TTestSkinButton *b = NewButton(Form, 40, 40);
    b->SetSkinName(L"BodyStretch");
    ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(b)).LeftDown().Run());
    ASSERT_TRUE(WaitFor([&] { return b->State() == 2; }));
    // Moving 20 pixels past the right edge while the mouse button is held drops the button to
    // state 0.
    ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(b, b->Width() + 20, 5)).Run());
    ASSERT_TRUE(WaitFor([&] { return b->State() == 0; }));
    ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(b, 5, 5)).Run());
    ASSERT_TRUE(WaitFor([&] { return b->State() == 2; }));
    // The pressed look is state 2 of the body.
    EXPECT_EQ(ShotOf(b).At(3, 3), kDown);
    // The release happens where the mouse now rests, at (5, 5), which is inside. The button is not
    // exclusive, so it returns to state 0 instead of staying down.
    ASSERT_TRUE(TInput().LeftUp().Run());
    ASSERT_TRUE(WaitFor([&] { return b->State() == 0; }));
}

TEST_F(SpeedButton, ExclusiveButtonsOfAGroupReleaseEachOtherOnOneParentOnly)
{
    TTestSkinButton *first = NewButton(Form, 10, 10);
    TTestSkinButton *second = NewButton(Form, 100, 10);
    TTestSkinButton *otherGroup = NewButton(Form, 190, 10);
    TBox *box = Place<TBox>(Form, 10, 100, 200, 60);
    TTestSkinButton *otherParent = NewButton(box, 10, 10);
    // otherParent shares group 1 with first and second but sits on the box, so it belongs to a
    // separate group.
    for (TTestSkinButton *b : {first, second, otherParent}) {
        b->SetExclusive(true);
        b->SetGroupIndex(1);
    }
    otherGroup->SetExclusive(true);
    otherGroup->SetGroupIndex(2);
    // first and otherParent can both be down in group 1 only because they have different parents.
    first->SetDown(true);
    otherGroup->SetDown(true);
    otherParent->SetDown(true);
    first->SetAllowAllUp(true);
    // A checked action linked to the released button is unchecked with it.
    TAction *action = Create<TAction>(Form);
    action->SetChecked(true);
    first->SetAction(action);
    first->SetCaption(L"First");

    // Clicking second releases first, which shares its parent and group. otherGroup (group 2) and
    // otherParent (on the box) keep Down.
    ASSERT_TRUE(TInput().Click(ScreenPointOf(second)).Run());
    ASSERT_TRUE(WaitFor([&] { return second->Down(); }));
    EXPECT_FALSE(first->Down());
    EXPECT_EQ(first->State(), 0);
    EXPECT_EQ(second->State(), 3);
    EXPECT_TRUE(second->AllowAllUp()) << "the group shares AllowAllUp";
    EXPECT_FALSE(action->Checked());
    EXPECT_TRUE(otherGroup->Down());
    EXPECT_TRUE(otherParent->Down());
    // Clicking the down button of a group keeps it down (once the click has arrived).
    TEvents events;
    second->OnClick = events.OnClick();
    ASSERT_TRUE(TInput().Click(ScreenPointOf(second)).Run());
    // The test waits for both the click and the end of dragging, because Down is only settled once
    // the release has been handled.
    ASSERT_TRUE(WaitFor([&] { return events.Clicks == 1 && !second->Dragging(); }));
    EXPECT_TRUE(second->Down());
    EXPECT_EQ(second->State(), 3);
}

TEST_F(SpeedButton, BodyIsCentredAtNaturalSizeOrStretchedByItsFillMode)
{
    TTestSkinButton *none = NewButton(Form, 10, 10);
    none->SetCaption(L"");
    none->SetSkinName(L"BodyNone");
    EXPECT_FALSE(none->BodyStretch());
    EXPECT_TRUE(none->Transparent()) << "a body at natural size leaves the rest see-through";
    TShot s = ShotOf(none);
    // A body of natural size 30x14, centred in a 75x25 button, starts at x = 45 / 2 = 22 and y =
    // 11 / 2 = 5. Its last pixel is therefore at (51, 18).
    const int x = (75 - 30) / 2, y = (25 - 14) / 2;
    EXPECT_EQ(s.At(x, y), kMark);
    EXPECT_EQ(s.At(x + 29, y + 13), kNormal);
    // The pixel just left of the body shows the host form's pattern, taken at form coordinates
    // offset by the button's position (10, 10).
    EXPECT_EQ(s.At(x - 1, y), THostForm::PatternAt(10 + x - 1, 10 + y));

    TTestSkinButton *stretched = NewButton(Form, 100, 10);
    stretched->SetCaption(L"");
    stretched->SetSkinName(L"BodyStretch");
    EXPECT_TRUE(stretched->BodyStretch());
    EXPECT_FALSE(stretched->Transparent());
    EXPECT_TRUE(stretched->ControlStyle().Contains(csOpaque));
    s = ShotOf(stretched);
    EXPECT_EQ(s.At(0, 0), kMark);
    EXPECT_EQ(s.At(74, 24), kNormal);
    // Hot and down (by Down) pick states 1 and 2.
    stretched->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(ShotOf(stretched).At(40, 12), kHot);
    stretched->SetDown(true);
    EXPECT_EQ(ShotOf(stretched).At(40, 12), kDown);

    // No body: only a glyph part, its font colours the caption; no skin is looked up before
    // a name is given.
    TOwned<TTestSkinButton> fresh(Create<TTestSkinButton>(nullptr));
    EXPECT_FALSE(fresh->SkinPart().HasPart());
    EXPECT_EQ(fresh->ControlStyle(), TControlStyle{csCaptureMouse});
}

TEST_F(SpeedButton, CaptionShortensToOneLineWhateverTheFontHeightSign)
{
    TTestSkinButton *b = NewButton(Form, 10, 10);
    b->SetWordWrap(true);
    b->SetCaption(L"Open the converted document folder");
    TCanvas *c = b->Canvas();
    // The caption is measured with a negative Font.Height (a character height) and a positive one
    // (a cell height). Both must give exactly one line.
    for (int height : {-12, 15}) {
        SCOPED_TRACE(testing::Message() << "Font.Height " << height);
        b->Font()->SetHeight(height);
        HDC dc = GetDC(nullptr);
        TRect measured;
        int line = 0;
        PaintOnCanvas(c, dc, [&] {
            c->SetFont(b->Font());
            // The height of "Wg" on the same canvas and font is the one-line height that the
            // result must match.
            line = c->TextHeight(L"Wg");
            // Lower than one line: the caption keeps its first line instead of vanishing.
            measured = TRect(0, 0, 60, 8);
            b->DrawCaption(c, measured, DT_WORDBREAK | DT_CALCRECT);
        });
        ReleaseDC(nullptr, dc);
        EXPECT_GT(measured.Width(), 0);
        EXPECT_EQ(measured.Height(), line);
    }
    // An empty caption and a lone "&" measure as one blank.
    for (const wchar_t *caption : {L"", L"&"}) {
        // Both captions must come back with a nonzero size, not an empty rectangle.
        b->SetCaption(caption);
        HDC dc = GetDC(nullptr);
        TRect measured(0, 0, 60, 30);
        PaintOnCanvas(c, dc, [&] { b->DrawCaption(c, measured, DT_CALCRECT); });
        ReleaseDC(nullptr, dc);
        EXPECT_GT(measured.Width(), 0);
        EXPECT_GT(measured.Height(), 0);
    }
}

TEST_F(SpeedButton, PropertyRules)
{
    TTestSkinButton *b = NewButton(Form, 10, 10);
    // A Margin of -2 is replaced by 4, while -1 is kept as given.
    b->SetMargin(-2);
    EXPECT_EQ(b->Margin(), 4);
    b->SetMargin(-1);
    EXPECT_EQ(b->Margin(), -1);
    // A disabled button reports state 1.
    b->SetEnabled(false);
    EXPECT_EQ(b->State(), 1);
    b->SetEnabled(true);
    // The accelerator clicks while the button shows.
    b->SetCaption(L"&Help");
    TEvents events;
    b->OnClick = events.OnClick();
    // The lowercase 'h' matches the accelerator of "&Help". A match returns 1 and fires one click.
    EXPECT_EQ(b->Perform(CM_DIALOGCHAR, 'h', 0), 1);
    EXPECT_EQ(events.Clicks, 1);
    b->SetVisible(false);
    // When hidden, the same character returns 0 and fires no click.
    EXPECT_EQ(b->Perform(CM_DIALOGCHAR, 'h', 0), 0);
    EXPECT_EQ(events.Clicks, 1);
}
