// State painting on memory DCs: fill modes and tiles kept inside their rectangle, shapes with
// pens, brushes, sides and shadows, image checks (rectangles, opaque variants, grey copies, frame
// strips), regions at any size, and the progress painter.
#include "PaintTestUtil.h"
#include "SkinPaint.h"
#include <climits>

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00, kFuchsia = 0xFF00FF;

// Returns null for a null item; the tests call DrawOnDC on the result without checking it, so a
// part or state index that GetStateAt cannot resolve fails at the call.
TSkinItemState *StateOf(TSkinItem *Item, int PartId, int Index = 0)
{
    return Item ? Item->GetStateAt(PartId, Index) : nullptr;
}

} // namespace

// ---- Fill modes -------------------------------------------------------------------------------

TEST(StatePaint, CentredImagesLandAtTheRoundedOffsetOrShrinkByOnePixel)
{
    TSkinFolder f;
    // 16 x 16 red with a yellow marker at its top-left pixel
    WriteImage(f.Dir / L"m16.png", 16, 16, [](int x, int y) { return x == 0 && y == 0 ? 0xFFFFFF00u : 0xFFFF0000u; });
    // Part 0 centres the 16 x 16 image and part 1 has no fill mode, so the rows below choose the
    // mode by PartId alone.
    TSkinItem *item = f.LoadItem(L"Fill", "<Graphic Name=\"m16.png\"/>"
                                          "<Part FillMode=\"center\"><State Width=\"16\" Height=\"16\"/></Part>"
                                          "<Part><State Width=\"16\" Height=\"16\"/></Part>");
    ASSERT_NE(item, nullptr);
    // Each row gives one DrawOnDC call and the rectangle it is allowed to paint; an empty Drawn
    // means no pixel may change.
    struct TRow {
        const char *Name;
        int PartId;
        TRect Target;
        bool Centre, NoShrink;
        TRect Drawn;   // empty: nothing drawn
    };
    // The offsets are half the spare space, rounded: 17 - 16 = 1 gives 0.5, which rounds to 0, so
    // the image sits at 10..26; 19 - 16 = 3 gives 1.5, which rounds to 2, so it sits at 12..28.
    const TRow rows[] = {
        {"16 into 17: offset round(0.5) = 0", 0, TRect(10, 10, 27, 27), false, false, TRect(10, 10, 26, 26)},
        {"16 into 19: offset round(1.5) = 2", 0, TRect(10, 10, 29, 29), false, false, TRect(12, 12, 28, 28)},
        {"Centre 16 into 10: the inner 8 x 8", 1, TRect(10, 10, 20, 20), true, false, TRect(11, 11, 19, 19)},
        {"Centre and NoShrink: nothing", 1, TRect(10, 10, 20, 20), true, true, TRect()},
        {"no fill mode: stretched over the rectangle", 1, TRect(4, 6, 36, 14), false, false, TRect(4, 6, 36, 14)},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Name);
        TDib dib(40, 40);
        // Frame 0, no clip rectangle; the last two arguments carry the row's Centre and NoShrink
        // flags.
        StateOf(item, r.PartId)->DrawOnDC(dib.DC(), r.Target, 0, 0, nullptr, r.Centre, r.NoShrink);
        EXPECT_EQ(dib.ChangedOutside(r.Drawn), 0);
        if (r.Drawn.IsEmpty()) continue;
        // At natural size the marker shows where the image's corner landed.
        if (r.Drawn.Width() == 16) EXPECT_EQ(dib.Rgb(r.Drawn.Left, r.Drawn.Top), kYellow);
        EXPECT_EQ(dib.Rgb(r.Drawn.Right - 1, r.Drawn.Bottom - 1), kRed);
        // Every pixel of Drawn must be red or yellow, so the image covers the whole rectangle with
        // no gap.
        EXPECT_EQ(dib.Count(r.Drawn, kRed) + dib.Count(r.Drawn, kYellow), r.Drawn.Width() * r.Drawn.Height());
    }
}

