// Mouse and keyboard through the message loop, sent by SendInput from a helper thread: clicks, tab
// order, dialog keys and accelerators, exceptions from handlers, modal showing, mouse enter/leave.
#include <gtest/gtest.h>
#include "DemoForm.h"
#include "Threads.h"
#include <atomic>
#include <thread>

using namespace wintest;
using demo::TDemoForm;

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form = CreateNew<TDemoForm>(nullptr);
        ASSERT_TRUE(demo::ShowAndSettle(Form));
    }
    void TearDown() override
    {
        Application->OnException = nullptr;
        if (Form) Form->Free();
        Pump();
        // Park the mouse where no test control is.
        TInput().MoveTo(5, 5).Run();
    }
    TDemoForm *Form = nullptr;
};

struct TExceptionLog {
    std::vector<String> Messages;
    void Handler(TObject *, Exception &E) { Messages.push_back(E.Message()); }
};

struct TClickRaiser {
    void Click(TObject *) { throw Exception(L"Raised by a click handler"); }
};

TEST_F(InputTest, AClickIsOneOnClickAndAPressReleasedOutsideIsNone)
{
    ASSERT_TRUE(TInput().Click(ScreenPointOf(Form->Ok)).Run());
    ASSERT_TRUE(WaitFor([&] { return Form->Ok->Clicks == 1; }));
    PumpFor(100);
    EXPECT_EQ(Form->Ok->Clicks, 1);

    // Captured press, released over another control: no click.
    ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(Form->Ok)).LeftDown().MoveTo(ScreenPointOf(Form->Pattern)).LeftUp().Run());
    PumpFor(100);
    EXPECT_EQ(Form->Ok->Clicks, 1);
    EXPECT_FALSE(Form->Ok->MouseCapture());
}

TEST_F(InputTest, TabFollowsTabOrderAndShiftTabGoesBack)
{
    // Tab stops in the order Go, Edit, Ok (made as Edit, Ok, Go after two controls without tab stop).
    EXPECT_EQ(Form->Edit->TabOrder(), 2);
    Form->Go->SetTabOrder(0);
    Form->Edit->SetTabOrder(1);
    Form->Ok->SetTabOrder(2);
    EXPECT_EQ(Form->Pattern->TabOrder(), 3);
    Form->Go->SetTabOrder(99);   // beyond the end: last
    EXPECT_EQ(Form->Go->TabOrder(), 4);
    Form->Go->SetTabOrder(0);
    Form->Go->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return Form->Go->Focused(); }));
    EXPECT_EQ(Form->ActiveControl(), Form->Go);

    std::vector<TWinControl *> seen;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(TInput().Key(VK_TAB).Run());
        TWinControl *before = seen.empty() ? Form->Go : seen.back();
        ASSERT_TRUE(WaitFor([&] { return Form->ActiveControl() != before; }));
        seen.push_back(Form->ActiveControl());
    }
    EXPECT_EQ(seen, (std::vector<TWinControl *>{Form->Edit, Form->Ok, Form->Go}));
    EXPECT_TRUE(Form->Go->Focused());
    ASSERT_TRUE(TInput().Chord({VK_SHIFT, VK_TAB}).Run());
    ASSERT_TRUE(WaitFor([&] { return Form->ActiveControl() == Form->Ok; }));
}

TEST_F(InputTest, EnterInTheEditReachesTheDefaultButtonAsADialogKey)
{
    Form->Ok->Default = true;
    TMessageRecorder edit(Form->Edit, [](UINT m) { return m == CN_KEYDOWN || m == WM_GETDLGCODE || m == WM_KEYDOWN; });
    Form->Edit->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return Form->Edit->Focused(); }));
    ASSERT_TRUE(TInput().Key(VK_RETURN).Run());
    ASSERT_TRUE(WaitFor([&] { return Form->Ok->DialogKeys.size() == 1; }));
    EXPECT_EQ(Form->Ok->Clicks, 1);
    EXPECT_EQ(Form->Go->DialogKeys.size(), 0u);
    // The edit was asked first (CN_KEYDOWN, then whether it wants the key) and never saw WM_KEYDOWN.
    EXPECT_TRUE(edit.Has(CN_KEYDOWN));
    EXPECT_TRUE(edit.Has(WM_GETDLGCODE));
    EXPECT_FALSE(edit.Has(WM_KEYDOWN));
    // Typed letters still reach the edit.
    ASSERT_TRUE(TInput().Key('A').Key('B').Run());
    ASSERT_TRUE(WaitFor([&] { return Form->Edit->Text() == L"ab"; }));
}

