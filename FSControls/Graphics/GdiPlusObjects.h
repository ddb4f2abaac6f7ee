// GDI+ start-up and shutdown, value helpers, one wrapper class per native GDI+ object, the
// failed-status exceptions, encoder lookup and parameters, and the stream adapters.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include "SysUtils.h"
#include "Object.h"
#include "GraphicsTypes.h"
#include <cstdint>
#include <string>
#include <vector>

class TStream;

using GpStatus = Gdiplus::GpStatus;
using GpImage = Gdiplus::GpImage;
using GpBitmap = Gdiplus::GpBitmap;
using GpGraphics = Gdiplus::GpGraphics;
using GpImageAttributes = Gdiplus::GpImageAttributes;
using GpBrush = Gdiplus::GpBrush;
using GpPen = Gdiplus::GpPen;
using GpPath = Gdiplus::GpPath;
using ARGB = Gdiplus::ARGB;
using TGPPixelFormat = Gdiplus::PixelFormat;
using TGPBitmapData = Gdiplus::BitmapData;
using TGPImageCodecInfo = Gdiplus::ImageCodecInfo;   // the platform's codec record
using TGPEncoderParameter = Gdiplus::EncoderParameter;

// ---- Exceptions -------------------------------------------------------------------------------

// Raised by every wrapper whose GDI+ call fails; Status is the GDI+ status.
class GDIPlusException : public Exception {
public:
    explicit GDIPlusException(String msg = {}, int status = 0) : Exception(std::move(msg)), Status(status) {}
    const wchar_t *ClassName() const override { return L"GDIPlusException"; }
    int Status;
};
VCL_DECLARE_EXCEPTION(ExternalException, GDIPlusException)
VCL_DECLARE_EXCEPTION(ArgumentException, GDIPlusException)
VCL_DECLARE_EXCEPTION(OutOfMemoryException, GDIPlusException)
VCL_DECLARE_EXCEPTION(InvalidOperationException, GDIPlusException)
VCL_DECLARE_EXCEPTION(NotImplementedException, GDIPlusException)
VCL_DECLARE_EXCEPTION(FileNotFoundException, GDIPlusException)
VCL_DECLARE_EXCEPTION(OverflowException, GDIPlusException)

// Raises the exception that stands for a failed status (nothing for Ok) and writes
// "GDIPlus Exception: %d - %s" to the debugger output.
void GdiplusStatusToException(GpStatus status);

// ---- Start-up ---------------------------------------------------------------------------------

// Starts GDI+ once per process (a failure raises nothing; later calls then fail with status 18).
void StartGdiplus();
// Stops the image animation thread (when one is installed) and GDI+.
void StopGdiplus();
bool GdiplusStarted();
// Hook the image animator installs so that StopGdiplus can end its thread.
extern void (*GdiplusStopAnimationHook)();

// ---- Value helpers ----------------------------------------------------------------------------

struct TGPPointF { float X = 0, Y = 0; };
struct TGPRect {
    INT X = 0, Y = 0, Width = 0, Height = 0;
};
TGPPointF MakePoint(float x, float y);
TGPRect MakeRect(const TRect &r);
TGPRect MakeRect(int x, int y, int width, int height);
TRect MakeRect(const TGPRect &r);
constexpr ARGB ArgbColor(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | ARGB(b);
}
ARGB ArgbFromColorRef(COLORREF c);
COLORREF ColorRefFromArgb(ARGB c);

// GDI+'s image format identifiers.
extern const GUID ImageFormatUndefined, ImageFormatMemoryBMP, ImageFormatBMP, ImageFormatEMF, ImageFormatWMF,
    ImageFormatJPEG, ImageFormatPNG, ImageFormatGIF, ImageFormatTIFF, ImageFormatEXIF, ImageFormatIcon;
extern const GUID FrameDimensionTime, FrameDimensionPage;
extern const GUID EncoderQuality, EncoderTransformation;

struct TGPColorPalette {
    UINT Flags = 0;
    std::vector<ARGB> Entries;
};
struct TGPPropertyItem {
    PROPID Id = 0;
    ULONG Length = 0;
    WORD Type = 0;
    std::string Value;
};

