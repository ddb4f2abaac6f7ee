#include "SkinPaint.h"
#include "ColorBlend.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

TRect Intersect(const TRect &A, const TRect &B)
{
    TRect r(std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom));
    return r.IsEmpty() ? TRect() : r;
}

int RoundHalfEven(double v) { return int(std::nearbyint(v)); }

// Colours of the skin format; "not set" draws black, as a fresh pen or brush would.
COLORREF SkinRGB(TColor Colour) { return Colour == clNone || Colour == clDefault ? 0 : ColorToRGB(Colour); }

// A memory picture with its own DC that grows on demand, shared by the tile composer (painting
// runs on the main thread only). Making DCs costs more than the pixels under Wine: the DC stays.
struct TScratch {
    TBitmap Bitmap{0, 0, pf32bit};
    uint8_t *Top = nullptr;   // row 0
    ptrdiff_t Stride = 0;
    bool Ensure(int W, int H)
    {
        if (W > Bitmap.Width() || H > Bitmap.Height() || !Top) {
            Bitmap.SetSize(std::max(W, Bitmap.Width()), std::max(H, Bitmap.Height()));
            if (!Bitmap.HandleAllocated()) return false;
            // Bottom-up rows: each row lies one row's bytes below the next.
            Top = static_cast<uint8_t *>(Bitmap.ScanLine(0));
            Stride = -ptrdiff_t(Bitmap.RowBytes());
        }
        return true;
    }
    HDC DC() { return Bitmap.Canvas()->Handle(); }
    // Pixel row Y; call GdiFlush before reading what GDI drew.
    uint32_t *Row(int Y) { return reinterpret_cast<uint32_t *>(Top + Stride * Y); }
    // The first W x H pixels set to one value.
    void Fill(int W, int H, uint32_t Pixel)
    {
        GdiFlush();
        for (int y = 0; y < H; ++y) std::fill_n(Row(y), W, Pixel);
    }
};

TScratch &ComposeScratch()
{
    static TScratch scratch;
    return scratch;
}

TScratch &TileScratch()
{
    static TScratch scratch;
    return scratch;
}

// Pieces of one size on a grid (a tiled run), each cut to Clip.
struct TTileRun {
    TRect First;          // the first piece
    int StepX = 0, StepY = 0;
    int CountX = 1, CountY = 1;
    uint8_t Slice = 0;    // slice mode of every piece
    TRect Clip;
    TRect Piece(int I, int J) const
    {
        TRect r = First;
        r.Offset(I * StepX, J * StepY);
        return r;
    }
};

// What one image draw needs.
struct TImageSource {
    HBITMAP Bitmap;
    TRect Src;
    TMargins SrcMargins, DstMargins;
    uint8_t Mode;
    TColor Key;
};

bool DrawPiece(HDC DC, const TImageSource &S, const TRect &Target, uint8_t Slice, const TRect *Clip, uint8_t Mode)
{
    return DrawNineSlice(DC, Target, S.Bitmap, S.Src, S.SrcMargins, S.DstMargins, Mode, S.Key, Slice, Clip);
}

// Every piece straight onto the target, each cut to its run's clip.
bool DrawRunsDirect(HDC DC, const TImageSource &S, const std::vector<TTileRun> &Runs)
{
    bool result = true;
    for (const TTileRun &run : Runs)
        for (int j = 0; j < run.CountY; ++j)
            for (int i = 0; i < run.CountX; ++i) {
                const TRect piece = run.Piece(i, j);
                if (Intersect(piece, run.Clip).IsEmpty()) continue;
                result = DrawPiece(DC, S, piece, run.Slice, &run.Clip, S.Mode) && result;
            }
    return result;
}

