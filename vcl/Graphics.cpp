/*
 * Converts colours to and from names and system colours, reports the screen resolution, and wraps
 * font, pen and brush objects whose GDI handle is built only when asked for and dropped when a
 * property changes. Each property change goes through Changed or HandleChanged to OnChange. A
 * canvas listens there: it selects a stock object in place of the old handle and clears that state
 * bit. Its next drawing call then runs RequiredState, which selects a handle rebuilt from the
 * current properties. The base graphic class and a text width measure that counts pixels actually
 * drawn close the unit.
 */
#include "Graphics.h"
#include "GraphicsIO.h"
#include <algorithm>
#include <cstring>
#include <atomic>
#include <mutex>

// ---- Colours ----------------------------------------------------------------------------------

const std::vector<TColorIdent> &ColorIdents()
{
    // Built once on the first call. ColorToIdent takes the first entry whose value matches, so
    // when two names share a value the earlier one wins.
    static const std::vector<TColorIdent> idents = {
        {clBlack, L"clBlack"}, {clMaroon, L"clMaroon"}, {clGreen, L"clGreen"}, {clOlive, L"clOlive"},
        {clNavy, L"clNavy"}, {clPurple, L"clPurple"}, {clTeal, L"clTeal"}, {clGray, L"clGray"},
        {clSilver, L"clSilver"}, {clRed, L"clRed"}, {clLime, L"clLime"}, {clYellow, L"clYellow"},
        {clBlue, L"clBlue"}, {clFuchsia, L"clFuchsia"}, {clAqua, L"clAqua"}, {clWhite, L"clWhite"},
        {clMoneyGreen, L"clMoneyGreen"}, {clSkyBlue, L"clSkyBlue"}, {clCream, L"clCream"},
        {clMedGray, L"clMedGray"}, {clActiveBorder, L"clActiveBorder"}, {clActiveCaption, L"clActiveCaption"},
        {clAppWorkSpace, L"clAppWorkSpace"}, {clBackground, L"clBackground"}, {clBtnFace, L"clBtnFace"},
        {clBtnHighlight, L"clBtnHighlight"}, {clBtnShadow, L"clBtnShadow"}, {clBtnText, L"clBtnText"},
        {clCaptionText, L"clCaptionText"}, {clDefault, L"clDefault"},
        {clGradientActiveCaption, L"clGradientActiveCaption"},
        {clGradientInactiveCaption, L"clGradientInactiveCaption"}, {clGrayText, L"clGrayText"},
        {clHighlight, L"clHighlight"}, {clHighlightText, L"clHighlightText"}, {clHotLight, L"clHotLight"},
        {clInactiveBorder, L"clInactiveBorder"}, {clInactiveCaption, L"clInactiveCaption"},
        {clInactiveCaptionText, L"clInactiveCaptionText"}, {clInfoBk, L"clInfoBk"}, {clInfoText, L"clInfoText"},
        {clMenu, L"clMenu"}, {clMenuBar, L"clMenuBar"}, {clMenuHighlight, L"clMenuHighlight"},
        {clMenuText, L"clMenuText"}, {clNone, L"clNone"}, {clScrollBar, L"clScrollBar"},
        {cl3DDkShadow, L"cl3DDkShadow"}, {cl3DLight, L"cl3DLight"}, {clWindow, L"clWindow"},
        {clWindowFrame, L"clWindowFrame"}, {clWindowText, L"clWindowText"},
    };
    return idents;
}

COLORREF ColorToRGB(TColor color)
{
    // A high byte of 0xFF or 0x80 marks a system colour whose low byte is the GetSysColor index.
    // Any other value is returned as it stands, high byte included.
    const uint32_t high = uint32_t(color) & 0xFF000000u;
    if (high == 0xFF000000u || high == 0x80000000u) return GetSysColor(color & 0xFF);
    return COLORREF(color);
}

// Linear search by value. The ident is left untouched when nothing matches.
bool ColorToIdent(TColor color, String &ident)
{
    for (const auto &c : ColorIdents())
        if (c.Value == color) {
            ident = c.Name;
            return true;
        }
    return false;
}

