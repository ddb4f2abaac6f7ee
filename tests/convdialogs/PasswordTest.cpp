// The password prompt through its real modal loop: keys and clicks come from a second thread.
#include "AppCore.h"
#include "DialogsTestUtil.h"
#include "PdfUtils.h"
#include "uPassword.h"

using namespace dlg;
using namespace wintest;

namespace {

// Adds nothing to DialogTest; each test gets its per-test reset of the language, the product and
// the recorders.
class PasswordDialog : public DialogTest {};

struct TControls {
    HWND Edit = nullptr, Ok = nullptr, Cancel = nullptr;
};

// Finds the controls and waits until the edit has the focus (the dialog then takes keys).
bool Ready(TModalDriver &d, TControls &c)
{
    // The buttons are told apart only by their exact captions "OK" and "Cancel".
    c.Edit = FindChild(d.Dialog, L"TFSEdit");
    c.Ok = FindChild(d.Dialog, L"TFSButton", L"OK");
    c.Cancel = FindChild(d.Dialog, L"TFSButton", L"Cancel");
    if (!c.Edit || !c.Ok || !c.Cancel) {
        d.Fail("the dialog's edit and buttons are found");
        return false;
    }
    // Returns false and notes a failure when the focus does not reach the edit within 3 s.
    return d.Until([&] { return d.Focus() == c.Edit; }, "the edit has the focus");
}

} // namespace

TEST_F(PasswordDialog, DesignedLayout)
{
    // The form is created but never shown, so only its designed properties are checked; it is
    // freed at the end.
    TfrmPassword *f = Create<TfrmPassword>(nullptr);
    EXPECT_EQ(f->ClientWidth(), 282);
    EXPECT_EQ(f->ClientHeight(), 113);
    EXPECT_TRUE(f->KeyPreview());
    EXPECT_EQ(f->Position(), poMainFormCenter);
    EXPECT_EQ(f->Caption(), Application->Title());
    // The label sizes itself to its text.
    EXPECT_EQ(f->lblTitle->BoundsRect().TopLeft(), TPoint(16, 16));
    // Rectangles are written as left and top plus width and height: the edit is 237 by 22.
    EXPECT_EQ(f->edtPassword->BoundsRect(), TRect(16, 42, 16 + 237, 42 + 22));
    EXPECT_EQ(f->btnOK->BoundsRect(), TRect(57, 74, 57 + 75, 74 + 25));
    EXPECT_EQ(f->btnCancel->BoundsRect(), TRect(138, 74, 138 + 75, 74 + 25));
    // OK starts disabled because the edit starts empty.
    EXPECT_FALSE(f->btnOK->Enabled());
    EXPECT_EQ(f->btnOK->ModalResult(), mrOk);
    EXPECT_EQ(f->btnCancel->ModalResult(), mrCancel);
    EXPECT_EQ(f->edtPassword->TabOrder(), 0);
    EXPECT_EQ(f->btnOK->TabOrder(), 1);
    EXPECT_EQ(f->btnCancel->TabOrder(), 2);
    EXPECT_EQ(f->edtPassword->PasswordChar(), L'*');
    f->Free();
}