// The pieces are copied as they are into one picture of the drawn area, which is then drawn once
// with the transparency: keying or blending a whole rectangle once costs about as much as one
// piece. Pixels no piece covers stay transparent (key colour, or alpha 0).
bool DrawRunsComposed(HDC DC, const TImageSource &S, const std::vector<TTileRun> &Runs, const TRect &Area)
{
    const int cw = Area.Width(), ch = Area.Height();
    TScratch &canvas = ComposeScratch();
    if (!canvas.Ensure(cw, ch)) return DrawRunsDirect(DC, S, Runs);
    const COLORREF key = SkinRGB(S.Key);
    const uint32_t empty = S.Mode == 1 ? (uint32_t(GetRValue(key)) << 16 | uint32_t(GetGValue(key)) << 8 | GetBValue(key)) : 0;
    // A run of several pieces covers its clip with copies of a prefilled tile; single pieces
    // (the caps of modes 5 and 6) may leave pixels, which must read as transparent.
    for (const TTileRun &run : Runs)
        if (run.CountX * run.CountY == 1) {
            canvas.Fill(cw, ch, empty);
            break;
        }
    HDC cdc = canvas.DC();
    for (const TTileRun &run : Runs) {
        TRect clip = Intersect(run.Clip, Area);
        if (clip.IsEmpty()) continue;
        clip.Offset(-Area.Left, -Area.Top);
        TRect first = run.First;
        first.Offset(-Area.Left, -Area.Top);
        if (run.CountX * run.CountY == 1) {
            DrawPiece(cdc, S, first, run.Slice, &clip, 0);
            continue;
        }
        // Every piece of a run is the same picture: draw it once, then copy its pixels.
        const int tw = first.Width(), th = first.Height();
        TScratch &tile = TileScratch();
        if (tw <= 0 || th <= 0 || !tile.Ensure(tw, th)) continue;
        tile.Fill(tw, th, empty);
        DrawPiece(tile.DC(), S, TRect(0, 0, tw, th), run.Slice, nullptr, 0);
        GdiFlush();
        // The pieces of a run sit side by side and cover its clip. Each tile row is laid out
        // across the run once (by doubling copies) and cut to the clip; later rows of the same
        // tile row copy the first one.
        const size_t span = size_t(run.CountX) * size_t(tw);
        std::vector<uint32_t> pattern(span);
        std::vector<uint32_t *> laid(size_t(th), nullptr);
        const size_t rowBytes = size_t(clip.Width()) * 4;
        const size_t from = size_t(clip.Left - first.Left);
        for (int j = 0; j < run.CountY; ++j) {
            const int py = first.Top + j * run.StepY;
            const int y0 = std::max<int>(py, clip.Top), y1 = std::min<int>(py + th, clip.Bottom);
            for (int y = y0; y < y1; ++y) {
                uint32_t *row = canvas.Row(y);
                if (uint32_t *done = laid[size_t(y - py)]) {
                    std::memcpy(row + clip.Left, done + clip.Left, rowBytes);
                    continue;
                }
                std::memcpy(pattern.data(), tile.Row(y - py), size_t(tw) * 4);
                for (size_t have = size_t(tw); have < span;) {
                    const size_t n = std::min(have, span - have);
                    std::memcpy(pattern.data() + have, pattern.data(), n * 4);
                    have += n;
                }
                std::memcpy(row + clip.Left, pattern.data() + from, rowBytes);
                laid[size_t(y - py)] = row;
            }
        }
    }
    GdiFlush();
    // One draw of the whole area from the composed picture's own DC.
    switch (S.Mode) {
    case 0:
        return BitBlt(DC, Area.Left, Area.Top, cw, ch, cdc, 0, 0, SRCCOPY) != FALSE;
    case 1:
        return StretchBltKeyed(DC, Area.Left, Area.Top, cw, ch, cdc, 0, 0, cw, ch, S.Key);
    default: {
        // Blending writes a DIB section's pixels past any clipping: a clipped target takes the
        // nine-slice draw, which reaches it through GDI.
        HRGN clip = CreateRectRgn(0, 0, 0, 0);
        const bool clipped = clip && GetClipRgn(DC, clip) == 1;
        if (clip) DeleteObject(clip);
        if (!clipped) return AlphaBlendDC(DC, Area.Left, Area.Top, cw, ch, cdc, 0, 0, cw, ch, 0x01FF0000);
        canvas.Bitmap.FreeImage();   // a bitmap is selected into one DC at a time
        const TMargins none;
        return DrawNineSlice(DC, Area, canvas.Bitmap.Handle(), TRect(0, 0, cw, ch), none, none, 2, S.Key, 0, nullptr);
    }
    }
}

