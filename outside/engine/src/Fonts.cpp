/*
 * Turns font dictionaries into what text extraction needs: how many bytes each code takes, the
 * Unicode text of each code, and its advance width. Load resolves the dictionary and parses any
 * ToUnicode stream first. For a simple font it builds 256 glyph names from a base encoding, an
 * embedded Type1 program's own "dup ... put" lines and the Differences array. It turns those names
 * into text through GlyphNameToUnicode and then lets ToUnicode override them. Type0 fonts go to
 * LoadComposite, which chooses Identity, a predefined CMap or an embedded CMap and reads the W/W2
 * width arrays. Decode then splits shown strings into glyphs with CodeLength and CidOf.
 */
#include "Fonts.h"
#include <cstring>
#include <unordered_map>
#include "PdfDocument.h"
#include "StandardFonts.h"

namespace pdf {

namespace {

// Glyph names for codes 0xA0..0xFF, indexed by code minus 0xA0. Entry 0 is never read, because
// NameTable and Load both start at index 1, so "space" keeps its ASCII value.
const char *const kLatin1High[96] = {
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section", "dieresis", "copyright", "ordfeminine",
    "guillemotleft", "logicalnot", "hyphen", "registered", "macron", "degree", "plusminus", "twosuperior", "threesuperior", "acute",
    "mu", "paragraph", "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf",
    "threequarters", "questiondown", "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla", "Egrave",
    "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute",
    "Ocircumflex", "Otilde", "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn",
    "germandbls", "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla", "egrave", "eacute",
    "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex",
    "otilde", "odieresis", "divide", "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis"};

// Names of the printable codes 0x20..0x7E, indexed by code minus 0x20. NameTable and the encoding
// setup in Load both rely on this positional layout.
const char *const kAscii[95] = {"space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
                                "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one",
                                "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less",
                                "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash",
                                "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                                "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar",
                                "braceright", "asciitilde"};

// Names that the two positional tables cannot express, each with an explicit code point. NameTable
// inserts these with overwriting assignment, so an entry here replaces a value from the positional
// tables for the same name.
const std::pair<const char *, uint32_t> kExtraNames[] = {
    {"quoteright", 0x2019}, {"quoteleft", 0x2018}, {"quotedblleft", 0x201C}, {"quotedblright", 0x201D}, {"quotesinglbase", 0x201A},
    {"quotedblbase", 0x201E}, {"guilsinglleft", 0x2039}, {"guilsinglright", 0x203A}, {"fi", 0xFB01}, {"fl", 0xFB02}, {"ff", 0xFB00},
    {"ffi", 0xFB03}, {"ffl", 0xFB04}, {"endash", 0x2013}, {"emdash", 0x2014}, {"dagger", 0x2020}, {"daggerdbl", 0x2021},
    {"bullet", 0x2022}, {"ellipsis", 0x2026}, {"perthousand", 0x2030}, {"fraction", 0x2044}, {"florin", 0x0192},
    {"circumflex", 0x02C6}, {"tilde", 0x02DC}, {"breve", 0x02D8}, {"dotaccent", 0x02D9}, {"ring", 0x02DA}, {"hungarumlaut", 0x02DD},
    {"ogonek", 0x02DB}, {"caron", 0x02C7}, {"Lslash", 0x0141}, {"lslash", 0x0142}, {"OE", 0x0152}, {"oe", 0x0153},
    {"dotlessi", 0x0131}, {"Scaron", 0x0160}, {"scaron", 0x0161}, {"Zcaron", 0x017D}, {"zcaron", 0x017E}, {"Ydieresis", 0x0178},
    {"trademark", 0x2122}, {"minus", 0x2212}, {"Euro", 0x20AC}, {"nbspace", 0x00A0}, {"sfthyphen", 0x00AD}, {"nonbreakingspace", 0x00A0},
    {"quotesingle", 0x0027}, {"grave", 0x0060}, {"hyphenminus", 0x002D}, {"periodcentered", 0x00B7}, {"middot", 0x00B7},
    {"Omega", 0x03A9}, {"Delta", 0x2206}, {"mu", 0x00B5}, {"pi", 0x03C0}, {"summation", 0x2211}, {"product", 0x220F},
    {"radical", 0x221A}, {"infinity", 0x221E}, {"integral", 0x222B}, {"approxequal", 0x2248}, {"notequal", 0x2260},
    {"lessequal", 0x2264}, {"greaterequal", 0x2265}, {"lozenge", 0x25CA}, {"partialdiff", 0x2202}, {"dotlessj", 0x0237},
    {"Gbreve", 0x011E}, {"gbreve", 0x011F}, {"Idotaccent", 0x0130}, {"Scedilla", 0x015E}, {"scedilla", 0x015F},
    {"Cacute", 0x0106}, {"cacute", 0x0107}, {"Ccaron", 0x010C}, {"ccaron", 0x010D}, {"Dcroat", 0x0110}, {"dcroat", 0x0111},
    {"Ecaron", 0x011A}, {"ecaron", 0x011B}, {"Nacute", 0x0143}, {"nacute", 0x0144}, {"Rcaron", 0x0158}, {"rcaron", 0x0159},
    {"Sacute", 0x015A}, {"sacute", 0x015B}, {"Zacute", 0x0179}, {"zacute", 0x017A}, {"Zdotaccent", 0x017B}, {"zdotaccent", 0x017C},
    {"Aogonek", 0x0104}, {"aogonek", 0x0105}, {"Eogonek", 0x0118}, {"eogonek", 0x0119}, {"Uring", 0x016E}, {"uring", 0x016F},
};

// Symbol font and TeX math names.
const std::pair<const char *, uint32_t> kSymbolNames[] = {
    {"Alpha", 0x0391}, {"Beta", 0x0392}, {"Gamma", 0x0393}, {"Epsilon", 0x0395}, {"Zeta", 0x0396}, {"Eta", 0x0397},
    {"Theta", 0x0398}, {"Iota", 0x0399}, {"Kappa", 0x039A}, {"Lambda", 0x039B}, {"Mu", 0x039C}, {"Nu", 0x039D}, {"Xi", 0x039E},
    {"Omicron", 0x039F}, {"Pi", 0x03A0}, {"Rho", 0x03A1}, {"Sigma", 0x03A3}, {"Tau", 0x03A4}, {"Upsilon", 0x03A5},
    {"Phi", 0x03A6}, {"Chi", 0x03A7}, {"Psi", 0x03A8}, {"Upsilon1", 0x03D2},
    {"alpha", 0x03B1}, {"beta", 0x03B2}, {"gamma", 0x03B3}, {"delta", 0x03B4}, {"epsilon", 0x03B5}, {"zeta", 0x03B6},
    {"eta", 0x03B7}, {"theta", 0x03B8}, {"iota", 0x03B9}, {"kappa", 0x03BA}, {"lambda", 0x03BB}, {"nu", 0x03BD}, {"xi", 0x03BE},
    {"omicron", 0x03BF}, {"rho", 0x03C1}, {"sigma1", 0x03C2}, {"sigma", 0x03C3}, {"tau", 0x03C4}, {"upsilon", 0x03C5},
    {"phi", 0x03C6}, {"chi", 0x03C7}, {"psi", 0x03C8}, {"omega", 0x03C9}, {"theta1", 0x03D1}, {"phi1", 0x03D5}, {"omega1", 0x03D6},
    {"element", 0x2208}, {"notelement", 0x2209}, {"suchthat", 0x220B}, {"asteriskmath", 0x2217}, {"universal", 0x2200},
    {"existential", 0x2203}, {"emptyset", 0x2205}, {"gradient", 0x2207}, {"proportional", 0x221D}, {"angle", 0x2220},
    {"logicaland", 0x2227}, {"logicalor", 0x2228}, {"intersection", 0x2229}, {"union", 0x222A}, {"therefore", 0x2234},
    {"similar", 0x223C}, {"congruent", 0x2245}, {"equivalence", 0x2261}, {"propersubset", 0x2282}, {"propersuperset", 0x2283},
    {"notsubset", 0x2284}, {"reflexsubset", 0x2286}, {"reflexsuperset", 0x2287}, {"circleplus", 0x2295},
    {"circlemultiply", 0x2297}, {"perpendicular", 0x22A5}, {"dotmath", 0x22C5}, {"minute", 0x2032}, {"prime", 0x2032},
    {"second", 0x2033}, {"weierstrass", 0x2118}, {"Ifraktur", 0x2111}, {"Rfraktur", 0x211C}, {"aleph", 0x2135},
    {"arrowleft", 0x2190}, {"arrowup", 0x2191}, {"arrowright", 0x2192}, {"arrowdown", 0x2193}, {"arrowboth", 0x2194},
    {"arrowupdn", 0x2195}, {"arrowhookright", 0x21AA}, {"carriagereturn", 0x21B5}, {"arrowdblleft", 0x21D0},
    {"arrowdblup", 0x21D1}, {"arrowdblright", 0x21D2}, {"arrowdbldown", 0x21D3}, {"arrowdblboth", 0x21D4},
    {"angleleft", 0x2329}, {"angleright", 0x232A}, {"ceilingleft", 0x2308}, {"ceilingright", 0x2309}, {"floorleft", 0x230A},
    {"floorright", 0x230B}, {"floorleftbigg", 0x230A}, {"floorrightbigg", 0x230B}, {"spade", 0x2660}, {"club", 0x2663},
    {"heart", 0x2665}, {"diamond", 0x2666}, {"copyrightserif", 0x00A9}, {"copyrightsans", 0x00A9}, {"circlecopyrt", 0x00A9},
    {"registerserif", 0x00AE}, {"registersans", 0x00AE}, {"trademarkserif", 0x2122}, {"trademarksans", 0x2122},
    {"summationtext", 0x2211}, {"summationdisplay", 0x2211}, {"productdisplay", 0x220F}, {"integraltp", 0x2320},
    {"integralbt", 0x2321}, {"integralex", 0x23AE}, {"parenlefttp", 0x239B}, {"parenleftex", 0x239C}, {"parenleftbt", 0x239D},
    {"parenrighttp", 0x239E}, {"parenrightex", 0x239F}, {"parenrightbt", 0x23A0}, {"bracketlefttp", 0x23A1},
    {"bracketleftex", 0x23A2}, {"bracketleftbt", 0x23A3}, {"bracketrighttp", 0x23A4}, {"bracketrightex", 0x23A5},
    {"bracketrightbt", 0x23A6}, {"bracelefttp", 0x23A7}, {"braceleftmid", 0x23A8}, {"braceleftbt", 0x23A9}, {"braceex", 0x23AA},
    {"bracerighttp", 0x23AB}, {"bracerightmid", 0x23AC}, {"bracerightbt", 0x23AD}, {"parenleftbig", 0x28}, {"parenleftBig", 0x28},
    {"parenleftbigg", 0x28}, {"parenleftBigg", 0x28}, {"parenrightbig", 0x29}, {"parenrightBig", 0x29}, {"parenrightbigg", 0x29},
    {"parenrightBigg", 0x29},
};

// StandardEncoding codes that differ from ASCII / have names above 0x7F.
const std::pair<unsigned char, const char *> kStandardHigh[] = {
    {0x27, "quoteright"}, {0x60, "quoteleft"}, {0xA1, "exclamdown"}, {0xA2, "cent"}, {0xA3, "sterling"}, {0xA4, "fraction"},
    {0xA5, "yen"}, {0xA6, "florin"}, {0xA7, "section"}, {0xA8, "currency"}, {0xA9, "quotesingle"}, {0xAA, "quotedblleft"},
    {0xAB, "guillemotleft"}, {0xAC, "guilsinglleft"}, {0xAD, "guilsinglright"}, {0xAE, "fi"}, {0xAF, "fl"}, {0xB1, "endash"},
    {0xB2, "dagger"}, {0xB3, "daggerdbl"}, {0xB4, "periodcentered"}, {0xB6, "paragraph"}, {0xB7, "bullet"}, {0xB8, "quotesinglbase"},
    {0xB9, "quotedblbase"}, {0xBA, "quotedblright"}, {0xBB, "guillemotright"}, {0xBC, "ellipsis"}, {0xBD, "perthousand"},
    {0xBF, "questiondown"}, {0xC1, "grave"}, {0xC2, "acute"}, {0xC3, "circumflex"}, {0xC4, "tilde"}, {0xC5, "macron"},
    {0xC6, "breve"}, {0xC7, "dotaccent"}, {0xC8, "dieresis"}, {0xCA, "ring"}, {0xCB, "cedilla"}, {0xCD, "hungarumlaut"},
    {0xCE, "ogonek"}, {0xCF, "caron"}, {0xD0, "emdash"}, {0xE1, "AE"}, {0xE3, "ordfeminine"}, {0xE8, "Lslash"}, {0xE9, "Oslash"},
    {0xEA, "OE"}, {0xEB, "ordmasculine"}, {0xF1, "ae"}, {0xF5, "dotlessi"}, {0xF8, "lslash"}, {0xF9, "oslash"}, {0xFA, "oe"},
    {0xFB, "germandbls"}};

// Unicode for codes 0x80..0x9F under WinAnsi-style encodings, indexed by code minus 0x80. A zero
// marks a code with no character, and Load skips it so that the code stays without text.
const uint16_t kCp1252High[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                  0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                  0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Builds the name-to-code-point map once, as a function-local static. Insertion order matters:
// operator[] overwrites, emplace keeps the first value. So kExtraNames beats the positional
// tables, and kSymbolNames only fills names not yet present.
const std::unordered_map<std::string, uint32_t> &NameTable()
{
    static const std::unordered_map<std::string, uint32_t> table = [] {
        std::unordered_map<std::string, uint32_t> t;
        for (int i = 0; i < 95; ++i) t[kAscii[i]] = uint32_t(0x20 + i);
        for (int i = 1; i < 96; ++i) t.emplace(kLatin1High[i], uint32_t(0xA0 + i));
        for (auto &p : kExtraNames) t[p.first] = p.second;
        for (auto &p : kSymbolNames) t.emplace(p.first, p.second);
        // Pins "hyphen" to 0x2D, whatever any table above supplied for that name.
        t["hyphen"] = 0x2D;
        return t;
    }();
    return table;
}

// Encodes one code point as UTF-16 in a wstring. A supplementary value becomes a surrogate pair:
// 0x1F600 minus 0x10000 is 0xF600, giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00. Zero,
// lone surrogate values and anything above 0x10FFFF give an empty string, which callers treat as
// "no text".
std::wstring FromCodepoint(uint32_t u)
{
    std::wstring s;
    if (u >= 0x10000 && u <= 0x10FFFF) {
        u -= 0x10000;
        s += wchar_t(0xD800 + (u >> 10));
        s += wchar_t(0xDC00 + (u & 0x3FF));
    } else if (u && u < 0x10000 && !(u >= 0xD800 && u < 0xE000)) {
        s += wchar_t(u);
    }
    return s;
}

// True only for a non-empty string made entirely of hex digits.
bool IsHex(const std::string &s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (!isxdigit((unsigned char)c)) return false;
    return true;
}

}  // namespace

// Resolves a glyph name in four steps: the name table first, then "uni" followed by groups of four
// hex digits, then "u" followed by four to six hex digits, then ligature names split at
// underscores. For example, "uni00E9" gives U+00E9 and "f_i" gives "f" followed by "i". An unknown
// name gives an empty string.
std::wstring GlyphNameToUnicode(const std::string &nameIn)
{
    std::string name = nameIn;
    size_t dot = name.find('.');
    // Drops a suffix such as ".sc" after the first dot. The dot > 0 test leaves names that begin
    // with a dot, like ".notdef", whole.
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    auto &t = NameTable();
    auto it = t.find(name);
    if (it != t.end()) return FromCodepoint(it->second);
    // Needs at least one group of four hex digits after "uni". "uni0041030A" (length 11, (11-3)%4
    // == 0) yields two characters, each passed through FromCodepoint.
    if (name.size() >= 7 && name.rfind("uni", 0) == 0 && (name.size() - 3) % 4 == 0 && IsHex(name.substr(3))) {
        std::wstring out;
        for (size_t i = 3; i < name.size(); i += 4) out += FromCodepoint(uint32_t(std::stoul(name.substr(i, 4), nullptr, 16)));
        return out;
    }
    // Total length 5..7 means four to six hex digits after 'u', which covers every Unicode value
    // up to 0x10FFFF.
    if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u' && IsHex(name.substr(1)))
        return FromCodepoint(uint32_t(std::stoul(name.substr(1), nullptr, 16)));
    // Each component between underscores is resolved on its own. If any component is unknown,
    // including the empty one left by a trailing underscore, the whole name has no text. Looping
    // while s <= size makes sure the last component, after the final underscore, is also
    // processed.
    if (name.find('_') != std::string::npos) {
        std::wstring out;
        size_t s = 0;
        while (s <= name.size()) {
            size_t e = name.find('_', s);
            if (e == std::string::npos) e = name.size();
            std::wstring part = GlyphNameToUnicode(name.substr(s, e - s));
            if (part.empty()) return {};
            out += part;
            s = e + 1;
        }
        return out;
    }
    return {};
}

// Never returns null. Every later step fills members of the same Font, and the order matters:
// encoding names are gathered first, then turned into simpleMap_ entries, then ToUnicode overrides
// them, then widths are read.
std::shared_ptr<Font> Font::Load(Document &doc, const Object &dictIn)
{
    auto f = std::make_shared<Font>();
    Object dict = doc.Resolve(dictIn);
    if (!dict.IsDict()) {
        // Without a dictionary, codes 32..255 map to the same code point and codes 0..31 map to
        // nothing, because FromCodepoint(0) is empty.
        for (int i = 0; i < 256; ++i) f->simpleMap_[i] = FromCodepoint(uint32_t(i >= 32 ? i : 0));
        return f;
    }
    Object subtype = doc.Resolve(dict.Get("Subtype"));
    Object tu = doc.Resolve(dict.Get("ToUnicode"));
    if (tu.type == Type::Stream) {
        // Scratch(0) is a buffer owned by the document, and later decodes in Load reuse it, so the
        // ToUnicode body is parsed right away.
        std::string &body = doc.Scratch(0);
        if (doc.DecodeStream(tu, body)) f->toUnicode_.Parse(body);
    }
    if (subtype.IsName("Type0")) {
        f->LoadComposite(doc, dict);
        return f;
    }
    // Type3 glyph widths are in the font's own glyph space, so FontMatrix[0] later scales Widths
    // instead of 1/1000.
    f->type3_ = subtype.IsName("Type3");
    if (f->type3_) {
        Object fm = doc.Resolve(dict.Get("FontMatrix"));
        if (fm.Size() == 6)
            for (int i = 0; i < 6; ++i) f->fontMatrix_[i] = doc.Resolve(fm.At(i)).Number();
    }
    // Base encoding, then the font program's own encoding, then Differences.
    std::string names[256];
    Object desc = doc.Resolve(dict.Get("FontDescriptor"));
    int64_t flags = doc.Resolve(desc.Get("Flags")).Int(0);
    // Symbolic means flag value 4 (symbolic) is set while value 32 (nonsymbolic) is clear. This
    // only decides the TrueType default below.
    bool symbolic = (flags & 4) && !(flags & 32);
    Object enc = doc.Resolve(dict.Get("Encoding"));
    // Encoding may be a name or a dictionary holding BaseEncoding. A missing Encoding resolves to
    // null throughout.
    Object baseName = enc.type == Type::Name ? enc : doc.Resolve(enc.Get("BaseEncoding"));
    // MacRoman shares the Latin-1 naming used for WinAnsi here. A nonsymbolic TrueType font with
    // no base encoding is treated the same way.
    bool winAnsi = baseName.IsName("WinAnsiEncoding") || baseName.IsName("MacRomanEncoding") ||
                   (baseName.IsNull() && subtype.IsName("TrueType") && !symbolic);
    // Codes 32..126 always start from their ASCII names. Every base encoding below only overrides
    // these or adds higher codes.
    for (int c = 32; c < 127; ++c) names[c] = kAscii[c - 32];
    if (winAnsi) {
        // Code 0xA0 gets no name here; the fallback at the end of the name loop gives it U+00A0.
        // Codes 0x80..0x9F go straight into simpleMap_, so a Differences name for such a code
        // still replaces them later.
        for (int c = 0xA1; c < 256; ++c) names[c] = kLatin1High[c - 0xA0];
        for (int c = 0x80; c < 0xA0; ++c) {
            uint32_t u = kCp1252High[c - 0x80];
            if (u) f->simpleMap_[c] = FromCodepoint(u);
        }
    } else {
        // StandardEncoding also renames 0x27 and 0x60, overriding their ASCII names.
        for (auto &p : kStandardHigh) names[p.first] = p.second;
        if (baseName.IsNull()) {
            // Embedded Type1 programs carry their own encoding as "dup <code> /<name> put".
            Object ff = doc.Resolve(desc.Get("FontFile"));
            std::string &prog = doc.Scratch(0);
            if (ff.type == Type::Stream && doc.DecodeStream(ff, prog)) {
                // Length1 bounds the clear-text part of the program. It defaults to the whole
                // body, and a negative value is clamped to zero so that nothing is scanned.
                size_t len1 = size_t(std::max<int64_t>(0, doc.Resolve(ff.Get("Length1")).Int(int64_t(prog.size()))));
                std::string_view clear(prog.data(), std::min(len1, prog.size()));
                if (clear.find("/Encoding StandardEncoding") == std::string_view::npos) {
                    size_t pos = 0;
                    // Each "dup" must be followed by an integer code in 0..255, a name and the
                    // keyword put. Anything else is skipped, and pos advances past this "dup"
                    // either way.
                    while ((pos = clear.find("dup ", pos)) != std::string_view::npos) {
                        Lexer lex(clear, pos + 4);
                        Token code = lex.Next(), name = lex.Next(), put = lex.Next();
                        if (code.kind == Tok::Int && code.integer >= 0 && code.integer < 256 && name.kind == Tok::Name &&
                            put.kind == Tok::Keyword && put.text == "put")
                            names[code.integer] = name.text;
                        pos += 4;
                    }
                }
            }
        }
    }
    // An integer sets the next code, and each following name fills consecutive codes. For example,
    // [32 /space /a 65 /B] names 32 space, 33 a and 65 B. Names that land outside 0..255 are
    // dropped.
    Object diffs = doc.Resolve(enc.Get("Differences"));
    int64_t code = 0;
    for (size_t i = 0; i < diffs.Size(); ++i) {
        Object d = doc.Resolve(diffs.At(i));
        if (d.type == Type::Int) code = d.integer;
        else if (d.type == Type::Name && code >= 0 && code < 256) names[code++] = d.str;
    }
    // A standard font named without widths: the widths of its metric-compatible equivalent.
    const StandardFont *standard = f->type3_ ? nullptr : FindStandardFont(dict.Get("BaseFont").str);
    // A standard font with a built-in encoding and no Encoding entry discards every name and
    // mapping gathered so far. Its own code-to-name table is used instead.
    bool ownEncoding = standard && standard->builtinEncoding && enc.IsNull();
    if (ownEncoding) {
        for (auto &n : names) n.clear();
        for (int i = 0; i < standard->count; ++i)
            if (standard->glyphs[i].code >= 0 && standard->glyphs[i].code < 256) names[standard->glyphs[i].code] = standard->glyphs[i].name;
        for (int c = 0; c < 256; ++c) f->simpleMap_[c].clear();
    }
    // A name with no known Unicode leaves any earlier mapping in place. An unnamed code from 0xA0
    // up, under WinAnsi, falls back to the Latin-1 value of the code.
    for (int c = 0; c < 256; ++c) {
        if (!names[c].empty()) {
            std::wstring u = GlyphNameToUnicode(names[c]);
            if (!u.empty()) f->simpleMap_[c] = u;
        } else if (f->simpleMap_[c].empty() && c >= 0xA0 && winAnsi) {
            f->simpleMap_[c] = FromCodepoint(uint32_t(c));
        }
    }
    // The ToUnicode map decides the text of every code it names, whatever the encoding says.
    for (auto &[code, text] : f->toUnicode_.toUnicode)
        if (code < 256) f->simpleMap_[code] = text;
    // Simple fonts decode only through simpleMap_, so the parsed ToUnicode map is no longer
    // needed.
    f->toUnicode_ = CMap();
    int64_t first = doc.Resolve(dict.Get("FirstChar")).Int(0);
    Object widths = doc.Resolve(dict.Get("Widths"));
    // Widths are stored per unit of font size. A width of 500 in a normal font becomes 0.5.
    double scale = f->type3_ ? f->fontMatrix_[0] : 0.001;
    for (size_t i = 0; i < widths.Size(); ++i) {
        // Widths[i] belongs to code FirstChar+i. Entries that fall outside 0..255 are skipped.
        int64_t c = first + int64_t(i);
        if (c < 0 || c > 255) continue;
        f->widths_[c] = doc.Resolve(widths.At(i)).Number() * scale;
        f->hasWidth_[c] = true;
    }
    if (standard && !widths.Size()) {
        for (int c = 0; c < 256; ++c) {
            // A standard font that has no Widths array takes its metrics by code when it uses its
            // own encoding, and by glyph name otherwise. A negative result means no metric, and
            // the code keeps the missing width.
            int w = ownEncoding ? StandardWidthByCode(*standard, c) : (names[c].empty() ? -1 : StandardWidth(*standard, names[c]));
            if (w < 0) continue;
            f->widths_[c] = w * 0.001;
            f->hasWidth_[c] = true;
        }
    }
    double mw = doc.Resolve(desc.Get("MissingWidth")).Number(0);
    // A positive MissingWidth wins. Otherwise a font with a Widths array uses 0 for unlisted
    // codes, and a font without one uses 0.5.
    f->missingWidth_ = mw > 0 ? mw * 0.001 : (widths.Size() ? 0 : 0.5);
    return f;
}

// Reads a Type0 font's encoding and its first descendant font. It sets how codes are split into
// bytes (identity_, predefined_, encodingCMap_, minCodeLength_), how their text is found
// (unicodeCodes_, collection_) and their widths, which Decode then uses.
void Font::LoadComposite(Document &doc, const Object &dict)
{
    composite_ = true;
    Object enc = doc.Resolve(dict.Get("Encoding"));
    std::string cmapName;
    if (enc.type == Type::Name) {
        cmapName = enc.str;
    } else if (enc.type == Type::Stream) {
        std::string &body = doc.Scratch(0);
        if (doc.DecodeStream(enc, body)) encodingCMap_.Parse(body);
        embeddedCMap_ = true;
        cmapName = encodingCMap_.useCMap;
        vertical_ = encodingCMap_.wmode == 1 || doc.Resolve(enc.Get("WMode")).Int(0) == 1;
    }
    // Identity applies only without an embedded CMap, and only when the name is missing or starts
    // with "Identity". An empty name counts as Identity-H.
    identity_ = !embeddedCMap_ && (cmapName.empty() || cmapName.rfind("Identity", 0) == 0);
    if (identity_) vertical_ = cmapName == "Identity-V";
    if (!cmapName.empty() && cmapName.rfind("Identity", 0) != 0) {
        predefined_ = PredefinedCMap::Find(cmapName);
        if (predefined_) {
            unicodeCodes_ = predefined_->UnicodeCodes();
            if (!embeddedCMap_) vertical_ = predefined_->WMode() == 1;
        } else if (cmapName.rfind("Uni", 0) == 0 && (cmapName.find("UCS2") != std::string::npos || cmapName.find("UTF16") != std::string::npos)) {
            unicodeCodes_ = PredefinedCMap::Utf16;  // without the tables: the codes are still UTF-16
            if (!embeddedCMap_) vertical_ = cmapName.size() > 2 && cmapName.compare(cmapName.size() - 2, 2, "-V") == 0;
        }
    }
    if (embeddedCMap_ && !encodingCMap_.codespace.empty()) {
        // When no codespace range matches, the shortest range length is used, starting from an
        // upper bound of 4 bytes.
        minCodeLength_ = 4;
        for (auto &r : encodingCMap_.codespace) minCodeLength_ = std::min(minCodeLength_, r.bytes);
    }
    Object desc = doc.Resolve(doc.Resolve(dict.Get("DescendantFonts")).At(0));
    // Without a ToUnicode map, a CID of a known collection still has its text.
    Object info = doc.Resolve(desc.Get("CIDSystemInfo"));
    Object ordering = doc.Resolve(info.Get("Ordering"));
    // Only Adobe registries select a CID collection by Ordering. Otherwise the predefined CMap's
    // collection is used, so that CIDs still have text without ToUnicode.
    if (ordering.type == Type::String && doc.Resolve(info.Get("Registry")).str == "Adobe") collection_ = CidCollection::Find(ordering.str);
    if (!collection_ && predefined_) collection_ = CidCollection::Find(predefined_->Collection());
    // DW defaults to 1000, which is 1.0 per unit of font size.
    defaultCidWidth_ = doc.Resolve(desc.Get("DW")).Number(1000) / 1000.0;
    Object w = doc.Resolve(desc.Get("W"));
    size_t total = 0;
    // W has two entry forms: "c [w1 w2 ...]" and "cfirst clast w". For example, [1 [500 600] 10 12
    // 250] gives CID 1 = 0.5, CID 2 = 0.6 and CIDs 10..12 = 0.25. The total check runs only at the
    // head of the loop, and each range covers at most 65536 CIDs.
    for (size_t i = 0; i < w.Size() && total < 200000;) {
        int64_t first = doc.Resolve(w.At(i)).Int(-1);
        Object next = doc.Resolve(w.At(i + 1));
        if (first < 0) break;
        if (next.type == Type::Array) {
            for (size_t k = 0; k < next.Size(); ++k, ++total) cidWidths_[uint32_t(first + int64_t(k))] = float(doc.Resolve(next.At(k)).Number() / 1000.0);
            i += 2;
        } else {
            int64_t last = next.Int(-1);
            float width = float(doc.Resolve(w.At(i + 2)).Number() / 1000.0);
            for (int64_t c = first; c <= last && c - first < 65536; ++c, ++total) cidWidths_[uint32_t(c)] = width;
            i += 3;
        }
    }
    if (vertical_) {
        Object dw2 = doc.Resolve(desc.Get("DW2"));
        // DW2 holds [vy w1y]. w1y defaults to -1000 and is negated into a positive downward
        // advance: -(-1000)/1000 = 1.0.
        if (dw2.Size() == 2) defaultAdvanceY_ = -doc.Resolve(dw2.At(1)).Number(-1000) / 1000.0;
        Object w2 = doc.Resolve(desc.Get("W2"));
        total = 0;
        for (size_t i = 0; i < w2.Size() && total < 200000;) {
            int64_t first = doc.Resolve(w2.At(i)).Int(-1);
            Object next = doc.Resolve(w2.At(i + 1));
            if (first < 0) break;
            if (next.type == Type::Array) {  // c [w1y vx vy ...]
                // The array form of W2 lists triples (w1y vx vy) per CID, so only every third
                // value is read.
                for (size_t k = 0; k * 3 < next.Size(); ++k, ++total)
                    cidAdvanceY_[uint32_t(first + int64_t(k))] = float(-doc.Resolve(next.At(k * 3)).Number() / 1000.0);
                i += 2;
            } else {  // first last w1y vx vy
                int64_t last = next.Int(-1);
                float adv = float(-doc.Resolve(w2.At(i + 2)).Number() / 1000.0);
                for (int64_t c = first; c <= last && c - first < 65536; ++c, ++total) cidAdvanceY_[uint32_t(c)] = adv;
                // The range form spans five elements: first, last, w1y, vx and vy.
                i += 5;
            }
        }
    }
}

// Returns how many bytes the next code takes, never more than the n bytes left. Decode raises a
// zero result to 1. Identity and the default both use two bytes. An embedded CMap uses its
// codespace, or minCodeLength_ when no range matches. UTF-16 codes take four bytes when the first
// byte starts a high surrogate (0xD8..0xDB).
int Font::CodeLength(const unsigned char *s, size_t n) const
{
    if (identity_) return int(std::min<size_t>(2, n));
    if (embeddedCMap_ && !encodingCMap_.codespace.empty()) {
        int len = MatchCodespace(encodingCMap_.codespace, s, n);
        return len ? len : int(std::min<size_t>(size_t(minCodeLength_), n));
    }
    if (predefined_) return predefined_->CodeLength(s, n);
    if (unicodeCodes_ == PredefinedCMap::Utf16) return int(std::min<size_t>((s[0] >= 0xD8 && s[0] <= 0xDB) ? 4 : 2, n));
    return int(std::min<size_t>(2, n));
}

// Identity codes are their own CIDs. The embedded CMap is tried before the predefined one it may
// build on. A code that no CMap maps gives CID 0, while fonts with neither kind of CMap pass the
// code through unchanged.
uint32_t Font::CidOf(const unsigned char *s, int len, uint32_t code) const
{
    if (identity_) return code;
    uint32_t cid = 0;
    if (embeddedCMap_ && encodingCMap_.Cid(code, len, cid)) return cid;
    if (predefined_ && predefined_->Cid(s, len, cid)) return cid;
    return embeddedCMap_ || predefined_ ? 0 : code;
}

// Appends to out without clearing it. Simple fonts take one byte per glyph. In composite fonts,
// code bytes are joined big-endian, so 0x01 0x02 becomes code 0x0102. Text comes from ToUnicode by
// code, then from Unicode-coded CMaps, then from the CID collection. The width is looked up by
// CID: in W2 when vertical, in W otherwise.
void Font::Decode(const std::string &s, std::vector<Glyph> &out) const
{
    if (!composite_) {
        for (unsigned char c : s) {
            Glyph g;
            g.code = c;
            g.bytes = 1;
            g.text = simpleMap_[c];
            g.width = hasWidth_[c] ? widths_[c] : missingWidth_;
            out.push_back(std::move(g));
        }
        return;
    }
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
    size_t i = 0;
    while (i < s.size()) {
        int len = std::max(1, CodeLength(p + i, s.size() - i));
        Glyph g;
        g.bytes = len;
        g.code = 0;
        for (int k = 0; k < len; ++k) g.code = (g.code << 8) | p[i + size_t(k)];
        uint32_t cid = CidOf(p + i, len, g.code);
        auto it = toUnicode_.toUnicode.find(g.code);
        if (it != toUnicode_.toUnicode.end()) g.text = it->second;
        else if (unicodeCodes_ != PredefinedCMap::None) g.text = FromCodepoint(PredefinedCMap::CodePoint(unicodeCodes_, p + i, len));
        else if (collection_) collection_->Text(cid, g.text);
        if (vertical_) {
            auto a = cidAdvanceY_.find(cid);
            g.width = a != cidAdvanceY_.end() ? a->second : defaultAdvanceY_;
        } else {
            auto w = cidWidths_.find(cid);
            g.width = w != cidWidths_.end() ? w->second : defaultCidWidth_;
        }
        i += size_t(len);
        out.push_back(std::move(g));
    }
}

}  // namespace pdf
