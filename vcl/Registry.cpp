/*
 * Reads the Windows registry through at most one open key handle. OpenKey and OpenKeyReadOnly
 * resolve a key path against either the current key or the root key, open it with the FAccess
 * mask, and make it the current key in place of the old handle. Value queries use the current key
 * when one is open and the root key otherwise. KeyExists probes without changing the current key,
 * while CloseKey or a new root key drops the handle and its path.
 */
#include "Registry.h"
#include <vector>

namespace {

// Both WOW64 view bits, kept whenever the access mask is replaced so a chosen 32- or 64-bit view
// survives retries and probes.
constexpr REGSAM Wow64Flags = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

bool IsRelative(const String &Key) { return Key.empty() || Key[0] != L'\\'; }

String JoinPath(const String &base, const String &rel)
{
    if (base.empty()) return rel;
    if (rel.empty()) return base;
    return base + L"\\" + rel;
}

} // namespace

void TRegistry::SetRootKey(HKEY Value)
{
    // The same root keeps the open key; a new root closes it, because the current key and its path
    // belong to the old root.
    if (Value == FRootKey) return;
    CloseKey();
    FRootKey = Value;
}

void TRegistry::CloseKey()
{
    if (FCurrentKey) RegCloseKey(FCurrentKey);
    FCurrentKey = nullptr;
    FCurrentPath.clear();
}

// A relative key opened while a key is current resolves from FCurrentKey, and its recorded path is
// the current path joined with the key; otherwise it resolves from FRootKey. For example, current
// path Software\A and Key "B\" give Software\A\B, while "\Software\C" gives Software\C from the
// root.
HKEY TRegistry::OpenFrom(const String &Key, HKEY &base, String &path) const
{
    String s = Key;
    bool relative = IsRelative(s);
    while (!s.empty() && s[0] == L'\\') s.erase(0, 1);
    while (!s.empty() && s.back() == L'\\') s.pop_back();
    if (relative && FCurrentKey) {
        base = FCurrentKey;
        path = JoinPath(FCurrentPath, s);
    } else {
        base = FRootKey;
        path = s;
    }
    return base;
}

bool TRegistry::OpenKey(const String &Key, bool CanCreate)
{
    HKEY base;
    String path;
    // Only the base handle and the path to record are used here; the API receives Key without its
    // leading backslashes, opened under that base.
    OpenFrom(Key, base, path);
    String sub = Key;
    while (!sub.empty() && sub[0] == L'\\') sub.erase(0, 1);
    HKEY key = nullptr;
    LONG rc;
    if (CanCreate)
        rc = RegCreateKeyExW(base, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, FAccess, nullptr, &key, nullptr);
    else
        rc = RegOpenKeyExW(base, sub.c_str(), 0, FAccess, &key);
    if (rc != ERROR_SUCCESS) return false;
    // The old key is closed only after the new one is open, since base may be that very handle; on
    // failure the old key stays current.
    CloseKey();
    FCurrentKey = key;
    FCurrentPath = path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const String &Key)
{
    const REGSAM wow = FAccess & Wow64Flags;
    const REGSAM tries[] = {KEY_READ, STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, KEY_QUERY_VALUE};
    const REGSAM saved = FAccess;
    // Each try keeps the original view bits. On success FAccess keeps the access that worked, so
    // later opens use it; the original mask comes back only when every try fails.
    for (REGSAM a : tries) {
        FAccess = a | wow;
        if (OpenKey(Key, false)) return true;
    }
    FAccess = saved;
    return false;
}

