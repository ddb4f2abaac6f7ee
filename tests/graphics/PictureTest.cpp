// GDI+ picture classes: registration, loading, conversion to and from TBitmap, per-format saving.
#include "GraphicsTestUtil.h"
#include "GPGraphics.h"
#include "Streams.h"
#include "FSApiHook.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {
// Copies every byte the stream holds, from offset 0 up to its size, whatever the current position,
// so a save can be compared with a file without rewinding first.
std::string Bytes(TMemoryStream &m) { return std::string(static_cast<const char *>(m.Memory()), size_t(m.Size())); }
}   // namespace

// Covers the extension table, loading through one TPicture, and removing then restoring the GDI+
// formats.
TEST(GPPicture, SevenExtensionsOpenFourClasses)
{
    struct Case { const wchar_t *Ext; TClass Class; };
    const Case cases[] = {{L"jfif", TJPEGImage::StaticClass()}, {L"jpeg", TJPEGImage::StaticClass()},
                          {L"jpg", TJPEGImage::StaticClass()},  {L"png", TPNGImage::StaticClass()},
                          {L"gif", TGIFImage::StaticClass()},   {L"tif", TTIFImage::StaticClass()},
                          {L"tiff", TTIFImage::StaticClass()}};
    // Extensions are passed without a leading dot; a failure prints the extension as UTF-8.
    for (const auto &c : cases) EXPECT_EQ(TPicture::FileFormatClass(c.Ext), c.Class) << WideToUtf8(c.Ext);
    struct FileCase { const wchar_t *Name; TClass Class; int Width; };
    const FileCase files[] = {{L"rgba.png", TPNGImage::StaticClass(), 64}, {L"photo.jpg", TJPEGImage::StaticClass(), 64},
                              {L"anim.gif", TGIFImage::StaticClass(), 16}, {L"rgb.tif", TTIFImage::StaticClass(), 64}};
    // One TPicture is reused for all four files, so each load must replace the graphic of the one
    // before; the class and the width are checked after every load.
    TPicture pic;
    for (const auto &f : files) {
        pic.LoadFromFile(Fixture(f.Name));
        EXPECT_EQ(pic.Graphic()->ClassType(), f.Class);
        // The GIF fixture is 16 wide and the others 64, so a width left over from the previous
        // file would show here.
        EXPECT_EQ(pic.Width(), f.Width);
    }
    // FileFormatClass is static, so the registry is shared by the whole process. After
    // unregistering, only the PNG lookup gives null while bmp still maps to TBitmap. Registering
    // again restores the table for any test that runs later in the same process.
    UnregisterPictureFormats();
    EXPECT_EQ(TPicture::FileFormatClass(L"png"), nullptr);
    EXPECT_EQ(TPicture::FileFormatClass(L"bmp"), TBitmap::StaticClass());
    RegisterPictureFormats();
    EXPECT_EQ(TPicture::FileFormatClass(L"png"), TPNGImage::StaticClass());
}

// A fresh graphic is empty. Loading fills in size, pixel format and save format from the file. A
// failed load throws and leaves the graphic empty again.
TEST(GPPicture, LoadReportsSizeFormatAndSaveFormat)
{
    TGPGraphic g;
    EXPECT_TRUE(g.Empty());
    g.LoadFromFile(Fixture(L"rgba.png"));
    EXPECT_EQ(g.Width(), 64);
    EXPECT_EQ(g.Height(), 48);
    // rgba.png carries alpha and reports pf32bit; palette.png, loaded into a second graphic,
    // reports pf8bit.
    EXPECT_EQ(g.PixelFormat(), pf32bit);
    // The save format is taken from the format of the file that was read, here PNG.
    EXPECT_TRUE(IsEqualGUID(g.SaveFormat(), ImageFormatPNG));
    TGPGraphic p;
    p.LoadFromFile(Fixture(L"palette.png"));
    EXPECT_EQ(p.PixelFormat(), pf8bit);
    // The load fails on a graphic that already holds rgba.png; the next line shows that the old
    // image was dropped rather than kept.
    EXPECT_THROW(g.LoadFromFile(ScratchDir() + L"\\none.png"), GDIPlusException);
    EXPECT_TRUE(g.Empty());
}

