// The screen object (cursor table, resolution, monitors) and the theme wrapper.
#include <gtest/gtest.h>
#include "Forms.h"
#include "Screen.h"
#include "Themes.h"
#include "WinTest.h"
#include <uxtheme.h>
#include <vsstyle.h>

using namespace wintest;

namespace {

// Checks the global Screen object and the theme services against the Win32 calls they wrap. The
// cursor test covers the fixed cursor indexes, the fallback to the default cursor for unset slots,
// overriding and clearing a slot, and the count of screen-cursor assignments. The pixels-per-inch
// test injects a value and restores the system one by setting zero, and the monitor test compares
// the primary monitor with the screen size. The theme test renders one check box both through the
// wrapper and through DrawThemeBackground into identical white bitmaps, compares the pixels, then
// forces themes off. The forms test checks that the form list grows and shrinks with each TForm.
TEST(ScreenTest, CursorTableHoldsTheStandardCursorsAndAnswersTheDefaultForEmptyIndexes)
{
    const HCURSOR def = Screen->Cursors(crDefault);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(Screen->Cursors(crArrow), def);
    EXPECT_EQ(Screen->Cursors(crNone), nullptr);
    EXPECT_EQ(Screen->Cursors(-23), def);   // the first free index
    EXPECT_EQ(Screen->Cursors(1), def);
    // Every index from -3 down to -22 must hold a loaded cursor that differs from the default;
    // -23, just past that run, already answered the default above.
    for (int i = -3; i >= -22; --i) {
        EXPECT_NE(Screen->Cursors(i), nullptr) << i;
        EXPECT_NE(Screen->Cursors(i), def) << i;
    }
    EXPECT_EQ(Screen->Cursors(crIBeam), LoadCursorW(nullptr, IDC_IBEAM));
    // Our own drawings where the system has none: distinct cursors.
    EXPECT_NE(Screen->Cursors(crDrag), Screen->Cursors(crMultiDrag));
    EXPECT_NE(Screen->Cursors(crHSplit), Screen->Cursors(crVSplit));

    // CopyCursor gives the test its own handle, so destroying it later leaves the system cross
    // cursor alone; the slot is cleared before DestroyCursor so the table no longer answers with
    // that handle.
    HCURSOR own = CopyCursor(LoadCursorW(nullptr, IDC_CROSS));
    Screen->SetCursors(-23, own);
    EXPECT_EQ(Screen->Cursors(-23), own);
    // Storing nullptr empties the slot again, and lookups fall back to the default cursor.
    Screen->SetCursors(-23, nullptr);
    EXPECT_EQ(Screen->Cursors(-23), def);
    DestroyCursor(own);
    // Registers the cursor identifiers so that IdentToInt can resolve the TCursor name below.
    RegisterCursorIdents();
    int value = 0;
    ASSERT_TRUE(IdentToInt(L"TCursor", L"crHandPoint", value));
    EXPECT_EQ(value, crHandPoint);

    // Setting the screen cursor counts, even to the same value.
    const int count = Screen->CursorCount();
    // Two identical assignments followed by a reset must add three, so a repeated value is not
    // skipped by the counter.
    Screen->SetCursor(crHourGlass);
    Screen->SetCursor(crHourGlass);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(Screen->CursorCount(), count + 3);
}

TEST(ScreenTest, PixelsPerInchIsOneInjectableValue)
{
    const int system = Screen->PixelsPerInch();
    EXPECT_EQ(system, ScreenPixelsPerInch());
    // Injecting 120 changes both the Screen property and the free function, and a form created
    // afterwards picks it up.
    SetScreenPixelsPerInch(120);
    EXPECT_EQ(Screen->PixelsPerInch(), 120);
    EXPECT_EQ(ScreenPixelsPerInch(), 120);
    TForm *f = CreateNew<TForm>(nullptr);
    EXPECT_EQ(f->PixelsPerInch(), 120);
    f->Free();
    // Zero removes the injected value and the system value returns.
    SetScreenPixelsPerInch(0);
    EXPECT_EQ(Screen->PixelsPerInch(), system);
}

TEST(ScreenTest, MonitorsAndWorkArea)
{
    ASSERT_GE(Screen->MonitorCount(), 1);
    TMonitor *primary = Screen->PrimaryMonitor();
    ASSERT_NE(primary, nullptr);
    EXPECT_TRUE(primary->Primary());
    // The primary monitor's bounds start at the origin and match the screen size.
    EXPECT_EQ(primary->BoundsRect(), TRect(0, 0, Screen->Width(), Screen->Height()));
    EXPECT_EQ(Screen->MonitorFromPoint(TPoint(10, 10)), primary);
    const TRect work = Screen->WorkAreaRect();
    EXPECT_GT(work.Width(), 0);
    // The work area is non-empty and no wider than the screen.
    EXPECT_LE(work.Width(), Screen->Width());
}

// The theme wrapper draws what DrawThemeBackground draws when themes are on, and nothing when a
// test switches them off (Wine always has them on).
TEST(ThemeTest, ForcedAnswerAndDrawElement)
{
    // The override forces the answer of ThemesEnabled either way, 0 for off and 1 for on; the test
    // ends by passing -1.
    SetThemesEnabledOverride(0);
    EXPECT_FALSE(ThemeServices()->ThemesEnabled());
    SetThemesEnabledOverride(1);
    EXPECT_TRUE(ThemeServices()->ThemesEnabled());

    // Each rendering starts from a 24x24 bitmap filled white, so any pixel that is not 0xFFFFFF
    // was drawn by the callback.
    auto render = [](const std::function<void(HDC)> &draw) {
        TDib dib(24, 24);
        RECT all{0, 0, 24, 24};
        FillRect(dib.DC, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        draw(dib.DC);
        return dib.Shot();
    };
    const TRect r(2, 2, 18, 18);
    TShot ours = render([&](HDC dc) {
        ThemeServices()->DrawElement(dc, ThemeServices()->GetElementDetails(teButton, BP_CHECKBOX, CBS_CHECKEDHOT), r);
    });
    HTHEME theme = OpenThemeData(nullptr, L"BUTTON");
    TShot direct = render([&](HDC dc) { DrawThemeBackground(theme, dc, BP_CHECKBOX, CBS_CHECKEDHOT, r.AsRECT(), nullptr); });
    // The theme handle is closed only if OpenThemeData returned one.
    if (theme) CloseThemeData(theme);
    EXPECT_EQ(ours.Pixels, direct.Pixels);
    int drawn = 0;
    // Counts non-white pixels; more than 20 are required only when a theme is actually active.
    for (uint32_t p : ours.Pixels) drawn += p != 0xFFFFFF;
    if (IsThemeActive()) {
        EXPECT_GT(drawn, 20);
    }
    SetThemesEnabledOverride(0);
    TShot off = render([&](HDC dc) {
        ThemeServices()->DrawElement(dc, ThemeServices()->GetElementDetails(teButton, BP_CHECKBOX, CBS_CHECKEDHOT), r);
    });
    // With themes forced off the wrapper leaves every pixel white.
    for (uint32_t p : off.Pixels) ASSERT_EQ(p, 0xFFFFFFu);
    SetThemesEnabledOverride(-1);
    // The two shots are saved together in theme_check.png for a person to compare.
    TContactSheet sheet(2);
    sheet.Add(ours, L"DrawElement check box");
    sheet.Add(direct, L"DrawThemeBackground");
    sheet.Save(L"theme_check.png");
}

} // namespace

namespace {

// Forms register from their base constructor; the TForm list must still see them, and lose them
// when they are freed.
TEST(ScreenTest, FormsListsEveryLiveTForm)
{
    // Counts are taken relative to before, since other forms may already be alive.
    const int before = Screen->FormCount();
    TForm *a = CreateNew<TForm>(nullptr);
    TForm *b = CreateNew<TForm>(nullptr);
    ASSERT_EQ(Screen->FormCount(), before + 2);
    bool seenA = false, seenB = false;
    // Every index below FormCount is scanned, so the two forms may appear anywhere in the list.
    for (int i = 0; i < Screen->FormCount(); ++i) {
        seenA |= Screen->Forms(i) == a;
        seenB |= Screen->Forms(i) == b;
    }
    EXPECT_TRUE(seenA);
    EXPECT_TRUE(seenB);
    a->Free();
    EXPECT_EQ(Screen->FormCount(), before + 1);
    b->Free();
    EXPECT_EQ(Screen->FormCount(), before);
    // Once both forms are freed, index before is past the end and throws EListError.
    EXPECT_THROW(Screen->Forms(before), EListError);
}

} // namespace
