/*
 * Drives the RTTI layer on test classes. It covers published property lists and kinds, setting and
 * reading properties as text through dotted paths, error messages for bad names and values,
 * resolving component references and event handlers by name from a root, and the class registry.
 * Setting cases run in sequence on one object, so checks after a table see the last value written
 * to each property. The registry calls take no object, so each registry test registers what it
 * needs itself.
 */
#include <gtest/gtest.h>
#include "TestClasses.h"

namespace {

// Collects property names in the order GetPropList returns them.
std::vector<String> Names(TClass cls)
{
    std::vector<String> out;
    for (const TPropInfo *p : GetPropList(cls)) out.push_back(p->Name);
    return out;
}

TEST(Rtti, PropertiesInDeclarationOrderInheritedFirst)
{
    // Inherited properties come first, then the class's own, each in declaration order.
    EXPECT_EQ(Names(TTestButton::StaticClass()),
              (std::vector<String>{L"Name", L"Tag", L"Caption", L"Left", L"Visible", L"Align", L"Ratio", L"Accel",
                                   L"Size64", L"Interval", L"Font", L"Buddy", L"Items", L"OnClick", L"Default"}));
    EXPECT_TRUE(Names(TPersistent::StaticClass()).empty());
    // Lookups ignore case, as "caption" and "LEFT" show.
    struct { const wchar_t *name; TTypeKind kind; } kinds[] = {
        {L"caption", tkUString}, {L"LEFT", tkInteger}, {L"Visible", tkEnumeration}, {L"Align", tkEnumeration},
        {L"Ratio", tkFloat}, {L"Accel", tkWChar}, {L"Size64", tkInt64}, {L"Font", tkClass},
        {L"OnClick", tkMethod}, {L"Default", tkEnumeration},
    };
    for (auto &k : kinds) {
        const TPropInfo *p = GetPropInfo(TTestButton::StaticClass(), k.name);
        ASSERT_NE(p, nullptr) << WideToUtf8(k.name);
        EXPECT_EQ(p->Kind, k.kind) << WideToUtf8(k.name);
    }
    EXPECT_TRUE(GetPropInfo(TTestButton::StaticClass(), L"Font")->ReadOnly());
    EXPECT_EQ(GetPropInfo(TTestButton::StaticClass(), L"Font")->PropType->ClassType, TTestFont::StaticClass());
}

TEST(Rtti, SetAndGetByTextAcrossKindsAndPaths)
{
    TOwned<TTestButton> b(Create<TTestButton>(nullptr));
    struct Case { const wchar_t *path, *text, *expected; };
    // "$10" is hex for 16; "1" picks the enum value at ordinal 1; only the first character of "Qx"
    // is kept; set text comes back in declaration order without spaces, and a bare name counts as
    // a one-member set; 255 reads back as the colour's name, while $00FF00 = 65280 has no name and
    // prints as a number.
    const Case cases[] = {
        {L"Caption", L"Hello", L"Hello"},
        {L"left", L"$10", L"16"},
        {L"Left", L"-7", L"-7"},
        {L"Visible", L"false", L"False"},
        {L"Visible", L"1", L"True"},
        {L"Align", L"TACLIENT", L"taClient"},
        {L"Align", L"1", L"taTop"},
        {L"Ratio", L"1.5", L"1.5"},
        {L"Accel", L"Qx", L"Q"},
        {L"Accel", L"", L""},
        {L"Size64", L"12345678901234", L"12345678901234"},
        {L"Interval", L"4294967295", L"4294967295"},
        {L"Default", L"True", L"True"},
        {L"Tag", L"42", L"42"},
        {L"Font.Style", L"[tfsItalic, tfsBold]", L"[tfsBold,tfsItalic]"},
        {L"Font.Style", L"[]", L"[]"},
        {L"font.STYLE", L" tfsStrikeOut ", L"[tfsStrikeOut]"},
        {L"Font.Color", L"clTestRed", L"clTestRed"},
        {L"Font.Color", L"255", L"clTestRed"},
        {L"Font.Color", L"$00FF00", L"65280"},
        {L"Font.Name", L"Segoe UI", L"Segoe UI"},
        {L"Font.Size", L"12", L"12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path) + " <- " + WideToUtf8(c.text));
        SetPropPathText(b.get(), c.path, c.text);
        EXPECT_EQ(GetPropPathText(b.get(), c.path), c.expected);
    }
    // The values really landed in the object, through its setters.
    EXPECT_EQ(b->Caption(), L"Hello");
    // Align ends as taTop because its last row wrote ordinal 1.
    EXPECT_EQ(b->Align, taTop);
    EXPECT_EQ(b->Size64, 12345678901234LL);
    EXPECT_EQ(b->Font()->Style, (TTestFontStyles{tfsStrikeOut}));
    EXPECT_EQ(b->Font()->Size(), 12);
    // The single path write to Font.Size reached the Size setter exactly once.
    EXPECT_EQ(b->Font()->SizeWrites, 1);
    EXPECT_EQ(b->Tag(), 42);

    // Values, not text.
    SetOrdProp(b.get(), L"Left", 99);
    EXPECT_EQ(b->Left, 99);
    EXPECT_EQ(GetStrProp(b.get(), L"Caption"), L"Hello");
    EXPECT_EQ(GetObjectProp(b.get(), L"Font"), b->Font());
    SetEnumProp(b.get(), L"Align", L"taBottom");
    EXPECT_EQ(GetEnumProp(b.get(), L"Align"), L"taBottom");
    SetSetProp(b->Font(), L"Style", L"[tfsUnderline]");
    // Passing false leaves off the brackets.
    EXPECT_EQ(GetSetProp(b->Font(), L"Style", false), L"tfsUnderline");
}

TEST(Rtti, BadNamesPathsAndValuesRaise)
{
    TOwned<TTestButton> b(Create<TTestButton>(nullptr));
    struct Case { const wchar_t *path, *text, *message; };
    // Each row must raise EPropertyError; an unknown name is reported without its path prefix, as
    // Font.Bogus shows.
    const Case propErrors[] = {
        {L"Bogus", L"1", L"Property Bogus does not exist"},
        {L"Font.Bogus", L"1", L"Property Bogus does not exist"},
        {L"Caption.Length", L"1", L"Invalid property path"},
        {L"Buddy.Caption", L"x", L"Invalid property path"},   // holds nothing
        {L"Align", L"taSideways", L"Invalid property value"},
        {L"Align", L"9", L"Invalid property value"},
        {L"Font.Style", L"[tfsBold,tfsHuge]", L"Invalid property value"},
        {L"Font", L"x", L"Property is read-only"},
        {L"Buddy", L"NoSuchComponent", L"Invalid property value"},
        {L"OnClick", L"Button1Click", L"Invalid property value"},   // no root to look it up in
    };
    for (const Case &c : propErrors) {
        SCOPED_TRACE(WideToUtf8(c.path));
        try {
            SetPropPathText(b.get(), c.path, c.text);
            ADD_FAILURE() << "no exception";
        } catch (const EPropertyError &e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    EXPECT_THROW(SetPropText(b.get(), L"Left", L"12abc"), EConvertError);
    EXPECT_THROW(SetPropText(b.get(), L"Ratio", L"x"), EConvertError);
    // Failed conversions leave Left at its initial 0.
    EXPECT_EQ(b->Left, 0);
}

TEST(Rtti, ReferencesAndEventsByNameFromTheRoot)
{
    TOwned<TTestForm> form(Create<TTestForm>(nullptr));
    form->SetName(L"Form1");
    auto *b1 = Create<TTestButton>(form.get());
    b1->SetName(L"Button1");
    auto *b2 = Create<TTestButton>(form.get());
    b2->SetName(L"Button2");

    // With the form as root, names match ignoring case, "nil" clears the reference, and a name
    // qualified by the root's own name also resolves.
    SetPropText(b1, L"Buddy", L"button2", form.get());
    EXPECT_EQ(b1->Buddy, b2);
    EXPECT_EQ(GetPropText(b1, L"Buddy", form.get()), L"Button2");
    SetPropText(b1, L"Buddy", L"nil", form.get());
    EXPECT_EQ(b1->Buddy, nullptr);
    SetPropText(b1, L"Buddy", L"Form1.Button2", form.get());
    EXPECT_EQ(b1->Buddy, b2);

    // Handlers are looked up by name on the root, ignoring case; reading one back gives the
    // method's declared spelling.
    SetPropText(b1, L"OnClick", L"button1click", form.get());
    SetPropText(b2, L"OnClick", L"OtherClick", form.get());
    b1->OnClick(b1);
    b2->OnClick(b2);
    EXPECT_EQ(form->Clicks, (std::vector<String>{L"Button1Click:Button1", L"OtherClick"}));
    EXPECT_EQ(GetPropText(b1, L"OnClick", form.get()), L"Button1Click");
    EXPECT_EQ(b1->OnClick, TNotifyEvent(form.get(), &TTestForm::Button1Click));   // same as bound by hand
    EXPECT_EQ(MethodName(form.get(), GetMethodProp(b2, L"OnClick")), L"OtherClick");

    // A method whose signature does not fit the event is refused just like a missing one; empty
    // text clears the event.
    EXPECT_THROW(SetPropText(b1, L"OnClick", L"Wrong", form.get()), EPropertyError);    // other signature
    EXPECT_THROW(SetPropText(b1, L"OnClick", L"NoHandler", form.get()), EPropertyError);
    SetPropText(b1, L"OnClick", L"", form.get());
    EXPECT_FALSE(b1->OnClick);
    EXPECT_FALSE(MethodAddress(form.get(), L"Nope"));
    EXPECT_TRUE(MethodAddress(form.get(), L"OTHERCLICK"));
}

TEST(Rtti, ClassRegistryAndVirtualConstruction)
{
    RegisterClasses({TTestButton::StaticClass(), TTestControl::StaticClass()});
    // Registering the same class twice is accepted.
    RegisterClass<TTestButton>();   // again: no error
    EXPECT_EQ(GetClass(L"ttestbutton"), TTestButton::StaticClass());
    EXPECT_EQ(GetClass(L"TNope"), nullptr);
    try {
        FindClass(L"TNope");
        ADD_FAILURE() << "no exception";
    } catch (const EClassNotFound &e) {
        EXPECT_EQ(e.Message(), L"Class TNope not found");
    }

    TOwned<TTestForm> form(Create<TTestForm>(nullptr));
    // Virtual construction passes the form as owner, so the new button joins the form's component
    // list.
    TObject *made = FindClass(L"TTestButton")->CreateInstance(form.get());
    auto *button = dynamic_cast<TTestButton *>(made);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Owner(), form.get());
    EXPECT_EQ(form->ComponentCount(), 1);
    EXPECT_EQ(FindFieldClass(TTestForm::StaticClass(), L"TTestControl"), TTestControl::StaticClass());

    UnRegisterClass(TTestControl::StaticClass());
    EXPECT_EQ(GetClass(L"TTestControl"), nullptr);
}

// A different class that claims a registered name.
class TTestButtonImpostor : public TComponent {
public:
    // Reports the name "TTestButton" with its own class info, so the registry sees a second,
    // different class under a name already taken.
    static TClass StaticClass()
    {
        // Static local, so every call returns the same address.
        static const TClassInfo info{L"TTestButton", TComponent::StaticClass(), nullptr, &TComponent::Publish};
        return &info;
    }
};

TEST(Rtti, RegisteringAnotherClassUnderATakenNameRaises)
{
    RegisterClass<TTestButton>();
    EXPECT_THROW(RegisterClass(TTestButtonImpostor::StaticClass()), EFilerError);
    // The failed registration leaves the original entry in place.
    EXPECT_EQ(GetClass(L"TTestButton"), TTestButton::StaticClass());
}

} // namespace