// The name match ignores case but not surrounding spaces; StringToColor trims before calling.
bool IdentToColor(const String &ident, TColor &color)
{
    for (const auto &c : ColorIdents())
        if (SameText(ident, c.Name)) {
            color = c.Value;
            return true;
        }
    return false;
}

String ColorToString(TColor color)
{
    String s;
    if (ColorToIdent(color, s)) return s;
    // Unnamed colours become "$" and eight hex digits of the unsigned value, so 0x00FF0000 gives
    // "$00FF0000".
    return L"$" + IntToHex(uint32_t(color), 8);
}

TColor StringToColor(const String &s)
{
    TColor c;
    if (IdentToColor(Trim(s), c)) return c;
    // Both signed and unsigned forms are accepted: -1 and 4294967295 both become 0xFFFFFFFF.
    // Anything outside INT32_MIN..UINT32_MAX raises EConvertError.
    int64_t v = StrToInt64(s);
    if (v < INT32_MIN || v > int64_t(UINT32_MAX)) throw EConvertError(L"'" + s + L"' is not a valid integer value");
    return TColor(uint32_t(v));
}

namespace {
// A resolution set by SetScreenPixelsPerInch; 0 means none, so the measured value is used.
std::atomic<int> InjectedPixelsPerInch{0};
}

int ScreenPixelsPerInch()
{
    // The override is checked on every call, so it takes effect even after the measured value has
    // been cached.
    if (int injected = InjectedPixelsPerInch.load()) return injected;
    // Measured once per process from the screen DC. It falls back to 96 when there is no DC or the
    // reported value is not positive.
    static const int ppi = [] {
        HDC dc = GetDC(nullptr);
        int v = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc) ReleaseDC(nullptr, dc);
        return v > 0 ? v : 96;
    }();
    return ppi;
}

// Zero or a negative value clears the override.
void SetScreenPixelsPerInch(int Value) { InjectedPixelsPerInch = Value > 0 ? Value : 0; }

// ---- Graphics objects -------------------------------------------------------------------------

TGraphicsObject::~TGraphicsObject()
{
    DeleteHandle();
}

void TGraphicsObject::Changed()
{
    OnChange(this);
}

void TGraphicsObject::DeleteHandle()
{
    // Only a handle the object owns is deleted. Ownership resets to true so that the next handle
    // it builds is owned.
    if (FHandle && FOwnsHandle) DeleteObject(FHandle);
    FHandle = nullptr;
    FOwnsHandle = true;
}

// After this call the next Handle() builds a fresh handle from the current fields.
void TGraphicsObject::HandleChanged()
{
    // Listeners deselect the old handle before it is deleted.
    HGDIOBJ old = FHandle;
    bool owned = FOwnsHandle;
    FHandle = nullptr;
    FOwnsHandle = true;
    Changed();
    if (old && owned) DeleteObject(old);
}

TFont::TFont() : FName(L"Tahoma"), FPixelsPerInch(ScreenPixelsPerInch())
{
    // A negative height asks for character height. At 96 ppi, 8 points gives -MulDiv(8, 96, 72) =
    // -11.
    FHeight = -MulDiv(8, FPixelsPerInch, 72);
}

void TFont::Assign(TPersistent *Source)
{
    if (auto *f = dynamic_cast<TFont *>(Source)) {
        FName = f->FName;
        FHeight = f->FHeight;
        // Across resolutions the point size is kept, not the pixels. A source at 120 ppi with
        // height -13 has size 8, which gives -11 at 96 ppi.
        if (f->FPixelsPerInch != FPixelsPerInch) FHeight = -MulDiv(f->Size(), FPixelsPerInch, 72);
        FStyle = f->FStyle;
        FCharset = f->FCharset;
        FColor = f->FColor;
        FPitch = f->FPitch;
        FQuality = f->FQuality;
        FOrientation = f->FOrientation;
        // The handle is dropped once, after every field is copied, so listeners see one change.
        HandleChanged();
        return;
    }
    TGraphicsObject::Assign(Source);
}

