// Messages between windows and objects: notification reflection, replaceable window procedures,
// window re-creation, and foreign windows subclassed through the controls' window procedure.
#include <gtest/gtest.h>
#include "DemoForm.h"
#include <commctrl.h>

using namespace wintest;
using demo::TDemoForm;

namespace {

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override { Form = CreateNew<TDemoForm>(nullptr); }
    void TearDown() override
    {
        Application->OnException = nullptr;
        if (Form) Form->Free();
        Pump();
    }
    TDemoForm *Form = nullptr;
};

TEST_F(MessageTest, ChildNotificationsComeBackToTheChildAsCNMessages)
{
    ASSERT_TRUE(demo::ShowAndSettle(Form));
    TMessageRecorder edit(Form->Edit, [](UINT m) { return m >= CN_BASE && m < CN_BASE + 0x400; });
    // EN_CHANGE arrives at the form as WM_COMMAND from the edit's window.
    SendMessageW(Form->Edit->Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"typed"));
    const TMessage *command = edit.Last(CN_COMMAND);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(HIWORD(command->WParam), EN_CHANGE);
    EXPECT_EQ(reinterpret_cast<HWND>(command->LParam), Form->Edit->Handle());
    // Painting the edit asks its parent for colours: the answer comes from the edit itself.
    edit.Clear();
    RedrawWindow(Form->Edit->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_TRUE(edit.Has(CN_CTLCOLOREDIT));
    // WM_NOTIFY is found by the sender's window in the header.
    NMHDR hdr{Form->Edit->Handle(), 0, NM_CLICK};
    SendMessageW(Form->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr));
    const TMessage *notify = edit.Last(CN_NOTIFY);
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(reinterpret_cast<NMHDR *>(notify->LParam)->code, UINT(NM_CLICK));
    EXPECT_EQ(Form->Edit->Text(), L"typed");
}

TEST_F(MessageTest, ReplacedWindowProcsComeBackOnlyWhenStillInPlace)
{
    const TWndMethod original = Form->Pattern->WindowProc;
    {
        TMessageRecorder a(Form->Pattern);
        TMessageRecorder b(Form->Pattern);
        EXPECT_EQ(a.Saved(), original);
        EXPECT_NE(b.Saved(), original);   // b replaced a's procedure
        Form->Pattern->Perform(WM_USER + 7, 1, 2);
        EXPECT_EQ(a.Count(WM_USER + 7), 1);
        EXPECT_EQ(b.Count(WM_USER + 7), 1);
        // Leaving out of order: the older one sees it is no longer in place and leaves the chain alone.
        const TWndMethod top = Form->Pattern->WindowProc;
        a.Restore();
        EXPECT_EQ(Form->Pattern->WindowProc, top);
        b.Restore();
        EXPECT_EQ(Form->Pattern->WindowProc, b.Saved());
        Form->Pattern->WindowProc = original;
    }
    {
        TMessageRecorder a(Form->Pattern);
        {
            TMessageRecorder b(Form->Pattern);
        }
        Form->Pattern->Perform(WM_USER + 8);
        EXPECT_EQ(a.Count(WM_USER + 8), 1);   // b gave the procedure back to a
    }
    EXPECT_EQ(Form->Pattern->WindowProc, original);
}

