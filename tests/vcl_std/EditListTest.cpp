// The edit (OnChange, password, re-created windows keeping text and selection, colours) and the
// list box (items and selection across re-created windows, clicks, leaving).
#include "StdCtrls.h"
#include "StdTestUtil.h"
#include <gtest/gtest.h>

using namespace stdtest;
using wintest::Rgb;

namespace {

// Each test gets a fresh host form; TearDown frees it together with the controls put on it.
class EditListTest : public testing::Test {
protected:
    void SetUp() override { Form = MakeHost(); }
    void TearDown() override { FreeObject(Form); }
    TForm *Form = nullptr;
};

// A TObject carrying an int, so list items can have distinct objects attached; the tests compare
// only the pointers.
struct TTag : public TObject {
    explicit TTag(int V) : Value(V) {}
    int Value;
};

} // namespace

TEST_F(EditListTest, EditRaisesOnChangeForTypingAndForNewText)
{
    auto *edit = Put<TEdit>(Form, 20, 20, 150, 24);
    TCounter changes;
    edit->OnChange = changes.Event();
    edit->SetText(L"before");
    EXPECT_EQ(changes.Count, 0) << "no window yet: nothing to report";
    ASSERT_TRUE(demo::ShowAndSettle(Form));
    edit->SetFocus();
    edit->SelectAll();
    // With focus in the edit and all text selected, 'A' and then 'B' replace the text and raise
    // OnChange once per key. No shift is sent, so the text is lowercase.
    ASSERT_TRUE(wintest::TInput().Key('A').Key('B').Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return changes.Count == 2; }));
    EXPECT_EQ(edit->Text(), L"ab");
    EXPECT_TRUE(edit->Modified());
    edit->SetText(L"xyz");
    // Program-set text raises OnChange synchronously, since nothing waits here, and it clears
    // Modified.
    EXPECT_EQ(changes.Count, 3);
    EXPECT_EQ(changes.LastSender, edit);
    EXPECT_FALSE(edit->Modified()) << "text set by the program is not the user's change";

    // Read-only refuses typing, MaxLength stops it.
    edit->SetReadOnly(true);
    // Read-only produces no change to wait for, so the test pumps for a fixed time and then checks
    // the text is unchanged.
    ASSERT_TRUE(wintest::TInput().Key('C').Run());
    wintest::PumpFor(30);
    EXPECT_EQ(edit->Text(), L"xyz");
    edit->SetReadOnly(false);
    edit->SetMaxLength(4);
    edit->SetSelStart(3);
    // With the caret after "xyz" and MaxLength 4, 'D' fits and 'E' is refused; the extra pump
    // afterwards gives a wrongly accepted 'E' time to appear.
    ASSERT_TRUE(wintest::TInput().Key('D').Key('E').Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return edit->Text() == L"xyzd"; }));
    wintest::PumpFor(30);
    EXPECT_EQ(edit->Text(), L"xyzd");
}

TEST_F(EditListTest, PasswordEditShowsTheMaskButKeepsTheText)
{
    auto *edit = Put<TEdit>(Form, 20, 20, 150, 24);
    edit->SetPasswordChar(L'*');
    ASSERT_TRUE(demo::ShowAndSettle(Form));
    HWND h = edit->Handle();
    EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & ES_PASSWORD);
    // EM_GETPASSWORDCHAR returns the mask the window shows, while Text returns the typed
    // characters.
    EXPECT_EQ(SendMessageW(h, EM_GETPASSWORDCHAR, 0, 0), L'*');
    edit->SetFocus();
    ASSERT_TRUE(wintest::TInput().Key('P').Key('W').Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return edit->Text() == L"pw"; }));
    edit->SetPasswordChar(L'#');
    EXPECT_EQ(edit->Handle(), h) << "another mask character keeps the window";
    EXPECT_EQ(SendMessageW(h, EM_GETPASSWORDCHAR, 0, 0), L'#');
    // Zero switches the mask off. The style is read from edit->Handle() again, since this change
    // may re-create the window.
    edit->SetPasswordChar(0);
    EXPECT_FALSE(GetWindowLongW(edit->Handle(), GWL_STYLE) & ES_PASSWORD);
    EXPECT_EQ(edit->Text(), L"pw");
}

TEST_F(EditListTest, RecreatedEditKeepsTextSelectionAndItsColours)
{
    auto *edit = Put<TEdit>(Form, 20, 20, 150, 24);
    edit->SetColor(clYellow);
    edit->SetText(L"hello world");
    ASSERT_TRUE(demo::ShowAndSettle(Form));
    HWND h = edit->Handle();
    edit->SetSelStart(6);
    edit->SetSelLength(5);
    edit->SetHideSelection(false);
    // SetHideSelection must produce a new window, because ES_NOHIDESEL is a creation style. Text
    // and selection are carried over, and selection 6 with length 5 of "hello world" is "world".
    ASSERT_NE(edit->Handle(), h);
    EXPECT_TRUE(GetWindowLongW(edit->Handle(), GWL_STYLE) & ES_NOHIDESEL);
    EXPECT_EQ(edit->Text(), L"hello world");
    EXPECT_EQ(edit->SelStart(), 6);
    EXPECT_EQ(edit->SelLength(), 5);
    EXPECT_EQ(edit->SelText(), L"world");

    // The control's colour behind the text, also when read-only.
    ASSERT_TRUE(wintest::WaitFor([&] { return !GetUpdateRect(edit->Handle(), nullptr, FALSE); }));
    RECT cr;
    GetClientRect(edit->Handle(), &cr);
    // A point 3 pixels inside the right edge at mid-height lies past the text, so only the
    // background colour is there.
    POINT p{cr.right - 3, cr.bottom / 2};
    ClientToScreen(edit->Handle(), &p);
    EXPECT_EQ(wintest::ScreenPixel(p.x, p.y), 0xFFFF00u);
    edit->SetReadOnly(true);
    // Repaint draws at once, so the same pixel can be read again without waiting.
    edit->Repaint();
    EXPECT_EQ(wintest::ScreenPixel(p.x, p.y), 0xFFFF00u);

    // Auto size follows the font.
    const int h0 = edit->Height();
    // Doubling the font size must make the edit taller, because its height follows the font.
    edit->Font()->SetSize(edit->Font()->Size() * 2);
    EXPECT_GT(edit->Height(), h0);
}

