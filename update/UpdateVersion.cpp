/*
 * Turns a file's fixed version into "a.b.c.d" text, compares dotted version texts, and fills the
 * update URL pattern with three texts. CompareVersions reads both texts in step through
 * NextComponent, so a component missing from the shorter text reads as 0.
 */
#include "UpdateVersion.h"
#include "WideFileUtils.h"

String GetFileVersionText(const String &FileName)
{
    uint64_t v = GetFileVersion64(FileName);
    unsigned hi = static_cast<unsigned>(v >> 32), lo = static_cast<unsigned>(v);
    return Format(L"%d.%d.%d.%d", {int(hi >> 16), int(hi & 0xFFFF), int(lo >> 16), int(lo & 0xFFFF)});
}

namespace {
// Next component's number from position p (digits only, saturating); p moves past the next '.'.
uint64_t NextComponent(const String &s, size_t &p)
{
    uint64_t value = 0;
    while (p < s.size() && s[p] == L' ') ++p;
    while (p < s.size() && s[p] >= L'0' && s[p] <= L'9') {
        // From 100000000000 on, further digits are dropped, so a very long digit run stops growing
        // rather than overflowing.
        value = value < 100000000000ull ? value * 10 + (s[p] - L'0') : value;
        ++p;
    }
    while (p < s.size() && s[p] != L'.') ++p;
    if (p < s.size()) ++p;
    return value;
}
} // namespace

int CompareVersions(const String &A, const String &B)
{
    size_t pa = 0, pb = 0;
    // Runs while either text has characters left: "1.2" against "1.2.0" compares 1=1, 2=2, then
    // 0=0, so the result is 0.
    while (pa < A.size() || pb < B.size()) {
        uint64_t a = NextComponent(A, pa), b = NextComponent(B, pb);
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

bool FormatUpdateUrl(const String &Pattern, const String &ProductNumber, const String &VersionText,
                     const String &ThirdText, String &URL, String &Error)
{
    URL.clear();
    Error.clear();
    if (Pattern.empty()) {
        Error = L"The update URL pattern is empty.";
        return false;
    }
    try {
        // Format throws for a pattern that does not fit three text arguments; the handler below
        // turns that into Error.
        URL = Format(Pattern, {ProductNumber, VersionText, ThirdText});
        return true;
    } catch (const Exception &e) {
        URL.clear();
        Error = Format(L"The update URL pattern \"%s\" is invalid: %s", {Pattern, e.Message()});
        return false;
    }
}
