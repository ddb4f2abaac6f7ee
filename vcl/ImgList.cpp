/*
 * Wraps a system image list whose handle is created on first use from the stored size, masking and
 * colours; setters that change the format rebuild it empty. Images travel as rows of 32-bit pixels
 * plus byte masks (1 = transparent): bitmaps are read through TPixelDib and cut into a TImageRun;
 * PutRun turns a run into a colour strip and a monochrome mask for the system list; TakeImage
 * draws images back out for copying, disabled drawing and streaming. Every modification ends in
 * Change, which BeginUpdate/EndUpdate batch and which notifies registered TChangeLink clients.
 * TDragImageList adds the system drag-image calls.
 */
#include "ImgList.h"
#include "Filer.h"
#include "Streams.h"
#include <algorithm>
#include <cstring>

namespace {

// ReadData rejects streamed data that does not begin with these four bytes and this version.
constexpr char kStripMagic[4] = {'P', 'L', 'I', 'L'};
constexpr uint16_t kStripVersion = 1;
// Sides of streamed images are capped at this value; CreateImageList accepts sides up to 32 times
// it.
constexpr int kMaxImageSide = 1024;

// A 32-bit top-down DIB section selected into a memory DC.
class TPixelDib {
public:
    // A negative biHeight makes the section top-down, so Bits[y * W + x] is pixel x of row y
    // counted from the top. A failed section raises EOutOfResources.
    TPixelDib(int W, int H) : Width(W), Height(H)
    {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = W;
        bi.bmiHeader.biHeight = -H;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void *bits = nullptr;
        FBitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!FBitmap) throw EOutOfResources(L"Out of system resources");
        Bits = static_cast<uint32_t *>(bits);
        DC = CreateCompatibleDC(nullptr);
        FOld = SelectObject(DC, FBitmap);
    }
    ~TPixelDib()
    {
        // Restores the DC's original bitmap first, so the section is no longer selected when it is
        // deleted.
        SelectObject(DC, FOld);
        DeleteDC(DC);
        DeleteObject(FBitmap);
    }
    TPixelDib(const TPixelDib &) = delete;
    TPixelDib &operator=(const TPixelDib &) = delete;
    void Fill(uint32_t Value)
    {
        // Flushes pending GDI drawing before the CPU writes, so the fill is not overwritten later.
        GdiFlush();
        std::fill(Bits, Bits + size_t(Width) * Height, Value);
    }
    // Deselects the bitmap so that another DC or the system may use it.
    HBITMAP Release()
    {
        SelectObject(DC, FOld);
        HBITMAP h = FBitmap;
        FBitmap = CreateCompatibleBitmap(DC, 1, 1);   // a harmless stand-in for the destructor
        FOld = SelectObject(DC, FBitmap);
        return h;
    }
    const int Width, Height;
    HDC DC = nullptr;
    uint32_t *Bits = nullptr;

private:
    HBITMAP FBitmap = nullptr;
    HGDIOBJ FOld = nullptr;
};

