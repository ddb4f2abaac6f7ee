/*
 * Implements the hint popup. CalcHintRect measures word-wrapped text in the screen's hint font and
 * adds padding. ActivateHint sizes the popup, keeps it on the desktop and shows it without
 * activation. Paint draws the caption inside a 2-pixel inset. Dispatch lets mouse hits and clicks
 * pass through the window and draws its one-pixel border.
 */
#include "Hints.h"
#include "Screen.h"
#include <algorithm>

// The default hint class is THintWindow itself.
TClass HintWindowClass = THintWindow::StaticClass();

THintWindow::THintWindow(TComponent *AOwner) : TCustomControl(AOwner)
{
    SetColor(clInfoBk);
    Canvas()->SetFont(Screen->HintFont());
    Canvas()->Brush()->SetStyle(bsClear);
    SetVisible(false);
}

void THintWindow::CreateParams(TCreateParams &Params)
{
    TCustomControl::CreateParams(Params);
    Params.Style = WS_POPUP | WS_BORDER;
    Params.WindowClass.style |= CS_SAVEBITS;
    Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    // The application's window owns the popup, unless MeasuringParams() is true or no Application
    // exists.
    Params.WndParent = MeasuringParams() || !Application ? nullptr : Application->Handle();
}

void THintWindow::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_NCHITTEST:
        // HTTRANSPARENT passes mouse input to the window below, so hovering over the hint does not
        // capture it.
        Message.Result = HTTRANSPARENT;
        return;
    case WM_MOUSEACTIVATE:
        Message.Result = MA_NOACTIVATE;
        return;
    case WM_NCPAINT: {
        // Draws a one-pixel mono edge around the whole window in place of the default frame
        // painting.
        HDC dc = GetWindowDC(WindowHandle());
        RECT r{0, 0, Width(), Height()};
        DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_RECT | BF_MONO);
        ReleaseDC(WindowHandle(), dc);
        return;
    }
    default:
        TCustomControl::Dispatch(Message);
        return;
    }
}

void THintWindow::Paint()
{
    TRect r = ClientRect();
    // A 2-pixel inset for the text, within the padding that CalcHintRect adds (6 to the width, 2
    // to the height).
    r.Left += 2;
    r.Top += 2;
    Canvas()->SetFont(Screen->HintFont());
    Canvas()->Brush()->SetStyle(bsClear);
    String text = Caption();
    Canvas()->TextRect(r, text, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK | DrawTextBiDiModeFlagsReadingOnly());
}

TRect THintWindow::CalcHintRect(int MaxWidth, const String &Hint, void *Data)
{
    (void)Data;
    // A bottom of 0 lets DT_CALCRECT grow the height to fit the wrapped lines, while the width
    // stays within MaxWidth.
    RECT r{0, 0, MaxWidth, 0};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Screen->HintFont()->Handle());
    const UINT flags = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DrawTextBiDiModeFlagsReadingOnly();
    ::DrawTextW(dc, Hint.c_str(), -1, &r, DT_CALCRECT | flags);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // As wide as the text is drawn, which can be more than DrawText measures.
    r.right = std::max(int(r.right), DrawnTextWidth(Screen->HintFont()->Handle(), Hint, flags, MaxWidth));
    // Example: text measured 100 by 30 gives 0, 0, 106, 32, and ActivateHint later adds 4 to the
    // bottom.
    r.right += 6;
    r.bottom += 2;
    return r;
}

void THintWindow::ActivateHint(const TRect &Rect, const String &Hint)
{
    TRect r = Rect;
    SetCaption(Hint);
    r.Bottom += 4;
    const TRect desk = Screen->DesktopRect();
    // Shifts the rectangle and never shrinks it. Bottom and right are pulled in first, then left
    // and top, so a hint larger than the desktop keeps its top-left corner on screen. With Right
    // 1100 on a desktop 1024 wide, the hint moves 76 pixels left.
    if (r.Bottom > desk.Bottom) r.Offset(0, desk.Bottom - r.Bottom);
    if (r.Right > desk.Right) r.Offset(desk.Right - r.Right, 0);
    if (r.Left < desk.Left) r.Offset(desk.Left - r.Left, 0);
    if (r.Top < desk.Top) r.Offset(0, desk.Top - r.Top);
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
    // Places the window again with HWND_TOPMOST, so it sits above other topmost windows, and
    // SWP_NOACTIVATE keeps the focus where it was.
    SetWindowPos(Handle(), HWND_TOPMOST, r.Left, r.Top, r.Width(), r.Height(), SWP_NOACTIVATE);
    ShowWindow(Handle(), SW_SHOWNOACTIVATE);
    Invalidate();
}

void THintWindow::ActivateHintData(const TRect &Rect, const String &Hint, void *Data)
{
    (void)Data;
    ActivateHint(Rect, Hint);
}

bool THintWindow::IsHintMsg(const MSG &Msg)
{
    const UINT m = Msg.message;
    // The strict > leaves out WM_MOUSEMOVE, so only button and wheel messages in the client range
    // count, while non-client mouse moves do hide the hint.
    return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || m == CM_ACTIVATE || m == CM_DEACTIVATE || m == CM_APPKEYDOWN ||
           m == CM_APPSYSCOMMAND || m == WM_COMMAND || (m > WM_MOUSEMOVE && m <= WM_MOUSELAST) || m == WM_NCMOUSEMOVE;
}

// Hides by destroying the window handle, not by changing visibility.
void THintWindow::ReleaseHandle() { DestroyHandle(); }
