// Mouse and keyboard on the skinned frame, sent by SendInput from a helper thread: hover, clicks
// on caption buttons, caption and border drags (the system's own move and size loops), double
// clicks, and the system menu by click, Alt+Space and a double click on the icon.
#include "SkinFormTestUtil.h"
#include <thread>

using namespace sf;
using namespace wintest;

namespace {

HWND VisibleMenu()
{
    HWND m = FindWindowW(L"#32768", nullptr);
    return m && IsWindowVisible(m) ? m : nullptr;
}

void SendKey(WORD Vk)
{
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = Vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

// Watches from its own thread for the popup menu (while this thread sits in the menu's loop),
// records where it opened, runs Then and closes it with Esc. Bounded: gives up after 5 s.
class TMenuWatcher {
public:
    explicit TMenuWatcher(std::function<void()> Then = {})
        : FThread([this, Then] {
              const DWORD start = GetTickCount();
              while (GetTickCount() - start < 5000) {
                  if (HWND m = VisibleMenu()) {
                      GetWindowRect(m, &Rect);
                      Seen = true;
                      if (Then) Then();
                      SendKey(VK_ESCAPE);
                      return;
                  }
                  Sleep(10);
              }
          })
    {
    }
    ~TMenuWatcher() { Join(); }
    void Join()
    {
        if (FThread.joinable()) FThread.join();
    }
    std::atomic<bool> Seen{false};
    RECT Rect{};

private:
    std::thread FThread;
};

INPUT MoveEvent(int X, int Y)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    in.mi.dx = LONG((X * 65536LL + w / 2) / w);
    in.mi.dy = LONG((Y * 65536LL + h / 2) / h);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return in;
}

INPUT ButtonEvent(DWORD Flags)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = Flags;
    return in;
}

// The rest of a drag, sent from its own thread once the system's move or size loop runs (a
// button-up sent before the loop captured the mouse would never end it). Bounded: 5 s.
class TSendInLoop {
public:
    TSendInLoop(TControl *Form, std::vector<INPUT> Events)
        : FRecorder(Form, [](UINT m) { return m == WM_ENTERSIZEMOVE; }),
          FThread([this, Events, tid = GetCurrentThreadId()] {
              const DWORD start = GetTickCount();
              while (!FEntered && GetTickCount() - start < 5000) Sleep(5);
              // The loop holds the capture only after WM_ENTERSIZEMOVE: a move sent earlier
              // reaches the window as a non-client move and is lost to the loop.
              GUITHREADINFO gti{};
              gti.cbSize = sizeof(gti);
              while (GetTickCount() - start < 5000 &&
                     !(GetGUIThreadInfo(tid, &gti) && (gti.flags & GUI_INMOVESIZE) && gti.hwndCapture))
                  Sleep(5);
              // At a hand's pace: moves sent back to back are merged.
              for (INPUT e : Events) {
                  Sleep(30);
                  SendInput(1, &e, sizeof(INPUT));
              }
          })
    {
        FRecorder.Before = [this](TMessage &) {
            FEntered = true;
            return false;
        };
    }
    ~TSendInLoop() { Join(); }
    void Join()
    {
        if (FThread.joinable()) FThread.join();
    }
    bool Entered() const { return FEntered; }

private:
    std::atomic<bool> FEntered{false};
    wintest::TMessageRecorder FRecorder;
    std::thread FThread;
};

class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseFixtureSkin();
        Form.reset(NewForm(TRect(200, 150, 600, 450)));
        ShowActive(Form.get());
        H = Form->Handle();
        ASSERT_TRUE(Form->IsNCSkinned());
    }
    void TearDown() override
    {
        TInput().MoveTo(1100, 900).Run();
        Form.reset();
        Pump();
    }
    TPoint At(int X, int Y) const { return AtWindow(H, X, Y); }
    TPoint AtCentre(const TRect &R) const { return At(Centre(R).X, Centre(R).Y); }
    TOwned<TTestForm> Form;
    HWND H = nullptr;
};

} // namespace

