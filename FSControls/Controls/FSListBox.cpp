/*
 * Gives the list box a non-client scroll bar that it owns, attached each time the window is
 * created outside design mode. For a single, non-3D border it draws a border in BorderColor over
 * the non-client area. WM_PRINT is handled apart from the rest, so printed output is made without
 * double buffering and gets the same border added.
 */
#include "FSListBox.h"
#include "FSCommon.h"
#include "SkinEngine.h"

namespace {

const bool kRegistered = [] {
    RegisterClasses({TFSListBox::StaticClass()});
    return true;
}();

} // namespace

TFSListBox::TFSListBox(TComponent *AOwner) : TListBox(AOwner), FScrollBar(new TNCScrollBar(this, SkinEngine)) {}

TFSListBox::~TFSListBox() { delete FScrollBar; }

void TFSListBox::Publish(TClassPublisher &p)
{
    p.Property(L"ScrollBar", &TFSListBox::ScrollBar, &TFSListBox::SetScrollBar);
    p.Property(L"BorderColor", &TFSListBox::BorderColor, &TFSListBox::SetBorderColor, L"TColor");
}

void TFSListBox::SetScrollBar(TNCScrollBar *Value)
{
    // A null value or the owned bar itself is ignored. The owned pointer is never replaced; only
    // the other bar's settings are taken over.
    if (Value && Value != FScrollBar) FScrollBar->Assign(Value);
}

void TFSListBox::SetBorderColor(TColor Value)
{
    if (FBorderColor == Value) return;
    FBorderColor = Value;
    // RDW_FRAME includes the non-client area, so WM_NCPAINT draws the border again in the new
    // colour.
    if (HandleAllocated())
        RedrawWindow(WindowHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
}

void TFSListBox::CreateWnd()
{
    inherited::CreateWnd();
    if (!ComponentState().Contains(csDesigning)) FScrollBar->AttachToControl(this, true);
}

void TFSListBox::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_NCPAINT:
        inherited::Dispatch(Message);
        // The base handler paints the default frame first, and the custom border is drawn over it
        // afterwards.
        if (BorderStyle() == bsSingle && !Ctl3D())
            DrawWindowBorder(WindowHandle(), reinterpret_cast<HRGN>(Message.WParam), clNone, FBorderColor, false);
        return;
    case WM_PRINT:
        Print(Message);
        return;
    }
    inherited::Dispatch(Message);
}

void TFSListBox::Print(TMessage &Message)
{
    // Double buffering is switched off for the default print handling and restored afterwards,
    // also when that handling throws.
    const bool buffered = DoubleBuffered();
    SetDoubleBuffered(false);
    try {
        inherited::Dispatch(Message);
    } catch (...) {
        SetDoubleBuffered(buffered);
        throw;
    }
    SetDoubleBuffered(buffered);
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    const LPARAM flags = Message.LParam;
    // The border is added only when a DC was given and non-client printing was requested. It is
    // skipped for a hidden window when PRF_CHECKVISIBLE is set.
    if (!dc || !(flags & PRF_NONCLIENT)) return;
    if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(WindowHandle())) return;
    DrawBorder(dc, TRect(0, 0, Width(), Height()), Color(), FBorderColor, false);
}
