/*
 * Implements the window-test harness: waiting by pumping the application's own loop, bounding
 * modal loops with thread timers, scripting input from a helper thread, capturing pixels through
 * 32-bit DIB sections, composing contact sheets into PNGs, and hooking a control's WindowProc and
 * the message-box hook. Most waiting funnels through Pump: WaitFor repeats it until a predicate
 * holds, and TInput::Run and WaitForShot wait through WaitFor. Modal guards rely on the running
 * loop to dispatch their timers, and they share a thread-local list that the timer callback
 * searches by id. Every capture ends in CaptureDC, which copies into a TDib whose Shot strips the
 * high byte.
 */
#include "WinTest.h"
#include "Forms.h"
#include "Seams.h"
#include "Threads.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <objidl.h>
#include <gdiplus.h>

namespace wintest {

// ---- Waiting --------------------------------------------------------------------------------------

void Pump()
{
    // The application's own loop: key routing, hints and synchronised calls as in the program,
    // and the idle step that tracks the mouse.
    Application->ProcessMessages();
    Application->DoMouseIdle();
}

bool WaitFor(const std::function<bool()> &Done, unsigned TimeoutMs)
{
    // Absolute deadline; GetTickCount64 does not wrap, so the subtraction below cannot go negative
    // while now < end.
    const ULONGLONG end = GetTickCount64() + TimeoutMs;
    for (;;) {
        Pump();
        if (Done()) return true;
        const ULONGLONG now = GetTickCount64();
        // After the deadline Done() is asked once more, so a state reached during the last pump
        // still counts as success.
        if (now >= end) return Done();
        // Wake on any message or synchronised call; look again at least every 10 ms for states
        // that change without a message (a window's pixels, a thread's flag).
        HANDLE sync = SyncEvent();
        // Sleeps at most the time left, capped at 10 ms: with 3 ms left it waits 3 ms, then the
        // next pass sees now >= end.
        MsgWaitForMultipleObjects(1, &sync, FALSE, DWORD(std::min<ULONGLONG>(end - now, 10)), QS_ALLINPUT);
    }
}

void PumpFor(unsigned Ms)
{
    // The predicate is never true, so this always pumps for the full Ms and returns only on the
    // deadline.
    WaitFor([] { return false; }, Ms);
}

// ---- Modal loops ----------------------------------------------------------------------------------

namespace {
// The guards of this thread, found again by their timer's id.
thread_local std::vector<TModalGuard *> Guards;
} // namespace

TModalGuard::TModalGuard(unsigned TimeoutMs, std::function<void()> End, std::function<bool()> Step)
    : FDeadline(GetTickCount64() + TimeoutMs), FEnd(std::move(End)), FStep(std::move(Step))
{
    // With no Step there is nothing to run, so the step counts as done from the start.
    FStepDone = !FStep;
    // A thread timer (null window) gets a system-chosen id and carries no user data. The guard is
    // therefore registered in Guards, and Tick finds it by that id.
    FTimer = SetTimer(nullptr, 0, 10, &TModalGuard::Tick);
    Guards.push_back(this);
}

TModalGuard::~TModalGuard()
{
    // The timer is killed before the guard leaves the list, so no tick can reach a destroyed
    // guard.
    if (FTimer) KillTimer(nullptr, FTimer);
    Guards.erase(std::remove(Guards.begin(), Guards.end(), this), Guards.end());
}

void CALLBACK TModalGuard::Tick(HWND, UINT, UINT_PTR Id, DWORD)
{
    auto it = std::find_if(Guards.begin(), Guards.end(), [Id](TModalGuard *g) { return g->FTimer == Id; });
    // A tick whose id matches no live guard is ignored.
    if (it == Guards.end()) return;
    TModalGuard *g = *it;
    // Once past the deadline, End runs on every tick, not just once, until the loop that
    // dispatches the timer ends. The step is never run again.
    if (GetTickCount64() >= g->FDeadline) {
        g->FTimedOut = true;
        if (g->FEnd) g->FEnd();
        return;
    }
    if (!g->FStepDone) {
        // A step that pumps may meet this timer again: it is not run inside itself.
        g->FStepDone = true;
        // A false answer runs the step again on the next tick; true stops it for good.
        g->FStepDone = g->FStep();
    }
}

int ShowModalFor(TCustomForm *Form, unsigned TimeoutMs)
{
    TModalGuard guard(TimeoutMs, [Form] {
        // ModalResult is set only while the form is still in its modal loop, so a tick that
        // arrives after ShowModal has returned has no effect.
        if (Form->FormState().Contains(fsModal)) Form->SetModalResult(kModalTimedOut);
    });
    const int result = Form->ShowModal();
    // A timeout wins over whatever ShowModal returned, so a loop ended by the guard always reports
    // kModalTimedOut.
    return guard.TimedOut() ? kModalTimedOut : result;
}

HWND VisibleMenuWindow()
{
    struct TFind {
        HWND Found = nullptr;
        static BOOL CALLBACK Each(HWND Wnd, LPARAM Data)
        {
            auto *f = reinterpret_cast<TFind *>(Data);
            DWORD pid = 0;
            GetWindowThreadProcessId(Wnd, &pid);
            wchar_t cls[16] = {};
            // Only windows of this process qualify. The class name is compared exactly, and the
            // 16-character buffer holds it with its terminator.
            if (pid == GetCurrentProcessId() && IsWindowVisible(Wnd) && GetClassNameW(Wnd, cls, 16) &&
                lstrcmpW(cls, L"#32768") == 0) {
                f->Found = Wnd;
                // FALSE stops EnumWindows at the first visible match, so with two menus shown only
                // one is returned.
                return FALSE;
            }
            return TRUE;
        }
    } find;
    EnumWindows(&TFind::Each, reinterpret_cast<LPARAM>(&find));
    return find.Found;
}

// ---- Input ----------------------------------------------------------------------------------------

TInput &TInput::MoveTo(int X, int Y)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    // Absolute coordinates run 0..65535 over the primary screen.
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    // 64-bit arithmetic keeps X * 65536 from overflowing int, and adding w / 2 rounds to nearest.
    // For example, with w = 1024 and X = 512 the value is (33554432 + 512) / 1024 = 32768.
    in.mi.dx = LONG((X * 65536LL + w / 2) / w);
    in.mi.dy = LONG((Y * 65536LL + h / 2) / h);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    FEvents.push_back(in);
    return *this;
}

