// Scratch folders and registry fixtures private to one test process.
#pragma once
#include <windows.h>
#include "TestFiles.h"
#include <string>
#include <fstream>


// A Linux path of the build tree as Wine sees it.
inline std::wstring HostPath(const char *unixPath)
{
    std::wstring p = L"Z:";
    for (const char *c = unixPath; *c; ++c) p += *c == '/' ? L'\\' : (wchar_t)(unsigned char)*c;
    return p;
}

// Redirects HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT (and, when asked, HKEY_CURRENT_USER) of
// this process to private keys under HKCU, so registry fixtures neither touch nor race with other
// test programs of the same prefix.
class TRegistrySandbox {
public:
    explicit TRegistrySandbox(bool currentUserToo = false)
    {
        Root = L"Software\\PaperlarkTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64());
        RegCreateKeyExW(HKEY_CURRENT_USER, (Root + L"\\HKLM").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Hklm, nullptr);
        RegCreateKeyExW(HKEY_CURRENT_USER, (Root + L"\\HKCR").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Hkcr, nullptr);
        Ok = RegOverridePredefKey(HKEY_LOCAL_MACHINE, Hklm) == ERROR_SUCCESS &&
             RegOverridePredefKey(HKEY_CLASSES_ROOT, Hkcr) == ERROR_SUCCESS;
        if (currentUserToo) {
            RegCreateKeyExW(HKEY_CURRENT_USER, (Root + L"\\HKCU").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Hkcu, nullptr);
            Ok = Ok && RegOverridePredefKey(HKEY_CURRENT_USER, Hkcu) == ERROR_SUCCESS;
        }
    }
    ~TRegistrySandbox()
    {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        if (Hkcu) {
            RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
            RegCloseKey(Hkcu);
        }
        RegCloseKey(Hklm);
        RegCloseKey(Hkcr);
        RegDeleteTreeW(HKEY_CURRENT_USER, Root.c_str());
    }
    static void SetString(HKEY root, const std::wstring &key, const std::wstring &name, const std::wstring &value)
    {
        HKEY h = nullptr;
        RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
        RegSetValueExW(h, name.empty() ? nullptr : name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                       (DWORD)((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(h);
    }
    static void CreateKey(HKEY root, const std::wstring &key)
    {
        HKEY h = nullptr;
        RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
        RegCloseKey(h);
    }
    bool Ok = false;
    std::wstring Root;
    HKEY Hklm = nullptr, Hkcr = nullptr, Hkcu = nullptr;
};

// Registers an Office application of a version in HKLM (inside a TRegistrySandbox) with a dummy
// program file under root, the way the Office detection looks for it.
inline void InstallOffice(const std::wstring &rootFolder, const std::wstring &version, const std::wstring &app,
                          bool withFile = true, bool trailingSlash = true)
{
    std::wstring exe = app == L"Word" ? L"Winword.exe" : app == L"Excel" ? L"Excel.exe" : L"PowerPNT.exe";
    std::wstring root = rootFolder + version + L"-" + app;
    CreateDirectoryW(root.c_str(), nullptr);
    if (withFile) WriteFileBytes(root + L"\\" + exe, "MZ");
    std::wstring key = L"Software\\Microsoft\\Office\\" + version + L"\\" + app;
    TRegistrySandbox::CreateKey(HKEY_LOCAL_MACHINE, key);
    TRegistrySandbox::SetString(HKEY_LOCAL_MACHINE, key + L"\\InstallRoot", L"Path", trailingSlash ? root + L"\\" : root);
}
