/*
 * Reads and writes the update settings in the product and system configuration files, both
 * defaulting to Skyfetch.ini beside the program. Dates are stored as fixed-format text and read
 * back in that format or, failing it, the locale's. Scrambled values are restored with [System]
 * CodeKey2 as the key. GetUpdateUrl chooses between the scrambled [Http] entry, its plain text and
 * the system file. Message boxes take their caption from their icon flags.
 */
#include "UpdateUtils.h"
#include "AppCore.h"
#include "UnitInit.h"
#include "WideFileUtils.h"
#include <vector>

TConfig SystemIni;

namespace {
TUnitRegistration updateUtilsUnit(L"UpdateUtils", uoLog, nullptr, [] { SystemIni = TConfig{}; });

const wchar_t *const IniName = L"Skyfetch.ini";

String ReadText(const TConfig &Config, const String &Section, const String &Key, const String &Default)
{
    String value;
    Config.ReadString(Section, Key, value, Default);
    return value;
}

// SystemIni when it is open, else ProductIni.
const TConfig &SystemElseProduct() { return SystemIni.FileName.empty() ? ProductIni : SystemIni; }

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Reads exactly the given number of decimal digits and advances pos past each one it accepts.
// Short or non-digit input returns false with pos at the failing character.
bool ReadNumber(const String &s, size_t &pos, size_t digits, int &value)
{
    value = 0;
    for (size_t i = 0; i < digits; ++i, ++pos) {
        if (pos >= s.size() || s[pos] < L'0' || s[pos] > L'9') return false;
        value = value * 10 + (s[pos] - L'0');
    }
    return true;
}

bool Expect(const String &s, size_t &pos, wchar_t c)
{
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}
} // namespace

String DefaultUpdateIniPath() { return WideExtractFilePath(WideParamStr(0)) + IniName; }

void LoadUpdateConfig()
{
    if (ProductIni.FileName.empty()) ProductIni = TConfig::Create(DefaultUpdateIniPath(), L"");
}

void LoadSystemConfig()
{
    if (SystemIni.FileName.empty()) SystemIni = TConfig::Create(DefaultUpdateIniPath(), L"");
}

int ReadUpdatePeriod() { return ProductIni.ReadInteger(L"System", L"UpdatePeriod", 0); }
TDateTime ReadLastUpdateTime() { return ReadConfigDateTime(ProductIni, L"System", L"LastUpdateTime", 0); }
void WriteLastUpdateTime(TDateTime Value) { WriteConfigDateTime(ProductIni, L"System", L"LastUpdateTime", Value); }
String GetCodeKey() { return ReadText(ProductIni, L"System", L"CodeKey2", L""); }
String ReadDownloadedVersion() { return ReadText(ProductIni, L"DownloadedUpdate", L"Version", L""); }
String ReadDownloadedSetupFile() { return ReadText(ProductIni, L"DownloadedUpdate", L"SetupFile", L""); }

void WriteDownloadedUpdate(const String &Version, const String &SetupFile)
{
    ProductIni.WriteString(L"DownloadedUpdate", L"Version", Version);
    ProductIni.WriteBool(L"DownloadedUpdate", L"AutoInstall", false);
    ProductIni.WriteString(L"DownloadedUpdate", L"SetupFile", SetupFile);
}

String ReadDefLanguage() { return ReadText(ProductIni, L"System", L"DefLanguage", L"ENU"); }
String ReadDefSkin() { return ReadText(ProductIni, L"System", L"DefSkin", L"Default"); }
String ReadSkinPath() { return ReadText(ProductIni, L"System", L"SkinPath", L"Skin"); }
String ReadProductID() { return ReadText(SystemElseProduct(), L"System", L"ProductID", L""); }
String ReadAppExeName() { return ReadText(SystemElseProduct(), L"System", L"AppExeName", L""); }

String ReadAppExePath()
{
    const TConfig &config = SystemElseProduct();
    const String name = ReadText(config, L"System", L"AppExeName", L"");
    if (name.empty() || config.FileName.empty()) return name;
    // Absolute means a leading slash or backslash, or a colon as the second character. For
    // example, "bin\x.exe" beside "D:\App\Skyfetch.ini" gives "D:\App\bin\x.exe".
    const bool absolute = name[0] == L'\\' || name[0] == L'/' || (name.size() > 1 && name[1] == L':');
    return absolute ? name : ExpandFileName(ExtractFilePath(ExpandFileName(config.FileName)) + name);
}

String FormatFixedDateTime(TDateTime Value)
{
    static const TFormatSettings fixed{};   // ':' as time separator whatever the locale says
    return FormatDateTime(L"yyyy-mm-dd hh:nn:ss", Value, fixed);
}

bool TryParseFixedDateTime(const String &Text, TDateTime &Value)
{
    // The date part is required. Anything after it must be a space and hh:nn:ss that ends the
    // text.
    size_t p = 0;
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (!ReadNumber(Text, p, 4, y) || !Expect(Text, p, L'-') || !ReadNumber(Text, p, 2, mo) || !Expect(Text, p, L'-') ||
        !ReadNumber(Text, p, 2, d))
        return false;
    if (p < Text.size()) {
        if (!Expect(Text, p, L' ') || !ReadNumber(Text, p, 2, h) || !Expect(Text, p, L':') ||
            !ReadNumber(Text, p, 2, mi) || !Expect(Text, p, L':') || !ReadNumber(Text, p, 2, s) || p != Text.size())
            return false;
    }
    TDateTime date, time;
    // Out-of-range fields, such as month 13 or hour 24, fail the encode and therefore the parse.
    if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, s, 0, time)) return false;
    Value = date + time;
    return true;
}