namespace {
INPUT MouseButton(DWORD flags)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    return in;
}
INPUT KeyEvent(WORD vk, bool up)
{
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    // The scan code is filled in from the virtual key, so receivers that read scan codes see a
    // matching one.
    in.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    switch (vk) {
    // These navigation keys get the extended flag so the system takes them as the dedicated keys,
    // not their numeric-keypad twins.
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_HOME: case VK_END:
    case VK_PRIOR: case VK_NEXT: case VK_INSERT: case VK_DELETE:
        in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
        break;
    }
    return in;
}
} // namespace

TInput &TInput::LeftDown() { FEvents.push_back(MouseButton(MOUSEEVENTF_LEFTDOWN)); return *this; }
TInput &TInput::LeftUp() { FEvents.push_back(MouseButton(MOUSEEVENTF_LEFTUP)); return *this; }
TInput &TInput::RightDown() { FEvents.push_back(MouseButton(MOUSEEVENTF_RIGHTDOWN)); return *this; }
TInput &TInput::RightUp() { FEvents.push_back(MouseButton(MOUSEEVENTF_RIGHTUP)); return *this; }
TInput &TInput::KeyDown(WORD Vk) { FEvents.push_back(KeyEvent(Vk, false)); return *this; }
TInput &TInput::KeyUp(WORD Vk) { FEvents.push_back(KeyEvent(Vk, true)); return *this; }

TInput &TInput::Chord(std::initializer_list<WORD> Keys)
{
    for (WORD k : Keys) KeyDown(k);
    // Release runs in reverse: {VK_CONTROL, VK_SHIFT, 'S'} sends Ctrl, Shift and S down, then S,
    // Shift and Ctrl up.
    for (auto it = std::rbegin(Keys); it != std::rend(Keys); ++it) KeyUp(*it);
    return *this;
}

TInput &TInput::Pause(unsigned Ms)
{
    // The pause is keyed to the index of the next event added. A pause added after the last event
    // matches no index that Run reaches, so it is never waited.
    FPauses.emplace_back(FEvents.size(), Ms);
    return *this;
}