TEST(GPPicture, DisplaySizeFollowsResolutionFlags)
{
    const UINT pixelSize = Gdiplus::ImageFlagsHasRealPixelSize, dpi = Gdiplus::ImageFlagsHasRealDPI;
    // Each case gives the resolution flags, the image's horizontal and vertical resolution and one
    // screen resolution, with the expected display size of a 64 x 48 image.
    struct Case { UINT Flags; float HRes, VRes; int Screen; int W, H; };
    const Case cases[] = {
        {pixelSize, 96, 96, 120, 80, 60},         // real pixel size, no real resolution: scaled 1.25
        {pixelSize | dpi, 96, 96, 120, 64, 48},   // real resolution: pixel size on any screen
        {dpi, 96, 96, 120, 64, 48},
        {0, 96, 96, 120, 64, 48},
        {pixelSize, 72, 48, 96, 85, 96},          // the screen's vertical resolution serves both axes
        {pixelSize, 0, 0, 120, 64, 48},           // zero resolution: pixel size, never negative
        {pixelSize, 0.3f, 96, 120, 64, 48},
    };
    for (const auto &c : cases) {
        // First case: only the real-pixel-size flag at 96 dpi on a 120 dpi screen scales both
        // sides by 120 / 96, so 64 -> 80 and 48 -> 60. With 72 and 48 dpi on a 96 screen, the
        // sizes are 64 * 96 / 72 = 85.3, which becomes 85, and 48 * 96 / 48 = 96. Resolutions of 0
        // and 0.3 both fall back to the plain 64 x 48.
        const TSize s = ImageDisplaySize(64, 48, c.Flags, c.HRes, c.VRes, c.Screen);
        EXPECT_EQ(s.cx, c.W) << c.Flags << " " << c.HRes;
        EXPECT_EQ(s.cy, c.H) << c.Flags << " " << c.HRes;
    }
}

// Converting a PNG that has alpha must give a 32-bit TBitmap whose pixels match the reference file
// byte for byte.
TEST(GPPicture, AssignToBitmapKeepsAlpha)
{
    TPNGImage png;
    png.LoadFromFile(Fixture(L"rgba.png"));
    TBitmap b;
    b.Assign(&png);
    EXPECT_EQ(b.PixelFormat(), pf32bit);
    TBitmap ref;
    ref.LoadFromFile(Fixture(L"bmp32.bmp"));   // the same pixels written by ImageMagick
    ASSERT_EQ(b.Width(), ref.Width());
    // Each row compares only Width * 4 pixel bytes, and row 0 failing stops the test at once
    // through ASSERT.
    for (int y = 0; y < b.Height(); ++y)
        ASSERT_EQ(std::memcmp(b.ScanLine(y), ref.ScanLine(y), size_t(b.Width()) * 4), 0) << "row " << y;
    // Opaque images keep their own format through GDI+'s BMP encoder.
    TJPEGImage jpg;
    jpg.LoadFromFile(Fixture(L"photo.jpg"));
    TBitmap j;
    j.Assign(&jpg);
    // A JPEG has no alpha, so the bitmap stays 24-bit at the picture's 64-pixel width.
    EXPECT_EQ(j.PixelFormat(), pf24bit);
    EXPECT_EQ(j.Width(), 64);
}

