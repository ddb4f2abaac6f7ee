/*
 * Implements a skinned single-line edit and an edit with a button drawn in its non-client area.
 * The system edit keeps drawing the text; this code takes over the frame through WM_NCCALCSIZE and
 * WM_NCPAINT and, when skinned, the background behind the text through the CN_CTLCOLOR replies,
 * all through PaintEdit, which draws on the shared FEditCanvas into whatever DC it is given.
 * ApplySkin looks up the skin item by name and decides which of its parts are frame, button body
 * and button glyph; whether an item is found also decides whether the window is re-created. The
 * button edit narrows the client area by the button's width, follows hover and press on that strip
 * through non-client mouse messages, and paints the button in PaintNonClientExtra, the hook run
 * after each frame draw.
 */
#include "FSEdit.h"
#include "Seams.h"
#include "SkinPaint.h"
#include "Themes.h"
#include <uxtheme.h>
#include <vsstyle.h>
#include <windowsx.h>

namespace {

// Registers both edit classes once during static initialization; the stored flag is not read
// anywhere in this file.
const bool kRegistered = [] {
    RegisterClasses({TFSEdit::StaticClass(), TFSButtonEdit::StaticClass()});
    return true;
}();

// A null part never matches; the name comparison ignores case.
bool NamedAs(TSkinItemPart *Part, const wchar_t *Name) { return Part && SameText(Part->Name, Name); }

// Before Windows XP the edit paints its own background whatever it is told.
bool SystemBefore51()
{
    const DWORD major = WindowsMajorVersion(), minor = WindowsMinorVersion();
    // Version 5.0 gives true; 5.1 and any 6.x give false.
    return major < 5 || (major == 5 && minor < 1);
}

// A copy of a WM_NCPAINT region (0 and 1 stay as they are): the system may delete the one it
// handed over once the default handling has drawn with it.
HRGN CopyUpdateRegion(WPARAM WParam)
{
    HRGN r = reinterpret_cast<HRGN>(WParam);
    if (reinterpret_cast<UINT_PTR>(r) <= 1) return r;
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    if (CombineRgn(copy, r, nullptr, RGN_COPY) == ERROR) {
        DeleteObject(copy);
        // A failed copy returns null, which the callers pass on as the update region.
        return nullptr;
    }
    return copy;
}

// Drawing at (0, 0) lands at (DX, DY) of what the DC showed before.
void ShiftOrigin(HDC DC, int DX, int DY)
{
    POINT p;
    GetWindowOrgEx(DC, &p);
    // The window origin moves by the negative offset: with origin (0, 0) and offset (2, 2) it
    // becomes (-2, -2), so logical (0, 0) lands two pixels right and down.
    SetWindowOrgEx(DC, p.x - DX, p.y - DY, nullptr);
}

void DeleteUpdateRegion(HRGN R)
{
    // Only real regions are deleted; 0 and 1 are the markers WM_NCPAINT uses instead of a handle.
    if (reinterpret_cast<UINT_PTR>(R) > 1) DeleteObject(R);
}

TSize TextMetricSize(TFont *Font)
{
    // A memory DC reads the font metrics without needing the edit's window handle.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font->Handle());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return TSize(tm.tmAveCharWidth, tm.tmHeight);
}

} // namespace

// ---- TFSCustomEdit --------------------------------------------------------------------------------

TFSCustomEdit::TFSCustomEdit(TComponent *AOwner, const String &ItemName)
    : TCustomEdit(AOwner), FSkinItemName(ItemName), FEditCanvas(new TControlCanvas)
{
    // The canvas is bound to this edit; at construction there is no handle yet, so ApplySkin stops
    // after applying the part.
    FEditCanvas->SetControl(this);
    ApplySkin();
}

TFSCustomEdit::~TFSCustomEdit() { delete FEditCanvas; }

bool TFSCustomEdit::IsButtonFirstLayout(TSkinItem *Item)
{
    // Button-first layout needs at least three parts, part 0 named "Button" with more than two
    // states, and part 2 missing, with fewer than three states, or named "Frame"; otherwise frame,
    // body and glyph are parts 0, 1 and 2.
    if (!Item || Item->GetPartCount() < 3) return false;
    TSkinItemPart *p0 = Item->GetPart(0), *p2 = Item->GetPart(2);
    if (!p0 || p0->GetStateCount() <= 2 || !NamedAs(p0, L"Button")) return false;
    return !p2 || p2->GetStateCount() < 3 || NamedAs(p2, L"Frame");
}

TSkinItemPart *TFSCustomEdit::FramePart() const
{
    // Frame is part 2 in the button-first layout, part 0 otherwise; a missing item gives null and
    // the frame falls back to theme or classic drawing.
    return FSkinItem ? FSkinItem->GetPart(FButtonFirstLayout ? 2 : 0) : nullptr;
}

