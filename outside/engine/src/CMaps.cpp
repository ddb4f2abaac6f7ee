/*
 * Turns embedded CMap text and built-in packed tables into lookups from character codes to CIDs
 * and to Unicode text. Parse collects codespace ranges, CID ranges and ToUnicode strings, then
 * sorts the CID ranges and trims their overlaps so that FindRange can binary-search them. Built-in
 * CMaps and CID collections are zlib-compressed varint streams, decoded on first request into one
 * process-wide store that a mutex guards and that keeps them for the life of the process. A
 * predefined map that has no range for a code falls back to its base map, and that one to its own
 * base.
 */
#include "CMaps.h"
#include <zlib.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include "CjkTables.h"
#include "Fonts.h"
#include "PdfObject.h"

namespace pdf {

namespace {

// These caps bound what one CMap can add; once a cap is reached, later entries are still read but
// dropped.
constexpr size_t kMaxCMapEntries = 1u << 20;  // code ranges (16 bytes each)
constexpr size_t kMaxUnicodeEntries = 200000;  // ToUnicode entries: a map of strings

// Big-endian: bytes 81 40 give 0x8140, and beyond four bytes the leading ones are shifted out.
uint32_t BytesToCode(std::string_view s)
{
    uint32_t v = 0;
    for (unsigned char c : s) v = (v << 8) | c;
    return v;
}

// Pairs of bytes become big-endian UTF-16 units; a lone byte becomes one unit, and an odd trailing
// byte after pairs is dropped.
std::wstring Utf16Be(std::string_view s)
{
    std::wstring w;
    for (size_t i = 0; i + 1 < s.size(); i += 2) w += wchar_t(((unsigned char)s[i] << 8) | (unsigned char)s[i + 1]);
    if (s.size() == 1) w += wchar_t((unsigned char)s[0]);
    return w;
}

bool IsCode(const Token &t) { return t.kind == Tok::HexString || t.kind == Tok::String; }

// Orders by (bytes, hi), so lower_bound stops at the first range of that length whose end is not
// below the code.
bool RangeLess(const CidRange &r, uint64_t key) { return ((uint64_t(r.bytes) << 32) | r.hi) < key; }

// The range holding (bytes, code) in ranges sorted by (bytes, lo) that do not overlap.
const CidRange *FindRange(const std::vector<CidRange> &ranges, int bytes, uint32_t code)
{
    // For example, with ranges (2, 8140..817E) and (2, 8180..81FC), code 0x8150 lands on the
    // first, and code 0x817F lands on the second and fails the lo test.
    uint64_t key = (uint64_t(bytes) << 32) | code;
    auto it = std::lower_bound(ranges.begin(), ranges.end(), key, RangeLess);
    if (it != ranges.end() && it->bytes == bytes && it->lo <= code && code <= it->hi) return &*it;
    return nullptr;
}

}  // namespace

// Returns the shortest length whose bytes fall in a range of that length, or 0. For example, with
// <00>-<80> and <8140>-<9FFC>, bytes 81 40 fail at length 1 (0x81 > 0x80) and match at length 2.
int MatchCodespace(const std::vector<CodespaceRange> &cs, const unsigned char *s, size_t n)
{
    uint32_t v = 0;
    for (int len = 1; len <= 4 && size_t(len) <= n; ++len) {
        v = (v << 8) | s[len - 1];
        for (auto &r : cs) {
            if (r.bytes != len) continue;
            // Each byte within the range's bounds for that byte, as CMaps define it.
            bool in = true;
            for (int k = 0; k < len && in; ++k) {
                // Byte k counted from the left; the same shift picks the matching byte of the
                // bounds.
                unsigned shift = unsigned(8 * (len - 1 - k));
                unsigned b = (v >> shift) & 0xFF, lo = (r.lo >> shift) & 0xFF, hi = (r.hi >> shift) & 0xFF;
                in = b >= lo && b <= hi;
            }
            if (in) return len;
        }
    }
    return 0;
}

// The last two operands are kept so that postfix operators such as usecmap and def can see them;
// the history is cleared after every keyword.
void CMap::Parse(std::string_view text)
{
    Lexer lex(text);
    Token prev[2];
    size_t entries = 0, texts = 0;
    auto push = [&](Token &&t) { prev[0] = std::move(prev[1]); prev[1] = std::move(t); };
    for (;;) {
        Token t = lex.Next();
        if (t.kind == Tok::End) break;
        if (t.kind != Tok::Keyword) {
            push(std::move(t));
            continue;
        }
        const std::string op = t.text;
        // Only the name is recorded here.
        if (op == "usecmap" && prev[1].kind == Tok::Name) {
            useCMap = prev[1].text;
        } else if (op == "def" && prev[0].kind == Tok::Name && prev[0].text == "WMode" && prev[1].kind == Tok::Int) {
            wmode = int(prev[1].integer);
        } else if (op == "begincodespacerange" || op == "beginbfchar" || op == "beginbfrange" || op == "begincidchar" ||
                   op == "begincidrange" || op == "beginnotdefchar" || op == "beginnotdefrange") {
            // Entries are read as they come, up to the block's end keyword.
            std::string kind = op.substr(5), end = "end" + kind;
            for (;;) {
                Token a = lex.Next();
                if (a.kind == Tok::End || (a.kind == Tok::Keyword && a.text == end)) break;
                // A first token that is not a code is skipped; after a cap is hit, tokens are
                // still consumed so that the block's end is found.
                if (!IsCode(a) || entries >= kMaxCMapEntries || texts >= kMaxUnicodeEntries) continue;
                Token b = lex.Next();
                // A code left without a partner just before the end keyword ends the block.
                if (b.kind == Tok::Keyword && b.text == end) break;
                if (kind == "codespacerange") {
                    // Codespace bounds must be 1 to 4 bytes long and of equal length.
                    if (IsCode(b) && !a.text.empty() && a.text.size() <= 4 && a.text.size() == b.text.size())
                        codespace.push_back({int(a.text.size()), BytesToCode(a.text), BytesToCode(b.text)});
                } else if (kind == "bfchar") {
                    ++texts;
                    // A later entry for the same code overwrites an earlier one.
                    if (b.kind == Tok::Name) toUnicode[BytesToCode(a.text)] = GlyphNameToUnicode(b.text);
                    else if (IsCode(b)) toUnicode[BytesToCode(a.text)] = Utf16Be(b.text);
                } else if (kind == "cidchar") {
                    // A single code is stored as a range whose lo equals its hi.
                    if (b.kind == Tok::Int && a.text.size() <= 4 && b.integer >= 0) {
                        uint32_t c = BytesToCode(a.text);
                        cidRanges.push_back({c, c, uint32_t(b.integer), int(a.text.size())});
                        ++entries;
                    }
                } else if (IsCode(b)) {  // ranges: lo hi destination
                    uint32_t lo = BytesToCode(a.text), hi = BytesToCode(b.text);
                    Token d = lex.Next();
                    if (hi < lo) continue;
                    if (kind == "cidrange") {
                        if (d.kind == Tok::Int && d.integer >= 0 && a.text.size() <= 4) {
                            cidRanges.push_back({lo, hi, uint32_t(d.integer), int(a.text.size())});
                            ++entries;
                        }
                    } else if (kind == "bfrange" && d.kind == Tok::ArrayOpen) {
                        // One destination per code from lo; elements past hi are read and dropped,
                        // so that reading resumes after the closing bracket.
                        for (uint32_t c = lo;; ++c) {
                            Token x = lex.Next();
                            if (x.kind == Tok::ArrayClose || x.kind == Tok::End) break;
                            if (c > hi || texts >= kMaxUnicodeEntries) continue;
                            if (IsCode(x)) toUnicode[c] = Utf16Be(x.text);
                            else if (x.kind == Tok::Name) toUnicode[c] = GlyphNameToUnicode(x.text);
                            ++texts;
                        }
                    } else if (kind == "bfrange" && IsCode(d)) {
                        std::wstring dst = Utf16Be(d.text);
                        if (dst.empty()) continue;
                        // Each code takes the destination with its last unit raised by one per
                        // step, so <20> <22> <0041> gives A, B, C. Breaking at hi also stops the
                        // loop before c would wrap.
                        for (uint32_t c = lo; texts < kMaxUnicodeEntries; ++c, ++texts) {
                            toUnicode[c] = dst;
                            dst.back() = wchar_t(dst.back() + 1);
                            if (c == hi) break;
                        }
                    }
                }
            }
        }
        prev[0] = prev[1] = Token();
    }
    // Same order as FindRange's key: byte length first, then lo.
    std::sort(cidRanges.begin(), cidRanges.end(), [](const CidRange &x, const CidRange &y) {
        return x.bytes != y.bytes ? x.bytes < y.bytes : x.lo < y.lo;
    });
    // Overlaps: the earlier range keeps its codes.
    size_t out = 0;
    for (size_t i = 0; i < cidRanges.size(); ++i) {
        CidRange r = cidRanges[i];
        // For example, [10..20 → 100] followed by [15..30 → 500] leaves the second as [21..30 →
        // 506], so code 21 keeps CID 506. A range inside the previous one is dropped.
        if (out && cidRanges[out - 1].bytes == r.bytes && r.lo <= cidRanges[out - 1].hi) {
            if (r.hi <= cidRanges[out - 1].hi) continue;
            r.cid += cidRanges[out - 1].hi + 1 - r.lo;
            r.lo = cidRanges[out - 1].hi + 1;
        }
        cidRanges[out++] = r;
    }
    cidRanges.resize(out);
}

// The code's byte length must match the range's.
bool CMap::Cid(uint32_t code, int bytes, uint32_t &cid) const
{
    const CidRange *r = FindRange(cidRanges, bytes, code);
    if (!r) return false;
    cid = r->cid + (code - r->lo);
    return true;
}

// ---------------------------------------------------------------- built-in tables

struct CMapStore {
    // Guards both caches; the Find methods take it before loading.
    std::mutex lock;
    std::map<int, std::unique_ptr<PredefinedCMap>> cmaps;
    std::map<std::string, std::unique_ptr<CidCollection>, std::less<>> collections;