bool TInput::Run(unsigned TimeoutMs)
{
    std::atomic<bool> finished{false};
    std::atomic<UINT> sent{0};
    // The helper thread works on copies, and Run clears the script itself afterwards.
    std::vector<INPUT> events = FEvents;
    const std::vector<std::pair<size_t, unsigned>> pauses = FPauses;
    std::thread sender([&] {
        UINT n = 0;
        // One event at a time keeps the order of moves and clicks as the system sees it.
        for (size_t i = 0; i < events.size(); ++i) {
            // Several pauses at the same index each sleep, so their times add up.
            for (const auto &p : pauses)
                if (p.first == i) Sleep(p.second);
            // SendInput returns how many events it inserted (0 or 1 here); the total is checked
            // against the script length at the end.
            n += SendInput(1, &events[i], sizeof(INPUT));
        }
        // sent is stored before finished, so once the wait sees finished the count is complete.
        sent = n;
        finished = true;
    });
    // This thread keeps pumping while input is sent, so a modal loop or menu the input opens keeps
    // running and can receive the later events.
    const bool ok = WaitFor([&] { return finished.load(); }, TimeoutMs);
    // The join happens even after a timeout, because the thread still references the locals of
    // this frame.
    sender.join();
    FEvents.clear();
    FPauses.clear();
    // One last pump lets the final event be handled before the caller checks the result.
    Pump();
    return ok && sent == events.size();
}

TPoint ScreenPointOf(TControl *Control, int X, int Y)
{
    // A negative coordinate means the centre; a control 101 pixels wide gets X = 50.
    if (X < 0) X = Control->Width() / 2;
    if (Y < 0) Y = Control->Height() / 2;
    return Control->ClientToScreen(TPoint(X, Y));
}

// ---- Pixels ---------------------------------------------------------------------------------------

TDib::TDib(int AWidth, int AHeight) : Width(AWidth), Height(AHeight)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = Width;
    // A negative height makes the DIB top-down, so Bits[y * Width + x] is row y from the top,
    // matching TShot.
    bi.bmiHeader.biHeight = -Height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    FBitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    Bits = static_cast<uint32_t *>(bits);
    DC = CreateCompatibleDC(nullptr);
    // The previous bitmap is kept so the destructor can put it back before deleting the DC and the
    // bitmap.
    FOld = SelectObject(DC, FBitmap);
}

TDib::~TDib()
{
    SelectObject(DC, FOld);
    DeleteDC(DC);
    DeleteObject(FBitmap);
}

TShot TDib::Shot() const
{
    // GDI may batch drawing calls; flushing makes them land in Bits before the pixels are read.
    GdiFlush();
    TShot shot;
    shot.Width = Width;
    shot.Height = Height;
    // If the DIB section could not be created, the shot keeps its size but has no pixels, so
    // Empty() is true.
    if (!Bits) return shot;
    shot.Pixels.assign(Bits, Bits + size_t(Width) * Height);
    // The high byte of a 32-bit DIB is not colour, so it is cleared to give plain 0x00RRGGBB
    // values for comparisons.
    for (uint32_t &px : shot.Pixels) px &= 0x00FFFFFF;
    return shot;
}

TShot CaptureDC(HDC DC, const TRect &Rect)
{
    // An empty rectangle gives a default TShot with zero size and no pixels.
    if (Rect.IsEmpty()) return TShot();
    TDib dib(Rect.Width(), Rect.Height());
    // Copies the rectangle from the source DC to the DIB's origin, so the shot's (0,0) is Rect's
    // top-left.
    BitBlt(dib.DC, 0, 0, dib.Width, dib.Height, DC, Rect.Left, Rect.Top, SRCCOPY);
    return dib.Shot();
}

TShot CaptureScreen(const TRect &ScreenRect)
{
    HDC screen = GetDC(nullptr);
    TShot shot = CaptureDC(screen, ScreenRect);
    ReleaseDC(nullptr, screen);
    return shot;
}

TShot CaptureClient(HWND Wnd)
{
    RECT r;
    GetClientRect(Wnd, &r);
    // A RECT is two POINTs, so both corners map from client to screen coordinates in one call.
    MapWindowPoints(Wnd, nullptr, reinterpret_cast<POINT *>(&r), 2);
    return CaptureScreen(r);
}

