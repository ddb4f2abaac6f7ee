// The class library's drawing layer: colours, fonts, pens, brushes, canvases and graphics
// (bitmaps over DIB sections, icons, pictures with their registry of file formats).
#pragma once
#include "SysUtils.h"
#include "Object.h"
#include "Events.h"
#include "GraphicsTypes.h"
#include "Rtti.h"
#include <cstdint>
#include <memory>
#include <vector>

class TStream;
class TCanvas;
class TBitmap;

VCL_DECLARE_EXCEPTION(EInvalidGraphic, Exception)
VCL_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception)

// ---- Colours ----------------------------------------------------------------------------------

// A colour reference ($00BBGGRR), or a system colour ($FF000000 | COLOR_xxx; the older $80000000 form
// is accepted too), or clNone/clDefault.
using TColor = int32_t;

constexpr TColor SysColorFlag = TColor(0xFF000000);
constexpr TColor clScrollBar = SysColorFlag | COLOR_SCROLLBAR;
constexpr TColor clBackground = SysColorFlag | COLOR_BACKGROUND;
constexpr TColor clActiveCaption = SysColorFlag | COLOR_ACTIVECAPTION;
constexpr TColor clInactiveCaption = SysColorFlag | COLOR_INACTIVECAPTION;
constexpr TColor clMenu = SysColorFlag | COLOR_MENU;
constexpr TColor clWindow = SysColorFlag | COLOR_WINDOW;
constexpr TColor clWindowFrame = SysColorFlag | COLOR_WINDOWFRAME;
constexpr TColor clMenuText = SysColorFlag | COLOR_MENUTEXT;
constexpr TColor clWindowText = SysColorFlag | COLOR_WINDOWTEXT;
constexpr TColor clCaptionText = SysColorFlag | COLOR_CAPTIONTEXT;
constexpr TColor clActiveBorder = SysColorFlag | COLOR_ACTIVEBORDER;
constexpr TColor clInactiveBorder = SysColorFlag | COLOR_INACTIVEBORDER;
constexpr TColor clAppWorkSpace = SysColorFlag | COLOR_APPWORKSPACE;
constexpr TColor clHighlight = SysColorFlag | COLOR_HIGHLIGHT;
constexpr TColor clHighlightText = SysColorFlag | COLOR_HIGHLIGHTTEXT;
constexpr TColor clBtnFace = SysColorFlag | COLOR_BTNFACE;
constexpr TColor clBtnShadow = SysColorFlag | COLOR_BTNSHADOW;
constexpr TColor clGrayText = SysColorFlag | COLOR_GRAYTEXT;
constexpr TColor clBtnText = SysColorFlag | COLOR_BTNTEXT;
constexpr TColor clInactiveCaptionText = SysColorFlag | COLOR_INACTIVECAPTIONTEXT;
constexpr TColor clBtnHighlight = SysColorFlag | COLOR_BTNHIGHLIGHT;
constexpr TColor cl3DDkShadow = SysColorFlag | COLOR_3DDKSHADOW;
constexpr TColor cl3DLight = SysColorFlag | COLOR_3DLIGHT;
constexpr TColor clInfoText = SysColorFlag | COLOR_INFOTEXT;
constexpr TColor clInfoBk = SysColorFlag | COLOR_INFOBK;
constexpr TColor clHotLight = SysColorFlag | 26;
constexpr TColor clGradientActiveCaption = SysColorFlag | 27;
constexpr TColor clGradientInactiveCaption = SysColorFlag | 28;
constexpr TColor clMenuHighlight = SysColorFlag | 29;
constexpr TColor clMenuBar = SysColorFlag | 30;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// A system colour ($FF0000nn or $800000nn) becomes the system's current RGB value; other values pass
// unchanged.
COLORREF ColorToRGB(TColor color);
// "clBtnFace" for a named colour, else "$00BBGGRR".
String ColorToString(TColor color);
// A clXxx name (any case) or a number ("$00FF00", "255"); anything else raises EConvertError.
TColor StringToColor(const String &s);
bool IdentToColor(const String &ident, TColor &color);
bool ColorToIdent(TColor color, String &ident);
// Every clXxx name with its value, in the class library's order.
struct TColorIdent { TColor Value; const wchar_t *Name; };
const std::vector<TColorIdent> &ColorIdents();
// Registers the clXxx names as the integer map "TColor" and the font style names with the
// published-property registry (once; another unit may have done it first).
void RegisterGraphicsIdents();