TSkinItemPart *TFSCustomEdit::ButtonBodyPart() const
{
    return FSkinItem ? FSkinItem->GetPart(FButtonFirstLayout ? 0 : 1) : nullptr;
}

TSkinItemPart *TFSCustomEdit::ButtonGlyphPart() const
{
    return FSkinItem ? FSkinItem->GetPart(FButtonFirstLayout ? 1 : 2) : nullptr;
}

TSkinItemPart *TFSCustomEdit::AppliedPart() const
{
    if (!FSkinItem) return nullptr;
    TSkinItemPart *p0 = FSkinItem->GetPart(0);
    // Part 2 when part 0 is a "Button" of more than two states in an item of three or more parts,
    // otherwise part 0; only this part is applied to the edit itself.
    if (FSkinItem->GetPartCount() >= 3 && p0 && p0->GetStateCount() > 2 && NamedAs(p0, L"Button"))
        return FSkinItem->GetPart(2);
    return p0;
}

// Passes whether an item is held before the new lookup, so a skin change re-creates the window
// only when the item appears or disappears.
void TFSCustomEdit::ApplySkin() { ApplySkin(FSkinItem != nullptr); }

void TFSCustomEdit::ApplySkin(bool HadItem)
{
    FSkinItem = SkinEngine ? SkinEngine->FindItem(FSkinItemName) : nullptr;
    FButtonFirstLayout = IsButtonFirstLayout(FSkinItem);
    if (TSkinItemPart *part = AppliedPart()) {
        part->ApplyTo(this);
        // The edit's transparency follows the applied part.
        SetTransparent(part->IsTransparent());
    }
    // Without a window the choice of background is made later, when the window is created.
    if (!HandleAllocated()) return;
    // The skinned background is chosen when the window is made.
    if (HadItem != (FSkinItem != nullptr))
        RecreateWnd();
    else
        RedrawFrame();
}

bool TFSCustomEdit::Skinned() const { return FSkinItem && BorderStyle() == bsSingle && Ctl3D(); }
bool TFSCustomEdit::SkinnedFrame() const { return Skinned(); }

void TFSCustomEdit::SetSkinName(const TSkinName &Value)
{
    String name;
    int id = 0;
    ParseSkinName(Value, name, id);
    // Only the item name is compared and kept; a different part id alone changes nothing.
    if (name == FSkinItemName) return;
    FSkinItemName = name;
    // Whether the window needs re-creating depends on the item the edit had before the name.
    const bool hadItem = FSkinItem != nullptr;
    // Cleared so the lookup in ApplySkin starts fresh rather than keeping the old item.
    FSkinItem = nullptr;
    ApplySkin(hadItem);
    Invalidate();
}

void TFSCustomEdit::SetBorderColor(TColor Value)
{
    if (FBorderColor == Value) return;
    FBorderColor = Value;
    RedrawFrame();
}

void TFSCustomEdit::SetAlignment(TAlignment Value)
{
    if (FAlignment == Value) return;
    FAlignment = Value;
    if (HandleAllocated()) RecreateWnd();
}

void TFSCustomEdit::SetNumberOnly(bool Value)
{
    if (FNumberOnly == Value) return;
    FNumberOnly = Value;
    if (HandleAllocated()) RecreateWnd();
}

void TFSCustomEdit::SetTransparent(bool Value)
{
    if (FTransparent == Value) return;
    FTransparent = Value;
    TControlStyle style = ControlStyle();
    // Transparent drops csOpaque and takes the parent's background, opaque does the reverse;
    // double buffering is only switched on, never off.
    if (Value) {
        style.Exclude(csOpaque);
        style.Include(csParentBackground);
    } else {
        style.Include(csOpaque);
        style.Exclude(csParentBackground);
    }
    SetControlStyle(style);
    if (Value) SetDoubleBuffered(true);
    Invalidate();
}

void TFSCustomEdit::SetPressed(bool Value)
{
    if (FPressed == Value) return;
    FPressed = Value;
    // Pressing only changes the look of a skinned frame, so unskinned edits skip the redraw.
    if (FSkinItem && HandleAllocated()) RedrawFrame(true);
}

void TFSCustomEdit::RedrawFrame(bool Erase, bool Now)
{
    if (!HandleAllocated()) return;
    // RDW_FRAME includes the non-client frame; Now adds RDW_UPDATENOW so the paint happens before
    // the call returns.
    UINT flags = RDW_INVALIDATE | RDW_FRAME;
    if (Erase) flags |= RDW_ERASE;
    if (Now) flags |= RDW_UPDATENOW;
    RedrawWindow(WindowHandle(), nullptr, nullptr, flags);
}

