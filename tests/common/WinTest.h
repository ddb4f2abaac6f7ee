// Harness of the window tests (real windows under the Xvfb display the runner provides).
//
//   WaitFor(...)         pump messages and synchronised calls until a window state holds, bounded;
//                        never a fixed sleep
//   TInput               mouse and keyboard by SendInput from a helper thread while this thread pumps
//                        (input sent from the pumping thread itself would deadlock modal loops)
//   CaptureScreen(...)   pixels as the screen shows them (BitBlt from GetDC(0): the window's pixels
//                        under Xvfb); ScreenPixel for one probe
//   GdiObjectCount()     live GDI objects of the process (a GetObjectType scan; GetGuiResources is a
//                        stub under Wine)
//   TContactSheet        labelled pictures side by side, written as a PNG into the working folder
//                        (under build/); look at it
//   TMessageRecorder     a WindowProc that records, then forwards to the one it replaced
//   TBlockingSeams       message boxes and help answer at once and are recorded
//   TModalGuard          a modal loop of this thread (ShowModal, a pop-up menu) that a lost input
//                        would leave running ends as a failure after a bound; ShowModalFor
//   WaitForShot          captures until the pixels show a state, bounded
//
// Link tests/common/WinTest.cpp into the test executable.
#pragma once
#include "Controls.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wintest {

// Handles every pending message and synchronised call, without waiting, through the application's
// own loop (key routing, hints), then its idle step (mouse enter/leave). A WM_QUIT met here sets
// Application->Terminated(); a test that ends the loop resets it with ResetTerminated.
void Pump();
// Pumps until Done() holds or TimeoutMs passed (waking on messages, never sleeping blind). Returns
// Done()'s last answer.
bool WaitFor(const std::function<bool()> &Done, unsigned TimeoutMs = 5000);
// Pumps for Ms milliseconds: only to show that something does NOT happen.
void PumpFor(unsigned Ms);

// ---- Modal loops --------------------------------------------------------------------------------

// While a loop that owns this thread runs (ShowModal, a pop-up menu), Step runs about every 10 ms
// from a thread timer that the loop dispatches, until it answers true. Once TimeoutMs passed, End
// runs on every tick instead (it must end the loop: EndMenu, a form's ModalResult) and TimedOut()
// holds. The timer goes when the guard goes out of scope.
class TModalGuard {
public:
    TModalGuard(unsigned TimeoutMs, std::function<void()> End, std::function<bool()> Step = {});
    ~TModalGuard();
    TModalGuard(const TModalGuard &) = delete;
    TModalGuard &operator=(const TModalGuard &) = delete;
    bool TimedOut() const { return FTimedOut; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR Id, DWORD);
    UINT_PTR FTimer = 0;
    ULONGLONG FDeadline;
    std::function<void()> FEnd;
    std::function<bool()> FStep;
    bool FStepDone = false, FTimedOut = false;
};

// The answer of ShowModalFor when the bound ended the loop.
constexpr int kModalTimedOut = -1;
// Form->ShowModal(), ended after TimeoutMs with kModalTimedOut as its answer (a lost click fails
// the test instead of hanging it).
int ShowModalFor(TCustomForm *Form, unsigned TimeoutMs = 5000);
// The pop-up menu window of this process that is shown, nullptr while none is.
HWND VisibleMenuWindow();

// ---- Input --------------------------------------------------------------------------------------

// A script of input events, sent by SendInput from a helper thread while Run pumps here.
class TInput {
public:
    TInput &MoveTo(int X, int Y);   // absolute screen coordinates
    TInput &MoveTo(const TPoint &P) { return MoveTo(P.X, P.Y); }
    TInput &LeftDown();
    TInput &LeftUp();
    TInput &RightDown();
    TInput &RightUp();
    TInput &Click(int X, int Y) { return MoveTo(X, Y).LeftDown().LeftUp(); }
    TInput &Click(const TPoint &P) { return Click(P.X, P.Y); }
    TInput &KeyDown(WORD Vk);
    TInput &KeyUp(WORD Vk);
    TInput &Key(WORD Vk) { return KeyDown(Vk).KeyUp(Vk); }
    // Keys held in order, released in reverse ({VK_MENU, 'G'} is Alt+G).
    TInput &Chord(std::initializer_list<WORD> Keys);
    // The helper thread waits Ms before the next event (a hand's pace: the system would merge
    // mouse moves sent back to back into one).
    TInput &Pause(unsigned Ms);
    // Sends the script and pumps until the helper thread finished (bounded). False on timeout or
    // when the system took fewer events than sent.
    bool Run(unsigned TimeoutMs = 5000);
    size_t Count() const { return FEvents.size(); }

private:
    std::vector<INPUT> FEvents;
    std::vector<std::pair<size_t, unsigned>> FPauses;   // before event index, milliseconds
};

