/*
 * Reads and writes ini values by funnelling every call into the wide private-profile functions.
 * The typed readers fetch text through IniReadString and parse it, falling back to their default.
 * Every writer formats its value as text and ends in IniWriteStringW, which raises when the system
 * refuses. Section reads collect key names from the zero-separated list the system returns.
 */
#include "IniUtils.h"
#include "StringList.h"
#include "WideFileUtils.h"
#include <vector>

namespace {

constexpr DWORD ValueBufferChars = 4096;
constexpr DWORD SectionBufferChars = 8191;   // 16384 bytes

[[noreturn]] void RaiseWriteError(const String &FileName)
{
    throw Exception(Format(L"Unable to write to %s", {FileName}));
}

} // namespace

void IniReadStringW(const String &FileName, const String &Section, const String &Key, String &Value,
                    const String &Default)
{
    // An empty name would make the system read its own win.ini.
    if (FileName.empty()) {
        Value = Default;
        return;
    }
    std::vector<wchar_t> buffer(ValueBufferChars, 0);
    DWORD n = GetPrivateProfileStringW(Section.c_str(), Key.c_str(), Default.c_str(), buffer.data(),
                                       ValueBufferChars, FileName.c_str());
    // n is the copied length without the terminator; the clamp keeps assign inside the buffer, so
    // at most 4095 characters are taken.
    Value.assign(buffer.data(), std::min<DWORD>(n, ValueBufferChars - 1));
}

void IniReadString(const String &FileName, const String &Section, const String &Key, String &Value,
                   const String &Default)
{
    // Every supported system is NT-class: the wide entry point.
    IniReadStringW(FileName, Section, Key, Value, Default);
}

int IniReadInteger(const String &FileName, const String &Section, const String &Key, int Default)
{
    String text;
    IniReadString(FileName, Section, Key, text, L"");
    // Rewrites C-style hex into the "$" form StrToIntDef reads: "0x1F" becomes "$1F", giving 31. A
    // bare "0x" is too short to be rewritten and falls to Default.
    if (text.size() >= 3 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) text = L"$" + text.substr(2);
    return StrToIntDef(text, Default);
}

TDateTime IniReadDateTime(const String &FileName, const String &Section, const String &Key, TDateTime Default)
{
    String text;
    IniReadString(FileName, Section, Key, text, L"");
    // Checked first, so an empty value returns Default without a conversion attempt; only
    // EConvertError is turned into Default below.
    if (text.empty()) return Default;
    try {
        return StrToDateTime(text);
    } catch (const EConvertError &) {
        return Default;
    }
}

void IniWriteStringW(const String &FileName, const String &Section, const String &Key, const String &Value)
{
    // An empty name raises without calling the system.
    if (FileName.empty() ||
        !WritePrivateProfileStringW(Section.c_str(), Key.c_str(), Value.c_str(), FileName.c_str()))
        RaiseWriteError(FileName);
}

void IniWriteString(const String &FileName, const String &Section, const String &Key, const String &Value)
{
    IniWriteStringW(FileName, Section, Key, Value);
}

void IniWriteBool(const String &FileName, const String &Section, const String &Key, bool Value)
{
    IniWriteString(FileName, Section, Key, Value ? L"1" : L"0");
}

void IniWriteDateTime(const String &FileName, const String &Section, const String &Key, TDateTime Value)
{
    IniWriteString(FileName, Section, Key, DateTimeToStr(Value));
}

void IniReadSection(const String &FileName, const String &Section, TStrings *List)
{
    // BeginUpdate is matched by EndUpdate on both the normal and the exception path.
    List->BeginUpdate();
    try {
        List->Clear();
        if (!FileName.empty()) {
            // One slot past what the system is told it may fill, so the scan below always meets a
            // zero.
            std::vector<wchar_t> buffer(SectionBufferChars + 1, 0);
            DWORD n = GetPrivateProfileStringW(Section.c_str(), nullptr, L"", buffer.data(), SectionBufferChars,
                                               FileName.c_str());
            n = std::min<DWORD>(n, SectionBufferChars);
            const wchar_t *p = buffer.data(), *end = buffer.data() + n;
            // Names are zero-separated and a second zero ends the list; stopping at end as well
            // keeps a truncated list from being read past n.
            while (p < end && *p) {
                String name(p);
                List->Add(name);
                p += name.size() + 1;
            }
        }
    } catch (...) {
        List->EndUpdate();
        throw;
    }
    List->EndUpdate();
}

bool IniValueExists(const String &FileName, const String &Section, const String &Key)
{
    TStringList keys;
    IniReadSection(FileName, Section, &keys);
    for (int i = 0; i < keys.Count(); ++i)
        if (AnsiSameText(keys[i], Key)) return true;
    return false;
}

void IniFlush(const String &FileName)
{
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, FileName.c_str());
}
