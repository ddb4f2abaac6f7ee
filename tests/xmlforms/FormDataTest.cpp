// Forms made with Create<T> read their embedded descriptions through the reader hook.
#include "FSXMLPersistent.h"
#include "FormClasses.h"
#include "Forms.h"
#include <gtest/gtest.h>

namespace {

class TXfmPanel : public TCustomControl {
    VCL_CLASS(TXfmPanel, TCustomControl)
public:
    using TCustomControl::TCustomControl;
};

// The form class the FormData tests create; Create<TXfmForm> builds it from its embedded
// description.
class TXfmForm : public TForm {
    VCL_CLASS(TXfmForm, TForm)
public:
    using TForm::TForm;
    TXfmPanel *Panel1 = nullptr;
    TXfmPanel *Inner = nullptr;
    TWidget *Note = nullptr;
    int Clicks = 0;
    std::vector<String> Order;
    void PanelClick(TObject *) { ++Clicks; }
    // Records the caption at OnCreate time, showing the description was already read when the
    // event fired.
    void FormCreate(TObject *) { Order.push_back(L"OnCreate " + Caption()); }
    static void Publish(TClassPublisher &p)
    {
        p.Field(L"Panel1", &TXfmForm::Panel1);
        p.Field(L"Inner", &TXfmForm::Inner);
        p.Field(L"Note", &TXfmForm::Note);
        p.Method(L"PanelClick", &TXfmForm::PanelClick);
        p.Method(L"FormCreate", &TXfmForm::FormCreate);
    }
    // Appends "before" and "after <caption>" around each level's reading, so the tests can count
    // the levels and see which caption each one left.
    void ReadState(TReader &Reader) override
    {
        Order.push_back(L"before");
        inherited::ReadState(Reader);
        Order.push_back(L"after " + Caption());
    }
};

// A level below TXfmForm: creating it reads TXfmForm's description first, then its own, into one
// form.
class TXfmFormEx : public TXfmForm {
    VCL_CLASS(TXfmFormEx, TXfmForm)
public:
    using TXfmForm::TXfmForm;
};

// Its description holds a widget named Link whose Partner refers to a component of another form.
class TXfmOther : public TForm {
    VCL_CLASS(TXfmOther, TForm)
public:
    using TForm::TForm;
};

// A form class with no embedded description; creating it throws EResNotFound.
class TNoData : public TForm {
    VCL_CLASS(TNoData, TForm)
public:
    using TForm::TForm;
};

// Registers the classes listed so they can be found by name while descriptions are read.
const bool kFormClasses = (RegisterClasses({TXfmForm::StaticClass(), TXfmFormEx::StaticClass(),
                                            TXfmOther::StaticClass(), TNoData::StaticClass()}),
                           true);

// nullptr when the form has no component named Link or that component is not a TWidget.
TWidget *Link(TComponent *Form) { return dynamic_cast<TWidget *>(Form->FindComponent(L"Link")); }

} // namespace

TEST(FormData, CreateBuildsTheFormFromItsDescription)
{
    TXfmForm *form = Create<TXfmForm>(nullptr);
    EXPECT_EQ(form->Name(), L"frmXfm");
    EXPECT_EQ(form->Caption(), L"Form data");
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->ClientHeight(), 200);
    EXPECT_EQ(form->Font()->Name(), L"Tahoma");
    ASSERT_TRUE(form->Panel1 && form->Inner && form->Note);
    // Panel1 is parented by the form and Inner by Panel1, yet both are owned by the form.
    EXPECT_EQ(form->Panel1->Parent(), form);
    EXPECT_EQ(form->Inner->Parent(), form->Panel1);
    EXPECT_EQ(form->Inner->Owner(), form);
    EXPECT_EQ(form->Panel1->BoundsRect(), TRect(8, 8, 208, 128));
    EXPECT_EQ(form->Inner->Anchors(), TAnchors({akLeft, akTop, akRight}));
    EXPECT_EQ(form->Note->Partner, form->Panel1);
    // Calls the handler the description bound to PanelClick, so Clicks goes from 0 to 1.
    form->Panel1->OnClick(form->Panel1);
    EXPECT_EQ(form->Clicks, 1);
    // Its own ReadState ran around the reading; OnCreate came after it.
    EXPECT_EQ(form->Order, (std::vector<String>{L"before", L"after Form data", L"OnCreate Form data"}));
    // Loading flags are cleared on the form and its children once creation returns.
    EXPECT_FALSE(form->ComponentState().Contains(csLoading));
    EXPECT_FALSE(form->Panel1->ComponentState().Contains(csLoading));
    form->Free();
}

