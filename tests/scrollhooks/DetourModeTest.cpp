// Detour mode: this program loads no common controls, so only its own import slot holds
// SetScrollInfo and a hook set that prefers import tables falls back to inline detours.
#include "FSApiHook.h"
#include "HookTestUtil.h"
#include <gtest/gtest.h>

using namespace hooktest;

namespace {

using TSetScrollInfo = int(WINAPI *)(HWND, int, LPCSCROLLINFO, BOOL);
using TGetScrollInfo = BOOL(WINAPI *)(HWND, int, LPSCROLLINFO);
void *PrevSet = nullptr, *PrevGet = nullptr;
int SetCalls = 0, GetCalls = 0;

int WINAPI ReplSet(HWND h, int bar, LPCSCROLLINFO si, BOOL redraw)
{
    ++SetCalls;
    return reinterpret_cast<TSetScrollInfo>(PrevSet)(h, bar, si, redraw);
}

BOOL WINAPI ReplGet(HWND h, int bar, LPSCROLLINFO si)
{
    ++GetCalls;
    return reinterpret_cast<TGetScrollInfo>(PrevGet)(h, bar, si);
}

TApiHookSet &Set()
{
    static TApiHookSet set(L"user32.dll", {{"SetScrollInfo", reinterpret_cast<void *>(ReplSet), &PrevSet},
                                           {"GetScrollInfo", reinterpret_cast<void *>(ReplGet), &PrevGet}});
    return set;
}

TEST(DetourMode, Premise)
{
    ASSERT_EQ(GetModuleHandleW(L"comctl32.dll"), nullptr) << "this program must not load the common controls";
}

// With one slot written and the detour failing, the slot is put back and the previous pointer is
// the real function: the program's own SetScrollInfo calls keep working.
TEST(DetourMode, FailedDetourAfterOneSlotLeavesNothingEmpty)
{
    HWND h = ScrollWindow();
    SetHookFunctionDisabled(true);
    EXPECT_FALSE(Set().Install(true));
    SetHookFunctionDisabled(false);
    EXPECT_EQ(Set().FirstSlots(), 1);
    EXPECT_FALSE(Set().Installed());
    EXPECT_EQ(PrevSet, User32Proc("SetScrollInfo"));
    EXPECT_EQ(PrevGet, User32Proc("GetScrollInfo"));
    SetCalls = 0;
    SetPosByInfo(h, 33);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 33);
    EXPECT_EQ(SetCalls, 0);   // the slot is the real function again
    EXPECT_FALSE(Set().Remove());
    DestroyWindow(h);
}

TEST(DetourMode, FallsBackToDetoursAndRemovesThem)
{
    HWND h = ScrollWindow();
    auto *setEntry = static_cast<uint8_t *>(User32Proc("SetScrollInfo"));
    auto *getEntry = static_cast<uint8_t *>(User32Proc("GetScrollInfo"));
    uint8_t savedSet[8], savedGet[8];
    std::memcpy(savedSet, setEntry, 8);
    std::memcpy(savedGet, getEntry, 8);

    ASSERT_TRUE(Set().Install(true));
    EXPECT_EQ(Set().Mode(), TApiHookSet::hmDetour);
    EXPECT_EQ(Set().FirstSlots(), 1);
    EXPECT_EQ(setEntry[0], 0xE9);
    EXPECT_EQ(getEntry[0], 0xE9);
    SetCalls = GetCalls = 0;
    SetPosByInfo(h, 21);
    EXPECT_EQ(PosByInfo(h), 21);
    EXPECT_EQ(SetCalls, 1);
    EXPECT_EQ(GetCalls, 1);
    // Installed once: a second install writes nothing.
    ASSERT_TRUE(Set().Install(true));
    SetCalls = 0;
    SetPosByInfo(h, 22);
    EXPECT_EQ(SetCalls, 1);

    EXPECT_TRUE(Set().Remove());
    EXPECT_EQ(std::memcmp(setEntry, savedSet, 8), 0);
    EXPECT_EQ(std::memcmp(getEntry, savedGet, 8), 0);
    EXPECT_EQ(PrevSet, setEntry);
    EXPECT_EQ(PrevGet, getEntry);
    SetCalls = 0;
    SetPosByInfo(h, 23);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 23);
    EXPECT_EQ(SetCalls, 0);
    EXPECT_FALSE(Set().Remove());
    DestroyWindow(h);
}

}   // namespace