// Shape pass: pen and brush made for this pass, the DC's own selected back, ours deleted.
class TShapeTools {
public:
    TShapeTools(HDC DC, const TSkinItemState &S, bool Shadow, TColor PassColour) : FDC(DC)
    {
        if (S.Pen.IsSet()) {
            const COLORREF c = SkinRGB(Shadow ? PassColour : S.Pen.Color);
            FPen = CreatePen(S.Pen.Style, S.Pen.Width, c);
            // The alternate style exists only as a cosmetic pen.
            if (!FPen && S.Pen.Style == PS_ALTERNATE) {
                LOGBRUSH lb{BS_SOLID, c, 0};
                FPen = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
            }
        }
        if (S.Brush.IsSet()) {
            const COLORREF c = SkinRGB(Shadow ? PassColour : S.Brush.Color);
            if (S.Brush.Style == 0)
                FBrush = CreateSolidBrush(c);
            else if (S.Brush.Style == 1) {
                LOGBRUSH lb{BS_HOLLOW, 0, 0};
                FBrush = CreateBrushIndirect(&lb);
            } else
                FBrush = CreateHatchBrush(std::min(S.Brush.Style - 2, HS_DIAGCROSS), c);
        }
        FOldPen = SelectObject(DC, FPen ? (HGDIOBJ)FPen : GetStockObject(NULL_PEN));
        FOldBrush = SelectObject(DC, FBrush ? (HGDIOBJ)FBrush : GetStockObject(NULL_BRUSH));
        // A hatch leaves the background between its lines.
        FOldBkMode = SetBkMode(DC, TRANSPARENT);
        MoveToEx(DC, 0, 0, &FOldPos);
    }
    ~TShapeTools()
    {
        MoveToEx(FDC, FOldPos.x, FOldPos.y, nullptr);
        SetBkMode(FDC, FOldBkMode);
        SelectObject(FDC, FOldPen);
        SelectObject(FDC, FOldBrush);
        if (FPen) DeleteObject(FPen);
        if (FBrush) DeleteObject(FBrush);
    }
    TShapeTools(const TShapeTools &) = delete;
    TShapeTools &operator=(const TShapeTools &) = delete;
    HBRUSH Brush() const { return FBrush; }

private:
    HDC FDC;
    HPEN FPen = nullptr;
    HBRUSH FBrush = nullptr;
    HGDIOBJ FOldPen = nullptr, FOldBrush = nullptr;
    int FOldBkMode = 0;
    POINT FOldPos{};
};

void Line(HDC DC, int X1, int Y1, int X2, int Y2)
{
    MoveToEx(DC, X1, Y1, nullptr);
    LineTo(DC, X2, Y2);
}

// One shape pass on r. r+ grows by one pixel to the right and below where asked: with the null
// pen GDI fills exactly r over r+; a pen outline lands on the grown edge.
void DrawShape(HDC DC, TSkinItemState &S, const TRect &r, bool ExtendRight, bool ExtendBottom, bool Shadow,
               TColor PassColour)
{
    TShapeTools tools(DC, S, Shadow, PassColour);
    const int L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
    const int R1 = ExtendRight ? R + 1 : R, B1 = ExtendBottom ? B + 1 : B;
    switch (S.StateType) {
    case 0:
    case 1:
        if (S.Frames.AllSides()) {
            Rectangle(DC, L, T, R1, B1);
            break;
        }
        if (S.Brush.Style != 1 && tools.Brush()) {
            RECT fill = r;
            FillRect(DC, &fill, tools.Brush());
        }
        if (S.Frames.Left) Line(DC, L, B - 1, L, T - 1);
        if (S.Frames.Top) Line(DC, L, T, R, T);
        if (S.Frames.Right) Line(DC, R - 1, T, R - 1, B);
        if (S.Frames.Bottom) Line(DC, R - 1, B - 1, L - 1, B - 1);
        break;
    case 2:
        RoundRect(DC, L, T, R1, B1, S.ImageRect.Width(), S.ImageRect.Height());
        break;
    case 3:
        Ellipse(DC, L, T, R1, B1);
        break;
    case 4:
        Line(DC, L, T, R, T);
        break;
    case 5:
        Line(DC, L, T, L, B);
        break;
    default:
        break;
    }
}

} // namespace

// ---- Drawing a state --------------------------------------------------------------------------

bool TSkinItemState::Draw(TCanvas *Canvas, const TRect &Rect, int FrameIndex, uint8_t SliceMode, const TRect *ClipRect,
                          bool Centre, bool NoShrink)
{
    if (!Canvas) return false;
    return DrawOnDC(Canvas->Handle(), Rect, FrameIndex, SliceMode, ClipRect, Centre, NoShrink);
}

bool TSkinItemState::DrawAt(TCanvas *Canvas, int X, int Y, int FrameIndex, uint8_t SliceMode, const TRect *ClipRect)
{
    const TRect r = GetRect();
    return Draw(Canvas, Bounds(X, Y, r.Width(), r.Height()), FrameIndex, SliceMode, ClipRect, false, false);
}