// ---- Fonts, pens, brushes ---------------------------------------------------------------------

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
// A set of font styles.
class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> l) { for (auto s : l) FBits |= Bit(s); }
    constexpr bool Contains(TFontStyle s) const { return (FBits & Bit(s)) != 0; }
    constexpr TFontStyles &Include(TFontStyle s) { FBits |= Bit(s); return *this; }
    constexpr TFontStyles &Exclude(TFontStyle s) { FBits &= uint8_t(~Bit(s)); return *this; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr uint8_t Bits() const { return FBits; }
    constexpr bool operator==(const TFontStyles &o) const { return FBits == o.FBits; }
    constexpr bool operator!=(const TFontStyles &o) const { return FBits != o.FBits; }
    constexpr TFontStyles operator+(TFontStyles o) const { TFontStyles r; r.FBits = FBits | o.FBits; return r; }
    constexpr TFontStyles operator-(TFontStyles o) const { TFontStyles r; r.FBits = FBits & uint8_t(~o.FBits); return r; }
    constexpr TFontStyles operator*(TFontStyles o) const { TFontStyles r; r.FBits = FBits & o.FBits; return r; }

private:
    static constexpr uint8_t Bit(TFontStyle s) { return uint8_t(1u << unsigned(s)); }
    uint8_t FBits = 0;
};
enum TFontPitch { fpDefault, fpVariable, fpFixed };
enum TFontQuality { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType, fqClearTypeNatural };
using TFontCharset = uint8_t;

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate };
enum TPenMode {
    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen,
    pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

// Base of fonts, pens and brushes: a lazily made GDI handle and a change event.
class TGraphicsObject : public TPersistent {
    VCL_CLASS(TGraphicsObject, TPersistent)
public:
    ~TGraphicsObject() override;
    TNotifyEvent OnChange;
    // Owners that select the handle into a DC lock it while it is selected.
    bool HandleAllocated() const { return FHandle != nullptr; }

protected:
    virtual void Changed();
    // Drops the GDI handle (it is remade on the next use) and reports a change.
    void HandleChanged();
    void DeleteHandle();
    HGDIOBJ FHandle = nullptr;
    bool FOwnsHandle = true;
};

class TFont : public TGraphicsObject {
    VCL_CLASS(TFont, TGraphicsObject)
public:
    TFont();
    // Name, Size, Height, Color, Charset and Style, so that text paths such as "Font.Size" reach them.
    static void Publish(TClassPublisher &p);
    TSet<TFontStyle> StyleSet() const;
    void SetStyleSet(TSet<TFontStyle> Value);
    void Assign(TPersistent *Source) override;
    HFONT Handle();
    // Adopts a font handle (owned): its logical font becomes the properties.
    void SetHandle(HFONT h);
    const String &Name() const { return FName; }
    void SetName(const String &v);
    // Points; negative values are character heights as in the class library.
    int Size() const;
    void SetSize(int v);
    // Pixels (negative: character height without internal leading).
    int Height() const { return FHeight; }
    void SetHeight(int v);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles v);
    TFontCharset Charset() const { return FCharset; }
    void SetCharset(TFontCharset v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch v);
    TFontQuality Quality() const { return FQuality; }
    void SetQuality(TFontQuality v);
    int Orientation() const { return FOrientation; }
    void SetOrientation(int v);
    // Resolution used between Size and Height (the screen's by default).
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int v) { FPixelsPerInch = v; }

private:
    String FName;
    int FHeight;
    TFontStyles FStyle;
    TFontCharset FCharset = DEFAULT_CHARSET;
    TColor FColor = clWindowText;
    TFontPitch FPitch = fpDefault;
    TFontQuality FQuality = fqDefault;
    int FOrientation = 0;
    int FPixelsPerInch;
};

class TPen : public TGraphicsObject {
    VCL_CLASS(TPen, TGraphicsObject)
public:
    void Assign(TPersistent *Source) override;
    HPEN Handle();
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    int Width() const { return FWidth; }
    void SetWidth(int v);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle v);
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode v);

private:
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = psSolid;
    TPenMode FMode = pmCopy;
};

class TBrush : public TGraphicsObject {
    VCL_CLASS(TBrush, TGraphicsObject)
public:
    ~TBrush() override;
    void Assign(TPersistent *Source) override;
    HBRUSH Handle();
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle v);
    // A pattern bitmap (not owned; the class library keeps a reference). nullptr clears it.
    TBitmap *Bitmap() const { return FBitmap; }
    void SetBitmap(TBitmap *v);

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
    TBitmap *FBitmap = nullptr;
};

// ---- Canvas -----------------------------------------------------------------------------------

