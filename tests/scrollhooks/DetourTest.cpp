// Inline detours on a real user32 function, and what they refuse.
#include "FSApiHook.h"
#include "HookTestUtil.h"
#include <gtest/gtest.h>

using namespace hooktest;

namespace {

using TSetScrollInfo = int(WINAPI *)(HWND, int, LPCSCROLLINFO, BOOL);
// HookFunction sets this to the pointer that still runs the original code (the trampoline); the
// replacement forwards through it.
void *PrevSetScrollInfo = nullptr;
int SetScrollInfoCalls = 0;

// Counts each call that reaches the replacement, then forwards it, so the scroll position still
// changes.
int WINAPI CountingSetScrollInfo(HWND h, int bar, LPCSCROLLINFO si, BOOL redraw)
{
    ++SetScrollInfoCalls;
    return reinterpret_cast<TSetScrollInfo>(PrevSetScrollInfo)(h, bar, si, redraw);
}

// memcpy reads a 4-byte displacement that may be unaligned in code bytes.
int32_t Rel32(const uint8_t *p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

#ifdef _WIN64
// Reads the 8-byte absolute address that follows a 6-byte jmp [rip+0].
void *Abs64After(const uint8_t *p)
{
    void *v;
    std::memcpy(&v, p + 6, sizeof(v));
    return v;
}
#endif

TEST(Detour, RealFunctionJumpsToRelayCallsLandOnceAndRemovalRestores)
{
    HWND h = ScrollWindow();
    ASSERT_TRUE(h);
    auto *entry = static_cast<uint8_t *>(User32Proc("SetScrollInfo"));
    ASSERT_TRUE(entry);
    uint8_t saved[16];
    std::memcpy(saved, entry, sizeof(saved));

    ASSERT_TRUE(HookFunction(entry, reinterpret_cast<void *>(CountingSetScrollInfo), PrevSetScrollInfo));
    ASSERT_NE(PrevSetScrollInfo, nullptr);
    EXPECT_EQ(entry[0], 0xE9);
    // Only the five bytes of the jump changed.
    EXPECT_EQ(std::memcmp(entry + 5, saved + 5, sizeof(saved) - 5), 0);
    // A rel32 jump lands at the address after its 5 bytes plus the displacement.
    const uint8_t *landing = entry + 5 + Rel32(entry + 1);
#ifdef _WIN64
    // The jump reaches a relay near the target: jmp [rip+0] with the replacement's address.
    const int64_t distance = int64_t(landing - entry);
    // The relay must lie within ±2 GiB, because a rel32 jump cannot reach further.
    EXPECT_LT(distance < 0 ? -distance : distance, int64_t(0x80000000));
    EXPECT_EQ(landing[0], 0xFF);
    EXPECT_EQ(landing[1], 0x25);
    EXPECT_EQ(Rel32(landing + 2), 0);
    EXPECT_EQ(Abs64After(landing), reinterpret_cast<void *>(CountingSetScrollInfo));
    // The trampoline moves whole instructions, no more than the five bytes need, then jumps back.
    const auto *tramp = static_cast<const uint8_t *>(PrevSetScrollInfo);
    int n = 0;
    while (n < 5) n += InstructionLength(saved + n);
    EXPECT_EQ(std::memcmp(tramp, saved, n), 0);
    EXPECT_EQ(tramp[n], 0xFF);
    EXPECT_EQ(tramp[n + 1], 0x25);
    // After the copied bytes, the trampoline jumps back to the first original instruction not
    // moved, at entry + n.
    EXPECT_EQ(Abs64After(tramp + n), entry + n);
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
        // Wine's exports start with an 8-byte hot-patch pad and a jump through their import
        // (relative to rip): only the pad moves.
        const uint8_t pad[8] = {0x48, 0x8D, 0xA4, 0x24, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(saved, pad, 8), 0);
        EXPECT_EQ(n, 8);
    }
#else
    // In 32-bit mode, the rel32 jump reaches the replacement directly, with no relay.
    EXPECT_EQ(landing, reinterpret_cast<const uint8_t *>(CountingSetScrollInfo));
#endif

    SetScrollInfoCalls = 0;
    SetPosByInfo(h, 42);
    EXPECT_EQ(SetScrollInfoCalls, 1);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 42);

