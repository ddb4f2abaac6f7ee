/*
 * Implements TGPGraphic, a picture whose GDI+ image lives in a reference-counted TGPImageData that
 * pictures assigned from one another share. Every load first replaces the data through
 * NewImageData, then stores the decoded image, lets ReadImageInfo fill size, pixel format and save
 * format, and lets UpdateAnimation rewind and signal Changed. Saving picks one SaveAs routine from
 * FSaveFormat (or the image's raw format), and each writes through SaveImage to exactly one
 * target, a file name or a stream. Conversion to TBitmap copies ARGB rows for alpha-bearing,
 * 32bppRGB and non-bitmap images, and round-trips BMP bytes otherwise.
 */
#include "GPGraphics.h"
#include "GraphicsIO.h"
#include "Quantizer.h"
#include "UnitInit.h"
#include <cmath>
#include <cstring>


namespace {
// GUIDs are compared byte by byte; all format checks in this file go through it.
bool SameGuid(const GUID &a, const GUID &b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

const wchar_t *const SJPEGImageFile = L"JPEG Image File";
const wchar_t *const SPortableNetworkGraphics = L"Portable Network Graphics";
const wchar_t *const SGIFImageFile = L"GIF CompuServe GIF";
const wchar_t *const STIFImageFile = L"Tag Image File Format";
const wchar_t *const SCannotChangeSize = L"Cannot change the size of This image type";
}   // namespace

// Runs only when Release drops the last reference, so the image is freed once however many
// pictures shared it.
TGPImageData::~TGPImageData()
{
    FreeObject(Image);
    Image = nullptr;
}

// Several GDI+ formats collapse onto one picture format, e.g. 16bppGrayScale and 16bppRGB565 both
// give pf16bit; anything unlisted, such as 48bpp, gives pfCustom.
TPixelFormat PixelFormatFromGP(TGPPixelFormat f)
{
    switch (f) {
    case PixelFormat1bppIndexed: return pf1bit;
    case PixelFormat4bppIndexed: return pf4bit;
    case PixelFormat8bppIndexed: return pf8bit;
    case PixelFormat16bppRGB555:
    case PixelFormat16bppRGB565:
    case PixelFormat16bppARGB1555:
    case PixelFormat16bppGrayScale: return pf16bit;
    case PixelFormat24bppRGB: return pf24bit;
    case PixelFormat32bppRGB:
    case PixelFormat32bppPARGB:
    case PixelFormat32bppARGB: return pf32bit;
    default: return pfCustom;
    }
}

// Worked case: 300 pixels at a resolution of 300 on a 96 dpi screen gives MulDiv(300, 96, 300) =
// 96.
TSize ImageDisplaySize(int pixelWidth, int pixelHeight, UINT flags, float hres, float vres, int screenDpi)
{
    if (!(flags & Gdiplus::ImageFlagsHasRealDPI) && (flags & Gdiplus::ImageFlagsHasRealPixelSize)) {
        const int hr = int(std::lround(hres)), vr = int(std::lround(vres));
        // The vertical screen resolution serves both axes.
        if (hr > 0 && vr > 0) return TSize(MulDiv(pixelWidth, screenDpi, hr), MulDiv(pixelHeight, screenDpi, vr));
    }
    return TSize(pixelWidth, pixelHeight);
}

// Not the inverse of PixelFormatFromGP: pf16bit comes back as RGB555 even if it came from RGB565,
// and pfDevice yields 0.
TGPPixelFormat GPPixelFormatFrom(TPixelFormat f)
{
    switch (f) {
    case pf1bit: return PixelFormat1bppIndexed;
    case pf4bit: return PixelFormat4bppIndexed;
    case pf8bit: return PixelFormat8bppIndexed;
    case pf15bit:
    case pf16bit: return PixelFormat16bppRGB555;
    case pf24bit: return PixelFormat24bppRGB;
    case pf32bit: return PixelFormat32bppARGB;
    case pfCustom: return PixelFormat48bppRGB;
    default: return 0;
    }
}

// ---- Life and image data ----------------------------------------------------------------------

TGPGraphic::TGPGraphic() : FSaveFormat(ImageFormatUndefined)
{
    // Every picture starts with its own empty data holding one reference; FSaveFormat starts
    // undefined so ReadImageInfo can adopt the loaded image's raw format.
    NewImageData();
}

TGPGraphic::~TGPGraphic()
{
    // A destructor must not throw, so errors from stopping the animation are swallowed before this
    // picture's reference is dropped.
    try {
        SetAnimate(false);
    } catch (...) {
    }
    if (FImageData) FImageData->Release();
    FImageData = nullptr;
}

// Stops any animation of the old image before releasing it; afterwards the Animate flag is off.
void TGPGraphic::NewImageData()
{
    SetAnimate(false);
    if (FImageData) FImageData->Release();
    FImageData = nullptr;
    // Reference brings the fresh data's count to 1, owned by this picture alone.
    auto *d = new TGPImageData;
    d->Reference();
    FImageData = d;
}

// With no image the sizes become 0 and the pixel format pfDevice, which RecreateBitmap treats as
// nothing to rebuild.
void TGPGraphic::ReadImageInfo()
{
    TGPImage *img = FImageData->Image;
    if (!img) {
        FImageData->Width = FImageData->Height = 0;
        FPixelFormat = pfDevice;
        return;
    }
    const TSize size = ImageDisplaySize(int(img->GetWidth()), int(img->GetHeight()), img->GetFlags(),
                                        img->GetHorizontalResolution(), img->GetVerticalResolution(), ScreenPixelsPerInch());
    FImageData->Width = size.cx;
    FImageData->Height = size.cy;
    FPixelFormat = PixelFormatFromGP(img->GetPixelFormat());
    // A save format already set (by a subclass or SetSaveFormat) is kept over the file's own
    // format.
    if (SameGuid(FSaveFormat, ImageFormatUndefined)) FSaveFormat = img->GetRawFormat();
}

void TGPGraphic::SetAnimate(bool v)
{
    // Only a real change reaches UpdateAnimation.
    if (v == FAnimate) return;
    FAnimate = v;
    UpdateAnimation();
}

void TGPGraphic::UpdateAnimation()
{
    TGPImage *img = FImageData ? FImageData->Image : nullptr;
    if (!img) return;
    if (FAnimate) {
        // The animator calls FrameChanged for each frame change.
        FImageData->Animator = AnimateImage(img, TNotifyEvent(this, &TGPGraphic::FrameChanged));
        return;
    }
    // Cleared first so the FrameChanged call below only signals Changed instead of selecting an
    // animator frame.
    FImageData->Animator = nullptr;
    StopAnimatingImage(img);
    // Only images with a time dimension have frames to select.
    for (const GUID &dim : img->GetFrameDimensionsList())
        if (SameGuid(dim, FrameDimensionTime)) {
            img->SelectActiveFrame(FrameDimensionTime, 0);
            break;
        }
    // Repaints showing the rewound first frame.
    FrameChanged(this);
}

void TGPGraphic::FrameChanged(TObject *)
{
    // Moves the image to the animator's current frame before listeners redraw.
    if (FImageData->Animator) FImageData->Animator->SelectFrame();
    Changed(this);
}

// Replaces the image by a blank GDI+ bitmap of the same size and format, discarding its pixels;
// e.g. setting width 100 on an empty picture does nothing until a height is also set, then yields
// a blank 100x50 ARGB bitmap for height 50 with the default pf32bit.
void TGPGraphic::RecreateBitmap()
{
    const int w = FImageData->Width, h = FImageData->Height;
    if (!w || !h || FPixelFormat == pfDevice) return;
    NewImageData();
    FImageData->Width = w;
    FImageData->Height = h;
    FImageData->Image = new TGPBitmap(w, h, GPPixelFormatFrom(FPixelFormat));
}

void TGPGraphic::SetLoadAsBitmap(bool v)
{
    if (v == FLoadAsBitmap) return;
    FLoadAsBitmap = v;
    // Switching on discards the current pixels for a blank bitmap of the same size.
    if (v) RecreateBitmap();
}

void TGPGraphic::SetWidthValue(int v)
{
    // Sizes change only in bitmap mode or while empty; either way the content is replaced by a
    // blank bitmap.
    if (!FLoadAsBitmap && !Empty()) throw EInvalidGraphicOperation(SCannotChangeSize);
    FImageData->Width = v;
    RecreateBitmap();
}

void TGPGraphic::SetHeightValue(int v)
{
    if (!FLoadAsBitmap && !Empty()) throw EInvalidGraphicOperation(SCannotChangeSize);
    FImageData->Height = v;
    RecreateBitmap();
}

// ---- Loading ----------------------------------------------------------------------------------

void TGPGraphic::LoadFromFile(const String &fileName)
{
    NewImageData();
    // FLoadAsBitmap decides between a TGPBitmap and a generic TGPImage.
    FImageData->Image = FLoadAsBitmap ? new TGPBitmap(fileName) : TGPImage::FromFile(fileName);
    ReadImageInfo();
    // Animate is always off after NewImageData, so this rewinds a timed image to frame 0 and
    // signals Changed.
    UpdateAnimation();
}

void TGPGraphic::LoadFromStream(TStream *stream)
{
    // Reads everything from the current position to the end of the stream.
    LoadFromStreamCount(stream, gfxio::Size(stream) - gfxio::Position(stream));
}

void TGPGraphic::LoadFromStreamCount(TStream *stream, int64_t count)
{
    NewImageData();
    FImageData->Image = FLoadAsBitmap ? new TGPBitmap(stream, count) : TGPImage::FromStream(stream, count);
    ReadImageInfo();
    UpdateAnimation();
}

void TGPGraphic::ReadData(TStream *stream)
{
    uint8_t n[4];
    if (gfxio::Read(stream, n, 4) != 4) throw EReadError(L"Stream read error");
    // Little-endian count, e.g. bytes 10 27 00 00 give 0x2710 = 10000.
    const int64_t count = int64_t(n[0]) | int64_t(n[1]) << 8 | int64_t(n[2]) << 16 | int64_t(n[3]) << 24;
    LoadFromStreamCount(stream, count);
}

void TGPGraphic::WriteData(TStream *stream)
{
    // The virtual SaveToStream is used, so a subclass's format applies; output is captured first
    // so its length can precede it, and an empty picture writes a count of 0.
    std::string bytes = gfxio::CaptureBytes([this](TStream *s) { SaveToStream(s); });
    const uint32_t n = uint32_t(bytes.size());
    const uint8_t head[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    gfxio::Write(stream, head, 4);
    gfxio::Write(stream, bytes.data(), bytes.size());
}

// Clipboard transfer does nothing; the arguments are left as they are.
void TGPGraphic::LoadFromClipboardFormat(unsigned, HANDLE, HPALETTE) {}
void TGPGraphic::SaveToClipboardFormat(unsigned &, HANDLE &, HPALETTE &) {}

// ---- Drawing ----------------------------------------------------------------------------------

void TGPGraphic::Draw(TCanvas *canvas, const TRect &r)
{
    // Failures are swallowed.
    if (Empty() || !canvas) return;
    try {
        HDC dc = canvas->Handle();
        if (!dc) return;
        // TOwned frees the GDI+ graphics object when the block ends.
        TOwned<TGPGraphics> g(new TGPGraphics(dc));
        DrawTo(g.get(), r);
    } catch (...) {
        // Drawing never raises.
    }
}

void TGPGraphic::DrawTo(TGPGraphics *surface, const TRect &r)
{
    if (!surface || !FImageData->Image) return;
    surface->SetInterpolationMode(Gdiplus::InterpolationModeDefault);
    surface->SetSmoothingMode(Gdiplus::SmoothingModeDefault);
    surface->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    // The image is scaled to the rectangle.
    surface->DrawImage(FImageData->Image, MakeRect(r));
}

// ---- Assignment and comparison ----------------------------------------------------------------

void TGPGraphic::Assign(TPersistent *Source)
{
    if (auto *g = dynamic_cast<TGPGraphic *>(Source)) {
        // Sharing is by reference: afterwards both pictures point at one data object; save format
        // and JPEG settings are not copied, only the pixel format.
        if (g == this) return;
        SetAnimate(false);
        g->FImageData->Reference();
        FImageData->Release();
        FImageData = g->FImageData;
        FPixelFormat = g->FPixelFormat;
        Changed(this);
        return;
    }
    // A TBitmap becomes a new GDI+ bitmap from its handle and palette; width and height come from
    // the TBitmap, so no resolution scaling applies.
    if (auto *b = dynamic_cast<TBitmap *>(Source)) {
        NewImageData();
        if (b->Empty()) {
            Changed(this);
            return;
        }
        auto *img = new TGPBitmap(b->Handle(), b->Palette());
        FImageData->Image = img;
        FImageData->Width = b->Width();
        FImageData->Height = b->Height();
        FPixelFormat = PixelFormatFromGP(img->GetPixelFormat());
        // The TBitmap's transparent colour is turned into transparent pixels of the GDI+ bitmap.
        if (b->Transparent()) img->MakeTransparent(ArgbFromColorRef(ColorToRGB(b->TransparentColor())));
        Changed(this);
        return;
    }
    TGraphic::Assign(Source);
}

void TGPGraphic::AssignTo(TPersistent *Dest)
{
    if (auto *b = dynamic_cast<TBitmap *>(Dest)) {
        TGPImage *img = FImageData->Image;
        // An empty picture empties the target bitmap.
        if (!img) {
            b->Assign(nullptr);
            return;
        }
        const TGPPixelFormat f = img->GetPixelFormat();
        if ((f & PixelFormatAlpha) || f == PixelFormat32bppRGB || img->GetType() != Gdiplus::ImageTypeBitmap) {
            // Through 32-bit ARGB pixels: GDI+'s BMP encoder would drop the alpha bytes.
            const int w = int(img->GetWidth()), h = int(img->GetHeight());
            TOwned<TGPBitmap> argb;
            // A GDI+ bitmap is locked directly; other images (metafiles) are first drawn onto a
            // cleared, fully transparent ARGB bitmap of their pixel size.
            TGPBitmap *src = dynamic_cast<TGPBitmap *>(img);
            if (!src) {
                argb.reset(new TGPBitmap(w, h, PixelFormat32bppARGB));
                TOwned<TGPGraphics> g(new TGPGraphics(argb.get()));
                g->Clear(0);
                g->DrawImage(img, MakeRect(0, 0, w, h));
                src = argb.get();
            }
            // The copy uses the image's pixel size, not the display size reported by GetWidth.
            TBitmap tmp(w, h, pf32bit);
            TGPBitmapData data{};
            // LockBits converts to 32bppARGB; its Stride may differ from w*4, so rows are copied
            // one at a time.
            src->LockBits(MakeRect(0, 0, w, h), Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, data);
            for (int y = 0; y < h; ++y)
                std::memcpy(tmp.ScanLine(y), static_cast<const uint8_t *>(data.Scan0) + ptrdiff_t(y) * data.Stride, size_t(w) * 4);
            src->UnlockBits(data);
            b->Assign(&tmp);
            return;
        }
        // Formats without alpha round-trip through in-memory BMP bytes that TBitmap loads.
        std::string bmp = gfxio::CaptureBytes([img](TStream *s) { img->Save(s, ImageFormatBMP); });
        gfxio::TStreamPtr mem = gfxio::NewMemoryStream(bmp);
        b->LoadFromStream(mem.get());
        return;
    }
    if (auto *g = dynamic_cast<TGPGraphic *>(Dest)) {
        // Another GDI+ picture simply shares this one's data through its Assign.
        g->Assign(this);
        return;
    }
    TGraphic::AssignTo(Dest);
}

bool TGPGraphic::Equals(TGraphic *other)
{
    auto *g = dynamic_cast<TGPGraphic *>(other);
    if (!g) return false;
    // With both images present the base comparison decides; otherwise the pictures are equal only
    // when they share the same data, so two separately emptied pictures differ.
    if (FImageData->Image && g->FImageData->Image) return TGraphic::Equals(other);
    return FImageData == g->FImageData;
}

// ---- Saving -----------------------------------------------------------------------------------

void TGPGraphic::SaveImage(const String *fileName, TStream *stream, const GUID &format, const TGPEncoderParameters *params)
{
    TGPImage *img = FImageData->Image;
    // Callers check Empty first, so Image is non-null here; a non-null fileName wins over stream.
    if (fileName)
        img->Save(*fileName, format, params);
    else
        img->Save(stream, format, params);
}

void TGPGraphic::SaveByFormat(const String *fileName, TStream *stream)
{
    if (Empty()) return;
    GUID f = FSaveFormat;
    // A format none of the branches below know is saved with the encoder of the image's raw
    // format.
    if (SameGuid(f, ImageFormatUndefined)) f = FImageData->Image->GetRawFormat();
    if (SameGuid(f, ImageFormatJPEG)) SaveAsJPEG(fileName, stream);
    else if (SameGuid(f, ImageFormatPNG)) SaveAsPNG(fileName, stream);
    else if (SameGuid(f, ImageFormatGIF)) SaveAsGIF(fileName, stream);
    else if (SameGuid(f, ImageFormatTIFF)) SaveAsTIFF(fileName, stream);
    else if (SameGuid(f, ImageFormatBMP)) SaveAsBMP(fileName, stream);
    else if (SameGuid(f, ImageFormatIcon)) SaveAsIcon(fileName, stream);
    else SaveImage(fileName, stream, FImageData->Image->GetRawFormat());
}

void TGPGraphic::SaveToFile(const String &fileName) { SaveByFormat(&fileName, nullptr); }
void TGPGraphic::SaveToStream(TStream *stream) { SaveByFormat(nullptr, stream); }

namespace {
// The save format overrides the routine's own, e.g. SaveAsBMP on a TPNGImage writes PNG.
GUID OrOwn(const GUID &saveFormat, const GUID &own)
{
    return SameGuid(saveFormat, ImageFormatUndefined) ? own : saveFormat;
}
}   // namespace

void TGPGraphic::SaveAsBMP(const String *fileName, TStream *stream)
{
    if (Empty()) return;
    SaveImage(fileName, stream, OrOwn(FSaveFormat, ImageFormatBMP));
}

void TGPGraphic::SaveAsPNG(const String *fileName, TStream *stream)
{
    if (Empty()) return;
    SaveImage(fileName, stream, OrOwn(FSaveFormat, ImageFormatPNG));
}

void TGPGraphic::SaveAsTIFF(const String *fileName, TStream *stream)
{
    if (Empty()) return;
    SaveImage(fileName, stream, OrOwn(FSaveFormat, ImageFormatTIFF));
}

void TGPGraphic::SaveAsIcon(const String *fileName, TStream *stream)
{
    if (Empty()) return;
    const GUID f = OrOwn(FSaveFormat, ImageFormatIcon);
    // Without an encoder the kept source bytes of another format must not be written instead.
    TGPImageCodecInfo codec = FindEncoder(f);
    // A zero CLSID means no encoder was found; the status is turned into an exception before
    // anything is written.
    static const GUID zero{};
    if (std::memcmp(&codec.Clsid, &zero, sizeof(GUID)) == 0) GdiplusStatusToException(Gdiplus::UnknownImageFormat);
    if (fileName)
        FImageData->Image->Save(*fileName, codec);
    else
        FImageData->Image->Save(stream, codec);
}

void TGPGraphic::SaveAsJPEG(const String *fileName, TStream *stream)
{
    if (Empty()) return;
    const GUID f = OrOwn(FSaveFormat, ImageFormatJPEG);
    // Quality is always sent; the transformation only when nonzero, giving one or two parameters.
    TGPEncoderParameters params(FJPEGTransformation ? 2 : 1);
    params.Set(0, EncoderQuality, FJPEGQuality);
    if (FJPEGTransformation) params.Set(1, EncoderTransformation, FJPEGTransformation);
    // Parameters reach only the JPEG encoder; e.g. TPNGImage's SaveAsJPEG saves PNG without them.
    SaveImage(fileName, stream, f, SameGuid(f, ImageFormatJPEG) ? &params : nullptr);
}

void TGPGraphic::SaveAsGIF(const String *fileName, TStream *stream)
{
    if (Empty()) return;
    TGPImage *img = FImageData->Image;
    const GUID f = OrOwn(FSaveFormat, ImageFormatGIF);
    // Kept source bytes of a GIF are written unchanged rather than re-quantized.
    if (img->HasSourceCopy() && SameGuid(img->GetRawFormat(), ImageFormatGIF)) {
        SaveImage(fileName, stream, f);
        return;
    }
    // Remembered so a partial quantized write can be rewound before the fallback save.
    const int64_t position = stream ? gfxio::Position(stream) : 0;
    try {
        TOctreeQuantizer quantizer(255, 8);
        // TOwned frees the indexed bitmap the quantizer returns.
        TOwned<TGPBitmap> indexed(quantizer.QuantizeImage(img));
        if (fileName)
            indexed->Save(*fileName, f);
        else
            indexed->Save(stream, f);
    } catch (...) {
        // GDI+'s own GIF conversion is trusted only for images that are indexed already.
        if (!(img->GetPixelFormat() & PixelFormatIndexed)) throw;
        // Rewinds over whatever the failed attempt wrote.
        if (stream) gfxio::SetPosition(stream, position);
        SaveImage(fileName, stream, f);
    }
}

// ---- Subclasses and registration --------------------------------------------------------------

TJPEGImage::TJPEGImage()
{
    // JPEG pictures default to quality 90 and no transformation, so one encoder parameter.
    FSaveFormat = ImageFormatJPEG;
    FJPEGQuality = 90;
    FJPEGTransformation = 0;
}

TPNGImage::TPNGImage() { FSaveFormat = ImageFormatPNG; }
TGIFImage::TGIFImage() { FSaveFormat = ImageFormatGIF; }
TTIFImage::TTIFImage() { FSaveFormat = ImageFormatTIFF; }

// jfif, jpeg and jpg all map to TJPEGImage, tif and tiff to TTIFImage.
void RegisterPictureFormats()
{
    TPicture::RegisterFileFormat(L"jfif", SJPEGImageFile, TJPEGImage::StaticClass());
    TPicture::RegisterFileFormat(L"jpeg", SJPEGImageFile, TJPEGImage::StaticClass());
    TPicture::RegisterFileFormat(L"jpg", SJPEGImageFile, TJPEGImage::StaticClass());
    TPicture::RegisterFileFormat(L"png", SPortableNetworkGraphics, TPNGImage::StaticClass());
    TPicture::RegisterFileFormat(L"gif", SGIFImageFile, TGIFImage::StaticClass());
    TPicture::RegisterFileFormat(L"tif", STIFImageFile, TTIFImage::StaticClass());
    TPicture::RegisterFileFormat(L"tiff", STIFImageFile, TTIFImage::StaticClass());
}

void UnregisterPictureFormats()
{
    TPicture::UnregisterGraphicClass(TJPEGImage::StaticClass());
    TPicture::UnregisterGraphicClass(TPNGImage::StaticClass());
    TPicture::UnregisterGraphicClass(TGIFImage::StaticClass());
    TPicture::UnregisterGraphicClass(TTIFImage::StaticClass());
}

// Ties registration and unregistration to this unit's start-up and shutdown under the
// picture-formats group.
static TUnitRegistration GPGraphicsUnit(L"GPGraphics", uoPictureFormats, &RegisterPictureFormats, &UnregisterPictureFormats);