TEST_F(MessageTest, RecreateWndKeepsChildrenTextAndZOrder)
{
    ASSERT_TRUE(demo::ShowAndSettle(Form));
    Form->Edit->SetText(L"kept");
    const HWND oldPanel = Form->Gradient->Handle(), oldChild = Form->Child->Handle();
    TMessageRecorder rec(Form->Gradient, [](UINT m) { return m == WM_NCDESTROY || m == WM_CREATE; });
    Form->Gradient->RecreateWnd();
    Form->Edit->RecreateWnd();
    Pump();
    EXPECT_EQ(rec.Count(WM_NCDESTROY), 1);
    EXPECT_EQ(rec.Count(WM_CREATE), 1);
    ASSERT_TRUE(Form->Gradient->HandleAllocated());
    EXPECT_NE(Form->Gradient->WindowHandle(), oldPanel);
    EXPECT_FALSE(IsWindow(oldPanel));
    EXPECT_FALSE(IsWindow(oldChild));
    // The children come back in the new window, shown, with their objects unchanged.
    ASSERT_TRUE(Form->Child->HandleAllocated());
    EXPECT_EQ(GetParent(Form->Child->WindowHandle()), Form->Gradient->WindowHandle());
    EXPECT_TRUE(IsWindowVisible(Form->Child->WindowHandle()));
    EXPECT_EQ(Form->Gradient->ControlCount(), 2);
    EXPECT_EQ(Form->Solid->Parent(), Form->Gradient);
    EXPECT_EQ(FindControl(Form->Child->WindowHandle()), Form->Child);
    EXPECT_EQ(Form->Edit->Text(), L"kept");
    // Windows keep their order: the panel still lies above the pattern control made before it.
    EXPECT_EQ(Form->Gradient->Parent()->Controls(Form->Gradient->Parent()->ControlCount() - 1), Form->Go);
    HWND w = GetWindow(Form->Handle(), GW_CHILD);
    std::vector<HWND> order;
    for (; w; w = GetWindow(w, GW_HWNDNEXT)) order.push_back(w);
    // GetWindow lists top first: Go, Ok, Edit, Gradient, Pattern.
    const std::vector<HWND> expected{Form->Go->Handle(), Form->Ok->Handle(), Form->Edit->Handle(),
                                     Form->Gradient->Handle(), Form->Pattern->Handle()};
    EXPECT_EQ(order, expected);
}

// A window of a class that is not ours.
LRESULT CALLBACK ForeignProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_USER + 1) return 41;
    return DefWindowProcW(w, m, wp, lp);
}

struct TSubclassUser {
    TWindowSubclass Sub;
    std::vector<UINT> Seen;
    bool Raise = false;
    void Proc(TMessage &m)
    {
        Seen.push_back(m.Msg);
        if (m.Msg == WM_USER + 2) {
            m.Result = 7;
            return;
        }
        if (m.Msg == WM_USER + 3 && Raise) throw Exception(L"raised in a subclass");
        Sub.DefaultHandler(m);
        if (m.Msg == WM_USER + 1) m.Result += 1;
    }
};

struct TExceptionLog {
    std::vector<String> Messages;
    void Handler(TObject *, Exception &E) { Messages.push_back(E.Message()); }
};

TEST_F(MessageTest, ForeignWindowsAreSubclassedThroughAPropertyAndGiveBackTheirProcedure)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ForeignProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ForeignTestWindow";
    RegisterClassW(&wc);
    HWND foreign = CreateWindowExW(0, L"ForeignTestWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   wc.hInstance, nullptr);
    ASSERT_NE(foreign, nullptr);
    auto *user = new TSubclassUser;
    ASSERT_TRUE(user->Sub.Attach(foreign, MakeMethod(user, &TSubclassUser::Proc)));
    EXPECT_FALSE(TWindowSubclass().Attach(foreign, MakeMethod(user, &TSubclassUser::Proc)));   // once per window
    EXPECT_FALSE(TWindowSubclass().Attach(Form->Handle(), MakeMethod(user, &TSubclassUser::Proc)));   // ours
    EXPECT_EQ(SendMessageW(foreign, WM_USER + 1, 0, 0), 42);   // original answer, adjusted
    EXPECT_EQ(SendMessageW(foreign, WM_USER + 2, 0, 0), 7);
    EXPECT_EQ(FindControl(foreign), nullptr);

    TExceptionLog log;
    Application->OnException = MakeMethod(&log, &TExceptionLog::Handler);
    user->Raise = true;
    SendMessageW(foreign, WM_USER + 3, 0, 0);
    ASSERT_EQ(log.Messages.size(), 1u);
    EXPECT_EQ(log.Messages[0], L"raised in a subclass");

    user->Sub.Detach();
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(foreign, GWLP_WNDPROC)), &ForeignProc);
    EXPECT_EQ(GetPropW(foreign, L"VclWindowSubclass"), nullptr);
    user->Seen.clear();
    EXPECT_EQ(SendMessageW(foreign, WM_USER + 1, 0, 0), 41);
    EXPECT_TRUE(user->Seen.empty());

    // A window that dies while subclassed takes the link with it.
    ASSERT_TRUE(user->Sub.Attach(foreign, MakeMethod(user, &TSubclassUser::Proc)));
    DestroyWindow(foreign);
    EXPECT_FALSE(user->Sub.Attached());
    EXPECT_EQ(user->Seen.back(), UINT(WM_NCDESTROY));
    delete user;
}

} // namespace