    static CMapStore &Get()
    {
        static CMapStore store;
        return store;
    }

    class Reader {
    public:
        // Valid only when zlib inflates exactly rawSize bytes.
        Reader(const unsigned char *data, unsigned size, unsigned rawSize) : raw_(rawSize, '\0')
        {
            uLongf n = rawSize;
            ok_ = uncompress((Bytef *)raw_.data(), &n, data, size) == Z_OK && n == rawSize;
        }
        bool Ok() const { return ok_ && pos_ <= raw_.size(); }
        // Unsigned varint, 7 bits per byte with the low group first and the high bit meaning that
        // more follow: bytes 96 01 give 150. Running out of data or bits clears ok_.
        uint64_t Next()
        {
            uint64_t v = 0;
            for (unsigned shift = 0; pos_ < raw_.size() && shift < 64; shift += 7) {
                unsigned char b = (unsigned char)raw_[pos_++];
                v |= uint64_t(b & 0x7F) << shift;
                if (!(b & 0x80)) return v;
            }
            ok_ = false;
            return 0;
        }
        // Zigzag: 0, 1, 2, 3 become 0, -1, 1, -2.
        int64_t Signed()
        {
            uint64_t v = Next();
            return (v & 1) ? -int64_t(v >> 1) - 1 : int64_t(v >> 1);
        }

