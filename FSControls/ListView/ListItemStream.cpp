/*
 * Converts list rows (TStreamRow) to and from the byte blocks of form data. EncodeItemData writes
 * the version-1 "ItemData" block, DecodeItemData reads it back, and DecodeOldData reads the older
 * "Data" block. A block holds a row count, then for each row a 30-byte field header, a
 * length-prefixed caption and length-prefixed sub-item texts, and after all rows one 16-bit image
 * per sub-item. Both decoders share TCursor and ReadHeaderFields and check the bytes left before
 * each read. When the bytes run short they keep the rows read so far instead of failing.
 */
#include "ListItemStream.h"
#include <windows.h>
#include <algorithm>

namespace listdata {

namespace {

// 30 bytes of fields plus the caption's length byte: the least a row can take.
constexpr size_t kHeader = 31;
// This is the longest text kept, so a length fits its one-byte prefix.
constexpr size_t kMaxText = 255;

void PutU8(std::string &S, uint8_t V) { S.push_back(char(V)); }
// Low byte first: 0x01020304 is written 04 03 02 01.
void PutI32(std::string &S, uint32_t V)
{
    for (int i = 0; i < 4; ++i) S.push_back(char((V >> (8 * i)) & 0xFF));
}
void PutI16(std::string &S, uint16_t V)
{
    S.push_back(char(V & 0xFF));
    S.push_back(char(V >> 8));
}
void PutText(std::string &S, const String &T, size_t Length)
{
    for (size_t i = 0; i < Length; ++i) PutI16(S, uint16_t(T[i]));
}

// Reads bounded by the end of the block.
class TCursor {
public:
    TCursor(const std::string &Bytes, size_t Start, size_t End) : FBytes(Bytes), FPos(Start), FEnd(End) {}
    // Only Left() checks the end; the readers do not, so callers test Left() before each read.
    size_t Left() const { return FPos < FEnd ? FEnd - FPos : 0; }
    size_t Pos() const { return FPos; }
    void Skip(size_t N) { FPos += N; }
    uint8_t U8() { return uint8_t(FBytes[FPos++]); }
    uint32_t U32At(size_t At) const
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(FBytes[At + i])) << (8 * i);
        return v;
    }
    uint32_t U32()
    {
        const uint32_t v = U32At(FPos);
        FPos += 4;
        return v;
    }
    int16_t I16()
    {
        const uint16_t v = uint16_t(uint8_t(FBytes[FPos])) | uint16_t(uint8_t(FBytes[FPos + 1])) << 8;
        FPos += 2;
        return int16_t(v);
    }
    String Wide(size_t Count)
    {
        String s(Count, L'\0');
        for (size_t i = 0; i < Count; ++i) s[i] = wchar_t(uint16_t(I16()));
        return s;
    }
    // Count bytes are converted with the system code page. The result may hold fewer units than
    // bytes, the cursor moves by Count regardless, and a failed conversion gives an empty string.
    String Ansi(size_t Count)
    {
        String s;
        if (Count) {
            const char *p = FBytes.data() + FPos;
            const int n = MultiByteToWideChar(CP_ACP, 0, p, (int)Count, nullptr, 0);
            s.resize((size_t)std::max(n, 0));
            if (n > 0) MultiByteToWideChar(CP_ACP, 0, p, (int)Count, s.data(), n);
        }
        FPos += Count;
        return s;
    }

private:
    const std::string &FBytes;
    size_t FPos;
    size_t FEnd;
};

// Offsets 0..29 of a row header.
void ReadHeaderFields(TCursor &C, TStreamRow &Row, int &SubCount)
{
    const size_t at = C.Pos();
    Row.ImageIndex = int32_t(C.U32At(at));
    Row.StateIndex = int32_t(C.U32At(at + 4));
    Row.OverlayIndex = int32_t(C.U32At(at + 8));
    SubCount = int32_t(C.U32At(at + 12));
    Row.GroupID = int32_t(C.U32At(at + 16));
    Row.UserValue = int32_t(C.U32At(at + 20));
    C.Skip(24);
    Row.ShowCheckBox = C.U8() != 0;
    Row.Checked = C.U8() != 0;
    Row.Data = C.U32();
}

// The 16-bit sub-item images after the rows, as far as the block holds them.
void ReadImageTable(TCursor &C, std::vector<TStreamRow> &Rows)
{
    // Images go row by row, sub-item by sub-item; once fewer than 2 bytes remain, every later
    // entry is -1. SubItemImages must already be sized.
    for (TStreamRow &row : Rows)
        for (size_t i = 0; i < row.SubItems.size(); ++i)
            row.SubItemImages[i] = C.Left() >= 2 ? C.I16() : -1;
}

} // namespace