void TFSCustomEdit::CreateParams(TCreateParams &Params)
{
    inherited::CreateParams(Params);
    Params.WindowClass.style |= CS_PARENTDC;
    // FAlignment indexes the table in TAlignment order: taLeftJustify ES_LEFT, taRightJustify
    // ES_RIGHT, taCenter ES_CENTER.
    static const DWORD kAlign[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
    Params.Style &= ~DWORD(ES_LEFT | ES_RIGHT | ES_CENTER);
    Params.Style |= kAlign[FAlignment];
    // ES_NUMBER makes the system edit refuse typed characters that are not digits.
    if (FNumberOnly) Params.Style |= ES_NUMBER;
    // The system edit draws WS_BORDER inside its client area; a flat edit keeps its one-pixel
    // border in the non-client area instead (WM_NCCALCSIZE, WM_NCPAINT).
    if (BorderStyle() == bsSingle && !Ctl3D()) Params.Style &= ~DWORD(WS_BORDER);
}

void TFSCustomEdit::CreateWnd()
{
    inherited::CreateWnd();
    Perform(WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
}

void TFSCustomEdit::Loaded()
{
    inherited::Loaded();
    // Design mode keeps the stored height instead of recomputing it.
    if (!ComponentState().Contains(csDesigning)) AutoHeight();
}

void TFSCustomEdit::AutoHeight()
{
    // Height is the font's text height plus 8: a 13-pixel font gives 21.
    if (AutoSize()) SetHeight(TextMetricSize(Font()).cy + 8);
}

// ---- Painting -------------------------------------------------------------------------------------

void TFSCustomEdit::DrawFrame(TCanvas *Canvas, const TRect &R)
{
    // Only a single border has a frame to draw.
    if (BorderStyle() != bsSingle) return;
    HDC dc = Canvas->Handle();
    if (!Ctl3D()) {
        // A flat edit gets a one-pixel border in BorderColor over the edit colour.
        DrawBorder(dc, R, Color(), FBorderColor, false);
        return;
    }
    TSkinItemPart *frame = FramePart();
    // A skinned frame picks its state by enabled, hover and press; without a part or state it
    // falls through to the theme or classic look.
    if (TSkinItemState *state = frame ? frame->SelectState(Enabled(), MouseInClient(), FPressed) : nullptr) {
        state->Draw(Canvas, R);
        return;
    }
    if (ThemeServices()->ThemesEnabled()) {
        int s = ETS_NORMAL;
        if (Enabled()) {
            // Read-only wins over focused, focused over hot; a disabled edit stays ETS_NORMAL.
            if (ReadOnly()) s = ETS_READONLY;
            else if (Focused()) s = ETS_FOCUSED;
            else if (MouseInClient()) s = ETS_HOT;
        }
        ThemeServices()->DrawElement(dc, ThemeServices()->GetElementDetails(teEdit, EP_EDITTEXT, s), R);
        return;
    }
    // Classic look: fills with the edit colour, then a sunken edge around it.
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(Color());
    Canvas->FillRect(R);
    RECT r = R;
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
}

// The plain edit draws nothing extra; the button edit draws its button here.
void TFSCustomEdit::PaintNonClientExtra(TCanvas *) {}

// DrawFrameToo means DC covers the whole window and gets the frame; DrawClient means the system
// edit's own client painting also runs.
void TFSCustomEdit::PaintEdit(HDC DC, bool DrawFrameToo, bool DrawClient)
{
    PaintOnCanvas(FEditCanvas, DC, [&] {
        const TRect window(0, 0, Width(), Height());
        // The parent background goes under the frame only when the frame is drawn and the edit is
        // transparent.
        if (DrawFrameToo && FTransparent) DrawParentBackground(this, DC);
        if (BorderStyle() == bsSingle) {
            if (DrawFrameToo) {
                DrawFrame(FEditCanvas, window);
                PaintNonClientExtra(FEditCanvas);
            } else if (ComponentState().Contains(csDesigning)) {
                const int save = SaveDC(DC);
                SelectClipRgn(DC, nullptr);
                if (Ctl3D()) ShiftOrigin(DC, -FNCBorderX, -FNCBorderY);
                DrawFrame(FEditCanvas, window);
                PaintNonClientExtra(FEditCanvas);
                RestoreDC(DC, save);
            }
            if (DrawClient) {
                const int save = SaveDC(DC);
                // On a whole-window DC the origin moves in by the border so the system's client
                // painting lands inside the frame.
                if (DrawFrameToo) ShiftOrigin(DC, FNCBorderX, FNCBorderY);
                inherited::PaintWindow(DC);
                // The button look shows a focus rectangle around the client area while focused and
                // focus cues are visible.
                if (FButtonLook && HandleAllocated() && FocusCuesVisible(WindowHandle()) && Focused())
                    DrawFocusRectDC(DC, ClientRect());
                RestoreDC(DC, save);
            }
        } else {
            // Without a single border there are no border offsets, so frame and client paint share
            // the same origin.
            if (DrawFrameToo) {
                DrawFrame(FEditCanvas, window);
                PaintNonClientExtra(FEditCanvas);
            }
            inherited::PaintWindow(DC);
        }
    });
}

void TFSCustomEdit::PaintClient(HDC DC) { PaintEdit(DC, false, true); }

// Ordinary paints only draw the client; the frame is drawn by WM_NCPAINT.
void TFSCustomEdit::PaintWindow(HDC DC) { PaintClient(DC); }

void TFSCustomEdit::NCPaint(TMessage &Message)
{
    HWND wnd = WindowHandle();
    HRGN region = CopyUpdateRegion(Message.WParam);
    // The skinned path paints the whole window into a memory bitmap, then copies it out in one
    // step to avoid flicker.
    if (FSkinItem && BorderStyle() == bsSingle && Ctl3D()) {
        HDC dc = GetWindowDCEx(wnd, region);
        if (dc) {
            const int w = Width(), h = Height();
            HDC memory = CreateCompatibleDC(dc);
            // A size of at least 1 keeps the bitmap valid for a zero-sized window.
            HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(w, 1), std::max(h, 1));
            HGDIOBJ old = SelectObject(memory, bitmap);
            try {
                PaintEdit(memory, true, false);
            } catch (...) {
                SelectObject(memory, old);
                DeleteObject(bitmap);
                DeleteDC(memory);
                ReleaseDC(wnd, dc);
                DeleteUpdateRegion(region);
                throw;
            }
            TRect client = ClientRect();
            // The client area is excluded so the copy does not overwrite the text the system edit
            // drew.
            if (ClientToWindowRect(wnd, client)) ExcludeClipRect(dc, client.Left, client.Top, client.Right, client.Bottom);
            BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteObject(bitmap);
            DeleteDC(memory);
            ReleaseDC(wnd, dc);
        }
        DeleteUpdateRegion(region);
        // Result 0 and no inherited call: the system does not draw its own frame on top.
        Message.Result = 0;
        return;
    }
    // Unskinned: the system frame is drawn first, then the flat border and the extra painting on
    // top of it.
    inherited::Dispatch(Message);
    HDC dc = GetWindowDCEx(wnd, region);
    DeleteUpdateRegion(region);
    if (!dc) return;
    try {
        if (BorderStyle() == bsSingle) {
            TRect client = ClientRect();
            if (ClientToWindowRect(wnd, client)) ExcludeClipRect(dc, client.Left, client.Top, client.Right, client.Bottom);
            // clNone leaves the inside unfilled, so only the one-pixel border in BorderColor is
            // drawn.
            if (!Ctl3D()) DrawBorder(dc, TRect(0, 0, Width(), Height()), clNone, FBorderColor, false);
        }
        PaintOnCanvas(FEditCanvas, dc, [&] { PaintNonClientExtra(FEditCanvas); });
    } catch (...) {
        ReleaseDC(wnd, dc);
        throw;
    }
    ReleaseDC(wnd, dc);
}

void TFSCustomEdit::Print(TMessage &Message)
{
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    Message.Result = 0;
    if (!dc) return;
    // WM_PRINT draws the frame and then the text itself instead of asking the system edit to
    // paint.
    PaintEdit(dc, true, false);
    PaintOnCanvas(FEditCanvas, dc, [&] {
        TCanvas *c = FEditCanvas;
        c->SetFont(Font());
        c->Brush()->SetStyle(bsClear);
        SetBkMode(dc, TRANSPARENT);
        TRect r = ClientRect();
        if (HandleAllocated()) ClientToWindowRect(WindowHandle(), r);
        const TRect whole = r;
        if (BorderStyle() == bsSingle) {
            // Text is inset 1 pixel with a 3D border and 2 with a flat one.
            const int inset = Ctl3D() ? 1 : 2;
            r.Left += inset;
            r.Top += inset;
        }
        String text = Text();
        if (PasswordChar()) {
            // The mask is cached and rebuilt only when its length no longer matches;
            // CM_TEXTCHANGED clears it. Text "abc" with '*' prints as "***".
            if (FMaskedText.empty() || FMaskedText.size() != text.size()) FMaskedText.assign(text.size(), PasswordChar());
            text = FMaskedText;
        }
        c->TextRect(r, text, DT_SINGLELINE | DT_NOPREFIX);
        if (FButtonLook && HandleAllocated() && FocusCuesVisible(WindowHandle()) && Focused()) {
            c->Brush()->SetColor(Color());
            DrawFocusRectOn(c, whole);
        }
    });
}

void TFSCustomEdit::CtlColor(TMessage &Message)
{
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    // An edit without button look keeps the system colours while focused, and always before
    // Windows XP.
    if (!FButtonLook && (SystemBefore51() || Focused())) {
        inherited::Dispatch(Message);
        return;
    }
    if (Skinned()) {
        const int save = SaveDC(dc);
        try {
            TRect client = ClientRect();
            ClientToWindowRect(WindowHandle(), client);
            // Window coordinates on the client's DC: the frame picture shows behind the text.
            ShiftOrigin(dc, -client.Left, -client.Top);
            DrawParentBackground(this, dc);
            // The frame picture is clipped to the client rectangle, so only the part behind the
            // text shows.
            IntersectClipRect(dc, client.Left, client.Top, client.Right, client.Bottom);
            PaintOnCanvas(FEditCanvas, dc, [&] {
                DrawFrame(FEditCanvas, TRect(0, 0, Width(), Height()));
                PaintNonClientExtra(FEditCanvas);
            });
        } catch (...) {
            RestoreDC(dc, save);
            throw;
        }
        // Origin and clip back first, or the edit draws its text shifted.
        RestoreDC(dc, save);
    } else if (FTransparent && BorderStyle() == bsNone) {
        // A borderless transparent edit gets the parent background through the theme, unless the
        // parent is double-buffered or themes are off, where the erase is performed instead.
        if (ThemeServices()->ThemesEnabled() && !(Parent() && Parent()->DoubleBuffered()))
            ThemeServices()->DrawParentBackground(WindowHandle(), dc, nullptr, false);
        else
            PerformEraseBackground(this, dc);
    } else {
        inherited::Dispatch(Message);
        return;
    }
    // Font colour, transparent text background and the null brush keep the system edit from
    // filling over the background drawn above.
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    SetBkMode(dc, TRANSPARENT);
    Message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

void TFSCustomEdit::NCCalcSize(TMessage &Message)
{
    inherited::Dispatch(Message);
    if (BorderStyle() == bsSingle) {
        // Border widths of 2 (3D), 1 (flat) or 0 are stored for PaintEdit's origin shifts and the
        // button rectangle.
        FNCBorderX = FNCBorderY = Ctl3D() ? 2 : 1;
    } else {
        FNCBorderX = FNCBorderY = 0;
    }
    // A nonzero WParam means NCCALCSIZE_PARAMS, whose first rectangle is the new client area;
    // otherwise LParam is a plain RECT.
    RECT *client = Message.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS *>(Message.LParam)->rgrc[0]
                                  : reinterpret_cast<RECT *>(Message.LParam);
    if (!client) return;
    // The flat edit lost WS_BORDER in CreateParams, so its one-pixel border is taken out of the
    // client here.
    if (BorderStyle() == bsSingle && !Ctl3D() && !(GetWindowLongW(WindowHandle(), GWL_STYLE) & WS_BORDER))
        InflateRect(client, -1, -1);
    // The hook lets the button edit take its strip off the client's right side.
    AdjustNCClient(*client);
}

void TFSCustomEdit::Dispatch(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_NCCALCSIZE:
        NCCalcSize(Message);
        return;
    case WM_NCPAINT:
        NCPaint(Message);
        return;
    case WM_PAINT: {
        TControlState state = ControlState();
        // csCustomPaint is set only while the inherited paint runs and is cleared also when it
        // throws.
        SetControlState(state + TControlState{csCustomPaint});
        try {
            inherited::Dispatch(Message);
        } catch (...) {
            SetControlState(ControlState() - TControlState{csCustomPaint});
            throw;
        }
        SetControlState(ControlState() - TControlState{csCustomPaint});
        return;
    }
    case WM_PRINT:
        Print(Message);
        return;
    case WM_ERASEBKGND:
        // A skinned edit erases nothing here; CtlColor draws the background behind the text.
        if (FSkinItem) {
            Message.Result = 1;
            return;
        }
        break;
    case CN_CTLCOLOREDIT:
        CtlColor(Message);
        return;
    case CN_CTLCOLORSTATIC:
        // Read-only and disabled edits ask for CN_CTLCOLORSTATIC, so skinned ones get the same
        // background.
        if (FSkinItem) {
            CtlColor(Message);
            return;
        }
        break;
    case WM_SETFOCUS:
        inherited::Dispatch(Message);
        // The button look shows no caret.
        if (FButtonLook) DestroyCaret();
        RedrawFrame(true);
        return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        inherited::Dispatch(Message);
        // The press shows on the skinned frame, and the click also focuses the edit.
        SetPressed(true);
        if (CanFocus() && !Focused()) SetFocus();
        return;
    case WM_LBUTTONUP:
        inherited::Dispatch(Message);
        SetPressed(false);
        return;
    case CM_ENABLEDCHANGED:
    case WM_SIZE:
        inherited::Dispatch(Message);
        if (HandleAllocated()) RedrawFrame(true);
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        // The skinned frame has a hot look.
        inherited::Dispatch(Message);
        // Repaints only for LParam 0 and only when Skinned, the case where the frame can look
        // different.
        if (Message.LParam == 0 && Skinned()) RedrawFrame();
        return;
    case CM_SYSCOLORCHANGE:
    case CM_PARENTCOLORCHANGED:
        inherited::Dispatch(Message);
        Invalidate();
        return;
    case CM_FONTCHANGED:
        inherited::Dispatch(Message);
        // During loading Loaded sets the height instead.
        if (!ComponentState().Contains(csLoading)) AutoHeight();
        return;
    case CM_TEXTCHANGED:
        inherited::Dispatch(Message);
        // The masked copy used by WM_PRINT no longer matches the text.
        FMaskedText.clear();
        return;
    case CM_SKINCHANGED:
        inherited::Dispatch(Message);
        ApplySkin();
        return;
    }
    inherited::Dispatch(Message);
}

// ---- TFSCustomButtonEdit --------------------------------------------------------------------------

TFSCustomButtonEdit::TFSCustomButtonEdit(TComponent *AOwner) : TFSCustomEdit(AOwner, L"ButtonEdit")
{
    // Keeps the mouse captured during a press, so the release comes back to this edit.
    SetControlStyle(ControlStyle() + TControlStyle{csCaptureMouse});
}

void TFSCustomButtonEdit::SetButtonWidth(int Value)
{
    if (FButtonWidth == Value) return;
    FButtonWidth = Value;
    // SWP_FRAMECHANGED sends WM_NCCALCSIZE again, so the client area shrinks or grows by the new
    // width.
    if (HandleAllocated())
        SetWindowPos(WindowHandle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFSCustomButtonEdit::SetButtonMode(bool Value)
{
    if (FButtonMode == Value) return;
    FButtonMode = Value;
    // Button mode turns on the button look and turns off auto-select; switching it off leaves both
    // as they are.
    if (Value) {
        SetButtonLook(true);
        SetAutoSelect(false);
    }
}

void TFSCustomButtonEdit::SetButtonCaption(const String &Value)
{
    if (FButtonCaption == Value) return;
    FButtonCaption = Value;
    RedrawFrame();
}

TRect TFSCustomButtonEdit::ButtonRect(bool Screen) const
{
    // Whole window in window coordinates, or in screen coordinates when a handle exists, for hit
    // testing.
    TRect r(0, 0, Width(), Height());
    if (Screen && HandleAllocated()) {
        RECT w;
        if (GetWindowRect(const_cast<TFSCustomButtonEdit *>(this)->WindowHandle(), &w)) r = TRect(w);
    }
    if (BorderStyle() == bsSingle) r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    r.Left = r.Right - FButtonWidth;
    // Example: width 100, 3D border (NCBorderX 2), button width 17: inset gives 1..99, Left = 99 -
    // 17 = 82, then 81; a flat border keeps 82.
    if (BorderStyle() == bsSingle) r.Left -= NCBorderX() - 1;
    return r;
}

TRect TFSCustomButtonEdit::FaceRect(bool Screen) const
{
    TRect r = ButtonRect(Screen);
    // The face is exactly ButtonWidth wide at the button's right edge: 82..99 in the example
    // above.
    r.Left = r.Right - FButtonWidth;
    return r;
}

TRect TFSCustomButtonEdit::HotRect() const
{
    // In button mode the whole window counts as hot; otherwise the button strip in screen
    // coordinates. Without a handle the rectangle is empty.
    if (!FButtonMode) return ButtonRect(true);
    RECT w{};
    if (HandleAllocated()) GetWindowRect(const_cast<TFSCustomButtonEdit *>(this)->WindowHandle(), &w);
    return TRect(w);
}

void TFSCustomButtonEdit::ButtonClick() { OnButtonClick(this); }

void TFSCustomButtonEdit::ButtonStateChanged(bool Now)
{
    if (!HandleAllocated()) return;
    // Button mode erases, since the whole edit takes the pressed or hot look.
    if (FButtonMode)
        RedrawFrame(true, Now);
    else
        RedrawFrame(false, Now);
}

void TFSCustomButtonEdit::SetButtonHot(bool Value)
{
    if (FButtonHot == Value) return;
    FButtonHot = Value;
    // Hover repaints immediately; a press change waits for the next paint.
    ButtonStateChanged(true);
}

void TFSCustomButtonEdit::SetButtonPressed(bool Value)
{
    if (FButtonPressed == Value) return;
    FButtonPressed = Value;
    ButtonStateChanged(false);
}

// The button strip comes off the right side of the client area.
void TFSCustomButtonEdit::AdjustNCClient(RECT &Client) { Client.right -= FButtonWidth; }

void TFSCustomButtonEdit::KeyDown(WORD &Key, TShiftState Shift)
{
    inherited::KeyDown(Key, Shift);
    // Alt+Up or Alt+Down clicks the button after the inherited key handling.
    if (Shift.Contains(ssAlt) && (Key == VK_UP || Key == VK_DOWN)) ButtonClick();
}

void TFSCustomButtonEdit::Dispatch(TMessage &Message)
{
    const bool designing = ComponentState().Contains(csDesigning);
    switch (Message.Msg) {
    case WM_NCHITTEST: {
        inherited::Dispatch(Message);
        if (designing) return;
        const TPoint p(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
        // HTOBJECT over the button, or anywhere in button mode, keeps the area from acting as a
        // border, and the following non-client button-down carries it.
        if (FButtonMode || ButtonRect(true).Contains(p)) Message.Result = HTOBJECT;
        return;
    }
    case WM_NCMOUSEMOVE: {
        inherited::Dispatch(Message);
        const TPoint p(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
        const bool hot = HotRect().Contains(p);
        const bool became = hot && !FButtonHot;
        // On entering, a primary button that is up (high bit clear; the right button when mouse
        // buttons are swapped) clears a press left over from an earlier drag.
        if (became && GetKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) >= 0)
            SetButtonPressed(false);
        SetButtonHot(hot);
        // Leave tracking is requested once per entry, so WM_NCMOUSELEAVE arrives when the cursor
        // leaves the non-client area.
        if (became) {
            TRACKMOUSEEVENT tme{};
            tme.cbSize = sizeof(tme);
            tme.dwFlags = TME_LEAVE | TME_NONCLIENT;
            tme.hwndTrack = WindowHandle();
            TrackMouseEvent(&tme);
        }
        return;
    }
    case WM_NCMOUSELEAVE:
        inherited::Dispatch(Message);
        SetButtonHot(false);
        return;
    case WM_MOUSELEAVE: {
        inherited::Dispatch(Message);
        POINT p{};
        GetCursorPos(&p);
        // The cursor is checked again because it may have moved from the client straight onto the
        // button.
        SetButtonHot(HotRect().Contains(TPoint(p.x, p.y)));
        return;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
        inherited::Dispatch(Message);
        const TPoint p(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
        // In button mode the whole frame shows pressed.
        if (FButtonMode) SetPressed(true);
        // A press on the button counts even when the hover has not been seen yet.
        if (FButtonHot || FButtonMode || Message.WParam == HTOBJECT || ButtonRect(true).Contains(p)) {
            SetButtonPressed(true);
            // The event gets the screen coordinates from LParam.
            OnButtonMouseDown(this, mbLeft, TShiftState(), p.X, p.Y);
            if (CanFocus() && !Focused()) SetFocus();
        }
        return;
    }
    case WM_NCLBUTTONUP: {
        inherited::Dispatch(Message);
        // A release without a press that began on the button is ignored.
        if (!FButtonPressed) return;
        const TPoint p(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
        SetButtonPressed(false);
        if (FButtonMode) SetPressed(false);
        // Clicks only if the cursor is still over the button, or always in button mode.
        if (FButtonHot || FButtonMode) {
            ButtonClick();
            OnButtonMouseUp(this, mbLeft, TShiftState(), p.X, p.Y);
        }
        return;
    }
    case WM_LBUTTONUP: {
        // The hover can be stale (the non-client leave comes late): only a press that began on
        // the button clicks it.
        const bool click = FButtonHot && FButtonPressed;
        // Read before the inherited handler and the reset below, which change the state it depends
        // on.
        inherited::Dispatch(Message);
        SetButtonPressed(false);
        if (click) ButtonClick();
        return;
    }
    case WM_CAPTURECHANGED:
        inherited::Dispatch(Message);
        // Losing the capture cancels a press without a click.
        SetButtonPressed(false);
        return;
    case WM_KILLFOCUS:
        inherited::Dispatch(Message);
        // Repaints the frame immediately for the focus look, but not while the edit is being
        // destroyed.
        if (!ComponentState().Contains(csDestroying)) RedrawFrame(false, true);
        return;
    }
    inherited::Dispatch(Message);
}

void TFSCustomButtonEdit::PaintNonClientExtra(TCanvas *Canvas)
{
    HDC dc = Canvas->Handle();
    const TRect button = ButtonRect(false);
    RECT br = button;
    // Nothing is drawn when the button lies outside the DC's clip.
    if (!RectVisible(dc, &br)) return;
    const int save = SaveDC(dc);
    try {
        const TRect face = FaceRect(false);
        // Down only while both hot and pressed, so dragging off the button shows it raised.
        const bool down = FButtonHot && FButtonPressed;
        TSkinItemPart *body = ButtonBodyPart();
        TSkinItemState *state = body ? body->SelectState(Enabled(), FButtonHot, down) : nullptr;
        if (state) {
            // A transparent button body on an opaque edit gets the edit colour first, so old
            // pixels do not show through.
            if (!Transparent() && body->IsTransparent()) {
                Canvas->Brush()->SetStyle(bsSolid);
                Canvas->Brush()->SetColor(Color());
                Canvas->FillRect(button);
            }
            state->Draw(Canvas, face);
            TSkinItemPart *glyphPart = ButtonGlyphPart();
            if (TSkinItemState *glyph = glyphPart ? glyphPart->SelectState(Enabled(), FButtonHot, down) : nullptr) {
                // Centres the glyph in the face, x clamped at 0: face 17 x 19 and glyph 9 x 9 give
                // x 4, y 5.
                const int x = std::max(0, int(face.Width() - glyph->GetWidth()) / 2);
                const int y = int(face.Height() - glyph->GetHeight()) / 2;
                glyph->DrawAt(Canvas, face.Left + x, face.Top + y);
            }
        } else {
            Canvas->Brush()->SetStyle(bsSolid);
            Canvas->Brush()->SetColor(Color());
            // Without a skinned state: fills the gap left of the face, then the system face, inset
            // one pixel when themes are off.
            Canvas->FillRect(TRect(button.Left, button.Top + 1, face.Left + 1, button.Bottom - 1));
            TRect f = face;
            if (!ThemeServices()->ThemesEnabled()) f = TRect(f.Left + 1, f.Top + 1, f.Right - 1, f.Bottom - 1);
            DrawButtonFace(this, Canvas->Handle(), f, Enabled(), FButtonHot, down, false, false, false);
        }
        if (!FButtonCaption.empty()) {
            Canvas->Brush()->SetStyle(bsClear);
            TRect r = button;
            String caption = FButtonCaption;
            // The caption is centred on one line across the whole button rectangle, over whichever
            // face was drawn.
            Canvas->TextRect(r, caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    } catch (...) {
        RestoreDC(dc, save);
        throw;
    }
    RestoreDC(dc, save);
}

// ---- Published ------------------------------------------------------------------------------------

void TFSEdit::Publish(TClassPublisher &p)
{
    // Names and accessors under which the edit's properties are published.
    p.Property(L"SkinName", &TFSEdit::SkinName, &TFSEdit::SetSkinName);
    p.Property(L"BorderColor", &TFSEdit::BorderColor, &TFSEdit::SetBorderColor, L"TColor");
    p.Property(L"Alignment", &TFSEdit::Alignment, &TFSEdit::SetAlignment);
    p.Property(L"NumberOnly", &TFSEdit::NumberOnly, &TFSEdit::SetNumberOnly);
    p.Property(L"Transparent", &TFSEdit::Transparent, &TFSEdit::SetTransparent);
}

void TFSButtonEdit::Publish(TClassPublisher &p)
{
    p.Property(L"SkinName", &TFSButtonEdit::SkinName, &TFSButtonEdit::SetSkinName);
    p.Property(L"BorderColor", &TFSButtonEdit::BorderColor, &TFSButtonEdit::SetBorderColor, L"TColor");
    p.Property(L"Alignment", &TFSButtonEdit::Alignment, &TFSButtonEdit::SetAlignment);
    p.Property(L"NumberOnly", &TFSButtonEdit::NumberOnly, &TFSButtonEdit::SetNumberOnly);
    p.Property(L"Transparent", &TFSButtonEdit::Transparent, &TFSButtonEdit::SetTransparent);
    // The button edit publishes the edit's properties plus its button settings and events.
    p.Property(L"ButtonMode", &TFSButtonEdit::ButtonMode, &TFSButtonEdit::SetButtonMode);
    p.Property(L"ButtonCaption", &TFSButtonEdit::ButtonCaption, &TFSButtonEdit::SetButtonCaption);
    p.Property(L"ButtonWidth", &TFSButtonEdit::ButtonWidth, &TFSButtonEdit::SetButtonWidth);
    p.Property(L"OnButtonClick", &TFSButtonEdit::OnButtonClick, &TFSButtonEdit::OnButtonClick);
    p.Property(L"OnButtonMouseDown", &TFSButtonEdit::OnButtonMouseDown, &TFSButtonEdit::OnButtonMouseDown);
    p.Property(L"OnButtonMouseUp", &TFSButtonEdit::OnButtonMouseUp, &TFSButtonEdit::OnButtonMouseUp);
}