TEST(StatePaint, TilesStayInsideTheirRectangleInEveryTransparentMode)
{
    TSkinFolder f;
    // 10 x 10 red tile whose top-left pixel has the key colour
    WriteImage(f.Dir / L"tile.png", 10, 10, [](int x, int y) { return x == 0 && y == 0 ? 0xFFFF00FFu : 0xFFFF0000u; });
    TSkinItem *item = f.LoadItem(L"Tiles", "<Graphic Name=\"tile.png\"/>"
                                           "<Part FillMode=\"tile\"><State Width=\"10\" Height=\"10\"/></Part>"
                                           "<Part FillMode=\"tile\" TransparentMode=\"Mask\"><State Width=\"10\" Height=\"10\"/></Part>"
                                           "<Part FillMode=\"tile\" TransparentMode=\"Alpha\"><State Width=\"10\" Height=\"10\"/></Part>");
    ASSERT_NE(item, nullptr);
    struct TRow {
        const char *Name;
        TRect Target;
        const TRect *Clip;
        TRect Drawn;
        int Markers;   // tile origins inside the drawn area
    };
    const TRect leftHalf(0, 0, 20, 40);
    // Tiles start at the target's corner: from x = 5, a 25-wide target holds columns at 5, 15 and
    // 25, the last cut to 5 pixels, giving 3 markers; 15 rows high adds a second, cut row, giving
    // 6; clipping at x = 20 leaves the columns at 5 and 15, giving 2.
    const TRow rows[] = {
        {"25 x 10: three columns, one row, the last cut", TRect(5, 5, 30, 15), nullptr, TRect(5, 5, 30, 15), 3},
        {"20 x 10: no column past the edge", TRect(5, 5, 25, 15), nullptr, TRect(5, 5, 25, 15), 2},
        {"25 x 15: the second row cut", TRect(5, 5, 30, 20), nullptr, TRect(5, 5, 30, 20), 6},
        {"clip rectangle", TRect(5, 5, 30, 15), &leftHalf, TRect(5, 5, 20, 15), 2},
    };
    const char *modes[] = {"opaque", "mask", "alpha"};
    // The mode index doubles as the part index: 0 opaque, 1 mask, 2 alpha, in the order the parts
    // were declared.
    for (int mode = 0; mode < 3; ++mode)
        for (const TRow &r : rows) {
            SCOPED_TRACE(std::string(modes[mode]) + ": " + r.Name);
            TDib dib(40, 40);
            StateOf(item, mode)->DrawOnDC(dib.DC(), r.Target, 0, 0, r.Clip);
            EXPECT_EQ(dib.ChangedOutside(r.Drawn), 0);
            const int area = r.Drawn.Width() * r.Drawn.Height();
            const int markers = dib.Count(r.Drawn, kFuchsia);
            // The mask mode leaves the key pixels alone.
            EXPECT_EQ(markers, mode == 1 ? 0 : r.Markers);
            // The red count excludes the marker pixels in every mode: they stay fuchsia when
            // drawn, and in mask mode they keep the background, so either way they are not red.
            EXPECT_EQ(dib.Count(r.Drawn, kRed), area - r.Markers);
            // A red pixel right after the corner, with the marker at the corner itself, shows the
            // first tile begins exactly at the target's left edge.
            EXPECT_EQ(dib.Rgb(r.Drawn.Left + 1, r.Drawn.Top), kRed);
            // Mask mode skips the key pixel, so the background colour kSentinel survives there.
            EXPECT_EQ(dib.Rgb(r.Target.Left, r.Target.Top), mode == 1 ? kSentinel : kFuchsia);
        }
}

TEST(StatePaint, CentreTilesNeverShowThroughSeeThroughCaps)
{
    TSkinFolder f;
    // Caps of 4 pixels that are wholly transparent around a green middle of 4 pixels.
    WriteImage(f.Dir / L"h.png", 12, 10, [](int x, int) { return x >= 4 && x < 8 ? 0xFF00FF00u : 0x00FF0000u; });
    WriteImage(f.Dir / L"v.png", 10, 12, [](int, int y) { return y >= 4 && y < 8 ? 0xFF00FF00u : 0x00FF0000u; });
    TSkinItem *item = f.LoadItem(
        L"Caps", "<Part FillMode=\"HCenterTile\" TransparentMode=\"Alpha\"><Graphic Name=\"h.png\"/>"
                 "<State Width=\"12\" Height=\"10\"><Margins Left=\"4\" Right=\"4\"/></State></Part>"
                 "<Part FillMode=\"VCenterTile\" TransparentMode=\"Alpha\"><Graphic Name=\"v.png\"/>"
                 "<State Width=\"10\" Height=\"12\"><Margins Top=\"4\" Bottom=\"4\"/></State></Part>");
    ASSERT_NE(item, nullptr);
    {
        // 30 wide: middle band 4..26, tiles of 4 at 4, 8 .. 24; the last would reach 28.
        TDib dib(40, 20);
        StateOf(item, 0)->DrawOnDC(dib.DC(), TRect(0, 0, 30, 10));
        // 22 x 10 green pixels means the whole middle band is covered, and nothing past 26 shows
        // that the last tile was cut at the band's end.
        EXPECT_EQ(dib.Count(TRect(4, 0, 26, 10), kGreen), 22 * 10);
        EXPECT_EQ(dib.ChangedOutside(TRect(4, 0, 26, 10)), 0);
    }
    {
        TDib dib(20, 40);
        StateOf(item, 1)->DrawOnDC(dib.DC(), TRect(0, 0, 10, 30));
        // The vertical part traced the same way: a 30-high target, a band from 4 to 26, and 22
        // rows of 10 green pixels.
        EXPECT_EQ(dib.Count(TRect(0, 4, 10, 26), kGreen), 22 * 10);
        EXPECT_EQ(dib.ChangedOutside(TRect(0, 4, 10, 26)), 0);
    }
}

