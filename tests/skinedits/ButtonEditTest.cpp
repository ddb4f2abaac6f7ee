// The button edit driven by real input (SendInput from a helper thread): event order, releases
// away from the button, Alt+arrow, the stale hover after leaving the button, hit tests.
#include "EditTestUtil.h"

using namespace se;
using namespace wintest;

namespace {

class ButtonEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseFixtureSkin();
        ParkCursor();
        Host = MakeHost();
        Guard.Form = Host;
        Edit = Put<TTestButtonEdit>(Host, 20, 20, 200, 28);
        Edit->Attach();
        Other = Put<TTestEdit>(Host, 20, 120, 200, 28);
        ShowHost(Host);
    }
    TPoint ButtonCentre() const
    {
        const TRect b = Edit->ButtonRect(true);
        return TPoint((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
    }
    TPoint TextPoint() const { return ScreenPointOf(Edit, 30, Edit->ClientHeight() / 2); }
    LRESULT HitAt(int X, int Y) { return SendMessageW(Edit->Handle(), WM_NCHITTEST, 0, PointToLParam(X, Y)); }

    TForm *Host = nullptr;
    TFormGuard Guard{nullptr};
    TTestButtonEdit *Edit = nullptr;
    TTestEdit *Other = nullptr;
};

} // namespace

TEST_F(ButtonEdit, PressAndReleaseOverTheButton)
{
    ASSERT_TRUE(TInput().MoveTo(ButtonCentre()).Run());
    ASSERT_TRUE(WaitFor([&] { return Edit->ButtonHot(); }));
    ASSERT_TRUE(TInput().LeftDown().LeftUp().Run());
    ASSERT_TRUE(WaitFor([&] { return Edit->Log.size() >= 3; }));
    EXPECT_EQ(Edit->Log, (std::vector<std::string>{"down", "click", "up"}));
    EXPECT_FALSE(Edit->ButtonPressed());
    EXPECT_TRUE(Edit->Focused()) << "a press on the button focuses the edit";
}

TEST_F(ButtonEdit, ReleaseAwayFromTheButtonDoesNotClick)
{
    ASSERT_TRUE(TInput().MoveTo(ButtonCentre()).Run());
    ASSERT_TRUE(WaitFor([&] { return Edit->ButtonHot(); }));
    RECT form;
    GetWindowRect(Host->Handle(), &form);
    ASSERT_TRUE(TInput().LeftDown().MoveTo(form.right + 40, form.bottom + 40).LeftUp().Run());
    PumpFor(300);
    EXPECT_EQ(Edit->Clicks(), 0);
    EXPECT_EQ(Edit->Log, (std::vector<std::string>{"down"}));
    // The non-client leave comes late under Wine; the way back starts once it has come.
    ASSERT_TRUE(WaitFor([&] { return !Edit->ButtonHot(); }));
    // Back over the button with the mouse button up: the old press is forgotten.
    ASSERT_TRUE(TInput().MoveTo(ButtonCentre()).Run());
    ASSERT_TRUE(WaitFor([&] { return Edit->ButtonHot() && !Edit->ButtonPressed(); }));
}

TEST_F(ButtonEdit, AltArrowsClick)
{
    Edit->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return Edit->Focused(); }));
    ASSERT_TRUE(TInput().Chord({VK_MENU, VK_DOWN}).Run());
    ASSERT_TRUE(WaitFor([&] { return Edit->Clicks() == 1; }));
    ASSERT_TRUE(TInput().Chord({VK_MENU, VK_UP}).Run());
    ASSERT_TRUE(WaitFor([&] { return Edit->Clicks() == 2; }));
    // A plain arrow moves the caret and clicks nothing.
    ASSERT_TRUE(TInput().Key(VK_DOWN).Run());
    PumpFor(100);
    EXPECT_EQ(Edit->Clicks(), 2);
}

// The hover of the button is still set when the mouse has already moved on to the text (the
// non-client leave comes late): a click in the text must not open the browse dialog.
TEST_F(ButtonEdit, TextClickRightAfterLeavingTheButton)
{
    ASSERT_TRUE(TInput().MoveTo(ButtonCentre()).Run());
    ASSERT_TRUE(WaitFor([&] { return Edit->ButtonHot(); }));
    ASSERT_TRUE(TInput().MoveTo(TextPoint()).LeftDown().LeftUp().Run());
    PumpFor(300);
    EXPECT_EQ(Edit->Clicks(), 0);
    // The same with the leave not yet seen at all: the mouse rests on the button while a click
    // lands in the text (what a late WM_NCMOUSELEAVE looks like to the edit).
    ASSERT_TRUE(TInput().MoveTo(ButtonCentre()).Run());
    ASSERT_TRUE(WaitFor([&] { return Edit->ButtonHot(); }));
    const LPARAM text = PointToLParam(30, Edit->ClientHeight() / 2);
    PostMessageW(Edit->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, text);
    PostMessageW(Edit->Handle(), WM_LBUTTONUP, 0, text);
    PumpFor(200);
    EXPECT_TRUE(Edit->ButtonHot()) << "the hover is stale";
    EXPECT_EQ(Edit->Clicks(), 0);
    // The button itself still clicks afterwards.
    ASSERT_TRUE(TInput().MoveTo(ButtonCentre()).Run());
    ASSERT_TRUE(WaitFor([&] { return Edit->ButtonHot(); }));
    ASSERT_TRUE(TInput().LeftDown().LeftUp().Run());
    ASSERT_TRUE(WaitFor([&] { return Edit->Clicks() == 1; }));
}

// The button edge in screen coordinates, with the signed coordinates of a window left of the
// screen, and ButtonMode where every point hits.
TEST_F(ButtonEdit, HitTest)
{
    for (int formLeft : {60, -150}) {
        Host->SetLeft(formLeft);
        Pump();
        const TRect b = Edit->ButtonRect(true);
        const int y = (b.Top + b.Bottom) / 2;
        SCOPED_TRACE(testing::Message() << "button left " << b.Left);
        EXPECT_EQ(HitAt(b.Left, y), HTOBJECT);
        EXPECT_EQ(HitAt(b.Right - 1, y), HTOBJECT);
        EXPECT_EQ(HitAt(b.Left - 1, y), HTCLIENT);
        EXPECT_NE(HitAt(b.Right, y), HTOBJECT);
    }
    Host->SetLeft(60);
    Pump();
    Edit->SetButtonMode(true);
    EXPECT_FALSE(Edit->AutoSelect());
    const TPoint text = TextPoint();
    EXPECT_EQ(HitAt(text.X, text.Y), HTOBJECT);
    RECT w;
    GetWindowRect(Edit->Handle(), &w);
    EXPECT_EQ(HitAt(w.left, w.top), HTOBJECT);
}

// In ButtonMode a click anywhere is a button click, and the edit shows no caret.
TEST_F(ButtonEdit, ButtonModeHasNoCaret)
{
    auto caretOf = [] {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        GetGUIThreadInfo(GetCurrentThreadId(), &info);
        return info.hwndCaret;
    };
    Other->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return Other->Focused(); }));
    EXPECT_EQ(caretOf(), Other->Handle());
    Edit->SetButtonMode(true);
    ASSERT_TRUE(TInput().MoveTo(TextPoint()).Run());
    ASSERT_TRUE(WaitFor([&] { return Edit->ButtonHot(); }));
    ASSERT_TRUE(TInput().LeftDown().LeftUp().Run());
    ASSERT_TRUE(WaitFor([&] { return Edit->Clicks() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return Edit->Focused(); }));
    EXPECT_NE(caretOf(), Edit->Handle());
}
