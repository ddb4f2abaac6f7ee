// Skinned edits: the part layout rules, frame states, backgrounds, the non-client geometry,
// window re-creation and the print rendering of passwords.
#include "EditTestUtil.h"
#include "LayoutItems.h"
#include "Seams.h"
#include "SkinEngine.h"

using namespace se;
using namespace wintest;

namespace {

class SkinEdit : public ::testing::Test {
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

} // namespace

// Four or five items: the layout rule (button first) and the rule for the applied part disagree
// for some; the frame, the button face and the glyph come from the parts the layout names.
TEST_F(SkinEdit, ButtonFirstLayoutTable)
{
    const auto &cases = LayoutCases();
    std::vector<TTestButtonEdit *> edits;
    for (int c = 0; c < (int)cases.size(); ++c) {
        auto *e = Put<TTestButtonEdit>(Host, 10, 10 + c * 40, 160, 30);
        e->SetSkinName(cases[c].Item);
        edits.push_back(e);
    }
    ShowHost(Host);
    for (int c = 0; c < (int)cases.size(); ++c) {
        SCOPED_TRACE(testing::Message() << "item " << String(cases[c].Item).size() << " #" << c);
        TTestButtonEdit *e = edits[c];
        ASSERT_NE(e->SkinItem(), nullptr);
        EXPECT_EQ(e->ButtonFirstLayout(), cases[c].ButtonFirst);
        ASSERT_NE(e->AppliedPart(), nullptr);
        EXPECT_EQ(e->AppliedPart()->Id, cases[c].Applied);
        const TShot shot = ShotOf(e);
        const TRect face = e->FaceRect(false);
        const int midY = e->Height() / 2;
        auto rgb = [](int32_t c) { return Rgb(COLORREF(c)); };
        EXPECT_EQ(shot.At(0, midY), rgb(LayoutColor(c, cases[c].Frame))) << "frame edge";
        EXPECT_EQ(shot.At(face.Left + 2, midY), rgb(LayoutColor(c, cases[c].Body))) << "button face";
        EXPECT_EQ(shot.At((face.Left + face.Right) / 2, midY), rgb(LayoutColor(c, cases[c].Glyph))) << "glyph centre";
    }
}

// The skinned frame shows the state for enabled, hot and pressed; with focus the text sits on
// Color, without focus on the frame picture.
TEST_F(SkinEdit, FrameStatesAndBackgrounds)
{
    auto *e = Put<TTestEdit>(Host, 20, 20, 160, 30);
    auto *other = Put<TTestEdit>(Host, 20, 80, 160, 30);
    e->SetColor(kEditColor);
    ShowHost(Host);
    const int midY = e->Height() / 2;
    // Right of the text, inside the client.
    const int inside = e->Width() - 10;
    EXPECT_EQ(WindowPixel(e, 0, midY), Ref(kEditFrame[0]));
    other->SetFocus();
    RedrawNow(e);
    EXPECT_EQ(WindowPixel(e, inside, midY), Ref(kEditFrame[0])) << "unfocused: the frame picture behind the text";

    e->Perform(CM_MOUSEENTER, 0, 0);
    RedrawNow(e);
    EXPECT_EQ(WindowPixel(e, 0, midY), Ref(kEditFrame[1])) << "hot";
    e->SetPressed(true);
    RedrawNow(e);
    EXPECT_EQ(WindowPixel(e, 0, midY), Ref(kEditFrame[2])) << "pressed";
    e->SetPressed(false);
    e->Perform(CM_MOUSELEAVE, 0, 0);

    e->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return e->Focused(); }));
    RedrawNow(e);
    EXPECT_EQ(WindowPixel(e, 0, midY), Ref(kEditFrame[0]));
    EXPECT_EQ(WindowPixel(e, inside, midY), Ref(kEditColor)) << "focused: solid Color";

    other->SetFocus();
    e->SetEnabled(false);
    RedrawNow(e);
    EXPECT_EQ(WindowPixel(e, 0, midY), Ref(kEditFrame[3])) << "disabled";
    EXPECT_EQ(WindowPixel(e, inside, midY), Ref(kEditFrame[3]));
}

// Before Windows XP the system edit paints its own background: the skin stays out of the way.
TEST_F(SkinEdit, OlderSystemsKeepTheSolidBackground)
{
    auto old = WindowsVersionHook;
    WindowsVersionHook = [](DWORD &Major, DWORD &Minor) { Major = 5, Minor = 0; };
    auto *e = Put<TTestEdit>(Host, 20, 20, 160, 30);
    e->SetColor(kEditColor);
    ShowHost(Host);
    RedrawNow(e);
    EXPECT_EQ(WindowPixel(e, e->Width() - 10, e->Height() / 2), Ref(kEditColor));
    WindowsVersionHook = old;
}

// No skin item: the system border; flat gets BorderColor, and a read-only borderless edit is
// painted in Color.
TEST_F(SkinEdit, UnskinnedBorders)
{
    auto *flat = Put<TTestEdit>(Host, 20, 20, 160, 24);
    flat->SetSkinName(L"EditFalse");
    flat->SetCtl3D(false);
    flat->SetBorderColor(clRed);
    auto *field = Put<TTestEdit>(Host, 20, 60, 160, 24);
    field->SetSkinName(L"EditFalse");
    field->SetBorderStyle(bsNone);
    field->SetReadOnly(true);
    field->SetColor(clBtnFace);
    field->SetText(L"x");
    ShowHost(Host);
    EXPECT_EQ(flat->SkinItem(), nullptr);
    EXPECT_EQ(WindowPixel(flat, 0, 10), Ref(clRed));
    EXPECT_EQ(WindowPixel(flat, flat->Width() - 1, 10), Ref(clRed));
    EXPECT_EQ(WindowPixel(field, field->Width() - 4, 12), Ref(clBtnFace));
}

