// Scratch folders and registry fixtures private to one test process.
#pragma once
#include <windows.h>
#include <string>
#include <fstream>

// A fresh folder under the temp folder, removed with everything in it at the end.
class TTempDir {
public:
    TTempDir()
    {
        static int counter = 0;
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        Path = std::wstring(tmp) + L"convcore-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++counter);
        CreateDirectoryW(Path.c_str(), nullptr);
        Path += L"\\";
    }
    ~TTempDir() { RemoveTree(Path.substr(0, Path.size() - 1)); }
    std::wstring operator/(const std::wstring &name) const { return Path + name; }
    std::wstring Path;  // with a trailing backslash

    static void RemoveTree(const std::wstring &dir)
    {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = fd.cFileName;
                if (name == L"." || name == L"..") continue;
                std::wstring full = dir + L"\\" + name;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(full);
                else {
                    SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(full.c_str());
                }
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(dir.c_str());
    }
};

inline void WriteFileBytes(const std::wstring &path, const std::string &bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    if (!bytes.empty()) WriteFile(h, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
    CloseHandle(h);
}

inline std::string ReadFileBytes(const std::wstring &path)
{
    std::string out;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n) out.append(buf, n);
    CloseHandle(h);
    return out;
}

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
