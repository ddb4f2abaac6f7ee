// What the windows do with the driver's posted messages without running a message loop inside a
// handler: message boxes wait in a queue and open one at a time, and a flood of progress messages
// is taken in one go.
#pragma once
#include <windows.h>
#include <deque>
#include <functional>
#include <map>

// Boxes (and the steps that must follow them) raised by posted messages. They open in the order
// they came, one at a time, never inside another modal loop (a box, a dialog, a menu): while one
// runs, a timer of the window retries.
class TDeferredBoxes {
public:
    TDeferredBoxes() = default;
    ~TDeferredBoxes();
    TDeferredBoxes(const TDeferredBoxes &) = delete;
    TDeferredBoxes &operator=(const TDeferredBoxes &) = delete;

    // The window that carries the retry timer (its end ends the timer).
    void SetWindow(HWND Wnd);
    // Queues a step and runs what waits when no modal loop is open.
    void Add(std::function<void()> Step);
    // Runs the waiting steps in order; returns at once inside a modal loop or a running step.
    void Run();
    // Steps wait or one runs.
    bool Pending() const { return FRunning || !FQueue.empty(); }

private:
    static void CALLBACK RetryProc(HWND Wnd, UINT Msg, UINT_PTR Id, DWORD Time);
    void ArmRetry();
    void StopRetry();

    HWND FWnd = nullptr;
    std::deque<std::function<void()>> FQueue;
    bool FRunning = false;
    bool FRetrying = false;
};

// Takes the window's queued WM_CONVERT_PROGRESS messages (at most Limit) into Latest: the last
// value of each row wins.
void TakeQueuedProgress(HWND Wnd, std::map<int, LPARAM> &Latest, int Limit = 4096);

// True at most once per Interval milliseconds: for painting directly while messages keep coming.
class TPaintThrottle {
public:
    explicit TPaintThrottle(unsigned Interval = 40) : FInterval(Interval) {}
    bool Due();

private:
    unsigned FInterval;
    ULONGLONG FLast = 0;
};
