/*
 * Maps a PDF base font name to one of the standard fonts and looks up its glyph widths.
 * FindStandardFont strips a subset tag and spaces, matches a family prefix (Arial, Times New Roman
 * and Courier New fold into the standard families), accepts only style tokens after it, and builds
 * the standard name from the bold and italic flags. Widths are found by glyph name through binary
 * search or by code through a linear scan.
 */
#include "StandardFonts.h"
#include <cstring>
#include <utility>

namespace pdf {

namespace {

// A string shorter than the prefix compares unequal rather than reading out of range.
bool StartsWith(const std::string &s, const char *prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

const StandardFont *FindStandardFont(std::string name)
{
    // "ABCDEF+Name": a subset of the font.
    if (name.size() > 7 && name[6] == '+') {
        bool tag = true;
        for (int i = 0; i < 6; ++i) tag = tag && name[i] >= 'A' && name[i] <= 'Z';
        if (tag) name.erase(0, 7);
    }
    std::string compact;
    for (char c : name)
        if (c != ' ') compact += c;
    // "TimesNewRoman" and "CourierNew" come before "Times" and "Courier"; otherwise the rest would
    // be "NewRoman" and fail the style check.
    static const std::pair<const char *, const char *> kFamilies[] = {
        {"TimesNewRoman", "Times"}, {"Times", "Times"}, {"Helvetica", "Helvetica"}, {"Arial", "Helvetica"},
        {"CourierNew", "Courier"},  {"Courier", "Courier"}, {"Symbol", "Symbol"}, {"ZapfDingbats", "ZapfDingbats"}};
    const char *family = nullptr;
    std::string rest;
    for (auto &f : kFamilies) {
        if (StartsWith(compact, f.first)) {
            family = f.second;
            rest = compact.substr(std::strlen(f.first));
            break;
        }
    }
    if (!family) return nullptr;
    // What follows the family may only name a style; "Arial Narrow" and the like are other fonts.
    bool bold = false, italic = false;
    // The first matching token is taken, so "PSMT" precedes "PS" and "MT": "Arial,BoldItalic"
    // reads ",", "Bold", "Italic" and gives Helvetica-BoldOblique.
    static const char *const kTokens[] = {"PSMT", "MT", "PS", "Roman", "Regular", "Bold", "Italic", "Oblique", ",", "-"};
    while (!rest.empty()) {
        bool matched = false;
        for (const char *t : kTokens) {
            if (StartsWith(rest, t)) {
                if (!std::strcmp(t, "Bold")) bold = true;
                if (!std::strcmp(t, "Italic") || !std::strcmp(t, "Oblique")) italic = true;
                rest.erase(0, std::strlen(t));
                matched = true;
                break;
            }
        }
        if (!matched) return nullptr;
    }
    std::string want = family;
    // Times slants as "Italic", Helvetica and Courier as "Oblique"; plain Times is named
    // "Times-Roman", and a styled Symbol or ZapfDingbats is rejected.
    bool styled = want == "Helvetica" || want == "Times" || want == "Courier";
    if (styled) {
        const char *slant = want == "Times" ? "Italic" : "Oblique";
        if (bold || italic) want += "-";
        if (bold) want += "Bold";
        if (italic) want += slant;
        if (want == "Times") want = "Times-Roman";
    } else if (bold || italic) {
        return nullptr;
    }
    for (int i = 0; i < kStandardFontCount; ++i)
        if (want == kStandardFonts[i].name) return &kStandardFonts[i];
    return nullptr;
}

int StandardWidth(const StandardFont &font, const std::string &glyph)
{
    // Binary search relies on the glyphs being sorted in strcmp order of their names.
    int lo = 0, hi = font.count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(font.glyphs[mid].name, glyph.c_str());
        if (c == 0) return font.glyphs[mid].width;
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    return -1;
}

int StandardWidthByCode(const StandardFont &font, int code)
{
    for (int i = 0; i < font.count; ++i)
        if (font.glyphs[i].code == code) return font.glyphs[i].width;
    return -1;
}

}  // namespace pdf