HFONT TFont::Handle()
{
    if (!FHandle) {
        LOGFONTW lf{};
        lf.lfHeight = FHeight;
        lf.lfEscapement = FOrientation;
        lf.lfOrientation = FOrientation;
        lf.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = FStyle.Contains(fsItalic);
        lf.lfUnderline = FStyle.Contains(fsUnderline);
        lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
        lf.lfCharSet = FCharset;
        lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
        lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        // Indexed by the TFontQuality ordinal, so its order must follow that enum.
        static const BYTE qualities[] = {DEFAULT_QUALITY, DRAFT_QUALITY, PROOF_QUALITY, NONANTIALIASED_QUALITY,
                                         ANTIALIASED_QUALITY, CLEARTYPE_QUALITY, CLEARTYPE_NATURAL_QUALITY};
        lf.lfQuality = qualities[FQuality];
        lf.lfPitchAndFamily = FPitch == fpFixed ? FIXED_PITCH : FPitch == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
        // The name "Default" is taken to mean the default face used by the constructor.
        String name = SameText(FName, L"Default") ? String(L"Tahoma") : FName;
        // At most LF_FACESIZE - 1 characters are copied, so longer names are cut. The zeroed
        // LOGFONTW keeps the name terminated.
        wcsncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
        FHandle = CreateFontIndirectW(&lf);
        FOwnsHandle = true;
    }
    return static_cast<HFONT>(FHandle);
}

void TFont::SetHandle(HFONT h)
{
    LOGFONTW lf{};
    // A null or unreadable handle only drops the current one, and the next Handle() rebuilds it
    // from the unchanged fields.
    if (!h || !GetObjectW(h, sizeof(lf), &lf)) {
        HandleChanged();
        return;
    }
    FName = lf.lfFaceName;
    FHeight = lf.lfHeight;
    FStyle = {};
    // Only weights of FW_BOLD or more count as bold; lighter weights read as normal.
    if (lf.lfWeight >= FW_BOLD) FStyle.Include(fsBold);
    if (lf.lfItalic) FStyle.Include(fsItalic);
    if (lf.lfUnderline) FStyle.Include(fsUnderline);
    if (lf.lfStrikeOut) FStyle.Include(fsStrikeOut);
    FCharset = lf.lfCharSet;
    // Pitch, quality and colour are not read from the handle and keep their values.
    FOrientation = lf.lfEscapement;
    HGDIOBJ old = FHandle;
    bool owned = FOwnsHandle;
    FHandle = h;
    // The adopted handle becomes owned, so DeleteHandle or the next HandleChanged deletes it.
    FOwnsHandle = true;
    Changed();
    // The old != h test keeps the object from deleting the handle it has just taken when the same
    // handle is set again.
    if (old && owned && old != h) DeleteObject(old);
}

// An empty name is ignored.
void TFont::SetName(const String &v) { if (v != FName && !v.empty()) { FName = v; HandleChanged(); } }
// At 96 ppi a height of -11 gives -MulDiv(-11, 72, 96) = 8 points. A positive height, meaning cell
// height, gives a negative size.
int TFont::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }
// The point size is stored only as a negative height; SetHeight skips the change when that height
// is already set.
void TFont::SetSize(int v) { SetHeight(-MulDiv(v, FPixelsPerInch, 72)); }
void TFont::SetHeight(int v) { if (v != FHeight) { FHeight = v; HandleChanged(); } }
void TFont::SetStyle(TFontStyles v) { if (v != FStyle) { FStyle = v; HandleChanged(); } }
void TFont::SetCharset(TFontCharset v) { if (v != FCharset) { FCharset = v; HandleChanged(); } }
// The colour is not part of the font handle.
void TFont::SetColor(TColor v) { if (v != FColor) { FColor = v; Changed(); } }
void TFont::SetPitch(TFontPitch v) { if (v != FPitch) { FPitch = v; HandleChanged(); } }
void TFont::SetQuality(TFontQuality v) { if (v != FQuality) { FQuality = v; HandleChanged(); } }
void TFont::SetOrientation(int v) { if (v != FOrientation) { FOrientation = v; HandleChanged(); } }

void TPen::Assign(TPersistent *Source)
{
    if (auto *p = dynamic_cast<TPen *>(Source)) {
        FColor = p->FColor;
        FWidth = p->FWidth;
        FStyle = p->FStyle;
        FMode = p->FMode;
        HandleChanged();
        return;
    }
    TGraphicsObject::Assign(Source);
}

