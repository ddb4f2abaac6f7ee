// Actions: a shortcut key runs the action (after the form's menu), linked controls follow the
// action, action lists decide first; application events receive unhandled exceptions; the
// progress bar's range and marquee style.
#include "ActnList.h"
#include "AppEvnts.h"
#include "ComCtrls.h"
#include "StdCtrls.h"
#include "StdTestUtil.h"
#include <gtest/gtest.h>

using namespace stdtest;

namespace {

// Counts how often the action runs and records which component ran it. ListExecute stands in for
// the action list's OnExecute and sets Handled from ListHandles, so a test can decide whether the
// list takes the execution.
struct TActionWatch {
    int Runs = 0;
    TComponent *RunBy = nullptr;
    void Execute(TObject *Sender)
    {
        ++Runs;
        // Sender is the action itself. While it runs, ActionComponent is the control that
        // triggered it, so RunBy records the clicked control.
        RunBy = static_cast<TBasicAction *>(Sender)->ActionComponent();
    }
    bool ListHandles = false;
    int ListCalls = 0;
    void ListExecute(TBasicAction *, bool &Handled)
    {
        ++ListCalls;
        // When Handled comes back true, the action's own OnExecute must not run. The second click
        // in the linked-controls test checks this through Runs staying at 1.
        Handled = ListHandles;
    }
};

// Collects the messages handed to an OnException handler. With Cancel set and Events pointing at
// its own instance, it calls CancelDispatch, so instances later in the dispatch do not hear the
// exception.
struct TExceptionWatch {
    std::vector<String> Messages;
    bool Cancel = false;
    TApplicationEvents *Events = nullptr;
    void OnException(TObject *, Exception &E)
    {
        Messages.push_back(E.Message());
        // Events is set only for the second watch, so the first one never cancels.
        if (Cancel && Events) Events->CancelDispatch();
    }
};

} // namespace

TEST(Action, F12RunsTheActionAfterTheMenuHadItsTurn)
{
    TForm *form = MakeHost();
    auto *edit = Put<TEdit>(form, 20, 20, 150, 24);
    TActionList *list = Create<TActionList>(form);
    TAction *act = Create<TAction>(form);
    act->SetActionList(list);
    act->SetShortCut(VK_F12);
    TActionWatch watch;
    // MakeMethod binds the watch object and its member into the event. The watch lives on the
    // stack, so it must outlive the form, which is freed at the end of the test.
    act->OnExecute = MakeMethod(&watch, &TActionWatch::Execute);
    ASSERT_TRUE(demo::ShowAndSettle(form));
    // Focus goes into the edit, so the key is sent to a child control rather than the form; the
    // shortcut must still reach the action.
    edit->SetFocus();
    ASSERT_TRUE(wintest::TInput().Key(VK_F12).Run());
    // Synthesized input is processed through the message loop, so the test polls until the count
    // changes instead of checking at once.
    ASSERT_TRUE(wintest::WaitFor([&] { return watch.Runs == 1; }));

    // A disabled action lets the key go.
    act->SetEnabled(false);
    ASSERT_TRUE(wintest::TInput().Key(VK_F12).Run());
    // No run is expected, so there is no condition to wait for. A fixed pump gives a wrongly
    // handled key time to show up as a second run.
    wintest::PumpFor(50);
    EXPECT_EQ(watch.Runs, 1);
    act->SetEnabled(true);

    // The menu is asked first.
    TMainMenu *mm = Create<TMainMenu>(form);
    TMenuItem *file = Create<TMenuItem>(form);
    file->SetCaption(L"File");
    mm->Items()->Add(file);
    TMenuItem *debug = Create<TMenuItem>(form);
    debug->SetCaption(L"Debug");
    debug->SetShortCut(VK_F12);
    file->Add(debug);
    TCounter menuRuns;
    debug->OnClick = menuRuns.Event();
    // The menu item carries the same F12 shortcut as the action. With the menu attached the item
    // wins: menuRuns reaches 1 and the action's count stays at 1.
    form->SetMenu(mm);
    edit->SetFocus();
    ASSERT_TRUE(wintest::TInput().Key(VK_F12).Run());
    ASSERT_TRUE(wintest::WaitFor([&] { return menuRuns.Count == 1; }));
    EXPECT_EQ(watch.Runs, 1);
    form->Free();
}

