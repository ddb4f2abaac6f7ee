// Frames per second of our blend and nine-slice drawing against the system's AlphaBlend on the
// same full-HD buffers, and colour-key drawing against the system's TransparentBlt. Run through
// bench.sh.
#include "BmpUtils.h"
#include "ColorBlend.h"
#include "KeyedReference.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

double Fps(int frames, const std::function<void()> &frame)
{
    frame();   // warm up
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return frames / s;
}

void Fill(TBitmap &b, uint32_t argb)
{
    for (int y = 0; y < b.Height(); ++y) {
        auto *row = static_cast<uint32_t *>(b.ScanLine(y));
        for (int x = 0; x < b.Width(); ++x) row[x] = argb ^ uint32_t((x * 7 + y * 13) & 0x3F);
    }
}

// The nine parts of a 16-pixel-margin skin image stretched by the system's AlphaBlend.
void SystemNineSlice(HDC dst, int W, int H, HDC src, int S, int m)
{
    const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const int xs[4] = {0, m, S - m, S}, ys[4] = {0, m, S - m, S};
    const int xd[4] = {0, m, W - m, W}, yd[4] = {0, m, H - m, H};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            GdiAlphaBlend(dst, xd[c], yd[r], xd[c + 1] - xd[c], yd[r + 1] - yd[r], src, xs[c], ys[r], xs[c + 1] - xs[c],
                          ys[r + 1] - ys[r], bf);
}

// The nine parts of a margin-m skin image, each handed to blit(dx, dy, dw, dh, sx, sy, sw, sh).
template <class TBlit>
void NinePieces(int W, int H, int S, int m, TBlit blit)
{
    const int xs[4] = {0, m, S - m, S}, ys[4] = {0, m, S - m, S};
    const int xd[4] = {0, m, W - m, W}, yd[4] = {0, m, H - m, H};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            blit(xd[c], yd[r], xd[c + 1] - xd[c], yd[r + 1] - yd[r], xs[c], ys[r], xs[c + 1] - xs[c], ys[r + 1] - ys[r]);
}

double Ms(int runs, const std::function<void()> &draw)
{
    return 1000.0 / Fps(runs, draw);
}

