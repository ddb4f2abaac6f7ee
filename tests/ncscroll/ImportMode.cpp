// Import-table route: the program imports the common controls and visual styles count as on
// (always so under Wine), so the first attach patches the import slots of the program and the
// common controls and leaves the code of the system functions alone.
#include "NCTestUtil.h"
#include "Themes.h"

using namespace nctest;

namespace {

testing::Environment *const gEnvironment = testing::AddGlobalTestEnvironment(new TModeEnvironment(false));

TEST(HookRoute, FirstAttachPatchesImportSlots)
{
    if (!ThemeServices()->ThemesEnabled()) GTEST_SKIP() << "visual styles are off on this system";
    THost host;
    auto *c = host.Add<TBarsControl>(10, 10, 200, 150);
    c->HandleNeeded();
    ASSERT_TRUE(HooksInstalled);
    EXPECT_EQ(HookMode, 0);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    for (const char *name : {"SetScrollInfo", "SetScrollPos", "SetScrollRange", "GetScrollInfo", "DispatchMessageW"})
        EXPECT_NE(*static_cast<const uint8_t *>(reinterpret_cast<void *>(GetProcAddress(user32, name))), 0xE9) << name;
    EXPECT_TRUE(InstallScrollHooks());
    EXPECT_EQ(HookMode, 0);
}

} // namespace
