// A throwaway program folder with a language file of its own.
#pragma once
#include "SysUtils.h"
#include <windows.h>
#include <fstream>
#include <string>

// Creates a numbered folder with a Languages subfolder under the user's temp path, and on
// destruction removes it together with the files written through Write.
class TTempFolder {
public:
    explicit TTempFolder(const wchar_t *tag)
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        static int counter = 0;
        // The process id and this per-process counter keep folders of the same tag apart, both
        // across runs and within one run.
        Path = String(tmp) + L"langtest_" + tag + L"_" + IntToStr(GetCurrentProcessId()) + L"_" + IntToStr(++counter) + L"\\";
        CreateDirectoryW(Path.c_str(), nullptr);
        CreateDirectoryW((Path + L"Languages").c_str(), nullptr);
    }
    ~TTempFolder()
    {
        // Only files recorded by Write are deleted, and RemoveDirectoryW fails on a folder that is
        // not empty.
        for (const String &f : Files) DeleteFileW(f.c_str());
        RemoveDirectoryW((Path + L"Languages").c_str());
        RemoveDirectoryW(Path.c_str());
    }
    String Write(const String &relative, const std::string &bytes)
    {
        const String full = Path + relative;
        std::ofstream f(WideToUtf8(full), std::ios::binary);
        f << bytes;
        Files.push_back(full);
        return full;
    }
    String Path;
    std::vector<String> Files;
};
