// The push button under real input (SendInput from a helper thread): clicks, double clicks, drags,
// the space bar, Enter and Esc as dialog keys, modal results; which hover and press changes
// repaint; skin application (transparent parts, code-made buttons); glyphs and focus cues.
#include "ControlsTestUtil.h"
#include <atomic>
#include <thread>

using namespace wintest;
using namespace sc;

namespace {

class PushButton : public ::testing::Test {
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
    TTestButton *NewButton(int X, int Y, const wchar_t *Caption = L"Go")
    {
        TTestButton *b = Place<TTestButton>(Form, X, Y);
        b->SetCaption(Caption);
        return b;
    }
    THostForm *Form = nullptr;
};

// The button with its protected Loaded, as the form reader calls it.
class TLoadingButton : public TTestButton {
    VCL_CLASS(TLoadingButton, TTestButton)
public:
    using TTestButton::TTestButton;
    void ReadAndLoad(bool StoredTransparent)
    {
        SetState(csLoading, true);
        SetTransparent(StoredTransparent);
        Loaded();
    }
};

} // namespace

TEST_F(PushButton, MouseClicksDragsAndTheSpaceBar)
{
    TTestButton *b = NewButton(20, 20);
    TEvents events;
    b->OnClick = events.OnClick();
    const TPoint centre = ScreenPointOf(b);
    const TPoint outside = ScreenPointOf(b, b->Width() + 30, b->Height() / 2);

    ASSERT_TRUE(TInput().Click(centre).Run());
    ASSERT_TRUE(WaitFor([&] { return events.Clicks == 1; }));
    EXPECT_TRUE(b->Focused());
    EXPECT_TRUE(b->KeyActive());
    EXPECT_FALSE(b->Pressed());

    // A fast double click is two clicks: the window class has no double clicks.
    ASSERT_TRUE(TInput().Click(centre).Click(centre).Run());
    ASSERT_TRUE(WaitFor([&] { return events.Clicks == 3; }));

    // Pressed, dragged out and released there: the pressed look ends on leaving, no click.
    ASSERT_TRUE(TInput().MoveTo(centre).LeftDown().Run());
    ASSERT_TRUE(WaitFor([&] { return b->Pressed(); }));
    ASSERT_TRUE(TInput().MoveTo(outside).Run());
    ASSERT_TRUE(WaitFor([&] { return !b->Pressed() && !b->MouseInClient(); }, 3000));
    ASSERT_TRUE(TInput().LeftUp().Run());
    PumpFor(150);
    EXPECT_EQ(events.Clicks, 3);

    // Out and back in before the release: a click.
    ASSERT_TRUE(TInput().MoveTo(centre).LeftDown().MoveTo(outside).Run());
    ASSERT_TRUE(WaitFor([&] { return !b->MouseInClient(); }, 3000));
    ASSERT_TRUE(TInput().MoveTo(centre).LeftUp().Run());
    ASSERT_TRUE(WaitFor([&] { return events.Clicks == 4; }));

    // Space down presses, space up clicks once and releases.
    ASSERT_TRUE(WaitFor([&] { return b->Focused(); }));
    ASSERT_TRUE(TInput().KeyDown(VK_SPACE).Run());
    ASSERT_TRUE(WaitFor([&] { return b->Pressed(); }));
    EXPECT_EQ(events.Clicks, 4);
    ASSERT_TRUE(TInput().KeyUp(VK_SPACE).Run());
    ASSERT_TRUE(WaitFor([&] { return events.Clicks == 5; }));
    EXPECT_FALSE(b->Pressed());
}