TEST(StatePaint, CentreTilesOfAnImageNoWiderThanItsMarginsLeaveTheMiddleAlone)
{
    // Red states whose margins of 4 take the whole image (8 pixels) or more than it (6 pixels):
    // there is no middle to tile. Parts 0-5: 8 pixels, by transparent mode and direction;
    // parts 6 and 7: 6 pixels, opaque.
    TSkinFolder f;
    // The item is built through the fixture skin, so each part's size, colour, margins and fill
    // attribute can be set in a loop. Even part numbers run across, odd ones run down.
    TFixtureSkin::Item &caps = f.Skin.AddItem(L"Caps");
    const wchar_t *modes[] = {L"", L" TransparentMode=\"Mask\"", L" TransparentMode=\"Alpha\""};
    for (int m = 0; m < 3; ++m) {
        caps.AddPart(2 * m).Size(8, 10).Colors({clRed}).Margins(4).Attr(std::wstring(L"FillMode=\"HCenterTile\"") + modes[m]);
        caps.AddPart(2 * m + 1).Size(10, 8).Colors({clRed}).Margins(4).Attr(std::wstring(L"FillMode=\"VCenterTile\"") + modes[m]);
    }
    // Parts 6 and 7 are 6 pixels long against margins of 4 on each side, so the margins overlap.
    caps.AddPart(6).Size(6, 10).Colors({clRed}).Margins(4).Attr(L"FillMode=\"HCenterTile\"");
    caps.AddPart(7).Size(10, 6).Colors({clRed}).Margins(4).Attr(L"FillMode=\"VCenterTile\"");
    f.Skin.Write();
    f.Open();
    TSkinItem *item = f.Engine->FindItem(L"Caps");
    ASSERT_NE(item, nullptr);
    const char *names[] = {"opaque", "mask", "alpha"};
    for (int part = 0; part < 8; ++part) {
        // Even parts are the HCenterTile ones, matching the 2 * m and 2 * m + 1 numbering above.
        const bool across = part % 2 == 0;
        SCOPED_TRACE(std::string(part < 6 ? names[part / 2] : "opaque, narrower than its margins") + (across ? ", across" : ", down"));
        TDib dib(40, 40);
        const TRect target = across ? TRect(0, 0, 30, 10) : TRect(0, 0, 10, 30);
        const TRect first = across ? TRect(0, 0, 4, 10) : TRect(0, 0, 10, 4);
        const TRect middle = across ? TRect(4, 0, 26, 10) : TRect(0, 4, 10, 26);
        const TRect last = across ? TRect(26, 0, 30, 10) : TRect(0, 26, 10, 30);
        StateOf(item, part)->DrawOnDC(dib.DC(), target);
        // Each cap is 4 x 10 = 40 pixels, all red, whether or not the image has any middle.
        EXPECT_EQ(dib.Count(first, kRed), 40);
        EXPECT_EQ(dib.Count(last, kRed), 40);
        // 220 = 22 x 10: the whole middle still holds the background colour kSentinel.
        EXPECT_EQ(dib.Count(middle, kSentinel), 220) << "the middle was painted";
        EXPECT_EQ(dib.ChangedOutside(target), 0);
    }
}

TEST(StatePaint, ClippingHoldsForWholeImagesInEveryTransparentMode)
{
    TSkinFolder f;
    WriteImage(f.Dir / L"solid.png", 10, 10, [](int, int) { return 0xFF0000FFu; });
    TSkinItem *item = f.LoadItem(L"Solid", "<Graphic Name=\"solid.png\"/>"
                                           "<Part><State Width=\"10\" Height=\"10\"/></Part>"
                                           "<Part TransparentMode=\"Mask\"><State Width=\"10\" Height=\"10\"/></Part>"
                                           "<Part TransparentMode=\"Alpha\"><State Width=\"10\" Height=\"10\"/></Part>");
    ASSERT_NE(item, nullptr);
    const TRect target(0, 0, 30, 20), half(0, 0, 15, 20);
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        TDib dib(40, 30);
        // The clip rectangle argument keeps the 30 x 20 stretch to its left 15 x 20 half.
        StateOf(item, mode)->DrawOnDC(dib.DC(), target, 0, 0, &half);
        EXPECT_EQ(dib.Count(half, kBlue), 15 * 20);
        EXPECT_EQ(dib.ChangedOutside(half), 0);
        // The device context's own clipping region as well.
        dib.Fill(kSentinel);
        // SaveDC and RestoreDC bracket IntersectClipRect, so the clip applies only to this one
        // draw.
        const int saved = SaveDC(dib.DC());
        IntersectClipRect(dib.DC(), 5, 5, 12, 9);
        StateOf(item, mode)->DrawOnDC(dib.DC(), target);
        RestoreDC(dib.DC(), saved);
        // The DC clip of 5..12 by 5..9 admits 7 x 4 = 28 pixels, all of them blue.
        EXPECT_EQ(dib.Count(TRect(5, 5, 12, 9), kBlue), 7 * 4);
        EXPECT_EQ(dib.ChangedOutside(TRect(5, 5, 12, 9)), 0);
    }
}