bool TSkinItemState::DrawOnDC(HDC DC, const TRect &Rect, int FrameIndex, uint8_t SliceMode, const TRect *ClipRect,
                              bool Centre, bool NoShrink)
{
    if (!DC) return false;
    // The opaque mark (a skinned form's frame) draws without transparency.
    const uint8_t mode = Part && Part->Opaque ? 0 : Part ? Part->TransparentMode : 0;
    bool extendRight = true, extendBottom = true;

    if (Shadow.IsSet()) {
        auto pass = [&](int dx, int dy, TColor colour) {
            extendRight = dx < 1;
            extendBottom = dy < 1;
            OffsetClipRgn(DC, dx, dy);
            TRect r = Rect;
            r.Offset(dx, dy);
            DrawShape(DC, *this, r, extendRight, extendBottom, true, colour);
            OffsetClipRgn(DC, -dx, -dy);
        };
        if (Shadow.Style == 2 && (Shadow.X2 != 0 || Shadow.Y2 != 0)) pass(Shadow.X2, Shadow.Y2, Shadow.Color2);
        if (Shadow.X != 0 || Shadow.Y != 0) pass(Shadow.X, Shadow.Y, Shadow.Color);
    }
    if (StateType != 0) {
        DrawShape(DC, *this, Rect, extendRight, extendBottom, false, clNone);
        return false;
    }

    // ---- image (the bitmap first: its check may empty the rectangle) ----
    TBitmap *bitmap = GetBitmap();
    if (!bitmap || bitmap->Empty()) return false;
    const TRect image = ImageRect;
    const int w = image.Width(), h = image.Height();
    if (w <= 0 || h <= 0) return false;
    TRect src = Animation.FrameRect(FrameIndex, image);
    // A strip shorter than its frame count: the first frame instead of pixels outside the image.
    if (src.Left < 0 || src.Top < 0 || src.Right > bitmap->Width() || src.Bottom > bitmap->Height()) src = image;
    TRect tileSrc = image;   // tiles take the state's rectangle, not the frame
    // A drawing canvas left on the shared picture would keep it from being selected elsewhere.
    bitmap->FreeImage();
    TOwned<TBitmap> grey;
    if (Grayed) {
        grey.reset(CreateGrayedBitmap(bitmap, src, mode, Part ? Part->TransparentColor : clDefault));
        bitmap->FreeImage();
        if (!grey || grey->Empty()) return false;
        grey->FreeImage();
        bitmap = grey.get();
        src = TRect(0, 0, w, h);
        tileSrc = src;
    }

    TImageSource s{bitmap->Handle(), src, SourceMargins.AsMargins(), DestMargins.AsMargins(), mode,
                   Part ? Part->TransparentColor : clFuchsia};
    const int L = Rect.Left, T = Rect.Top, W = Rect.Width(), H = Rect.Height();
    const uint8_t fill = Part ? Part->FillMode : 0;

    if (Centre || fill == 3) {
        TRect target;
        if (W >= w && H >= h) {
            const int x = L + RoundHalfEven((W - w) / 2.0), y = T + RoundHalfEven((H - h) / 2.0);
            target = Bounds(x, y, w, h);
        } else if (NoShrink)
            return false;
        else
            target = TRect(L + 1, T + 1, Rect.Right - 1, Rect.Bottom - 1);
        return DrawPiece(DC, s, target, SliceMode, ClipRect, mode);
    }
    if (fill < 4 || fill > 6) return DrawPiece(DC, s, Rect, SliceMode, ClipRect, mode);

    // ---- tiles: every piece stays inside Rect (and ClipRect) ----
    s.Src = tileSrc;
    TRect area = ClipRect ? Intersect(Rect, *ClipRect) : Rect;
    if (area.IsEmpty()) return false;
    std::vector<TTileRun> runs;
    auto whole = [&](uint8_t slice) {
        TTileRun run;
        run.First = Rect;
        run.Slice = slice;
        run.Clip = area;
        runs.push_back(run);
    };
    if (fill == 4) {
        TTileRun run;
        run.First = Bounds(L, T, w, h);
        run.StepX = w;
        run.StepY = h;
        run.CountX = W / w + 1;
        run.CountY = H / h + 1;
        // A last column or row that would start at the edge is not drawn at all.
        if (W % w == 0) --run.CountX;
        if (H % h == 0) --run.CountY;
        run.Slice = SliceMode;
        run.Clip = area;
        runs.push_back(run);
    } else if (fill == 5) {
        const TMargins &sm = s.SrcMargins, &dm = s.DstMargins;
        const int e = w - sm.Left - sm.Right;
        whole(3);
        if (e > 0) {
            TTileRun run;
            run.First = Bounds(L + dm.Left, T, e, H);
            run.StepX = e;
            run.CountX = std::max(0, (W - dm.Left - dm.Right) / e) + 1;
            run.Slice = 4;
            run.Clip = Intersect(area, TRect(L + dm.Left, T, Rect.Right - dm.Right, Rect.Bottom));
            if (!run.Clip.IsEmpty()) runs.push_back(run);
        }
        whole(5);
    } else {
        const TMargins &sm = s.SrcMargins, &dm = s.DstMargins;
        const int e = h - sm.Top - sm.Bottom;
        whole(6);
        if (e > 0) {
            TTileRun run;
            run.First = Bounds(L, T + dm.Top, W, e);
            run.StepY = e;
            run.CountY = std::max(0, (H - dm.Top - dm.Bottom) / e) + 1;
            run.Slice = 7;
            run.Clip = Intersect(area, TRect(L, T + dm.Top, Rect.Right, Rect.Bottom - dm.Bottom));
            if (!run.Clip.IsEmpty()) runs.push_back(run);
        }
        whole(8);
    }
    // An opaque tile drawn in part (a slice mode) must leave the rest of its place alone.
    if (mode == 0 && fill == 4 && SliceMode != 0) return DrawRunsDirect(DC, s, runs);
    if (mode == 0 && fill != 4) {
        // Opaque caps go straight onto the target, and only the tiled middle is composed: where
        // no piece draws (an image no wider than its margins has no middle) the target keeps what
        // it had, as in a plain nine-slice draw, instead of the composing picture's black.
        bool result = true;
        for (const TTileRun &run : runs) {
            const std::vector<TTileRun> one{run};
            result = (run.CountX * run.CountY == 1 ? DrawRunsDirect(DC, s, one) : DrawRunsComposed(DC, s, one, run.Clip)) && result;
        }
        return result;
    }
    return DrawRunsComposed(DC, s, runs, area);
}