TShot CapturePrintWindow(HWND Wnd, bool Client)
{
    RECT r;
    if (Client)
        GetClientRect(Wnd, &r);
    else {
        GetWindowRect(Wnd, &r);
        // Moves the window rectangle to the origin, so right and bottom become the window's width
        // and height.
        OffsetRect(&r, -r.left, -r.top);
    }
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    // The bitmap is made compatible with the screen DC. A new memory DC's own default bitmap is
    // 1x1 monochrome and would lose the colours.
    HBITMAP bmp = CreateCompatibleBitmap(screen, r.right, r.bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    PrintWindow(Wnd, mem, Client ? PW_CLIENTONLY : 0);
    TShot shot = CaptureDC(mem, TRect(0, 0, r.right, r.bottom));
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    return shot;
}

uint32_t ScreenPixel(int X, int Y)
{
    TShot s = CaptureScreen(TRect(X, Y, X + 1, Y + 1));
    // A failed capture returns 0, which is the same value as black.
    return s.Empty() ? 0 : s.Pixels[0];
}

TShot WaitForShot(const std::function<TShot()> &Capture, const std::function<bool(const TShot &)> &Ready,
                  unsigned TimeoutMs)
{
    TShot shot;
    // WaitFor asks the predicate at least once, and once more at the deadline. shot therefore
    // always holds the latest capture, even after a timeout.
    WaitFor([&] {
        shot = Capture();
        return Ready(shot);
    }, TimeoutMs);
    return shot;
}

int ColorDistance(uint32_t A, uint32_t B)
{
    int d = 0;
    // Takes the largest per-channel difference, not a sum. For 0x102030 and 0x122A30 the channels
    // differ by 0, 10 and 2, so the result is 10.
    for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF)));
    return d;
}

int GdiObjectCount(DWORD ObjectType)
{
    // A handle's high word may be left 0: the system then matches the entry of that index.
    int n = 0;
    // Probes every 16-bit index as a handle with a zero high word. The count covers the whole
    // process, not only objects the test made.
    for (uintptr_t i = 1; i <= 0xFFFF; ++i) {
        const DWORD t = GetObjectType(reinterpret_cast<HGDIOBJ>(i));
        // GetObjectType returns 0 for an index with no live object. With ObjectType 0, any kind is
        // counted.
        if (t && (!ObjectType || t == ObjectType)) ++n;
    }
    return n;
}

// ---- PNG and contact sheets -----------------------------------------------------------------------

bool WritePng(const String &FileName, const TShot &Shot)
{
    if (Shot.Empty()) return false;
    using namespace Gdiplus;
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    // GDI+ is started and shut down on each call, so no caller has to hold a GDI+ session open.
    if (GdiplusStartup(&token, &input, nullptr) != Ok) return false;
    bool ok = false;
    std::vector<uint32_t> argb(Shot.Pixels.size());
    // GDI+ reads the buffer as ARGB, so an opaque alpha is set; a 0 alpha would save the picture
    // as fully transparent.
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | Shot.Pixels[i];
    GpBitmap *bitmap = nullptr;
    // The stride is Width * 4 bytes, so rows are packed with no padding, as in TShot.
    if (DllExports::GdipCreateBitmapFromScan0(Shot.Width, Shot.Height, Shot.Width * 4, PixelFormat32bppARGB,
                                              reinterpret_cast<BYTE *>(argb.data()), &bitmap) == Ok) {
        static const CLSID pngEncoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
        ok = DllExports::GdipSaveImageToFile(bitmap, FileName.c_str(), &pngEncoder, nullptr) == Ok;
        DllExports::GdipDisposeImage(bitmap);
    }
    GdiplusShutdown(token);
    return ok;
}

void TContactSheet::Add(const TShot &Shot, const String &Label) { FCells.push_back({Shot, Label}); }