TEST(StatePaint, NineSlicedStatesAreCutFromTheirPlaceInTheImage)
{
    TSkinFolder f;
    // Two 10 x 10 states side by side and one below: a 2-pixel border around a centre, each in
    // its own colours.
    const uint32_t border[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}, centre[] = {0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    WriteImage(f.Dir / L"sheet.png", 20, 20, [&](int x, int y) {
        // A row of 10 or more selects state 2 over the full width; above it, column 10 splits
        // state 0 from state 1.
        const int i = y >= 10 ? 2 : x >= 10 ? 1 : 0;
        // The bottom-right quarter belongs to no state and stays fully transparent black.
        if (i == 1 && y >= 10) return 0u;
        const int lx = x % 10, ly = y % 10;
        return lx < 2 || ly < 2 || lx >= 8 || ly >= 8 ? border[i] : centre[i];
    });
    std::string xml;
    // The mask part keys on black, which occurs only in the unused quarter, so all three modes
    // should draw each state's pixels alike.
    for (const char *mode : {"", " TransparentMode=\"Mask\" TransparentColor=\"clBlack\"", " TransparentMode=\"Alpha\""})
    {
        const std::string margins = "><Margins Left=\"2\" Top=\"2\" Right=\"2\" Bottom=\"2\"/></State>";
        // Each part holds three states at (0, 0), (10, 0) and (0, 10), each with 2-pixel margins
        // on every side.
        xml += std::string("<Part") + mode + "><State Left=\"0\" Top=\"0\" Width=\"10\" Height=\"10\"" + margins +
               "<State Left=\"10\" Top=\"0\" Width=\"10\" Height=\"10\"" + margins +
               "<State Left=\"0\" Top=\"10\" Width=\"10\" Height=\"10\"" + margins + "</Part>";
    }
    TSkinItem *item = f.LoadItem(L"Sheet", "<Graphic Name=\"sheet.png\"/>" + xml);
    ASSERT_NE(item, nullptr);
    for (int mode = 0; mode < 3; ++mode)
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " state " << i);
            TDib dib(40, 30);
            const TRect r(3, 4, 33, 24);
            // The part is chosen by mode and the state by i, so every state of every mode is cut
            // from its own cell.
            StateOf(item, mode, i)->DrawOnDC(dib.DC(), r);
            EXPECT_EQ(dib.ChangedOutside(r), 0);
            // The target's top-left and bottom-right corners must show that state's own border
            // colour, not a neighbour's.
            EXPECT_EQ(dib.Rgb(3, 4), border[i] & 0xFFFFFF);
            EXPECT_EQ(dib.Rgb(32, 23), border[i] & 0xFFFFFF);
            // The 30 x 20 target minus its 2-pixel borders leaves 5..31 by 6..22, which is 26 x 16
            // pixels of that state's centre colour.
            EXPECT_EQ(dib.Count(TRect(5, 6, 31, 22), centre[i] & 0xFFFFFF), 26 * 16);
        }
}

// ---- Shapes -----------------------------------------------------------------------------------

TEST(StatePaint, BoxesFillTheirRectangleAndOutlinesGrowByOnePixel)
{
    TSkinFolder f;
    TSkinItem *item = f.LoadItem(
        L"Boxes",
        "<Part><State type=\"box\"><Brush Color=\"clRed\"/></State></Part>"
        "<Part><State type=\"box\"><Pen Color=\"clBlue\"/><Brush Color=\"clRed\"/></State></Part>"
        "<Part><State type=\"box\"><Pen Color=\"clBlue\"/><Brush Color=\"clRed\" Style=\"clear\"/><Frame top=\"True\"/></State></Part>"
        "<Part><State type=\"box\"><Pen Color=\"clBlue\"/><Brush Color=\"clRed\"/><Shadow X=\"2\" Y=\"2\" Color=\"clLime\"/></State></Part>"
        "<Part><State type=\"box\"><Pen Color=\"clBlue\"/><Brush Color=\"clRed\"/>"
        "<Shadow style=\"double\" X=\"2\" Y=\"2\" Color=\"clLime\" X2=\"4\" Y2=\"4\" Color2=\"clYellow\"/></State></Part>"
        "<Part><State type=\"horizontalline\"><Pen Color=\"clBlue\"/></State></Part>"
        "<Part><State type=\"verticalline\"><Pen Color=\"clBlue\"/></State></Part>");
    ASSERT_NE(item, nullptr);
    // A 10 x 7 rectangle, so a full fill is 70 pixels.
    const TRect r(5, 5, 15, 12);
    {
        SCOPED_TRACE("null pen: exactly the rectangle");
        TDib dib(30, 30);
        StateOf(item, 0)->DrawOnDC(dib.DC(), r);
        EXPECT_EQ(dib.Count(r, kRed), r.Width() * r.Height());
        EXPECT_EQ(dib.ChangedOutside(r), 0);
    }
    {
        SCOPED_TRACE("pen: the outline one pixel beyond on the right and below");
        TDib dib(30, 30);
        StateOf(item, 1)->DrawOnDC(dib.DC(), r);
        const TRect grown(5, 5, 16, 13);
        EXPECT_EQ(dib.ChangedOutside(grown), 0);
        // Column 15 and row 12 lie just outside r, yet they carry the blue outline.
        EXPECT_EQ(dib.Rgb(15, 8), kBlue);
        EXPECT_EQ(dib.Rgb(10, 12), kBlue);
        EXPECT_EQ(dib.Rgb(5, 5), kBlue);
        EXPECT_EQ(dib.Rgb(14, 11), kRed);
    }
    {
        SCOPED_TRACE("top side with a clear brush: one line");
        TDib dib(30, 30);
        StateOf(item, 2)->DrawOnDC(dib.DC(), r);
        // With a clear brush and only the top side set, just the 10 pixels of row 5 change.
        EXPECT_EQ(dib.Count(TRect(5, 5, 15, 6), kBlue), 10);
        EXPECT_EQ(dib.ChangedOutside(TRect(5, 5, 15, 6)), 0);
    }
    {
        SCOPED_TRACE("offset shadow at (2, 2): neither it nor the box grows");
        TDib dib(30, 30);
        StateOf(item, 3)->DrawOnDC(dib.DC(), r);
        // The shadow is r moved by (2, 2), so the changed area spreads to 17 x 14 and no further.
        EXPECT_EQ(dib.ChangedOutside(TRect(5, 5, 17, 14)), 0);
        EXPECT_EQ(dib.Rgb(16, 10), Px(clLime));   // the shadow's outline, at R + 1
        EXPECT_EQ(dib.Rgb(14, 8), kBlue);         // the box's outline, at R - 1
        EXPECT_EQ(dib.Rgb(15, 8), Px(clLime));    // no box pixel at R
        EXPECT_EQ(dib.Rgb(13, 13), Px(clLime));
        EXPECT_EQ(dib.Rgb(7, 7), kRed);
    }
    {
        SCOPED_TRACE("double shadow: the far one first");
        TDib dib(30, 30);
        StateOf(item, 4)->DrawOnDC(dib.DC(), r);
        // The far shadow, moved by (4, 4), bounds the change at 19 x 16.
        EXPECT_EQ(dib.ChangedOutside(TRect(5, 5, 19, 16)), 0);
        EXPECT_EQ(dib.Rgb(18, 10), kYellow);    // only the far shadow reaches here
        EXPECT_EQ(dib.Rgb(16, 10), Px(clLime));  // where both lie, the near one is on top
        EXPECT_EQ(dib.Rgb(7, 7), kRed);
    }
    {
        SCOPED_TRACE("lines along the top and down the left");
        TDib dib(30, 30);
        StateOf(item, 5)->DrawOnDC(dib.DC(), r);
        EXPECT_EQ(dib.Count(TRect(5, 5, 15, 6), kBlue), 10);
        EXPECT_EQ(dib.ChangedOutside(TRect(5, 5, 15, 6)), 0);
        dib.Fill(kSentinel);
        StateOf(item, 6)->DrawOnDC(dib.DC(), r);
        // The vertical line runs down column 5 for r's 7 rows and nothing more.
        EXPECT_EQ(dib.Count(TRect(5, 5, 6, 12), kBlue), 7);
        EXPECT_EQ(dib.ChangedOutside(TRect(5, 5, 6, 12)), 0);
    }
}