TEST_F(InputTest, HoverMakesAButtonHotAndLeavingMakesItNormal)
{
    ASSERT_TRUE(TInput().MoveTo(AtCentre(CloseRect(400))).Run());
    EXPECT_TRUE(WaitFor([&] { return Form->CloseButton()->Hot(); }));
    EXPECT_TRUE(WaitForPixel(H, Centre(CloseRect(400)).X, Centre(CloseRect(400)).Y, kClose.Hot));
    EXPECT_FALSE(Form->MinButton()->Hot());
    ASSERT_TRUE(TInput().MoveTo(AtCentre(MinRect(400))).Run());
    EXPECT_TRUE(WaitFor([&] { return Form->MinButton()->Hot() && !Form->CloseButton()->Hot(); }));
    EXPECT_TRUE(WaitForPixel(H, Centre(MinRect(400)).X, Centre(MinRect(400)).Y, kMin.Hot));
    EXPECT_EQ(WindowPixel(H, Centre(CloseRect(400)).X, Centre(CloseRect(400)).Y), kClose.Normal);
    // Into the client area: the non-client leave clears it (Wine sends it a little late).
    ASSERT_TRUE(TInput().MoveTo(At(200, 150)).Run());
    EXPECT_TRUE(WaitFor([&] { return !Form->MinButton()->Hot(); }));
    EXPECT_TRUE(WaitForPixel(H, Centre(MinRect(400)).X, Centre(MinRect(400)).Y, kMin.Normal));
}

TEST_F(InputTest, ClickOnCloseClosesWithOneSysCommand)
{
    TMessageRecorder rec(Form.get(), [](UINT m) { return m == WM_SYSCOMMAND; });
    ASSERT_TRUE(TInput().MoveTo(AtCentre(CloseRect(400))).LeftDown().Run());
    EXPECT_TRUE(WaitFor([&] { return Form->CloseButton()->Pressed(); }));
    EXPECT_TRUE(WaitForPixel(H, Centre(CloseRect(400)).X, Centre(CloseRect(400)).Y, kClose.Pressed));
    ASSERT_TRUE(TInput().LeftUp().Run());
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(H); }));
    EXPECT_FALSE(Form->Visible());
    EXPECT_EQ(rec.Count(WM_SYSCOMMAND), 1);
    ASSERT_NE(rec.Last(WM_SYSCOMMAND), nullptr);
    EXPECT_EQ(rec.Last(WM_SYSCOMMAND)->WParam, WPARAM(SC_CLOSE));
    EXPECT_FALSE(Form->CloseButton()->Pressed());
}

TEST_F(InputTest, DownOnOneButtonAndUpOnAnotherDoesNothing)
{
    TMessageRecorder rec(Form.get(), [](UINT m) { return m == WM_SYSCOMMAND; });
    ASSERT_TRUE(TInput().MoveTo(AtCentre(MinRect(400))).LeftDown().Pause(60).MoveTo(AtCentre(CloseRect(400))).Pause(60).LeftUp().Run());
    PumpFor(200);
    EXPECT_TRUE(IsWindowVisible(H));
    EXPECT_FALSE(IsIconic(H));
    EXPECT_EQ(rec.Count(WM_SYSCOMMAND), 0);
    for (TCaptionButton *b : {Form->MinButton(), Form->CloseButton(), Form->MaxButton()}) EXPECT_FALSE(b->Pressed());
    // A whole click on minimize minimizes (away from the last press: no double click).
    ASSERT_TRUE(TInput().Click(AtCentre(MinRect(400)).X + 6, AtCentre(MinRect(400)).Y + 6).Run());
    EXPECT_TRUE(WaitFor([&] { return IsIconic(H) != FALSE; }));
    EXPECT_EQ(rec.Count(WM_SYSCOMMAND), 1);
    EXPECT_FALSE(Form->IsNCSkinned());   // minimized: the system's handling
    ShowWindow(H, SW_RESTORE);
    EXPECT_TRUE(WaitFor([&] { return Form->IsNCSkinned(); }));
}

TEST_F(InputTest, CaptionDragMovesTheWindowByTheMouseDelta)
{
    const TRect before = WindowRectOf(H);
    const TPoint p = At(150, 14);
    TSendInLoop rest(Form.get(), {MoveEvent(p.X + 20, p.Y + 10), MoveEvent(p.X + 60, p.Y + 40), ButtonEvent(MOUSEEVENTF_LEFTUP)});
    ASSERT_TRUE(TInput().MoveTo(p).LeftDown().Run());
    rest.Join();
    EXPECT_TRUE(rest.Entered());
    EXPECT_TRUE(WaitFor([&] { return WindowRectOf(H).Left == before.Left + 60; }));
    const TRect after = WindowRectOf(H);
    EXPECT_EQ(after.Top, before.Top + 40);
    EXPECT_EQ(after.Width(), before.Width());
    EXPECT_EQ(Form->Left(), after.Left);
    EXPECT_EQ(WindowPixel(H, 1, 150), kActive);
}