enum TCanvasStates { csHandleValid = 1, csFontValid = 2, csPenValid = 4, csBrushValid = 8 };
enum TFillStyle { fsSurface, fsBorder };
// Text drawing flags of TextRect(Rect, Text, Format).
enum TTextFormats : unsigned {
    tfBottom = DT_BOTTOM, tfCalcRect = DT_CALCRECT, tfCenter = DT_CENTER, tfEndEllipsis = DT_END_ELLIPSIS,
    tfLeft = DT_LEFT, tfNoPrefix = DT_NOPREFIX, tfPathEllipsis = DT_PATH_ELLIPSIS, tfRight = DT_RIGHT,
    tfSingleLine = DT_SINGLELINE, tfTop = DT_TOP, tfVerticalCenter = DT_VCENTER, tfWordBreak = DT_WORDBREAK
};

class TGraphic;

// Drawing surface over a device context. The DC is not owned unless a subclass makes it.
class TCanvas : public TPersistent {
    VCL_CLASS(TCanvas, TPersistent)
public:
    TCanvas();
    ~TCanvas() override;

    HDC Handle();
    void SetHandle(HDC dc);
    bool HandleAllocated() const { return FHandle != nullptr; }

    TFont *Font() const { return FFont.get(); }
    void SetFont(TFont *v) { FFont->Assign(v); }
    TPen *Pen() const { return FPen.get(); }
    void SetPen(TPen *v) { FPen->Assign(v); }
    TBrush *Brush() const { return FBrush.get(); }
    void SetBrush(TBrush *v) { FBrush->Assign(v); }
    int CopyMode() const { return FCopyMode; }
    void SetCopyMode(int rop) { FCopyMode = rop; }
    TPoint PenPos() const { return FPenPos; }
    void SetPenPos(const TPoint &p) { MoveTo(p.X, p.Y); }

    // Serialises drawing from several threads (recursive).
    void Lock();
    void Unlock();
    bool TryLock();
    int LockCount() const { return FLockCount; }

    void FillRect(const TRect &r);
    void FrameRect(const TRect &r);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect &r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void Ellipse(int x1, int y1, int x2, int y2);
    void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polygon(const TPoint *points, int count);
    void Polyline(const TPoint *points, int count);
    void FloodFill(int x, int y, TColor color, TFillStyle style);
    void DrawFocusRect(const TRect &r);

    void TextOut(int x, int y, const String &text);
    // Clipped to the rectangle, drawn at (x, y).
    void TextRect(const TRect &r, int x, int y, const String &text);
    // Through DrawText with tfXxx flags; with tfCalcRect the rectangle is updated.
    void TextRect(TRect &r, String &text, unsigned formats);
    TSize TextExtent(const String &text);
    int TextWidth(const String &text) { return TextExtent(text).cx; }
    int TextHeight(const String &text) { return TextExtent(text).cy; }

    // StretchBlt of a canvas rectangle into this one with CopyMode.
    void CopyRect(const TRect &dest, TCanvas *canvas, const TRect &source);
    void Draw(int x, int y, TGraphic *graphic);
    void StretchDraw(const TRect &r, TGraphic *graphic);
    void BrushCopy(const TRect &dest, TBitmap *bitmap, const TRect &source, TColor color);

    TColor Pixels(int x, int y);
    void SetPixels(int x, int y, TColor color);

    TRect ClipRect();
    // Deselects the font, pen and brush (they are selected again on the next drawing call).
    void Refresh();

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    virtual void CreateHandle() {}
    virtual void Changed();
    virtual void Changing();
    // Makes sure the handle exists and the requested objects are selected.
    void RequiredState(int state);
    void DeselectHandles();

private:
    void FontChanged(TObject *);
    void PenChanged(TObject *);
    void BrushChanged(TObject *);

    HDC FHandle = nullptr;
    int FState = 0;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TBrush> FBrush;
    TPoint FPenPos;
    int FCopyMode = SRCCOPY;
    CRITICAL_SECTION FLock;
    int FLockCount = 0;
    HGDIOBJ FOldFont = nullptr, FOldPen = nullptr, FOldBrush = nullptr;
};

// ---- Graphics ---------------------------------------------------------------------------------

// The virtual interface of every picture type.
class TGraphic : public TPersistent {
    VCL_CLASS(TGraphic, TPersistent)
public:
    bool Empty() { return GetEmpty(); }
    int Width() { return GetWidth(); }
    int Height() { return GetHeight(); }
    void SetWidth(int v) { SetWidthValue(v); }
    void SetHeight(int v) { SetHeightValue(v); }
    bool Transparent() { return GetTransparent(); }
    void SetTransparent(bool v) { SetTransparentValue(v); }
    bool Modified() const { return FModified; }
    void SetModified(bool v);