bool TContactSheet::Save(const String &FileName) const
{
    if (FCells.empty()) return false;
    const int labelHeight = 16;
    int cellW = 0, cellH = 0;
    for (const TCell &c : FCells) {
        // Every cell is as wide as the widest shot and at least 120 pixels wide, which leaves room
        // for labels over narrow shots.
        cellW = std::max(cellW, std::max(c.Shot.Width, 120));
        cellH = std::max(cellH, c.Shot.Height);
    }
    // Columns are capped at the cell count. With 5 cells and 4 columns there are 4 columns and 2
    // rows; with 2 cells there are 2 columns and 1 row.
    const int cols = std::min<int>(FColumns, (int)FCells.size());
    const int rows = ((int)FCells.size() + cols - 1) / cols;
    const int width = FGap + cols * (cellW + FGap);
    // With 120-pixel cells, a gap of 8 and 4 columns, the width is 8 + 4 * 128 = 520.
    const int height = FGap + rows * (cellH + labelHeight + FGap);
    TDib dib(width, height);
    if (!dib.Bits) return false;
    // A light grey background fills every area that no shot covers.
    std::fill(dib.Bits, dib.Bits + size_t(width) * height, 0x00D0D0D0u);
    // Labels are drawn with GDI, the pictures copied in beside them.
    HGDIOBJ oldFont = SelectObject(dib.DC, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dib.DC, TRANSPARENT);
    for (size_t i = 0; i < FCells.size(); ++i) {
        const int col = int(i) % cols, row = int(i) / cols;
        const int x0 = FGap + col * (cellW + FGap), y0 = FGap + row * (cellH + labelHeight + FGap);
        RECT lr{x0, y0, x0 + cellW, y0 + labelHeight};
        DrawTextW(dib.DC, FCells[i].Label.c_str(), -1, &lr, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    SelectObject(dib.DC, oldFont);
    // The text must reach Bits before the pixels are written directly, or batched GDI output could
    // land later on top of them.
    GdiFlush();
    for (size_t i = 0; i < FCells.size(); ++i) {
        const int col = int(i) % cols, row = int(i) / cols;
        const int x0 = FGap + col * (cellW + FGap), y0 = FGap + row * (cellH + labelHeight + FGap) + labelHeight;
        const TShot &s = FCells[i].Shot;
        for (int y = 0; y < s.Height; ++y)
            for (int x = 0; x < s.Width; ++x) dib.Bits[size_t(y0 + y) * width + x0 + x] = s.At(x, y);
    }
    // Taking the shot clears the high bytes again, including those GDI wrote while drawing the
    // text.
    const TShot sheet = dib.Shot();
    return WritePng(FileName, sheet);
}

// ---- Messages -------------------------------------------------------------------------------------

TMessageRecorder::TMessageRecorder(TControl *Control, std::function<bool(UINT)> Filter)
    : FControl(Control), FSaved(Control->WindowProc), FFilter(std::move(Filter))
{
    // The previous WindowProc was saved in the initializer before this replacement, so forwarding
    // always reaches the original chain.
    Control->WindowProc = MakeMethod(this, &TMessageRecorder::Proc);
}

TMessageRecorder::~TMessageRecorder() { Restore(); }

void TMessageRecorder::Restore()
{
    // The saved proc is put back only if ours is still installed. If something else replaced it
    // later, that replacement is left in place.
    if (FControl && FControl->WindowProc == MakeMethod(this, &TMessageRecorder::Proc)) FControl->WindowProc = FSaved;
    // Clearing the control makes a second Restore, and the destructor after a manual Restore, do
    // nothing.
    FControl = nullptr;
}

void TMessageRecorder::Proc(TMessage &Message)
{
    // A message is recorded before Before runs, so swallowed messages are recorded too, with the
    // Result they had on arrival.
    if (!FFilter || FFilter(Message.Msg)) Messages.push_back(Message);
    if (Before && Before(Message)) return;
    FSaved(Message);
}

int TMessageRecorder::Count(UINT Msg) const
{
    return (int)std::count_if(Messages.begin(), Messages.end(), [Msg](const TMessage &m) { return m.Msg == Msg; });
}

const TMessage *TMessageRecorder::Last(UINT Msg) const
{
    // Searches from the end for the latest match. The returned pointer points into Messages and
    // becomes invalid once Messages grows or is cleared.
    for (auto it = Messages.rbegin(); it != Messages.rend(); ++it)
        if (it->Msg == Msg) return &*it;
    return nullptr;
}

TBlockingSeams::TBlockingSeams(int MessageBoxAnswer) : Answer(MessageBoxAnswer), FOldBox(MessageBoxHook)
{
    // The hook reads Answer at each call, so a test can change the answer after construction;
    // every box is recorded in Boxes.
    MessageBoxHook = [this](HWND, const String &Text, const String &Caption, unsigned Flags) {
        Boxes.push_back({Text, Caption, Flags});
        return Answer;
    };
}

// The hook that was active at construction is put back.
TBlockingSeams::~TBlockingSeams() { MessageBoxHook = FOldBox; }

} // namespace wintest