    void *trampoline = PrevSetScrollInfo;
    // Unhooking is done by trampoline, not by target address.
    ASSERT_TRUE(UnhookFunction(trampoline));
    EXPECT_EQ(std::memcmp(entry, saved, sizeof(saved)), 0);
    SetPosByInfo(h, 17);
    // The count stays at 1, proving the replacement no longer runs after removal.
    EXPECT_EQ(SetScrollInfoCalls, 1);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 17);
    // A second undo, nil or a pointer that is no trampoline: false.
    EXPECT_FALSE(UnhookFunction(trampoline));
    EXPECT_FALSE(UnhookFunction(nullptr));
    // The entry itself is not a trampoline, so it is refused as well.
    EXPECT_FALSE(UnhookFunction(entry));
    DestroyWindow(h);
}

// Each byte pattern either cannot be decoded, is already a jump, or would behave differently if
// copied into a trampoline, so HookFunction must refuse it.
TEST(Detour, RefusesInstructionsThatDependOnWhereTheyRun)
{
    auto *code = static_cast<uint8_t *>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    ASSERT_TRUE(code);
    struct TRefused {
        const char *Name;
        std::vector<uint8_t> Bytes;
    };
    std::vector<TRefused> refused = {
        {"call rel32 first", {0xE8, 0, 0, 0, 0, 0xC3}},
        {"short jump within the five bytes", {0x55, 0x74, 0x02, 0x90, 0x90, 0xC3}},
        {"undefined opcode", {0x0F, 0x04, 0x90, 0x90, 0x90, 0xC3}},
        {"jump already there", {0xE9, 0, 0, 0, 0, 0xC3}},
    };
#ifdef _WIN64
    refused.push_back({"rip-relative load", {0x48, 0x8B, 0x05, 0, 0, 0, 0, 0xC3}});
#endif
    for (const TRefused &r : refused) {
        // Refilling with 0xCC keeps bytes left over from an earlier case from affecting the next
        // one.
        std::memset(code, 0xCC, 64);
        std::memcpy(code, r.Bytes.data(), r.Bytes.size());
        // Seeding previous with a recognizable pointer shows that a refused hook leaves it
        // unchanged.
        void *previous = reinterpret_cast<void *>(&SetScrollInfoCalls);
        EXPECT_FALSE(HookFunction(code, reinterpret_cast<void *>(CountingSetScrollInfo), previous)) << r.Name;
        EXPECT_EQ(previous, reinterpret_cast<void *>(&SetScrollInfoCalls)) << r.Name;
        // A refusal must also leave the code bytes unchanged.
        EXPECT_EQ(std::memcmp(code, r.Bytes.data(), r.Bytes.size()), 0) << r.Name;
    }
    VirtualFree(code, 0, MEM_RELEASE);
}

TEST(Detour, HookProcNamesAndTheDisabledSeam)
{
    void *previous = reinterpret_cast<void *>(1);
    EXPECT_FALSE(HookProc(L"no-such-module.dll", "SetScrollInfo", reinterpret_cast<void *>(CountingSetScrollInfo), previous));
    // An unknown module or export sets previous to null.
    EXPECT_EQ(previous, nullptr);
    previous = reinterpret_cast<void *>(1);
    EXPECT_FALSE(HookProc(L"user32.dll", "NoSuchExport", reinterpret_cast<void *>(CountingSetScrollInfo), previous));
    EXPECT_EQ(previous, nullptr);
    // An export that cannot be detoured leaves the export itself as previous, never nil.
    SetHookFunctionDisabled(true);
    EXPECT_FALSE(HookProc(std::wstring(L"user32.dll"), std::wstring(L"SetScrollInfo"),
                          reinterpret_cast<void *>(CountingSetScrollInfo), previous));
    SetHookFunctionDisabled(false);
    // When the detour fails, previous is the export itself and the export's first byte is not a
    // jump, so calls through previous still reach the real function.
    EXPECT_EQ(previous, User32Proc("SetScrollInfo"));
    EXPECT_EQ(static_cast<uint8_t *>(previous)[0] == 0xE9, false);
    // The string form detours like the other.
    ASSERT_TRUE(HookProc(std::wstring(L"user32.dll"), std::wstring(L"SetScrollInfo"),
                         reinterpret_cast<void *>(CountingSetScrollInfo), PrevSetScrollInfo));
    HWND h = ScrollWindow();
    SetScrollInfoCalls = 0;
    SetPosByInfo(h, 5);
    EXPECT_EQ(SetScrollInfoCalls, 1);
    EXPECT_TRUE(UnhookFunction(PrevSetScrollInfo));
    DestroyWindow(h);
}

}   // namespace
