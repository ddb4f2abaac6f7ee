/*
 * Width and geometry helpers for the list view. Column widths are clamped to their limits, and
 * free space is shared among auto-sized columns. Progress-cell text is parsed, and the header
 * caption and sort-arrow positions are computed. Header sections are hit-tested by x position, the
 * header height is chosen, and the in-place editor is placed. Each function is pure and works only
 * on the values passed in.
 */
#include "ListLayout.h"
#include <algorithm>

namespace listlayout {

// Negative values (width types) pass through unchanged. A MaxWidth of 0 or less means no upper
// limit.
int ClampColumnWidth(int Value, int MinWidth, int MaxWidth)
{
    if (Value >= 0 && Value < MinWidth) return MinWidth;
    if (MaxWidth > 0 && Value > MaxWidth) return MaxWidth;
    return Value;
}

// Unlike ClampColumnWidth, negative widths are raised to MinWidth.
int ClampTrackedWidth(int Width, int MinWidth, int MaxWidth)
{
    if (Width <= MinWidth) return MinWidth;
    if (MaxWidth > 0 && Width >= MaxWidth) return MaxWidth;
    return Width;
}

// Columns that hit a limit keep that width and leave the sharing. The rest re-share what is left.
// For example, with Free 100 and three columns where the first has MinWidth 50: the first round
// gives 50, 33 and 33, leaving 50; the next round gives the other two 25 each.
void DistributeAutoWidths(int Free, std::vector<TAutoColumn> &Columns)
{
    std::vector<size_t> remaining;
    for (size_t i = 0; i < Columns.size(); ++i) remaining.push_back(i);
    // A client narrower than the fixed columns leaves nothing to share (never a width type).
    if (Free < 0) Free = 0;
    while (!remaining.empty()) {
        const int n = (int)remaining.size();
        const int share = Free / n;
        std::vector<size_t> next;
        bool left = false;
        for (size_t k = 0; k < remaining.size(); ++k) {
            TAutoColumn &c = Columns[remaining[k]];
            // The remainder of the division goes to the first column in each round.
            const int want = k == 0 ? share + Free % n : share;
            c.Width = ClampColumnWidth(want, c.MinWidth, c.MaxWidth);
            if (c.Width != want) {
                Free -= c.Width;
                if (Free < 0) Free = 0;
                left = true;
            } else {
                next.push_back(remaining[k]);
            }
        }
        if (!left) break;
        remaining = std::move(next);
    }
}

bool ProgressValue(const String &Text, int &Value)
{
    int v = 0;
    if (!TryStrToInt(Text, v)) return false;
    // -1 is rejected like text that is not a number.
    if (v == -1) return false;
    Value = v;
    return true;
}

TRect ProgressRect(const TRect &Cell) { return TRect(Cell.Left + 2, Cell.Top, Cell.Right - 1, Cell.Bottom); }

THeaderCaption HeaderCaptionLayout(const TRect &Section, TAlignment Alignment, int TextWidth, bool Arrow)
{
    THeaderCaption r;
    r.Text = Section;
    const int h = Section.Height();
    const int s = 2 * h / 4;
    const int m = s - 1;
    switch (Alignment) {
    case taRightJustify:
        if (Arrow) {
            r.Text.Right = Section.Right - m - 9;
            r.ArrowX = Section.Right - m - 5;
        } else {
            r.Text.Right = Section.Right - 5;
        }
        break;
    case taCenter:
        if (Arrow) {
            r.Text.Right = Section.Right - (m + 4) / 2;
            r.ArrowX = Section.Left + (Section.Width() + TextWidth + 4) / 2;
        }
        break;
    default:
        r.Text.Left = Section.Left + 5;
        r.ArrowX = Section.Left + TextWidth + 9;
        break;
    }
    return r;
}

void SortArrowPoints(const TRect &R, bool Up, TPoint Points[3])
{
    const int h = R.Height();
    const int size = (2 * h / 4) / 2;
    const int x = R.Left;
    const int y = R.Top + (h - size) / 2;
    if (Up) {
        Points[0] = TPoint(x, y + size);
        Points[1] = TPoint(x + size, y);
        Points[2] = TPoint(x + 2 * size, y + size);
    } else {
        Points[0] = TPoint(x, y);
        Points[1] = TPoint(x + size, y + size);
        Points[2] = TPoint(x + 2 * size, y);
    }
}

bool SystemHeaderArrowFits(int SectionWidth, int TextWidth) { return SectionWidth >= TextWidth + 21; }

int SectionAtX(const std::vector<int> &Widths, int X)
{
    int left = 0;
    for (size_t i = 0; i < Widths.size(); ++i) {
        const int right = left + Widths[i];
        // A shared boundary belongs to the left section.
        if (X >= left && X <= right) return (int)i;
        left = right;
    }
    return -1;
}

int HeaderHeightFor(int HeaderHeight, bool OwnerDrawHeader, bool HasSkinItem, int SkinHeight)
{
    // -1 means no height is forced.
    if (HeaderHeight >= 0) return HeaderHeight;
    if (OwnerDrawHeader && HasSkinItem && SkinHeight > 0) return SkinHeight;
    return -1;
}

void PlaceEditorRect(const TRect &Target, bool Widen, int &X, int &Y, int &Width, int &Height)
{
    X = Target.Left + 3;
    Y = Target.Top;
    if (Widen) Width = std::max(Width, int(Target.Width()) - 4);
    Height = std::max(Height, int(Target.Height()));
}

} // namespace listlayout