// ---- Encoders ---------------------------------------------------------------------------------

// Copies of the installed encoders' records (only the class and format identifiers are valid).
std::vector<TGPImageCodecInfo> ListEncoders();
// The first encoder of the format, or an all-zero record.
TGPImageCodecInfo FindEncoder(const GUID &format);

// Parameters of one save: each holds one 32-bit value of type long.
class TGPEncoderParameters {
public:
    TGPEncoderParameters() = default;
    explicit TGPEncoderParameters(size_t count) : FItems(count) {}
    size_t Count() const { return FItems.size(); }
    void Resize(size_t count) { FItems.resize(count); }
    void Set(size_t index, const GUID &id, LONG value);
    // The flat block the save functions take (count + records), valid while this object lives.
    const Gdiplus::EncoderParameters *Block() const;

private:
    struct TItem {
        GUID Id{};
        LONG Value = 0;
        bool Used = false;
    };
    std::vector<TItem> FItems;
    mutable std::vector<uint8_t> FBlock;
};

// ---- Stream adapters --------------------------------------------------------------------------

// GDI+'s image-bytes interface.
struct IImageBytes : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CountOfBytes(UINT *pcb) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockBytes(UINT cb, ULONG ulOffset, const VOID **ppvBytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockBytes(const VOID *pvBytes, UINT cb, ULONG ulOffset) = 0;
};
extern const IID IID_IImageBytes;

// IStream and IImageBytes over a class-library stream, relative to the stream's position when made.
class TGPStreamAdapter : public IStream, public IImageBytes {
public:
    TGPStreamAdapter(TStream *stream, bool ownsStream);
    virtual ~TGPStreamAdapter();
    TGPStreamAdapter(const TGPStreamAdapter &) = delete;
    TGPStreamAdapter &operator=(const TGPStreamAdapter &) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Read(void *pv, ULONG cb, ULONG *pcbRead) override;
    HRESULT STDMETHODCALLTYPE Write(const void *pv, ULONG cb, ULONG *pcbWritten) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPos) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream *target, ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead,
                                     ULARGE_INTEGER *pcbWritten) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG *stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream **result) override;

    HRESULT STDMETHODCALLTYPE CountOfBytes(UINT *pcb) override;
    HRESULT STDMETHODCALLTYPE LockBytes(UINT cb, ULONG ulOffset, const VOID **ppvBytes) override;
    HRESULT STDMETHODCALLTYPE UnlockBytes(const VOID *pvBytes, UINT cb, ULONG ulOffset) override;

    TStream *Stream() const { return FStream; }

private:
    LONG FRefCount = 1;
    TStream *FStream;
    LONG FOwnership;
    int64_t FBasePosition;
};

// Count bytes (0: to the end) from the stream's position, copied into an owned memory stream;
// the result holds one reference for the caller.
IStream *MakeImageSourceStream(TStream *stream, int64_t count);
// The class library's stream adapter over the caller's stream (not freed); one reference.
IStream *MakeSaveTargetStream(TStream *stream);

// ---- Wrappers ---------------------------------------------------------------------------------

// Wrapper memory comes from GDI+'s allocator.
class TGdiplusBase : public TObject {
    VCL_CLASS(TGdiplusBase, TObject)
public:
    static void *operator new(size_t size);
    static void operator delete(void *p);

protected:
    // Stores a failed status and raises its exception; returns Ok.
    GpStatus Check(GpStatus status);
    GpStatus FLastStatus = Gdiplus::Ok;

public:
    GpStatus LastStatus() const { return FLastStatus; }
};

class TGPImageAttributes;
class TGPGraphics;

class TGPImage : public TGdiplusBase {
    VCL_CLASS(TGPImage, TGdiplusBase)
public:
    TGPImage() = default;
    // Wraps a native image; it is disposed with the wrapper when owned.
    explicit TGPImage(GpImage *native, bool ownsNative = true) : FNativeImage(native), FOwnsNative(ownsNative) {}
    ~TGPImage() override;