// Screen point of a control's client point (its centre by default).
TPoint ScreenPointOf(TControl *Control, int X = -1, int Y = -1);

// ---- Pixels -------------------------------------------------------------------------------------

// Pixels as 0x00RRGGBB, top-down.
struct TShot {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int X, int Y) const { return Pixels[size_t(Y) * Width + X]; }
    bool Empty() const { return Pixels.empty(); }
};

// 0x00RRGGBB of a COLORREF ($00BBGGRR).
inline uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// A 32-bit top-down DIB section selected into a memory DC, for drawing in tests.
class TDib {
public:
    TDib(int Width, int Height);
    ~TDib();
    TDib(const TDib &) = delete;
    TDib &operator=(const TDib &) = delete;
    TShot Shot() const;
    const int Width, Height;
    HDC DC = nullptr;
    uint32_t *Bits = nullptr;

private:
    HBITMAP FBitmap = nullptr;
    HGDIOBJ FOld = nullptr;
};

TShot CaptureScreen(const TRect &ScreenRect);
// The client area of a window as the screen shows it.
TShot CaptureClient(HWND Wnd);
// What a device context holds (a memory DC's bitmap, for instance).
TShot CaptureDC(HDC DC, const TRect &Rect);
// PrintWindow of a window (client area only with Client).
TShot CapturePrintWindow(HWND Wnd, bool Client = true);
uint32_t ScreenPixel(int X, int Y);

// Largest channel difference between two colours (0x00RRGGBB).
int ColorDistance(uint32_t A, uint32_t B);

// Captures (pumping in between) until Ready accepts the shot or TimeoutMs passed; returns the last
// shot, so the test's checks report what the screen showed when the wait ended.
TShot WaitForShot(const std::function<TShot()> &Capture, const std::function<bool(const TShot &)> &Ready,
                  unsigned TimeoutMs = 3000);

// ---- GDI objects --------------------------------------------------------------------------------

// Live GDI objects of the process (all kinds); ObjectType 0 counts every kind (OBJ_BRUSH, ...).
int GdiObjectCount(DWORD ObjectType = 0);

// ---- Contact sheets -----------------------------------------------------------------------------

class TContactSheet {
public:
    explicit TContactSheet(int Columns = 4, int Gap = 8) : FColumns(Columns), FGap(Gap) {}
    void Add(const TShot &Shot, const String &Label);
    // Writes the sheet as a PNG (relative names land in the working folder). False on failure.
    bool Save(const String &FileName) const;
    int Count() const { return (int)FCells.size(); }

private:
    struct TCell {
        TShot Shot;
        String Label;
    };
    int FColumns, FGap;
    std::vector<TCell> FCells;
};

// Writes pixels (0x00RRGGBB, top-down) as a PNG through GDI+.
bool WritePng(const String &FileName, const TShot &Shot);

// ---- Messages -----------------------------------------------------------------------------------

// Replaces a control's WindowProc with one that records every message (or those Filter accepts)
// and forwards to the saved one; the destructor puts the saved one back while ours is still in
// place (compared as method pointers).
class TMessageRecorder {
public:
    explicit TMessageRecorder(TControl *Control, std::function<bool(UINT)> Filter = {});
    ~TMessageRecorder();
    TMessageRecorder(const TMessageRecorder &) = delete;
    TMessageRecorder &operator=(const TMessageRecorder &) = delete;

    std::vector<TMessage> Messages;
    // Runs before the saved WindowProc; answering true swallows the message.
    std::function<bool(TMessage &)> Before;
    int Count(UINT Msg) const;
    bool Has(UINT Msg) const { return Count(Msg) > 0; }
    const TMessage *Last(UINT Msg) const;
    void Clear() { Messages.clear(); }
    TWndMethod Saved() const { return FSaved; }
    void Restore();

private:
    void Proc(TMessage &Message);
    TControl *FControl;
    TWndMethod FSaved;
    std::function<bool(UINT)> FFilter;
};

// Message boxes and help requests answer at once and are kept for the test to inspect; the old
// functions come back when it ends.
class TBlockingSeams {
public:
    explicit TBlockingSeams(int MessageBoxAnswer = IDOK);
    ~TBlockingSeams();
    struct TBox {
        String Text, Caption;
        unsigned Flags;
    };
    std::vector<TBox> Boxes;
    int Answer;

private:
    std::function<int(HWND, const String &, const String &, unsigned)> FOldBox;
};

} // namespace wintest