HPEN TPen::Handle()
{
    if (!FHandle) {
        // Indexed by the TPenStyle ordinal; the last two ordinals both map to a solid pen.
        static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL,
                                     PS_INSIDEFRAME, PS_SOLID, PS_SOLID};
        LOGPEN lp{};
        lp.lopnStyle = styles[FStyle];
        lp.lopnWidth.x = FWidth;
        lp.lopnColor = ColorToRGB(FColor);
        FHandle = CreatePenIndirect(&lp);
    }
    return static_cast<HPEN>(FHandle);
}

void TPen::SetColor(TColor v) { if (v != FColor) { FColor = v; HandleChanged(); } }
// Negative widths are ignored.
void TPen::SetWidth(int v) { if (v >= 0 && v != FWidth) { FWidth = v; HandleChanged(); } }
void TPen::SetStyle(TPenStyle v) { if (v != FStyle) { FStyle = v; HandleChanged(); } }
// The mode is not part of the pen handle. The canvas applies it with SetROP2 when it selects the
// pen, so Changed is enough.
void TPen::SetMode(TPenMode v) { if (v != FMode) { FMode = v; Changed(); } }

TBrush::~TBrush() = default;

void TBrush::Assign(TPersistent *Source)
{
    if (auto *b = dynamic_cast<TBrush *>(Source)) {
        FColor = b->FColor;
        FStyle = b->FStyle;
        // Only the pointer is copied, so both brushes refer to the same bitmap.
        FBitmap = b->FBitmap;
        HandleChanged();
        return;
    }
    TGraphicsObject::Assign(Source);
}

HBRUSH TBrush::Handle()
{
    if (!FHandle) {
        // A non-empty bitmap takes precedence over both colour and style.
        if (FBitmap && !FBitmap->Empty()) {
            FHandle = CreatePatternBrush(FBitmap->Handle());
        } else {
            LOGBRUSH lb{};
            lb.lbColor = ColorToRGB(FColor);
            switch (FStyle) {
            case bsSolid: lb.lbStyle = BS_SOLID; break;
            case bsClear: lb.lbStyle = BS_HOLLOW; break;
            default:
                lb.lbStyle = BS_HATCHED;
                lb.lbHatch = ULONG_PTR(FStyle - bsHorizontal);   // HS_HORIZONTAL .. HS_DIAGCROSS
                break;
            }
            FHandle = CreateBrushIndirect(&lb);
        }
    }
    return static_cast<HBRUSH>(FHandle);
}

void TBrush::SetColor(TColor v)
{
    if (v == FColor) return;
    FColor = v;
    // A clear brush shows no colour, so setting a colour makes it solid.
    if (FStyle == bsClear) FStyle = bsSolid;
    HandleChanged();
}
void TBrush::SetStyle(TBrushStyle v) { if (v != FStyle) { FStyle = v; HandleChanged(); } }
// There is no equality check, so the handle is always rebuilt.
void TBrush::SetBitmap(TBitmap *v) { FBitmap = v; HandleChanged(); }

// ---- Canvas -----------------------------------------------------------------------------------

TCanvas::TCanvas() : FFont(new TFont), FPen(new TPen), FBrush(new TBrush)
{
    // Each canvas has its own critical section for Lock, TryLock and Unlock.
    InitializeCriticalSection(&FLock);
    // These listeners clear a state bit when a handle changes, so the next drawing call selects
    // the new handle.
    FFont->OnChange = TNotifyEvent(this, &TCanvas::FontChanged);
    FPen->OnChange = TNotifyEvent(this, &TCanvas::PenChanged);
    FBrush->OnChange = TNotifyEvent(this, &TCanvas::BrushChanged);
}

TCanvas::~TCanvas()
{
    // The DC's original objects are put back before the lock goes away.
    DeselectHandles();
    DeleteCriticalSection(&FLock);
}

HDC TCanvas::Handle()
{
    // The DC may be created here through CreateHandle.
    RequiredState(csHandleValid);
    return FHandle;
}

