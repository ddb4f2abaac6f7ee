// GDI+ wrappers: the status rule, stream adapters, encoders, the source copy and safe saving.
#include "GraphicsTestUtil.h"
#include "GdiPlusObjects.h"
#include "Streams.h"
#include <gtest/gtest.h>
#include <cstring>
#include <typeinfo>

namespace {

// Counts the entries of a folder other than . and .., subfolders included; a folder that cannot be
// listed counts as 0.
int FileCount(const String &dir)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    // FindFirstFileW already returns the first entry, so the do-while checks it before calling
    // FindNextFileW.
    do {
        if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L"..")) ++n;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return n;
}

String NewDir(const wchar_t *name)
{
    String d = ScratchDir() + L"\\" + name;
    // The result is ignored, so an existing folder is simply reused.
    CreateDirectoryW(d.c_str(), nullptr);
    return d;
}

// Reads one pixel as 32bpp ARGB by locking a 1x1 rectangle in that format, whatever format the
// bitmap stores.
ARGB PixelAt(TGPBitmap *b, int x, int y)
{
    TGPBitmapData d{};
    b->LockBits(MakeRect(x, y, 1, 1), Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, d);
    ARGB v = *static_cast<ARGB *>(d.Scan0);
    b->UnlockBits(d);
    return v;
}

}   // namespace

TEST(GdiPlusStatus, EveryStatusRaisesItsClassAndMessage)
{
    // Class is the name ClassName reports, compared as UTF-8.
    struct Case { int Status; const char *Class; const wchar_t *Message; };
    // Statuses share classes: 3 and 5 both give OutOfMemoryException, and 21 and 99 both fall back
    // to ExternalException with GdiplusUnknown.
    const Case cases[] = {
        {1, "ExternalException", L"GdiplusGenericError"},
        {2, "ArgumentException", L"GdiplusInvalidParameter"},
        {3, "OutOfMemoryException", L"GdiplusOutOfMemory"},
        {4, "InvalidOperationException", L"GdiplusObjectBusy"},
        {5, "OutOfMemoryException", L"GdiplusInsufficientBuffer"},
        {6, "NotImplementedException", L"GdiplusNotImplemented"},
        {7, "ExternalException", L"GdiplusGenericError"},
        {8, "InvalidOperationException", L"GdiplusWrongState"},
        {9, "ExternalException", L"GdiplusAborted"},
        {10, "FileNotFoundException", L"GdiplusFileNotFound"},
        {11, "OverflowException", L"GdiplusOverflow"},
        {12, "ExternalException", L"GdiplusAccessDenied"},
        {13, "ArgumentException", L"GdiplusUnknownImageFormat"},
        {14, "ArgumentException", L"GdiplusFontFamilyNotFound"},
        {15, "ArgumentException", L"GdiplusFontStyleNotFound"},
        {16, "ArgumentException", L"GdiplusNotTrueTypeFont_NoName"},
        {17, "ExternalException", L"GdiplusUnsupportedGdiplusVersion"},
        {18, "ExternalException", L"GdiplusNotInitialized"},
        {19, "ArgumentException", L"GdiplusPropertyNotFoundError"},
        {20, "ArgumentException", L"GdiplusPropertyNotSupportedError"},
        {21, "ExternalException", L"GdiplusUnknown"},
        {99, "ExternalException", L"GdiplusUnknown"},
    };
    // Only Ok raises nothing.
    EXPECT_NO_THROW(GdiplusStatusToException(Gdiplus::Ok));
    for (const auto &c : cases) {
        try {
            // Every other status must raise; reaching the next line means the call returned.
            GdiplusStatusToException(GpStatus(c.Status));
            ADD_FAILURE() << "status " << c.Status << " raised nothing";
        } catch (GDIPlusException &e) {
            EXPECT_EQ(WideToUtf8(e.ClassName()), c.Class) << c.Status;
            EXPECT_EQ(e.Message(), c.Message) << c.Status;
            EXPECT_EQ(e.Status, c.Status);
        }
    }
}

