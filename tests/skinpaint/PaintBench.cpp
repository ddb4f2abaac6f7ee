// State painting against the system's GDI doing the same pieces: an 800 x 600 frame and a 75 x 25
// button in three transparent modes, fill modes 4-6 over 800 x 600 with 8 x 8 tiles, a grey state,
// and a state's region at a new size against the system's scaled region. Ends with the bound on
// keyed tiling: tiling a rectangle costs at most twice one keyed draw of it. Run through bench.sh.
#include "FixtureSkin.h"
#include "SkinAnimators.h"
#include "SkinEngine.h"
#include "SkinPaint.h"
#include "UnitInit.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

double Ms(int Runs, const std::function<void()> &Draw)
{
    Draw();   // warm up
    std::vector<double> t;
    for (int i = 0; i < Runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        Draw();
        GdiFlush();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// A 32-bit target of the programs' kind (a bottom-up DIB section in a memory DC).
struct TTarget {
    TBitmap Bitmap;
    TTarget(int W, int H) : Bitmap(W, H, pf32bit) {}
    HDC DC() { return Bitmap.Canvas()->Handle(); }
};

// Image S x S: opaque body, a 2-pixel rim whose corners are transparent (alpha 0 and the key colour).
std::vector<uint32_t> Picture(int W, int H, uint32_t Body)
{
    std::vector<uint32_t> px(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool corner = (x < 2 || x >= W - 2) && (y < 2 || y >= H - 2);
            px[size_t(y) * W + x] = corner ? 0x00FF00FFu : Body ^ uint32_t((x * 5 + y * 3) & 0x1F);
        }
    return px;
}

const char *kModes[] = {"opaque", "keyed", "alpha"};
const char *kModeAttrs[] = {"", " TransparentMode=\"Mask\"", " TransparentMode=\"Alpha\""};

// The pieces of a nine-slice draw as (dest, source) rectangle pairs.
struct TPiece {
    TRect D, S;
};
std::vector<TPiece> NinePieces(const TRect &D, const TRect &S, const TMargins &M)
{
    const int xs[4] = {S.Left, S.Left + M.Left, S.Right - M.Right, S.Right};
    const int ys[4] = {S.Top, S.Top + M.Top, S.Bottom - M.Bottom, S.Bottom};
    const int xd[4] = {D.Left, D.Left + M.Left, D.Right - M.Right, D.Right};
    const int yd[4] = {D.Top, D.Top + M.Top, D.Bottom - M.Bottom, D.Bottom};
    std::vector<TPiece> out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (xd[c + 1] > xd[c] && yd[r + 1] > yd[r] && xs[c + 1] > xs[c] && ys[r + 1] > ys[r])
                out.push_back({TRect(xd[c], yd[r], xd[c + 1], yd[r + 1]), TRect(xs[c], ys[r], xs[c + 1], ys[r + 1])});
    return out;
}

// The system's GDI drawing pieces of one picture: StretchBlt, TransparentBlt or AlphaBlend.
struct TSystem {
    HDC Source;
    int Mode;
    void Draw(HDC Dest, const std::vector<TPiece> &Pieces) const
    {
        const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        for (const TPiece &p : Pieces) {
            const int dw = p.D.Width(), dh = p.D.Height(), sw = p.S.Width(), sh = p.S.Height();
            if (Mode == 0)
                StretchBlt(Dest, p.D.Left, p.D.Top, dw, dh, Source, p.S.Left, p.S.Top, sw, sh, SRCCOPY);
            else if (Mode == 1)
                GdiTransparentBlt(Dest, p.D.Left, p.D.Top, dw, dh, Source, p.S.Left, p.S.Top, sw, sh, RGB(255, 0, 255));
            else
                GdiAlphaBlend(Dest, p.D.Left, p.D.Top, dw, dh, Source, p.S.Left, p.S.Top, sw, sh, bf);
        }
    }
};

void Row(const char *What, double Ours, double System)
{
    std::printf("%-44s ours %9.3f ms   system %9.3f ms   ratio %6.2f\n", What, Ours, System, System > 0 ? Ours / System : 0.0);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    InitializeUnits();
    SetSkinAnimationsEnabled(false);
    const int runs = argc > 1 ? std::max(3, _wtoi(argv[1])) : 15;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::wstring folder = std::wstring(tmp) + L"paint-bench-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);

    // Pictures: a frame 64 x 72 (margins 8, 32, 8, 8), a button 20 x 25 (margins 5), a tile 8 x 8.
    TFixtureSkin::WritePng(folder + L"frame.png", 64, 72, Picture(64, 72, 0xFFE0E4EA));
    TFixtureSkin::WritePng(folder + L"button.png", 20, 25, Picture(20, 25, 0xFF3070E0));
    TFixtureSkin::WritePng(folder + L"tile.png", 8, 8, Picture(8, 8, 0xFF808890));
    std::string xml = "<Skin>";
    const char *fills[] = {"tile", "HCenterTile", "VCenterTile"};
    for (int m = 0; m < 3; ++m) {
        xml += std::string("<Item name=\"Frame") + char('0' + m) + "\"><Graphic Name=\"frame.png\"/><Part" + kModeAttrs[m] +
               "><State Width=\"64\" Height=\"72\"><Margins Left=\"8\" Top=\"32\" Right=\"8\" Bottom=\"8\"/></State></Part></Item>";
        xml += std::string("<Item name=\"Button") + char('0' + m) + "\"><Graphic Name=\"button.png\"/><Part" + kModeAttrs[m] +
               "><State Width=\"20\" Height=\"25\"><Margins Left=\"5\" Top=\"5\" Right=\"5\" Bottom=\"5\"/></State></Part></Item>";
        for (int f = 0; f < 3; ++f)
            xml += std::string("<Item name=\"Tile") + char('0' + m) + char('0' + f) + "\"><Graphic Name=\"tile.png\"/><Part FillMode=\"" +
                   fills[f] + "\"" + kModeAttrs[m] + "><State Width=\"8\" Height=\"8\"><Margins Left=\"2\" Top=\"2\" Right=\"2\" Bottom=\"2\"/></State></Part></Item>";
    }
    xml += "</Skin>";
    TFixtureSkin(folder).WriteDocument(L"Controls", xml);
    SkinEngine->SetSkinFolder(folder);

    TTarget big(800, 600), small(75, 25);
    const TRect bigRect(0, 0, 800, 600), smallRect(0, 0, 75, 25);
    auto state = [](const std::string &name) {
        return SkinEngine->FindItem(String(name.begin(), name.end()))->GetStateAt(0, 0);
    };
    // The system's sources: the same pictures in 32-bit DIB sections.
    auto source = [&](const wchar_t *file) { return static_cast<TBitmap *>(LoadPNGFromFile(folder + file)); };
    TOwned<TBitmap> frameSrc(source(L"frame.png")), buttonSrc(source(L"button.png")), tileSrc(source(L"tile.png"));
    std::printf("Median of %d runs under Wine; the system's GDI drawing the same pieces beside ours.\n\n", runs);

    double keyedTiles = 0, keyedWhole = 0;
    for (int m = 0; m < 3; ++m) {
        const std::string mode = kModes[m];
        TSkinItemState *frame = state("Frame" + std::to_string(m)), *button = state("Button" + std::to_string(m));
        const TSystem sysFrame{frameSrc->Canvas()->Handle(), m}, sysButton{buttonSrc->Canvas()->Handle(), m};
        const auto framePieces = NinePieces(bigRect, TRect(0, 0, 64, 72), TMargins{8, 8, 32, 8});
        const auto buttonPieces = NinePieces(smallRect, TRect(0, 0, 20, 25), TMargins{5, 5, 5, 5});
        const double f = Ms(runs, [&] { frame->DrawOnDC(big.DC(), bigRect); });
        Row(("frame 800x600, " + mode).c_str(), f, Ms(runs, [&] { sysFrame.Draw(big.DC(), framePieces); }));
        Row(("button 75x25, " + mode).c_str(), Ms(runs * 10, [&] { button->DrawOnDC(small.DC(), smallRect); }),
            Ms(runs * 10, [&] { sysButton.Draw(small.DC(), buttonPieces); }));
        if (m == 1) keyedWhole = f;
        const TSystem sysTile{tileSrc->Canvas()->Handle(), m};
        for (int fill = 0; fill < 3; ++fill) {
            TSkinItemState *tiles = state("Tile" + std::to_string(m) + std::to_string(fill));
            std::vector<TPiece> pieces;
            if (fill == 0) {
                for (int y = 0; y < 600; y += 8)
                    for (int x = 0; x < 800; x += 8) pieces.push_back({Bounds(x, y, 8, 8), TRect(0, 0, 8, 8)});
            } else {
                // Two caps of 2 pixels, then middle pieces of 4 pixels along the long side; each
                // piece is three pieces across (its own ends and middle).
                const bool h = fill == 1;
                const TMargins across = h ? TMargins{0, 0, 2, 2} : TMargins{2, 2, 0, 0};
                auto add = [&](const TRect &d, const TRect &src) {
                    for (const TPiece &p : NinePieces(d, src, across)) pieces.push_back(p);
                };
                add(h ? TRect(0, 0, 2, 600) : TRect(0, 0, 800, 2), h ? TRect(0, 0, 2, 8) : TRect(0, 0, 8, 2));
                for (int i = 2; i < (h ? 798 : 598); i += 4)
                    add(h ? TRect(i, 0, i + 4, 600) : TRect(0, i, 800, i + 4), h ? TRect(2, 0, 6, 8) : TRect(0, 2, 8, 6));
                add(h ? TRect(798, 0, 800, 600) : TRect(0, 598, 800, 600), h ? TRect(6, 0, 8, 8) : TRect(0, 6, 8, 8));
            }
            const double ours = Ms(runs, [&] { tiles->DrawOnDC(big.DC(), bigRect); });
            Row(("fill " + std::string(fills[fill]) + " 800x600 8x8, " + mode).c_str(), ours,
                Ms(fill == 0 && m == 1 ? 3 : runs, [&] { sysTile.Draw(big.DC(), pieces); }));
            if (m == 1 && fill == 0) keyedTiles = ours;
        }
    }

    // Grey: a disabled button (a grey copy per draw) against the same button in colour.
    for (int m = 0; m < 3; ++m) {
        TSkinItemPart *part = SkinEngine->GetPart(String(L"Button") + wchar_t(L'0' + m), 0);
        TSkinItemState *grey = part->SelectStateEx(false, false, false, false), *colour = part->StateAt(0);
        Row((std::string("grey button 75x25 (against colour), ") + kModes[m]).c_str(),
            Ms(runs * 10, [&] { grey->DrawOnDC(small.DC(), smallRect); }),
            Ms(runs * 10, [&] { colour->DrawOnDC(small.DC(), smallRect); }));
    }

    // Region of the frame at a new size: ours (scaled copy of the cached data) against the system
    // scaling the same data by a transform.
    TSkinItemState *frame = state("Frame2");
    HRGN warm = frame->GetRegion(64, 72);
    DeleteObject(warm);
    const int size = RegionDataSize(frame->RegionData);
    const XFORM scale{800.0f / 64.0f, 0, 0, 600.0f / 72.0f, 0, 0};
    Row("region 64x72 -> 800x600", Ms(runs * 20, [&] { DeleteObject(frame->GetRegion(800, 600)); }),
        Ms(runs * 20, [&] { DeleteObject(ExtCreateRegion(&scale, DWORD(size), frame->RegionData)); }));

    std::printf("\nkeyed tiling of 800x600 (8x8 tiles) %.3f ms, one keyed draw of 800x600 %.3f ms: %.2fx (bound 2x) %s\n",
                keyedTiles, keyedWhole, keyedTiles / keyedWhole, keyedTiles <= 2 * keyedWhole ? "met" : "NOT MET");
    SkinEngine->SetSkinFolder(L"");
    for (const wchar_t *f : {L"frame.png", L"button.png", L"tile.png", L"Controls.xml"}) DeleteFileW((folder + f).c_str());
    RemoveDirectoryW(folder.c_str());
    FinalizeUnits();
    return keyedTiles <= 2 * keyedWhole ? 0 : 1;
}