void TCanvas::SetHandle(HDC dc)
{
    if (dc == FHandle) return;
    // The original objects are restored into the old DC first. A new DC starts with only
    // csHandleValid, or 0 when it is null, so font, pen and brush are selected again on the next
    // drawing call.
    DeselectHandles();
    FHandle = dc;
    FState = dc ? csHandleValid : 0;
}

void TCanvas::DeselectHandles()
{
    if (FHandle) {
        if (FOldFont) SelectObject(FHandle, FOldFont);
        if (FOldPen) SelectObject(FHandle, FOldPen);
        if (FOldBrush) SelectObject(FHandle, FOldBrush);
    }
    FOldFont = FOldPen = FOldBrush = nullptr;
    // Every bit except csHandleValid is cleared.
    FState &= csHandleValid;
}

void TCanvas::Refresh()
{
    DeselectHandles();
}

void TCanvas::Lock()
{
    EnterCriticalSection(&FLock);
    // FLockCount counts entries, including nested ones by the same thread.
    ++FLockCount;
}

void TCanvas::Unlock()
{
    --FLockCount;
    LeaveCriticalSection(&FLock);
}

bool TCanvas::TryLock()
{
    if (!TryEnterCriticalSection(&FLock)) return false;
    ++FLockCount;
    return true;
}

void TCanvas::RequiredState(int state)
{
    // Only the missing bits are done. With FState = csHandleValid, asking for csHandleValid |
    // csPenValid leaves only the pen to select.
    int need = state & ~FState;
    if (!need) return;
    if (need & csHandleValid) {
        CreateHandle();
        // This raises when CreateHandle leaves no DC.
        if (!FHandle) throw EInvalidOperation(L"Canvas does not allow drawing");
        FState |= csHandleValid;
    }
    if (need & csFontValid) {
        HGDIOBJ old = SelectObject(FHandle, FFont->Handle());
        // Only the first object replaced is kept, which is the DC's own. DeselectHandles then
        // restores that object rather than an earlier font of the canvas.
        if (!FOldFont) FOldFont = old;
        // The text colour comes from the font, not the pen.
        SetTextColor(FHandle, ColorToRGB(FFont->Color()));
        FState |= csFontValid;
    }
    if (need & csPenValid) {
        HGDIOBJ old = SelectObject(FHandle, FPen->Handle());
        if (!FOldPen) FOldPen = old;
        // Indexed by the TPenMode ordinal.
        static const int rop2[] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, R2_NOTCOPYPEN, R2_MERGEPENNOT,
                                   R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN, R2_NOTMERGEPEN,
                                   R2_MASKPEN, R2_NOTMASKPEN, R2_XORPEN, R2_NOTXORPEN};
        SetROP2(FHandle, rop2[FPen->Mode()]);
        FState |= csPenValid;
    }
    if (need & csBrushValid) {
        HBRUSH b = FBrush->Handle();
        UnrealizeObject(b);
        HGDIOBJ old = SelectObject(FHandle, b);
        if (!FOldBrush) FOldBrush = old;
        if (FBrush->Style() == bsSolid) {
            SetBkColor(FHandle, ColorToRGB(FBrush->Color()));
            SetBkMode(FHandle, OPAQUE);
        } else {
            // A brush that is not solid leaves the background transparent, with the background
            // colour set to the inverse of the brush colour: RGB 0x0000FF gives 0xFFFF00.
            SetBkColor(FHandle, ~ColorToRGB(FBrush->Color()) & 0xFFFFFF);
            SetBkMode(FHandle, TRANSPARENT);
        }
        FState |= csBrushValid;
    }
}

void TCanvas::FontChanged(TObject *)
{
    if ((FState & csFontValid) && FHandle) {
        // A stock font is selected so that the font's old handle is no longer in the DC when
        // HandleChanged deletes it.
        SelectObject(FHandle, GetStockObject(DEFAULT_GUI_FONT));
        FState &= ~csFontValid;
    }
}

void TCanvas::PenChanged(TObject *)
{
    if ((FState & csPenValid) && FHandle) {
        SelectObject(FHandle, GetStockObject(BLACK_PEN));
        FState &= ~csPenValid;
    }
}

