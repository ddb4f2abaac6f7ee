// Scratch folders and whole-file reads and writes for tests.
#pragma once
#include <windows.h>
#include <string>

// A fresh folder under the temp folder, removed with everything in it at the end.
class TTempDir {
public:
    TTempDir()
    {
        // The process id, tick count and per-process counter keep names apart across processes and
        // between folders made in the same tick.
        static int counter = 0;
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        Path = std::wstring(tmp) + L"test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++counter);
        CreateDirectoryW(Path.c_str(), nullptr);
        // The backslash is added after creation so names can be appended to Path directly.
        Path += L"\\";
    }
    // RemoveTree takes the folder without its trailing backslash.
    ~TTempDir() { RemoveTree(Path.substr(0, Path.size() - 1)); }
    TTempDir(const TTempDir &) = delete;
    TTempDir &operator=(const TTempDir &) = delete;
    std::wstring operator/(const std::wstring &name) const { return Path + name; }
    std::wstring File(const std::wstring &name) const { return Path + name; }
    // The folder without its trailing backslash.
    std::wstring Folder() const { return Path.substr(0, Path.size() - 1); }
    // Writes the bytes to a file in the folder; its path.
    std::wstring Write(const std::wstring &name, const std::string &bytes) const;
    // Files and folders in the folder.
    int Count() const
    {
        // Counts direct entries only, files and folders alike, skipping . and ..; a folder that
        // cannot be listed counts as 0.
        int n = 0;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((Path + L"*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return 0;
        do {
            if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0) ++n;
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        return n;
    }
    std::wstring Path;  // with a trailing backslash

    // Subfolders are emptied first because RemoveDirectoryW removes only empty folders; attributes
    // are reset so read-only files can be deleted.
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
    // CREATE_ALWAYS replaces an existing file; empty bytes leave an empty file.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    if (!bytes.empty()) WriteFile(h, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
    CloseHandle(h);
}

inline std::string ReadFileBytes(const std::wstring &path)
{
    std::string out;
    // The share flags allow reading a file another handle still holds open for writing; a missing
    // file gives an empty string.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    char buf[4096];
    // Reads 4096-byte pieces until ReadFile fails or reports 0 bytes at the end of the file.
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n) out.append(buf, n);
    CloseHandle(h);
    return out;
}

inline std::wstring TTempDir::Write(const std::wstring &name, const std::string &bytes) const
{
    // Returns the full path so a test can hand it straight to the code under test.
    WriteFileBytes(File(name), bytes);
    return File(name);
}