TEST_F(PushButton, EnterAndEscapeReachTheDialogButtonsWithoutShiftKeys)
{
    TEdit *edit = Place<TEdit>(Form, 20, 20, 120, 24);
    TTestButton *ok = NewButton(20, 60, L"OK");
    TTestButton *cancel = NewButton(110, 60, L"Cancel");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    TEvents okEvents, cancelEvents;
    ok->OnClick = okEvents.OnClick();
    cancel->OnClick = cancelEvents.OnClick();

    edit->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return edit->Focused(); }));
    ASSERT_TRUE(TInput().Key(VK_RETURN).Run());
    ASSERT_TRUE(WaitFor([&] { return okEvents.Clicks == 1; }));
    EXPECT_EQ(Form->ModalResult(), mrOk);
    ASSERT_TRUE(TInput().Key(VK_ESCAPE).Run());
    ASSERT_TRUE(WaitFor([&] { return cancelEvents.Clicks == 1; }));
    EXPECT_EQ(Form->ModalResult(), mrCancel);
    EXPECT_EQ(okEvents.Clicks, 1);

    // With a shift key held neither answers.
    ASSERT_TRUE(TInput().Chord({VK_SHIFT, VK_RETURN}).Chord({VK_CONTROL, VK_ESCAPE}).Run());
    PumpFor(150);
    EXPECT_EQ(okEvents.Clicks, 1);
    EXPECT_EQ(cancelEvents.Clicks, 1);

    // Enter on a focused button clicks that button, not the default one before it.
    cancel->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return cancel->Focused(); }));
    EXPECT_FALSE(ok->KeyActive());
    ASSERT_TRUE(TInput().Key(VK_RETURN).Run());
    ASSERT_TRUE(WaitFor([&] { return cancelEvents.Clicks == 2; }));
    EXPECT_EQ(okEvents.Clicks, 1);

    // The accelerator clicks too.
    TTestButton *go = NewButton(200, 60, L"&Go");
    TEvents goEvents;
    go->OnClick = goEvents.OnClick();
    edit->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return edit->Focused(); }));
    ASSERT_TRUE(TInput().Chord({VK_MENU, 'G'}).Run());
    ASSERT_TRUE(WaitFor([&] { return goEvents.Clicks == 1; }));
}

TEST_F(PushButton, ClicksWriteTheModalResultIntoTheFormAlsoZero)
{
    TTestButton *keep = NewButton(20, 20, L"Keep");
    Form->SetModalResult(mrCancel);
    keep->Click();
    EXPECT_EQ(Form->ModalResult(), mrNone);

    // A button without a form only runs OnClick.
    TOwned<TTestButton> alone(Create<TTestButton>(nullptr));
    TEvents events;
    alone->OnClick = events.OnClick();
    alone->SetModalResult(mrOk);
    alone->Click();
    EXPECT_EQ(events.Clicks, 1);
}

TEST_F(PushButton, ShowModalReturnsTheClickedButtonsModalResult)
{
    THostForm *dialog = CreateNew<THostForm>(nullptr);
    dialog->SetBounds(200, 200, 300, 150);
    TTestButton *ok = Place<TTestButton>(dialog, 30, 30);
    ok->SetCaption(L"OK");
    ok->SetModalResult(mrOk);
    HWND window = dialog->Handle();
    HWND button = ok->Handle();
    // The click comes from another thread once the modal loop shows the dialog; a lost click ends
    // the loop after the bound as a failure.
    std::atomic<bool> clicked{false};
    std::thread input([&] {
        // Until the button is what lies under its centre (bounded).
        POINT centre{};
        for (int i = 0; i < 500; ++i) {
            RECT r{};
            GetWindowRect(button, &r);
            centre = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            if (IsWindowVisible(window) && WindowFromPoint(centre) == button) break;
            Sleep(10);
        }
        SetCursorPos(centre.x, centre.y);
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_MOUSE;
        in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        clicked = SendInput(2, in, sizeof(INPUT)) == 2;
    });
    const int result = ShowModalFor(dialog, 5000);
    input.join();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(result, mrOk) << (result == kModalTimedOut ? "the click never ended the loop" : "");
    dialog->Free();
    Pump();
}

