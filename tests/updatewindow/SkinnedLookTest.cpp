// The update window in the default skin, as the programs show it: a contact sheet to look at.
#include "Seams.h"
#include "SkinAnimators.h"
#include "SkinEngine.h"
#include "UnitInit.h"
#include "UpdateMain.h"
#include "UpdateTexts.h"
#include "WinTest.h"
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// The units start as in the programs (GDI+, the global skin engine); nothing fades.
class TUnitsEnvironment : public testing::Environment {
public:
    // Animations are switched off and the window hook answers TRUE without animating, so each
    // window shown here is already in its final look when the screen is captured.
    void SetUp() override
    {
        InitializeUnits();
        SetSkinAnimationsEnabled(false);
        AnimateWindowHook = [](HWND, DWORD, DWORD) { return TRUE; };
    }
    void TearDown() override
    {
        // Any skin animation is stopped before FinalizeUnits, so none is still running while the
        // units shut down.
        StopSkinAnimation();
        FinalizeUnits();
    }
};

// The registration runs during static initialisation, before any test, and Google Test then owns
// the environment object.
testing::Environment *const gUnits = testing::AddGlobalTestEnvironment(new TUnitsEnvironment);

TEST(UpdateWindowLook, ThePagesInTheDefaultSkin)
{
    std::wstring folder = L"Z:";
    // Each byte of PL_SKIN_DIR is widened through unsigned char so that bytes above 127 do not
    // sign-extend, and each '/' becomes a backslash; for example "/a/b" gives L"Z:\a\b".
    for (const char *c = PL_SKIN_DIR; *c; ++c) folder += *c == '/' ? L'\\' : wchar_t(static_cast<unsigned char>(*c));
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no default skin built";
    ASSERT_NE(SkinEngine, nullptr);
    SkinEngine->SetSkinFolder(folder + L"\\");
    SkinEngine->LoadSkinFile(L"Controls");
    // The factory is saved and cleared so the news shows in the text view, and it is restored
    // after the form is freed.
    auto saved = WebBrowserFactory;
    WebBrowserFactory = nullptr;

    TUpdateMainForm *f = Create<TUpdateMainForm>(nullptr);
    f->Show();
    TContactSheet sheet(3);
    // Each shot repaints the window and pumps messages so the paint reaches the screen, then
    // captures the whole window rectangle, frame included.
    auto shoot = [&](const wchar_t *label) {
        f->Repaint();
        Pump();
        RECT r;
        GetWindowRect(f->Handle(), &r);
        sheet.Add(CaptureScreen(TRect(r.left, r.top, r.right, r.bottom)), label);
    };
    f->lblProgressMsg->SetCaption(UpdateText(INF_UpdateConnectServer));
    shoot(L"checking");
    // The Upgrade button is made visible by hand, as a check that found news would do, before page
    // 2 is shown.
    f->btnSetup->SetVisible(true);
    f->ShowPage(2);
    f->WhatNewWEB->LoadHtml(NewVersionBody(L"<p>Version: 9.1.0.0</p><p>Faster</p>"));
    shoot(L"news");
    f->lblInformation->SetCaption(UpdateText(INF_UpdateFaildToDownladXML));
    f->ShowPage(3);
    shoot(L"information");
    EXPECT_TRUE(sheet.Save(L"updatewindow_skinned.png"));
    EXPECT_TRUE(f->FullSkin());
    f->Free();
    WebBrowserFactory = saved;
    // The skin folder is reset last, after the form is freed, so later tests do not load from the
    // built skin.
    SkinEngine->SetSkinFolder(L"");
}

} // namespace
