// Helpers of the standard-component tests: host forms and closing the system's modal windows.
#pragma once
#include "DemoForm.h"
#include <atomic>
#include <thread>

namespace stdtest {

// A form without form data: client area W x H at screen (X, Y) in one colour, shown in front.
inline TForm *MakeHost(int W = 360, int H = 240, TColor Color = TColor(RGB(200, 220, 240)), int X = 80, int Y = 80)
{
    TForm *f = CreateNew<TForm>(nullptr);
    f->SetBorderStyle(bsSingle);
    f->SetBounds(X, Y, W + 20, H + 40);
    f->SetClientWidth(W);
    f->SetClientHeight(H);
    f->SetColor(Color);
    return f;
}

template <class T>
T *Put(TWinControl *Parent, int X, int Y, int W, int H)
{
    T *c = Create<T>(Parent->Owner() ? Parent->Owner() : Parent);
    c->SetBounds(X, Y, W, H);
    c->SetParent(Parent);
    return c;
}

// Presses Esc from a helper thread once a visible window of ClassName belonging to this process
// shows (a modal menu or dialog that runs its own loop on the test's thread). Bounded: when Esc
// does not close it, WM_CANCELMODE goes to Fallback (a menu's owner window ends the menu) and
// WM_CLOSE to the window itself, so the test fails instead of hanging.
class TEscCloser {
public:
    explicit TEscCloser(const wchar_t *ClassName, unsigned TimeoutMs = 15000, HWND Fallback = nullptr)
        : FClass(ClassName), FFallback(Fallback), FThread([this, TimeoutMs] { Run(TimeoutMs); })
    {
    }
    ~TEscCloser()
    {
        FStop = true;
        FThread.join();
    }
    TEscCloser(const TEscCloser &) = delete;
    TEscCloser &operator=(const TEscCloser &) = delete;
    bool Found() const { return FFound; }

private:
    static BOOL CALLBACK Probe(HWND Wnd, LPARAM Self)
    {
        auto *me = reinterpret_cast<TEscCloser *>(Self);
        DWORD pid = 0;
        GetWindowThreadProcessId(Wnd, &pid);
        wchar_t cls[64] = {};
        GetClassNameW(Wnd, cls, 64);
        if (pid == GetCurrentProcessId() && IsWindowVisible(Wnd) && me->FClass == cls) {
            me->FWindow = Wnd;
            return FALSE;
        }
        return TRUE;
    }
    void Run(unsigned TimeoutMs)
    {
        const ULONGLONG end = GetTickCount64() + TimeoutMs;
        while (!FStop && GetTickCount64() < end) {
            FWindow = nullptr;
            EnumWindows(&Probe, reinterpret_cast<LPARAM>(this));
            if (FWindow) {
                FFound = true;
                Sleep(300);   // let the window take the keyboard
                // Esc until it is gone (a dialog may need its focus settled first).
                for (int i = 0; i < 20 && IsWindow(FWindow) && IsWindowVisible(FWindow) && !FStop; ++i) {
                    INPUT in[2] = {};
                    in[0].type = in[1].type = INPUT_KEYBOARD;
                    in[0].ki.wVk = in[1].ki.wVk = VK_ESCAPE;
                    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
                    SendInput(2, in, sizeof(INPUT));
                    Sleep(250);
                }
                if (IsWindow(FWindow) && IsWindowVisible(FWindow)) {
                    FFound = false;   // Esc did not close it
                    if (FFallback) PostMessageW(FFallback, WM_CANCELMODE, 0, 0);
                    PostMessageW(FWindow, WM_CLOSE, 0, 0);
                }
                return;
            }
            Sleep(50);
        }
    }
    String FClass;
    HWND FFallback;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FFound{false};
    HWND FWindow = nullptr;
    std::thread FThread;
};

// Counts how often a notify event fired.
struct TCounter {
    int Count = 0;
    TObject *LastSender = nullptr;
    void Hit(TObject *Sender)
    {
        ++Count;
        LastSender = Sender;
    }
    TNotifyEvent Event() { return MakeMethod(this, &TCounter::Hit); }
};

} // namespace stdtest