TEST(StatePaint, RoundShapesStayInsideTheirGrownRectangle)
{
    TSkinFolder f;
    TSkinItem *item = f.LoadItem(L"Round", "<Part><State type=\"roundrect\" Width=\"8\" Height=\"8\"><Pen Color=\"clBlue\"/>"
                                           "<Brush Color=\"clRed\"/></State></Part>"
                                           "<Part><State type=\"ellipse\"><Brush Color=\"clRed\"/></State></Part>");
    ASSERT_NE(item, nullptr);
    for (int part = 0; part < 2; ++part) {
        SCOPED_TRACE(part == 0 ? "round rectangle" : "ellipse");
        TDib dib(40, 40);
        const TRect r(5, 5, 25, 25);
        StateOf(item, part)->DrawOnDC(dib.DC(), r);
        // Both shapes are bounded by r grown by one pixel on the right and below.
        EXPECT_EQ(dib.ChangedOutside(TRect(5, 5, 26, 26)), 0);
        EXPECT_EQ(dib.Rgb(15, 15), kRed);
        EXPECT_EQ(dib.Rgb(5, 5), kSentinel);   // a corner stays clear
        EXPECT_EQ(dib.Rgb(24, 5), kSentinel);
    }
}

TEST(StatePaint, HatchStylesMapInOrder)
{
    TSkinFolder f;
    std::string xml;
    for (const char *style : {"horizontal", "vertical", "fdiagonal", "bdiagonal", "cross", "diagcross"})
        xml += std::string("<Part><State type=\"box\"><Brush Color=\"clRed\" Style=\"") + style + "\"/></State></Part>";
    TSkinItem *item = f.LoadItem(L"Hatch", xml);
    ASSERT_NE(item, nullptr);
    // Which neighbour a hatch line continues to: (dx, dy) pairs every coloured pixel must share.
    struct TRow {
        const char *Name;
        int Dx, Dy;
    };
    // A hatch line continues from a red pixel to its neighbour at (Dx, Dy); bdiagonal rises to the
    // right, hence Dy = -1.
    const TRow lines[] = {{"horizontal", 1, 0}, {"vertical", 0, 1}, {"fdiagonal", 1, 1}, {"bdiagonal", 1, -1}};
    const TRect r(8, 8, 40, 40);
    for (int i = 0; i < 6; ++i) {
        TDib dib(48, 48);
        StateOf(item, i)->DrawOnDC(dib.DC(), r);
        EXPECT_EQ(dib.ChangedOutside(r), 0);
        const int red = dib.Count(r, kRed);
        // Some lines, with the background between them (the phase is the system's own).
        EXPECT_GT(red, 0);
        // Less than half the area is red, so the brush drew lines with background between them,
        // not a solid fill.
        EXPECT_LT(red, r.Width() * r.Height() / 2);
        if (i < 4) {
            SCOPED_TRACE(lines[i].Name);
            int broken = 0;
            // The scan skips r's outer ring, so every neighbour it probes, including y - 1 for
            // bdiagonal, stays inside r.
            for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
                for (int x = r.Left + 1; x < r.Right - 1; ++x)
                    if (dib.Rgb(x, y) == kRed && dib.Rgb(x + lines[i].Dx, y + lines[i].Dy) != kRed) ++broken;
            EXPECT_EQ(broken, 0);
        } else {
            // Cross: horizontal and vertical lines both run; diagonal cross: both diagonals.
            const bool cross = i == 4;
            bool a = false, b = false;
            for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
                for (int x = r.Left + 1; x < r.Right - 1; ++x) {
                    if (dib.Rgb(x, y) != kRed) continue;
                    // A holds once some red pixel has two more red pixels in line in the first
                    // direction, B the same for the second direction; both must hold for the
                    // style.
                    a = a || (cross ? dib.Rgb(x + 1, y) == kRed && dib.Rgb(x + 2, y) == kRed
                                    : dib.Rgb(x + 1, y + 1) == kRed && dib.Rgb(x + 2, y + 2) == kRed);
                    b = b || (cross ? dib.Rgb(x, y + 1) == kRed && dib.Rgb(x, y + 2) == kRed
                                    : dib.Rgb(x + 1, y - 1) == kRed && dib.Rgb(x + 2, y - 2) == kRed);
                }
            EXPECT_TRUE(a && b) << (cross ? "cross" : "diagcross");
        }
    }
}

