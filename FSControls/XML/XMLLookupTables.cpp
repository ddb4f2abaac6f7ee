/*
 * Holds the character and name tables of the XML layer and the text routines built on them. The
 * 64K-entry class table is expanded from a run-length list once, so XMLCharClass is a single
 * index; code-page alias and entity lookups are linear scans over small fixed tables.
 * NormalizeLineBreaks, ExpandLineBreaks and XMLTrim return the input itself when it needs no
 * change, and DeclarationCodePage feeds the declaration's encoding text into FindCodePage.
 */
#include "XMLLookupTables.h"
#include <cwctype>

namespace fsxml {

namespace {
// Pairs of (class bits, run length) laid end to end from character 0; characters past the last run
// keep class 0, meaning no bits set.
constexpr TCharClassRun CharClassRuns[] = {
#include "XMLCharTable.inc"
};

// Writes the runs in order, e.g. a run {64, 3} after 10 earlier entries fills t[10], t[11] and
// t[12] with 64.
constexpr std::array<uint8_t, 65536> BuildCharClasses()
{
    std::array<uint8_t, 65536> t{};
    size_t p = 0;
    for (const auto &run : CharClassRuns)
        for (int i = 0; i < run.Length; ++i) t[p++] = run.Class;
    return t;
}

// Only A-Z are folded, by adding 32, so alias matching does not depend on the locale.
wchar_t LowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? c + 32 : c; }

// Both strings must end together: "utf" against "utf-8" matches all three characters but fails the
// final check because b[3] is '-' and not the terminator.
bool SameAsciiText(const String &a, const wchar_t *b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return i == a.size() && !b[i];
}
} // namespace

const std::array<uint8_t, 65536> XMLCharClasses = BuildCharClasses();

// Each code page appears once, so CodePageAlias returns exactly the alias listed beside it.
const TCodePage XMLCodePages[23] = {
    {932, L"shift-jis"},      {1200, L"utf-16"},        {1250, L"windows-1250"}, {1251, L"windows-1251"},
    {1252, L"windows-1252"},  {1253, L"windows-1253"},  {1254, L"windows-1254"}, {1255, L"windows-1255"},
    {1256, L"windows-1256"},  {1257, L"windows-1257"},  {1258, L"windows-1258"}, {65001, L"utf-8"},
    {28591, L"iso-8859-1"},   {28592, L"iso-8859-2"},   {28593, L"iso-8859-3"},  {28594, L"iso-8859-4"},
    {28595, L"iso-8859-5"},   {28596, L"iso-8859-6"},   {28597, L"iso-8859-7"},  {28598, L"iso-8859-8"},
    {28599, L"iso-8859-9"},   {50220, L"iso-2022-jp"},  {51932, L"euc-jp"},
};

// Case-insensitive in ASCII only, so "UTF-8" gives 65001; CodePage is left untouched when no alias
// matches.
bool FindCodePage(const String &Alias, unsigned &CodePage)
{
    for (const auto &cp : XMLCodePages)
        if (SameAsciiText(Alias, cp.Alias)) {
            CodePage = cp.CodePage;
            return true;
        }
    return false;
}

// Code pages absent from the table, such as 0, give an empty String.
String CodePageAlias(unsigned CodePage)
{
    for (const auto &cp : XMLCodePages)
        if (cp.CodePage == CodePage) return cp.Alias;
    return {};
}

// The five XML predefined names plus names for characters 160 to 255, one entry per character.
const TCharRef XMLCharRefs[101] = {
    {34, L"quot"}, {38, L"amp"}, {39, L"apos"}, {60, L"lt"}, {62, L"gt"},
    {160, L"nbsp"}, {161, L"iexcl"}, {162, L"cent"}, {163, L"pound"}, {164, L"curren"}, {165, L"yen"},
    {166, L"brvbar"}, {167, L"sect"}, {168, L"uml"}, {169, L"copy"}, {170, L"ordf"}, {171, L"laquo"},
    {172, L"not"}, {173, L"shy"}, {174, L"reg"}, {175, L"macr"}, {176, L"deg"}, {177, L"plusm"},
    {178, L"sup2"}, {179, L"sup3"}, {180, L"acute"}, {181, L"micro"}, {182, L"para"}, {183, L"middot"},
    {184, L"cedil"}, {185, L"supl"}, {186, L"ordm"}, {187, L"raquo"}, {188, L"frac14"}, {189, L"frac12"},
    {190, L"frac34"}, {191, L"iquest"}, {192, L"Agrave"}, {193, L"Aacute"}, {194, L"circ"}, {195, L"Atilde"},
    {196, L"Auml"}, {197, L"ring"}, {198, L"AElig"}, {199, L"Ccedil"}, {200, L"Egrave"}, {201, L"Eacute"},
    {202, L"Ecirc"}, {203, L"Euml"}, {204, L"Igrave"}, {205, L"Iacute"}, {206, L"Icirc"}, {207, L"Iuml"},
    {208, L"ETH"}, {209, L"Ntilde"}, {210, L"Ograve"}, {211, L"Oacute"}, {212, L"Ocirc"}, {213, L"Otilde"},
    {214, L"Ouml"}, {215, L"times"}, {216, L"Oslash"}, {217, L"Ugrave"}, {218, L"Uacute"}, {219, L"Ucirc"},
    {220, L"Uuml"}, {221, L"Yacute"}, {222, L"THORN"}, {223, L"szlig"}, {224, L"agrave"}, {225, L"aacute"},
    {226, L"acirc"}, {227, L"atilde"}, {228, L"auml"}, {229, L"aring"}, {230, L"aelig"}, {231, L"ccedil"},
    {232, L"egrave"}, {233, L"eacute"}, {234, L"ecirc"}, {235, L"euml"}, {236, L"igrave"}, {237, L"iacute"},
    {238, L"icirc"}, {239, L"iuml"}, {240, L"ieth"}, {241, L"ntilde"}, {242, L"ograve"}, {243, L"oacute"},
    {244, L"ocirc"}, {245, L"otilde"}, {246, L"ouml"}, {247, L"divide"}, {248, L"oslash"}, {249, L"ugrave"},
    {250, L"uacute"}, {251, L"ucirc"}, {252, L"uuml"}, {253, L"yacute"}, {254, L"thorn"}, {255, L"yuml"},
};