TEST(Action, LinkedControlsFollowTheActionAndItsListDecidesFirst)
{
    // The actions are owned by a separate component, not by the form, so the action can be freed
    // on its own later while the button stays.
    TOwned<TComponent> owner(Create<TComponent>(nullptr));
    TActionList *list = Create<TActionList>(owner.get());
    TAction *act = Create<TAction>(owner.get());
    act->SetActionList(list);
    act->SetCaption(L"Debug");
    act->SetHint(L"Open the log");
    TActionWatch watch;
    act->OnExecute = MakeMethod(&watch, &TActionWatch::Execute);
    TForm *form = MakeHost();
    auto *button = Put<demo::TDemoButton>(form, 10, 10, 80, 26);
    // Linking takes the caption and hint from the action at once, before any window exists; later
    // caption and enabled changes of the action follow.
    button->SetAction(act);
    EXPECT_EQ(button->Action(), act);
    EXPECT_EQ(button->Caption(), L"Debug");
    EXPECT_EQ(button->Hint(), L"Open the log");

    act->SetCaption(L"Log");
    EXPECT_EQ(button->Caption(), L"Log");
    act->SetEnabled(false);
    EXPECT_FALSE(button->Enabled());
    act->SetEnabled(true);
    button->SetCaption(L"Own text");   // no longer the action's: later changes leave it
    act->SetCaption(L"Again");
    EXPECT_EQ(button->Caption(), L"Own text");

    // A click runs the action, for the clicked control; the list's handler may take it instead.
    button->Click();
    EXPECT_EQ(watch.Runs, 1);
    EXPECT_EQ(watch.RunBy, button);
    // ActionComponent is set only while the action runs; afterwards it reads null again.
    EXPECT_EQ(act->ActionComponent(), nullptr);
    // With ListHandles true the list handler takes the execution: ListCalls rises to 1 and Runs
    // stays at 1.
    list->OnExecute = MakeMethod(&watch, &TActionWatch::ListExecute);
    watch.ListHandles = true;
    button->Click();
    EXPECT_EQ(watch.ListCalls, 1);
    EXPECT_EQ(watch.Runs, 1);

    // An own OnClick wins over the action.
    TCounter own;
    // With OnClick assigned, the click goes to it; neither the list handler nor the action runs,
    // so ListCalls stays at 1.
    button->OnClick = own.Event();
    button->Click();
    EXPECT_EQ(own.Count, 1);
    EXPECT_EQ(watch.ListCalls, 1);

    // A freed action leaves the control alone.
    act->Free();
    // Freeing the action clears the button's link, so Action returns null and a later click
    // reaches only OnClick.
    EXPECT_EQ(button->Action(), nullptr);
    button->Click();
    EXPECT_EQ(own.Count, 2);
    form->Free();
}

TEST(ApplicationEvents, UnhandledExceptionsReachOnExceptionWhileAnInstanceLives)
{
    TExceptionWatch first, second;
    // Both instances have no owner and are freed by hand further down; a is created first, b
    // second.
    TApplicationEvents *a = Create<TApplicationEvents>(nullptr);
    a->OnException = MakeMethod(&first, &TExceptionWatch::OnException);
    TApplicationEvents *b = Create<TApplicationEvents>(nullptr);
    b->OnException = MakeMethod(&second, &TExceptionWatch::OnException);
    second.Events = b;
    // Throwing and catching inside the lambda makes HandleException run from within a catch block,
    // where the current exception is available for it to dispatch.
    auto raise = [](const wchar_t *Text) {
        try {
            throw EInvalidOperation(Text);
        } catch (...) {
            Application->HandleException(Application);
        }
    };
    raise(L"one");
    ASSERT_EQ(second.Messages.size(), 1u);
    EXPECT_EQ(second.Messages[0], L"one");
    EXPECT_EQ(first.Messages.size(), 1u) << "every instance hears it";
    // From here on b's handler cancels, and a no longer hears "two". This shows that b, the newer
    // instance, is asked before a.
    second.Cancel = true;
    raise(L"two");
    EXPECT_EQ(second.Messages.size(), 2u);
    EXPECT_EQ(first.Messages.size(), 1u) << "the newest instance stopped the dispatch";
    // Activate puts a ahead of b in the dispatch, so a hears "three" even though b still cancels.
    a->Activate();
    raise(L"three");
    EXPECT_EQ(first.Messages.back(), L"three");
    b->Free();
    a->Free();
    // Without instances the application shows the error again (through the message box seam).
    wintest::TBlockingSeams boxes;
    raise(L"four");
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_NE(boxes.Boxes[0].Text.find(L"four"), String::npos);
}