    // Loads a file or stream: a TGPBitmap or TGPMetafile by the image's type; other types raise
    // ArgumentException "InvalidImage". GIF, WMF and EMF keep a copy of their source bytes.
    static TGPImage *FromFile(const String &fileName, bool useICM = false);
    static TGPImage *FromStream(TStream *stream, int64_t count = 0, bool useICM = false);

    // Writes the source copy unchanged when the codec's format is zero or the image's own;
    // otherwise encodes. A file is written beside its target and moved into place, a stream
    // receives the bytes only when encoding succeeded. An encoder that is not installed raises
    // ArgumentException "GdiplusUnknownImageFormat" and writes nothing.
    GpStatus Save(const String &fileName, const TGPImageCodecInfo &codec, const TGPEncoderParameters *params = nullptr);
    GpStatus Save(TStream *stream, const TGPImageCodecInfo &codec, const TGPEncoderParameters *params = nullptr);
    GpStatus Save(const String &fileName, const GUID &format, const TGPEncoderParameters *params = nullptr);
    GpStatus Save(TStream *stream, const GUID &format, const TGPEncoderParameters *params = nullptr);

    UINT GetWidth();
    UINT GetHeight();
    float GetHorizontalResolution();
    float GetVerticalResolution();
    UINT GetFlags();
    GUID GetRawFormat();
    TGPPixelFormat GetPixelFormat();
    Gdiplus::ImageType GetType();
    TGPRect GetBounds();
    TGPColorPalette GetPalette();
    void SetPalette(const TGPColorPalette &palette);
    UINT GetFrameDimensionsCount();
    std::vector<GUID> GetFrameDimensionsList();
    UINT GetFrameCount(const GUID &dimension);
    void SelectActiveFrame(const GUID &dimension, UINT index);
    // An item that cannot be sized comes back empty (Id 0) instead of raising.
    void GetPropertyItem(PROPID id, TGPPropertyItem &item);

    GpImage *NativeImage() const { return FNativeImage; }
    bool OwnsNative() const { return FOwnsNative; }
    bool HasSourceCopy() const { return !FSourceCopy.empty(); }
    const std::string &SourceCopy() const { return FSourceCopy; }
    // Forgets the loaded bytes: the pixels are about to change.
    void DropSourceCopy() { FSourceCopy.clear(); }

protected:
    friend class TGPGraphics;
    friend class TGPBitmap;
    // Keeps the loaded bytes (the file, or count bytes of the stream from start) when the raw
    // format is GIF, WMF or EMF.
    void KeepSourceCopy(const String *fileName, TStream *stream, int64_t start, int64_t count);
    GpStatus SaveTo(const String *fileName, TStream *stream, const TGPImageCodecInfo &codec,
                    const TGPEncoderParameters *params);

    GpImage *FNativeImage = nullptr;
    bool FOwnsNative = true;
    std::string FSourceCopy;
};

class TGPBitmap : public TGPImage {
    VCL_CLASS(TGPBitmap, TGPImage)
public:
    TGPBitmap() = default;
    explicit TGPBitmap(GpImage *native, bool ownsNative = true) : TGPImage(native, ownsNative) {}
    TGPBitmap(const String &fileName, bool useICM = false);
    TGPBitmap(TStream *stream, int64_t count = 0, bool useICM = false);
    TGPBitmap(int width, int height, TGPPixelFormat format);
    TGPBitmap(HBITMAP bitmap, HPALETTE palette);

    GpBitmap *NativeBitmap() const { return static_cast<GpBitmap *>(FNativeImage); }
    void LockBits(const TGPRect &rect, UINT flags, TGPPixelFormat format, TGPBitmapData &data);
    // A lock that could write drops the source copy.
    void UnlockBits(TGPBitmapData &data);
    // Replaces the image by a 32-bit ARGB copy whose pixels of the colour are transparent;
    // icons raise InvalidOperationException "CantMakeIconTransparent".
    void MakeTransparent(ARGB color);
};

class TGPMetafile : public TGPImage {
    VCL_CLASS(TGPMetafile, TGPImage)
public:
    TGPMetafile() = default;
    explicit TGPMetafile(GpImage *native, bool ownsNative = true) : TGPImage(native, ownsNative) {}
};