// Exact String comparison, so "Auml" and "auml" give different characters; Ch is left untouched
// when no name matches.
bool FindEntity(const String &Name, wchar_t &Ch)
{
    for (const auto &r : XMLCharRefs)
        if (Name == r.Name) {
            Ch = r.Char;
            return true;
        }
    return false;
}

String XMLEscapeText(const String &Text, bool EscapeApos)
{
    String out;
    // Reserves about a tenth more than the input as room for the longer entity forms.
    out.reserve(Text.size() + Text.size() / 10 + 1);
    const size_t n = Text.size();
    for (size_t i = 0; i < n; ++i) {
        wchar_t c = Text[i];
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        // Double quotes are escaped whatever EscapeApos says.
        case L'"': out += L"&quot;"; break;
        case L'\'':
            if (EscapeApos) out += L"&apos;";
            else out += c;
            break;
        case L'\r':
            // A CR LF pair is consumed as one break, so "a\r\nb" becomes "a&#10;b" with a single
            // reference.
            if (i + 1 < n && Text[i + 1] == L'\n') ++i;
            out += L"&#10;";
            break;
        case L'\n': out += L"&#10;"; break;
        default: out += c;
        }
    }
    return out;
}

String NormalizeLineBreaks(const String &Text)
{
    // No CR means nothing to change, so the input is returned without building a copy.
    if (Text.find(L'\r') == String::npos) return Text;
    String out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == L'\r') {
            out += L'\n';
            // Skipping the LF after a CR makes CR LF one LF; "\r\r\n" becomes two LFs.
            if (i + 1 < Text.size() && Text[i + 1] == L'\n') ++i;
        } else {
            out += Text[i];
        }
    }
    return out;
}

String ExpandLineBreaks(const String &Text)
{
    if (Text.find(L'\n') == String::npos) return Text;
    String out;
    out.reserve(Text.size() + 16);
    for (wchar_t c : Text) {
        // A CR already in front of the LF is kept, so "\r\n" becomes "\r\r\n".
        if (c == L'\n') out += L'\r';
        out += c;
    }
    return out;
}

String XMLTrim(const String &Text)
{
    size_t b = 0, e = Text.size();
    while (b < e && IsXMLWhiteSpace(Text[b])) ++b;
    while (e > b && IsXMLWhiteSpace(Text[e - 1])) --e;
    // Nothing stripped returns the input itself; all-whitespace input ends with b == e and gives
    // an empty substring.
    if (b == 0 && e == Text.size()) return Text;
    return Text.substr(b, e - b);
}

bool DeclarationCodePage(const String &Target, const String &Data, unsigned &CodePage)
{
    if (!SameAsciiText(Target, L"xml")) return false;
    String lower = Data;
    // Lowercasing the whole data lets "Encoding=" match and hands FindCodePage the alias in lower
    // case.
    for (auto &c : lower) c = static_cast<wchar_t>(std::towlower(c));
    // The first "encoding=" wins, and no space may stand around '=', so encoding = "utf-8" returns
    // false.
    size_t p = lower.find(L"encoding=");
    if (p == String::npos) return false;
    p += 9;
    // The quote must follow '=' directly; the closing quote is searched for as that same
    // character.
    if (p >= lower.size() || (lower[p] != L'\'' && lower[p] != L'"')) return false;
    size_t q = lower.find(lower[p], p + 1);
    if (q == String::npos) return false;
    // For encoding='UTF-8' the text between the quotes is "utf-8", which gives 65001.
    return FindCodePage(lower.substr(p + 1, q - p - 1), CodePage);
}

} // namespace fsxml