TEST(ProgressBar, MarqueeStyleSetsTheWindowBitAndStartsTheMarquee)
{
    TForm *form = MakeHost();
    auto *bar = Put<TProgressBar>(form, 10, 10, 200, 17);
    bar->SetMarqueeInterval(100);
    ASSERT_TRUE(demo::ShowAndSettle(form));
    HWND h = bar->Handle();
    // The recorder keeps only PBM_SETMARQUEE messages sent to the bar. Restore ends the recording
    // before the window is re-created.
    wintest::TMessageRecorder rec(bar, [](UINT m) { return m == PBM_SETMARQUEE; });
    bar->SetStyle(pbstMarquee);
    EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & PBS_MARQUEE);
    ASSERT_TRUE(rec.Has(PBM_SETMARQUEE));
    // A WParam of 1 starts the marquee. LParam carries the interval in milliseconds that was set
    // before the window existed.
    EXPECT_EQ(rec.Last(PBM_SETMARQUEE)->WParam, 1u);
    EXPECT_EQ(rec.Last(PBM_SETMARQUEE)->LParam, 100);
    rec.Restore();
    bar->RecreateWnd();
    // A new handle is required here; otherwise the style check below would only read the old
    // window again.
    EXPECT_NE(bar->Handle(), h);
    EXPECT_TRUE(GetWindowLongW(bar->Handle(), GWL_STYLE) & PBS_MARQUEE) << "a new window keeps the style";
    bar->SetStyle(pbstNormal);
    EXPECT_FALSE(GetWindowLongW(bar->Handle(), GWL_STYLE) & PBS_MARQUEE);
    form->Free();
}

TEST(ProgressBar, RangeMayBeEmptyAndPositionStaysInside)
{
    TForm *form = MakeHost();
    auto *bar = Put<TProgressBar>(form, 10, 10, 200, 17);
    bar->SetPosition(40);
    ASSERT_TRUE(demo::ShowAndSettle(form));
    HWND h = bar->Handle();
    EXPECT_EQ(bar->Position(), 40);
    // Max 0 together with the default Min 0 is an empty range: Position is pulled down to 0 and
    // the window's upper limit reads 0.
    bar->SetMax(0);   // a download of unknown size
    EXPECT_EQ(bar->Max(), 0);
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_EQ(SendMessageW(h, PBM_GETRANGE, FALSE, 0), 0);
    bar->SetPosition(5);
    // With an empty range every requested position clamps to 0.
    EXPECT_EQ(bar->Position(), 0);
    bar->SetMax(1000);
    bar->SetPosition(1500);
    // Position is clamped into [Min, Max]: 1500 becomes 1000, and after SetMin(100) a request for
    // 50 becomes 100.
    EXPECT_EQ(bar->Position(), 1000);
    bar->SetMin(100);
    bar->SetPosition(50);
    EXPECT_EQ(bar->Position(), 100);
    bar->SetPosition(700);
    bar->RecreateWnd();
    EXPECT_EQ(bar->Position(), 700);
    // PBM_GETRANGE with TRUE returns the lower limit, so the new window got Min 100 as well as
    // position 700.
    EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETRANGE, TRUE, 0), 100);
    form->Free();
}
