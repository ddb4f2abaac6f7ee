// Shared helpers of the foundation tests: a unique scratch folder per test executable run.
#pragma once
#include <windows.h>
#include <string>
#include "WideFileUtils.h"

// A fresh folder below the temp folder, removed with its files when the test ends.
class ScratchDir {
public:
    ScratchDir()
    {
        static LONG counter = 0;
        Path = WideGetTempPath() + L"found-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(InterlockedIncrement(&counter)) + L"\\";
        CreateDirectoryW(Path.c_str(), nullptr);
    }
    ~ScratchDir() { RemoveTree(Path); }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    std::wstring File(const std::wstring &name) const { return Path + name; }

    // Writes bytes to a file in the folder and returns its path.
    std::wstring Write(const std::wstring &name, const std::string &bytes) const
    {
        std::wstring p = File(name);
        HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD done = 0;
            if (!bytes.empty()) WriteFile(h, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
            CloseHandle(h);
        }
        return p;
    }

    std::wstring Path;

private:
    static void RemoveTree(const std::wstring &dir)
    {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((dir + L"*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::wstring n = fd.cFileName;
                if (n == L"." || n == L"..") continue;
                std::wstring full = dir + n;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(full + L"\\");
                } else {
                    SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(full.c_str());
                }
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(dir.c_str());
    }
};

// Reads a whole file as bytes; empty when it cannot be read.
inline std::string ReadBytes(const std::wstring &path)
{
    std::string out;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n) out.append(buf, n);
    CloseHandle(h);
    return out;
}
