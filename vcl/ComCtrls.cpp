/*
 * Wraps the system progress bar window. Min, Max, Position, Step, colours, orientation, smoothness
 * and style are kept in fields, so they hold while no window exists, and CreateWnd pushes them to
 * each new window. Setters store the field and, when a handle exists, send the matching PBM_
 * message. Orientation and smoothness are creation styles, so changing either recreates the
 * window, while the marquee style is switched on the live window. Because PBM_STEPIT moves the bar
 * inside the window, the position is read back from the window in the normal style and saved
 * before the window is destroyed.
 */
#include "ComCtrls.h"
#include <algorithm>
#include <commctrl.h>

namespace {

// Runs RegisterClasses once during static initialization; the flag exists only to force the lambda
// to run.
const bool kRegistered = [] {
    RegisterClasses({TProgressBar::StaticClass()});
    return true;
}();

void InitProgressClass()
{
    // The function-local static makes InitCommonControlsEx run once, on the first window creation,
    // with thread-safe initialization; its result is not checked.
    static const bool done = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_PROGRESS_CLASS};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)done;
}

} // namespace

TProgressBar::TProgressBar(TComponent *AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 150, 17);
}

void TProgressBar::Publish(TClassPublisher &p)
{
    RegisterGraphicsIdents();
    p.Property(L"BackgroundColor", &TProgressBar::BackgroundColor, &TProgressBar::SetBackgroundColor, L"TColor");
    p.Property(L"BarColor", &TProgressBar::BarColor, &TProgressBar::SetBarColor, L"TColor");
    p.Property(L"MarqueeInterval", &TProgressBar::MarqueeInterval, &TProgressBar::SetMarqueeInterval);
    p.Property(L"Min", &TProgressBar::Min, &TProgressBar::SetMin);
    p.Property(L"Max", &TProgressBar::Max, &TProgressBar::SetMax);
    p.Property(L"Orientation", &TProgressBar::Orientation, &TProgressBar::SetOrientation);
    p.Property(L"Position", &TProgressBar::Position, &TProgressBar::SetPosition);
    p.Property(L"Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth);
    p.Property(L"Step", &TProgressBar::Step, &TProgressBar::SetStep);
    p.Property(L"Style", &TProgressBar::Style, &TProgressBar::SetStyle);
}

void TProgressBar::CreateParams(TCreateParams &Params)
{
    InitProgressClass();
    TWinControl::CreateParams(Params);
    // The bits added below are read only when the window is created, which is why SetOrientation
    // and SetSmooth call RecreateWnd.
    CreateSubClass(Params, PROGRESS_CLASSW);
    if (FOrientation == pbVertical) Params.Style |= PBS_VERTICAL;
    if (FSmooth) Params.Style |= PBS_SMOOTH;
    if (FStyle == pbstMarquee) Params.Style |= PBS_MARQUEE;
}

void TProgressBar::CreateWnd()
{
    TWinControl::CreateWnd();
    HWND h = WindowHandle();
    // The range goes first so the position sent next is not limited by the window's initial range.
    // Colours are sent only when not clDefault, because a new window already uses the system
    // colours.
    ApplyRange();
    SendMessageW(h, PBM_SETSTEP, WPARAM(FStep), 0);
    SendMessageW(h, PBM_SETPOS, WPARAM(FPosition), 0);
    if (FBarColor != clDefault) SendMessageW(h, PBM_SETBARCOLOR, 0, LPARAM(ColorToRGB(FBarColor)));
    if (FBackgroundColor != clDefault) SendMessageW(h, PBM_SETBKCOLOR, 0, LPARAM(ColorToRGB(FBackgroundColor)));
    if (FStyle == pbstMarquee) ApplyMarquee();
}

void TProgressBar::DestroyWnd()
{
    // Saves the window's position, which StepIt may have moved without touching FPosition, so
    // CreateWnd can restore it.
    FPosition = Position();
    TWinControl::DestroyWnd();
}

// With Max below Min, which can happen between SetMin and SetMax, the value passes unchanged, and
// std::clamp is never given an inverted range. For example, with 0..100 Clamp(150) gives 100, and
// with Min 50 and Max 20 it gives 150.
int TProgressBar::Clamp(int Value) const { return FMax >= FMin ? std::clamp(Value, FMin, FMax) : Value; }

void TProgressBar::ApplyRange()
{
    // Without a handle nothing is sent; CreateWnd calls this again once the window exists.
    if (HWND h = WindowHandle()) SendMessageW(h, PBM_SETRANGE32, WPARAM(FMin), LPARAM(FMax));
}

void TProgressBar::ApplyMarquee()
{
    HWND h = WindowHandle();
    if (!h) return;
    // The style bit is rewritten only when it differs. PBM_SETMARQUEE then starts or stops the
    // animation at FMarqueeInterval, and the whole window is repainted.
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    const LONG want = FStyle == pbstMarquee ? (style | PBS_MARQUEE) : (style & ~LONG(PBS_MARQUEE));
    if (want != style) SetWindowLongW(h, GWL_STYLE, want);
    SendMessageW(h, PBM_SETMARQUEE, FStyle == pbstMarquee ? TRUE : FALSE, LPARAM(FMarqueeInterval));
    InvalidateRect(h, nullptr, TRUE);
}

void TProgressBar::SetMin(int Value)
{
    if (FMin == Value) return;
    // Takes the live position first so steps made by the window are kept, then fits it into the
    // new range. For example, 0..100 at 30 with SetMin(40) stores 40.
    FPosition = Position();
    FMin = Value;
    FPosition = Clamp(FPosition);
    ApplyRange();
}

void TProgressBar::SetMax(int Value)
{
    if (FMax == Value) return;
    FPosition = Position();
    FMax = Value;
    FPosition = Clamp(FPosition);
    ApplyRange();
}

int TProgressBar::Position()
{
    // In the marquee style, or without a window, the stored field is the answer.
    if (HWND h = WindowHandle(); h && FStyle == pbstNormal) return int(SendMessageW(h, PBM_GETPOS, 0, 0));
    return FPosition;
}

void TProgressBar::SetPosition(int Value)
{
    FPosition = Clamp(Value);
    if (HWND h = WindowHandle()) SendMessageW(h, PBM_SETPOS, WPARAM(FPosition), 0);
}

void TProgressBar::SetStep(int Value)
{
    FStep = Value;
    if (HWND h = WindowHandle()) SendMessageW(h, PBM_SETSTEP, WPARAM(Value), 0);
}

void TProgressBar::SetOrientation(TProgressBarOrientation Value)
{
    if (FOrientation == Value) return;
    FOrientation = Value;
    RecreateWnd();
}

void TProgressBar::SetSmooth(bool Value)
{
    if (FSmooth == Value) return;
    FSmooth = Value;
    RecreateWnd();
}

void TProgressBar::SetStyle(TProgressBarStyle Value)
{
    if (FStyle == Value) return;
    // Keeps the live position before the marquee starts, so switching back to normal can send it
    // again.
    if (WindowHandle() && Value == pbstMarquee) FPosition = Position();
    FStyle = Value;
    ApplyMarquee();
    if (Value == pbstNormal)
        if (HWND h = WindowHandle()) SendMessageW(h, PBM_SETPOS, WPARAM(FPosition), 0);
}

void TProgressBar::SetMarqueeInterval(int Value)
{
    if (FMarqueeInterval == Value) return;
    FMarqueeInterval = Value;
    // Outside the marquee style the interval is only stored and used by the next ApplyMarquee.
    if (FStyle == pbstMarquee) ApplyMarquee();
}

void TProgressBar::SetBarColor(TColor Value)
{
    FBarColor = Value;
    // clDefault becomes CLR_DEFAULT, which returns the window to the system colour.
    if (HWND h = WindowHandle())
        SendMessageW(h, PBM_SETBARCOLOR, 0, LPARAM(Value == clDefault ? CLR_DEFAULT : ColorToRGB(Value)));
}

void TProgressBar::SetBackgroundColor(TColor Value)
{
    FBackgroundColor = Value;
    if (HWND h = WindowHandle())
        SendMessageW(h, PBM_SETBKCOLOR, 0, LPARAM(Value == clDefault ? CLR_DEFAULT : ColorToRGB(Value)));
}

void TProgressBar::StepIt()
{
    // Without a window the step is done in code by StepBy with the same wrapping.
    if (HWND h = WindowHandle())
        SendMessageW(h, PBM_STEPIT, 0, 0);
    else
        StepBy(FStep);
}

void TProgressBar::StepBy(int Delta)
{
    // The system's step wraps to Min past Max.
    int p = Position() + Delta;
    // For example, in 0..100 at 95 with Delta 10, p is 105 and becomes 5. With Delta 200, p is
    // 295, becomes 195, and SetPosition clamps it to 100. Results below Min are not wrapped; they
    // clamp to Min.
    if (FMax >= FMin && p > FMax) p = FMin + (p - FMax);
    SetPosition(p);
}
