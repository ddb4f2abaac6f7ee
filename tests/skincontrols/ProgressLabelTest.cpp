// The progress bar's setters as sequences (one OnChange per effective change) and its painting
// of an empty range; the link label's click through the shell seam, its second text and colours.
#include "ControlsTestUtil.h"

using namespace wintest;
using namespace sc;

namespace {

// Each test gets the fixture skin and a shown host form; controls placed on Form are freed along
// with it.
class ProgressLabel : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseFixtureSkin();
        Form = ShowHostForm();
    }
    void TearDown() override
    {
        // Freeing the form frees every control placed on it. The pump afterwards lets the messages
        // queued by that destruction be handled before the next test starts.
        if (Form) Form->Free();
        Pump();
    }
    THostForm *Form = nullptr;
};

} // namespace

TEST_F(ProgressLabel, ProgressSettersAsSequences)
{
    // Each row is a sequence of setter calls on a fresh bar, followed by the Min, Max, Position
    // and OnChange count it must end with.
    enum TSetter { SetMin, SetMax, SetPos };
    struct TStep {
        TSetter Setter;
        int Value;
    };
    struct TRow {
        const char *Name;
        std::vector<TStep> Steps;
        int Min, Max, Position, Changes;
    };
    // For example, in "Max below Min", SetMin(10) raises Position from 0 to 10 (one change), then
    // SetMax(3) ends as Max 11, Min + 1 (a second change); "Max := Min" likewise ends at Max 1. A
    // Min above Max is kept, and Position then stays at Min whatever is asked. Setting a value the
    // bar already has fires no OnChange.
    const TRow rows[] = {
        {"position", {{SetPos, 37}}, 0, 100, 37, 1},
        {"the same position twice", {{SetPos, 37}, {SetPos, 37}}, 0, 100, 37, 1},
        {"below Min, already there", {{SetPos, -5}}, 0, 100, 0, 0},
        {"below Min after a change", {{SetPos, 10}, {SetPos, -5}}, 0, 100, 0, 2},
        {"above Max", {{SetPos, 500}}, 0, 100, 100, 1},
        {"Max := Min", {{SetMax, 0}}, 0, 1, 0, 1},
        {"Max below Min", {{SetMin, 10}, {SetMax, 3}}, 10, 11, 10, 2},
        {"Max lowers Position silently", {{SetPos, 80}, {SetMax, 50}}, 0, 50, 50, 2},
        {"Max unchanged", {{SetMax, 100}}, 0, 100, 0, 0},
        {"Min raises Position", {{SetMin, 20}}, 20, 100, 20, 1},
        {"Min above Max is accepted", {{SetMin, 120}}, 120, 100, 120, 1},
        {"then Position keeps Min", {{SetMin, 120}, {SetPos, 10}, {SetPos, 110}, {SetPos, 130}}, 120, 100, 120, 1},
        {"Min at Max", {{SetPos, 50}, {SetMin, 100}}, 100, 100, 100, 2},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Name);
        // TOwned frees the unparented bar at the end of each row, so every row starts from Min 0,
        // Max 100, Position 0.
        TOwned<TFSProgressBar> bar(Create<TFSProgressBar>(nullptr));
        TEvents events;
        bar->OnChange = events.OnChange();
        for (const TStep &s : r.Steps) {
            switch (s.Setter) {
            case SetMin: bar->SetMin(s.Value); break;
            case SetMax: bar->SetMax(s.Value); break;
            case SetPos: bar->SetPosition(s.Value); break;
            }
        }
        EXPECT_EQ(bar->Min(), r.Min);
        EXPECT_EQ(bar->Max(), r.Max);
        EXPECT_EQ(bar->Position(), r.Position);
        EXPECT_EQ(events.Changes, r.Changes);
    }
}