// Colour-key drawing: a 75 x 25 button and an 800 x 600 frame by nine slices (opaque, alpha and
// keyed), and 7,500 keyed 8 x 8 tiles covering the frame. Keyed: ours, the mask method it
// replaced (before), and the system's TransparentBlt on the same pieces.
void KeyedBench()
{
    const int W = 800, H = 600, S = 48, M = 12;
    TBitmap dst(W, H, pf32bit), skin(S, S, pf32bit);
    Fill(dst, 0xFF204060);
    Fill(skin, 0xFF806040);
    // Key-coloured corners and a key-coloured hole in the middle.
    for (int y = 0; y < S; ++y) {
        auto *row = static_cast<uint32_t *>(skin.ScanLine(y));
        for (int x = 0; x < S; ++x)
            if ((x < 4 && y < 4) || (x >= S - 4 && y >= S - 4) || (x > 20 && x < 28 && y > 20 && y < 28))
                row[x] = 0xFFFF00FF;
    }
    HDC dDC = dst.Canvas()->Handle();
    const TMargins m{M, M, M, M};
    skin.FreeImage();
    HBITMAP skinBmp = skin.Handle();
    HDC kDC = CreateCompatibleDC(dDC);
    HGDIOBJ old = SelectObject(kDC, skinBmp);
    auto before = [&](int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
        ReferenceKeyed(dDC, dx, dy, dw, dh, kDC, sx, sy, sw, sh, clFuchsia);
    };
    auto system = [&](int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
        GdiTransparentBlt(dDC, dx, dy, dw, dh, kDC, sx, sy, sw, sh, RGB(255, 0, 255));
    };
    std::printf("%-26s %9s %9s %9s %9s %9s %9s\n", "(ms per draw)", "opaque", "alpha", "keyed", "before", "system",
                "ours/sys");
    const struct {
        const char *Name;
        int W, H, Runs;
    } targets[] = {{"nine-slice 75x25 button", 75, 25, 400}, {"nine-slice 800x600 frame", W, H, 40}};
    for (const auto &t : targets) {
        // DrawNineSlice selects the skin bitmap itself: the benchmark's DC lets go of it meanwhile.
        SelectObject(kDC, old);
        auto nine = [&](uint8_t mode) {
            DrawNineSlice(dDC, Rect(0, 0, t.W, t.H), skinBmp, Rect(0, 0, S, S), m, m, mode, clFuchsia, 0, nullptr);
        };
        const double opaque = Ms(t.Runs, [&] { nine(0); });
        const double alpha = Ms(t.Runs, [&] { nine(2); });
        const double keyed = Ms(t.Runs, [&] { nine(1); });
        SelectObject(kDC, skinBmp);
        const double was = Ms(std::max(4, t.Runs / 10), [&] { NinePieces(t.W, t.H, S, M, before); });
        const double sys = Ms(std::max(4, t.Runs / 10), [&] { NinePieces(t.W, t.H, S, M, system); });
        std::printf("%-26s %9.3f %9.3f %9.3f %9.3f %9.3f %9.2f\n", t.Name, opaque, alpha, keyed, was, sys, keyed / sys);
    }
    // 7,500 tiles of 8 x 8 covering the frame.
    auto tiles = [&](int how) {
        for (int y = 0; y < H; y += 8)
            for (int x = 0; x < W; x += 8) {
                if (how == 0) StretchBltKeyed(dDC, x, y, 8, 8, kDC, 18, 18, 8, 8, clFuchsia);
                else if (how == 1) before(x, y, 8, 8, 18, 18, 8, 8);
                else system(x, y, 8, 8, 18, 18, 8, 8);
            }
    };
    const double tilesOurs = Ms(3, [&] { tiles(0); });
    const double tilesBefore = Ms(1, [&] { tiles(1); });
    const double tilesSystem = Ms(1, [&] { tiles(2); });
    std::printf("%-26s %9s %9s %9.2f %9.2f %9.2f %9.3f\n", "7500 keyed 8x8 tiles", "", "", tilesOurs, tilesBefore,
                tilesSystem, tilesOurs / tilesSystem);
    SelectObject(kDC, old);
    DeleteDC(kDC);
}

}   // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "keyed") {
        KeyedBench();
        return 0;
    }
    InitColorBlend();
    const int W = 1920, H = 1080, S = 64, M = 16;
    TBitmap dst(W, H, pf32bit), src(W, H, pf32bit), skin(S, S, pf32bit);
    Fill(dst, 0xFF204060);
    Fill(src, 0x80A0C0E0);
    Fill(skin, 0xC0806040);
    HDC dDC = dst.Canvas()->Handle(), sDC = src.Canvas()->Handle(), kDC = skin.Canvas()->Handle();
    const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    std::vector<uint32_t *> drows(H), srows(H);
    for (int y = 0; y < H; ++y) {
        drows[y] = static_cast<uint32_t *>(dst.ScanLine(y));
        srows[y] = static_cast<uint32_t *>(src.ScanLine(y));
    }
    const double blendOurs = Fps(40, [&] {
        for (int y = 0; y < H; ++y) BlendPixelRow(srows[y], drows[y], W);
    });
    const double blendDC = Fps(40, [&] { AlphaBlendDC(dDC, 0, 0, W, H, sDC, 0, 0, W, H, 0x01FF0000); });
    const double blendSys = Fps(40, [&] { GdiAlphaBlend(dDC, 0, 0, W, H, sDC, 0, 0, W, H, bf); });
    const TMargins m{M, M, M, M};
    // A bitmap can be selected into one DC only: the skin's own canvas DC lets go of it.
    skin.FreeImage();
    const double nineOurs = Fps(20, [&] {
        DrawNineSlice(dDC, Rect(0, 0, W, H), skin.Handle(), Rect(0, 0, S, S), m, m, 2, clNone, 0, nullptr);
    });
    const double nineOpaque = Fps(20, [&] {
        DrawNineSlice(dDC, Rect(0, 0, W, H), skin.Handle(), Rect(0, 0, S, S), m, m, 0, clNone, 0, nullptr);
    });
    HDC memDC = CreateCompatibleDC(dDC);
    HGDIOBJ oldSkin = SelectObject(memDC, skin.Handle());
    const double stretchBlend = Fps(20, [&] { AlphaBlendDC(dDC, 16, 16, W - 32, H - 32, memDC, 16, 16, 32, 32, 0x01FF0000); });
    SelectObject(memDC, oldSkin);
    DeleteDC(memDC);
    std::printf("stretched centre blend:      %8.1f fps\n", stretchBlend);
    kDC = skin.Canvas()->Handle();
    const double nineSys = Fps(20, [&] { SystemNineSlice(dDC, W, H, kDC, S, M); });
    const double bitblt = Fps(20, [&] { BitBlt(dDC, 0, 0, W, H, sDC, 0, 0, SRCCOPY); });
    std::printf("nine-slice opaque:           %8.1f fps\nBitBlt full HD:              %8.1f fps\n", nineOpaque, bitblt);
    std::printf("blend rows 1920x1080:        %8.1f fps (%.2f ms)\n", blendOurs, 1000 / blendOurs);
    std::printf("AlphaBlendDC 1920x1080:      %8.1f fps (%.2f ms)\n", blendDC, 1000 / blendDC);
    std::printf("system AlphaBlend 1920x1080: %8.1f fps   ratio ours/system %.2f\n", blendSys, blendDC / blendSys);
    std::printf("nine-slice alpha 1920x1080:  %8.1f fps (%.2f ms)\n", nineOurs, 1000 / nineOurs);
    std::printf("system nine AlphaBlends:     %8.1f fps   ratio ours/system %.2f\n", nineSys, nineOurs / nineSys);
    KeyedBench();
    return 0;
}