TDateTime ReadConfigDateTime(const TConfig &Config, const String &Section, const String &Key, TDateTime Default)
{
    String text = ReadText(Config, Section, Key, L"");
    if (text.empty()) return Default;
    TDateTime value;
    if (TryParseFixedDateTime(text, value)) return value;
    // Older files hold the locale's format.
    if (TryStrToDateTime(text, value)) return value;
    return Default;
}

void WriteConfigDateTime(const TConfig &Config, const String &Section, const String &Key, TDateTime Value)
{
    Config.WriteString(Section, Key, FormatFixedDateTime(Value));
}

void ReverseWords(uint16_t *Units, int Count)
{
    // Reverses the first Count units in place; a Count of 0 or 1 changes nothing.
    for (int i = 0; i < Count / 2; ++i) std::swap(Units[i], Units[Count - 1 - i]);
}

void UnscrambleText(const wchar_t *S, int L, const wchar_t *Key, int K, String &Result)
{
    Result.clear();
    try {
        // Every early return leaves Result empty.
        if (!S || L <= 0 || !Key || K <= 0) return;
        // Two hex digits give one unit, so an odd last digit is ignored.
        int n = L / 2;
        if (n < 1) return;
        // Each pair of hexadecimal digits gives one 16-bit unit.
        std::vector<uint16_t> u(n);
        for (int i = 0; i < n; ++i) {
            int hi = HexDigit(S[2 * i]), lo = HexDigit(S[2 * i + 1]);
            if (hi < 0 || lo < 0) return;
            u[i] = static_cast<uint16_t>(hi * 16 + lo);
        }
        // A key whose runs all have length 0 would never finish: not a scrambled value.
        bool anyRun = false;
        for (int i = 0; i < K; ++i) anyRun = anyRun || (Key[i] % 10) != 0;
        if (!anyRun) return;
        int p = 0, r = 0;
        // The units before the last one are reversed in runs whose lengths cycle through the key
        // characters' codes modulo 10, and the final run is cut at the last unit. Example: codes
        // ending in 3 and 2 over seven leading units reverse units 0-2, then 3-4, then 5-6.
        while (p < n - 1) {
            int length = Key[r % K] % 10;
            if (p + length > n - 1) length = n - 1 - p;
            ReverseWords(u.data() + p, length);
            p += length;
            ++r;
        }
        // The last unit XORed with every key character gives the length: its low byte read as
        // signed, plus the key length. Each earlier unit XORed with the last unit and the cycling
        // key character gives one character.
        uint16_t last = u[n - 1];
        unsigned m = last;
        for (int i = 0; i < K; ++i) m ^= static_cast<uint16_t>(Key[i]);
        int resultLength = static_cast<int>(static_cast<signed char>(m & 0xFF)) + K;
        String text;
        text.reserve(n - 1);
        for (int k = 0; k <= n - 2; ++k)
            text.push_back(static_cast<wchar_t>(static_cast<uint16_t>(Key[k % K]) ^ u[k] ^ last));
        // A length of zero or less gives an empty result; a length beyond the decoded characters
        // keeps all of them.
        if (resultLength <= 0) return;
        if (static_cast<size_t>(resultLength) < text.size()) text.resize(resultLength);
        Result = std::move(text);
    } catch (...) {
        Result.clear();
    }
}

String UnscrambleValue(const String &Stored, const String &Key)
{
    String result;
    UnscrambleText(Stored.c_str(), static_cast<int>(Stored.size()), Key.c_str(), static_cast<int>(Key.size()), result);
    return result;
}

// Without a CodeKey2 value nothing is unscrambled, and the result is empty.
String ReadScrambledValue(const String &Section, const String &Key)
{
    String code = GetCodeKey();
    if (code.empty()) return L"";
    return UnscrambleValue(ReadText(ProductIni, Section, Key, L""), code);
}

String GetUpdateUrl()
{
    if (ProductIni.ValueExists(L"Http", L"UpdateUrl")) {
        String value = ReadScrambledValue(L"Http", L"UpdateUrl");
        if (value.compare(0, 7, L"http://") != 0) value = ReadText(ProductIni, L"Http", L"UpdateUrl", L"");
        return value;
    }
    // Without an [Http] UpdateUrl entry in the product file, SystemIni's [System] UpdateUrl is
    // used.
    return ReadText(SystemIni, L"System", L"UpdateUrl", L"");
}

int ShowMessageBoxRaw(HWND Owner, const String &Text, const String &Caption, unsigned Flags)
{
    return ShowMessageBoxVia(Owner, Text, Caption, Flags);
}

String MessageBoxCaptionFor(unsigned Flags)
{
    // MB_ICONWARNING (0x30) contains MB_ICONERROR's 0x10 bit, so it is tested first; 0x20 is
    // MB_ICONQUESTION.
    if ((Flags & 0x30) == 0x30) return L"Warning";
    if ((Flags & 0x10) == 0x10) return L"Error";
    if ((Flags & 0x20) == 0x20) return L"Confirm";
    return L"Information";
}

int MessageBoxByIcon(HWND Owner, const String &Text, unsigned Flags)
{
    return ShowMessageBoxRaw(Owner, Text, MessageBoxCaptionFor(Flags), Flags);
}