TEST_F(ProgressLabel, AnEmptyOrInvertedRangePaintsNoDoneShare)
{
    // One pass uses the skinned bar, the other a skin name that finds no item, so the plain
    // drawing is covered too.
    for (const wchar_t *skin : {L"ProgressBar", L"NoSuchProgress"}) {
        SCOPED_TRACE(Narrow(skin));
        TFSProgressBar *bar = Place<TFSProgressBar>(Form, 10, 10);
        bar->SetSkinName(skin);
        bar->SetShowPercent(true);
        // Position is set before the range is emptied, so a done share would be painted if the
        // empty range were not handled.
        bar->SetPosition(60);
        bar->SetMin(100);   // Min = Max: the range is empty
        ASSERT_EQ(bar->Max(), 100);
        TShot s = ShotOf(bar);
        // The expected done colour follows whether the skin item was found: the skin's kDone if
        // so, plain blue if not.
        const uint32_t done = bar->SkinItemPart() ? kDone : Rgb(0, 0, 255);
        EXPECT_FALSE(HasColor(s, done));
        bar->SetMin(150);   // inverted
        s = ShotOf(bar);
        EXPECT_FALSE(HasColor(s, done));
        // Back on a real range the done share must appear, so the two checks above cannot pass
        // merely because nothing was painted.
        bar->SetMin(0);
        s = ShotOf(bar);
        EXPECT_TRUE(HasColor(s, done));
        // The bar is placed on Form, so it is freed here to give the second pass a new one.
        bar->Free();
    }
}

TEST_F(ProgressLabel, ALinkOpensItsTargetThroughTheShellUnlessOnClickIsSet)
{
    // The recorder collects every target and verb the shell seam receives while it lives; its
    // Answer is the value the seam returns.
    TShellRecorder shell;
    TFSLabel *link = Place<TFSLabel>(Form, 10, 10);
    link->SetCaption(L"https://example.invalid/home");
    link->SetIsHyperLink(true);
    // Turning the label into a link gives it the hand cursor and stops an ampersand in the address
    // from being taken as an accelerator.
    EXPECT_EQ(link->Cursor(), crHandPoint);
    EXPECT_FALSE(link->ShowAccelChar());

    // Each click at its own place: two at one place would make a double click.
    ASSERT_TRUE(TInput().Click(ScreenPointOf(link, 5, -1)).Run());
    // WaitFor polls until the click reaches the shell; with no hyperlink set, the caption itself
    // is opened.
    ASSERT_TRUE(WaitFor([&] { return shell.Files.size() == 1; }));
    EXPECT_EQ(shell.Files[0], L"https://example.invalid/home");
    EXPECT_EQ(shell.Verbs[0], L"open");

    // Once a hyperlink is set, it is opened instead of the caption.
    link->SetHyperLink(L"https://example.invalid/target");
    ASSERT_TRUE(TInput().Click(ScreenPointOf(link, 25, -1)).Run());
    ASSERT_TRUE(WaitFor([&] { return shell.Files.size() == 2; }));
    EXPECT_EQ(shell.Files[1], L"https://example.invalid/target");

    // An OnClick handler replaces the opening.
    TEvents events;
    link->OnClick = events.OnClick();
    ASSERT_TRUE(TInput().Click(ScreenPointOf(link, 45, -1)).Run());
    ASSERT_TRUE(WaitFor([&] { return events.Clicks == 1; }));
    // The pause gives any shell call time to happen, so the unchanged count shows that none was
    // made rather than that it came late.
    PumpFor(50);
    EXPECT_EQ(shell.Files.size(), 2u);

    // A plain label opens nothing.
    link->OnClick = nullptr;
    link->SetIsHyperLink(false);
    ASSERT_TRUE(TInput().Click(ScreenPointOf(link, 65, -1)).Run());
    PumpFor(100);
    EXPECT_EQ(shell.Files.size(), 2u);

    // OpenTarget: empty targets and shell failures answer false, the cursor comes back.
    EXPECT_FALSE(OpenTarget(L""));
    shell.Answer = 2;
    EXPECT_FALSE(OpenTarget(L"C:\\missing.pdf"));
    shell.Answer = 33;
    EXPECT_TRUE(OpenTarget(L"C:\\there.pdf"));
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(ProgressLabel, TheSecondTextHasItsOwnClickAndHotLook)
{
    TShellRecorder shell;
    TFSLabel *label = Place<TFSLabel>(Form, 10, 10);
    label->SetAutoSize(true);
    label->SetCaption(L"Converted");
    label->SetIsHyperLink(true);
    TEvents events;
    label->OnClick = events.OnClick();
    label->OnTrailLabelClick = events.OnTrail();
    // The width before the second text is recorded; AutoSize is on, so the growth can be checked
    // below.
    const int before = label->Width();
    label->SetTrailLabel(L"Open folder");
    ASSERT_TRUE(Settle(label));
    EXPECT_GT(label->TrailWidth(), 0);
    // AutoSize widens the label by exactly the second text's width plus the gap between caption
    // and second text.
    EXPECT_EQ(label->Width(), before + label->TrailWidth() + label->TrailSpacing());

    // Over the second text: only its event. The mouse enters over the caption first, so that the
    // move onto the second text is a move inside the label whatever the cursor's last place.
    ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(label, 3, -1)).Run());
    ASSERT_TRUE(WaitFor([&] { return label->MouseInside(); }));
    // Three pixels in from the right edge lies inside the second text, which comes last in the
    // label.
    ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(label, label->Width() - 3, -1)).Run());
    ASSERT_TRUE(WaitFor([&] { return label->TrailHot(); }));
    // The button is pressed and released where the mouse already is.
    ASSERT_TRUE(TInput().LeftDown().LeftUp().Run());
    ASSERT_TRUE(WaitFor([&] { return events.TrailClicks == 1; }));
    PumpFor(50);
    // The second text's click fires only OnTrailLabelClick. OnClick does not fire, and nothing
    // reaches the shell even though the label is a link.
    EXPECT_EQ(events.Clicks, 0);
    EXPECT_TRUE(shell.Files.empty());

    // Over the caption: OnClick.
    ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(label, 3, -1)).Run());
    // The wait also needs the second text to lose its hot state, so the click that follows counts
    // as a click on the caption.
    ASSERT_TRUE(WaitFor([&] { return !label->TrailHot() && label->MouseInside(); }));
    ASSERT_TRUE(TInput().LeftDown().LeftUp().Run());
    ASSERT_TRUE(WaitFor([&] { return events.Clicks == 1; }));
    EXPECT_EQ(events.TrailClicks, 1);
}

