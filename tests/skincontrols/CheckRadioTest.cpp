// Check boxes and radio buttons: what presses, releases, the space bar and accelerators do to
// Checked and OnClick (as a table over both classes), groups of radio buttons and their tab
// stops, and auto-size with the system and the skinned glyph.
#include "ControlsTestUtil.h"

using namespace wintest;
using namespace sc;

namespace {

// Each test gets a new host form on the fixture skin. TearDown frees the form and pumps, so its
// pending messages are gone before the next test shows another form.
class CheckRadio : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseFixtureSkin();
        Form = ShowHostForm();
    }
    void TearDown() override
    {
        if (Form) Form->Free();
        Pump();
    }
    THostForm *Form = nullptr;
};

// Either control behind one interface for the table.
struct TSubject {
    // Points at a TTestCheckBox or a TTestRadioButton; both derive from TFSCheckControl, so the
    // table reads Pressed, Checked and Focused through this one type.
    TFSCheckControl *Control = nullptr;
    bool Radio = false;
};

// Makes the control at (40, 40) with an ampersand before K, which is what the Accelerator row
// types as Alt+K. Checked is set here, before the test attaches OnClick, so whatever SetChecked
// raises is not counted.
TSubject MakeSubject(TWinControl *Parent, bool Radio, bool Checked)
{
    TSubject s;
    s.Radio = Radio;
    if (Radio) s.Control = Place<TTestRadioButton>(Parent, 40, 40);
    else s.Control = Place<TTestCheckBox>(Parent, 40, 40);
    s.Control->SetCaption(L"&Keep going");
    s.Control->SetChecked(Checked);
    return s;
}

// The caption's size in the control's font, measured apart from the control.
TSize TextSize(TControl *Control, const String &Text)
{
    // DT_CALCRECT draws nothing and fits the 1000 x 100 rectangle to the text, so the result is
    // the caption's width and height in the control's font; the small bitmap only supplies a
    // device context.
    TBitmap b(4, 4, pf24bit);
    b.Canvas()->SetFont(Control->Font());
    TRect r(0, 0, 1000, 100);
    String t = Text;
    b.Canvas()->TextRect(r, t, DT_CALCRECT | DT_EXPANDTABS);
    return TSize(r.Width(), r.Height());
}

} // namespace