TEST(FormData, EachLevelReadsIntoTheSameForm)
{
    TXfmFormEx *form = Create<TXfmFormEx>(nullptr);
    EXPECT_EQ(form->Name(), L"frmXfm");   // the lower level has no Name and keeps it
    EXPECT_EQ(form->Caption(), L"Form data Ex");
    // The lower level widens Panel1 from 200 to 260 and leaves its origin at 8,8.
    EXPECT_EQ(form->Panel1->BoundsRect(), TRect(8, 8, 268, 128));
    auto *extra = dynamic_cast<TXfmPanel *>(form->FindComponent(L"Extra"));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->Parent(), form->Panel1);
    // Panel1 holds Inner from the upper level and Extra from the lower one.
    EXPECT_EQ(form->Panel1->ControlCount(), 2);
    // Two ReadState passes, one per level, and a single OnCreate after the last, which sees the
    // lower level's caption.
    EXPECT_EQ(form->Order, (std::vector<String>{L"before", L"after Form data", L"before", L"after Form data Ex",
                                                L"OnCreate Form data Ex"}));
    form->Free();
}

TEST(FormData, AFormWithoutDataIsNotMade)
{
    try {
        Create<TNoData>(nullptr);
        ADD_FAILURE() << "a form without data was made";
    } catch (EResNotFound &e) {
        EXPECT_EQ(e.Message(), L"Resource TNoData not found");
    }
    // A failed creation leaves no form counted by Screen.
    EXPECT_EQ(Screen->FormCount(), 0);
}

TEST(FormData, ASecondFormOfTheSameNameIsRenamed)
{
    TXfmForm *first = Create<TXfmForm>(nullptr);
    TXfmForm *second = Create<TXfmForm>(nullptr);
    EXPECT_EQ(first->Name(), L"frmXfm");
    // The second form finds frmXfm taken by the first, so it gets the next free name with suffix
    // _1.
    EXPECT_EQ(second->Name(), L"frmXfm_1");
    second->Free();
    first->Free();
}

TEST(FormData, AReferenceWaitsForItsFormAndDiesWithItsOwn)
{
    TXfmOther *other = Create<TXfmOther>(nullptr);
    ASSERT_NE(Link(other), nullptr);
    EXPECT_EQ(Link(other)->Partner, nullptr);
    // The Partner reference waits for a form that does not exist yet: one pending fixup.
    EXPECT_EQ(PendingGlobalFixupCount(), 1);
    TXfmForm *target = Create<TXfmForm>(nullptr);
    // Creating the target resolves the waiting reference and empties the pending list.
    EXPECT_EQ(Link(other)->Partner, target->Panel1);
    EXPECT_EQ(PendingGlobalFixupCount(), 0);
    other->Free();
    target->Free();

    // Freed before the form it waits for exists: nothing is left to resolve.
    other = Create<TXfmOther>(nullptr);
    EXPECT_EQ(PendingGlobalFixupCount(), 1);
    other->Free();
    EXPECT_EQ(PendingGlobalFixupCount(), 0);
    // The other form is gone, so only the target's own Note reference resolves, within the target.
    target = Create<TXfmForm>(nullptr);
    EXPECT_EQ(target->Note->Partner, target->Panel1);
    target->Free();
}

TEST(FormData, EachLevelIsScaledFromItsOwnDesignResolution)
{
    // Designed at 96, shown at 120: what each level sets is scaled once, by that level.
    SetScreenPixelsPerInch(120);
    TXfmFormEx *form = nullptr;
    try {
        // Puts the screen setting back to 0 even when Create throws, so a failure here does not
        // leak into later tests.
        form = Create<TXfmFormEx>(nullptr);
    } catch (...) {
        SetScreenPixelsPerInch(0);
        throw;
    }
    SetScreenPixelsPerInch(0);
    EXPECT_EQ(form->PixelsPerInch(), 120);
    // 120/96 = 1.25: the lower level's 260 by 120 panel at 8,8 becomes 325 by 150 at 10,10;
    // scaling it a second time would give about 406.
    EXPECT_EQ(form->Panel1->BoundsRect(), TRect(10, 10, 10 + 325, 10 + 150));
    EXPECT_EQ(form->Inner->BoundsRect(), TRect(5, 5, 5 + 63, 5 + 38));
    auto *extra = dynamic_cast<TXfmPanel *>(form->FindComponent(L"Extra"));
    ASSERT_NE(extra, nullptr);
    // Extra comes to 125,5 and 50 wide, which is 100 and 40 scaled by 1.25.
    EXPECT_EQ(extra->BoundsRect(), TRect(125, 5, 125 + 50, 5 + 38));
    // 300 * 1.25 = 375.
    EXPECT_EQ(form->ClientWidth(), 375);
    form->Free();
}