    private:
        std::string raw_;
        size_t pos_ = 0;
        bool ok_ = false;
    };

    // Caller holds the lock.
    const PredefinedCMap *Load(int index, int depth)
    {
        auto it = cmaps.find(index);
        if (it != cmaps.end()) return it->second.get();
        const PackedCMap &p = kPackedCMaps[index];
        auto m = std::make_unique<PredefinedCMap>();
        m->name_ = p.name;
        m->collection_ = p.collection;
        m->unicode_ = PredefinedCMap::Unicode(p.unicode);
        m->wmode_ = p.wmode;
        // The base chain is followed at most 8 levels deep and never to the map itself.
        if (p.base >= 0 && p.base < kPackedCMapCount && p.base != index && depth < 8) m->base_ = Load(p.base, depth + 1);
        Reader r(p.data, p.size, p.rawSize);
        uint64_t ncs = r.Next();
        for (uint64_t i = 0; i < ncs && r.Ok() && i < 64; ++i) {
            CodespaceRange c;
            c.bytes = int(r.Next());
            c.lo = uint32_t(r.Next());
            c.hi = uint32_t(r.Next());
            m->codespace_.push_back(c);
        }
        // Ranges are delta-coded. lo counts from the end of the previous range of the same byte
        // length (from 0 when the length changes), hi is lo plus a length, and the CID is relative
        // to the one following the previous range. For example, after 20..7E → 1, deltas 2, 3, 0
        // give 81..84 → 96.
        uint64_t n = r.Next();
        int prevBytes = -1;
        uint64_t prevEnd = 0;
        int64_t prevCid = 0;
        for (uint64_t i = 0; i < n && r.Ok() && i < kMaxCMapEntries; ++i) {
            CidRange c;
            c.bytes = int(r.Next());
            if (c.bytes != prevBytes) prevEnd = 0;
            c.lo = uint32_t(prevEnd + r.Next());
            c.hi = uint32_t(c.lo + r.Next());
            int64_t cid = prevCid + r.Signed();
            c.cid = uint32_t(cid);
            m->ranges_.push_back(c);
            prevBytes = c.bytes;
            prevEnd = uint64_t(c.hi) + 1;
            prevCid = cid + (c.hi - c.lo) + 1;
        }
        // A damaged stream leaves no ranges of its own, but the map is still cached, so lookups go
        // on to the base.
        if (!r.Ok()) m->ranges_.clear();
        // A map without a codespace takes its base's.
        if (m->codespace_.empty() && m->base_) m->codespace_ = m->base_->codespace_;
        return (cmaps[index] = std::move(m)).get();
    }