TEST(GPPicture, AssignFromBitmapAndTransparency)
{
    // Rect ends are exclusive: the blue square covers columns and rows 2..4 of a 10 x 6 fuchsia
    // field, so pixel (3,3) is blue and (0,0) is fuchsia.
    TBitmap b(10, 6, pf24bit);
    b.Canvas()->Brush()->SetColor(clFuchsia);
    b.Canvas()->FillRect(Rect(0, 0, 10, 6));
    b.Canvas()->Brush()->SetColor(clBlue);
    b.Canvas()->FillRect(Rect(2, 2, 5, 5));
    TPNGImage png;
    // Without transparency, a 24-bit bitmap gives a 24-bit PNG picture of the same width.
    png.Assign(&b);
    EXPECT_EQ(png.Width(), 10);
    EXPECT_EQ(png.PixelFormat(), pf24bit);
    b.SetTransparent(true);
    png.Assign(&b);
    // The reported format stays pf24bit, while the GDI+ image underneath has become 32bpp ARGB to
    // hold the transparency.
    EXPECT_EQ(png.PixelFormat(), pf24bit);   // as read before the key was applied
    EXPECT_EQ(png.Image()->GetPixelFormat(), TGPPixelFormat(PixelFormat32bppARGB));
    TBitmap back;
    back.Assign(&png);
    // After the round trip, the fuchsia corner has alpha 0. The blue pixel reads 0xFF0000FF:
    // opaque, with blue in the low byte of the ARGB word.
    EXPECT_EQ(static_cast<uint32_t *>(back.ScanLine(0))[0] >> 24, 0u);
    EXPECT_EQ(static_cast<uint32_t *>(back.ScanLine(3))[3], 0xFF0000FFu);
    TBitmap empty;
    // Assigning an empty bitmap empties a picture that held an image.
    png.Assign(&empty);
    EXPECT_TRUE(png.Empty());
}

TEST(GPPicture, SharingEqualsAndSizes)
{
    // Equals depends on shared data or equal saved bytes, not on the object. Two empty pictures
    // made apart are unequal, and after Assign they are equal.
    TPNGImage a, b;
    EXPECT_FALSE(a.Equals(&b));   // separately made empty pictures
    b.Assign(&a);
    EXPECT_TRUE(a.Equals(&b));
    a.LoadFromFile(Fixture(L"rgb.png"));
    b.Assign(&a);
    // Assign shares the ImageData object itself (pointer equality) rather than copying it.
    EXPECT_EQ(a.ImageData(), b.ImageData());
    EXPECT_TRUE(a.Equals(&b));
    TPNGImage c;
    c.LoadFromFile(Fixture(L"rgb.png"));
    // c is loaded on its own from the same file, so here equality can only come from comparing the
    // saved data.
    EXPECT_TRUE(a.Equals(&c));   // same written data
    TBitmap bmp;
    // A picture never equals a graphic of another class, here an empty TBitmap.
    EXPECT_FALSE(a.Equals(&bmp));
    try {
        // Resizing an image that was read from a file throws EInvalidGraphicOperation with exactly
        // this message; reaching the next line is a failure.
        a.SetWidth(10);
        ADD_FAILURE() << "resized a loaded image";
    } catch (EInvalidGraphicOperation &e) {
        EXPECT_EQ(e.Message(), L"Cannot change the size of This image type");
    }
    TPNGImage blank;
    // On an empty picture, setting one side only stores it: nothing is made until both sides are
    // non-zero. Then a 10 x 5 32bpp ARGB bitmap is created.
    blank.SetWidth(10);
    EXPECT_TRUE(blank.Empty());
    EXPECT_EQ(blank.Width(), 10);
    blank.SetHeight(5);
    ASSERT_FALSE(blank.Empty());
    EXPECT_EQ(blank.Image()->GetWidth(), 10u);
    EXPECT_EQ(blank.Image()->GetPixelFormat(), TGPPixelFormat(PixelFormat32bppARGB));
    TGPGraphic editable;
    // SetLoadAsBitmap has to be set before the load; it makes the loaded image a TGPBitmap, which,
    // unlike the loaded PNG above, accepts a new width.
    editable.SetLoadAsBitmap(true);
    editable.LoadFromFile(Fixture(L"rgb.png"));
    EXPECT_TRUE(editable.Image()->Is<TGPBitmap>());
    editable.SetWidth(20);
    EXPECT_EQ(editable.Image()->GetWidth(), 20u);
}