    // Draws the picture scaled into r of the canvas (the canvas's Draw and StretchDraw call it).
    virtual void Draw(TCanvas *canvas, const TRect &r) = 0;
    virtual void LoadFromStream(TStream *stream) = 0;
    virtual void SaveToStream(TStream *stream) = 0;
    // Opens the file for reading (shared read) and loads it.
    virtual void LoadFromFile(const String &fileName);
    // Writes the picture to a temporary file beside the target and moves it into place, so a
    // failure never leaves a partly written file.
    virtual void SaveToFile(const String &fileName);
    virtual void LoadFromClipboardFormat(unsigned format, HANDLE data, HPALETTE palette);
    virtual void SaveToClipboardFormat(unsigned &format, HANDLE &data, HPALETTE &palette);
    // Same class and the same written data.
    virtual bool Equals(TGraphic *other);
    // The class library's storage of pictures in form data.
    virtual void ReadData(TStream *stream);
    virtual void WriteData(TStream *stream);

    TNotifyEvent OnChange;

protected:
    virtual bool GetEmpty() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual void SetWidthValue(int v) = 0;
    virtual void SetHeightValue(int v) = 0;
    virtual bool GetTransparent() { return FTransparent; }
    virtual void SetTransparentValue(bool v);
    virtual void Changed(TObject *sender);

    bool FTransparent = false;
    bool FModified = false;
};
using TGraphicClass = TClass;

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };
enum TAlphaFormat { afIgnored, afDefined, afPremultiplied };

class TBitmapCanvas;

// A picture over a device-independent bitmap section. Rows are stored bottom-up.
class TBitmap : public TGraphic {
    VCL_CLASS(TBitmap, TGraphic)
public:
    TBitmap();
    TBitmap(int width, int height, TPixelFormat format = pfDevice);
    ~TBitmap() override;

    void Assign(TPersistent *Source) override;
    void Draw(TCanvas *canvas, const TRect &r) override;
    void LoadFromStream(TStream *stream) override;
    // Writes a BMP file: 40-byte header, palette for indexed formats, bit fields for pf16bit;
    // 32-bit pixels keep their alpha bytes.
    void SaveToStream(TStream *stream) override;
    bool Equals(TGraphic *other) override;

    void SetSize(int width, int height);
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converts the pixels to the new format (pfCustom raises EInvalidGraphic).
    void SetPixelFormat(TPixelFormat v);
    TAlphaFormat AlphaFormat() const { return FAlphaFormat; }
    void SetAlphaFormat(TAlphaFormat v);

    // Row y (0 = top) of the pixel memory; raises EInvalidGraphicOperation outside 0..Height-1.
    void *ScanLine(int row);
    // Bytes per row (DWORD aligned).
    int RowBytes() const;
    int BitsPerPixel() const;

    HBITMAP Handle();
    // Adopts a bitmap handle (owned). A device-dependent bitmap is copied into a DIB section.
    void SetHandle(HBITMAP h);
    // Gives the handle to the caller; the bitmap becomes empty.
    HBITMAP ReleaseHandle();
    bool HandleAllocated() const { return FHandle != nullptr; }
    HPALETTE Palette();
    // Palette of an indexed bitmap (empty otherwise).
    std::vector<RGBQUAD> ColorTable() const { return FColorTable; }
    void SetColorTable(const std::vector<RGBQUAD> &table);

    TCanvas *Canvas();
    // Deletes the canvas's memory DC (the canvas remakes it when used).
    void FreeImage();
    void Dormant() { FreeImage(); }

    // clDefault: the bottom-left pixel's colour (tmAuto).
    TColor TransparentColor();
    void SetTransparentColor(TColor v);
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode v);
    bool Monochrome() const { return FPixelFormat == pf1bit; }
    void SetMonochrome(bool v) { SetPixelFormat(v ? pf1bit : pfDevice); }

protected:
    bool GetEmpty() override { return FHandle == nullptr; }
    int GetWidth() override { return FWidth; }
    int GetHeight() override { return FHeight; }
    void SetWidthValue(int v) override { SetSize(v, FHeight); }
    void SetHeightValue(int v) override { SetSize(FWidth, v); }
    void Changed(TObject *sender) override;

