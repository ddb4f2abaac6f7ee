// Form data embedded in the program as RCDATA named after each class, read level by level.
#include "FSXMLPersistent.h"
#include "FormClasses.h"
#include "FormLint.h"
#include "TestFiles.h"
#include <gtest/gtest.h>

namespace {
// Returns null when the name is absent or the component is not a TWidget, so the ASSERT_TRUE below
// catches either case.
TWidget *W(TComponent *Root, const wchar_t *Name) { return dynamic_cast<TWidget *>(Root->FindComponent(Name)); }
}

TEST(EmbeddedFormData, EveryLevelReadsFromItsResource)
{
    // The read log is shared across tests, so it is cleared before entries are counted.
    ReadLog().clear();
    TDataRootEx *form = Create<TDataRootEx>(nullptr);
    // Each class level's resource is read into the same form, so later levels override earlier
    // values. Button1's caption changes, while its kind, links and parent stay.
    ASSERT_TRUE(LoadFormFromResources(form, TTestRoot::StaticClass()));
    EXPECT_EQ(form->Name(), L"frmData");
    EXPECT_EQ(form->Title, L"Embedded Ex");
    EXPECT_EQ(form->PixelsPerInch, 96);
    ASSERT_NE(form->Panel, nullptr);
    EXPECT_EQ(form->Panel->Font()->Name(), L"Tahoma");
    EXPECT_EQ(form->Panel->Font()->Style(), TFontStyles({fsBold}));
    TWidget *ok = W(form, L"Button1"), *edit = W(form, L"Edit1"), *cancel = W(form, L"Button2");
    ASSERT_TRUE(ok && edit && cancel);
    EXPECT_EQ(ok->Caption(), L"Continue");   // the lower level changed it
    EXPECT_EQ(ok->Kind, wkFancy);            // the rest stays as the upper level made it
    EXPECT_EQ(ok->Buddy, edit);
    EXPECT_EQ(ok->ParentComp, form->Panel);
    EXPECT_EQ(cancel->ParentComp, form->Panel);
    EXPECT_EQ(cancel->Buddy, ok);
    EXPECT_EQ(cancel->Partner, form->FindComponent(L"Gadget1"));
    // The caption, the two string lists, the integer vector and the four-byte blob check that each
    // property kind reads back.
    EXPECT_EQ(edit->Caption(), L"\x0422\x0435\x043A\x0441\x0442");
    EXPECT_EQ(edit->Lines()->Count(), 2);
    EXPECT_EQ(edit->Items()->Count(), 2);
    EXPECT_EQ(edit->Data, (std::vector<int>{10, 20}));
    EXPECT_EQ(edit->Blob, std::string("\xDE\xAD\xBE\xEF"));
    // The data binds OnClick to the form, so invoking it raises Clicks to 1.
    ok->OnClick(nullptr);
    EXPECT_EQ(form->Clicks, 1);
    // Five components: the panel, three widgets and Gadget1.
    EXPECT_EQ(form->ComponentCount(), 5);
    // Loaded runs once per component, when the last level is read.
    EXPECT_EQ(std::count(ReadLog().begin(), ReadLog().end(), L"Loaded Button1"), 1);
    EXPECT_EQ(ReadLog().back().substr(0, 7), L"Loaded ");
    // Each level logs its Title after reading: "Embedded" from the upper level and "Embedded Ex"
    // from the lower, once each.
    EXPECT_EQ(std::count(ReadLog().begin(), ReadLog().end(), L"after TDataRootEx Title=Embedded"), 1);
    EXPECT_EQ(std::count(ReadLog().begin(), ReadLog().end(), L"after TDataRootEx Title=Embedded Ex"), 1);
    form->Free();
}

TEST(EmbeddedFormData, AClassWithoutDataReadsNothing)
{
    EXPECT_FALSE(FindFormData(TNoDataRoot::StaticClass()));
    EXPECT_TRUE(FindFormData(TDataRoot::StaticClass()));
    // Named after a class, but no description.
    EXPECT_FALSE(FindFormData(TGadget::StaticClass()));
    TNoDataRoot *form = Create<TNoDataRoot>(nullptr);
    // A form with no data at any level loads nothing and reports false.
    EXPECT_FALSE(LoadFormFromResources(form, TTestRoot::StaticClass()));
    form->Free();
}

TEST(EmbeddedFormData, ADescriptionFileIsFoundBeforeTheEmbeddedData)
{
    // The skinned form looks in folders first and falls back to the embedded data.
    auto load = [](TComponent *Form, const String &Folder) {
        // The folder is tried first, and the embedded data is used only if the folder read fails.
        return LoadFormFromXML(Form, TTestRoot::StaticClass(), Folder) || LoadFormFromResources(Form, TTestRoot::StaticClass());
    };
    TTempDir dir;
    // The .xfm file is named after the class and gives a title but no children. ComponentCount 0
    // therefore shows that the embedded data was not read as well.
    WriteFileBytes(dir / L"TDataRoot.xfm", R"(<xform><TDataRoot Title="From the folder" PixelsPerInch="120"/></xform>)");
    TDataRoot *form = Create<TDataRoot>(nullptr);
    EXPECT_TRUE(load(form, dir.Path));
    EXPECT_EQ(form->Title, L"From the folder");
    EXPECT_EQ(form->ComponentCount(), 0);
    form->Free();

    TTempDir empty;
    form = Create<TDataRoot>(nullptr);
    // An empty folder makes the folder read fail, so the title comes from the embedded resource.
    EXPECT_TRUE(load(form, empty.Path));
    EXPECT_EQ(form->Title, L"Embedded");
    form->Free();
}

TEST(EmbeddedFormData, ResourceNamesAreTheClassNames)
{
    std::vector<String> names = EmbeddedFormDataNames();
    // Names are upper-cased and sorted so the comparison ignores case and enumeration order.
    for (String &n : names) n = UpperCase(n);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<String>{L"TBENCHFORM", L"TDATAROOT", L"TDATAROOTEX", L"TXFMFORM", L"TXFMFORMEX",
                                          L"TXFMOTHER"}));
}

TEST(EmbeddedFormData, TheBenchmarksFormReads)
{
    // No load call is made here, because creating the form reads its embedded data, so the count
    // already reflects it.
    TBenchForm *form = Create<TBenchForm>(nullptr);
    // 12 + 12 * 16 + 12 * 4 = 252 components.
    EXPECT_EQ(form->ComponentCount(), 12 + 12 * 16 + 12 * 4);
    auto *last = dynamic_cast<TBenchPanel *>(form->FindComponent(L"C191"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Parent(), form->FindComponent(L"Panel11"));
    // C191's bounds and W188's links check that values and references deep in the data resolve to
    // the right components.
    EXPECT_EQ(last->BoundsRect(), TRect(178, 178, 232, 232));
    auto *w = dynamic_cast<TWidget *>(form->FindComponent(L"W188"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Buddy, form->FindComponent(L"W184"));
    EXPECT_EQ(w->ParentComp, form->FindComponent(L"C188"));
    form->Free();
}