void TCanvas::BrushChanged(TObject *)
{
    if ((FState & csBrushValid) && FHandle) {
        SelectObject(FHandle, GetStockObject(HOLLOW_BRUSH));
        FState &= ~csBrushValid;
    }
}

// Drawing calls wrap their work in OnChanging and OnChange.
void TCanvas::Changing() { OnChanging(this); }
void TCanvas::Changed() { OnChange(this); }

void TCanvas::FillRect(const TRect &r)
{
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::FillRect(FHandle, r.AsRECT(), FBrush->Handle());
    Changed();
}

void TCanvas::FrameRect(const TRect &r)
{
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::FrameRect(FHandle, r.AsRECT(), FBrush->Handle());
    Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Rectangle(FHandle, x1, y1, x2, y2);
    Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Ellipse(FHandle, x1, y1, x2, y2);
    Changed();
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::RoundRect(FHandle, x1, y1, x2, y2, x3, y3);
    Changed();
}

void TCanvas::MoveTo(int x, int y)
{
    // Moving the pen draws nothing, so no change events fire.
    RequiredState(csHandleValid);
    MoveToEx(FHandle, x, y, nullptr);
    FPenPos = TPoint(x, y);
}

void TCanvas::LineTo(int x, int y)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::LineTo(FHandle, x, y);
    FPenPos = TPoint(x, y);
    Changed();
}

void TCanvas::Polygon(const TPoint *points, int count)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Polygon(FHandle, reinterpret_cast<const POINT *>(points), count);
    Changed();
}

void TCanvas::Polyline(const TPoint *points, int count)
{
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Polyline(FHandle, reinterpret_cast<const POINT *>(points), count);
    Changed();
}

void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style)
{
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ExtFloodFill(FHandle, x, y, ColorToRGB(color), style == fsSurface ? FLOODFILLSURFACE : FLOODFILLBORDER);
    Changed();
}

void TCanvas::DrawFocusRect(const TRect &r)
{
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::DrawFocusRect(FHandle, r.AsRECT());
    Changed();
}

void TCanvas::TextOut(int x, int y, const String &text)
{
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    ExtTextOutW(FHandle, x, y, 0, nullptr, text.c_str(), UINT(text.size()), nullptr);
    // The pen position moves to the end of the text, measured with the current font.
    MoveTo(x + TextWidth(text), y);
    Changed();
}

void TCanvas::TextRect(const TRect &r, int x, int y, const String &text)
{
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    UINT options = ETO_CLIPPED;
    // The rectangle is filled with the background colour unless the brush is clear.
    if (FBrush->Style() != bsClear) options |= ETO_OPAQUE;
    ExtTextOutW(FHandle, x, y, options, r.AsRECT(), text.c_str(), UINT(text.size()), nullptr);
    Changed();
}

void TCanvas::TextRect(TRect &r, String &text, unsigned formats)
{
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    int oldMode = 0;
    // SetBkMode returns the previous mode here, and only then is oldMode non-zero and restored
    // below.
    if (FBrush->Style() == bsClear) oldMode = SetBkMode(FHandle, TRANSPARENT);
    std::vector<wchar_t> buf(text.begin(), text.end());
    buf.resize(buf.size() + 8, L'\0');   // DT_MODIFYSTRING room
    DrawTextW(FHandle, buf.data(), int(text.size()), r.AsRECT(), formats);
    if (oldMode) SetBkMode(FHandle, oldMode);
    Changed();
}

TSize TCanvas::TextExtent(const String &text)
{
    // Measuring draws nothing, so no change events fire.
    RequiredState(csHandleValid | csFontValid);
    SIZE sz{};
    GetTextExtentPoint32W(FHandle, text.c_str(), int(text.size()), &sz);
    return TSize(sz);
}

void TCanvas::CopyRect(const TRect &dest, TCanvas *canvas, const TRect &source)
{
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    // The source canvas may create its own DC here. Rectangles of different sizes are stretched,
    // using FCopyMode as the raster operation.
    HDC src = canvas->Handle();
    StretchBlt(FHandle, dest.Left, dest.Top, dest.Width(), dest.Height(), src, source.Left, source.Top,
               source.Width(), source.Height(), DWORD(FCopyMode));
    Changed();
}