// ---- Image checks -----------------------------------------------------------------------------

TEST(StatePaint, ARectangleBeyondItsImageDrawsNothing)
{
    TSkinFolder f;
    WriteImage(f.Dir / L"30x20.png", 30, 20, [](int, int) { return 0xFFFF0000u; });
    TSkinItem *item = f.LoadItem(L"Wide", "<Graphic Name=\"30x20.png\"/><Part><State Width=\"40\" Height=\"20\"/></Part>");
    ASSERT_NE(item, nullptr);
    TDib dib(50, 30);
    // The state asks for 40 columns of a 30-wide image, so DrawOnDC returns false.
    EXPECT_FALSE(StateOf(item, 0)->DrawOnDC(dib.DC(), TRect(0, 0, 40, 20)));
    // An empty rectangle makes this check cover the whole DIB: no pixel may change.
    EXPECT_EQ(dib.ChangedOutside(TRect()), 0);
    // The state that could not be resolved against its image also reports a zero size.
    EXPECT_EQ(StateOf(item, 0)->GetWidth(), 0);
    EXPECT_EQ(StateOf(item, 0)->GetHeight(), 0);
}

TEST(StatePaint, OpaqueUsersOfAnImageLeaveItsAlphaToTheBlendingOnes)
{
    TSkinFolder f;
    // Half-transparent blue: drawn opaque it is blue, blended over red it is purple.
    WriteImage(f.Dir / L"half.png", 10, 10, [](int, int) { return 0x800000FFu; });
    TSkinItem *item = f.LoadItem(L"Half", "<Graphic Name=\"half.png\"/>"
                                          "<Part><State Width=\"10\" Height=\"10\"/></Part>"
                                          "<Part TransparentMode=\"Alpha\"><State Width=\"10\" Height=\"10\"/></Part>");
    ASSERT_NE(item, nullptr);
    TDib first(10, 10);
    StateOf(item, 0)->DrawOnDC(first.DC(), TRect(0, 0, 10, 10));   // the opaque user paints first
    EXPECT_EQ(first.Rgb(5, 5), kBlue);
    // This DIB starts red, so a correct blend of half-transparent blue lands near the red-blue
    // midpoint.
    TDib second(10, 10, 0xFFFF0000);
    StateOf(item, 1)->DrawOnDC(second.DC(), TRect(0, 0, 10, 10));
    // The blended pixel may be at most 2 away from a 128 mix of red and blue.
    EXPECT_LE(Distance(second.Rgb(5, 5), Mix(kRed, kBlue, 128)), 2);
    // The image itself keeps its alpha; the opaque users share one copy of it.
    TBitmap *shared = StateOf(item, 1)->GetBitmap();
    // Alpha 0x80 survives in the bitmap the alpha state holds, even though the opaque state was
    // drawn first.
    EXPECT_EQ(static_cast<uint32_t *>(shared->ScanLine(5))[5] >> 24, 0x80u);
    EXPECT_NE(StateOf(item, 0)->GetBitmap(), shared);
    // The opaque state draws from the image's opaque bitmap, a separate object from the alpha
    // state's bitmap.
    EXPECT_EQ(StateOf(item, 0)->GetBitmap(), item->GetImage()->GetOpaqueBitmap());
}

TEST(StatePaint, AGreyKeyedStateKeepsItsKeyClear)
{
    TSkinFolder f;
    WriteImage(f.Dir / L"key.png", 10, 10, [](int x, int) { return x < 3 ? 0xFFFF00FFu : 0xFF2060E0u; });
    TSkinItem *item = f.LoadItem(L"Key", "<Graphic Name=\"key.png\"/>"
                                         "<Part TransparentColor=\"clFuchsia\"><State Width=\"10\" Height=\"10\"/></Part>");
    ASSERT_NE(item, nullptr);
    // With all four flags false, SelectStateEx yields the part's grey state; the assertion below
    // requires Grayed to be set.
    TSkinItemState *grey = item->GetPart(0)->SelectStateEx(false, false, false, false);
    ASSERT_NE(grey, nullptr);
    ASSERT_TRUE(grey->Grayed);
    for (int round = 0; round < 2; ++round) {   // a grey copy is made per draw
        TDib dib(20, 20);
        grey->DrawOnDC(dib.DC(), TRect(0, 0, 10, 10));
        // Three key columns of 10 rows, 30 pixels, must stay at the background colour in every
        // round.
        EXPECT_EQ(dib.Count(TRect(0, 0, 3, 10), kSentinel), 30);
        const uint32_t g = dib.Rgb(6, 6);
        // Equal red, green and blue bytes mean the pixel was drawn grey, and not left as
        // background.
        EXPECT_EQ(g & 0xFF, (g >> 8) & 0xFF);
        EXPECT_EQ(g & 0xFF, (g >> 16) & 0xFF);
        EXPECT_NE(g, kSentinel);
    }
    // The coloured state still draws in colour from the same image afterwards.
    TDib dib(20, 20);
    StateOf(item, 0)->DrawOnDC(dib.DC(), TRect(0, 0, 10, 10));
    // 0x2060E0 is the image's own colour, so drawing the grey copy left the shared image in
    // colour.
    EXPECT_EQ(dib.Rgb(6, 6), 0x2060E0u);
}