TEST_F(PushButton, HoverRepaintsOnlyWhenTheLookCanChange)
{
    struct TRow {
        const wchar_t *Skin, *Glyph;
        bool Enabled, Repaints;
    };
    const TRow rows[] = {
        {L"OneState", L"", true, false},        // one body state, no glyph
        {L"OneState", L"GlyphOne", true, false}, // one state each
        {L"OneState", L"Glyph3", true, true},    // the glyph has a hot look
        {L"Button", L"", true, true},            // the body has a hot look
        {L"False", L"", true, true},             // the system face has a hot look
        {L"Button", L"", false, false},          // disabled: never
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(testing::Message() << "body " << Narrow(r.Skin) << ", glyph " << Narrow(r.Glyph)
                                        << (r.Enabled ? "" : ", disabled"));
        TTestButton *b = NewButton(20, 20);
        b->SetSkinName(r.Skin);
        b->SetGlyphSkinName(r.Glyph);
        b->SetEnabled(r.Enabled);
        EXPECT_EQ(b->RepaintNeeded(), r.Repaints);
        ASSERT_TRUE(Settle(b));
        HWND h = b->Handle();
        for (UINT msg : {UINT(CM_MOUSEENTER), UINT(CM_MOUSELEAVE)}) {
            ValidateRect(h, nullptr);
            b->Perform(msg, 0, 0);
            EXPECT_EQ(GetUpdateRect(h, nullptr, FALSE) != FALSE, r.Repaints) << "message " << std::hex << msg;
        }
        ValidateRect(h, nullptr);
        b->SetPressed(true);
        EXPECT_EQ(GetUpdateRect(h, nullptr, FALSE) != FALSE, r.Repaints) << "press";
        b->Free();
    }
}

TEST_F(PushButton, SkinAppliesInTheConstructorAndATransparentPartWinsOverTheStoredValue)
{
    TOwned<TTestButton> code(Create<TTestButton>(nullptr));
    ASSERT_TRUE(code->SkinPart().HasPart()) << "a button made in code is skinned at once";
    EXPECT_EQ(code->SkinName(), L"Button");
    EXPECT_EQ(code->Width(), 75);
    EXPECT_EQ(code->Height(), 25);
    EXPECT_TRUE(code->TabStop());
    EXPECT_FALSE(code->Transparent());
    EXPECT_TRUE(code->ControlStyle().Contains(csOpaque));

    code->SetSkinName(L"False");
    EXPECT_FALSE(code->SkinPart().HasPart());
    code->SetSkinName(L"SeeThrough");
    EXPECT_TRUE(code->Transparent());
    EXPECT_TRUE(code->DoubleBuffered());
    EXPECT_FALSE(code->ControlStyle().Contains(csOpaque));
    EXPECT_TRUE(code->ControlStyle().Contains(csParentBackground));
    // An opaque part makes it opaque again; the double buffer stays.
    code->SetSkinName(L"Button");
    EXPECT_FALSE(code->Transparent());
    EXPECT_TRUE(code->DoubleBuffered());

    // Loading: the part's transparency replaces what the form stored.
    TOwned<TLoadingButton> loaded(Create<TLoadingButton>(nullptr));
    loaded->SetSkinName(L"SeeThrough");
    loaded->ReadAndLoad(false);
    EXPECT_TRUE(loaded->Transparent());
    EXPECT_FALSE(loaded->ComponentState().Contains(csLoading));

    // An empty glyph picture frees the glyph; a picture makes it again.
    EXPECT_NE(code->Glyph(), nullptr);
    TPicture empty;
    code->SetGlyph(&empty);
    EXPECT_EQ(code->Glyph(), nullptr);
    TPicture picture;
    picture.Bitmap()->SetSize(16, 24);
    code->SetGlyph(&picture);
    ASSERT_NE(code->Glyph(), nullptr);
    EXPECT_EQ(code->Glyph()->Width(), 16);
    code->SetGlyph(nullptr);
    EXPECT_EQ(code->Glyph(), nullptr);
}