void TCanvas::Draw(int x, int y, TGraphic *graphic)
{
    // A null or empty graphic draws nothing and fires no events.
    if (!graphic || graphic->Empty()) return;
    Changing();
    RequiredState(csHandleValid);
    // The graphic is drawn at its own size with its top-left corner at x, y.
    graphic->Draw(this, Bounds(x, y, graphic->Width(), graphic->Height()));
    Changed();
}

void TCanvas::StretchDraw(const TRect &r, TGraphic *graphic)
{
    if (!graphic || graphic->Empty()) return;
    Changing();
    RequiredState(csHandleValid);
    graphic->Draw(this, r);
    Changed();
}

void TCanvas::BrushCopy(const TRect &dest, TBitmap *bitmap, const TRect &source, TColor color)
{
    if (!bitmap || bitmap->Empty()) return;
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    // Pixels of the colour show the brush.
    ::FillRect(FHandle, dest.AsRECT(), FBrush->Handle());
    // Pixels of the given colour are skipped, so the brush filled in just before shows through.
    GdiTransparentBlt(FHandle, dest.Left, dest.Top, dest.Width(), dest.Height(), bitmap->Canvas()->Handle(), source.Left,
                      source.Top, source.Width(), source.Height(), ColorToRGB(color));
    Changed();
}

TColor TCanvas::Pixels(int x, int y)
{
    RequiredState(csHandleValid);
    return TColor(GetPixel(FHandle, x, y));
}

void TCanvas::SetPixels(int x, int y, TColor color)
{
    Changing();
    RequiredState(csHandleValid | csPenValid);
    SetPixel(FHandle, x, y, ColorToRGB(color));
    Changed();
}

TRect TCanvas::ClipRect()
{
    RequiredState(csHandleValid);
    RECT r{};
    GetClipBox(FHandle, &r);
    return TRect(r);
}

// ---- Graphic ----------------------------------------------------------------------------------

void TGraphic::SetModified(bool v)
{
    // Setting true goes through Changed, so OnChange fires; clearing it fires nothing.
    if (v)
        Changed(this);
    else
        FModified = false;
}

void TGraphic::Changed(TObject *)
{
    FModified = true;
    OnChange(this);
}

void TGraphic::SetTransparentValue(bool v)
{
    if (v != FTransparent) {
        FTransparent = v;
        Changed(this);
    }
}

void TGraphic::LoadFromFile(const String &fileName)
{
    auto stream = gfxio::OpenRead(fileName);
    LoadFromStream(stream.get());
}

void TGraphic::SaveToFile(const String &fileName)
{
    // The graphic is first saved into captured bytes, and only those bytes are passed to
    // WriteFileReplacing.
    gfxio::WriteFileReplacing(fileName, gfxio::CaptureBytes([this](TStream *s) { SaveToStream(s); }));
}

// The base class does nothing for clipboard formats.
void TGraphic::LoadFromClipboardFormat(unsigned, HANDLE, HPALETTE) {}
void TGraphic::SaveToClipboardFormat(unsigned &, HANDLE &, HPALETTE &) {}

bool TGraphic::Equals(TGraphic *other)
{
    if (!other || other->ClassType() != ClassType()) return false;
    // Two empty graphics are equal, and an empty one never equals a non-empty one. Otherwise the
    // bytes written by WriteData are compared.
    if (Empty() || other->Empty()) return Empty() && other->Empty();
    return gfxio::CaptureBytes([this](TStream *s) { WriteData(s); }) ==
           gfxio::CaptureBytes([other](TStream *s) { other->WriteData(s); });
}

void TGraphic::ReadData(TStream *stream)
{
    LoadFromStream(stream);
}

void TGraphic::WriteData(TStream *stream)
{
    SaveToStream(stream);
}

// ---- published font properties ---------------------------------------------------------------

void RegisterGraphicsIdents()
{
    // A function-local static, so the registration runs at most once per process.
    static const bool done = [] {
        std::vector<TIdentMapEntry> map;
        int probe = 0;
        if (!IdentToInt(L"TColor", L"clBlack", probe))   // another unit may have registered them
            for (const TColorIdent &c : ColorIdents()) map.push_back({c.Value, c.Name});
        // The map stays empty when the colour names were already present, so no second
        // registration is made.
        if (!map.empty()) RegisterIntegerConsts(L"TColor", std::move(map));
        if (EnumTypeInfo<TFontStyle>().Names.empty())
            RegisterEnumNames<TFontStyle>(L"TFontStyle", {L"fsBold", L"fsItalic", L"fsUnderline", L"fsStrikeOut"});
        return true;
    }();
    (void)done;
}

