// The default skin as the programs read it: every name the windows use resolves through the skin
// engine with its parts and states, every state's picture loads (with its alpha) and fits, the
// names left undefined on purpose stay undefined, and the single-file window's name-field pixel
// and the form shapes come out as drawn.
#include "BmpUtils.h"
#include "SkinEngine.h"
#include "SkinNames.h"
#include "TestFiles.h"
#include <gtest/gtest.h>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The build's Skin\Default as Wine sees it.
std::wstring SkinFolder()
{
    std::wstring p = L"Z:";
    for (const char *c = PL_SKIN_DIR; *c; ++c) p += *c == '/' ? L'\\' : (wchar_t)(unsigned char)*c;
    return p + L"\\";
}

struct TDefaultSkin {
    // The programs point the engine at the folder; the updater then loads "Controls" itself.
    TDefaultSkin()
    {
        Engine->SetSkinFolder(SkinFolder());
        Engine->LoadSkinFile(L"Controls");
    }
    TOwned<TFSSkinEngine> Engine{Create<TFSSkinEngine>(nullptr)};
};

// Part id -> number of states, as the controls and forms read them.
struct TExpected {
    const wchar_t *Name;
    std::vector<std::pair<int, int>> Parts;
};

const std::vector<std::pair<int, int>> kForm = {{0, 2}, {1, 2}, {2, 0}, {3, 4}, {4, 4}, {5, 4}, {6, 4}};
const std::vector<std::pair<int, int>> kPush = {{0, 5}};
const std::vector<std::pair<int, int>> kGlyph = {{0, 4}};

std::vector<TExpected> Expected()
{
    std::vector<std::pair<int, int>> scroll;
    for (int id = 0; id < 14; ++id) scroll.push_back({id, id == 3 || id == 10 ? 1 : 4});
    return {
        {L"MainForm", kForm}, {L"SkinForm", kForm}, {L"SkinForm1", {{0, 2}}},
        {L"Button", kPush}, {L"button", kPush}, {L"btnAddFile", kPush}, {L"btnOpen", kPush},
        {L"btnPages", kPush}, {L"btnConvert", kPush}, {L"btnCancel", kPush},
        {L"ArrowHead", kGlyph}, {L"btnDelete", kGlyph}, {L"btnClear", kGlyph}, {L"btnHelp", kGlyph},
        {L"btnBalloonClose", kGlyph},
        {L"CheckBox", {{0, 4}, {1, 4}}}, {L"RadioButton", {{0, 4}, {1, 4}}},
        {L"Edit", {{0, 4}}}, {L"btnedtPath", {{0, 4}, {1, 4}, {2, 4}}}, {L"ButtonEdit", {{0, 4}, {1, 4}, {2, 4}}},
        {L"Panel", {{0, 1}}}, {L"Panel1", {{0, 1}}}, {L"GroupBox", {{0, 4}}}, {L"gbConvert", {{0, 4}}},
        {L"ProgressBar", {{0, 2}}}, {L"ProgressBar_2", {{0, 2}}},
        {L"Head", {{0, 3}, {1, 1}}}, {L"Header", {{0, 3}, {1, 1}}},
        {L"ScrollBar", scroll}, {L"SizeGrid", {{0, 1}, {1, 2}}},
    };
}

std::string Narrow(const std::wstring &s) { return std::string(s.begin(), s.end()); }

} // namespace

TEST(DefaultSkin, EveryNameTheWindowsUseResolvesWithItsPartsAndStates)
{
    TDefaultSkin skin;
    const size_t documents = skin.Engine->Files.size();
    const auto expected = Expected();
    for (const auto &e : expected) {
        TSkinItem *item = skin.Engine->FindItem(e.Name);
        ASSERT_NE(item, nullptr) << Narrow(e.Name);
        for (auto [id, count] : e.Parts) {
            TSkinItemPart *part = skin.Engine->GetPart(e.Name, id);
            ASSERT_NE(part, nullptr) << Narrow(e.Name) << " part " << id;
            EXPECT_EQ(part->GetStateCount(), count) << Narrow(e.Name) << " part " << id;
            EXPECT_FALSE(part->Blank) << Narrow(e.Name) << " part " << id;
        }
        EXPECT_TRUE(item->HasStates()) << Narrow(e.Name);
    }
    // The shared list of the names the windows use: each is in the table above.
    auto listed = [&](const std::wstring &name) {
        for (const auto &e : expected)
            if (_wcsicmp(e.Name, name.c_str()) == 0) return true;
        return false;
    };
    for (const auto &n : kWindowSkinNames) EXPECT_TRUE(listed(n.Name)) << Narrow(n.Name) << " (" << n.UsedBy << ")";
    for (const auto *n : kConstructionDefaultNames) EXPECT_TRUE(listed(n)) << Narrow(n);
    // Everything comes from the preloaded document: no lookup read another one.
    EXPECT_EQ(skin.Engine->Files.size(), documents);
}

