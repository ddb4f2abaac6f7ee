// Advance widths of the fourteen standard fonts, for files that use them without a Widths array.
#pragma once
#include <string>

namespace pdf {

struct StandardGlyph {
    const char *name;
    int code;   // in the font's built-in encoding, -1 when unencoded
    int width;  // in 1/1000 of the font size
};

struct StandardFont {
    const char *name;
    const StandardGlyph *glyphs;  // sorted by name
    int count;
    bool builtinEncoding;  // Symbol and ZapfDingbats: codes address glyphs through their own encoding
};

extern const StandardFont kStandardFonts[];
extern const int kStandardFontCount;

// The standard font behind a base font name (subset prefix, the usual Arial, Times New Roman and
// Courier New names and style suffixes understood); null when it is none of them.
const StandardFont *FindStandardFont(std::string baseFont);
// Width of a glyph by name; -1 when the font has no such glyph.
int StandardWidth(const StandardFont &font, const std::string &glyph);
// Width of a code in the font's built-in encoding; -1 when unencoded.
int StandardWidthByCode(const StandardFont &font, int code);

}  // namespace pdf
