// Import-table mode: the program and the common controls both import SetScrollInfo, so a hook
// set that prefers import tables patches their slots and stays off the code.
#include "FSApiHook.h"
#include "HookTestUtil.h"
#include <commctrl.h>
#include <gtest/gtest.h>

using namespace hooktest;

namespace {

using TSetScrollInfo = int(WINAPI *)(HWND, int, LPCSCROLLINFO, BOOL);
using TSetScrollPos = int(WINAPI *)(HWND, int, int, BOOL);
void *PrevInfo = nullptr, *PrevPos = nullptr;
int InfoCalls = 0, PosCalls = 0;

int WINAPI ReplInfo(HWND h, int bar, LPCSCROLLINFO si, BOOL redraw)
{
    ++InfoCalls;
    return reinterpret_cast<TSetScrollInfo>(PrevInfo)(h, bar, si, redraw);
}

int WINAPI ReplPos(HWND h, int bar, int pos, BOOL redraw)
{
    ++PosCalls;
    return reinterpret_cast<TSetScrollPos>(PrevPos)(h, bar, pos, redraw);
}

// The program imports the common controls, as the programs with list views do; the walk over
// the import tables reaches them from here.
HMODULE CommonControls()
{
    static HMODULE module = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        return GetModuleHandleW(L"comctl32.dll");
    }();
    return module;
}

TEST(ImportMode, PatchesTheSlotsOfProgramAndCommonControlsOnce)
{
    ASSERT_TRUE(CommonControls());
    HWND h = ScrollWindow();
    TApiHookSet set(L"user32.dll", {{"SetScrollInfo", reinterpret_cast<void *>(ReplInfo), &PrevInfo},
                                    {"SetScrollPos", reinterpret_cast<void *>(ReplPos), &PrevPos}});
    EXPECT_FALSE(set.Remove());   // nothing installed yet
    auto *entry = static_cast<uint8_t *>(User32Proc("SetScrollInfo"));
    uint8_t saved[8];
    std::memcpy(saved, entry, sizeof(saved));

    ASSERT_TRUE(set.Install(true));
    ASSERT_EQ(set.Mode(), TApiHookSet::hmImport);
    EXPECT_GE(set.FirstSlots(), 2);
    EXPECT_EQ(PrevInfo, entry);                                   // previous is the real function
    EXPECT_EQ(std::memcmp(entry, saved, sizeof(saved)), 0);       // the code itself is untouched

    InfoCalls = PosCalls = 0;
    SetPosByInfo(h, 30);
    SetPos(h, 40);
    EXPECT_EQ(InfoCalls, 1);
    EXPECT_EQ(PosCalls, 1);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 40);

    // The list view's own calls go through the patched slot of the common controls.
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 150, 80, h, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(list);
    LVCOLUMNW col{LVCF_WIDTH | LVCF_TEXT, 0, 300, const_cast<wchar_t *>(L"Name")};
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, LPARAM(&col));
    InfoCalls = 0;
    for (int i = 0; i < 40; ++i) {
        LVITEMW item{LVIF_TEXT, i, 0, 0, 0, const_cast<wchar_t *>(L"row")};
        SendMessageW(list, LVM_INSERTITEMW, 0, LPARAM(&item));
    }
    EXPECT_GT(InfoCalls, 0);

    // Installed: a second install touches nothing, calls still pass the replacement once.
    const int slots = set.FirstSlots();
    ASSERT_TRUE(set.Install(true));
    EXPECT_EQ(set.FirstSlots(), slots);
    InfoCalls = 0;
    SetPosByInfo(h, 12);
    EXPECT_EQ(InfoCalls, 1);

    // Removal keeps the patched slots, whose replacements keep calling the real function.
    EXPECT_TRUE(set.Remove());
    EXPECT_FALSE(set.Remove());
    InfoCalls = 0;
    SetPosByInfo(h, 13);
    EXPECT_EQ(InfoCalls, 1);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 13);

    // Put the slots back for the other tests of this process.
    void *ignored;
    EXPECT_EQ(PatchImport(reinterpret_cast<void *>(ReplInfo), entry, ignored), slots);
    EXPECT_GE(PatchImport(reinterpret_cast<void *>(ReplPos), User32Proc("SetScrollPos"), ignored), 1);
    InfoCalls = 0;
    SetPosByInfo(h, 14);
    EXPECT_EQ(InfoCalls, 0);
    DestroyWindow(h);
}

TEST(ImportMode, ThunksAreSeenThrough)
{
    // An indirect jump through a slot, as import thunks are made.
    auto *code = static_cast<uint8_t *>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    ASSERT_TRUE(code);
    void *target = User32Proc("SetScrollInfo");
    uint8_t *slot = code + 64;
    std::memcpy(slot, &target, sizeof(target));
    code[0] = 0xFF;
    code[1] = 0x25;
#ifdef _WIN64
    const int32_t disp = int32_t(slot - (code + 6));
#else
    const int32_t disp = int32_t(reinterpret_cast<uintptr_t>(slot));
#endif
    std::memcpy(code + 2, &disp, 4);
    EXPECT_EQ(ResolveImportThunk(code), target);
    EXPECT_EQ(ResolveImportThunk(target), target);
    void *previous = nullptr;
    // Nothing imports a function this way; the real function comes back as previous.
    EXPECT_EQ(PatchImport(code, nullptr, previous), 0);
    EXPECT_EQ(previous, target);
    VirtualFree(code, 0, MEM_RELEASE);
}

}   // namespace
