// The default skin's contact sheet: every item, every part, every state (and the grey look a
// disabled control falls back to) drawn through our state painting at its natural size and
// stretched, into default_skin_sheet.png in the test's build folder. Probes per state: a hot look
// differs from the normal one, a disabled look is grey.
#include "BmpUtils.h"
#include "SkinAnimators.h"
#include "SkinEngine.h"
#include "SkinPaint.h"
#include "WinTest.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

std::wstring SkinFolder()
{
    std::wstring p = L"Z:";
    for (const char *c = PL_SKIN_DIR; *c; ++c) p += *c == '/' ? L'\\' : (wchar_t)(unsigned char)*c;
    return p + L"\\";
}

std::string Narrow(const std::wstring &s) { return std::string(s.begin(), s.end()); }

constexpr TColor kWindow = TColor(0x00F6F4F3);   // the skin's window colour
constexpr int kGap = 6, kLabel = 16;

TSize NaturalSize(TSkinItemState *s) { return TSize(s->GetWidth(), s->GetHeight()); }
TSize Stretched(TSize n) { return TSize(std::max<LONG>(n.cx * 2, n.cx + 48), std::max<LONG>(n.cy * 3 / 2, n.cy + 16)); }

// The looks of one part, left to right: its states, then the grey fallback when the part has no
// disabled state of its own.
std::vector<TSkinItemState *> Looks(TSkinItemPart *part)
{
    std::vector<TSkinItemState *> looks;
    for (auto &s : part->States) looks.push_back(s.get());
    if (part->GetStateCount() < 4)
        if (TSkinItemState *grey = part->SelectStateEx(false, false, false, false); grey && grey->Grayed)
            looks.push_back(grey);
    return looks;
}

// A state drawn alone at its natural size over the window colour: 0x00RRGGBB, top-down.
wintest::TShot Alone(TSkinItemState *s)
{
    const TSize n = NaturalSize(s);
    TBitmap b(std::max<LONG>(1, n.cx), std::max<LONG>(1, n.cy), pf32bit);
    HDC dc = b.Canvas()->Handle();
    HBRUSH bg = CreateSolidBrush(ColorToRGB(kWindow));
    RECT all{0, 0, b.Width(), b.Height()};
    FillRect(dc, &all, bg);
    DeleteObject(bg);
    s->DrawOnDC(dc, TRect(0, 0, n.cx, n.cy));
    GdiFlush();
    wintest::TShot shot;
    shot.Width = b.Width();
    shot.Height = b.Height();
    for (int y = 0; y < shot.Height; ++y) {
        const auto *row = static_cast<const uint32_t *>(b.ScanLine(y));
        for (int x = 0; x < shot.Width; ++x) shot.Pixels.push_back(row[x] & 0xFFFFFF);
    }
    return shot;
}

bool Grey(uint32_t p, int Tolerance)
{
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b}) <= Tolerance;
}

struct TRow {
    TSkinItemPart *Part;
    std::vector<TSkinItemState *> Looks;
    int Width = 0, Height = 0;   // natural row above the stretched row
};

struct TBlock {
    TSkinItem *Item;
    std::vector<TRow> Rows;
    int Width = 0, Height = 0;
    int X = 0, Y = 0;
};

} // namespace