TEST(GdiPlusWrappers, FailedCallRaisesAndKeepsStatus)
{
    StartGdiplus();   // a second start does nothing
    EXPECT_TRUE(GdiplusStarted());
    TOwned<TGPBitmap> b(new TGPBitmap(4, 4, PixelFormat32bppARGB));
    TGPBitmapData d{};
    // A lock region running past the 4x4 bitmap (2+8 > 4) raises ArgumentException, and LastStatus
    // records InvalidParameter.
    EXPECT_THROW(b->LockBits(MakeRect(2, 2, 8, 8), Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, d), ArgumentException);
    EXPECT_EQ(b->LastStatus(), Gdiplus::InvalidParameter);
    EXPECT_EQ(b->GetWidth(), 4u);   // still usable
    // A zero-size bitmap fails in its constructor.
    EXPECT_THROW(TGPBitmap(0, 0, PixelFormat32bppARGB), ArgumentException);
    // A missing file and non-image bytes both raise some GDIPlusException; the exact subclass is
    // not pinned.
    EXPECT_THROW(TGPImage::FromFile(ScratchDir() + L"\\missing.png"), GDIPlusException);
    TStringStream junk("not an image at all");
    EXPECT_THROW(TGPImage::FromStream(&junk), GDIPlusException);
}

TEST(GdiPlusValues, RectsColoursAndPoints)
{
    // MakeRect converts edges to origin and size: (10,20,40,25) gives width 40-10 = 30 and height
    // 25-20 = 5, and it converts back unchanged.
    const TGPRect r = MakeRect(Rect(10, 20, 40, 25));
    EXPECT_EQ(r.X, 10);
    EXPECT_EQ(r.Width, 30);
    EXPECT_EQ(r.Height, 5);
    EXPECT_EQ(MakeRect(r), Rect(10, 20, 40, 25));
    // ArgbColor packs alpha, red, green and blue from the high byte down; from a COLORREF the
    // alpha becomes 0xFF, and going back drops it.
    EXPECT_EQ(ArgbColor(0x80, 1, 2, 3), 0x80010203u);
    EXPECT_EQ(ArgbFromColorRef(RGB(1, 2, 3)), 0xFF010203u);
    EXPECT_EQ(ColorRefFromArgb(0x80010203), RGB(1, 2, 3));
    EXPECT_EQ(MakePoint(1.5f, 2).X, 1.5f);
}