TEST_F(CheckRadio, PressesReleasesKeysAndAcceleratorsAsATable)
{
    enum TAction { ClickInside, DragOutRelease, StrayRelease, SpaceBar, Accelerator, CheckedInCode };
    struct TRow {
        const char *Name;
        bool Radio;
        bool CheckedBefore;
        TAction Action;
        bool CheckedAfter;
        int Clicks;
        bool Focused;
    };
    const TRow rows[] = {
        {"check box click", false, false, ClickInside, true, 1, true},
        {"check box click unchecks", false, true, ClickInside, false, 1, true},
        {"check box pressed inside, released outside", false, false, DragOutRelease, true, 1, true},
        {"check box release without a press", false, false, StrayRelease, false, 0, false},
        {"check box space", false, false, SpaceBar, true, 1, true},
        {"check box accelerator: no OnClick", false, false, Accelerator, true, 0, true},
        {"check box checked in code: no OnClick", false, false, CheckedInCode, true, 0, false},
        {"radio click", true, false, ClickInside, true, 1, true},
        {"radio click on a checked one", true, true, ClickInside, true, 0, true},
        {"radio pressed inside, released outside", true, false, DragOutRelease, true, 1, true},
        {"radio release without a press", true, false, StrayRelease, false, 0, false},
        {"radio space", true, false, SpaceBar, true, 1, true},
        {"radio space on a checked one", true, true, SpaceBar, true, 0, true},
        {"radio accelerator only focuses", true, false, Accelerator, false, 0, true},
        {"radio checked in code: no OnClick", true, false, CheckedInCode, true, 0, false},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Name);
        // Each row starts from an edit that holds the focus, so the Focused column tells whether
        // the action itself moved it: a posted release or a change in code leaves the focus on the
        // edit.
        TEdit *other = Place<TEdit>(Form, 200, 40, 100, 24);
        other->SetFocus();
        ASSERT_TRUE(WaitFor([&] { return other->Focused(); }));
        TSubject s = MakeSubject(Form, r.Radio, r.CheckedBefore);
        TEvents events;
        s.Control->OnClick = events.OnClick();
        const TPoint centre = ScreenPointOf(s.Control);
        switch (r.Action) {
        case ClickInside:
            ASSERT_TRUE(TInput().Click(centre).Run());
            // Waiting for the release and the focus together keeps the row from reading Checked
            // while the click is still being handled.
            ASSERT_TRUE(WaitFor([&] { return !s.Control->Pressed() && s.Control->Focused(); }));
            break;
        case DragOutRelease:
            ASSERT_TRUE(TInput().MoveTo(centre).LeftDown().Run());
            ASSERT_TRUE(WaitFor([&] { return s.Control->Pressed(); }));
            // The release lands 40 pixels past the right edge; the rows expect this to still check
            // and click for both classes.
            ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(s.Control, s.Control->Width() + 40, s.Control->Height() / 2)).LeftUp().Run());
            ASSERT_TRUE(WaitFor([&] { return !s.Control->Pressed(); }));
            break;
        case StrayRelease:
            // The release after a double click that closed a window above: no press before it.
            PostMessageW(s.Control->Handle(), WM_LBUTTONUP, 0, PointToLParam(5, 5));
            PumpFor(100);
            break;
        case SpaceBar:
            s.Control->SetFocus();
            ASSERT_TRUE(WaitFor([&] { return s.Control->Focused(); }));
            ASSERT_TRUE(TInput().KeyDown(VK_SPACE).Run());
            ASSERT_TRUE(WaitFor([&] { return s.Control->Pressed(); }));
            ASSERT_TRUE(TInput().KeyUp(VK_SPACE).Run());
            ASSERT_TRUE(WaitFor([&] { return !s.Control->Pressed(); }));
            break;
        case Accelerator:
            ASSERT_TRUE(TInput().Chord({VK_MENU, 'K'}).Run());
            ASSERT_TRUE(WaitFor([&] { return s.Control->Focused(); }));
            break;
        case CheckedInCode:
            s.Control->SetChecked(true);
            break;
        }
        // Gives a late OnClick or check change time to arrive, so a row expecting zero clicks
        // would catch one that came after the wait.
        PumpFor(50);
        EXPECT_EQ(s.Control->Checked(), r.CheckedAfter);
        EXPECT_EQ(events.Clicks, r.Clicks);
        EXPECT_EQ(s.Control->Focused(), r.Focused);
        // Both are freed each row so the next row's edit and control start fresh at the same
        // places.
        s.Control->Free();
        other->Free();
        Pump();
    }
}

// a and b share a group; otherGroup differs by GroupIndex and otherParent by its parent, so
// checking b must clear only a.
TEST_F(CheckRadio, CheckingARadioButtonUnchecksItsGroupOnItsParentAndMovesTheTabStop)
{
    TTestRadioButton *a = Place<TTestRadioButton>(Form, 10, 10);
    TTestRadioButton *b = Place<TTestRadioButton>(Form, 10, 40);
    TTestRadioButton *otherGroup = Place<TTestRadioButton>(Form, 10, 70);
    otherGroup->SetGroupIndex(1);
    TCustomForm *second = CreateNew<THostForm>(nullptr);
    TTestRadioButton *otherParent = Place<TTestRadioButton>(second, 10, 10);

    a->SetChecked(true);
    otherGroup->SetChecked(true);
    otherParent->SetChecked(true);
    EXPECT_TRUE(a->TabStop());
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_FALSE(a->TabStop());
    EXPECT_TRUE(b->TabStop());
    EXPECT_TRUE(otherGroup->Checked());
    EXPECT_TRUE(otherParent->Checked());
    // Only the checked one of a group is a tab stop after any change.
    a->SetChecked(true);
    EXPECT_TRUE(a->TabStop());
    EXPECT_FALSE(b->TabStop());
    EXPECT_FALSE(b->Checked());
    second->Free();
}

