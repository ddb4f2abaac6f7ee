// A fresh folder under the temporary folder for one test, removed with its files afterwards.
#pragma once
#include <windows.h>
#include <filesystem>
#include <fstream>
#include <string>

class TestFolder {
public:
    TestFolder()
    {
        static int counter = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        FPath = std::wstring(temp) + L"upd-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++counter) + L"\\";
        std::filesystem::create_directories(FPath);
    }
    ~TestFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    const std::wstring &Path() const { return FPath; }
    std::wstring File(const std::wstring &name) const { return FPath + name; }
    std::wstring Write(const std::wstring &name, const std::string &bytes) const
    {
        std::ofstream f(std::filesystem::path(File(name)), std::ios::binary);
        f << bytes;
        return File(name);
    }

private:
    std::wstring FPath;
};

inline std::string ReadAll(const std::wstring &file)
{
    std::ifstream f(std::filesystem::path(file), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