TEST(DefaultSkin, NamesLeftUndefinedOnPurposeFindNothing)
{
    TDefaultSkin skin;
    const size_t documents = skin.Engine->Files.size();
    for (const auto *n : kDeliberateMissNames) EXPECT_EQ(skin.Engine->FindItem(n), nullptr) << Narrow(n);
    for (const auto *n : kFormNames) EXPECT_EQ(skin.Engine->FindItem(n), nullptr) << Narrow(n);
    EXPECT_EQ(skin.Engine->Files.size(), documents);   // no document of any of these names exists
}

TEST(DefaultSkin, EveryStatePictureLoadsWithAlphaAndFits)
{
    TDefaultSkin skin;
    int states = 0;
    for (int i = 0; i < skin.Engine->Items.Count(); ++i) {
        TSkinItem *item = skin.Engine->Items.Items(i);
        for (auto &part : item->Parts) {
            for (auto &st : part->States) {
                const std::string where = Narrow(item->Name) + " part " + std::to_string(part->Id);
                const TRect declared = st->ImageRect;
                TBitmap *bmp = st->GetBitmap();
                ASSERT_NE(bmp, nullptr) << where;
                EXPECT_EQ(bmp->PixelFormat(), pf32bit) << where;   // alpha kept by the PNG loader
                EXPECT_EQ(part->TransparentMode, 2) << where;      // alpha, never a colour key
                EXPECT_EQ(st->GetRect(), declared) << where;       // the check left it as declared
                EXPECT_FALSE(st->IsEmpty()) << where;
                ++states;
            }
        }
    }
    EXPECT_GT(states, 200);
}

TEST(DefaultSkin, SingleFileWindowNameFieldsTakeTheWindowColour)
{
    TDefaultSkin skin;
    TSkinItem *form = skin.Engine->FindItem(L"SkinForm");
    ASSERT_NE(form, nullptr);
    TSkinImageRef *ref = form->GetImage();
    ASSERT_NE(ref, nullptr);
    TBitmap *bmp = ref->GetBitmap();
    ASSERT_NE(bmp, nullptr);
    ASSERT_GT(bmp->Width(), 50);
    ASSERT_GT(bmp->Height(), 50);
    const uint8_t *px = static_cast<const uint8_t *>(bmp->ScanLine(50)) + 50 * 4;   // B, G, R, A
    const TColor pixel = TColor(px[2] | (px[1] << 8) | (px[0] << 16));
    EXPECT_EQ(px[3], 255);
    // The same colour the frame gives the window (its controls inherit it).
    EXPECT_EQ(pixel, form->GetPart(0)->GetColor());
}

TEST(DefaultSkin, FormShapesCutOnlyTheRoundedCorners)
{
    TDefaultSkin skin;
    for (const wchar_t *name : {L"MainForm", L"SkinForm", L"SkinForm1"}) {
        TSkinItemPart *frame = skin.Engine->GetPart(name, 0);
        ASSERT_NE(frame, nullptr) << Narrow(name);
        EXPECT_EQ(frame->Shape.Type, fstAuto) << Narrow(name);
        TSkinItemState *st = frame->StateAt(1);
        ASSERT_NE(st, nullptr);
        HRGN rgn = BitmapToRegion(st->GetBitmap(), st->GetRect(), clNone);
        ASSERT_NE(rgn, nullptr) << Narrow(name);
        const int w = st->GetWidth(), h = st->GetHeight();
        EXPECT_FALSE(PtInRegion(rgn, 0, 0)) << Narrow(name);
        EXPECT_FALSE(PtInRegion(rgn, w - 1, h - 1)) << Narrow(name);
        EXPECT_TRUE(PtInRegion(rgn, w / 2, 0)) << Narrow(name);
        EXPECT_TRUE(PtInRegion(rgn, 0, h / 2)) << Narrow(name);
        EXPECT_TRUE(PtInRegion(rgn, w / 2, h / 2)) << Narrow(name);
        DeleteObject(rgn);
    }
}