TEST(GPPicture, GifLoadedAndSavedIsByteIdentical)
{
    // The fixture's own bytes are the reference; saving to a file and saving to a stream must both
    // reproduce them exactly.
    const std::string gif = FileBytes(Fixture(L"anim.gif"));
    TGIFImage g;
    g.LoadFromFile(Fixture(L"anim.gif"));
    const String out = ScratchDir() + L"\\again.gif";
    g.SaveToFile(out);
    EXPECT_EQ(FileBytes(out), gif);
    TMemoryStream m;
    g.SaveToStream(&m);
    EXPECT_EQ(Bytes(m), gif);
    // Form data: a count, then the bytes; read back from the middle of a stream.
    TMemoryStream data;
    // The two leading bytes make ReadData start at the current position, not at offset 0. Ending
    // with the position at the size shows it reads exactly what WriteData wrote, count included.
    data.WriteBuffer("xy", 2);
    g.WriteData(&data);
    data.SetPosition(2);
    TGIFImage r;
    r.ReadData(&data);
    EXPECT_EQ(r.Width(), 16);
    EXPECT_EQ(data.Position(), data.Size());
    TMemoryStream m2;
    r.SaveToStream(&m2);
    EXPECT_EQ(Bytes(m2), gif);
}

TEST(GPPicture, GifFromA32BitBitmapIsIndexedWithBlackAt255)
{
    TPNGImage src;
    src.LoadFromFile(Fixture(L"colors200.png"));
    TBitmap b;
    b.Assign(&src);
    // Forcing pf32bit makes the GIF conversion start from 32-bit pixels. The result is read back
    // through GDI+ to check the file itself.
    b.SetPixelFormat(pf32bit);
    TGIFImage gif;
    gif.Assign(&b);
    TMemoryStream m;
    gif.SaveToStream(&m);
    m.SetPosition(0);
    TOwned<TGPImage> back(TGPImage::FromStream(&m));
    EXPECT_TRUE(IsEqualGUID(back->GetRawFormat(), ImageFormatGIF));
    EXPECT_EQ(back->GetPixelFormat(), TGPPixelFormat(PixelFormat8bppIndexed));
    const TGPColorPalette pal = back->GetPalette();
    ASSERT_EQ(pal.Entries.size(), 256u);
    // Only the low 24 bits are compared, so the alpha of entry 255 does not matter; colors200.png
    // is 40 pixels wide.
    EXPECT_EQ(pal.Entries[255] & 0xFFFFFF, 0u);
    EXPECT_EQ(back->GetWidth(), 40u);
}

namespace {
// Records the encoder parameters of every save to a stream while it lives (the program's import
// of the GDI+ save function is pointed at it).
class TSaveRecorder {
public:
    using TSave = GpStatus(WINGDIPAPI *)(GpImage *, IStream *, const CLSID *, const Gdiplus::EncoderParameters *);
    // Each entry holds the GUID of an encoder parameter and its first ULONG value, or 0 when it
    // has no values. The list is cleared at the start of every recorded save, so it describes only
    // the latest one.
    static inline std::vector<std::pair<GUID, ULONG>> Params;

    // Looks up the real GdipSaveImageToStream export and redirects the program's import of it to
    // Record; previous receives the function that was there. If gdiplus.dll is not loaded or no
    // import is patched, Installed() is false and FReal stays unset.
    TSaveRecorder()
    {
        void *real = reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"gdiplus.dll"), "GdipSaveImageToStream"));
        void *previous = nullptr;
        FInstalled = real && PatchImport(real, reinterpret_cast<void *>(&Record), previous) > 0;
        if (FInstalled) FReal = reinterpret_cast<TSave>(previous);
    }
    // Puts the saved function back, but only when installing worked. Saves made after this point
    // are no longer recorded, so the recorder must live as long as the saves it watches.
    ~TSaveRecorder()
    {
        void *ignored = nullptr;
        if (FInstalled) PatchImport(reinterpret_cast<void *>(&Record), reinterpret_cast<void *>(FReal), ignored);
    }
    bool Installed() const { return FInstalled; }