private:
    friend class TBitmapCanvas;
    // Makes a DIB section of the size and format; the pixels are zero.
    void NewImage(int width, int height, TPixelFormat format, const std::vector<RGBQUAD> *table);
    void DeleteImage();
    HDC CanvasDC();

    HBITMAP FHandle = nullptr;
    uint8_t *FBits = nullptr;
    int FWidth = 0, FHeight = 0;
    TPixelFormat FPixelFormat = pfDevice;
    TAlphaFormat FAlphaFormat = afIgnored;
    std::vector<RGBQUAD> FColorTable;
    HPALETTE FPalette = nullptr;
    TBitmapCanvas *FCanvas = nullptr;
    TColor FTransparentColor = clDefault;
    TTransparentMode FTransparentMode = tmAuto;
};

// An icon: the icon file's bytes are kept, so saving writes what was loaded.
class TIcon : public TGraphic {
    VCL_CLASS(TIcon, TGraphic)
public:
    TIcon();
    ~TIcon() override;
    void Assign(TPersistent *Source) override;
    void Draw(TCanvas *canvas, const TRect &r) override;
    // Reads an icon file; the entry nearest the requested size (or the largest) becomes the handle.
    void LoadFromStream(TStream *stream) override;
    // Writes the loaded icon file, or an icon file made from the handle.
    void SaveToStream(TStream *stream) override;
    HICON Handle();
    // Adopts an icon handle (owned).
    void SetHandle(HICON h);
    HICON ReleaseHandle();
    bool HandleAllocated() const { return FHandle != nullptr; }
    // Size to pick from a multi-size icon file (0: the system's icon size).
    void SetSize(int width, int height);

protected:
    bool GetEmpty() override { return FHandle == nullptr && FData.empty(); }
    int GetWidth() override;
    int GetHeight() override;
    // Icons cannot be resized: raises EInvalidGraphicOperation.
    void SetWidthValue(int v) override;
    void SetHeightValue(int v) override;
    bool GetTransparent() override { return true; }

private:
    void NewHandleFromData();
    void ClearIcon();
    HICON FHandle = nullptr;
    std::string FData;   // icon file bytes
    int FWidth = 0, FHeight = 0;
    int FRequestedWidth = 0, FRequestedHeight = 0;
};

// Holds one graphic of any registered type; opens files by their extension.
class TPicture : public TPersistent {
    VCL_CLASS(TPicture, TPersistent)
public:
    TPicture() = default;
    ~TPicture() override;
    void Assign(TPersistent *Source) override;

    TGraphic *Graphic() const { return FGraphic; }
    // Copies the graphic (nullptr empties the picture).
    void SetGraphic(TGraphic *v);
    // The graphic as a bitmap; a graphic of another kind is replaced by an empty bitmap.
    TBitmap *Bitmap();
    void SetBitmap(TBitmap *v) { SetGraphic(v); }
    TIcon *Icon();
    void SetIcon(TIcon *v) { SetGraphic(v); }
    int Width() const;
    int Height() const;

    // Picks the graphic class registered for the file's extension; an unknown extension raises
    // EInvalidGraphic "Unknown picture file extension (.xyz)".
    void LoadFromFile(const String &fileName);
    void SaveToFile(const String &fileName);

    // Registry of graphic classes by extension (without the dot, any case). A later registration
    // of an extension replaces the earlier one.
    static void RegisterFileFormat(const String &extension, const String &description, TGraphicClass graphicClass);
    static void UnregisterGraphicClass(TGraphicClass graphicClass);
    // The class for an extension ("png" or ".png"), nullptr when none is registered.
    static TGraphicClass FileFormatClass(const String &extension);
    // "Description (*.ext)|*.ext|..." for the class (nullptr: every class).
    static String GraphicFilter(TGraphicClass graphicClass);
    static bool SupportsClipboardFormat(unsigned format) { return format == CF_BITMAP; }

    TNotifyEvent OnChange;

protected:
    virtual void Changed(TObject *sender);

private:
    void ForceType(TGraphicClass cls);
    void AdoptGraphic(TGraphic *g);
    TGraphic *FGraphic = nullptr;
};

// Process-wide screen resolution: LOGPIXELSY of the screen, or the value a test injected. Screen's
// PixelsPerInch answers the same.
int ScreenPixelsPerInch();
// Tests: pretend the screen has this resolution (0 returns to the system's value).
void SetScreenPixelsPerInch(int Value);

// Width in pixels that Text drawn with Font at a left edge really covers: DrawText's measure, or
// more where a glyph's ink reaches past its advance or the renderer places glyphs wider than it
// measures them (Wine does for some fonts and sizes). Flags as for DrawText, left-aligned;
// MaxWidth > 0 wraps with DT_WORDBREAK as DrawText would. 0 for empty text.
int DrawnTextWidth(HFONT Font, const String &Text, UINT Flags, int MaxWidth = 0);