TEST_F(PasswordDialog, ModalLoopTable)
{
    // The help target expected from F1: the guide file in the program folder with its index page.
    const String topic = ProgramFolder + L"User Guide.chm::/index.htm";
    struct TRow {
        const char *Name;
        std::function<void(TModalDriver &, TControls &)> Script;
        bool Result;
        String Password;   // what the argument holds afterwards ("keep" when untouched)
    };
    const TRow rows[] = {
        {"empty + Enter stays open; a enables OK, Backspace disables it; Esc cancels",
         [](TModalDriver &d, TControls &c) {
             // Enter comes first while OK is disabled; the later check that the dialog is still
             // visible shows that Enter did not close it.
             if (!d.Until([&] { return !IsWindowEnabled(c.Ok); }, "OK starts disabled")) return;
             d.Keys({VK_RETURN, 'A'});
             if (!d.Until([&] { return d.Text(c.Edit) == L"a" && IsWindowEnabled(c.Ok); }, "a typed after Enter enables OK"))
                 return;
             if (!IsWindowVisible(d.Dialog)) d.Fail("Enter on an empty field closed the dialog");
             d.Keys({VK_BACK});
             if (!d.Until([&] { return !IsWindowEnabled(c.Ok); }, "Backspace disables OK")) return;
             d.Keys({VK_ESCAPE});
         },
         false, L"keep"},
        {"two blanks + Enter hand back exactly two blanks",
         [](TModalDriver &d, TControls &) { d.Keys({VK_SPACE, VK_SPACE, VK_RETURN}); }, true, L"  "},
        {"the system menu's close command cancels",
         [](TModalDriver &d, TControls &c) {
             // A character is typed first, so the close request does not come from an empty field.
             // The message is posted, so the helper thread does not wait on the modal loop.
             d.Keys({'Q'});
             d.Until([&] { return IsWindowEnabled(c.Ok); }, "q enables OK");
             PostMessageW(d.Dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
         },
         false, L"keep"},
        {"a mouse click on OK accepts",
         [](TModalDriver &d, TControls &c) {
             d.Keys({'X', 'Y'});
             if (!d.Until([&] { return IsWindowEnabled(c.Ok); }, "xy enables OK")) return;
             d.ClickWindow(c.Ok);
         },
         true, L"xy"},
        {"a mouse click on Cancel cancels",
         [](TModalDriver &d, TControls &c) {
             // The click follows without waiting for OK to be enabled; the result must be a cancel
             // either way.
             d.Keys({'X'});
             d.ClickWindow(c.Cancel);
         },
         false, L"keep"},
        {"F1 asks for the guide's index and leaves the dialog open",
         [topic](TModalDriver &d, TControls &c) {
             // The 'z' that follows F1 reaches the edit, which shows that the dialog stayed open
             // after the help request.
             d.Keys({VK_F1, 'Z'});
             if (!d.Until([&] { return d.Text(c.Edit) == L"z"; }, "z typed after F1")) return;
             d.Keys({VK_ESCAPE});
         },
         false, L"keep"},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Name);
        HelpTopics().clear();
        // The script fills these on the helper thread; they are read only after Join has ended it.
        LONG_PTR style = 0;
        LRESULT passwordChar = 0;
        std::wstring caption;
        // The driver starts before AskPdfPassword, because that call blocks this thread in the
        // modal loop until the script closes the dialog.
        TModalDriver driver(L"TfrmPassword", [&](TModalDriver &d) {
            TControls c;
            if (!Ready(d, c)) return;
            style = GetWindowLongPtrW(c.Edit, GWL_STYLE);
            passwordChar = SendMessageW(c.Edit, EM_GETPASSWORDCHAR, 0, 0);
            caption = d.Text(d.Dialog);
            row.Script(d, c);
        });
        String password = L"keep";
        // "keep" shows whether the argument was left untouched on a cancel.
        const bool result = AskPdfPassword(password);
        driver.Join();
        EXPECT_EQ(result, row.Result);
        EXPECT_EQ(password, row.Password);
        // The system edit hides the text itself.
        EXPECT_TRUE(style & ES_PASSWORD);
        EXPECT_EQ(passwordChar, L'*');
        EXPECT_EQ(caption, Application->Title());
        // Neither a window nor a form may outlive the call.
        EXPECT_TRUE(ThreadWindows(GetCurrentThreadId(), L"TfrmPassword").empty());
        EXPECT_TRUE(FormsOf<TfrmPassword>().empty());
        // Only the F1 row's name starts with 'F'; an ASSERT failure here ends the whole test, rows
        // included.
        if (row.Name[0] == 'F') {
            ASSERT_EQ(HelpTopics().size(), 1u);
            EXPECT_EQ(HelpTopics()[0], topic);
        } else {
            EXPECT_TRUE(HelpTopics().empty());
        }
    }
}