private:
    // Reads only the first ULONG that each parameter's Value points to, then hands every argument
    // unchanged to the real function, so the saved bytes and the status are those of the real
    // encoder.
    static GpStatus WINGDIPAPI Record(GpImage *image, IStream *stream, const CLSID *clsid,
                                      const Gdiplus::EncoderParameters *params)
    {
        Params.clear();
        for (UINT i = 0; params && i < params->Count; ++i) {
            const Gdiplus::EncoderParameter &p = params->Parameter[i];
            Params.emplace_back(p.Guid, p.NumberOfValues ? *static_cast<const ULONG *>(p.Value) : 0);
        }
        return FReal(image, stream, clsid, params);
    }
    // Static because Record is a plain function pointer with no object to reach; FInstalled
    // belongs to each recorder.
    static inline TSave FReal = nullptr;
    bool FInstalled = false;
};
} // namespace

TEST(GPPicture, JpegCarriesTheQualityParameter)
{
    TJPEGImage j;
    // A new JPEG picture starts at quality 90.
    EXPECT_EQ(j.JPEGQuality(), 90);
    j.LoadFromFile(Fixture(L"rgb.png"));
    TMemoryStream m;
    j.SaveToStream(&m);
    // Every JPEG stream starts with the SOI marker FF D8 followed by the FF of the next marker.
    EXPECT_EQ(Bytes(m).substr(0, 3), "\xFF\xD8\xFF");
    // A quarter turn on saving: the encoder gets it beside the quality, and the 64 x 48 picture
    // comes back 48 x 64 (Wine's encoder ignores the turn, so there only the request is seen).
    TSaveRecorder rec;
    ASSERT_TRUE(rec.Installed());
    j.SetJPEGTransformation(Gdiplus::EncoderValueTransformRotate90);
    TMemoryStream r;
    j.SaveToStream(&r);
    // With a transformation set, exactly two parameters go out: quality first, then the
    // transformation value.
    ASSERT_EQ(TSaveRecorder::Params.size(), 2u);
    EXPECT_TRUE(IsEqualGUID(TSaveRecorder::Params[0].first, EncoderQuality));
    EXPECT_EQ(TSaveRecorder::Params[0].second, 90u);
    EXPECT_TRUE(IsEqualGUID(TSaveRecorder::Params[1].first, EncoderTransformation));
    EXPECT_EQ(TSaveRecorder::Params[1].second, (ULONG)Gdiplus::EncoderValueTransformRotate90);
    r.SetPosition(0);
    TOwned<TGPImage> turned(TGPImage::FromStream(&r));
    EXPECT_TRUE(IsEqualGUID(turned->GetRawFormat(), ImageFormatJPEG));
    if (!RunningUnderWine()) {
        EXPECT_EQ(turned->GetWidth(), 48u);
        EXPECT_EQ(turned->GetHeight(), 64u);
    }
    // Without a turn only the quality goes to the encoder.
    j.SetJPEGTransformation(0);
    TMemoryStream again;
    j.SaveToStream(&again);
    ASSERT_EQ(TSaveRecorder::Params.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(TSaveRecorder::Params[0].first, EncoderQuality));
}

TEST(GPPicture, JpegQualityChangesTheOutput)
{
    // Wine's GDI+ ignores the quality parameter (every quality gives the same bytes): there the
    // value is checked where it reaches the encoder.
    TSaveRecorder rec;
    ASSERT_TRUE(rec.Installed());
    TJPEGImage j;
    j.LoadFromFile(Fixture(L"rgb.png"));
    TMemoryStream high, low;
    // The first save uses the default of 90, the second uses 10. Params holds only the second
    // save, so it must show 10.
    j.SaveToStream(&high);
    j.SetJPEGQuality(10);
    j.SaveToStream(&low);
    ASSERT_EQ(TSaveRecorder::Params.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(TSaveRecorder::Params[0].first, EncoderQuality));
    EXPECT_EQ(TSaveRecorder::Params[0].second, 10u);
    if (!RunningUnderWine()) {
        EXPECT_LT(low.Size(), high.Size());
    }
}