// The expected size is glyph + 4 + caption width + 1 by max(glyph, caption height + 2); for
// example, a 14-pixel glyph and a 120 x 15 caption give 139 x 17.
TEST_F(CheckRadio, AutoSizeFitsGlyphSpacingAndCaption)
{
    const String caption = L"Don't show this again";
    for (bool skinned : {false, true}) {
        SCOPED_TRACE(skinned ? "skinned glyph 14 x 14" : "system glyph 13 x 13");
        TTestCheckBox *box = Place<TTestCheckBox>(Form, 10, 10);
        // An item name the fixture skin lacks leaves the box on the system glyph, 13 x 13; with
        // its default name it uses the fixture's 14 x 14 CheckBox part.
        if (!skinned) box->SetSkinName(L"NoSuchItem");
        box->SetCaption(caption);
        const int glyph = skinned ? 14 : 13;
        EXPECT_EQ(box->GlyphSize(), TSize(glyph, glyph));
        const TSize text = TextSize(box, caption);
        EXPECT_EQ(box->Width(), glyph + 4 + text.cx + 1);
        EXPECT_EQ(box->Height(), std::max<int>(glyph, text.cy + 2));
        EXPECT_EQ(box->Left(), 10);
        box->Free();
    }

    // Loading: the stored size is replaced once the form is read.
    class TLoadingCheckBox : public TTestCheckBox {
    public:
        using TTestCheckBox::TTestCheckBox;
        // Bounds set while csLoading is on act as the stored size, which Loaded must replace by
        // the caption's size.
        void ReadAndLoad(int W, int H)
        {
            SetState(csLoading, true);
            SetBounds(Left(), Top(), W, H);
            Loaded();
        }
    };
    TLoadingCheckBox *loading = Create<TLoadingCheckBox>(nullptr);
    loading->SetParent(Form);
    loading->SetCaption(caption);
    loading->ReadAndLoad(300, 40);
    // 14 is the fixture's skinned glyph, since this box keeps its default skin name.
    EXPECT_EQ(loading->Width(), 14 + 4 + TextSize(loading, caption).cx + 1);
    loading->Free();

    // A skin change sizes a check box again, not a radio button.
    TTestCheckBox *box = Place<TTestCheckBox>(Form, 10, 60);
    TTestRadioButton *radio = Place<TTestRadioButton>(Form, 10, 100);
    // Both get 300 x 40 bounds and a skin-change message; only the check box sizes itself again.
    for (TFSCheckControl *c : {static_cast<TFSCheckControl *>(box), static_cast<TFSCheckControl *>(radio)}) {
        c->SetCaption(caption);
        c->SetBounds(c->Left(), c->Top(), 300, 40);
        c->Perform(CM_SKINCHANGED, 0, 0);
    }
    EXPECT_LT(box->Width(), 300);
    EXPECT_EQ(radio->Width(), 300);
    EXPECT_EQ(radio->Height(), 40);
    // Without AutoSize nothing moves.
    box->SetAutoSize(false);
    box->SetBounds(10, 60, 300, 40);
    box->SetCaption(L"Other");
    EXPECT_EQ(box->Width(), 300);
}

// WM_UPDATEUISTATE carries the action (set or clear) in the low word and the flags in the high
// word. HideFocus follows only UISF_HIDEFOCUS, so clearing UISF_HIDEACCEL leaves it on.
TEST_F(CheckRadio, HiddenFocusFollowsUpdateUIState)
{
    TTestCheckBox *box = Place<TTestCheckBox>(Form, 10, 10);
    box->SetCaption(L"Focus");
    EXPECT_FALSE(box->HideFocus()) << "Wine's keyboard cues are on";
    box->Perform(WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    EXPECT_TRUE(box->HideFocus());
    box->Perform(WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), 0);
    EXPECT_TRUE(box->HideFocus());
    box->Perform(WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    EXPECT_FALSE(box->HideFocus());
}
