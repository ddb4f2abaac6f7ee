/*
 * Provides class-library-style runtime helpers on Win32: exception text and logging,
 * wide/ANSI/UTF-8 conversion, locale-derived format settings, Format with number formatting and
 * parsing, string helpers, and path and file-system wrappers. The global FormatSettings is built
 * once from the user locale during dynamic initialisation. FloatToStrF, Format and TryStrToFloat
 * read it for separators, currency layout and decimals. Format parses each % specifier and passes
 * floating types on to FloatToStrF. The StrTo* families share ParseInteger or TryStrToFloat and
 * differ only in whether they throw EConvertError or return a default.
 */
#include "SysUtils.h"
#include <windows.h>

const char *Exception::what() const noexcept
{
    // The UTF-8 text is built on the first call and cached in FWhat. If the conversion throws, a
    // fixed fallback is returned so what() can stay noexcept.
    if (FWhat.empty() && !FMessage.empty()) {
        try { FWhat = WideToUtf8(FMessage); } catch (...) { return "Exception"; }
    }
    return FWhat.c_str();
}

TLogExceptionProc LogExceptionHook = nullptr;

// Only meaningful inside a catch handler; with no exception in flight it returns false. Rethrowing
// the current exception lets ordinary catch clauses classify it: Exception supplies its own class
// name and message, std::exception its what() decoded from UTF-8, and anything else a generic
// pair.
bool DescribeCurrentException(String &ClassName, String &Message)
{
    std::exception_ptr current = std::current_exception();
    if (!current) return false;
    try {
        std::rethrow_exception(current);
    } catch (const Exception &e) {
        ClassName = e.ClassName();
        Message = e.Message();
    } catch (const std::exception &e) {
        ClassName = L"std::exception";
        try {
            // A conversion failure leaves the message empty rather than letting a second exception
            // escape the handler.
            Message = Utf8ToWide(e.what());
        } catch (...) {
            Message.clear();
        }
    } catch (...) {
        ClassName = L"Exception";
        Message = L"Unknown exception";
    }
    return true;
}

void LogException(const String &ClassName, const String &Message)
{
    // The hook is copied once, so the test and the call use the same pointer.
    TLogExceptionProc hook = LogExceptionHook;
    if (!hook) return;
    try {
        hook(ClassName, Message);
    } catch (...) {
        // The log is the last resort: a failing log never takes the program with it.
    }
}

void LogHandledException()
{
    // Returns early when no hook is set, which skips rethrowing and describing the exception. The
    // outer try swallows failures while building the strings.
    if (!LogExceptionHook) return;
    try {
        String cls, msg;
        if (DescribeCurrentException(cls, msg)) LogException(cls, msg);
    } catch (...) {
    }
}

