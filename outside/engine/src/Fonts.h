// Fonts as far as text extraction needs them: code lengths, Unicode and advance widths.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "PdfObject.h"

namespace pdf {

class Document;

struct CodespaceRange {
    int bytes;
    uint32_t lo, hi;
};

// A parsed CMap: code space ranges, code to Unicode (bf) and code to CID (cid) mappings.
struct CMap {
    std::vector<CodespaceRange> codespace;
    std::map<uint32_t, std::wstring> toUnicode;
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint32_t>> cidRanges;  // [lo,hi] -> first cid
    void Parse(std::string_view text);
};

class Font {
public:
    // Builds a font from its dictionary. Never fails: unknown fonts decode codes as Latin-1.
    static std::shared_ptr<Font> Load(Document &doc, const Object &dict);

    struct Glyph {
        uint32_t code;
        int bytes;
        std::wstring text;  // empty when the code has no known Unicode
        double width;       // in text space units per 1 font size (glyph width / 1000)
    };
    // Splits a shown string into glyphs.
    void Decode(const std::string &s, std::vector<Glyph> &out) const;
    bool IsType3() const { return type3_; }
    const double *FontMatrix() const { return fontMatrix_; }

private:
    bool composite_ = false;
    bool type3_ = false;
    double fontMatrix_[6] = {0.001, 0, 0, 0.001, 0, 0};
    CMap toUnicode_;
    bool hasToUnicode_ = false;
    CMap encodingCMap_;
    bool identity_ = true;
    bool unicodeCMap_ = false;      // predefined Uni*-UCS2/UTF16 CMaps: codes are Unicode
    std::wstring simpleMap_[256];   // simple fonts: code -> Unicode
    double widths_[256] = {};
    bool hasWidth_[256] = {};
    double missingWidth_ = 0.5;
    std::map<uint32_t, double> cidWidths_;
    double defaultCidWidth_ = 1.0;
};

// Unicode of a glyph name ("A", "eacute", "uni00E9", "f_i", ...); empty when unknown.
std::wstring GlyphNameToUnicode(const std::string &name);

}  // namespace pdf
