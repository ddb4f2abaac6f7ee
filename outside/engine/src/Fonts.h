// Fonts as far as text extraction needs them: code lengths, Unicode and advance widths.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <unordered_map>
#include "CMaps.h"
#include "PdfObject.h"

namespace pdf {

class Document;

class Font {
public:
    // Builds a font from its dictionary. Never fails: unknown fonts decode codes as Latin-1.
    static std::shared_ptr<Font> Load(Document &doc, const Object &dict);

    struct Glyph {
        uint32_t code;
        int bytes;
        std::wstring text;  // empty when the code has no known Unicode
        double width;       // advance in text space units per 1 font size (horizontal, or downwards when vertical)
    };
    // Splits a shown string into glyphs.
    void Decode(const std::string &s, std::vector<Glyph> &out) const;
    bool IsType3() const { return type3_; }
    bool Vertical() const { return vertical_; }
    const double *FontMatrix() const { return fontMatrix_; }

private:
    void LoadComposite(Document &doc, const Object &dict);
    int CodeLength(const unsigned char *s, size_t n) const;
    uint32_t CidOf(const unsigned char *s, int len, uint32_t code) const;

    bool composite_ = false;
    bool type3_ = false;
    bool vertical_ = false;
    double fontMatrix_[6] = {0.001, 0, 0, 0.001, 0, 0};
    CMap toUnicode_;
    // Simple fonts: code -> Unicode (the ToUnicode map over the encoding) and widths.
    std::wstring simpleMap_[256];
    double widths_[256] = {};
    bool hasWidth_[256] = {};
    double missingWidth_ = 0.5;
    // Composite fonts: codes to CIDs through Identity, a predefined CMap or an embedded one (which
    // may build on a predefined one); text from ToUnicode, Unicode codes or the CID collection.
    bool identity_ = true;
    const PredefinedCMap *predefined_ = nullptr;
    CMap encodingCMap_;
    bool embeddedCMap_ = false;
    int minCodeLength_ = 2;
    PredefinedCMap::Unicode unicodeCodes_ = PredefinedCMap::None;
    const CidCollection *collection_ = nullptr;
    std::unordered_map<uint32_t, float> cidWidths_;
    double defaultCidWidth_ = 1.0;
    std::unordered_map<uint32_t, float> cidAdvanceY_;  // vertical advances (W2), as positive heights
    double defaultAdvanceY_ = 1.0;
};

// Unicode of a glyph name ("A", "eacute", "uni00E9", "f_i", ...); empty when unknown.
std::wstring GlyphNameToUnicode(const std::string &name);

}  // namespace pdf