TEST_F(PushButton, DefaultRecomputesKeyActiveThroughTheForm)
{
    TTestButton *a = NewButton(20, 20, L"A");
    TTestButton *b = NewButton(110, 20, L"B");
    a->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return a->Focused(); }));
    EXPECT_TRUE(a->KeyActive());
    EXPECT_FALSE(b->KeyActive());
    TMessageRecorder record(b, [](UINT m) { return m == CM_FOCUSCHANGED; });
    b->SetDefault(true);
    ASSERT_EQ(record.Count(CM_FOCUSCHANGED), 1);
    EXPECT_EQ(record.Last(CM_FOCUSCHANGED)->LParam, reinterpret_cast<LPARAM>(a));
    EXPECT_TRUE(a->KeyActive());
    EXPECT_FALSE(b->KeyActive());
    // Disabling ends both the key and the press.
    a->SetPressed(true);
    a->SetEnabled(false);
    EXPECT_FALSE(a->KeyActive());
    EXPECT_FALSE(a->Pressed());
}

TEST_F(PushButton, GlyphsAreLaidOutAtTheirOwnSizeAndMoveWhenPressed)
{
    // A 16 x 24 bitmap glyph without caption sits centred at its own size.
    TTestButton *b = NewButton(20, 20, L"");
    b->SetBounds(20, 20, 75, 40);
    TPicture picture;
    TBitmap *bmp = picture.Bitmap();
    bmp->SetPixelFormat(pf24bit);
    bmp->SetSize(16, 24);
    bmp->Canvas()->Brush()->SetColor(ToColor(kGlyphD));
    bmp->Canvas()->FillRect(TRect(0, 0, 16, 24));
    b->SetGlyph(&picture);
    TShot s = ShotOf(b);
    const int gx = (75 - 16) / 2, gy = (40 - 24) / 2;
    EXPECT_EQ(s.At(gx, gy), kGlyphD);
    EXPECT_EQ(s.At(gx + 15, gy + 23), kGlyphD);
    EXPECT_NE(s.At(gx - 1, gy), kGlyphD);
    EXPECT_NE(s.At(gx + 16, gy + 23), kGlyphD);
    EXPECT_NE(s.At(gx, gy + 24), kGlyphD);

    // A glyph part follows the state and shifts by one pixel while hot and pressed.
    TTestButton *g = NewButton(120, 20, L"");
    g->SetGlyphSkinName(L"Glyph3");
    const int px = (75 - 12) / 2, py = (25 - 12) / 2;
    s = ShotOf(g);
    EXPECT_EQ(s.At(px, py), kMark);
    EXPECT_EQ(s.At(px + 1, py + 1), kGlyphN);
    g->Perform(CM_MOUSEENTER, 0, 0);
    g->SetPressed(true);
    s = ShotOf(g);
    EXPECT_EQ(s.At(px + 1, py + 1), kMark);
    EXPECT_EQ(s.At(px + 2, py + 2), kGlyphD);
    EXPECT_EQ(s.At(1, 1), kDown);
    g->SetDownOffset(false);
    s = ShotOf(g);
    EXPECT_EQ(s.At(px, py), kMark);
}

TEST_F(PushButton, FocusRectangleFollowsTheWindowsFocusCues)
{
    TTestButton *b = NewButton(20, 20, L"");
    b->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return b->Focused(); }));
    // Focused (not hot): state 4, with the dotted rectangle three pixels inside.
    TShot s = ShotOf(b);
    EXPECT_EQ(s.At(1, 1), kFocus);
    int dotted = 0;
    for (int x = 3; x < b->Width() - 3; ++x) dotted += s.At(x, 3) != kFocus;
    EXPECT_GT(dotted, 10);
    // Cues hidden (Wine always shows them: the window's answer is replaced).
    TMessageRecorder cues(b, [](UINT m) { return m == WM_QUERYUISTATE; });
    cues.Before = [](TMessage &m) {
        if (m.Msg != WM_QUERYUISTATE) return false;
        m.Result = UISF_HIDEFOCUS | UISF_HIDEACCEL;
        return true;
    };
    b->Invalidate();
    s = ShotOf(b);
    for (int x = 3; x < b->Width() - 3; ++x) ASSERT_EQ(s.At(x, 3), kFocus) << "x " << x;
    EXPECT_TRUE(cues.Has(WM_QUERYUISTATE));
}
