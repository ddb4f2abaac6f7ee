// The list view's arithmetic without a window: width rules, automatic widths, the header's
// caption and arrow geometry, the progress cell, the in-place editor's placement.
#pragma once
#include "Controls.h"
#include <vector>

namespace listlayout {

// A column's width setter: 0..MinWidth-1 becomes MinWidth, otherwise above a positive MaxWidth
// MaxWidth; negative values (width types) pass unchanged.
int ClampColumnWidth(int Value, int MinWidth, int MaxWidth);
// A tracked header width: at or below MinWidth MinWidth; at or above a positive MaxWidth
// MaxWidth; otherwise unchanged.
int ClampTrackedWidth(int Width, int MinWidth, int MaxWidth);

struct TAutoColumn {
    int MinWidth = 0;
    int MaxWidth = 0;
    int Width = 0;     // the result
};
// Shares Free among the columns: each round every remaining column gets Free div n (the first also
// Free mod n), a column whose clamped width differs from its share leaves and Free shrinks by its
// width; until none remain or none left in a round. A negative Free counts as 0.
void DistributeAutoWidths(int Free, std::vector<TAutoColumn> &Columns);

// A progress value: the whole text reads as an integer other than -1 ("37" yes; "37%", "", "-1",
// "abc" no).
bool ProgressValue(const String &Text, int &Value);
// The bar's rectangle inside a cell: 2 pixels in from the left, 1 from the right.
TRect ProgressRect(const TRect &Cell);

// Caption rectangle and arrow position of a header section (Section: its rectangle; TextWidth:
// the caption's measured width; Arrow: a sort arrow is shown).
struct THeaderCaption {
    TRect Text;
    int ArrowX = 0;
};
THeaderCaption HeaderCaptionLayout(const TRect &Section, TAlignment Alignment, int TextWidth, bool Arrow);
// The three corners of a sort arrow in a rectangle of height R.Height() (Up: pointing up).
void SortArrowPoints(const TRect &R, bool Up, TPoint Points[3]);
// Whether the system-painted header has room for an arrow: the section is at least the text
// width plus 21 pixels wide.
bool SystemHeaderArrowFits(int SectionWidth, int TextWidth);

// The section under x: sections follow one another with the given widths from 0; both edges
// count. -1 when none.
int SectionAtX(const std::vector<int> &Widths, int X);

// Header height: HeaderHeight when 0 or more, else the skin's height when the header is drawn from
// a skin that has one (SkinHeight > 0 or the item exists), else -1 (no rule).
int HeaderHeightFor(int HeaderHeight, bool OwnerDrawHeader, bool HasSkinItem, int SkinHeight);

// Where the in-place editor goes: x at Target.Left + 3, y at Target.Top; a replacement editor or a
// sub-item gets at least Target's width - 4 and at least its height.
void PlaceEditorRect(const TRect &Target, bool Widen, int &X, int &Y, int &Width, int &Height);

} // namespace listlayout