bool TRegistry::KeyExists(const String &Key)
{
    HKEY base;
    String path;
    OpenFrom(Key, base, path);
    String sub = Key;
    while (!sub.empty() && sub[0] == L'\\') sub.erase(0, 1);
    HKEY key = nullptr;
    // Asks only for query and enumerate rights plus the view bits, then closes at once, leaving
    // the current key untouched.
    REGSAM a = STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | (FAccess & Wow64Flags);
    if (RegOpenKeyExW(base, sub.c_str(), 0, a, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool TRegistry::HasSubKeys()
{
    DWORD n = 0;
    return FCurrentKey && RegQueryInfoKeyW(FCurrentKey, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr) == ERROR_SUCCESS && n > 0;
}

bool TRegistry::ValueExists(const String &Name)
{
    return GetDataSize(Name) >= 0;
}

int TRegistry::GetDataSize(const String &Name)
{
    DWORD type = 0, size = 0;
    HKEY key = FCurrentKey ? FCurrentKey : FRootKey;
    if (RegQueryValueExW(key, Name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return -1;
    return (int)size;
}

TRegDataType TRegistry::GetDataType(const String &Name)
{
    DWORD type = 0;
    HKEY key = FCurrentKey ? FCurrentKey : FRootKey;
    if (RegQueryValueExW(key, Name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) return rdUnknown;
    switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
    }
}

String TRegistry::ReadString(const String &Name)
{
    HKEY key = FCurrentKey ? FCurrentKey : FRootKey;
    // Retries when the value grows between the size query and the read; after four such races it
    // gives up with an exception.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key, Name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            throw ERegistryException(Format(L"Invalid data type for '%s'", {Name}));
        std::vector<BYTE> buf(size + sizeof(wchar_t));
        DWORD got = size;
        LONG rc = RegQueryValueExW(key, Name.c_str(), nullptr, &type, buf.data(), &got);
        if (rc == ERROR_MORE_DATA) continue;  // changed in between
        if (rc != ERROR_SUCCESS) throw ERegistryException(Format(L"Failed to get data for '%s'", {Name}));
        // The length comes from the bytes actually returned and is cut at the first NUL, so a
        // 10-byte value holding "abcd" and its terminator gives five characters, trimmed to
        // "abcd".
        String s(reinterpret_cast<const wchar_t *>(buf.data()), got / sizeof(wchar_t));
        size_t z = s.find(L'\0');
        if (z != String::npos) s.resize(z);
        return s;
    }
    throw ERegistryException(Format(L"Failed to get data for '%s'", {Name}));
}

int TRegistry::ReadInteger(const String &Name)
{
    HKEY key = FCurrentKey ? FCurrentKey : FRootKey;
    DWORD type = 0, value = 0, size = sizeof value;
    LONG rc = RegQueryValueExW(key, Name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
    if (rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value) return (int)value;
    // A value that exists but has another type, or is too large for four bytes (ERROR_MORE_DATA),
    // is a type error; anything else, such as a missing value, is a read failure.
    if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA)
        throw ERegistryException(Format(L"Invalid data type for '%s'", {Name}));
    throw ERegistryException(Format(L"Failed to get data for '%s'", {Name}));
}

void TRegistry::GetKeyNames(TStrings *Strings)
{
    Strings->BeginUpdate();
    try {
        Strings->Clear();
        if (FCurrentKey) {
            wchar_t name[256];
            for (DWORD i = 0;; ++i) {
                // Reset before each call because the API overwrites len; 256 characters cover the
                // registry's 255-character key-name limit.
                DWORD len = 256;
                LONG rc = RegEnumKeyExW(FCurrentKey, i, name, &len, nullptr, nullptr, nullptr, nullptr);
                if (rc != ERROR_SUCCESS) break;
                Strings->Add(String(name, len));
            }
        }
    } catch (...) {
        Strings->EndUpdate();
        throw;
    }
    Strings->EndUpdate();
}

void TRegistry::GetValueNames(TStrings *Strings)
{
    Strings->BeginUpdate();
    try {
        Strings->Clear();
        if (FCurrentKey) {
            std::vector<wchar_t> name(16384);
            for (DWORD i = 0;; ++i) {
                DWORD len = (DWORD)name.size();
                LONG rc = RegEnumValueW(FCurrentKey, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
                if (rc != ERROR_SUCCESS) break;
                Strings->Add(String(name.data(), len));
            }
        }
    } catch (...) {
        Strings->EndUpdate();
        throw;
    }
    Strings->EndUpdate();
}