std::string EncodeItemData(const std::vector<TStreamRow> &Rows)
{
    // Example: a caption of 2 units and one sub-item of 1 unit count 32 + 4 + 3 + 2 = 41.
    uint32_t size = 0;
    for (const TStreamRow &row : Rows) {
        size += 32 + 2 * (uint32_t)std::min(row.Caption.size(), kMaxText);
        for (const String &s : row.SubItems) size += 3 + 2 * (uint32_t)std::min(s.size(), kMaxText);
    }
    std::string out;
    PutU8(out, 1);
    PutI32(out, size);
    PutI32(out, (uint32_t)Rows.size());
    for (const TStreamRow &row : Rows) {
        PutI32(out, uint32_t(row.ImageIndex));
        PutI32(out, uint32_t(row.StateIndex));
        PutI32(out, uint32_t(row.OverlayIndex));
        PutI32(out, uint32_t(row.SubItems.size()));
        PutI32(out, uint32_t(row.GroupID));
        PutI32(out, uint32_t(row.UserValue));
        PutU8(out, row.ShowCheckBox ? 1 : 0);
        PutU8(out, row.Checked ? 1 : 0);
        PutI32(out, row.Data);
        const size_t len = std::min(row.Caption.size(), kMaxText);
        PutU8(out, uint8_t(len));
        PutText(out, row.Caption, len);
        for (const String &s : row.SubItems) {
            const size_t n = std::min(s.size(), kMaxText);
            PutU8(out, uint8_t(n));
            PutText(out, s, n);
        }
    }
    for (const TStreamRow &row : Rows)
        for (size_t i = 0; i < row.SubItems.size(); ++i)
            PutI16(out, uint16_t(int16_t(i < row.SubItemImages.size() ? row.SubItemImages[i] : -1)));
    return out;
}

bool DecodeItemData(const std::string &Bytes, std::vector<TStreamRow> &Rows)
{
    Rows.clear();
    // 9 bytes: the version, size and count.
    if (Bytes.size() < 9 || uint8_t(Bytes[0]) != 1) return false;
    TCursor c(Bytes, 1, Bytes.size());
    c.U32();   // size: counts 32 bytes per row for a 31-byte header, so the bytes are walked instead
    const uint32_t count = c.U32();
    uint32_t i = 0;
    for (; i < count && c.Left() >= kHeader; ++i) {
        TStreamRow row;
        int subCount = 0;
        ReadHeaderFields(c, row, subCount);
        const size_t len = c.U8();
        // A caption that passes the end drops this row; i stays below count, so the image table is
        // not read.
        if (c.Left() < 2 * len) break;
        row.Caption = c.Wide(len);
        bool whole = true;
        for (int k = 0; k < subCount; ++k) {
            if (c.Left() < 1) {
                whole = false;
                break;
            }
            const size_t n = c.U8();
            if (c.Left() < 2 * n) {
                whole = false;
                break;
            }
            row.SubItems.push_back(c.Wide(n));
        }
        row.SubItemImages.assign(row.SubItems.size(), -1);
        Rows.push_back(std::move(row));
        // A row cut short in its sub-items is kept with those read, and reading stops without the
        // image table.
        if (!whole) return true;
    }
    // The image table follows only a block whose rows are all there.
    if (i == count) ReadImageTable(c, Rows);
    return true;
}

bool DecodeOldData(const std::string &Bytes, std::vector<TStreamRow> &Rows)
{
    Rows.clear();
    if (Bytes.size() < 8) return false;
    TCursor head(Bytes, 0, Bytes.size());
    const uint32_t total = head.U32();
    // The leading total bounds the walk when it is at least 8, never beyond the data. Example:
    // total 50 in 60 bytes stops at 50; total 3 uses all 60.
    const size_t end = std::min<size_t>(Bytes.size(), total < 8 ? Bytes.size() : total);
    TCursor c(Bytes, 4, end);
    const uint32_t count = c.U32();
    uint32_t i = 0;
    for (; i < count && c.Left() >= kHeader; ++i) {
        TStreamRow row;
        int subCount = 0;
        ReadHeaderFields(c, row, subCount);
        const size_t len = c.U8();
        // Texts are single-byte here: a length of n needs n bytes, not 2n.
        if (c.Left() < len) break;
        row.Caption = c.Ansi(len);
        bool whole = true;
        for (int k = 0; k < subCount; ++k) {
            if (c.Left() < 1) {
                whole = false;
                break;
            }
            const size_t n = c.U8();
            if (c.Left() < n) {
                whole = false;
                break;
            }
            row.SubItems.push_back(c.Ansi(n));
        }
        row.SubItemImages.assign(row.SubItems.size(), -1);
        Rows.push_back(std::move(row));
        if (!whole) return true;
    }
    // The image table follows only a block whose rows are all there.
    if (i == count) ReadImageTable(c, Rows);
    return true;
}

} // namespace listdata