TEST_F(InputTest, AltAcceleratorBecomesADialogChar)
{
    Form->Edit->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return Form->Edit->Focused(); }));
    ASSERT_TRUE(TInput().Chord({VK_MENU, 'G'}).Run());
    ASSERT_TRUE(WaitFor([&] { return Form->Go->Clicks == 1; }));
    ASSERT_EQ(Form->Go->DialogChars.size(), 1u);
    EXPECT_EQ(towlower(wchar_t(Form->Go->DialogChars[0])), L'g');
    EXPECT_EQ(Form->Ok->Clicks, 0);
    EXPECT_TRUE(Form->Edit->Text().empty());
}

TEST_F(InputTest, AnExceptionFromAHandlerReachesOnException)
{
    TExceptionLog log;
    TClickRaiser raiser;
    Application->OnException = MakeMethod(&log, &TExceptionLog::Handler);
    Form->Ok->OnClick = MakeMethod(&raiser, &TClickRaiser::Click);
    ASSERT_TRUE(TInput().Click(ScreenPointOf(Form->Ok)).Run());
    ASSERT_TRUE(WaitFor([&] { return log.Messages.size() == 1; }));
    EXPECT_EQ(log.Messages[0], L"Raised by a click handler");
    // The loop goes on: the next click is handled as usual (away from the first one, or the two
    // would make a double click).
    Form->Ok->OnClick = nullptr;
    ASSERT_TRUE(TInput().Click(ScreenPointOf(Form->Ok, 70, 20)).Run());
    ASSERT_TRUE(WaitFor([&] { return Form->Ok->Clicks == 2; }));
}

TEST_F(InputTest, ShowModalReturnsTheClickedModalResultAndRunsSynchronizedCalls)
{
    TDemoForm *dialog = CreateNew<TDemoForm>(nullptr);
    dialog->SetLeft(120);
    dialog->SetTop(90);
    dialog->Ok->ModalResult = mrOk;
    const HWND dialogWnd = dialog->Handle();
    const TPoint okPoint = dialog->Ok->ClientToScreen(TPoint(20, 10));
    std::atomic<bool> syncRanModal{false};
    // ShowModal owns this thread: a worker waits (bounded) for the dialog, calls into the modal loop
    // with Synchronize, then clicks OK. A dialog still up after 5 s is closed, so the test fails
    // instead of hanging.
    std::thread worker([&] {
        for (int i = 0; i < 500 && !IsWindowVisible(dialogWnd); ++i) Sleep(10);
        TThread::Synchronize(nullptr, [&] { syncRanModal = dialog->FormState().Contains(fsModal); });
        INPUT in[3] = {};
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        in[0].type = INPUT_MOUSE;
        in[0].mi.dx = LONG((okPoint.X * 65536LL + w / 2) / w);
        in[0].mi.dy = LONG((okPoint.Y * 65536LL + h / 2) / h);
        in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        in[1].type = INPUT_MOUSE;
        in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        in[2].type = INPUT_MOUSE;
        in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        for (INPUT &e : in) SendInput(1, &e, sizeof(INPUT));
        for (int i = 0; i < 500 && IsWindowVisible(dialogWnd); ++i) Sleep(10);
        if (IsWindowVisible(dialogWnd)) PostMessageW(dialogWnd, WM_CLOSE, 0, 0);
    });
    const int result = dialog->ShowModal();
    worker.join();
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(syncRanModal.load());
    EXPECT_EQ(dialog->Ok->Clicks, 1);
    EXPECT_FALSE(dialog->Visible());
    EXPECT_FALSE(dialog->FormState().Contains(fsModal));
    EXPECT_TRUE(IsWindowEnabled(Form->Handle()));   // the other window is enabled again
    dialog->Show();
    try {
        dialog->ShowModal();
        ADD_FAILURE() << "a visible form was shown modally";
    } catch (EInvalidOperation &e) {
        EXPECT_EQ(e.Message(), L"Cannot make a visible window modal");
    }
    dialog->Free();
}

struct TPreview {
    std::vector<WORD> Downs;
    std::vector<TMessage> ShortCuts;
    void KeyDown(TObject *, WORD &Key, TShiftState) { Downs.push_back(Key); }
    void KeyPress(TObject *, wchar_t &Key)
    {
        if (Key == L'x') Key = 0;   // the form takes it: the edit never sees it
    }
    std::vector<String> Focus;
    void Enter(TObject *Sender) { Focus.push_back(L"enter " + static_cast<TComponent *>(Sender)->Name()); }
    void Exit(TObject *Sender) { Focus.push_back(L"exit " + static_cast<TComponent *>(Sender)->Name()); }
    void ShortCut(TMessage &Msg, bool &Handled)
    {
        ShortCuts.push_back(Msg);
        Handled = Msg.WParam == 'K' && GetKeyState(VK_CONTROL) < 0;
    }
};

