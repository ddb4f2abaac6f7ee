// The list view's arithmetic and its form-data row blocks, without windows: tables of width
// rules, automatic widths, progress values, header geometry, and "ItemData" / "Data" fixtures.
#include "ListItemStream.h"
#include "ListLayout.h"
#include "ListTestUtil.h"
#include <gtest/gtest.h>

using namespace listlayout;
using namespace listdata;

namespace {

// Registers the shared list test environment for the whole test binary; gtest takes ownership of
// the object and runs its SetUp before the first test.
testing::Environment *const gEnvironment = testing::AddGlobalTestEnvironment(new lvtest::TListEnvironment);

// Compares the two clamps on the same inputs. The setter clamp passes negative width types (-1,
// -2) through unchanged, while the tracking clamp turns them into the minimum. A maximum of 0
// means there is no upper bound. When the minimum is larger than the maximum, the minimum wins, so
// 5 in 10..3 gives 10 from both clamps.
TEST(ListLayout, WidthRulesOfTheSetterAndOfTracking)
{
    // Each row holds an input width, its MinWidth and MaxWidth, and the results expected from
    // ClampColumnWidth (Set) and from ClampTrackedWidth (Tracked).
    struct Case {
        int Value, Min, Max, Set, Tracked;
    } cases[] = {
        {0, 1, 0, 1, 1},          // 0..MinWidth-1 becomes MinWidth
        {500, 0, 300, 300, 300},  // above MaxWidth
        {-1, 10, 300, -1, 10},    // width types pass the setter
        {-2, 10, 300, -2, 10},
        {5, 10, 3, 10, 10},       // the minimum wins over a smaller maximum
        {50, 0, 0, 50, 50},       // 0: no maximum
        {40, 40, 0, 40, 40},      // at the minimum
        {300, 0, 300, 300, 300},  // at the maximum
    };
    for (const Case &c : cases) {
        // Labels any failure with the value and range, for example "500 in 0..300", because the
        // loop gives every case the same source line.
        SCOPED_TRACE(testing::Message() << c.Value << " in " << c.Min << ".." << c.Max);
        EXPECT_EQ(ClampColumnWidth(c.Value, c.Min, c.Max), c.Set);
        EXPECT_EQ(ClampTrackedWidth(c.Value, c.Min, c.Max), c.Tracked);
    }
}

// Free width is split evenly, with the remainder going to the first columns: 100 over three gives
// 34, 33, 33. A capped column keeps its cap and the rest is shared again, so a cap of 20 leaves 80
// for two columns, 40 each, wherever the cap sits. A minimum is served before the others share, so
// 40 with a minimum of 30 gives 30 and 10. A negative free width gives 0 shares, but a minimum
// still holds (15).
TEST(ListLayout, AutomaticWidthsShareTheFreeWidth)
{
    struct Col {
        int Min, Max;
    };
    struct Case {
        const char *Name;
        int Free;
        std::vector<Col> Cols;
        std::vector<int> Widths;
    } cases[] = {
        {"three in 100", 100, {{0, 0}, {0, 0}, {0, 0}}, {34, 33, 33}},
        {"one capped at 20", 100, {{0, 20}, {0, 0}, {0, 0}}, {20, 40, 40}},
        {"cap on the last", 100, {{0, 0}, {0, 0}, {0, 20}}, {40, 40, 20}},
        {"a minimum takes its share first", 40, {{30, 0}, {0, 0}}, {30, 10}},
        {"narrower than the fixed columns", -60, {{0, 0}, {0, 0}}, {0, 0}},
        {"narrow with a minimum", -60, {{15, 0}, {0, 0}}, {15, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TAutoColumn> cols;
        // DistributeAutoWidths fills in each column's Width in place, so the results are read back
        // from cols in the order the cases list them.
        for (const Col &k : c.Cols) cols.push_back({k.Min, k.Max, 0});
        DistributeAutoWidths(c.Free, cols);
        std::vector<int> widths;
        for (const TAutoColumn &a : cols) widths.push_back(a.Width);
        EXPECT_EQ(widths, c.Widths);
        // Negative widths are width types in the column setter, so a share must stay at 0 or above
        // even when the free width is negative.
        for (int w : widths) EXPECT_GE(w, 0) << "a share never becomes a width type";
    }
}

// Only text that is a whole integer counts as a bar value. A leading minus sign is accepted, and
// values outside 0..100 (250, -5) are passed through as they are. The text -1 is rejected, as are
// a percent sign, an inner space, letters and the empty string.
TEST(ListLayout, OnlyAWholeIntegerOtherThanMinusOneIsAProgressValue)
{
    struct Case {
        const wchar_t *Text;
        bool Bar;
        int Value;
    } cases[] = {
        {L"37", true, 37}, {L"0", true, 0}, {L"100", true, 100}, {L"250", true, 250}, {L"-5", true, -5},
        {L"37%", false, 0}, {L"", false, 0}, {L"-1", false, 0}, {L"abc", false, 0}, {L"3 7", false, 0},
        {L"Done.doc", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(lvtest::Narrow(c.Text));
        int v = -99;
        EXPECT_EQ(ProgressValue(c.Text, v), c.Bar);
        // The value is compared only for accepted texts; for rejected ones the test makes no claim
        // about what v holds afterwards.
        if (c.Bar) {
            EXPECT_EQ(v, c.Value);
        }
    }
    // The bar rectangle is the cell narrowed by 2 on the left and 1 on the right, with top and
    // bottom kept: 100..200 becomes 102..199.
    EXPECT_EQ(ProgressRect(TRect(100, 20, 200, 37)), TRect(102, 20, 199, 37));
}

TEST(ListLayout, HeaderCaptionArrowAndSections)
{
    const TRect section(100, 0, 200, 24);   // h 24: S = 12, m = 11
    // With a 30-wide caption, left alignment starts the text 5 in (105) and puts the arrow at 100
    // + 30 + 9 = 139, whether or not there is an arrow. Right alignment with an arrow ends the
    // text at 200 - 11 - 9 = 180 and puts the arrow at 184; without an arrow the text ends 5
    // short, at 195. Centred text gives up (11 + 4) / 2 = 7 on the right, and its arrow sits at
    // 100 + 134 / 2 = 167.
    struct Case {
        TAlignment Align;
        bool Arrow;
        TRect Text;
        int ArrowX;
    } cases[] = {
        {taLeftJustify, true, {105, 0, 200, 24}, 100 + 30 + 9},
        {taLeftJustify, false, {105, 0, 200, 24}, 100 + 30 + 9},
        {taRightJustify, true, {100, 0, 200 - 11 - 9, 24}, 200 - 11 - 5},
        {taRightJustify, false, {100, 0, 195, 24}, 0},
        {taCenter, true, {100, 0, 200 - (11 + 4) / 2, 24}, 100 + (100 + 30 + 4) / 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Align) << " arrow " << c.Arrow);
        const THeaderCaption l = HeaderCaptionLayout(section, c.Align, 30, c.Arrow);
        EXPECT_EQ(l.Text, c.Text);
        // ArrowX is compared only where it is defined: when an arrow is asked for, or for left
        // alignment. The 0 given for right alignment without an arrow is never checked.
        if (c.Arrow || c.Align == taLeftJustify) {
            EXPECT_EQ(l.ArrowX, c.ArrowX);
        }
    }
    // Arrow of height 24: size (2*24/4)/2 = 6, top (24-6)/2 = 9.
    TPoint up[3], down[3];
    SortArrowPoints(TRect(10, 0, 40, 24), true, up);
    SortArrowPoints(TRect(10, 0, 40, 24), false, down);
    // The triangle is twice the size wide (12) and starts at the rectangle's left, so its points
    // span x 10..22 with the apex at 16. The up arrow has its base at 9 + 6 = 15 and its apex at
    // 9; the down arrow swaps the two.
    EXPECT_EQ(up[0], TPoint(10, 15));
    EXPECT_EQ(up[1], TPoint(16, 9));
    EXPECT_EQ(up[2], TPoint(22, 15));
    EXPECT_EQ(down[0], TPoint(10, 9));
    EXPECT_EQ(down[1], TPoint(16, 15));
    EXPECT_EQ(down[2], TPoint(22, 9));

    // For a 30-wide caption, the point where the system arrow stops fitting lies between a section
    // width of 50 and 51.
    EXPECT_TRUE(SystemHeaderArrowFits(51, 30));
    EXPECT_FALSE(SystemHeaderArrowFits(50, 30));

    // The sections cover the running x ranges 0..50, 50..80 and 80..100, with both edges included.
    // A shared edge goes to the earlier section, the last section keeps its right edge (100), and
    // anything outside the total width, on either side, gives -1.
    const std::vector<int> widths{50, 30, 20};
    EXPECT_EQ(SectionAtX(widths, 0), 0);
    EXPECT_EQ(SectionAtX(widths, 50), 0);   // both edges count: the first span wins
    EXPECT_EQ(SectionAtX(widths, 51), 1);
    EXPECT_EQ(SectionAtX(widths, 100), 2);
    EXPECT_EQ(SectionAtX(widths, 101), -1);
    EXPECT_EQ(SectionAtX(widths, -1), -1);

    // An explicit height (30) always wins. With -1, the skin height (24) is used only when both
    // flags are true; in the other cases shown the result stays -1, meaning the system's height.
    EXPECT_EQ(HeaderHeightFor(30, true, true, 24), 30);
    EXPECT_EQ(HeaderHeightFor(-1, true, true, 24), 24);
    EXPECT_EQ(HeaderHeightFor(-1, false, true, 24), -1);
    EXPECT_EQ(HeaderHeightFor(-1, true, false, 0), -1);
}

TEST(ListLayout, EditorPlacement)
{
    int x, y, w = 20, h = 10;
    // With the flag set, the editor is moved to the cell's left + 3 and its top, and sized to the
    // cell width - 4 (96) and the full cell height (17), even though the incoming 20 x 10 was
    // smaller.
    PlaceEditorRect(TRect(200, 40, 300, 57), true, x, y, w, h);
    EXPECT_EQ(x, 203);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 17);
    w = 150;
    h = 30;
    // With the flag cleared and a size already larger than the cell, width and height are kept as
    // passed; x and y are not checked in this case.
    PlaceEditorRect(TRect(200, 40, 300, 57), false, x, y, w, h);
    EXPECT_EQ(w, 150);   // never narrowed
    EXPECT_EQ(h, 30);
}

// ---- "ItemData" ---------------------------------------------------------------------------------

uint32_t U32(const std::string &B, size_t At)
{
    // Builds a little-endian 32-bit value from the four bytes at At, lowest byte first; At + 4
    // must not exceed B.size(), because operator[] is not bounds-checked.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(B[At + i])) << (8 * i);
    return v;
}

// When no images are given, each sub-item gets image -1, so SubItemImages has the same length as
// SubItems; explicit Images are taken as passed, whatever their length.
TStreamRow Row(const String &Caption, std::vector<String> Subs = {}, std::vector<int> Images = {})
{
    TStreamRow r;
    r.Caption = Caption;
    r.SubItems = std::move(Subs);
    r.SubItemImages = Images.empty() ? std::vector<int>(r.SubItems.size(), -1) : std::move(Images);
    return r;
}

// Layout shown by these checks: byte 0 is the version (1), bytes 1..4 are the size, bytes 5..8 are
// the row count, and then comes a 31-byte row header whose last byte (offset 30) is the caption
// length in UTF-16 units, capped at 255. The 300 x's are therefore stored as 255 units, 510 bytes.
// A row without sub-items adds no image table, so the whole block is 9 + 31 + 510 bytes.
TEST(ItemData, LongCaptionsAreCutTo255AndTheSizeCountsTheirBytes)
{
    TStreamRow r = Row(String(300, L'x'));
    const std::string bytes = EncodeItemData({r});
    EXPECT_EQ(uint8_t(bytes[0]), 1);
    EXPECT_EQ(U32(bytes, 1), 32u + 510u);   // 32 per row (for a 31-byte header) plus 2 bytes a unit
    EXPECT_EQ(U32(bytes, 5), 1u);
    EXPECT_EQ(uint8_t(bytes[9 + 30]), 255);
    EXPECT_EQ(bytes.size(), 9u + 31u + 510u);
    std::vector<TStreamRow> back;
    ASSERT_TRUE(DecodeItemData(bytes, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Caption, String(255, L'x'));
}

// Row header offsets, as checked below: 0 image, 4 state, 8 overlay, 12 sub-item count, 16 group,
// 20 signed user value, 24 show-checkbox byte, 25 checked byte and 26 data (32 bits), with the
// caption length at 30.
TEST(ItemData, EveryFieldComesBackByteExact)
{
    TStreamRow a = Row(L"1", {L"file.pdf", L"12KB", L"", L"All"}, {3, -1, 7, 0});
    a.ImageIndex = 1;
    a.StateIndex = 2;
    a.OverlayIndex = 0;
    a.GroupID = 4;
    a.UserValue = -77;
    a.ShowCheckBox = false;
    a.Checked = true;
    a.Data = 0xDEADBEEF;
    TStreamRow b = Row(L"\u00e9t\u00e9");
    const std::string bytes = EncodeItemData({a, b});
    // Header of row a at offset 9.
    EXPECT_EQ(U32(bytes, 9 + 0), 1u);
    EXPECT_EQ(U32(bytes, 9 + 4), 2u);
    EXPECT_EQ(U32(bytes, 9 + 8), 0u);
    EXPECT_EQ(U32(bytes, 9 + 12), 4u);
    EXPECT_EQ(U32(bytes, 9 + 16), 4u);
    EXPECT_EQ(int32_t(U32(bytes, 9 + 20)), -77);
    EXPECT_EQ(uint8_t(bytes[9 + 24]), 0);
    EXPECT_EQ(uint8_t(bytes[9 + 25]), 1);
    EXPECT_EQ(U32(bytes, 9 + 26), 0xDEADBEEFu);
    // Size: row a 32 + 2 + (3+16)+(3+8)+(3+0)+(3+6), row b 32 + 6.
    EXPECT_EQ(U32(bytes, 1), 32u + 2 + 19 + 11 + 3 + 9 + 32 + 6);
    // The image table: four 16-bit values of row a, none of row b, at the end.
    const size_t table = bytes.size() - 8;
    // The table holds 16-bit values, so image 3 begins with its low byte 3, and -1 is stored as
    // 0xFFFF; the third entry, -1, starts at table + 4, and the check reads its two bytes, which
    // lie at table + 2 and + 3 only if the first entry is counted from table + 0.
    EXPECT_EQ(uint8_t(bytes[table]), 3);
    EXPECT_EQ(uint8_t(bytes[table + 2]), 0xFF);
    EXPECT_EQ(uint8_t(bytes[table + 3]), 0xFF);
    std::vector<TStreamRow> back;
    ASSERT_TRUE(DecodeItemData(bytes, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Caption, L"1");
    EXPECT_EQ(back[0].SubItems, (std::vector<String>{L"file.pdf", L"12KB", L"", L"All"}));
    EXPECT_EQ(back[0].SubItemImages, (std::vector<int>{3, -1, 7, 0}));
    EXPECT_EQ(back[0].ImageIndex, 1);
    EXPECT_EQ(back[0].StateIndex, 2);
    EXPECT_EQ(back[0].OverlayIndex, 0);
    EXPECT_EQ(back[0].GroupID, 4);
    EXPECT_EQ(back[0].UserValue, -77);
    EXPECT_FALSE(back[0].ShowCheckBox);
    EXPECT_TRUE(back[0].Checked);
    EXPECT_EQ(back[0].Data, 0xDEADBEEFu);
    EXPECT_EQ(back[1].Caption, L"\u00e9t\u00e9");
    // Re-encoding the decoded rows reproduces the same bytes, so for this input every field,
    // including the 16-bit images and the non-ASCII caption, survives a round trip.
    EXPECT_EQ(EncodeItemData(back), bytes);
}

TEST(ItemData, DamagedBlocksAreReadAsFarAsTheyHold)
{
    const std::string good = EncodeItemData({Row(L"one", {L"a", L"bb"}), Row(L"two", {L"c"})});
    std::vector<TStreamRow> rows;

    std::string v2 = good;
    v2[0] = 2;
    // A version byte other than 1 makes the decoder return false, and rows is left empty.
    EXPECT_FALSE(DecodeItemData(v2, rows)) << "another version is ignored";
    EXPECT_TRUE(rows.empty());
    // A two-byte input, shorter than the 9-byte preamble, is rejected as well.
    EXPECT_FALSE(DecodeItemData(std::string("\x01\x00", 2), rows));

    // Cut inside the second row: the first comes back whole.
    EXPECT_TRUE(DecodeItemData(good.substr(0, 9 + 31 + 6 + 3 + 5 + 20), rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Caption, L"one");
    EXPECT_EQ(rows[0].SubItems.size(), 2u);

    // A row count far beyond the bytes: only the rows present.
    std::string huge = good;
    // Sets the row count at offset 5 to 0x7FFFFFFF; decoding stops when the bytes run out, keeps
    // the two real rows and still returns true.
    huge[5] = huge[6] = huge[7] = char(0xFF);
    huge[8] = char(0x7F);
    EXPECT_TRUE(DecodeItemData(huge, rows));
    EXPECT_EQ(rows.size(), 2u);

    // A sub-item count of a billion stops at the end of the block.
    std::string subs = good;
    // Sets the first row's sub-item count (header offset 12) to 0x40000000; the decoder stops at
    // the end of the block instead of reserving or reading that many entries.
    subs[9 + 12] = subs[9 + 13] = subs[9 + 14] = 0;
    subs[9 + 15] = char(0x40);
    EXPECT_TRUE(DecodeItemData(subs, rows));
    ASSERT_GE(rows.size(), 1u);
    EXPECT_LT(rows[0].SubItems.size(), 100u);

    // A caption length past the end.
    std::string caption = good.substr(0, 9 + 31 + 2);
    EXPECT_TRUE(DecodeItemData(caption, rows));
    EXPECT_TRUE(rows.empty());
}

TEST(ItemData, TheOlderDataBlockReadsSingleByteTexts)
{
    // Total size (counting these 4 bytes), row count, then per row 30 header bytes, the caption
    // and each sub-item as length-prefixed bytes of the system code page, then 16-bit images.
    std::string b(4, '\0');
    // Appends v as four little-endian bytes, matching the layout that U32 reads back in the other
    // tests.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
    };
    put32(2);
    auto row = [&](int image, int subCount, bool checked, uint32_t data, const std::string &caption,
                   std::vector<std::string> subs) {
        // The 30 header bytes, in order: image, two -1 fields, sub-item count, another -1, user
        // value 5, a byte 1, the checked byte and the 32-bit data. The caption and each sub-item
        // follow as a one-byte length plus raw bytes.
        put32(uint32_t(image));
        put32(uint32_t(-1));
        put32(uint32_t(-1));
        put32(uint32_t(subCount));
        put32(uint32_t(-1));
        put32(5);
        b.push_back(1);
        b.push_back(checked ? 1 : 0);
        put32(data);
        b.push_back(char(caption.size()));
        b += caption;
        for (const std::string &s : subs) {
            b.push_back(char(s.size()));
            b += s;
        }
    };
    row(3, 2, true, 0x1234, "Caf\xE9", {"x", "yz"});
    row(-1, 0, false, 0, "two", {});
    // The image table at the end gives row 0's two sub-items 9 and 0xFFFE, read as a signed 16-bit
    // value, -2; row "two" has no sub-items and adds nothing.
    b.push_back(9);
    b.push_back(0);
    b.push_back(char(0xFE));
    b.push_back(char(0xFF));
    // The total is written only after the rows and table are in place, so it counts its own 4
    // bytes. The text appended afterwards lies outside the total, and the decoder must stop before
    // it.
    const uint32_t total = uint32_t(b.size());
    for (int i = 0; i < 4; ++i) b[i] = char((total >> (8 * i)) & 0xFF);
    b += "trailing bytes after the block";

    std::vector<TStreamRow> rows;
    ASSERT_TRUE(DecodeOldData(b, rows));
    ASSERT_EQ(rows.size(), 2u);
    wchar_t expected[8] = {};
    // The expected caption is converted with the same system code page the decoder uses, so the
    // check holds whichever ANSI page the machine has.
    MultiByteToWideChar(CP_ACP, 0, "Caf\xE9", 4, expected, 8);
    EXPECT_EQ(rows[0].Caption, String(expected));
    EXPECT_EQ(rows[0].SubItems, (std::vector<String>{L"x", L"yz"}));
    EXPECT_EQ(rows[0].SubItemImages, (std::vector<int>{9, -2}));
    EXPECT_EQ(rows[0].ImageIndex, 3);
    EXPECT_TRUE(rows[0].Checked);
    EXPECT_EQ(rows[0].Data, 0x1234u);
    EXPECT_EQ(rows[0].UserValue, 5);
    EXPECT_EQ(rows[1].Caption, L"two");
}

} // namespace
