// CMaps: the ones embedded in PDF files (ToUnicode maps, encodings), the predefined CJK CMaps and
// the CID-to-Unicode tables of the CJK character collections (both generated at build time).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pdf {

struct CodespaceRange {
    int bytes;
    uint32_t lo, hi;
};

struct CidRange {
    uint32_t lo, hi, cid;
    int bytes;  // code length; 0 for code points of a Unicode CMap
};

class PredefinedCMap;

// A CMap read from a PDF stream: code space ranges, code to Unicode (bf) and code to CID (cid)
// mappings. A map whose entries run past any sane count is cut off, never a failure.
struct CMap {
    std::vector<CodespaceRange> codespace;
    std::unordered_map<uint32_t, std::wstring> toUnicode;
    std::vector<CidRange> cidRanges;  // sorted by (bytes, lo) after Parse
    std::string useCMap;              // a predefined CMap this one builds on ("usecmap")
    int wmode = 0;
    void Parse(std::string_view text);
    // CID of a code from the cid mappings; false when none maps it.
    bool Cid(uint32_t code, int bytes, uint32_t &cid) const;
};

// Length of the code at the start of `s` according to codespace ranges; 0 when none matches.
int MatchCodespace(const std::vector<CodespaceRange> &cs, const unsigned char *s, size_t n);

// A predefined CMap ("GBK-EUC-H", "UniJIS-UTF16-H", ...), decoded on first use and kept for the
// life of the process; safe to use from several threads.
class PredefinedCMap {
public:
    // Null when the name is not one of the tables built in.
    static const PredefinedCMap *Find(std::string_view name);
    enum Unicode { None = 0, Utf16 = 1, Utf8 = 2, Utf32 = 3 };
    int WMode() const { return wmode_; }
    Unicode UnicodeCodes() const { return unicode_; }
    const std::string &Collection() const { return collection_; }
    // Length of the code at `s` (1..4); a byte that starts no code counts as one byte.
    int CodeLength(const unsigned char *s, size_t n) const;
    // The code's code point for a Unicode CMap (0 when the bytes are no character).
    static uint32_t CodePoint(Unicode kind, const unsigned char *s, int len);
    bool Cid(const unsigned char *s, int len, uint32_t &cid) const;

private:
    std::string name_, collection_;
    Unicode unicode_ = None;
    int wmode_ = 0;
    const PredefinedCMap *base_ = nullptr;
    std::vector<CodespaceRange> codespace_;
    std::vector<CidRange> ranges_;
    friend struct CMapStore;
};

// Unicode text of the CIDs of a CJK character collection ("GB1", "CNS1", "Japan1", "Korea1", "KR").
class CidCollection {
public:
    static const CidCollection *Find(std::string_view ordering);
    // Appends the CID's text; false when the collection names none for it.
    bool Text(uint32_t cid, std::wstring &out) const;

private:
    std::vector<uint32_t> start_;  // per CID: offset into units_, one more entry at the end
    std::vector<wchar_t> units_;
    friend struct CMapStore;
};

}  // namespace pdf