TEST(StreamAdapter, WorksRelativeToItsBasePosition)
{
    TStringStream s("0123456789");
    // The adapter's position 0 is where the source stands when the adapter is made, here 2.
    s.SetPosition(2);
    IStream *st = new TGPStreamAdapter(&s, false);
    ULARGE_INTEGER pos{};
    LARGE_INTEGER off{};
    off.QuadPart = 1;
    // Seek positions are relative to that base: SET 1 moves the source to 2+1 = 3, CUR +2 reports
    // 3, and END reports the length after the base, 10-2 = 8.
    ASSERT_EQ(st->Seek(off, STREAM_SEEK_SET, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 1u);
    EXPECT_EQ(s.Position(), 3);
    off.QuadPart = 2;
    st->Seek(off, STREAM_SEEK_CUR, &pos);
    EXPECT_EQ(pos.QuadPart, 3u);
    off.QuadPart = 0;
    st->Seek(off, STREAM_SEEK_END, &pos);
    EXPECT_EQ(pos.QuadPart, 8u);
    // 3 is not one of the STREAM_SEEK origins.
    EXPECT_EQ(st->Seek(off, 3, &pos), STG_E_INVALIDFUNCTION);
    char buf[4] = {};
    ULONG got = 0;
    EXPECT_EQ(st->Read(nullptr, 1, &got), STG_E_INVALIDPOINTER);
    st->Seek(off, STREAM_SEEK_SET, nullptr);
    // Relative 0 is source byte 2, so three bytes read "234".
    EXPECT_EQ(st->Read(buf, 3, &got), S_OK);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buf, 3), "234");
    STATSTG stat{};
    // Stat reports the size after the base, 8, and write locking as the only supported lock type.
    ASSERT_EQ(st->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, DWORD(STGTY_STREAM));
    EXPECT_EQ(stat.cbSize.QuadPart, 8u);
    EXPECT_EQ(stat.grfLocksSupported, DWORD(LOCK_WRITE));
    // Revert and region locking are refused.
    EXPECT_EQ(st->Revert(), STG_E_REVERTED);
    EXPECT_EQ(st->LockRegion(ULARGE_INTEGER{}, ULARGE_INTEGER{}, 0), STG_E_INVALIDFUNCTION);
    // The out pointer starts as a non-null junk value, so the test sees Clone clear it while
    // returning E_NOTIMPL.
    IStream *clone = reinterpret_cast<IStream *>(1);
    EXPECT_EQ(st->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
    // Image bytes: absolute offsets, the stream position survives.
    IImageBytes *ib = nullptr;
    // IImageBytes counts the whole source, 10 bytes, and LockBytes takes absolute offsets: 3 bytes
    // at offset 1 give "123", ignoring the base of 2.
    ASSERT_EQ(st->QueryInterface(IID_IImageBytes, reinterpret_cast<void **>(&ib)), S_OK);
    UINT count = 0;
    ib->CountOfBytes(&count);
    EXPECT_EQ(count, 10u);
    const void *bytes = nullptr;
    const int64_t before = s.Position();
    ASSERT_EQ(ib->LockBytes(3, 1, &bytes), S_OK);
    EXPECT_EQ(std::string(static_cast<const char *>(bytes), 3), "123");
    EXPECT_EQ(s.Position(), before);
    ib->UnlockBytes(bytes, 3, 1);
    ib->Release();
    ULARGE_INTEGER size{};
    size.QuadPart = 4;
    // SetSize is relative too: 4 after base 2 makes the source 6 bytes long.
    EXPECT_EQ(st->SetSize(size), S_OK);
    EXPECT_EQ(s.Size(), 6);
    // CopyTo into a second adapter.
    TMemoryStream target;
    IStream *dst = new TGPStreamAdapter(&target, false);
    // With off still 0, this rewinds to the base; CopyTo asks for 100 bytes, but only 4 remain, so
    // 4 are read and written.
    st->Seek(off, STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER want{}, rd{}, wr{};
    want.QuadPart = 100;
    EXPECT_EQ(st->CopyTo(dst, want, &rd, &wr), S_OK);
    EXPECT_EQ(rd.QuadPart, 4u);
    EXPECT_EQ(wr.QuadPart, 4u);
    dst->Release();
    st->Release();
}

TEST(StreamAdapter, SourceStreamCopiesOnlyTheRest)
{
    TStringStream s("headerPAYLOAD");
    s.SetPosition(6);
    // The source stream takes the bytes from the current position; a length of 0 means everything
    // to the end (7 bytes), while 3 limits it to "PAY".
    IStream *st = MakeImageSourceStream(&s, 0);
    STATSTG stat{};
    st->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(stat.cbSize.QuadPart, 7u);
    char buf[16] = {};
    ULONG got = 0;
    st->Read(buf, sizeof(buf), &got);
    EXPECT_EQ(std::string(buf, got), "PAYLOAD");
    st->Release();
    s.SetPosition(6);
    st = MakeImageSourceStream(&s, 3);
    st->Read(buf, sizeof(buf), &got);
    EXPECT_EQ(std::string(buf, got), "PAY");
    st->Release();
}

TEST(Encoders, LookupAndParameterBlock)
{
    // For the icon format, which has no encoder, FindEncoder returns a zeroed record instead of
    // raising.
    const TGPImageCodecInfo png = FindEncoder(ImageFormatPNG);
    EXPECT_TRUE(IsEqualGUID(png.FormatID, ImageFormatPNG));
    EXPECT_FALSE(IsEqualGUID(png.Clsid, GUID{}));
    const TGPImageCodecInfo icon = FindEncoder(ImageFormatIcon);
    EXPECT_TRUE(IsEqualGUID(icon.Clsid, GUID{}));
    EXPECT_TRUE(IsEqualGUID(icon.FormatID, GUID{}));
    // Holds a native EncoderParameters block with room for two entries; each Set stores one Long
    // value, which Value points to.
    TGPEncoderParameters params(2);
    params.Set(0, EncoderQuality, 75);
    params.Set(1, EncoderTransformation, 13);
    const Gdiplus::EncoderParameters *block = params.Block();
    ASSERT_EQ(block->Count, 2u);
    EXPECT_TRUE(IsEqualGUID(block->Parameter[1].Guid, EncoderTransformation));
    EXPECT_EQ(block->Parameter[0].NumberOfValues, 1u);
    EXPECT_EQ(block->Parameter[0].Type, ULONG(Gdiplus::EncoderParameterValueTypeLong));
    EXPECT_EQ(*static_cast<LONG *>(block->Parameter[0].Value), 75);
    EXPECT_EQ(*static_cast<LONG *>(block->Parameter[1].Value), 13);
}

TEST(SourceCopy, GifSavesByteIdenticalAndOtherFormatsReencode)
{
    const std::string gif = FileBytes(Fixture(L"anim.gif"));
    TOwned<TGPImage> img(TGPImage::FromFile(Fixture(L"anim.gif")));
    // A GIF keeps its loaded bytes; this fixture has 3 frames along the time dimension.
    ASSERT_TRUE(img->HasSourceCopy());
    EXPECT_EQ(img->GetFrameCount(FrameDimensionTime), 3u);
    TGPPropertyItem delays;
    img->GetPropertyItem(0x5100, delays);   // frame delays, hundredths of a second
    // 12 bytes for 3 frames is 4 bytes per delay, so bytes 4..7 are the second frame's delay, 20
    // hundredths.
    ASSERT_EQ(delays.Value.size(), 12u);
    EXPECT_EQ(uint8_t(delays.Value[4]), 20);
    TGPPropertyItem none;
    // A missing property leaves Id 0 instead of raising.
    img->GetPropertyItem(0x9999, none);
    EXPECT_EQ(none.Id, 0u);
    const String out = ScratchDir() + L"\\copy.gif";
    // Saving as GIF writes the kept bytes unchanged, to a file or a stream, while PNG re-encodes.
    img->Save(out, ImageFormatGIF);
    EXPECT_EQ(FileBytes(out), gif);
    TMemoryStream m;
    img->Save(&m, ImageFormatGIF);
    EXPECT_EQ(std::string(static_cast<const char *>(m.Memory()), size_t(m.Size())), gif);
    TMemoryStream p;
    img->Save(&p, ImageFormatPNG);
    EXPECT_EQ(std::string(static_cast<const char *>(p.Memory()), 4), "\x89PNG");
    // From a stream with other bytes before it: the copy is the loaded bytes only.
    TStringStream framed("prefix" + gif + "suffix");
    framed.SetPosition(6);
    // The length bounds the read, so the stream stops right before "suffix" and the kept copy is
    // exactly the GIF.
    TOwned<TGPImage> fromStream(TGPImage::FromStream(&framed, int64_t(gif.size())));
    EXPECT_EQ(framed.Position(), 6 + int64_t(gif.size()));
    EXPECT_EQ(fromStream->SourceCopy(), gif);
    // JPEG keeps no copy: saving re-encodes.
    TOwned<TGPImage> jpg(TGPImage::FromFile(Fixture(L"photo.jpg")));
    EXPECT_FALSE(jpg->HasSourceCopy());
    TMemoryStream j;
    jpg->Save(&j, ImageFormatJPEG);
    // Re-encoding changes the bytes, so the output differs from the file.
    EXPECT_NE(std::string(static_cast<const char *>(j.Memory()), size_t(j.Size())), FileBytes(Fixture(L"photo.jpg")));
}

TEST(SourceCopy, ChangedPixelsAreNotSavedFromTheStaleCopy)
{
    const std::string gif = FileBytes(Fixture(L"anim.gif"));
    {
        TOwned<TGPBitmap> b(new TGPBitmap(Fixture(L"anim.gif")));
        ASSERT_TRUE(b->HasSourceCopy());
        TOwned<TGPGraphics> g(new TGPGraphics(b.get()));
        // Drawing on the bitmap through a Graphics drops the kept copy, so a later save cannot
        // write stale pixels.
        g->Clear(0xFF00FF00);
        EXPECT_FALSE(b->HasSourceCopy());
    }
    {
        TOwned<TGPBitmap> b(new TGPBitmap(Fixture(L"anim.gif")));
        TGPBitmapData d{};
        // A write lock also drops the copy, so the saved GIF differs from the original.
        b->LockBits(MakeRect(0, 0, 16, 16), Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, d);
        static_cast<ARGB *>(d.Scan0)[0] = 0xFF0000FF;
        b->UnlockBits(d);
        TMemoryStream m;
        b->Save(&m, ImageFormatGIF);
        EXPECT_NE(std::string(static_cast<const char *>(m.Memory()), size_t(m.Size())), gif);
        // A read-only lock keeps the copy.
        TOwned<TGPBitmap> r(new TGPBitmap(Fixture(L"anim.gif")));
        r->LockBits(MakeRect(0, 0, 16, 16), Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, d);
        r->UnlockBits(d);
        EXPECT_TRUE(r->HasSourceCopy());
    }
}

TEST(Saving, FailedSaveLeavesNoFileAndNoPartialBytes)
{
    const String dir = NewDir(L"failsave");
    const String target = dir + L"\\target.img";
    // The target holds "previous", so any partial write would show.
    PutFileBytes(target, "previous");
    TOwned<TGPImage> img(TGPImage::FromFile(Fixture(L"rgb.png")));
    // No icon encoder: raises before writing.
    try {
        img->Save(target, ImageFormatIcon);
        ADD_FAILURE() << "icon save raised nothing";
    } catch (ArgumentException &e) {
        // There is no icon encoder, and the error appears as ArgumentException with this message.
        EXPECT_EQ(e.Message(), L"GdiplusUnknownImageFormat");
    }
    // An encoder class GDI+ does not know: GDI+ fails, the temporary file is removed.
    TGPImageCodecInfo bogus = FindEncoder(ImageFormatPNG);
    bogus.Clsid = GUID{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_THROW(img->Save(target, bogus), GDIPlusException);
    // After the failure the target keeps its bytes and the folder holds only it, so no temporary
    // file remains.
    EXPECT_EQ(FileBytes(target), "previous");
    EXPECT_EQ(FileCount(dir), 1);
    // The stream sits at the end of "kept", and a failed save must neither append to it nor
    // truncate it.
    TStringStream s("kept");
    s.SetPosition(4);
    EXPECT_THROW(img->Save(&s, bogus), GDIPlusException);
    EXPECT_EQ(s.DataString(), "kept");
    // A good save replaces the target and leaves no temporary file behind, so the folder still
    // holds one file.
    img->Save(target, ImageFormatPNG);
    // Skipping the first byte of the PNG signature leaves "PNG".
    EXPECT_EQ(FileBytes(target).substr(1, 3), "PNG");
    EXPECT_EQ(FileCount(dir), 1);
}

TEST(MakeTransparent, KeyColourBecomesClearInArgb)
{
    TOwned<TGPBitmap> b(new TGPBitmap(Fixture(L"rgb.png")));
    // rgb.png loads as 24bpp, with no alpha channel.
    EXPECT_EQ(b->GetPixelFormat(), TGPPixelFormat(PixelFormat24bppRGB));
    const ARGB key = PixelAt(b.get(), 10, 10);
    EXPECT_EQ(key, 0xFF00FF00u);   // the green square
    const ARGB other = PixelAt(b.get(), 40, 2);
    // MakeTransparent converts to 32bpp ARGB, so the key colour can take alpha 0; other pixels and
    // the size stay as they were.
    b->MakeTransparent(key);
    EXPECT_EQ(b->GetPixelFormat(), TGPPixelFormat(PixelFormat32bppARGB));
    EXPECT_EQ(PixelAt(b.get(), 10, 10) >> 24, 0u);
    EXPECT_EQ(PixelAt(b.get(), 40, 2), other);
    EXPECT_EQ(b->GetWidth(), 64u);
}

TEST(GdiPlusDrawing, PathsBrushesPensAndAttributes)
{
    TOwned<TGPBitmap> b(new TGPBitmap(20, 20, PixelFormat32bppARGB));
    {
        TOwned<TGPGraphics> g(new TGPGraphics(b.get()));
        g->Clear(0xFFFFFFFF);
        TGPGraphicsPath path;
        // Three open sides of a square from 2 to 12; FillPath fills the figure as closed, so (7,7)
        // turns red.
        path.StartFigure();
        path.AddLine(2, 2, 12, 2);
        path.AddLine(12, 2, 12, 12);
        path.AddLine(12, 12, 2, 12);
        TOwned<TGPSolidBrush> red(new TGPSolidBrush(0xFFFF0000));
        g->FillPath(red.get(), &path);
        // Clone makes a separate native brush.
        TOwned<TGPBrush> copy(red->Clone());
        EXPECT_NE(copy->NativeBrush(), red->NativeBrush());
        TOwned<TGPPen> pen(new TGPPen(0xFF0000FF, 1));
        TGPGraphicsPath arc;
        // The circle sits in the 14..18 corner, away from the pixels checked.
        arc.AddArc(14, 14, 4, 4, 0, 360);
        g->DrawPath(pen.get(), &arc);
        // The gradient brush is only built and checked for a native handle.
        TOwned<TGPLinearGradientBrush> grad(new TGPLinearGradientBrush(MakeRect(0, 14, 10, 6), 0xFF000000, 0xFFFFFFFF, 0, false));
        EXPECT_NE(grad->NativeBrush(), nullptr);
    }
    EXPECT_EQ(PixelAt(b.get(), 7, 7), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(b.get(), 0, 0), 0xFFFFFFFFu);
    // A colour matrix that clears the alpha of everything drawn through it.
    TOwned<TGPBitmap> dst(new TGPBitmap(20, 20, PixelFormat32bppARGB));
    {
        TOwned<TGPGraphics> g(new TGPGraphics(dst.get()));
        // Clearing to 0 leaves the target fully transparent, so the result's alpha is the scaled
        // source alpha.
        g->Clear(0);
        Gdiplus::ColorMatrix m{};
        for (int i = 0; i < 5; ++i) m.m[i][i] = 1;
        // An identity matrix except m[3][3] = 0.5, which halves alpha: the opaque 255 becomes
        // about 127.5, hence 128 give or take 2.
        m.m[3][3] = 0.5f;
        TGPImageAttributes attr;
        attr.SetColorMatrix(m);
        g->DrawImage(b.get(), MakeRect(0, 0, 20, 20), 0, 0, 20, 20, Gdiplus::UnitPixel, &attr);
    }
    EXPECT_NEAR(int(PixelAt(dst.get(), 7, 7) >> 24), 128, 2);
}