// Client width W - 4 - ButtonWidth (3D) and W - 2 - ButtonWidth (flat); the button starts at the
// client's right edge.
TEST_F(SkinEdit, ClientWidths)
{
    struct {
        bool Ctl3D;
        int ButtonWidth;
        int Border;
    } rows[] = {{true, 20, 2}, {false, 20, 1}, {true, 30, 2}, {false, 14, 1}};
    for (auto &row : rows) {
        auto *e = Put<TTestButtonEdit>(Host, 10, 10, 150, 26);
        e->SetCtl3D(row.Ctl3D);
        e->SetButtonWidth(row.ButtonWidth);
        e->HandleNeeded();
        SetWindowPos(e->Handle(), nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        EXPECT_EQ(e->ClientWidth(), 150 - 2 * row.Border - row.ButtonWidth) << row.Ctl3D << " " << row.ButtonWidth;
        EXPECT_EQ(e->NCBorderX(), row.Border);
        TRect client = e->ClientRect();
        ClientToWindowRect(e->Handle(), client);
        EXPECT_EQ(e->ButtonRect(false).Left, client.Right);
        if (row.Ctl3D && row.ButtonWidth == 20) {
            EXPECT_EQ(e->ButtonRect(false), TRect(150 - 22, 1, 150 - 1, e->Height() - 1));
        }
        e->Free();
    }
    auto *plain = Put<TTestEdit>(Host, 10, 10, 150, 26);
    EXPECT_EQ(plain->ClientWidth(), 150 - 4);
}

// NumberOnly and Alignment make a new window with ES_NUMBER / ES_RIGHT; text and selection stay.
TEST_F(SkinEdit, NumberOnlyAndAlignmentRecreate)
{
    auto *e = Put<TTestEdit>(Host, 10, 10, 150, 26);
    ShowHost(Host);
    e->SetText(L"12345");
    e->SetSelStart(1);
    e->SetSelLength(2);
    HWND first = e->Handle();
    e->SetNumberOnly(true);
    HWND second = e->Handle();
    EXPECT_NE(first, second);
    EXPECT_TRUE(GetWindowLongW(second, GWL_STYLE) & ES_NUMBER);
    EXPECT_EQ(e->Text(), L"12345");
    EXPECT_EQ(e->SelStart(), 1);
    EXPECT_EQ(e->SelLength(), 2);
    e->SetAlignment(taRightJustify);
    HWND third = e->Handle();
    EXPECT_NE(second, third);
    const LONG style = GetWindowLongW(third, GWL_STYLE);
    EXPECT_TRUE(style & ES_RIGHT);
    EXPECT_TRUE(style & ES_NUMBER);
    EXPECT_EQ(e->Text(), L"12345");
    // The same value again changes nothing.
    e->SetAlignment(taRightJustify);
    EXPECT_EQ(e->Handle(), third);
}

// A skin item that appears or disappears makes a new window; another existing item or a skin
// change that keeps the item only redraws.
TEST_F(SkinEdit, SkinItemPresenceRecreates)
{
    auto *e = Put<TTestEdit>(Host, 10, 10, 150, 26);
    e->SetText(L"kept");
    ShowHost(Host);
    HWND h = e->Handle();
    e->Perform(CM_SKINCHANGED);
    EXPECT_EQ(e->Handle(), h);
    e->SetSkinName(L"ButtonEdit(3)");
    EXPECT_EQ(e->SkinName(), L"ButtonEdit") << "the part id is dropped";
    EXPECT_EQ(e->SkinItem(), SkinEngine->FindItem(L"ButtonEdit"));
    EXPECT_EQ(e->Handle(), h);
    e->SetSkinName(L"EditFalse");
    EXPECT_EQ(e->SkinItem(), nullptr);
    EXPECT_NE(e->Handle(), h);
    h = e->Handle();
    e->SetSkinName(L"Edit");
    EXPECT_NE(e->Handle(), h);
    EXPECT_EQ(e->Text(), L"kept");
}

// WM_PRINT of a password edit equals a plain edit showing as many "*", also after the text grew.
TEST_F(SkinEdit, PasswordPrint)
{
    auto *secret = Put<TTestEdit>(Host, 10, 10, 150, 26);
    auto *plain = Put<TTestEdit>(Host, 10, 50, 150, 26);
    secret->SetPasswordChar(L'*');
    ShowHost(Host);
    for (const wchar_t *text : {L"abc", L"abcd", L"a"}) {
        secret->SetText(text);
        plain->SetText(String(wcslen(text), L'*'));
        const TShot a = PrintOf(secret), b = PrintOf(plain);
        ASSERT_EQ(a.Pixels.size(), b.Pixels.size());
        EXPECT_TRUE(a.Pixels == b.Pixels) << "text length " << wcslen(text);
        // Something was written: the text area holds more than the frame's colour.
        int dark = 0;
        for (uint32_t p : a.Pixels) dark += p != Rgb(Ref(kEditFrame[0]));
        EXPECT_GT(dark, 0);
    }
    // The plain text is not what a password prints.
    secret->SetText(L"abc");
    plain->SetText(L"abc");
    EXPECT_FALSE(PrintOf(secret).Pixels == PrintOf(plain).Pixels);
}
