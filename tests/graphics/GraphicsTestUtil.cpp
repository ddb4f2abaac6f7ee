/*
 * Helpers shared by the graphics tests: fixture paths rewritten as Windows paths on drive Z:, one
 * scratch folder created on first request and dropped by the global environment's TearDown, a Wine
 * check, and whole-file reads and writes through Win32 handles. The environment's SetUp starts
 * GDI+ and registers picture formats before any test runs.
 */
#include "GraphicsTestUtil.h"
#include "GdiPlusObjects.h"
#include "GPGraphics.h"
#include "TestFiles.h"
#include <memory>
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>

namespace {
// Prefixes Z: and turns every slash into a backslash, so "/build/fx" becomes "Z:\build\fx".
String ToWindowsPath(const std::string &unixPath)
{
    String w = Utf8ToWide(unixPath);
    for (auto &c : w)
        if (c == L'/') c = L'\\';
    return L"Z:" + w;
}

// One scratch folder for the run, removed with everything in it after the last test.
std::unique_ptr<TTempDir> GScratch;

class GraphicsEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        StartGdiplus();
        RegisterPictureFormats();
    }
    void TearDown() override { GScratch.reset(); }
};
const auto *const GEnv = testing::AddGlobalTestEnvironment(new GraphicsEnvironment);
}   // namespace

String Fixture(const std::wstring &name)
{
    return ToWindowsPath(PL_GFX_FIXTURES) + L"\\" + name;
}

String ScratchDir()
{
    // Later calls return the same folder until TearDown resets the pointer.
    if (!GScratch) GScratch = std::make_unique<TTempDir>();
    return GScratch->Folder();
}

bool RunningUnderWine()
{
    HMODULE nt = GetModuleHandleW(L"ntdll.dll");
    return nt && GetProcAddress(nt, "wine_get_version");
}

std::string FileBytes(const String &path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A file that can't be opened reads back as an empty string, the same as an empty file.
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string s;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof(buf), &got, nullptr) && got) s.append(buf, got);
    CloseHandle(h);
    return s;
}

void PutFileBytes(const String &path, const std::string &bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD w = 0;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &w, nullptr);
    CloseHandle(h);
}
