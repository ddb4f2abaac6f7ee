// The contact sheet of the dialogs as the screen shows them: the password dialog, the About box
// (417) and four balloons (417 and 418, tail up and down) over a backdrop; the balloons' probe
// table is checked on the very shots that go on the sheet. Writes convdialogs_sheet.png.
#include "BalloonProbe.h"
#include "uAbout.h"
#include "uPassword.h"

using namespace dlg;
using namespace wintest;

namespace {

class Sheet : public DialogTest {};

} // namespace

TEST_F(Sheet, DialogsAndBalloonsWithTheProbeTable)
{
    TContactSheet sheet(3);

    TShot password;
    TModalDriver passwordDriver(L"TfrmPassword", [&](TModalDriver &d) {
        d.Keys({'A', 'B', 'C'});
        HWND ok = FindChild(d.Dialog, L"TFSButton", L"OK");
        d.Until([&] { return ok && IsWindowEnabled(ok); }, "typing enables OK");
        size_t typed = 0;
        d.Until(
            [&] {
                d.OnMain([&] {
                    for (TfrmPassword *f : FormsOf<TfrmPassword>()) typed = f->edtPassword->Text().size();
                });
                return typed == 3;
            },
            "all three characters are typed");
        password = d.ShotOfDialog();
        d.Keys({VK_ESCAPE});
    });
    String text;
    AskPdfPassword(text);
    passwordDriver.Join();
    ASSERT_FALSE(password.Empty());
    sheet.Add(password, L"password dialog");

    SetProduct(417);
    TShot about;
    TModalDriver aboutDriver(L"TfrmAbout", [&](TModalDriver &d) {
        about = d.ShotOfDialog();
        d.Keys({VK_ESCAPE});
    });
    ShowAbout();
    aboutDriver.Join();
    ASSERT_FALSE(about.Empty());
    sheet.Add(about, L"About 417");

    TForm *backdrop = ShowBackdrop();
    for (int product : {417, 418})
        for (bool up : {true, false}) {
            SCOPED_TRACE(testing::Message() << product << (up ? " tail up" : " tail down"));
            SetProduct(product);
            TShot shot;
            TfrmBalloon *f = ShowBalloonAndShoot(product, up, shot);
            ASSERT_NE(f, nullptr);
            const HWND h = f->Handle();
            sheet.Add(shot, String(L"balloon ") + IntToStr(product) + (up ? L" up" : L" down"));
            for (const std::string &failure : ProbeBalloon(shot, product, up)) ADD_FAILURE() << failure;
            SetForegroundWindow(backdrop->Handle());
            ASSERT_TRUE(WaitFor([&] { return !IsWindow(h); }, 2000));
        }
    backdrop->Free();
    EXPECT_TRUE(sheet.Save(L"convdialogs_sheet.png"));
}
