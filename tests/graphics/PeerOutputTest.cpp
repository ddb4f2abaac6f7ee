// Writes pictures for ImageMagick to check (peer-check.sh sets PL_GFX_PEER_DIR); skipped otherwise.
#include "GraphicsTestUtil.h"
#include "GPGraphics.h"
#include <gtest/gtest.h>

namespace {
String PeerDir()
{
    wchar_t buf[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableW(L"PL_GFX_PEER_DIR", buf, MAX_PATH);
    return n && n < MAX_PATH ? String(buf) : String();
}
#define PEER_DIR_OR_SKIP()                                                                    \
    const String dir = PeerDir();                                                             \
    if (dir.empty()) GTEST_SKIP() << "run by peer-check.sh, which checks the files it writes"
}   // namespace

TEST(PeerOutput, WritesPicturesForImageMagick)
{
    PEER_DIR_OR_SKIP();
    // PNG re-encoded from a PNG with alpha.
    TPNGImage png;
    png.LoadFromFile(Fixture(L"rgba.png"));
    png.SaveToFile(dir + L"\\png_rgba.png");
    // Our BMP writer: 24-bit and 32-bit with alpha.
    TBitmap b24, b32;
    b24.LoadFromFile(Fixture(L"bmp24.bmp"));
    b24.SaveToFile(dir + L"\\bmp24_out.bmp");
    b32.LoadFromFile(Fixture(L"bmp32.bmp"));
    b32.SaveToFile(dir + L"\\bmp32_out.bmp");
    // A bitmap turned into a PNG picture.
    TPNGImage fromBitmap;
    fromBitmap.Assign(&b24);
    fromBitmap.SaveToFile(dir + L"\\png_from_bmp.png");
    // GDI+'s BMP and TIFF encoders.
    TGPGraphic rgb;
    rgb.LoadFromFile(Fixture(L"rgb.png"));
    rgb.SaveAsBMP(&(const String &)(dir + L"\\gdip.bmp"), nullptr);
    TTIFImage tif;
    tif.LoadFromFile(Fixture(L"rgb.png"));
    tif.SaveToFile(dir + L"\\tiff_out.tif");
    // JPEG at quality 90 (Wine's encoder uses its own quality).
    TJPEGImage jpg;
    jpg.LoadFromFile(Fixture(L"many.png"));
    jpg.SaveToFile(dir + L"\\jpeg_out.jpg");
    // GIF through the quantizer: 200 colours (exact) and a many-coloured image.
    TPNGImage c200;
    c200.LoadFromFile(Fixture(L"colors200.png"));
    TBitmap b200;
    b200.Assign(&c200);
    TGIFImage g200;
    g200.Assign(&b200);
    g200.SaveToFile(dir + L"\\gif200.gif");
    TPNGImage plasma;
    plasma.LoadFromFile(Fixture(L"many.png"));
    TBitmap bmany;
    bmany.Assign(&plasma);
    TGIFImage many;
    many.Assign(&bmany);
    many.SaveToFile(dir + L"\\gif_many.gif");
    // A loaded GIF saved again.
    TGIFImage anim;
    anim.LoadFromFile(Fixture(L"anim.gif"));
    anim.SaveToFile(dir + L"\\anim_copy.gif");
}