namespace {

// Both sets are converted through their bits; FontStylesOf instead rebuilds the set flag by flag.
TSet<TFontStyle> StyleSetOf(const TFontStyles &s) { return TSet<TFontStyle>::FromBits(s.Bits()); }

TFontStyles FontStylesOf(TSet<TFontStyle> s)
{
    TFontStyles r;
    for (TFontStyle f : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
        if (s.Contains(f)) r.Include(f);
    return r;
}

} // namespace

void TFont::Publish(TClassPublisher &p)
{
    // The identifiers are registered first so that Color and Style can be streamed by name.
    RegisterGraphicsIdents();
    p.Property(L"Charset", &TFont::Charset, &TFont::SetCharset);
    p.Property(L"Color", &TFont::Color, &TFont::SetColor, L"TColor");
    p.Property(L"Height", &TFont::Height, &TFont::SetHeight);
    p.Property(L"Name", &TFont::Name, &TFont::SetName);
    p.Property(L"Size", &TFont::Size, &TFont::SetSize);
    p.Property(L"Style", &TFont::StyleSet, &TFont::SetStyleSet);
}

TSet<TFontStyle> TFont::StyleSet() const { return StyleSetOf(Style()); }
void TFont::SetStyleSet(TSet<TFontStyle> Value) { SetStyle(FontStylesOf(Value)); }

// The result is the larger of DrawTextW's measured width and the column just past the rightmost
// pixel the text actually draws. Overhang, such as a slanted last character, is therefore counted.
// Empty text, or no memory DC, gives 0.
int DrawnTextWidth(HFONT Font, const String &Text, UINT Flags, int MaxWidth)
{
    if (Text.empty()) return 0;
    // Alignment flags are removed so that the text starts at x = 0 both when measured and when
    // drawn.
    Flags &= ~UINT(DT_CALCRECT | DT_RIGHT | DT_CENTER);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    HGDIOBJ oldFont = SelectObject(dc, Font);
    // A positive MaxWidth bounds the rectangle for wrapping flags; otherwise its width starts at
    // 0.
    RECT r{0, 0, MaxWidth > 0 ? MaxWidth : 0, 0};
    DrawTextW(dc, Text.c_str(), int(Text.size()), &r, Flags | DT_CALCRECT);
    int width = r.right;
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // Room for what may be drawn past the measure: a quarter more and two characters.
    const int w = std::max(1, int(r.right + r.right / 4 + 2 * tm.tmMaxCharWidth + 4));
    const int h = std::max(1, int(r.bottom));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so row y of the text is row y in memory.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp && bits) {
        HGDIOBJ oldBmp = SelectObject(dc, bmp);
        auto *px = static_cast<uint32_t *>(bits);
        // The bitmap starts white and the text is drawn in black; any pixel not white counts as
        // ink.
        std::fill(px, px + size_t(w) * h, 0x00FFFFFFu);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        RECT draw = r;
        DrawTextW(dc, Text.c_str(), int(Text.size()), &draw, Flags | DT_NOCLIP);
        // Pending GDI drawing must finish before the pixels are read.
        GdiFlush();
        int ink = -1;
        // Each row is scanned from the right and stops at the rightmost ink found so far, so later
        // rows check only the columns beyond it.
        for (int y = 0; y < h; ++y)
            for (int x = w - 1; x > ink; --x)
                if ((px[size_t(y) * w + x] & 0x00FFFFFFu) != 0x00FFFFFFu) {
                    ink = x;
                    break;
                }
        // A measured width of 100 with ink in column 103 gives 104.
        width = std::max(width, ink + 1);
        SelectObject(dc, oldBmp);
    }
    if (bmp) DeleteObject(bmp);
    SelectObject(dc, oldFont);
    DeleteDC(dc);
    return width;
}
