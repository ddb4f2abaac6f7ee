/*
 * TDeferredBoxes keeps steps in arrival order and runs them from Run. While a modal loop is open,
 * Run runs nothing and instead arms a timer on the window that calls Run again every RetryMs.
 * TakeQueuedProgress drains queued progress messages into a per-row map, and TPaintThrottle limits
 * how often painting runs.
 */
#include "DeferredBoxes.h"
#include "AppCore.h"
#include "ConvertClass.h"

namespace {

constexpr UINT RetryMs = 100;

}  // namespace

TDeferredBoxes::~TDeferredBoxes() { StopRetry(); }

void TDeferredBoxes::SetWindow(HWND Wnd)
{
    if (FWnd == Wnd) return;
    StopRetry();
    FWnd = Wnd;
    if (!FQueue.empty()) ArmRetry();
}

void TDeferredBoxes::Add(std::function<void()> Step)
{
    FQueue.push_back(std::move(Step));
    Run();
}

void TDeferredBoxes::Run()
{
    // FRunning keeps a step that opens a box from starting the queue again inside itself.
    if (FRunning || FQueue.empty()) return;
    if (Application && Application->ModalLevel() > 0) {
        ArmRetry();
        return;
    }
    StopRetry();
    FRunning = true;
    try {
        // Steps added while one runs (from inside its box) join this loop.
        while (!FQueue.empty()) {
            std::function<void()> step = std::move(FQueue.front());
            // The step leaves the queue before it runs, so a step that throws is not run a second
            // time.
            FQueue.pop_front();
            step();
        }
    } catch (...) {
        FRunning = false;
        if (!FQueue.empty()) ArmRetry();
        throw;
    }
    FRunning = false;
}

void CALLBACK TDeferredBoxes::RetryProc(HWND, UINT, UINT_PTR Id, DWORD)
{
    // The timer's id is the object's own pointer, so the callback finds its queue. The timer keeps
    // firing until a successful Run calls StopRetry.
    reinterpret_cast<TDeferredBoxes *>(Id)->Run();
}

void TDeferredBoxes::ArmRetry()
{
    if (FRetrying || !FWnd || !IsWindow(FWnd)) return;
    // FRetrying records only a timer that SetTimer actually created.
    FRetrying = SetTimer(FWnd, reinterpret_cast<UINT_PTR>(this), RetryMs, &TDeferredBoxes::RetryProc) != 0;
}

void TDeferredBoxes::StopRetry()
{
    if (!FRetrying) return;
    FRetrying = false;
    if (FWnd && IsWindow(FWnd)) KillTimer(FWnd, reinterpret_cast<UINT_PTR>(this));
}

void TakeQueuedProgress(HWND Wnd, std::map<int, LPARAM> &Latest, int Limit)
{
    MSG msg;
    for (int i = 0; i < Limit && PeekMessageW(&msg, Wnd, WM_CONVERT_PROGRESS, WM_CONVERT_PROGRESS, PM_REMOVE); ++i)
        Latest[(int)msg.wParam] = msg.lParam;
}

bool TPaintThrottle::Due()
{
    ULONGLONG now = GetTickCount64();
    // A FLast of 0 makes the first call return true. With a 40 ms interval, calls at 0, 10 and 45
    // ms after that return true, false and true.
    if (FLast != 0 && now - FLast < FInterval) return false;
    FLast = now;
    return true;
}