// ---- Region -----------------------------------------------------------------------------------

HRGN TSkinItemState::GetRegion(int Width, int Height)
{
    const TRect image = GetRect();
    if (image.IsEmpty()) return nullptr;
    if (!RegionData) {
        TBitmap *bitmap = GetBitmap();
        if (!bitmap) return nullptr;
        const bool alpha = Part && Part->TransparentMode == 2;
        RegionData = BitmapToRegionData(bitmap, image, alpha ? clNone : Part ? Part->TransparentColor : clFuchsia);
        if (!RegionData) return nullptr;
    }
    const int size = RegionDataSize(RegionData);
    if (size <= 0) return nullptr;
    if (Width == image.Width() && Height == image.Height()) return ExtCreateRegion(nullptr, DWORD(size), RegionData);
    auto *copy = static_cast<RGNDATA *>(std::malloc(size_t(size)));
    if (!copy) return nullptr;
    std::memcpy(copy, RegionData, size_t(size));
    ScaleRegionData(copy, image, SourceMargins.AsMargins(), DestMargins.AsMargins(), Width, Height);
    HRGN rgn = ExtCreateRegion(nullptr, DWORD(size), copy);
    std::free(copy);
    return rgn;
}

// ---- Progress ---------------------------------------------------------------------------------

namespace {

// Position clamped into the range; the done fraction's numerator and denominator (0 / 1 for a
// range that is empty or reversed).
struct TProgressShare {
    int64_t Done = 0, Range = 1;
    TProgressShare(int Position, int Min, int Max)
    {
        const int64_t range = int64_t(Max) - Min;
        if (range <= 0) return;
        Range = range;
        Done = std::clamp<int64_t>(int64_t(Position) - Min, 0, range);
    }
    int Percent() const { return int(Done * 100 / Range + (Done * 100 % Range * 2 >= Range ? 1 : 0)); }
};

// Text centred on Whole, drawn in Colour (or the font's) and cut to Share.
void ShareText(HDC DC, TFont *Base, const TSkinFont *SkinFont, TColor Colour, const String &Text, const TRect &Whole,
               const TRect &Share)
{
    if (Text.empty() || Share.IsEmpty()) return;
    TFont font;
    if (Base) font.Assign(Base);
    if (SkinFont) SkinFont->ApplyTo(&font);
    if (Colour != clNone) font.SetColor(Colour);
    HGDIOBJ oldFont = SelectObject(DC, font.Handle());
    const COLORREF oldColour = SetTextColor(DC, ColorToRGB(font.Color()));
    const int oldBk = SetBkMode(DC, TRANSPARENT);
    const UINT oldAlign = SetTextAlign(DC, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    SIZE size{};
    GetTextExtentPoint32W(DC, Text.c_str(), int(Text.size()), &size);
    const int x = Whole.Left + (Whole.Width() - size.cx) / 2, y = Whole.Top + (Whole.Height() - size.cy) / 2;
    RECT clip = Share;
    ExtTextOutW(DC, x, y, ETO_CLIPPED, &clip, Text.c_str(), UINT(Text.size()), nullptr);
    SetTextAlign(DC, oldAlign);
    SetBkMode(DC, oldBk);
    SetTextColor(DC, oldColour);
    SelectObject(DC, oldFont);
}

void FillColour(HDC DC, const TRect &r, TColor Colour)
{
    if (r.IsEmpty()) return;
    HBRUSH b = CreateSolidBrush(ColorToRGB(Colour));
    RECT rr = r;
    FillRect(DC, &rr, b);
    DeleteObject(b);
}

} // namespace

String SkinProgressText(int Position, int Min, int Max)
{
    return IntToStr(TProgressShare(Position, Min, Max).Percent()) + L"%";
}

void DrawSkinProgressOnDC(HDC DC, TFont *Font, const TRect &Rect, TSkinItemPart *Part, int Position, int Min, int Max,
                          bool ShowText)
{
    if (!DC || Rect.IsEmpty()) return;
    const TProgressShare share(Position, Min, Max);
    const String text = ShowText ? SkinProgressText(Position, Min, Max) : String();
    const int L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom, W = Rect.Width();
    TSkinItemState *rest = Part ? Part->StateAt(0) : nullptr;
    TSkinItemState *done = Part ? Part->StateAt(1) : nullptr;
    const int saved = SaveDC(DC);
    if (rest && done) {
        if (rest->GetWidth() <= W && done->GetWidth() <= W) {
            const int inner = W - rest->Spaces.Left - done->Spaces.Right;
            const int d = RoundHalfEven(double(inner) * double(share.Done) / double(share.Range)) + rest->Spaces.Left;
            const TRect doneShare = Intersect(TRect(L, T, L + d, B), Rect);
            const TRect restShare = Intersect(TRect(L + d, T, R, B), Rect);
            auto paint = [&](TSkinItemState *state, const TRect &clip) {
                if (clip.IsEmpty()) return;
                const int s = SaveDC(DC);
                IntersectClipRect(DC, clip.Left, clip.Top, clip.Right, clip.Bottom);
                state->DrawOnDC(DC, Rect);
                if (ShowText) ShareText(DC, Font, &state->Font, clNone, text, Rect, clip);
                RestoreDC(DC, s);
            };
            paint(done, doneShare);
            paint(rest, restShare);
        }
    } else {
        // Plain bar: a one-pixel frame, blue done share with white text, white rest with black.
        IntersectClipRect(DC, L, T, R, B);
        // MulDiv's rounding, in 64 bits: the range may span every integer.
        const int d = W > 2 ? int((int64_t(W - 2) * share.Done * 2 + share.Range) / (share.Range * 2)) : 0;
        HBRUSH frame = CreateSolidBrush(ColorToRGB(clWindowFrame));
        RECT fr = Rect;
        FrameRect(DC, &fr, frame);
        DeleteObject(frame);
        const TRect doneShare = Intersect(TRect(L + 1, T + 1, L + d + 1, B - 1), Rect);
        const TRect restShare = Intersect(TRect(L + d + 1, T + 1, R - 1, B - 1), Rect);
        FillColour(DC, doneShare, clBlue);
        if (ShowText) ShareText(DC, Font, nullptr, clWhite, text, Rect, doneShare);
        FillColour(DC, restShare, clWhite);
        if (ShowText) ShareText(DC, Font, nullptr, clBlack, text, Rect, restShare);
    }
    RestoreDC(DC, saved);
}

void DrawSkinProgress(TCanvas *Canvas, const TRect &Rect, TSkinItemPart *Part, int Position, int Min, int Max,
                      bool ShowText)
{
    if (!Canvas) return;
    DrawSkinProgressOnDC(Canvas->Handle(), Canvas->Font(), Rect, Part, Position, Min, Max, ShowText);
}