TEST(StatePaint, AFrameBeyondTheStripDrawsTheFirstFrame)
{
    TSkinFolder f;
    // Two frames side by side (red, green), but the state claims four.
    WriteImage(f.Dir / L"strip.png", 32, 16, [](int x, int) { return x < 16 ? 0xFFFF0000u : 0xFF00FF00u; });
    TSkinItem *item = f.LoadItem(L"Strip", "<Graphic Name=\"strip.png\"/>"
                                           "<Part><State Width=\"16\" Height=\"16\"><Animation FrameCount=\"4\"/></State></Part>");
    ASSERT_NE(item, nullptr);
    // Frames 0 and 1 lie in the 32-pixel strip. Frames 2 and 3 would start at x = 32 and 48, past
    // its end, and 7 and -1 are out of range, so each of those draws frame 0, red.
    const std::pair<int, uint32_t> frames[] = {{0, kRed}, {1, kGreen}, {2, kRed}, {3, kRed}, {7, kRed}, {-1, kRed}};
    for (auto [frame, colour] : frames) {
        SCOPED_TRACE(frame);
        TDib dib(16, 16);
        StateOf(item, 0)->DrawOnDC(dib.DC(), TRect(0, 0, 16, 16), frame);
        EXPECT_EQ(dib.Count(TRect(0, 0, 16, 16), colour), 256);
    }
}

TEST(StatePaint, DrawAtUsesTheNaturalSizeAndTheOpaqueMarkDropsTransparency)
{
    TSkinFolder f;
    WriteImage(f.Dir / L"dot.png", 8, 6, [](int x, int) { return x < 4 ? 0x00000000u : 0xFF0000FFu; });
    TSkinItem *item = f.LoadItem(L"Dot", "<Graphic Name=\"dot.png\"/>"
                                         "<Part TransparentMode=\"Alpha\"><State Width=\"8\" Height=\"6\"/></Part>");
    ASSERT_NE(item, nullptr);
    TDib dib(20, 20);
    // Drawn at (3, 4) at its natural 8 x 6 size; the left four columns are transparent, so only
    // the blue 4 x 6 block at 7..11 by 4..10 changes.
    StateOf(item, 0)->DrawAt(dib.Canvas(), 3, 4);
    EXPECT_EQ(dib.ChangedOutside(TRect(7, 4, 11, 10)), 0);
    EXPECT_EQ(dib.Count(TRect(7, 4, 11, 10), kBlue), 24);
    item->GetPart(0)->Opaque = true;   // a skinned form's frame: copied as it is
    dib.Fill(kSentinel);
    StateOf(item, 0)->DrawAt(dib.Canvas(), 3, 4);
    // With Opaque set, the transparent half is copied as black: 4 x 6 = 24 pixels of 0.
    EXPECT_EQ(dib.Count(TRect(3, 4, 7, 10), 0), 24);
}

// ---- Regions ----------------------------------------------------------------------------------

TEST(StatePaint, RegionsAtTheImageSizeAndStretchedKeepTheirCorners)
{
    TSkinFolder f;
    // 20 x 20 with 3 x 3 transparent corners
    WriteImage(f.Dir / L"shape.png", 20, 20, [](int x, int y) {
        const bool corner = (x < 3 || x >= 17) && (y < 3 || y >= 17);
        return corner ? 0x00000000u : 0xFF808080u;
    });
    TSkinItem *item = f.LoadItem(L"Shape", "<Graphic Name=\"shape.png\"/>"
                                           "<Part TransparentMode=\"Alpha\"><State Width=\"20\" Height=\"20\">"
                                           "<Margins Left=\"4\" Top=\"4\" Right=\"4\" Bottom=\"4\"/></State></Part>");
    ASSERT_NE(item, nullptr);
    TSkinItemState *s = StateOf(item, 0);
    // At the image's own size the region matches BitmapToRegion over the state's rectangle with no
    // key colour.
    HRGN same = s->GetRegion(20, 20);
    ASSERT_NE(same, nullptr);
    HRGN expected = BitmapToRegion(s->GetBitmap(), s->GetRect(), clNone);
    EXPECT_TRUE(EqualRgn(same, expected));
    DeleteObject(expected);
    DeleteObject(same);
    // The region data is kept on the state after the first GetRegion call.
    RGNDATA *data = s->RegionData;
    EXPECT_NE(data, nullptr);

    HRGN big = s->GetRegion(60, 40);
    ASSERT_NE(big, nullptr);
    // The same RegionData pointer after a second, larger region shows the data was built once and
    // reused.
    EXPECT_EQ(s->RegionData, data);   // built once, copies scaled
    // With margins of 4, the 3 x 3 corners keep their size when stretched: (3, 3) is inside, and
    // on the right the corner begins at 60 - 3 = 57, so (56, 1) is inside and (58, 1) is out.
    const std::pair<POINT, bool> probes[] = {
        {{1, 1}, false},   {{2, 2}, false},  {{3, 3}, true},   {{58, 1}, false}, {{56, 1}, true},
        {{1, 38}, false},  {{58, 38}, false}, {{30, 20}, true}, {{3, 1}, true},
    };
    for (auto [p, in] : probes) EXPECT_EQ(PtInRegion(big, p.x, p.y) != 0, in) << p.x << "," << p.y;
    DeleteObject(big);
    // A default-constructed state has nothing to build a region from and returns null.
    EXPECT_EQ(TSkinItemState().GetRegion(10, 10), nullptr);
}