TEST_F(EditListTest, KeyboardFocusSelectsTheWholeText)
{
    auto *first = Put<TEdit>(Form, 20, 20, 150, 24);
    auto *second = Put<TEdit>(Form, 20, 60, 150, 24);
    second->SetText(L"select me");
    ASSERT_TRUE(demo::ShowAndSettle(Form));
    first->SetFocus();
    // Tab moves focus from the first edit into the second; entering by keyboard selects all 9
    // characters of "select me".
    ASSERT_TRUE(wintest::TInput().Key(VK_TAB).Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return second->Focused(); }));
    EXPECT_EQ(second->SelLength(), 9);
}

TEST_F(EditListTest, ListBoxKeepsItemsObjectsAndSelectionAcrossANewWindow)
{
    auto *list = Put<TListBox>(Form, 20, 20, 150, 120);
    // The tags live on the stack, and the list holds only pointers to them.
    TTag tags[3] = {TTag(1), TTag(2), TTag(3)};
    list->Items()->AddObject(L"beta", &tags[0]);
    list->Items()->AddObject(L"alpha", &tags[1]);
    // The index is set before the window exists, so it has to be kept and applied when the window
    // is created.
    list->SetItemIndex(1);
    ASSERT_TRUE(demo::ShowAndSettle(Form));
    list->Items()->AddObject(L"gamma", &tags[2]);
    EXPECT_EQ(list->ItemIndex(), 1) << "set before the window existed";
    HWND h = list->Handle();
    // Setting IntegralHeight forces a new window, into which the items, their objects and the
    // selection must be copied.
    list->SetIntegralHeight(true);   // a new window
    ASSERT_NE(list->Handle(), h);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Items()->Strings(0), L"beta");
    EXPECT_EQ(list->Items()->Objects(2), &tags[2]);
    EXPECT_EQ(list->ItemIndex(), 1);

    // Sorted: the window sorts; each object stays with its text.
    list->SetSorted(true);
    EXPECT_EQ(list->Items()->Strings(0), L"alpha");
    EXPECT_EQ(list->Items()->Objects(0), &tags[1]);
    EXPECT_EQ(list->Items()->IndexOf(L"gamma"), 2);

    // Multi-select keeps the one selected item selected.
    list->SetMultiSelect(true);
    // The one selected item stays selected in multi-select mode, giving 1. Selecting index 2 makes
    // 2, and going back to single select leaves 1.
    EXPECT_EQ(list->SelCount(), 1);
    list->SetSelected(2, true);
    EXPECT_EQ(list->SelCount(), 2);
    list->SetMultiSelect(false);
    EXPECT_EQ(list->SelCount(), 1);

    // The form data of the items: one line each.
    EXPECT_EQ(list->Items()->Text(), L"alpha\r\nbeta\r\ngamma\r\n");
    // After DestroyHandle the items are still there without a window, and Delete works on them the
    // same way.
    list->DestroyHandle();
    EXPECT_EQ(list->Count(), 3) << "kept while there is no window";
    list->Items()->Delete(0);
    // Deleting "alpha" moves "beta" to index 0.
    EXPECT_EQ(list->Items()->Strings(0), L"beta");
}

TEST_F(EditListTest, ListBoxClickAndExit)
{
    auto *list = Put<TListBox>(Form, 20, 20, 150, 120);
    auto *edit = Put<TEdit>(Form, 200, 20, 100, 24);
    list->Items()->SetText(L"one\ntwo\nthree");
    TCounter clicks, exits;
    list->OnClick = clicks.Event();
    list->OnExit = exits.Event();
    ASSERT_TRUE(demo::ShowAndSettle(Form));
    list->SetItemIndex(0);
    // Setting ItemIndex from code raises no OnClick.
    EXPECT_EQ(clicks.Count, 0) << "only the user's choice clicks";
    const TRect r = list->ItemRect(1);
    // The click goes to the centre of item 1's rectangle, converted from list client to screen
    // coordinates.
    const TPoint p = list->ClientToScreen(TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    ASSERT_TRUE(wintest::TInput().Click(p).Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return clicks.Count == 1; }));
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_TRUE(list->Focused());
    ASSERT_TRUE(wintest::TInput().Click(wintest::ScreenPointOf(edit)).Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return exits.Count == 1; }));
    // Clicking the edit takes focus from the list, which raises OnExit once and no further click.
    EXPECT_EQ(clicks.Count, 1);

    wintest::TContactSheet sheet(2);
    // The form's client area is captured and saved as an image for inspection.
    sheet.Add(wintest::CaptureClient(Form->Handle()), L"list box and edit");
    EXPECT_TRUE(sheet.Save(L"vcl_std_edit_list.png"));
}
