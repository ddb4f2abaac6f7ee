// The icons compiled into Paperlark.exe and Skyfetch.exe: every group holds 16, 32, 48 and 256
// pixel images, the system loads each size exactly, the main icon is the first group (the one the
// shell shows), transparency survives, and the small "QSSkyfetch" icon the update window asks for
// is there.
#include "WinTest.h"
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

using namespace wintest;

namespace {

std::wstring WinPath(const char *Path)
{
    std::wstring s;
    for (const char *c = Path; *c; ++c) s += *c == '/' ? L'\\' : wchar_t(static_cast<unsigned char>(*c));
    return s;
}

struct TModule {
    explicit TModule(const char *Path)
        : Handle(LoadLibraryExW(WinPath(Path).c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~TModule()
    {
        if (Handle) FreeLibrary(Handle);
    }
    HMODULE Handle;
};

#pragma pack(push, 2)
struct TGroupEntry {
    BYTE Width, Height, Colors, Reserved;
    WORD Planes, BitCount;
    DWORD Bytes;
    WORD Id;
};
#pragma pack(pop)

BOOL CALLBACK KeepFirstName(HMODULE, LPCWSTR, LPWSTR Name, LONG_PTR Param)
{
    auto *out = reinterpret_cast<std::wstring *>(Param);
    *out = IS_INTRESOURCE(Name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(Name)) : std::wstring(Name);
    return FALSE;
}

std::wstring FirstIconGroup(HMODULE Module)
{
    std::wstring first;
    EnumResourceNamesW(Module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, KeepFirstName,
                       reinterpret_cast<LONG_PTR>(&first));
    return first;
}

// Sizes listed in an icon group, 256 for the PNG image; every image must be 32-bit.
std::vector<int> GroupSizes(HMODULE Module, const wchar_t *Name)
{
    std::vector<int> sizes;
    HRSRC res = FindResourceW(Module, Name, MAKEINTRESOURCEW(14));
    if (!res) return sizes;
    auto *data = static_cast<const BYTE *>(LockResource(LoadResource(Module, res)));
    DWORD bytes = SizeofResource(Module, res);
    if (!data || bytes < 6) return sizes;
    WORD count = *reinterpret_cast<const WORD *>(data + 4);
    for (WORD i = 0; i < count && 6 + (i + 1) * sizeof(TGroupEntry) <= bytes; ++i) {
        auto *e = reinterpret_cast<const TGroupEntry *>(data + 6 + i * sizeof(TGroupEntry));
        EXPECT_EQ(e->BitCount, 32) << "image " << i;
        sizes.push_back(e->Width ? e->Width : 256);
    }
    return sizes;
}

int IconWidth(HICON Icon)
{
    ICONINFO info{};
    if (!GetIconInfo(Icon, &info)) return 0;
    BITMAP bm{};
    if (info.hbmColor) GetObjectW(info.hbmColor, sizeof(bm), &bm);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return bm.bmWidth;
}

const uint32_t Backdrop = 0x00F0C0D0;  // a colour no icon uses, to see transparency

// The icon drawn by the system over the backdrop.
TShot DrawIcon(HICON Icon, int Size)
{
    TDib dib(Size, Size);
    HBRUSH brush = CreateSolidBrush(RGB(0xF0, 0xC0, 0xD0));
    RECT r{0, 0, Size, Size};
    FillRect(dib.DC, &r, brush);
    DeleteObject(brush);
    DrawIconEx(dib.DC, 0, 0, Icon, Size, Size, 0, nullptr, DI_NORMAL);
    GdiFlush();
    return dib.Shot();
}

TShot Zoom(const TShot &Shot, int Factor)
{
    TShot out;
    out.Width = Shot.Width * Factor;
    out.Height = Shot.Height * Factor;
    out.Pixels.resize(size_t(out.Width) * out.Height);
    for (int y = 0; y < out.Height; ++y)
        for (int x = 0; x < out.Width; ++x) out.Pixels[size_t(y) * out.Width + x] = Shot.At(x / Factor, y / Factor);
    return out;
}

struct TIconCase {
    const char *Exe;
    const wchar_t *Name;
    const wchar_t *Label;
    bool Main;
    // A pixel (in 16ths of the size) and the colour it must show at every size.
    int ProbeX, ProbeY;
    uint32_t ProbeColor;
};

}  // namespace

TEST(ProgramIcons, EverySizeLoadsFromTheProgramsWithAlphaAndTheMainIconFirst)
{
    const TIconCase cases[] = {
        // The page's white, left of the text lines.
        {PAPERLARK_EXE, L"MAINICON", L"Paperlark MAINICON", true, 4, 12, 0x00FFFFFF},
        // The blue badge, left of the arrow.
        {PAPERLARK_EXE, L"QSSkyfetch", L"Paperlark QSSkyfetch", false, 4, 6, 0x003B73EE},
        {SKYFETCH_EXE, L"MAINICON", L"Skyfetch MAINICON", true, 4, 6, 0x003B73EE},
    };
    TContactSheet sheet(5);
    for (const TIconCase &c : cases) {
        SCOPED_TRACE(c.Label);
        TModule module(c.Exe);
        ASSERT_NE(module.Handle, nullptr) << c.Exe;
        if (c.Main) {
            EXPECT_EQ(FirstIconGroup(module.Handle), L"MAINICON");
        }
        EXPECT_EQ(GroupSizes(module.Handle, c.Name), (std::vector<int>{16, 32, 48, 256}));
        for (int size : {16, 32, 48, 256}) {
            SCOPED_TRACE(size);
            // As the update window loads its icon: by name and size, default colours.
            HICON icon = static_cast<HICON>(LoadImageW(module.Handle, c.Name, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(IconWidth(icon), size);
            TShot shot = DrawIcon(icon, size);
            DestroyIcon(icon);
            // Corners stay see-through; the probe shows the drawing's colour.
            EXPECT_EQ(shot.At(0, 0), Backdrop);
            EXPECT_EQ(shot.At(size - 1, 0), Backdrop);
            EXPECT_LE(ColorDistance(shot.At(c.ProbeX * size / 16, c.ProbeY * size / 16), c.ProbeColor), 40);
            if (size == 16) sheet.Add(Zoom(shot, 4), String(c.Label) + L" 16 (x4)");
            sheet.Add(shot, String(c.Label) + L" " + IntToStr(size));
        }
    }
    EXPECT_TRUE(sheet.Save(L"icons.png"));
}