TEST_F(ProgressLabel, LinkColoursAreTColorsAndClNoneKeepsTheFontColour)
{
    // ApplyLinkFont is called directly on a standalone font, so the label needs no parent and
    // nothing is painted.
    TOwned<TFSLabel> label(Create<TFSLabel>(nullptr));
    label->SetIsHyperLink(true);
    TFont font;
    font.SetColor(clGreen);
    // With the default link colours, the hot call gives red 204,0,0 with underline, and the normal
    // call gives dark blue 0,0,153 without it. Both replace the font's green.
    label->ApplyLinkFont(&font, true);
    EXPECT_EQ(ColorToRGB(font.Color()), RGB(204, 0, 0));
    EXPECT_TRUE(font.Style().Contains(fsUnderline));
    label->ApplyLinkFont(&font, false);
    EXPECT_EQ(ColorToRGB(font.Color()), RGB(0, 0, 153));
    EXPECT_FALSE(font.Style().Contains(fsUnderline));
    // Setting clNone as the active colour leaves the font's own colour in place in the hot state.
    label->SetActiveFontColor(clNone);
    font.SetColor(clGreen);
    label->ApplyLinkFont(&font, true);
    EXPECT_EQ(font.Color(), clGreen);
    // hlAlways underlines in the normal state as well; hlNever removes the underline even in the
    // hot state.
    label->SetUnderLineType(hlAlways);
    label->ApplyLinkFont(&font, false);
    EXPECT_TRUE(font.Style().Contains(fsUnderline));
    label->SetUnderLineType(hlNever);
    label->ApplyLinkFont(&font, true);
    EXPECT_FALSE(font.Style().Contains(fsUnderline));
    // A hint for the label without a text of its own shows the caption.
    label->SetCaption(L"C:\\Documents\\report.docx");
    THintInfo info;
    info.HintControl = label.get();
    // CM_HINTSHOW answers 0, which lets the hint show, and fills HintStr with the caption because
    // no hint text of its own was set.
    EXPECT_EQ(label->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.HintStr, L"C:\\Documents\\report.docx");
    // Disabled or plain labels keep their font.
    label->SetEnabled(false);
    font.SetColor(clGreen);
    label->ApplyLinkFont(&font, true);
    EXPECT_EQ(font.Color(), clGreen);
}
