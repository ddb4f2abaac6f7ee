// Inline-detour route: the theme wrapper is forced off before anything attaches, so the first
// attach detours the six functions in user32 even though the common controls import them too.
#include "NCTestUtil.h"

using namespace nctest;

namespace {

testing::Environment *const gEnvironment = testing::AddGlobalTestEnvironment(new TModeEnvironment(true));

TEST(HookRoute, FirstAttachDetoursTheFunctions)
{
    THost host;
    auto *c = host.Add<TBarsControl>(10, 10, 200, 150);
    c->HandleNeeded();
    ASSERT_TRUE(HooksInstalled);
    EXPECT_EQ(HookMode, 1);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    for (const char *name : {"SetScrollInfo", "SetScrollPos", "SetScrollRange", "GetScrollInfo", "DispatchMessageA",
                             "DispatchMessageW"})
        EXPECT_EQ(*static_cast<const uint8_t *>(reinterpret_cast<void *>(GetProcAddress(user32, name))), 0xE9) << name;
    EXPECT_TRUE(InstallScrollHooks());
    EXPECT_EQ(HookMode, 1);
}

} // namespace