// ---- Progress ---------------------------------------------------------------------------------

TEST(StatePaint, ProgressTextSplitsInTheColoursOfEachShare)
{
    TSkinFolder f;
    // The left half is light and the right half is dark, one half for each state of the part.
    WriteImage(f.Dir / L"bar.png", 16, 10, [](int x, int) { return x < 8 ? 0xFFF0F0F0u : 0xFF102080u; });
    TSkinItem *item = f.LoadItem(
        L"Bar", "<Graphic Name=\"bar.png\"/>"
                "<Part><State Width=\"8\" Height=\"10\"><Font Color=\"clBlack\" Name=\"Tahoma\" Size=\"10\" Style=\"bold\"/></State>"
                "<State Left=\"8\" Top=\"0\" Width=\"8\" Height=\"10\"><Font Color=\"clYellow\" Name=\"Tahoma\" Size=\"10\" Style=\"bold\"/></State></Part>");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(SkinProgressText(30, 0, 100), L"30%");
    TDib dib(60, 24);
    const TRect r(0, 0, 40, 20);
    // The dark state fills the done share from the left and the light state fills the rest; each
    // share's text takes that state's font colour.
    DrawSkinProgressOnDC(dib.DC(), nullptr, r, item->GetPart(0), 30, 0, 100, true);
    // 30 of 0..100 across 40 pixels gives 12 columns for the done share.
    const int edge = 12;   // round(40 * 0.3)
    EXPECT_EQ(dib.ChangedOutside(r), 0);
    EXPECT_EQ(dib.Rgb(1, 1), 0x102080u);
    EXPECT_EQ(dib.Rgb(38, 1), 0xF0F0F0u);
    // The text crosses the edge: yellow only left of it, black only right of it.
    EXPECT_GT(dib.Count(TRect(0, 0, edge, 20), kYellow), 0);
    // Black text pixels exist right of the edge, and the checks that follow confine each colour to
    // its own side of it.
    EXPECT_GT(dib.Count(TRect(edge, 0, 40, 20), 0), 0);
    EXPECT_EQ(dib.Count(TRect(edge, 0, 40, 20), kYellow), 0);
    EXPECT_EQ(dib.Count(TRect(0, 0, edge, 20), 0), 0);
    // A state wider than the bar: nothing at all.
    dib.Fill(kSentinel);
    // A 7-pixel bar is narrower than the 8-pixel states, so the call paints nothing.
    DrawSkinProgressOnDC(dib.DC(), nullptr, TRect(0, 0, 7, 20), item->GetPart(0), 30, 0, 100, true);
    EXPECT_EQ(dib.ChangedOutside(TRect()), 0);
}

TEST(StatePaint, PlainProgressBarsFillBlueInsideTheirFrameAndNeverPastTheirRectangle)
{
    struct TRow {
        const char *Name;
        int Position, Min, Max;
        // Blue is the number of filled interior columns, each 18 rows high.
        int Blue;   // blue columns after the frame
        const wchar_t *Text;
    };
    // The bar is 102 wide with a one-pixel frame, leaving 100 interior columns, so a percentage
    // equals a column count. Out-of-range, empty and reversed ranges give 0 or 100, and
    // INT_MIN..INT_MAX must not overflow.
    const TRow rows[] = {
        {"half of 102", 50, 0, 100, 50, L"50%"},
        {"a range of nothing", 7, 7, 7, 0, L"0%"},
        {"below the range", -5, 0, 100, 0, L"0%"},
        {"past the range (a list cell's any integer)", 250, 0, 100, 100, L"100%"},
        {"the widest range", INT_MAX, INT_MIN, INT_MAX, 100, L"100%"},
        {"reversed", 5, 10, 0, 0, L"0%"},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(SkinProgressText(r.Position, r.Min, r.Max), r.Text);
        TDib dib(130, 30);
        const TRect bar(10, 5, 112, 25);
        DrawSkinProgressOnDC(dib.DC(), nullptr, bar, nullptr, r.Position, r.Min, r.Max, false);
        EXPECT_EQ(dib.ChangedOutside(bar), 0);
        // The frame sits at the bar's first and last columns, 10 and 111.
        EXPECT_EQ(dib.Rgb(10, 15), Px(clWindowFrame));
        EXPECT_EQ(dib.Rgb(111, 15), Px(clWindowFrame));
        EXPECT_EQ(dib.Count(TRect(11, 6, 111, 24), kBlue), r.Blue * 18);
        // The columns that are not blue are white, so blue and white together fill all 100 x 18
        // interior pixels.
        EXPECT_EQ(dib.Count(TRect(11, 6, 111, 24), 0xFFFFFF), (100 - r.Blue) * 18);
        // With text: still nothing outside.
        dib.Fill(kSentinel);
        // A 20-wide bar is too narrow for the text, yet nothing may be drawn outside it.
        DrawSkinProgressOnDC(dib.DC(), nullptr, TRect(10, 5, 30, 25), nullptr, r.Position, r.Min, r.Max, true);
        EXPECT_EQ(dib.ChangedOutside(TRect(10, 5, 30, 25)), 0);
    }
}