TEST_F(InputTest, KeyPreviewShortCutsAndFocusChangesGoThroughTheForm)
{
    TPreview preview;
    Form->SetKeyPreview(true);
    Form->OnKeyDown = MakeMethod(&preview, &TPreview::KeyDown);
    Form->OnKeyPress = MakeMethod(&preview, &TPreview::KeyPress);
    Form->OnShortCut = MakeMethod(&preview, &TPreview::ShortCut);
    TMessageRecorder ok(Form->Ok, [](UINT m) { return m == CM_FOCUSCHANGED; });
    TMessageRecorder edit(Form->Edit, [](UINT m) { return m == WM_KEYDOWN; });

    Form->Ok->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return Form->Ok->Focused(); }));
    ok.Clear();
    Form->Ok->SetName(L"Ok");
    Form->Edit->SetName(L"Edit");
    Form->Ok->OnExit = MakeMethod(&preview, &TPreview::Exit);
    Form->Edit->OnEnter = MakeMethod(&preview, &TPreview::Enter);
    Form->Edit->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return Form->Edit->Focused(); }));
    EXPECT_EQ(preview.Focus, (std::vector<String>{L"exit Ok", L"enter Edit"}));
    EXPECT_EQ(Screen->ActiveControl(), Form->Edit);
    EXPECT_EQ(Screen->FocusedForm(), Form);
    // Every control heard which one took the focus.
    const TMessage *changed = ok.Last(CM_FOCUSCHANGED);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->LParam, reinterpret_cast<LPARAM>(Form->Edit));

    ASSERT_TRUE(TInput().Key('X').Key('Y').Run());
    ASSERT_TRUE(WaitFor([&] { return Form->Edit->Text() == L"y"; }));
    EXPECT_EQ(preview.Downs, (std::vector<WORD>{'X', 'Y'}));   // the form saw the keys first
    EXPECT_EQ(edit.Count(WM_KEYDOWN), 2);

    // Ctrl+K is a shortcut of the form: it goes no further.
    edit.Clear();
    ASSERT_TRUE(TInput().Chord({VK_CONTROL, 'K'}).Run());
    ASSERT_TRUE(WaitFor([&] { return !preview.ShortCuts.empty() && preview.ShortCuts.back().WParam == 'K'; }));
    PumpFor(50);
    EXPECT_EQ(edit.Count(WM_KEYDOWN), 1);   // only the Ctrl key itself
    EXPECT_EQ(Form->Edit->Text(), L"y");
}

struct TEnterLeaveLog {
    std::vector<String> Events;
    void Enter(TObject *Sender) { Events.push_back(L"enter " + static_cast<TComponent *>(Sender)->ClassName()); }
    void Leave(TObject *Sender) { Events.push_back(L"leave " + static_cast<TComponent *>(Sender)->ClassName()); }
};

TEST_F(InputTest, MouseEnterAndLeaveReachWindowlessControls)
{
    TEnterLeaveLog log;
    Form->Solid->OnMouseEnter = MakeMethod(&log, &TEnterLeaveLog::Enter);
    Form->Solid->OnMouseLeave = MakeMethod(&log, &TEnterLeaveLog::Leave);
    TMessageRecorder panel(Form->Gradient, [](UINT m) { return m == CM_MOUSEENTER || m == CM_MOUSELEAVE; });

    // From the panel (wherever the mouse was before), then onto the control.
    ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(Form->Gradient, 5, 5)).Run());
    ASSERT_TRUE(WaitFor([&] { return Form->Gradient->MouseInClient() && !Form->Solid->MouseInClient(); }));
    log.Events.clear();
    panel.Clear();
    ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(Form->Solid)).Run());
    ASSERT_TRUE(WaitFor([&] { return Form->Solid->MouseInClient(); }));
    EXPECT_EQ(log.Events, (std::vector<String>{L"enter TSolidGraphic"}));
    // The parent heard of it with the control in lParam.
    const TMessage *seen = panel.Last(CM_MOUSEENTER);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->LParam, reinterpret_cast<LPARAM>(Form->Solid));

    ASSERT_TRUE(TInput().MoveTo(ScreenPointOf(Form->Gradient, 5, 5)).Run());
    ASSERT_TRUE(WaitFor([&] { return !Form->Solid->MouseInClient(); }));
    EXPECT_EQ(log.Events, (std::vector<String>{L"enter TSolidGraphic", L"leave TSolidGraphic"}));
    EXPECT_TRUE(Form->Gradient->MouseInClient());
    // Leaving the application's windows altogether ends the panel's "inside" too.
    ASSERT_TRUE(TInput().MoveTo(Form->Left() + Form->Width() + 40, Form->Top() + Form->Height() + 40).Run());
    EXPECT_TRUE(WaitFor([&] { return !Form->Gradient->MouseInClient(); }));
}

} // namespace
