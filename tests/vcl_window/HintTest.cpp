// Hints: the pause, the hint window below the mouse, CM_HINTSHOW changing text and cursor area,
// and hiding when the mouse leaves.
#include <gtest/gtest.h>
#include <functional>
#include "DemoForm.h"
#include "Hints.h"

using namespace wintest;
using demo::TDemoForm;

namespace {

// Answers CM_HINTSHOW with its own text for the left half of the control only.
class THintedControl : public demo::TPatternControl {
    VCL_CLASS(THintedControl, demo::TPatternControl)
public:
    using demo::TPatternControl::TPatternControl;
    int Asked = 0;
    THintInfo LastInfo;

protected:
    void Dispatch(TMessage &Message) override
    {
        if (Message.Msg == CM_HINTSHOW) {
            auto *info = reinterpret_cast<THintInfo *>(Message.LParam);
            ++Asked;
            LastInfo = *info;
            info->HintStr = L"Custom hint";
            info->CursorRect = TRect(0, 0, Width() / 2, Height());
            Message.Result = 0;
            return;
        }
        demo::TPatternControl::Dispatch(Message);
    }
};

class HintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->SetHintPause(0);
        Application->SetHintShortPause(0);
        Application->SetHintHidePause(60000);
        Form = CreateNew<TDemoForm>(nullptr);
        Hinted = Create<THintedControl>(Form);
        Hinted->SetBounds(140, 200, 120, 40);
        Hinted->SetParent(Form);
        Hinted->SetShowHint(true);
        Form->Ok->SetHint(L"Press OK|Accepts the dialog");
        Form->Ok->SetShowHint(true);
        ASSERT_TRUE(demo::ShowAndSettle(Form));
        TInput().MoveTo(ScreenPointOf(Form->Pattern)).Run();
    }
    void TearDown() override
    {
        Application->CancelHint();
        Application->SetHintPause(500);
        Application->SetHintShortPause(50);
        Application->SetHintHidePause(2500);
        Form->Free();
        Pump();
    }
    bool HintShown() const
    {
        THintWindow *w = Application->HintWindow();
        return w && w->HandleAllocated() && IsWindowVisible(w->WindowHandle());
    }
    TDemoForm *Form = nullptr;
    THintedControl *Hinted = nullptr;
};

TEST_F(HintTest, HoveringShowsTheShortHintBelowTheMouseAndLeavingHidesIt)
{
    const TPoint at = ScreenPointOf(Form->Ok, 10, 10);
    ASSERT_TRUE(TInput().MoveTo(at).Run());
    ASSERT_TRUE(WaitFor([&] { return HintShown(); }));
    THintWindow *w = Application->HintWindow();
    EXPECT_EQ(w->Caption(), L"Press OK");
    EXPECT_EQ(Application->Hint(), L"Accepts the dialog");
    RECT r;
    GetWindowRect(w->WindowHandle(), &r);
    EXPECT_GT(r.top, at.Y);    // below the cursor
    EXPECT_TRUE(GetWindowLongW(w->WindowHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_NE(GetActiveWindow(), w->WindowHandle());   // never activated
    TContactSheet sheet(1);
    sheet.Add(CaptureScreen(TRect(Form->Left(), Form->Top(), std::max<LONG>(r.right, Form->Left() + 200) + 10,
                                  r.bottom + 10)),
              L"hint over OK");
    sheet.Save(L"hint.png");

    // Onto a control without a hint: hidden.
    ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(Form->Pattern)).Run());
    ASSERT_TRUE(WaitFor([&] { return !HintShown(); }));
    EXPECT_EQ(Application->HintControl(), nullptr);
}

TEST_F(HintTest, ACMHintShowHandlerDecidesTextAndCursorArea)
{
    ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(Hinted, 10, 10)).Run());
    ASSERT_TRUE(WaitFor([&] { return HintShown(); }));
    EXPECT_EQ(Application->HintWindow()->Caption(), L"Custom hint");
    EXPECT_EQ(Hinted->Asked, 1);
    EXPECT_EQ(Hinted->LastInfo.HintControl, Hinted);
    EXPECT_EQ(Hinted->LastInfo.CursorRect, TRect(0, 0, 120, 40));   // the whole control before the handler
    EXPECT_EQ(Hinted->LastInfo.CursorPos, TPoint(10, 10));

    // Inside the handler's cursor area the hint stays as it is.
    ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(Hinted, 30, 20)).Run());
    PumpFor(150);
    EXPECT_EQ(Hinted->Asked, 1);
    EXPECT_TRUE(HintShown());
    // Outside it (same control) the hint is asked for again.
    ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(Hinted, 100, 20)).Run());
    ASSERT_TRUE(WaitFor([&] { return Hinted->Asked == 2; }));
    EXPECT_EQ(Hinted->LastInfo.CursorPos, TPoint(100, 20));
    // Leaving the form hides it.
    ASSERT_TRUE(TInput().MoveTo(Form->Left() + Form->Width() + 30, Form->Top() + Form->Height() + 30).Run());
    ASSERT_TRUE(WaitFor([&] { return !HintShown(); }));
}

TEST_F(HintTest, AKeyOrClickHidesTheHint)
{
    struct TCase {
        const char *Name;
        std::function<void(TInput &)> Input;
    };
    const TCase cases[] = {
        {"a key", [](TInput &in) { in.Key(VK_SHIFT); }},
        {"a click", [](TInput &in) { in.LeftDown().LeftUp(); }},
        {"a right click", [](TInput &in) { in.RightDown().RightUp(); }},
    };
    int x = 10;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The hinted control answers clicks with nothing. Each case starts from a control without
        // a hint (which also ends a hint pause a late move of the last case may have begun).
        Application->SetHintPause(0);
        Application->SetHintShortPause(0);
        ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(Form->Pattern)).Run());
        ASSERT_TRUE(WaitFor([&] { return !HintShown() && Application->HintControl() == nullptr; }));
        ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(Hinted, x, 10)).Run());
        x += 8;
        ASSERT_TRUE(WaitFor([&] { return HintShown(); }));
        // From here on a hint could only come back after a minute: what hides it is the input.
        Application->SetHintPause(60000);
        Application->SetHintShortPause(60000);
        TInput in;
        c.Input(in);
        ASSERT_TRUE(in.Run());
        EXPECT_TRUE(WaitFor([&] { return !HintShown(); }));
    }
}

} // namespace