TEST_F(InputTest, CaptionDoubleClickMaximizesAndRestores)
{
    const TRect before = WindowRectOf(H);
    {
        // The first press starts the system's move loop; the double click arrives after it.
        TSendInLoop rest(Form.get(), {ButtonEvent(MOUSEEVENTF_LEFTUP), ButtonEvent(MOUSEEVENTF_LEFTDOWN),
                                      ButtonEvent(MOUSEEVENTF_LEFTUP)});
        ASSERT_TRUE(TInput().MoveTo(At(150, 14)).LeftDown().Run());
        rest.Join();
    }
    EXPECT_TRUE(WaitFor([&] { return IsZoomed(H) != FALSE; }));
    EXPECT_TRUE(Form->RestoreButton()->Visible());
    const TRect max = WindowRectOf(H);
    ASSERT_TRUE(TInput().Click(max.Left + 300, max.Top + 14).Click(max.Left + 300, max.Top + 14).Run());
    EXPECT_TRUE(WaitFor([&] { return !IsZoomed(H); }));
    EXPECT_EQ(WindowRectOf(H), before);
    EXPECT_TRUE(Form->MaxButton()->Visible());
}

TEST_F(InputTest, RightBorderDragWidensAndTheWindowStaysVisible)
{
    const TRect before = WindowRectOf(H);
    const TPoint p = At(398, 150);
    EXPECT_EQ(SendMessageW(H, WM_NCHITTEST, 0, PointToLParam(p.X, p.Y)), HTRIGHT);
    TSendInLoop rest(Form.get(), {MoveEvent(p.X + 30, p.Y), MoveEvent(p.X + 60, p.Y), ButtonEvent(MOUSEEVENTF_LEFTUP)});
    ASSERT_TRUE(TInput().MoveTo(p).LeftDown().Run());
    rest.Join();
    EXPECT_TRUE(rest.Entered());
    EXPECT_TRUE(WaitFor([&] { return WindowRectOf(H).Width() == before.Width() + 60; }));

    EXPECT_EQ(WindowRectOf(H).Height(), before.Height());
    EXPECT_TRUE(GetWindowLongW(H, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(Form->RedrawLocked());
    // The buttons follow the new width.
    EXPECT_TRUE(WaitForPixel(H, Centre(CloseRect(460)).X, Centre(CloseRect(460)).Y, kClose.Normal));
    EXPECT_EQ(WindowPixel(H, 457, 150), kActive);
}

TEST_F(InputTest, AltSpaceOpensTheSystemMenuAtTheIconPoint)
{
    TMenuWatcher watcher;
    ASSERT_TRUE(TInput().Chord({VK_MENU, VK_SPACE}).Run());
    watcher.Join();
    ASSERT_TRUE(watcher.Seen);
    const TPoint expected = At(TBaseForm::SystemMenuX, TBaseForm::SystemMenuY);
    EXPECT_EQ(watcher.Rect.left, expected.X);
    EXPECT_EQ(watcher.Rect.top, expected.Y);
    EXPECT_TRUE(WaitFor([] { return VisibleMenu() == nullptr; }));
    EXPECT_TRUE(IsWindowVisible(H));
    // Alt with any other key does nothing.
    ASSERT_TRUE(TInput().Chord({VK_MENU, 'X'}).Run());
    PumpFor(300);
    EXPECT_EQ(VisibleMenu(), nullptr);
    EXPECT_TRUE(IsWindowVisible(H));
}

TEST_F(InputTest, IconClickOpensTheMenuAndDoubleClickCloses)
{
    // A click opens the menu at (12, 26); closing it late (after the double-click time) keeps the form.
    {
        TFakeClock clock;
        TMenuWatcher watcher([] { TFakeClock::Now += GetDoubleClickTime() + 100; });
        ASSERT_TRUE(TInput().Click(AtCentre(IconRect())).Run());
        watcher.Join();
        ASSERT_TRUE(watcher.Seen);
        const TPoint expected = At(TBaseForm::SystemMenuX, TBaseForm::SystemMenuY);
        EXPECT_EQ(watcher.Rect.left, expected.X);
        EXPECT_EQ(watcher.Rect.top, expected.Y);
        EXPECT_TRUE(WaitFor([] { return VisibleMenu() == nullptr; }));
        PumpFor(200);
        EXPECT_TRUE(IsWindowVisible(H));
        EXPECT_FALSE(Form->SystemMenuOpen());
    }
    // Two quick clicks on the icon close the form.
    ASSERT_TRUE(TInput().Click(AtCentre(IconRect())).Click(AtCentre(IconRect())).Run());
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(H); }));
    EXPECT_FALSE(Form->SystemMenuOpen());
    EXPECT_EQ(VisibleMenu(), nullptr);
}
