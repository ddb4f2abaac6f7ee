/*
 * Implements TCustomIniFile's typed reads and writes on top of ReadString, WriteString and
 * ReadSection, and TIniFile's versions of those over the Windows private-profile functions. Every
 * typed value travels as text. Reads fetch a string with an empty default and parse it, falling
 * back to Default. Writes format the value and call WriteString. The section queries list the key
 * names with ReadSection and work on that list. TIniFile reads through ProfileString, which grows
 * its buffer until the answer fits, and SplitList breaks the null-separated name lists apart.
 */
#include "IniFiles.h"
#include <memory>

// ---- TCustomIniFile ---------------------------------------------------------------------------

int TCustomIniFile::ReadInteger(const String &Section, const String &Ident, int Default)
{
    String s = ReadString(Section, Ident, L"");
    // Rewrites the C-style hex prefix to the "$" form: "0x1F" becomes "$1F", which reads as 31.
    // The size > 2 test leaves a bare "0x" alone, so it fails to parse and yields Default.
    if (s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) s = L"$" + s.substr(2);
    return StrToIntDef(s, Default);
}

void TCustomIniFile::WriteInteger(const String &Section, const String &Ident, int Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const String &Section, const String &Ident, bool Default)
{
    // Default is passed on as 1 or 0, so a missing key gives back Default, and any nonzero number,
    // such as "5", reads as true.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String &Section, const String &Ident, bool Value)
{
    WriteString(Section, Ident, Value ? L"1" : L"0");
}

TDateTime TCustomIniFile::ReadDateTime(const String &Section, const String &Ident, TDateTime Default)
{
    String s = ReadString(Section, Ident, L"");
    TDateTime v;
    return !s.empty() && TryStrToDateTime(s, v) ? v : Default;
}

void TCustomIniFile::WriteDateTime(const String &Section, const String &Ident, TDateTime Value)
{
    WriteString(Section, Ident, DateTimeToStr(Value));
}

TDateTime TCustomIniFile::ReadDate(const String &Section, const String &Ident, TDateTime Default)
{
    String s = ReadString(Section, Ident, L"");
    TDateTime v;
    return !s.empty() && TryStrToDate(s, v) ? v : Default;
}

void TCustomIniFile::WriteDate(const String &Section, const String &Ident, TDateTime Value)
{
    WriteString(Section, Ident, DateToStr(Value));
}

double TCustomIniFile::ReadFloat(const String &Section, const String &Ident, double Default)
{
    String s = ReadString(Section, Ident, L"");
    double v;
    return !s.empty() && TryStrToFloat(s, v) ? v : Default;
}

void TCustomIniFile::WriteFloat(const String &Section, const String &Ident, double Value)
{
    WriteString(Section, Ident, FloatToStr(Value));
}

void TCustomIniFile::ReadSectionValues(const String &Section, TStrings *Strings)
{
    TStringList keys;
    ReadSection(Section, &keys);
    // Each BeginUpdate must be matched by EndUpdate even when ReadString or Add throws, so the
    // catch ends the update before rethrowing.
    Strings->BeginUpdate();
    try {
        Strings->Clear();
        for (int i = 0; i < keys.Count(); ++i)
            Strings->Add(keys[i] + L"=" + ReadString(Section, keys[i], L""));
    } catch (...) {
        Strings->EndUpdate();
        throw;
    }
    Strings->EndUpdate();
}

bool TCustomIniFile::SectionExists(const String &Section)
{
    TStringList keys;
    ReadSection(Section, &keys);
    // Only key names are counted, so a section header with no keys under it reads as absent.
    return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const String &Section, const String &Ident)
{
    TStringList keys;
    ReadSection(Section, &keys);
    // A key with an empty value still counts, because only its name is looked up.
    return keys.IndexOf(Ident) >= 0;
}

// ---- TIniFile ---------------------------------------------------------------------------------

namespace {

// GetPrivateProfileString into a buffer that grows until the answer fits.
String ProfileString(const wchar_t *section, const wchar_t *key, const wchar_t *def, const String &file, bool list)
{
    // Starts at 2048 characters and grows fourfold (2048, 8192, 32768, ...) until the answer is no
    // longer truncated. Once the size reaches 1 << 24 (16,777,216), whatever fits is returned.
    DWORD size = 2048;
    for (;;) {
        std::unique_ptr<wchar_t[]> buf(new wchar_t[size]);
        DWORD n = GetPrivateProfileStringW(section, key, def, buf.get(), size, file.c_str());
        // Truncated: size-1 for a value, size-2 for a list.
        if (n < size - (list ? 2 : 1) || size >= (1u << 24)) return String(buf.get(), n);
        size *= 4;
    }
}

void SplitList(const String &multi, TStrings *Strings)
{
    Strings->BeginUpdate();
    try {
        Strings->Clear();
        size_t i = 0;
        while (i < multi.size()) {
            // Entries are separated by nulls, and a missing final null takes the rest of the
            // string. Empty runs are skipped, so "a\0b\0\0" gives just "a" and "b".
            size_t e = multi.find(L'\0', i);
            if (e == String::npos) e = multi.size();
            if (e > i) Strings->Add(multi.substr(i, e - i));
            i = e + 1;
        }
    } catch (...) {
        Strings->EndUpdate();
        throw;
    }
    Strings->EndUpdate();
}

} // namespace

TIniFile::~TIniFile()
{
    // The flush runs in a destructor, so any exception it raises is swallowed here rather than let
    // out.
    try {
        UpdateFile();
    } catch (...) {
    }
}

String TIniFile::ReadString(const String &Section, const String &Ident, const String &Default)
{
    return ProfileString(Section.c_str(), Ident.c_str(), Default.c_str(), FileName(), false);
}

void TIniFile::WriteString(const String &Section, const String &Ident, const String &Value)
{
    if (!WritePrivateProfileStringW(Section.c_str(), Ident.c_str(), Value.c_str(), FileName().c_str()))
        throw EIniFileException(Format(L"Unable to write to %s", {FileName()}));
}

void TIniFile::ReadSection(const String &Section, TStrings *Strings)
{
    // A null key asks the system for every key name in the section; ReadSections passes a null
    // section to get every section name.
    SplitList(ProfileString(Section.c_str(), nullptr, nullptr, FileName(), true), Strings);
}

void TIniFile::ReadSections(TStrings *Strings)
{
    SplitList(ProfileString(nullptr, nullptr, nullptr, FileName(), true), Strings);
}

void TIniFile::EraseSection(const String &Section)
{
    // A null key removes the whole section with all its keys.
    if (!WritePrivateProfileStringW(Section.c_str(), nullptr, nullptr, FileName().c_str()))
        throw EIniFileException(Format(L"Unable to write to %s", {FileName()}));
}

void TIniFile::DeleteKey(const String &Section, const String &Ident)
{
    // A null value removes the key. The result is not checked, so unlike WriteString this raises
    // nothing.
    WritePrivateProfileStringW(Section.c_str(), Ident.c_str(), nullptr, FileName().c_str());
}

void TIniFile::UpdateFile()
{
    // Passing all nulls asks the system to flush its cached copy of the file.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, FileName().c_str());
}