// The prompt as the screen shows it: the whole question (the last letter used to be cut off at the
// label's edge) and the typed masks in the middle of the box, not at its top.
TEST_F(PasswordDialog, QuestionIsWholeAndMasksSitInTheMiddleOfTheBox)
{
    struct TSeen {
        // Both rectangles are in window coordinates, so they index the shot directly.
        TRect Label, Edit;   // in the shot (window coordinates)
        String Caption;
        uint32_t Color = 0;
        int Border = 0;
        TShot Shot;
    } seen;
    TModalDriver driver(L"TfrmPassword", [&](TModalDriver &d) {
        TControls c;
        if (!Ready(d, c)) return;
        d.Keys({'A', 'B', 'C'});
        size_t typed = 0;
        d.Until(
            [&] {
                // The edit's text is read through OnMain on each poll, on the thread that owns the
                // form.
                d.OnMain([&] {
                    for (TfrmPassword *f : FormsOf<TfrmPassword>()) typed = f->edtPassword->Text().size();
                });
                return typed == 3;
            },
            "three characters are typed");
        d.OnMain([&] {
            TfrmPassword *f = FormsOf<TfrmPassword>().front();
            RECT w{};
            GetWindowRect(f->Handle(), &w);
            const TPoint origin(w.left, w.top);
            TLabel *l = f->lblTitle;
            TPoint p = l->ClientToScreen(TPoint(0, 0));
            // Converted from screen to window coordinates by subtracting the window's top-left
            // corner.
            seen.Label = TRect(p.X - origin.X, p.Y - origin.Y, p.X - origin.X + l->Width(), p.Y - origin.Y + l->Height());
            seen.Caption = l->Caption();
            // Converted to the 0x00RRGGBB layout that UnclippedInk unpacks.
            seen.Color = Rgb(ColorToRGB(l->Font()->Color()));
            RECT e{};
            GetWindowRect(f->edtPassword->Handle(), &e);
            seen.Edit = TRect(e.left - origin.X, e.top - origin.Y, e.right - origin.X, e.bottom - origin.Y);
            // The edit's vertical frame thickness, so the mask scan skips the frame rows.
            seen.Border = f->edtPassword->NCBorderY();
        });
        // The shot is taken before Escape closes the dialog.
        seen.Shot = d.ShotOfDialog();
        d.Keys({VK_ESCAPE});
    });
    String password;
    // The label's font, for drawing its text alone.
    TFont font;
    {
        // This separate form is never shown, and the driver picks only visible windows, so it is
        // not mistaken for the dialog.
        TfrmPassword *f = Create<TfrmPassword>(nullptr);
        font.Assign(f->lblTitle->Font());
        f->Free();
    }
    EXPECT_FALSE(AskPdfPassword(password));
    driver.Join();
    ASSERT_FALSE(seen.Shot.Empty());
    const TShot &shot = seen.Shot;

    // The label's text reaches as far as the same text drawn where nothing cuts it.
    const TRect &l = seen.Label;
    // The background colour is sampled 6 pixels right of the label, at mid height.
    const uint32_t back = shot.At(l.Right + 6, (l.Top + l.Bottom) / 2);
    const TInk whole = UnclippedInk(font.Handle(), seen.Caption, seen.Color, back);
    // The area reaches 12 pixels past the label, so any ink beyond its edge would be counted and
    // caught below.
    const TInk shown = InkSpan(shot, TRect(l.Left, l.Top, l.Right + 12, l.Bottom), back);
    EXPECT_GE(shown.Width(), whole.Width()) << "the question is cut at x " << shown.Right;
    EXPECT_LT(shown.Right, l.Right) << "ink outside the label";

    // Rows of the masks (at least two inked pixels: the caret is one pixel wide) are centred in
    // the box inside the frame.
    const TRect &e = seen.Edit;
    // Sampled 8 pixels in from the edit's right edge, which the three masks on the left do not
    // reach.
    const uint32_t inside = shot.At(e.Right - 8, (e.Top + e.Bottom) / 2);
    int first = -1, last = -1;
    for (int y = e.Top + seen.Border; y < e.Bottom - seen.Border; ++y) {
        int n = 0;
        // Only the first 40 pixels inside the left frame are scanned, enough for three masks; a
        // distance above 60 counts as ink.
        for (int x = e.Left + seen.Border; x < e.Left + 40; ++x) n += ColorDistance(shot.At(x, y), inside) > 60;
        if (n >= 2) {
            if (first < 0) first = y;
            last = y;
        }
    }
    ASSERT_GE(first, 0) << "no masks on the screen";
    // The box centre is the middle pixel row: with Top 42 and Bottom 64 it is 52.5, matched by
    // masks in rows 49 to 56. Up to 1.5 rows off is accepted.
    const double masks = (first + last) / 2.0, box = (e.Top + e.Bottom - 1) / 2.0;
    EXPECT_NEAR(masks, box, 1.5) << "masks in rows " << first - e.Top << " to " << last - e.Top << " of a box of "
                                 << e.Height();
}