    // Linear scan; when several entries share an ordering, the last one wins.
    const CidCollection *LoadCollection(std::string_view ordering)
    {
        auto it = collections.find(ordering);
        if (it != collections.end()) return it->second.get();
        const PackedCollection *p = nullptr;
        for (int i = 0; i < kPackedCollectionCount; ++i)
            if (ordering == kPackedCollections[i].ordering) p = &kPackedCollections[i];
        if (!p) return nullptr;
        auto c = std::make_unique<CidCollection>();
        Reader r(p->data, p->size, p->rawSize);
        uint64_t n = r.Next();
        // Each entry holds a CID gap (plus one; the CID starts from -1) and a unit count; units
        // are zigzag deltas carried across the whole stream.
        int64_t cid = -1, unit = 0;
        for (uint64_t i = 0; i < n && r.Ok() && i < kMaxCMapEntries; ++i) {
            cid += int64_t(r.Next()) + 1;
            if (cid > int64_t(kMaxCMapEntries)) break;
            while (int64_t(c->start_.size()) <= cid) c->start_.push_back(uint32_t(c->units_.size()));
            uint64_t len = r.Next();
            for (uint64_t k = 0; k < len && k < 16; ++k) {
                unit += r.Signed();
                c->units_.push_back(wchar_t(unit));
            }
        }
        // End sentinel, so that start_[cid + 1] exists for the last CID.
        c->start_.push_back(uint32_t(c->units_.size()));
        // On a decoding failure only the sentinel is left, and Text fails for every CID.
        if (!r.Ok()) c->start_.assign(1, 0);
        return (collections[std::string(ordering)] = std::move(c)).get();
    }
};

const PredefinedCMap *PredefinedCMap::Find(std::string_view name)
{
    const PackedCMap *end = kPackedCMaps + kPackedCMapCount;
    // kPackedCMaps must be sorted by name for this search; only an exact name is accepted.
    const PackedCMap *it = std::lower_bound(kPackedCMaps, end, name, [](const PackedCMap &p, std::string_view n) { return std::string_view(p.name) < n; });
    if (it == end || name != it->name) return nullptr;
    CMapStore &store = CMapStore::Get();
    std::lock_guard<std::mutex> guard(store.lock);
    return store.Load(int(it - kPackedCMaps), 0);
}

// For Unicode maps the byte length comes from the lead byte, otherwise from the codespace; an
// unmatched byte is taken alone. The result never exceeds n.
int PredefinedCMap::CodeLength(const unsigned char *s, size_t n) const
{
    if (!n) return 0;
    int len = 1;
    switch (unicode_) {
    case Utf16:
        len = (s[0] >= 0xD8 && s[0] <= 0xDB) ? 4 : 2;
        break;
    case Utf8:
        len = s[0] < 0xC0 ? 1 : s[0] < 0xE0 ? 2 : s[0] < 0xF0 ? 3 : 4;
        break;
    case Utf32:
        len = 4;
        break;
    default:
        len = MatchCodespace(codespace_, s, n);
        if (!len) len = 1;
    }
    return int(std::min<size_t>(size_t(len), n));
}

uint32_t PredefinedCMap::CodePoint(Unicode kind, const unsigned char *s, int len)
{
    switch (kind) {
    case Utf16:
        if (len == 2) return uint32_t(s[0] << 8 | s[1]);
        if (len == 4) {
            uint32_t hi = uint32_t(s[0] << 8 | s[1]), lo = uint32_t(s[2] << 8 | s[3]);
            // For example, D83D DE00 gives 0x1F600; an unpaired surrogate gives 0.
            if (hi >= 0xD800 && hi < 0xDC00 && lo >= 0xDC00 && lo < 0xE000) return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
        }
        return 0;
    case Utf8: {
        if (len == 1) return s[0] < 0x80 ? s[0] : 0;
        // The lead byte keeps 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4; a bad continuation byte
        // gives 0.
        uint32_t v = s[0] & (0x7F >> len);
        for (int i = 1; i < len; ++i) {
            if ((s[i] & 0xC0) != 0x80) return 0;
            v = (v << 6) | (s[i] & 0x3F);
        }
        return v;
    }
    case Utf32:
        return len == 4 ? uint32_t(s[0]) << 24 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8 | s[3] : 0;
    default:
        return 0;
    }
}

bool PredefinedCMap::Cid(const unsigned char *s, int len, uint32_t &cid) const
{
    uint32_t code = 0;
    int bytes = len;
    // Unicode maps key their ranges by code point, with byte length 0.
    if (unicode_ != None) {
        code = CodePoint(unicode_, s, len);
        bytes = 0;
    } else {
        for (int i = 0; i < len; ++i) code = (code << 8) | s[i];
    }
    // Searches this map first, then each base in turn.
    for (const PredefinedCMap *m = this; m; m = m->base_) {
        if (const CidRange *r = FindRange(m->ranges_, bytes, code)) {
            cid = r->cid + (code - r->lo);
            return true;
        }
    }
    return false;
}

const CidCollection *CidCollection::Find(std::string_view ordering)
{
    CMapStore &store = CMapStore::Get();
    std::lock_guard<std::mutex> guard(store.lock);
    return store.LoadCollection(ordering);
}

bool CidCollection::Text(uint32_t cid, std::wstring &out) const
{
    // Fails for a CID past the table or one with an empty span; on success the text is appended to
    // out.
    if (size_t(cid) + 1 >= start_.size() || start_[cid] == start_[cid + 1]) return false;
    out.append(units_.data() + start_[cid], start_[cid + 1] - start_[cid]);
    return true;
}

}  // namespace pdf