// A monochrome bitmap of a mask (1 = transparent, shown white).
HBITMAP MakeMaskBitmap(int W, int H, const uint8_t *Mask)
{
    // Mono DIB rows are padded to 32 bits: W = 20 takes 4 bytes per row and W = 33 takes 8. Pixel
    // 0 is the top bit 0x80.
    const int stride = ((W + 31) / 32) * 4;
    std::vector<uint8_t> rows(size_t(stride) * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (Mask[size_t(y) * W + x]) rows[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
    } bi{};
    bi.h.biSize = sizeof(bi.h);
    bi.h.biWidth = W;
    bi.h.biHeight = -H;
    bi.h.biPlanes = 1;
    bi.h.biBitCount = 1;
    bi.h.biCompression = BI_RGB;
    // Palette entry 1 is white and entry 0 stays zeroed (black), so set bits show as white.
    bi.colors[1] = RGBQUAD{255, 255, 255, 0};
    HDC screen = GetDC(nullptr);
    HBITMAP mono = CreateBitmap(W, H, 1, 1, nullptr);
    // Returns null if the bitmap cannot be created; the caller then has no mask.
    if (mono) SetDIBits(screen, mono, 0, UINT(H), rows.data(), reinterpret_cast<BITMAPINFO *>(&bi), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return mono;
}

// The pixels of a bitmap (0x00RRGGBB plus its alpha byte), top row first.
std::vector<uint32_t> BitmapPixels(TBitmap *Bitmap, int &W, int &H)
{
    // W and H are set even when the bitmap is empty, in which case the vector comes back empty.
    W = Bitmap->Width();
    H = Bitmap->Height();
    std::vector<uint32_t> px;
    if (W <= 0 || H <= 0) return px;
    TPixelDib dib(W, H);
    dib.Fill(0);
    // Copying into a zeroed DIB yields pixels in the DIB's 0x00RRGGBB order, whatever the source's
    // own format is.
    BitBlt(dib.DC, 0, 0, W, H, Bitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
    GdiFlush();
    px.assign(dib.Bits, dib.Bits + size_t(W) * H);
    return px;
}

// Resolves system colours to a plain COLORREF (0x00BBGGRR); SwapRB then reorders it to DIB order,
// so 0x000000FF becomes 0x00FF0000.
uint32_t ColorKey(TColor Color) { return ColorToRGB(Color) & 0xFFFFFF; }
uint32_t SwapRB(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

} // namespace

// ---- TChangeLink ----------------------------------------------------------------------------------

TChangeLink::~TChangeLink()
{
    // Leaves the list first, so the list never calls a destroyed link.
    if (FSender) FSender->UnRegisterChanges(this);
}

void TChangeLink::Change() { OnChange(FSender); }

// ---- TCustomImageList -----------------------------------------------------------------------------

TCustomImageList::TCustomImageList(TComponent *AOwner) : TComponent(AOwner) {}

TCustomImageList::~TCustomImageList()
{
    // Detaches every link before the list is gone, so their destructors do not call back into it.
    for (TChangeLink *link : FClients) link->SetSender(nullptr);
    FClients.clear();
    FreeHandle();
}

void TCustomImageList::Publish(TClassPublisher &p)
{
    RegisterGraphicsIdents();
    p.Property(L"AllocBy", &TCustomImageList::AllocBy, &TCustomImageList::SetAllocBy);
    p.Property(L"BlendColor", &TCustomImageList::BlendColor, &TCustomImageList::SetBlendColor, L"TColor");
    p.Property(L"BkColor", &TCustomImageList::BkColor, &TCustomImageList::SetBkColor, L"TColor");
    p.Property(L"DrawingStyle", &TCustomImageList::DrawingStyle, &TCustomImageList::SetDrawingStyle);
    p.Property(L"Height", &TCustomImageList::Height, &TCustomImageList::SetHeight);
    p.Property(L"ImageType", &TCustomImageList::ImageType, &TCustomImageList::SetImageType);
    p.Property(L"Masked", &TCustomImageList::Masked, &TCustomImageList::SetMasked);
    p.Property(L"ShareImages", &TCustomImageList::ShareImages, &TCustomImageList::SetShareImages);
    p.Property(L"Width", &TCustomImageList::Width, &TCustomImageList::SetWidth);
    p.Property(L"OnChange", &TCustomImageList::OnChange, &TCustomImageList::OnChange);
}

void TCustomImageList::CreateImageList()
{
    // Validates the stored size before any system call and raises EInvalidOperation, so the handle
    // stays null on bad sizes.
    if (FWidth <= 0 || FHeight <= 0 || FWidth > kMaxImageSide * 32 || FHeight > kMaxImageSide * 32)
        throw EInvalidOperation(L"Invalid image size");
    // 32-bit colour, with a mask only when FMasked; the list grows by FAllocBy images at a time.
    FHandle = ImageList_Create(FWidth, FHeight, ILC_COLOR32 | (FMasked ? ILC_MASK : 0), FAllocBy, FAllocBy);
    if (!FHandle) throw EOutOfResources(L"Out of system resources");
    ImageList_SetBkColor(FHandle, FBkColor == clNone ? CLR_NONE : ColorToRGB(FBkColor));
}

HIMAGELIST TCustomImageList::Handle()
{
    // Creates the list on first use; this can throw for an invalid size.
    if (!FHandle) CreateImageList();
    return FHandle;
}

void TCustomImageList::FreeHandle()
{
    // A shared handle is only forgotten, never destroyed, because this object does not own it.
    if (FHandle && !FShareImages) ImageList_Destroy(FHandle);
    FHandle = nullptr;
}

// Adopts an outside handle and reads its icon size and background colour back into the fields;
// whether FreeHandle later destroys it depends on ShareImages.
void TCustomImageList::SetHandle(HIMAGELIST Value)
{
    if (Value == FHandle) return;
    FreeHandle();
    FHandle = Value;
    if (FHandle) {
        int w = 0, h = 0;
        if (ImageList_GetIconSize(FHandle, &w, &h)) {
            FWidth = w;
            FHeight = h;
        }
        const COLORREF bk = ImageList_GetBkColor(FHandle);
        FBkColor = bk == CLR_NONE ? clNone : TColor(bk);
    }
    Change();
}

void TCustomImageList::SetSize(int AWidth, int AHeight)
{
    if (AWidth == FWidth && AHeight == FHeight) return;
    // Rejected sizes change nothing; upper limits are checked only when the list is built.
    if (AWidth <= 0 || AHeight <= 0) throw EInvalidOperation(L"Invalid image size");
    FWidth = AWidth;
    FHeight = AHeight;
    if (FHandle) {
        // Rebuilding replaces the system list with an empty one, so existing images are lost.
        // Without a handle only the fields change.
        FreeHandle();
        CreateImageList();
    }
    Change();
}

void TCustomImageList::SetMasked(bool Value)
{
    if (FMasked == Value) return;
    FMasked = Value;
    if (FHandle) {
        FreeHandle();
        CreateImageList();
    }
    Change();
}

void TCustomImageList::SetBkColor(TColor Value)
{
    if (FBkColor == Value) return;
    FBkColor = Value;
    if (FHandle) ImageList_SetBkColor(FHandle, Value == clNone ? CLR_NONE : ColorToRGB(Value));
    Change();
}

void TCustomImageList::SetBlendColor(TColor Value)
{
    if (FBlendColor == Value) return;
    FBlendColor = Value;
    Change();
}

void TCustomImageList::SetDrawingStyle(TDrawingStyle Value)
{
    if (FDrawingStyle == Value) return;
    FDrawingStyle = Value;
    Change();
}

void TCustomImageList::SetImageType(TImageType Value)
{
    if (FImageType == Value) return;
    FImageType = Value;
    Change();
}

// Does not create the handle; a list with no handle counts as empty.
int TCustomImageList::Count() { return FHandle ? ImageList_GetImageCount(FHandle) : 0; }

void TCustomImageList::CheckIndex(int Index)
{
    if (Index < 0 || Index >= Count()) throw EInvalidOperation(Format(L"Invalid image list index (%d)", {Index}));
}

namespace {

// Images of one list as pixels and masks, laid out one after the other (image i occupies
// Pixels[i * W * H .. (i + 1) * W * H)).
struct TImageRun {
    int W = 0, H = 0, N = 0;
    std::vector<uint32_t> Pixels;
    // One byte per pixel, 1 meaning transparent.
    std::vector<uint8_t> Mask;   // empty: opaque
};

// Cuts a strip (images side by side) into a run of W x H images; a narrower strip gives one image.
TImageRun RunFromStrip(const std::vector<uint32_t> &Strip, int SW, int SH, int W, int H,
                       const std::vector<uint8_t> *StripMask)
{
    TImageRun run;
    run.W = W;
    run.H = H;
    // Whole images only: a 50-pixel strip with W = 16 gives 3 images and drops the last 2 columns,
    // while a 10-pixel strip gives 1 image.
    run.N = std::max(1, SW / W);
    run.Pixels.assign(size_t(run.N) * W * H, 0);
    // Parts not covered by the strip stay 1 (transparent) in the mask and 0 in the pixels.
    if (StripMask) run.Mask.assign(size_t(run.N) * W * H, 1);
    for (int i = 0; i < run.N; ++i)
        for (int y = 0; y < H && y < SH; ++y)
            for (int x = 0; x < W && i * W + x < SW; ++x) {
                const size_t src = size_t(y) * SW + size_t(i) * W + x;
                const size_t dst = size_t(i) * W * H + size_t(y) * W + x;
                run.Pixels[dst] = Strip[src];
                if (StripMask) run.Mask[dst] = (*StripMask)[src];
            }
    return run;
}

// Appends the run to the list (or replaces image Replace); the index of the first image.
int PutRun(HIMAGELIST List, TImageRun &Run, int Replace = -1)
{
    // Lays the run out side by side again, so one add call inserts all N images. Replace only
    // makes sense with N = 1.
    if (Run.N <= 0) return -1;
    const int SW = Run.W * Run.N;
    TPixelDib dib(SW, Run.H);
    std::vector<uint8_t> stripMask;
    if (!Run.Mask.empty()) stripMask.assign(size_t(SW) * Run.H, 0);
    GdiFlush();
    for (int i = 0; i < Run.N; ++i)
        for (int y = 0; y < Run.H; ++y)
            for (int x = 0; x < Run.W; ++x) {
                const size_t src = size_t(i) * Run.W * Run.H + size_t(y) * Run.W + x;
                const size_t dst = size_t(y) * SW + size_t(i) * Run.W + x;
                const bool clear = !Run.Mask.empty() && Run.Mask[src];
                // Transparent pixels are black so that the masked drawing shows what lies below.
                dib.Bits[dst] = clear ? 0 : Run.Pixels[src];
                if (clear) stripMask[dst] = 1;
            }
    HBITMAP color = dib.Release();
    // The system list keeps its own copies of both bitmaps, so they are deleted below either way.
    HBITMAP mono = stripMask.empty() ? nullptr : MakeMaskBitmap(SW, Run.H, stripMask.data());
    int index;
    if (Replace >= 0)
        index = ImageList_Replace(List, Replace, color, mono) ? Replace : -1;
    else
        index = ImageList_Add(List, color, mono);
    DeleteObject(color);
    if (mono) DeleteObject(mono);
    return index;
}

// Image Index of the list as pixels (transparent ones black) and its mask.
void TakeImage(HIMAGELIST List, int Index, int W, int H, bool Masked, uint32_t *Pixels, uint8_t *Mask)
{
    TPixelDib color(W, H);
    color.Fill(0);
    // Drawing transparently onto black leaves masked pixels at 0.
    ImageList_DrawEx(List, Index, color.DC, 0, 0, W, H, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    GdiFlush();
    std::copy(color.Bits, color.Bits + size_t(W) * H, Pixels);
    if (!Masked) return;
    TPixelDib mask(W, H);
    // With ILD_MASK, opaque pixels are drawn black, so whatever stays white is transparent. Mask
    // may be null when Masked is false, since the function returns before touching it.
    mask.Fill(0xFFFFFF);
    ImageList_DrawEx(List, Index, mask.DC, 0, 0, W, H, CLR_NONE, CLR_NONE, ILD_MASK);
    GdiFlush();
    for (size_t p = 0; p < size_t(W) * H; ++p) Mask[p] = (mask.Bits[p] & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
}

} // namespace

int TCustomImageList::Add(TBitmap *Image, TBitmap *Mask)
{
    // Returns -1 for a missing or empty bitmap; otherwise the index of the first image added.
    if (!Image || Image->Empty()) return -1;
    int sw = 0, sh = 0;
    const std::vector<uint32_t> strip = BitmapPixels(Image, sw, sh);
    std::vector<uint8_t> mask;
    // The Mask bitmap is used only by a masked list and only where it overlaps Image; uncovered
    // pixels stay opaque.
    if (Mask && !Mask->Empty() && FMasked) {
        int mw = 0, mh = 0;
        const std::vector<uint32_t> m = BitmapPixels(Mask, mw, mh);
        mask.assign(size_t(sw) * sh, 0);
        for (int y = 0; y < sh && y < mh; ++y)
            for (int x = 0; x < sw && x < mw; ++x)
                mask[size_t(y) * sw + x] = (m[size_t(y) * mw + x] & 0xFFFFFF) != 0 ? 1 : 0;   // white: transparent
    }
    TImageRun run = RunFromStrip(strip, sw, sh, FWidth, FHeight, mask.empty() ? nullptr : &mask);
    const int index = PutRun(Handle(), run);
    Change();
    return index;
}

int TCustomImageList::AddMasked(TBitmap *Image, TColor MaskColor)
{
    if (!Image || Image->Empty()) return -1;
    // An unmasked list ignores MaskColor and adds the pixels as they are.
    if (!FMasked) return Add(Image, nullptr);
    int sw = 0, sh = 0;
    const std::vector<uint32_t> strip = BitmapPixels(Image, sw, sh);
    // clDefault takes the colour of the bottom-left pixel (the last row, because the pixels are
    // top-down). Any other colour is converted to DIB order to match the pixels.
    const uint32_t key = MaskColor == clDefault ? (strip[size_t(sh - 1) * sw] & 0xFFFFFF) : SwapRB(ColorKey(MaskColor));
    std::vector<uint8_t> mask(strip.size());
    for (size_t p = 0; p < strip.size(); ++p) mask[p] = (strip[p] & 0xFFFFFF) == key ? 1 : 0;
    TImageRun run = RunFromStrip(strip, sw, sh, FWidth, FHeight, &mask);
    const int index = PutRun(Handle(), run);
    Change();
    return index;
}

int TCustomImageList::AddIcon(TIcon *Image)
{
    if (!Image || Image->Empty()) return -1;
    const int index = ImageList_AddIcon(Handle(), Image->Handle());
    Change();
    return index;
}

void TCustomImageList::AddImages(TCustomImageList *Value)
{
    // Adding a list to itself is ignored.
    if (!Value || Value == this) return;
    const int n = Value->Count();
    if (n == 0) return;
    TImageRun run;
    run.W = FWidth;
    run.H = FHeight;
    run.N = n;
    run.Pixels.assign(size_t(n) * FWidth * FHeight, 0);
    // Masks are copied only when both lists are masked; otherwise the source's transparent pixels
    // arrive black and opaque.
    if (Value->Masked() && FMasked) run.Mask.assign(run.Pixels.size(), 0);
    // Drawn at this list's size from the other's images.
    std::vector<uint32_t> px(size_t(Value->Width()) * Value->Height());
    std::vector<uint8_t> mk(px.size(), 0);
    for (int i = 0; i < n; ++i) {
        TakeImage(Value->Handle(), i, Value->Width(), Value->Height(), Value->Masked(), px.data(), mk.data());
        // Each image is cropped to the overlap of both sizes; when the source is smaller, the rest
        // stays black.
        for (int y = 0; y < FHeight && y < Value->Height(); ++y)
            for (int x = 0; x < FWidth && x < Value->Width(); ++x) {
                const size_t dst = size_t(i) * FWidth * FHeight + size_t(y) * FWidth + x;
                run.Pixels[dst] = px[size_t(y) * Value->Width() + x];
                if (!run.Mask.empty()) run.Mask[dst] = mk[size_t(y) * Value->Width() + x];
            }
    }
    PutRun(Handle(), run);
    Change();
}

void TCustomImageList::ReplaceFromScratch(int Index, TCustomImageList &Scratch)
{
    // Takes only the scratch list's first image, at this list's size, and writes it over image
    // Index.
    if (Scratch.Count() == 0) return;
    TImageRun run;
    run.W = FWidth;
    run.H = FHeight;
    run.N = 1;
    run.Pixels.assign(size_t(FWidth) * FHeight, 0);
    if (FMasked) run.Mask.assign(run.Pixels.size(), 0);
    TakeImage(Scratch.Handle(), 0, FWidth, FHeight, FMasked, run.Pixels.data(), FMasked ? run.Mask.data() : nullptr);
    PutRun(Handle(), run, Index);
    Change();
}

void TCustomImageList::Replace(int Index, TBitmap *Image, TBitmap *Mask)
{
    CheckIndex(Index);
    if (!Image || Image->Empty()) return;
    // A temporary list of the same size and masking does the cutting and masking; SetMasked and
    // SetSize only store values here because scratch has no handle yet.
    TCustomImageList scratch(nullptr);
    scratch.SetMasked(FMasked);
    scratch.SetSize(FWidth, FHeight);
    scratch.Add(Image, Mask);
    ReplaceFromScratch(Index, scratch);
}

void TCustomImageList::ReplaceMasked(int Index, TBitmap *NewImage, TColor MaskColor)
{
    CheckIndex(Index);
    if (!NewImage || NewImage->Empty()) return;
    TCustomImageList scratch(nullptr);
    scratch.SetMasked(FMasked);
    scratch.SetSize(FWidth, FHeight);
    scratch.AddMasked(NewImage, MaskColor);
    ReplaceFromScratch(Index, scratch);
}

void TCustomImageList::Delete(int Index)
{
    CheckIndex(Index);
    // CheckIndex passing implies Count() > 0, so FHandle is non-null here.
    ImageList_Remove(FHandle, Index);
    Change();
}

void TCustomImageList::Clear()
{
    if (FHandle && Count() > 0) {
        // Index -1 removes every image; an already empty list raises no Change.
        ImageList_Remove(FHandle, -1);
        Change();
    }
}

void TCustomImageList::Draw(TCanvas *Canvas, int X, int Y, int Index, bool Enabled)
{
    Draw(Canvas, X, Y, Index, FDrawingStyle, FImageType, Enabled);
}

void TCustomImageList::Draw(TCanvas *Canvas, int X, int Y, int Index, TDrawingStyle ADrawingStyle,
                            TImageType AImageType, bool Enabled)
{
    // Invalid calls draw nothing and do not create the handle.
    if (!Canvas || !FHandle || Index < 0 || Index >= Count()) return;
    UINT style = ILD_NORMAL;
    switch (ADrawingStyle) {
    case dsFocus: style = ILD_FOCUS; break;
    case dsSelected: style = ILD_SELECTED; break;
    case dsTransparent: style = ILD_TRANSPARENT; break;
    default: break;
    }
    if (AImageType == itMask) style |= ILD_MASK;
    DoDraw(Index, Canvas, X, Y, style, Enabled);
}

void TCustomImageList::DoDraw(int Index, TCanvas *Canvas, int X, int Y, UINT Style, bool Enabled)
{
    HDC dc = Canvas->Handle();
    if (Enabled) {
        const COLORREF fg = FBlendColor == clNone ? CLR_NONE
                            : FBlendColor == clDefault ? CLR_DEFAULT
                                                       : ColorToRGB(FBlendColor);
        // Width and height 0 draw the whole image. The blend colour maps clNone and clDefault to
        // the system constants.
        ImageList_DrawEx(FHandle, Index, dc, X, Y, 0, 0, CLR_DEFAULT, fg, Style);
        return;
    }
    // Disabled: the image's darker pixels as a silhouette, in the highlight colour one pixel down
    // and right, then in the shadow colour in place.
    std::vector<uint32_t> px(size_t(FWidth) * FHeight);
    std::vector<uint8_t> mask(px.size(), 0);
    TakeImage(FHandle, Index, FWidth, FHeight, FMasked, px.data(), mask.data());
    TPixelDib ink(FWidth, FHeight);
    ink.Fill(0xFFFFFF);
    for (size_t p = 0; p < px.size(); ++p) {
        const uint32_t c = px[p];
        // Weighted brightness, 30/59/11 out of 100: pure red (255, 0, 0) gives 76 and is inked,
        // while grey (200, 200, 200) gives 200 and is not. Masked pixels are never inked.
        const int luma = (int((c >> 16) & 0xFF) * 30 + int((c >> 8) & 0xFF) * 59 + int(c & 0xFF) * 11) / 100;
        if (!mask[p] && luma < 192) ink.Bits[p] = 0;
    }
    HDC mono = CreateCompatibleDC(dc);
    HBITMAP mb = CreateBitmap(FWidth, FHeight, 1, 1, nullptr);
    HGDIOBJ oldMono = SelectObject(mono, mb);
    // Ink (black) becomes the mask's set bits: a colour-to-mono copy sets what matches the
    // source's background colour.
    ::SetBkColor(ink.DC, RGB(0, 0, 0));
    BitBlt(mono, 0, 0, FWidth, FHeight, ink.DC, 0, 0, SRCCOPY);
    // Black text and a white background on the target set how the mono source expands to colour
    // for the raster operation.
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    const COLORREF oldBk = ::SetBkColor(dc, RGB(255, 255, 255));
    HBRUSH light = CreateSolidBrush(ColorToRGB(clBtnHighlight));
    HBRUSH dark = CreateSolidBrush(ColorToRGB(clBtnShadow));
    HGDIOBJ oldBrush = SelectObject(dc, light);
    constexpr DWORD kPaintWhereSet = 0x00E20746;   // the brush where the mask is set, else the target
    // Highlight first, offset down and right; the shadow pass then covers it except along the
    // lower-right edges, which gives the embossed look. The DC's colours and brush are restored
    // afterwards.
    BitBlt(dc, X + 1, Y + 1, FWidth, FHeight, mono, 0, 0, kPaintWhereSet);
    SelectObject(dc, dark);
    BitBlt(dc, X, Y, FWidth, FHeight, mono, 0, 0, kPaintWhereSet);
    SelectObject(dc, oldBrush);
    SetTextColor(dc, oldText);
    ::SetBkColor(dc, oldBk);
    DeleteObject(light);
    DeleteObject(dark);
    SelectObject(mono, oldMono);
    DeleteObject(mb);
    DeleteDC(mono);
}

bool TCustomImageList::GetBitmap(int Index, TBitmap *Image)
{
    if (!Image || !FHandle || Index < 0 || Index >= Count()) return false;
    Image->SetSize(FWidth, FHeight);
    TCanvas *c = Image->Canvas();
    // Transparent areas come out in the background colour, or black when it is clNone.
    c->Brush()->SetColor(FBkColor == clNone ? clBlack : FBkColor);
    c->FillRect(TRect(0, 0, FWidth, FHeight));
    ImageList_DrawEx(FHandle, Index, c->Handle(), 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    return true;
}

void TCustomImageList::RegisterChanges(TChangeLink *Value)
{
    if (!Value) return;
    // A link registered with another list is moved here; the find below keeps duplicates out.
    if (Value->Sender() && Value->Sender() != this) Value->Sender()->UnRegisterChanges(Value);
    Value->SetSender(this);
    if (std::find(FClients.begin(), FClients.end(), Value) == FClients.end()) FClients.push_back(Value);
}

void TCustomImageList::UnRegisterChanges(TChangeLink *Value)
{
    auto it = std::find(FClients.begin(), FClients.end(), Value);
    if (it == FClients.end()) return;
    FClients.erase(it);
    Value->SetSender(nullptr);
}

void TCustomImageList::EndUpdate()
{
    // Extra EndUpdate calls at zero are ignored. Closing the last level fires one Change only if
    // some Change happened during the batch.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged) Change();
}

void TCustomImageList::Change()
{
    FChanged = true;
    if (FUpdateCount > 0) return;
    FChanged = false;
    // The loop calls only links that are still registered when their turn comes.
    const std::vector<TChangeLink *> clients = FClients;   // a client may leave while it hears
    for (TChangeLink *link : clients)
        if (std::find(FClients.begin(), FClients.end(), link) != FClients.end()) link->Change();
    OnChange(this);
}

void TCustomImageList::Assign(TPersistent *Source)
{
    auto *src = dynamic_cast<TCustomImageList *>(Source);
    if (!src) {
        TComponent::Assign(Source);
        return;
    }
    // Batches the copy so clients hear a single Change. EndUpdate runs on both the normal and the
    // exception path.
    if (src == this) return;
    BeginUpdate();
    try {
        FreeHandle();
        FWidth = src->FWidth;
        FHeight = src->FHeight;
        FMasked = src->FMasked;
        FBkColor = src->FBkColor;
        FBlendColor = src->FBlendColor;
        FDrawingStyle = src->FDrawingStyle;
        FImageType = src->FImageType;
        FAllocBy = src->FAllocBy;
        if (src->FHandle) {
            FHandle = ImageList_Duplicate(src->FHandle);
            // If duplication fails the list gets the settings but no images. ShareImages is not
            // copied.
            if (!FHandle) CreateImageList();
        }
        Change();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCustomImageList::DefineProperties(TFiler *Filer)
{
    TComponent::DefineProperties(Filer);
    // The image data is written only when the list holds images.
    Filer->DefineBinaryProperty(L"Bitmap", MakeMethod(this, &TCustomImageList::ReadData),
                                MakeMethod(this, &TCustomImageList::WriteData), Count() > 0);
}

// Layout: 4 magic bytes, version (2), flags (2, bit 0 = masked), w, h and n (4 each), then n*w*h
// pixels of 4 bytes, then n*w*h mask bytes if masked, all in native byte order. Everything is read
// and checked before the list is touched, so a failure leaves it as it was.
void TCustomImageList::ReadData(TStream *Stream)
{
    auto fail = [] { throw EReadError(L"Invalid image list data"); };
    char magic[4];
    uint16_t version = 0, flags = 0;
    uint32_t w = 0, h = 0, n = 0;
    Stream->ReadBuffer(magic, 4);
    Stream->ReadBuffer(&version, 2);
    Stream->ReadBuffer(&flags, 2);
    Stream->ReadBuffer(&w, 4);
    Stream->ReadBuffer(&h, 4);
    Stream->ReadBuffer(&n, 4);
    if (std::memcmp(magic, kStripMagic, 4) != 0 || version != kStripVersion) fail();
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) fail();
    const bool masked = (flags & 1) != 0;
    const uint64_t perImage = uint64_t(w) * h * (4 + (masked ? 1 : 0));
    const int64_t left = Stream->Size() - Stream->Position();
    // Exact match, trailing bytes included: w = h = 16 masked gives 1280 bytes per image, so n = 3
    // needs exactly 3840 bytes left.
    if (left < 0 || uint64_t(n) * perImage != uint64_t(left)) fail();   // counts checked against what remains

    TImageRun run;
    run.W = int(w);
    run.H = int(h);
    run.N = int(n);
    run.Pixels.resize(size_t(n) * w * h);
    if (n > 0) Stream->ReadBuffer(run.Pixels.data(), int(run.Pixels.size() * 4));
    if (masked) {
        run.Mask.resize(run.Pixels.size());
        if (n > 0) Stream->ReadBuffer(run.Mask.data(), int(run.Mask.size()));
    }
    BeginUpdate();
    try {
        FreeHandle();
        FWidth = int(w);
        FHeight = int(h);
        FMasked = masked;
        CreateImageList();
        if (n > 0) PutRun(FHandle, run);
        Change();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCustomImageList::WriteData(TStream *Stream)
{
    const uint32_t n = uint32_t(Count());
    const uint16_t version = kStripVersion, flags = FMasked ? 1 : 0;
    const uint32_t w = uint32_t(FWidth), h = uint32_t(FHeight);
    Stream->WriteBuffer(kStripMagic, 4);
    Stream->WriteBuffer(&version, 2);
    Stream->WriteBuffer(&flags, 2);
    Stream->WriteBuffer(&w, 4);
    Stream->WriteBuffer(&h, 4);
    Stream->WriteBuffer(&n, 4);
    std::vector<uint32_t> px(size_t(n) * w * h);
    std::vector<uint8_t> mask(px.size(), 0);
    // Pixels come from TakeImage, so transparent pixels are written as 0. The mask buffer exists
    // even for an unmasked list but is written only when FMasked.
    for (uint32_t i = 0; i < n; ++i)
        TakeImage(FHandle, int(i), FWidth, FHeight, FMasked, px.data() + size_t(i) * w * h,
                  mask.data() + size_t(i) * w * h);
    // Without a handle Count() is 0, so only the header is written.
    if (!px.empty()) Stream->WriteBuffer(px.data(), int(px.size() * 4));
    if (FMasked && !mask.empty()) Stream->WriteBuffer(mask.data(), int(mask.size()));
}

// ---- TDragImageList -------------------------------------------------------------------------------

TDragImageList::~TDragImageList()
{
    if (FDragging) EndDrag();
}

bool TDragImageList::BeginDrag(HWND Window, int X, int Y)
{
    if (FDragging) EndDrag();
    // Needs a valid FDragIndex from SetDragImage; the hotspot offsets the image from the mouse
    // point.
    if (FDragIndex < 0 || FDragIndex >= Count()) return false;
    if (!ImageList_BeginDrag(Handle(), FDragIndex, FDragHotspot.X, FDragHotspot.Y)) return false;
    FDragging = true;
    DragLock(Window, X, Y);
    return true;
}

bool TDragImageList::DragLock(HWND Window, int X, int Y)
{
    if (!FDragging) return false;
    // Moving to another window leaves the old one first; the same window is simply entered again.
    if (Window != FLockWindow) {
        DragUnlock();
        FLockWindow = Window;
    }
    return ImageList_DragEnter(Window, X, Y) != FALSE;
}

bool TDragImageList::DragMove(int X, int Y) { return FDragging && ImageList_DragMove(X, Y); }

void TDragImageList::DragUnlock()
{
    // A no-op when no window is locked.
    if (FLockWindow) ImageList_DragLeave(FLockWindow);
    FLockWindow = nullptr;
}

bool TDragImageList::EndDrag()
{
    if (!FDragging) return false;
    DragUnlock();
    ImageList_EndDrag();
    FDragging = false;
    return true;
}

void TDragImageList::HideDragImage()
{
    // Does nothing unless a drag is running.
    if (FDragging) ImageList_DragShowNolock(FALSE);
}

void TDragImageList::ShowDragImage()
{
    if (FDragging) ImageList_DragShowNolock(TRUE);
}

bool TDragImageList::SetDragImage(int Index, int HotSpotX, int HotSpotY)
{
    FDragIndex = Index;
    FDragHotspot = TPoint(HotSpotX, HotSpotY);
    // Without a running drag the values simply wait for the next BeginDrag.
    if (!FDragging) return true;
    // A running drag takes the new image where the mouse is.
    HWND lock = FLockWindow;
    POINT p;
    GetCursorPos(&p);
    // Converts to the locked window's client coordinates; with no lock the point stays in screen
    // coordinates for the desktop window.
    if (lock) ScreenToClient(lock, &p);
    EndDrag();
    return BeginDrag(lock ? lock : GetDesktopWindow(), p.x, p.y);
}