TEST(DefaultSkinSheet, EveryItemInEveryStateNaturalAndStretched)
{
    SetSkinAnimationsEnabled(false);
    TOwned<TFSSkinEngine> engine(Create<TFSSkinEngine>(nullptr));
    engine->SetSkinFolder(SkinFolder());
    ASSERT_GT(engine->Items.Count(), 20);

    // Layout: one block per item (a label, then per part its looks natural and stretched),
    // blocks on shelves of a fixed width.
    std::vector<TBlock> blocks;
    for (int i = 0; i < engine->Items.Count(); ++i) {
        TBlock block{engine->Items.Items(i)};
        block.Height = kLabel;
        for (auto &part : block.Item->Parts) {
            TRow row{part.get(), Looks(part.get())};
            if (row.Looks.empty()) continue;
            int natural = 0, stretched = 0, nh = 0, sh = 0;
            for (TSkinItemState *s : row.Looks) {
                const TSize n = NaturalSize(s), st = Stretched(n);
                natural += n.cx + kGap;
                stretched += st.cx + kGap;
                nh = std::max<int>(nh, n.cy);
                sh = std::max<int>(sh, st.cy);
            }
            row.Width = std::max(natural, stretched);
            row.Height = nh + kGap + sh + kGap;
            block.Width = std::max(block.Width, row.Width);
            block.Height += row.Height;
            block.Rows.push_back(row);
        }
        if (!block.Rows.empty()) blocks.push_back(block);
    }
    const int sheetWidth = 1400;
    int x = kGap, y = kGap, shelf = 0;
    for (TBlock &b : blocks) {
        b.Width = std::max(b.Width, 120);
        if (x > kGap && x + b.Width > sheetWidth) {
            x = kGap;
            y += shelf + kGap * 2;
            shelf = 0;
        }
        b.X = x;
        b.Y = y;
        x += b.Width + kGap * 3;
        shelf = std::max(shelf, b.Height);
    }
    const int sheetHeight = y + shelf + kGap;

    TBitmap sheet(sheetWidth, sheetHeight, pf32bit);
    HDC dc = sheet.Canvas()->Handle();
    HBRUSH bg = CreateSolidBrush(ColorToRGB(kWindow));
    RECT all{0, 0, sheetWidth, sheetHeight};
    FillRect(dc, &all, bg);
    DeleteObject(bg);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0x30, 0x30, 0x30));
    for (const TBlock &b : blocks) {
        const String name = b.Item->Name;
        TextOutW(dc, b.X, b.Y, name.c_str(), int(name.size()));
        int ry = b.Y + kLabel;
        for (const TRow &row : b.Rows) {
            int nx = b.X, nh = 0;
            for (TSkinItemState *s : row.Looks) {
                const TSize n = NaturalSize(s);
                s->DrawOnDC(dc, Bounds(nx, ry, n.cx, n.cy));
                nx += n.cx + kGap;
                nh = std::max<int>(nh, n.cy);
            }
            int sx = b.X;
            for (TSkinItemState *s : row.Looks) {
                const TSize st = Stretched(NaturalSize(s));
                s->DrawOnDC(dc, Bounds(sx, ry + nh + kGap, st.cx, st.cy));
                sx += st.cx + kGap;
            }
            ry += row.Height;
        }
    }
    SelectObject(dc, oldFont);
    GdiFlush();
    wintest::TShot shot;
    shot.Width = sheetWidth;
    shot.Height = sheetHeight;
    for (int row = 0; row < sheetHeight; ++row) {
        const auto *p = static_cast<const uint32_t *>(sheet.ScanLine(row));
        for (int col = 0; col < sheetWidth; ++col) shot.Pixels.push_back(p[col] & 0xFFFFFF);
    }
    EXPECT_TRUE(wintest::WritePng(L"default_skin_sheet.png", shot));

    // Probes: hot (state 1) differs from normal (state 0) where the part has its own hot picture;
    // a disabled look (state 3, or the grey fallback) is grey where it is not the background.
    int hotChecked = 0, greyChecked = 0;
    for (const TBlock &b : blocks)
        for (const TRow &row : b.Rows) {
            const std::string where = Narrow(b.Item->Name) + " part " + std::to_string(row.Part->Id);
            TSkinItemPart *part = row.Part;
            TSkinItemState *normal = part->StateAt(0), *hot = part->StateAt(1);
            if (normal && hot && hot->GetRect() != normal->GetRect() && NaturalSize(hot) == NaturalSize(normal)) {
                const wintest::TShot a = Alone(normal), h = Alone(hot);
                // Probes: the outline at the middle of each side, the body left and right of a
                // centred glyph, and the centre.
                const int w = a.Width, ht = a.Height;
                const POINT probes[] = {{w / 2, 0},      {w / 2, ht - 1},     {0, ht / 2},     {w - 1, ht / 2},
                                        {w / 4, ht / 2}, {3 * w / 4, ht / 2}, {w / 2, ht / 2}, {w / 2, ht / 4}};
                int differing = 0;
                for (POINT p : probes)
                    if (p.x >= 0 && p.y >= 0 && p.x < w && p.y < ht && a.At(p.x, p.y) != h.At(p.x, p.y)) ++differing;
                int anywhere = 0;
                for (size_t k = 0; k < a.Pixels.size(); ++k) anywhere += a.Pixels[k] != h.Pixels[k];
                EXPECT_GT(anywhere, 0) << where << ": hot looks like normal";
                EXPECT_GT(differing, 0) << where << ": no probe tells hot from normal";
                ++hotChecked;
            }
            TSkinItemState *disabled = part->GetStateCount() >= 4 ? part->StateAt(3) : nullptr;
            if (!disabled) disabled = part->SelectStateEx(false, false, false, false);
            if (disabled && (disabled->Grayed || part->GetStateCount() >= 4) && disabled->StateType == 0) {
                const wintest::TShot d = Alone(disabled);
                const uint32_t background = ColorToRGB(kWindow);
                const uint32_t bgRgb = (GetRValue(background) << 16) | (GetGValue(background) << 8) | GetBValue(background);
                int drawn = 0, coloured = 0;
                for (uint32_t p : d.Pixels) {
                    if (p == bgRgb) continue;
                    ++drawn;
                    if (!Grey(p, 24)) ++coloured;
                }
                // A disabled look may keep a trace of tint, never its colour.
                EXPECT_LE(coloured * 20, drawn) << where << ": disabled look not grey (" << coloured << " of " << drawn << ")";
                ++greyChecked;
            }
        }
    EXPECT_GT(hotChecked, 20);
    EXPECT_GT(greyChecked, 20);
    SetSkinAnimationsEnabled(true);
}