TEST(GPPicture, TiffToFileAndToStream)
{
    TTIFImage t;
    t.LoadFromFile(Fixture(L"rgb.png"));
    const String out = ScratchDir() + L"\\out.tif";
    t.SaveToFile(out);
    const std::string file = FileBytes(out);
    ASSERT_GE(file.size(), 8u);
    // A TIFF starts with its byte order, "II" then 42 for little-endian or "MM" then 42 for
    // big-endian; either one is accepted.
    EXPECT_TRUE(file.substr(0, 4) == std::string("II*\0", 4) || file.substr(0, 4) == std::string("MM\0*", 4));
    TMemoryStream m;
    t.SaveToStream(&m);
    // Saving to a stream must use the same byte order as saving to a file.
    EXPECT_EQ(Bytes(m).substr(0, 2), file.substr(0, 2));
}

TEST(GPPicture, IconSaveFailsClearlyAndWritesNothing)
{
    TGPGraphic g;
    g.LoadFromFile(Fixture(L"anim.gif"));   // keeps a source copy of GIF bytes
    g.SetSaveFormat(ImageFormatIcon);
    const String target = ScratchDir() + L"\\icon.ico";
    // The target is filled first, so a save that truncated or replaced it before failing would
    // show up below.
    PutFileBytes(target, "previous");
    // All three routes, SaveToFile, SaveAsIcon with a file name and SaveToStream, throw
    // ArgumentException. The file keeps its old bytes and the stream stays at size 0.
    EXPECT_THROW(g.SaveToFile(target), ArgumentException);
    EXPECT_THROW(g.SaveAsIcon(&target, nullptr), ArgumentException);
    EXPECT_EQ(FileBytes(target), "previous");
    TMemoryStream m;
    EXPECT_THROW(g.SaveToStream(&m), ArgumentException);
    EXPECT_EQ(m.Size(), 0);
    TGPGraphic blank;   // no save format: the routine's own, icon
    blank.SetWidth(4);
    blank.SetHeight(4);
    ASSERT_FALSE(blank.Empty());
    // With no file name, SaveAsIcon writes to the stream, and it still writes nothing when it
    // fails.
    EXPECT_THROW(blank.SaveAsIcon(nullptr, &m), ArgumentException);
    EXPECT_EQ(m.Size(), 0);
}

TEST(GPPicture, DrawHonoursAlpha)
{
    TPNGImage png;
    png.LoadFromFile(Fixture(L"rgba.png"));
    TBitmap dst(64, 48, pf32bit);
    dst.Canvas()->Brush()->SetColor(clWhite);
    dst.Canvas()->FillRect(Rect(0, 0, 64, 48));
    dst.Canvas()->Draw(0, 0, &png);
    TBitmap src;
    src.Assign(&png);
    // Row 30 of rgba.png is opaque at column 63 and nearly clear at column 0, according to the
    // checks below; src gives the picture's own values for comparison.
    const uint32_t right = static_cast<uint32_t *>(src.ScanLine(30))[63];
    const uint32_t drawnRight = static_cast<uint32_t *>(dst.ScanLine(30))[63];
    // In an ARGB word, bits 0..7 are blue and bits 16..23 are red. A tolerance of 3 allows for
    // rounding in the blend.
    EXPECT_NEAR(int(drawnRight & 0xFF), int(right & 0xFF), 3);   // opaque: the picture's colour
    EXPECT_NEAR(int((drawnRight >> 16) & 0xFF), int((right >> 16) & 0xFF), 3);
    const uint32_t drawnLeft = static_cast<uint32_t *>(dst.ScanLine(30))[0];
    // Over white, a nearly clear pixel keeps red above 0xC0.
    EXPECT_GT(int((drawnLeft >> 16) & 0xFF), 0xC0);              // nearly clear: mostly the white background
    TPNGImage empty;
    // Drawing an empty picture must leave the canvas alone and throw nothing.
    dst.Canvas()->Draw(0, 0, &empty);   // nothing, no exception
}