std::string WideToAnsi(const String &s, unsigned codePage)
{
    if (s.empty()) return {};
    // Two passes: the first call, with a null buffer, returns the needed size and the second fills
    // the string. Because an explicit length is passed, no terminator is counted. A failed size
    // query gives an empty result instead of throwing.
    int n = WideCharToMultiByte(codePage, 0, s.data(), (int)s.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(codePage, 0, s.data(), (int)s.size(), out.data(), n, nullptr, nullptr);
    return out;
}

String AnsiToWide(const std::string &s, unsigned codePage)
{
    if (s.empty()) return {};
    // Same two-pass sizing as WideToAnsi, in the opposite direction.
    int n = MultiByteToWideChar(codePage, 0, s.data(), (int)s.size(), nullptr, 0);
    String out(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, s.data(), (int)s.size(), out.data(), n);
    return out;
}

std::string WideToUtf8(const String &s) { return WideToAnsi(s, CP_UTF8); }
String Utf8ToWide(const std::string &s) { return AnsiToWide(s, CP_UTF8); }

String SysErrorMessage(unsigned long code)
{
    wchar_t *buf = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through &buf. That is why the pointer's address is cast and the buffer is released with
    // LocalFree.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t *>(&buf), 0, nullptr);
    String r;
    if (n && buf) {
        r.assign(buf, n);
        // Strips the trailing line break, blanks and final period so the text can be embedded,
        // e.g. "text.\r\n" becomes "text".
        while (!r.empty() && (r.back() == L'\n' || r.back() == L'\r' || r.back() == L' ' || r.back() == L'.'))
            r.pop_back();
    }
    if (buf) LocalFree(buf);
    return r;
}

void RaiseLastOSError(unsigned long code)
{
    String text = SysErrorMessage(code);
    // Example: code 5 yields "System Error.  Code: 5.", a line break, then the system text for
    // that code.
    throw EOSError(L"System Error.  Code: " + std::to_wstring(code) + L".\r\n" + text);
}

void RaiseLastOSError() { RaiseLastOSError(GetLastError()); }

// ---- Locale settings --------------------------------------------------------------------------

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <vector>

namespace {

String LocaleStr(LCID lcid, LCTYPE type, const wchar_t *def)
{
    wchar_t buf[256];
    int n = GetLocaleInfoW(lcid, type, buf, 256);
    // GetLocaleInfoW counts the terminator, so n > 1 means at least one character and n - 1 drops
    // the terminator. A failed call (0) or an empty value (1) gives def.
    return n > 1 ? String(buf, n - 1) : String(def);
}

wchar_t LocaleChar(LCID lcid, LCTYPE type, wchar_t def)
{
    // Only the first character of the locale value is used, so a multi-character separator is cut
    // to one.
    String s = LocaleStr(lcid, type, L"");
    return s.empty() ? def : s[0];
}

int LocaleInt(LCID lcid, LCTYPE type, int def)
{
    String s = LocaleStr(lcid, type, L"");
    int v = def;
    // Reads leading decimal digits and stops at the first non-digit, e.g. "2;0" gives 2. A value
    // that does not start with a digit keeps def.
    if (!s.empty() && s[0] >= L'0' && s[0] <= L'9') {
        v = 0;
        for (wchar_t c : s) {
            if (c < L'0' || c > L'9') break;
            v = v * 10 + (c - L'0');
        }
    }
    return v;
}

// A Windows pattern's 'literal' starting at i, appended as the class library's "literal";
// returns the index of the closing quote (or the end).
size_t AppendQuotedLiteral(const String &win, size_t i, String &out)
{
    // Without a closing quote, the rest of the pattern becomes the literal and the returned index
    // is the size, ending the caller's loop. Example: "h 'at'" with i = 2 appends "\"at\"" and
    // returns 5.
    size_t j = win.find(L'\'', i + 1);
    if (j == String::npos) j = win.size();
    out += L'"';
    out += win.substr(i + 1, j - i - 1);
    out += L'"';
    return j;
}

// Windows date pattern to the class library's: the locale's separator becomes '/', eras go.
String TranslateDateFormat(const String &win, wchar_t sep)
{
    // Characters are copied one by one. Trailing blanks left by a dropped era are trimmed after
    // the loop, e.g. "d/M/yyyy g" ends as "d/M/yyyy".
    String out;
    for (size_t i = 0; i < win.size(); ++i) {
        wchar_t c = win[i];
        if (c == L'\'') {
            // The caller's ++i then steps past the closing quote.
            i = AppendQuotedLiteral(win, i, out);
        } else if (c == L'g') {
            // era: dropped
        } else if (c == sep && sep != L' ') {
            // A blank separator is excluded so that ordinary blanks are not turned into '/'.
            // Create passes L'\0' for the long date pattern, so its separators stay literal.
            out += L'/';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == L' ') out.pop_back();
    return out;
}

// Windows time pattern to the class library's: minutes become 'n', "tt" becomes "AMPM".
String TranslateTimeFormat(const String &win, wchar_t sep)
{
    String out;
    for (size_t i = 0; i < win.size(); ++i) {
        wchar_t c = win[i];
        if (c == L'\'') {
            i = AppendQuotedLiteral(win, i, out);
        } else if (c == L'm' || c == L'M') {
            out += L'n';
        } else if (c == L'H') {
            // Upper-case H is lowered, so the case of the hour letter is not carried over.
            out += L'h';
        } else if (c == L't') {
            while (i + 1 < win.size() && win[i + 1] == L't') ++i;
            // Any run of t's, single or double, becomes one "AMPM". Example: "h:mm tt" with ':'
            // gives "h:nnAMPM" preceded by the blank, i.e. "h:nn AMPM".
            out += L"AMPM";
        } else if (c == sep) {
            out += L':';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

TFormatSettings TFormatSettings::Create(unsigned long lcid)
{
    // 0 selects the user's default locale.
    if (lcid == 0) lcid = LOCALE_USER_DEFAULT;
    TFormatSettings fs;
    fs.DecimalSeparator = LocaleChar(lcid, LOCALE_SDECIMAL, L'.');
    fs.ThousandSeparator = LocaleChar(lcid, LOCALE_STHOUSAND, L',');
    fs.DateSeparator = LocaleChar(lcid, LOCALE_SDATE, L'/');
    fs.TimeSeparator = LocaleChar(lcid, LOCALE_STIME, L':');
    // Each field falls back to its own default when the locale query fails or is empty.
    fs.ShortDateFormat = TranslateDateFormat(LocaleStr(lcid, LOCALE_SSHORTDATE, L"M/d/yyyy"), fs.DateSeparator);
    fs.LongDateFormat = TranslateDateFormat(LocaleStr(lcid, LOCALE_SLONGDATE, L"dddd, MMMM d, yyyy"), L'\0');
    String tf = LocaleStr(lcid, LOCALE_STIMEFORMAT, L"h:mm:ss tt");
    fs.LongTimeFormat = TranslateTimeFormat(tf, fs.TimeSeparator);
    // Short time: the long one without seconds.
    String st = fs.LongTimeFormat;
    // This relies on LongTimeFormat already having ':' as its separator. Example: "h:nn:ss AMPM"
    // loses ":ss" and gives "h:nn AMPM". A pattern without ":s" is used unchanged.
    size_t p = st.find(L":s");
    if (p != String::npos) {
        size_t e = p + 2;
        while (e < st.size() && (st[e] == L's' || st[e] == L'S')) ++e;
        st.erase(p, e - p);
    }
    fs.ShortTimeFormat = st;
    fs.TimeAMString = LocaleStr(lcid, LOCALE_S1159, L"AM");
    fs.TimePMString = LocaleStr(lcid, LOCALE_S2359, L"PM");
    fs.CurrencyString = LocaleStr(lcid, LOCALE_SCURRENCY, L"$");
    // The locale numbers are narrowed to unsigned char; FloatToStrF's currency switches then pick
    // a layout by these case numbers.
    fs.CurrencyFormat = (unsigned char)LocaleInt(lcid, LOCALE_ICURRENCY, 0);
    fs.NegCurrFormat = (unsigned char)LocaleInt(lcid, LOCALE_INEGCURR, 0);
    fs.CurrencyDecimals = (unsigned char)LocaleInt(lcid, LOCALE_ICURRDIGITS, 2);
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = LocaleStr(lcid, LOCALE_SABBREVMONTHNAME1 + i, L"");
        fs.LongMonthNames[i] = LocaleStr(lcid, LOCALE_SMONTHNAME1 + i, L"");
    }
    for (int i = 0; i < 7; ++i) {  // index 0 is Sunday; the locale starts with Monday
        // The locale's day list starts at Monday. i = 0 (Sunday) reads w = 6, the seventh locale
        // name, and i = 1 reads w = 0.
        int w = (i + 6) % 7;
        fs.ShortDayNames[i] = LocaleStr(lcid, LOCALE_SABBREVDAYNAME1 + w, L"");
        fs.LongDayNames[i] = LocaleStr(lcid, LOCALE_SDAYNAME1 + w, L"");
    }
    return fs;
}

// Built at program start from the user default locale; later locale changes are not seen unless
// this object is reassigned.
TFormatSettings FormatSettings = TFormatSettings::Create();

// ---- Format -----------------------------------------------------------------------------------

namespace {

[[noreturn]] void FormatError(const String &fmt)
{
    // Both error helpers quote the whole format string in the message, not just the failing
    // specifier.
    throw EConvertError(L"Format '" + fmt + L"' invalid or incompatible with argument");
}

[[noreturn]] void ArgumentMissing(const String &fmt)
{
    throw EConvertError(L"No argument for format '" + fmt + L"'");
}

String Widen(std::string_view s)
{
    // Widens char by char, which only suits ASCII text such as snprintf digit output.
    return String(s.begin(), s.end());
}

String DigitsOf(uint64_t v, unsigned base)
{
    wchar_t buf[32];
    wchar_t *p = buf + 32;
    // Digits are written from the buffer's end, least significant first. The do-while makes 0
    // yield "0". Example: 255 in base 16 gives "FF". 32 slots cover the 20 decimal digits of a
    // 64-bit value.
    do {
        unsigned d = unsigned(v % base);
        *--p = wchar_t(d < 10 ? L'0' + d : L'A' + d - 10);
        v /= base;
    } while (v);
    return String(p, buf + 32 - p);
}

String InsertThousands(const String &intDigits, wchar_t sep)
{
    // A null separator disables grouping.
    if (!sep) return intDigits;
    String out;
    int n = (int)intDigits.size();
    for (int i = 0; i < n; ++i) {
        // A separator goes before each digit whose remaining count is a multiple of three.
        // Example: "1234567" (n = 7) gets separators at i = 1 and i = 4, giving "1,234,567".
        if (i > 0 && (n - i) % 3 == 0) out += sep;
        out += intDigits[i];
    }
    return out;
}

// Fixed notation of |v| with `decimals` digits: integer and fraction digit strings.
void FixedDigits(double v, int decimals, String &intPart, String &fracPart)
{
    // Decimals are capped at 18. The 400-byte buffer fits the roughly 309 integer digits of the
    // largest double plus the fraction. The sign is dropped here and handled by the caller.
    if (decimals > 18) decimals = 18;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
    String s = Widen(buf);
    size_t dot = s.find(L'.');
    intPart = dot == String::npos ? s : s.substr(0, dot);
    fracPart = dot == String::npos ? String() : s.substr(dot + 1);
}

bool AllZero(const String &a, const String &b)
{
    // Used to drop the minus sign when the rounded text is all zeros, e.g. -0.001 with 2 decimals
    // prints "0.00".
    for (wchar_t c : a) if (c != L'0') return false;
    for (wchar_t c : b) if (c != L'0') return false;
    return true;
}

// Example: exp = -5 with minDigits 3 gives "E-005"; exp = 12 with plusSign gives "E+012".
String ExponentText(int exp, int minDigits, bool plusSign)
{
    String e = L"E";
    if (exp < 0) e += L'-';
    else if (plusSign) e += L'+';
    String d = DigitsOf((uint64_t)std::abs(exp), 10);
    while ((int)d.size() < minDigits) d.insert(d.begin(), L'0');
    return e + d;
}

String SpecialFloat(double v)
{
    // Only called for non-finite values, so anything that is not NaN is an infinity.
    if (std::isnan(v)) return L"NAN";
    return v < 0 ? L"-INF" : L"INF";
}

} // namespace

String FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    const TFormatSettings &fs = FormatSettings;
    if (!std::isfinite(value)) return SpecialFloat(value);
    // Precision is clamped to 1..18 significant digits.
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    // signbit treats -0.0 as negative; the zero cases below drop that sign again.
    bool neg = std::signbit(value);
    switch (format) {
    case ffExponent:
    case ffGeneral: {
        char buf[64];
        // %E with precision - 1 decimals gives precision significant digits as d.dddE±xx. mant
        // collects the digits without the point, and exp is parsed after 'E'. Example: 1234.56
        // with precision 4 gives "1.235E+03", so mant is "1235" and exp is 3.
        std::snprintf(buf, sizeof buf, "%.*E", precision - 1, std::fabs(value));
        // d.dddE+xx
        std::string s = buf;
        size_t epos = s.find('E');
        int exp = std::atoi(s.c_str() + epos + 1);
        std::string mant;
        for (size_t i = 0; i < epos; ++i) if (s[i] != '.') mant += s[i];
        if (format == ffExponent) {
            String r = neg && value != 0 ? L"-" : L"";
            r += wchar_t(mant[0]);
            if (mant.size() > 1) { r += fs.DecimalSeparator; r += Widen(mant.substr(1)); }
            // ffExponent keeps trailing zeros and always signs the exponent, padded to at least
            // `digits` digits.
            return r + ExponentText(exp, digits, true);
        }
        while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
        // Trailing mantissa zeros were trimmed just above. Zero returns a bare "0" whatever its
        // sign.
        if (value == 0) return L"0";
        String r = neg ? L"-" : L"";
        // Plain notation is used when the exponent lies between -5 and precision - 1. Example:
        // 0.000123 has exp = -4 and mant "123", giving "0." + "000" + "123". 1234.56 at precision
        // 15 has exp 3 and gives "1234" + separator + "56".
        if (exp < precision && exp >= -5) {
            if (exp < 0) {
                r += L'0'; r += fs.DecimalSeparator;
                r += String(size_t(-exp - 1), L'0');
                r += Widen(mant);
            } else {
                String m = Widen(mant);
                // Whole numbers whose digits run out before the point are zero-filled, e.g. mant
                // "12" with exp 3 gives "1200".
                if ((int)m.size() <= exp + 1) {
                    r += m + String(size_t(exp + 1 - m.size()), L'0');
                } else {
                    r += m.substr(0, exp + 1);
                    r += fs.DecimalSeparator;
                    r += m.substr(exp + 1);
                }
            }
            return r;
        }
        r += wchar_t(mant[0]);
        if (mant.size() > 1) { r += fs.DecimalSeparator; r += Widen(mant.substr(1)); }
        // Scientific form in ffGeneral signs a positive exponent only when digits > 0. Example:
        // 1e20 via FloatToStr gives "1E20".
        return r + ExponentText(exp, digits, digits > 0);
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        // A negative digit count is treated as 0 decimals.
        if (digits < 0) digits = 0;
        String ip, fp;
        FixedDigits(value, digits, ip, fp);
        if (AllZero(ip, fp)) neg = false;
        // Only ffNumber and ffCurrency group thousands.
        if (format != ffFixed) ip = InsertThousands(ip, fs.ThousandSeparator);
        String num = ip;
        if (!fp.empty()) { num += fs.DecimalSeparator; num += fp; }
        if (format != ffCurrency) return neg ? L"-" + num : num;
        const String &c = fs.CurrencyString;
        if (!neg) {
            // Example with c "$" and num "1,234.50": case 3 gives "1,234.50 $". Values 0 and any
            // unknown value put the symbol first with no blank.
            switch (fs.CurrencyFormat) {
            case 1: return num + c;
            case 2: return c + L" " + num;
            case 3: return num + L" " + c;
            default: return c + num;
            }
        }
        // Layouts 1 to 15 are listed; 0 and any unknown value fall to the default parenthesised
        // form. Example: case 8 gives "-1,234.50 $".
        switch (fs.NegCurrFormat) {
        case 1: return L"-" + c + num;
        case 2: return c + L"-" + num;
        case 3: return c + num + L"-";
        case 4: return L"(" + num + c + L")";
        case 5: return L"-" + num + c;
        case 6: return num + L"-" + c;
        case 7: return num + c + L"-";
        case 8: return L"-" + num + L" " + c;
        case 9: return L"-" + c + L" " + num;
        case 10: return num + L" " + c + L"-";
        case 11: return c + L" " + num + L"-";
        case 12: return c + L" -" + num;
        case 13: return num + L"- " + c;
        case 14: return L"(" + c + L" " + num + L")";
        case 15: return L"(" + num + L" " + c + L")";
        default: return L"(" + c + num + L")";
        }
    }
    }
    // Only reached for a format outside the enumeration.
    return {};
}

// General format with 15 significant digits. digits = 0 leaves the exponent unpadded and without a
// plus sign.
String FloatToStr(double value) { return FloatToStrF(value, ffGeneral, 15, 0); }

String Format(const String &fmt, TVarRecs args) { return Format(fmt, args.begin(), args.size()); }

String Format(const String &fmt, const TVarRec *args, size_t count)
{
    String out;
    size_t argIndex = 0;
    const size_t n = fmt.size();
    // Advances the shared argIndex, which an index specifier can reset. Running past count throws
    // EConvertError.
    auto nextArg = [&]() -> const TVarRec & {
        if (argIndex >= count) ArgumentMissing(fmt);
        return args[argIndex++];
    };
    auto intArg = [&]() -> int {
        const TVarRec &a = nextArg();
        // Arguments for '*' widths and precisions must be vtInteger; vtInt64 is rejected.
        if (a.VType != TVarRec::vtInteger) FormatError(fmt);
        return (int)a.VInt64;
    };
    for (size_t i = 0; i < n;) {
        wchar_t c = fmt[i];
        if (c != L'%') { out += c; ++i; continue; }
        // A lone trailing % is invalid, and "%%" emits one %.
        if (++i >= n) FormatError(fmt);
        if (fmt[i] == L'%') { out += L'%'; ++i; continue; }
        // [index:]
        auto readNum = [&](int &v) -> bool {
            // '*' takes the next argument as the number. Literal digits are capped at 100000, so a
            // long run cannot overflow v.
            if (i < n && fmt[i] == L'*') { ++i; v = intArg(); return true; }
            if (i < n && fmt[i] >= L'0' && fmt[i] <= L'9') {
                v = 0;
                while (i < n && fmt[i] >= L'0' && fmt[i] <= L'9') {
                    v = v * 10 + (fmt[i] - L'0');
                    if (v > 100000) FormatError(fmt);
                    ++i;
                }
                return true;
            }
            return false;
        };
        int width = -1, prec = -1, num = 0;
        bool left = false;
        bool haveNum = readNum(num);
        // A number followed by ':' is an argument index, and later specifiers continue from it.
        // Example: "%1:s %0:s" with "a", "b" gives "b a".
        if (haveNum && i < n && fmt[i] == L':') {
            if (num < 0) FormatError(fmt);
            argIndex = (size_t)num;
            ++i;
            haveNum = false;
        }
        if (!haveNum) {
            // '-' left-justifies and is accepted only at the start or right after an index.
            if (i < n && fmt[i] == L'-') { left = true; ++i; }
            if (readNum(num)) width = num;
        } else {
            width = num;
        }
        if (i < n && fmt[i] == L'.') {
            ++i;
            // A '.' with no digits means precision 0.
            if (!readNum(prec)) prec = 0;
        }
        if (i >= n) FormatError(fmt);
        if (width < 0 && haveNum) width = num;
        // The type letter is case-insensitive.
        wchar_t type = (wchar_t)std::towupper(fmt[i++]);
        const TVarRec &a = nextArg();
        String text;
        bool isInt = a.VType == TVarRec::vtInteger || a.VType == TVarRec::vtInt64;
        switch (type) {
        case L'D':
        case L'U':
        case L'X': {
            if (!isInt) FormatError(fmt);
            bool neg = false;
            uint64_t mag;
            if (type == L'D') {
                neg = a.VInt64 < 0;
                // Negating through uint64_t gives the right magnitude even for INT64_MIN.
                mag = neg ? 0 - (uint64_t)a.VInt64 : (uint64_t)a.VInt64;
            } else {
                // For U and X, a vtInteger value is read as 32-bit unsigned, so -1 with X gives
                // "FFFFFFFF". vtInt64 uses all 64 bits.
                mag = a.VType == TVarRec::vtInteger ? (uint64_t)(uint32_t)a.VInt64 : (uint64_t)a.VInt64;
            }
            String digits = DigitsOf(mag, type == L'X' ? 16 : 10);
            // For integers, precision is a minimum digit count zero-filled after the sign and
            // capped at 64. Example: "%.5d" with -42 gives "-00042".
            if (prec > (int)digits.size()) digits.insert(0, size_t(std::min(prec, 64) - digits.size()), L'0');
            text = neg ? L"-" + digits : digits;
            break;
        }
        case L'E':
        case L'F':
        case L'G':
        case L'N':
        case L'M': {
            double v;
            if (a.VType == TVarRec::vtExtended) v = a.VExtended;
            else FormatError(fmt);
            switch (type) {
            // For E and G, precision counts significant digits (default 15, 3-digit exponent). For
            // F, N and M it counts decimals, defaulting to 2 or the locale's CurrencyDecimals.
            case L'E': text = FloatToStrF(v, ffExponent, prec < 0 ? 15 : prec, 3); break;
            case L'G': text = FloatToStrF(v, ffGeneral, prec < 0 ? 15 : prec, 3); break;
            case L'F': text = FloatToStrF(v, ffFixed, 18, prec < 0 ? 2 : prec); break;
            case L'N': text = FloatToStrF(v, ffNumber, 18, prec < 0 ? 2 : prec); break;
            default: text = FloatToStrF(v, ffCurrency, 18, prec < 0 ? FormatSettings.CurrencyDecimals : prec); break;
            }
            break;
        }
        case L'P': {
            if (a.VType != TVarRec::vtPointer) FormatError(fmt);
            // The pointer is shown in upper-case hex, zero-padded to two digits per byte of a
            // pointer.
            text = DigitsOf((uint64_t)(uintptr_t)a.VPointer, 16);
            text.insert(0, sizeof(void *) * 2 - text.size(), L'0');
            break;
        }
        case L'S': {
            switch (a.VType) {
            case TVarRec::vtWideString: text = String(a.VWideString); break;
            case TVarRec::vtAnsiString: text = AnsiToWide(std::string(a.VAnsiString)); break;
            case TVarRec::vtChar: text = AnsiToWide(std::string(1, a.VChar)); break;
            case TVarRec::vtWideChar: text = String(1, a.VWideChar); break;
            default: FormatError(fmt);
            }
            // For strings, precision truncates: "%.3s" with "abcdef" gives "abc".
            if (prec >= 0 && (size_t)prec < text.size()) text.resize(prec);
            break;
        }
        default:
            FormatError(fmt);
        }
        // Width pads with blanks, on the left unless '-' was given, and never truncates.
        if (width > 0 && (size_t)width > text.size()) {
            if (left) text.append(width - text.size(), L' ');
            else text.insert(0, width - text.size(), L' ');
        }
        out += text;
    }
    return out;
}

// ---- Integers and floats ----------------------------------------------------------------------

String IntToStr(int64_t value)
{
    // Negation is done in unsigned arithmetic so INT64_MIN converts correctly.
    uint64_t mag = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
    return value < 0 ? L"-" + DigitsOf(mag, 10) : DigitsOf(mag, 10);
}

String UIntToStr(uint64_t value) { return DigitsOf(value, 10); }

String IntToHex(int64_t value, int digits)
{
    // A negative value prints as its 64-bit two's complement. digits zero-fills up to at most 32
    // characters.
    String s = DigitsOf((uint64_t)value, 16);
    if (digits > (int)s.size()) s.insert(0, std::min(digits, 32) - s.size(), L'0');
    return s;
}

namespace {

// The class library's Val for integers: leading blanks, sign, "$"/"0x"/"x" hex, no trailing text.
// Hex may use the full unsigned range of the target width.
bool ParseInteger(const String &s, int bits, int64_t &out)
{
    // Only spaces count as leading blanks, and at least one digit must follow the sign and prefix.
    size_t i = 0, n = s.size();
    while (i < n && s[i] == L' ') ++i;
    bool neg = false;
    if (i < n && (s[i] == L'-' || s[i] == L'+')) { neg = s[i] == L'-'; ++i; }
    unsigned base = 10;
    if (i < n && s[i] == L'$') { base = 16; ++i; }
    else if (i < n && (s[i] == L'x' || s[i] == L'X')) { base = 16; ++i; }
    else if (i + 1 < n && s[i] == L'0' && (s[i + 1] == L'x' || s[i + 1] == L'X')) { base = 16; i += 2; }
    if (i >= n) return false;
    uint64_t v = 0;
    // Decimal allows one more in magnitude when negative, so "-2147483648" fits 32 bits. Hex
    // allows the full unsigned range of the width.
    const uint64_t limit = base == 16 ? (bits == 64 ? UINT64_MAX : 0xFFFFFFFFull)
                                      : (bits == 64 ? (uint64_t)INT64_MAX + (neg ? 1 : 0) : 0x7FFFFFFFull + (neg ? 1 : 0));
    for (; i < n; ++i) {
        wchar_t c = s[i];
        unsigned d;
        if (c >= L'0' && c <= L'9') d = c - L'0';
        else if (base == 16 && c >= L'a' && c <= L'f') d = c - L'a' + 10;
        else if (base == 16 && c >= L'A' && c <= L'F') d = c - L'A' + 10;
        else return false;
        // Checks before multiplying: v * base + d <= limit holds exactly when v <= (limit - d) /
        // base. Example: positive 32-bit "2147483648" reaches v = 214748364 with d = 8, and
        // 214748364 > 214748363 rejects it.
        if (v > (limit - d) / base) return false;
        v = v * base + d;
    }
    // 32-bit hex is reinterpreted as signed, so "$FFFFFFFF" yields -1.
    if (base == 16 && bits == 32) v = (uint64_t)(int64_t)(int32_t)(uint32_t)v;
    out = neg ? (int64_t)(0 - v) : (int64_t)v;
    if (bits == 32) out = (int32_t)out;
    return true;
}

[[noreturn]] void NotInteger(const String &s)
{
    throw EConvertError(L"'" + s + L"' is not a valid integer value");
}

} // namespace

bool TryStrToInt(const String &s, int &value)
{
    int64_t v;
    if (!ParseInteger(s, 32, v)) return false;
    // value is written only on success.
    value = (int)v;
    return true;
}

int StrToInt(const String &s)
{
    int v;
    if (!TryStrToInt(s, v)) NotInteger(s);
    return v;
}

int StrToIntDef(const String &s, int def)
{
    int v;
    // Any failure, including overflow and trailing text, gives def.
    return TryStrToInt(s, v) ? v : def;
}

bool TryStrToInt64(const String &s, int64_t &value) { return ParseInteger(s, 64, value); }

int64_t StrToInt64(const String &s)
{
    int64_t v;
    if (!ParseInteger(s, 64, v)) NotInteger(s);
    return v;
}

int64_t StrToInt64Def(const String &s, int64_t def)
{
    int64_t v;
    return ParseInteger(s, 64, v) ? v : def;
}

// Builds an ASCII copy with '.' as the point for std::from_chars, which ignores the C locale. Only
// the locale's DecimalSeparator is accepted, at most once, and thousand separators are rejected.
// Example with ',': " -1,5e3 " becomes "-1.5e3", giving -1500.
bool TryStrToFloat(const String &s, double &value)
{
    // Blanks around, sign, digits with the locale's decimal separator, optional exponent.
    size_t i = 0, n = s.size();
    while (i < n && s[i] == L' ') ++i;
    while (n > i && s[n - 1] == L' ') --n;
    std::string a;
    // A leading '+' is dropped because std::from_chars does not accept one.
    if (i < n && (s[i] == L'-' || s[i] == L'+')) { if (s[i] == L'-') a += '-'; ++i; }
    bool digits = false, dot = false;
    for (; i < n; ++i) {
        wchar_t c = s[i];
        if (c >= L'0' && c <= L'9') { a += char(c); digits = true; }
        else if (c == FormatSettings.DecimalSeparator && !dot) { a += '.'; dot = true; }
        else break;
    }
    // At least one mantissa digit is required, so "." and "e5" fail. An exponent marker must be
    // followed by digits.
    if (!digits) return false;
    if (i < n && (s[i] == L'e' || s[i] == L'E')) {
        a += 'e';
        ++i;
        if (i < n && (s[i] == L'-' || s[i] == L'+')) a += char(s[i++]);
        bool ed = false;
        for (; i < n && s[i] >= L'0' && s[i] <= L'9'; ++i) { a += char(s[i]); ed = true; }
        if (!ed) return false;
    }
    if (i != n) return false;
    double v = 0;
    auto r = std::from_chars(a.data(), a.data() + a.size(), v);
    // Out-of-range and non-finite results are rejected, and value is left untouched on failure.
    if (r.ec != std::errc() || r.ptr != a.data() + a.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

double StrToFloat(const String &s)
{
    double v;
    if (!TryStrToFloat(s, v)) throw EConvertError(L"'" + s + L"' is not a valid floating point value");
    return v;
}

double StrToFloatDef(const String &s, double def)
{
    double v;
    return TryStrToFloat(s, v) ? v : def;
}

bool TryStrToBool(const String &s, bool &value)
{
    String t = Trim(s);
    if (SameText(t, L"True")) { value = true; return true; }
    if (SameText(t, L"False")) { value = false; return true; }
    double d;
    // After "True" and "False" (any case), any number is accepted: "0.0" gives false and "2" gives
    // true.
    if (TryStrToFloat(t, d)) { value = d != 0; return true; }
    return false;
}

bool StrToBool(const String &s)
{
    bool b;
    if (!TryStrToBool(s, b)) throw EConvertError(L"'" + s + L"' is not a valid boolean value");
    return b;
}

bool StrToBoolDef(const String &s, bool def)
{
    bool b;
    return TryStrToBool(s, b) ? b : def;
}

String BoolToStr(bool b, bool useBoolStrs)
{
    if (useBoolStrs) return b ? L"True" : L"False";
    // The numeric form writes true as "-1".
    return b ? L"-1" : L"0";
}

// nearbyint follows the current rounding mode; in the default round-to-nearest-even mode 2.5 gives
// 2.
int64_t Round(double x) { return (int64_t)std::nearbyint(x); }
int64_t Trunc(double x) { return (int64_t)std::trunc(x); }

// ---- Strings ----------------------------------------------------------------------------------

String Trim(const String &s)
{
    // Every character up to and including ' ', control characters too, counts as blank.
    size_t b = 0, e = s.size();
    while (b < e && s[b] <= L' ') ++b;
    while (e > b && s[e - 1] <= L' ') --e;
    return s.substr(b, e - b);
}

String TrimLeft(const String &s)
{
    size_t b = 0;
    while (b < s.size() && s[b] <= L' ') ++b;
    return s.substr(b);
}

String TrimRight(const String &s)
{
    size_t e = s.size();
    while (e > 0 && s[e - 1] <= L' ') --e;
    return s.substr(0, e);
}

String UpperCase(const String &s)
{
    String r = s;
    // UpperCase and LowerCase change only ASCII letters; the Ansi variants use the system's
    // mapping for all letters.
    for (auto &c : r) if (c >= L'a' && c <= L'z') c -= 32;
    return r;
}

String LowerCase(const String &s)
{
    String r = s;
    for (auto &c : r) if (c >= L'A' && c <= L'Z') c += 32;
    return r;
}

String AnsiUpperCase(const String &s)
{
    String r = s;
    if (!r.empty()) CharUpperBuffW(r.data(), (DWORD)r.size());
    return r;
}

String AnsiLowerCase(const String &s)
{
    String r = s;
    if (!r.empty()) CharLowerBuffW(r.data(), (DWORD)r.size());
    return r;
}

int CompareStr(const String &a, const String &b)
{
    size_t n = std::min(a.size(), b.size());
    // Returns the difference of the first unequal code units, else the length difference; only the
    // sign is meaningful.
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return (int)a[i] - (int)b[i];
    return (int)a.size() - (int)b.size();
}

int CompareText(const String &a, const String &b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = a[i], y = b[i];
        // Only ASCII letters are folded. Example: "abc" against "ABD" returns 'C' - 'D' = -1.
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return x - y;
    }
    return (int)a.size() - (int)b.size();
}

// Comparing sizes first skips the character loop for strings of different length.
bool SameText(const String &a, const String &b) { return a.size() == b.size() && CompareText(a, b) == 0; }
bool SameStr(const String &a, const String &b) { return a == b; }

int AnsiCompareText(const String &a, const String &b)
{
    // CompareStringW returns 1, 2 or 3 for less, equal or greater, so subtracting 2 gives -1, 0 or
    // 1. A failed call (0) gives -2.
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), (int)a.size(), b.data(), (int)b.size()) - 2;
}

int AnsiCompareStr(const String &a, const String &b)
{
    return CompareStringW(LOCALE_USER_DEFAULT, 0, a.data(), (int)a.size(), b.data(), (int)b.size()) - 2;
}

bool AnsiSameText(const String &a, const String &b) { return AnsiCompareText(a, b) == 0; }

String StringReplace(const String &s, const String &oldPattern, const String &newPattern, TReplaceFlags flags)
{
    // An empty pattern returns s unchanged; it would otherwise match at every position.
    if (oldPattern.empty()) return s;
    const bool ic = flags & rfIgnoreCase;
    // Ignore-case searches upper-cased copies but copies text from the original s. Positions line
    // up because CharUpperBuffW converts in place without changing the length.
    const String hay = ic ? AnsiUpperCase(s) : s;
    const String pat = ic ? AnsiUpperCase(oldPattern) : oldPattern;
    String out;
    size_t from = 0;
    while (true) {
        size_t p = hay.find(pat, from);
        if (p == String::npos) break;
        out.append(s, from, p - from);
        out += newPattern;
        from = p + pat.size();
        // Without rfReplaceAll only the first match is replaced.
        if (!(flags & rfReplaceAll)) break;
    }
    out.append(s, from, String::npos);
    return out;
}

int Pos(const String &sub, const String &s, int offset)
{
    // Positions are 1-based, and 0 means not found, an empty sub or offset < 1. Example: Pos("b",
    // "abcb", 3) finds index 3 and returns 4.
    if (sub.empty() || offset < 1) return 0;
    size_t p = s.find(sub, (size_t)offset - 1);
    return p == String::npos ? 0 : (int)p + 1;
}

String AnsiQuotedStr(const String &s, wchar_t quote)
{
    String r(1, quote);
    for (wchar_t c : s) {
        r += c;
        // Embedded quotes are doubled: it's becomes 'it''s'.
        if (c == quote) r += c;
    }
    r += quote;
    return r;
}

String QuotedStr(const String &s) { return AnsiQuotedStr(s, L'\''); }

String AnsiDequotedStr(const String &s, wchar_t quote)
{
    if (s.size() < 1 || s[0] != quote) return s;
    String r;
    size_t i = 1;
    for (; i < s.size(); ++i) {
        if (s[i] == quote) {
            // A doubled quote yields one quote. The first single quote ends the value and anything
            // after it is ignored, e.g. 'a''b'c gives a'b.
            if (i + 1 < s.size() && s[i + 1] == quote) { r += quote; ++i; }
            else return r;
        } else {
            r += s[i];
        }
    }
    return s;  // unterminated: unchanged
}

bool StartsText(const String &sub, const String &s)
{
    // An empty sub always matches, and a sub longer than s never does.
    return sub.size() <= s.size() && SameText(s.substr(0, sub.size()), sub);
}

bool EndsText(const String &sub, const String &s)
{
    return sub.size() <= s.size() && SameText(s.substr(s.size() - sub.size()), sub);
}

// A count of zero or less gives an empty string.
String StringOfChar(wchar_t c, int count) { return count > 0 ? String((size_t)count, c) : String(); }

// ---- Files and paths --------------------------------------------------------------------------

namespace {
size_t LastDelimiter(const String &s, const wchar_t *delims)
{
    return s.find_last_of(delims);
}
}

String IncludeTrailingPathDelimiter(const String &s)
{
    // Only PathDelim counts as a trailing delimiter.
    if (!s.empty() && s.back() == PathDelim) return s;
    return s + PathDelim;
}

String ExcludeTrailingPathDelimiter(const String &s)
{
    if (!s.empty() && s.back() == PathDelim) return s.substr(0, s.size() - 1);
    return s;
}

String ExtractFilePath(const String &s)
{
    // ':' also counts as a delimiter, so "C:file" gives "C:". The result keeps its trailing
    // delimiter.
    size_t p = LastDelimiter(s, L"\\:");
    return p == String::npos ? String() : s.substr(0, p + 1);
}

String ExtractFileDir(const String &s)
{
    // Example: "C:\a\b" gives "C:\a", while "C:\a" keeps "C:\" because the character before the
    // backslash is ':'.
    size_t p = LastDelimiter(s, L"\\:");
    if (p == String::npos) return {};
    // Drop the delimiter unless it ends a root ("C:\\", "\\").
    if (p > 0 && s[p] == PathDelim && s[p - 1] != PathDelim && s[p - 1] != L':') return s.substr(0, p);
    return s.substr(0, p + 1);
}

String ExtractFileName(const String &s)
{
    size_t p = LastDelimiter(s, L"\\:");
    return p == String::npos ? s : s.substr(p + 1);
}

String ExtractFileExt(const String &s)
{
    size_t p = LastDelimiter(s, L".\\:");
    // The dot must come after the last path delimiter: "C:\d.x\file" has no extension, and
    // "a.tar.gz" gives ".gz".
    return p != String::npos && s[p] == L'.' ? s.substr(p) : String();
}

String ExtractFileDrive(const String &s)
{
    // A drive letter gives "C:". A UNC path gives server and share, e.g. "\\srv\shr\x" gives
    // "\\srv\shr".
    if (s.size() >= 2 && s[1] == L':') return s.substr(0, 2);
    if (s.size() >= 2 && s[0] == PathDelim && s[1] == PathDelim) {
        // \\server\share
        size_t p = s.find(PathDelim, 2);
        if (p == String::npos) return s;
        size_t q = s.find(PathDelim, p + 1);
        return q == String::npos ? s : s.substr(0, q);
    }
    return {};
}

String ChangeFileExt(const String &s, const String &ext)
{
    size_t p = LastDelimiter(s, L".\\:");
    // Without an extension, ext is appended: "a" becomes "a.txt" and "a.b" becomes "a.txt".
    if (p == String::npos || s[p] != L'.') return s + ext;
    return s.substr(0, p) + ext;
}

String ExpandFileName(const String &s)
{
    if (s.empty()) return {};
    // The size query counts the terminator, and the second call returns the length without it, so
    // resize trims it. A failed query returns s unchanged.
    DWORD n = GetFullPathNameW(s.c_str(), 0, nullptr, nullptr);
    if (!n) return s;
    String r(n, L'\0');
    n = GetFullPathNameW(s.c_str(), n, r.data(), nullptr);
    r.resize(n);
    return r;
}

bool FileExists(const String &s)
{
    if (s.empty()) return false;
    DWORD a = GetFileAttributesW(s.c_str());
    // A missing path or a failed attribute query gives false.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const String &s)
{
    if (s.empty()) return false;
    DWORD a = GetFileAttributesW(s.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDir(const String &dir) { return CreateDirectoryW(dir.c_str(), nullptr) != 0; }
bool RemoveDir(const String &dir) { return RemoveDirectoryW(dir.c_str()) != 0; }

bool ForceDirectories(const String &dirIn)
{
    String dir = ExcludeTrailingPathDelimiter(dirIn);
    if (dir.empty()) return false;
    // Recursion stops at an existing directory or a bare drive such as "C:".
    if (DirectoryExists(dir) || ExtractFileDrive(dir) == dir) return true;
    String parent = ExtractFileDir(dir);
    if (!parent.empty() && parent != dir && !ForceDirectories(parent)) return false;
    // Parents are created first. parent != dir stops recursion that would not shorten the path. A
    // failed CreateDir still succeeds if the directory exists afterwards.
    return CreateDir(dir) || DirectoryExists(dir);
}

bool DeleteFile(const String &s) { return DeleteFileW(s.c_str()) != 0; }

bool RenameFile(const String &oldName, const String &newName)
{
    return MoveFileW(oldName.c_str(), newName.c_str()) != 0;
}

String GetCurrentDir()
{
    // Same two-pass sizing: the first call's size includes the terminator, and resize drops it.
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    String r(n, L'\0');
    n = GetCurrentDirectoryW(n, r.data());
    r.resize(n);
    return r;
}

bool SetCurrentDir(const String &dir) { return SetCurrentDirectoryW(dir.c_str()) != 0; }

int64_t FileSizeOf(const String &s)
{
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(s.c_str(), GetFileExInfoStandard, &d) || (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    // Joins the two 32-bit halves. -1 means missing or a directory.
    return ((int64_t)d.nFileSizeHigh << 32) | d.nFileSizeLow;
}

String GetEnvironmentVariable(const String &name)
{
    DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    // A size query of 0 gives an empty string.
    if (!n) return {};
    String r(n, L'\0');
    n = GetEnvironmentVariableW(name.c_str(), r.data(), n);
    r.resize(n);
    return r;
}