class TGPImageAttributes : public TGdiplusBase {
    VCL_CLASS(TGPImageAttributes, TGdiplusBase)
public:
    TGPImageAttributes();
    ~TGPImageAttributes() override;
    void SetColorMatrix(const Gdiplus::ColorMatrix &matrix, Gdiplus::ColorMatrixFlags flags = Gdiplus::ColorMatrixFlagsDefault,
                        Gdiplus::ColorAdjustType type = Gdiplus::ColorAdjustTypeDefault);
    void SetColorKey(ARGB low, ARGB high, Gdiplus::ColorAdjustType type = Gdiplus::ColorAdjustTypeDefault);
    GpImageAttributes *NativeAttributes() const { return FNative; }

private:
    GpImageAttributes *FNative = nullptr;
};

class TGPBrush : public TGdiplusBase {
    VCL_CLASS(TGPBrush, TGdiplusBase)
public:
    TGPBrush() = default;
    explicit TGPBrush(GpBrush *native) : FNative(native) {}
    ~TGPBrush() override;
    // A new wrapper that owns a copy of the native brush.
    virtual TGPBrush *Clone();
    GpBrush *NativeBrush() const { return FNative; }

protected:
    GpBrush *FNative = nullptr;
};

class TGPSolidBrush : public TGPBrush {
    VCL_CLASS(TGPSolidBrush, TGPBrush)
public:
    TGPSolidBrush() = default;
    explicit TGPSolidBrush(ARGB color);
};

class TGPLinearGradientBrush : public TGPBrush {
    VCL_CLASS(TGPLinearGradientBrush, TGPBrush)
public:
    TGPLinearGradientBrush() = default;
    TGPLinearGradientBrush(const TGPRect &rect, ARGB color1, ARGB color2, float angle, bool isAngleScalable);
};

class TGPPen : public TGdiplusBase {
    VCL_CLASS(TGPPen, TGdiplusBase)
public:
    TGPPen() = default;
    TGPPen(ARGB color, float width = 1.0f);
    ~TGPPen() override;
    GpPen *NativePen() const { return FNative; }

private:
    GpPen *FNative = nullptr;
};

class TGPGraphicsPath : public TGdiplusBase {
    VCL_CLASS(TGPGraphicsPath, TGdiplusBase)
public:
    explicit TGPGraphicsPath(Gdiplus::FillMode mode = Gdiplus::FillModeAlternate);
    ~TGPGraphicsPath() override;
    void StartFigure();
    void AddLine(const TGPPointF &a, const TGPPointF &b);
    void AddLine(float x1, float y1, float x2, float y2);
    void AddArc(float x, float y, float width, float height, float startAngle, float sweepAngle);
    GpPath *NativePath() const { return FNative; }

private:
    GpPath *FNative = nullptr;
};

class TGPGraphics : public TGdiplusBase {
    VCL_CLASS(TGPGraphics, TGdiplusBase)
public:
    TGPGraphics() = default;
    explicit TGPGraphics(HDC dc);
    // A surface on the image (nullptr leaves the native handle 0); drawing on it changes the
    // pixels, so the image's source copy is dropped.
    explicit TGPGraphics(TGPImage *image);
    ~TGPGraphics() override;
    void SetInterpolationMode(Gdiplus::InterpolationMode mode);
    void SetSmoothingMode(Gdiplus::SmoothingMode mode);
    void SetPixelOffsetMode(Gdiplus::PixelOffsetMode mode);
    void SetPageUnit(Gdiplus::Unit unit);
    void Clear(ARGB color);
    void DrawPath(TGPPen *pen, TGPGraphicsPath *path);
    void FillPath(TGPBrush *brush, TGPGraphicsPath *path);
    void DrawImage(TGPImage *image, const TGPRect &dest);
    void DrawImage(TGPImage *image, const TGPRect &dest, int srcX, int srcY, int srcWidth, int srcHeight,
                   Gdiplus::Unit srcUnit, TGPImageAttributes *attributes = nullptr);
    GpGraphics *NativeGraphics() const { return FNative; }

private:
    GpGraphics *FNative = nullptr;
};
