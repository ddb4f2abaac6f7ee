#include <gtest/gtest.h>
#include "TestClasses.h"

namespace {

TEST(Component, NamesAreUniquePerOwnerIgnoringCase)
{
    TOwned<TTestForm> form(Create<TTestForm>(nullptr));
    auto *a = Create<TTestControl>(form.get());
    auto *b = Create<TTestControl>(form.get());
    a->SetName(L"Button1");
    EXPECT_EQ(form->Button1, a);   // the owner's published field follows the name
    try {
        b->SetName(L"BUTTON1");
        ADD_FAILURE() << "no exception";
    } catch (const EComponentError &e) {
        EXPECT_EQ(e.Message(), L"A component named BUTTON1 already exists");
    }
    EXPECT_EQ(b->Name(), L"");
    a->SetName(L"button1");   // its own name in another case is fine
    EXPECT_EQ(form->FindComponent(L"BUTTON1"), a);
    EXPECT_THROW(b->SetName(L"1st"), EComponentError);
    EXPECT_THROW(SetPropText(b, L"Name", L"Button1"), EComponentError);   // through the published Name too

    // Another owner may use the name; inserting a clashing component raises.
    TOwned<TTestForm> other(Create<TTestForm>(nullptr));
    auto *c = Create<TTestControl>(other.get());
    c->SetName(L"Button1");
    other->RemoveComponent(c);
    EXPECT_THROW(form->InsertComponent(c), EComponentError);
    other->InsertComponent(c);
    EXPECT_EQ(other->Button1, c);

    a->SetName(L"Panel1");
    EXPECT_EQ(form->Button1, nullptr);
    EXPECT_EQ(form->Panel1, a);
    EXPECT_EQ(a->ComponentIndex(), 0);
    EXPECT_EQ(form->Components(1), b);
    EXPECT_THROW(form->Components(2), EListError);
}

TEST(Component, OwnerFreesOwnedAndPartnersHearOfIt)
{
    int destroyed = 0;
    TTestForm *form = Create<TTestForm>(nullptr);
    auto *a = Create<TTestControl>(form);
    a->SetName(L"Button1");
    a->DestroyCount = &destroyed;
    auto *b = Create<TTestControl>(form);
    b->SetName(L"Edit1");
    b->DestroyCount = &destroyed;
    auto *inner = Create<TTestControl>(b);   // owned two levels down
    inner->DestroyCount = &destroyed;

    // A component of no owner refers to one of the form's: it is told when that one goes.
    TOwned<TTestControl> outside(Create<TTestControl>(nullptr));
    outside->SetBuddy(a);
    // A sibling refers to the other: it hears through the common owner.
    a->SetBuddy(b);

    b->Free();   // freed directly: leaves its owner, siblings hear
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(form->ComponentCount(), 1);
    EXPECT_EQ(a->Buddy, nullptr);
    EXPECT_EQ(form->Panel1, nullptr);

    form->Free();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(outside->Buddy, nullptr);
    EXPECT_EQ(outside->Removed, (std::vector<String>{L"Button1"}));
}

TEST(Component, StateFlagsAndLoaded)
{
    TOwned<TTestForm> form(Create<TTestForm>(nullptr));
    auto *a = Create<TTestControl>(form.get());
    a->SetState(csLoading, true);
    a->SetState(csReading, true);
    EXPECT_TRUE(a->ComponentState().Contains(csLoading));
    a->Loaded();
    EXPECT_FALSE(a->ComponentState().Contains(csLoading));
    EXPECT_TRUE(a->ComponentState().Contains(csReading));
    form->SetDesigning(true);
    EXPECT_TRUE(a->ComponentState().Contains(csDesigning));
    auto *late = Create<TTestControl>(form.get());   // joins a designing owner
    EXPECT_TRUE(late->ComponentState().Contains(csDesigning));
    form->Destroying();
    EXPECT_TRUE(late->ComponentState().Contains(csDestroying));
}

TEST(Collection, ItemsUpdatesAndNamePaths)
{
    TOwned<TTestForm> form(Create<TTestForm>(nullptr));
    auto *list = Create<TTestControl>(form.get());
    list->SetName(L"List1");
    TTestItems &items = *list->Items();

    auto *first = items.AddItem<TTestItem>();
    ASSERT_NE(first, nullptr);
    first->Caption = L"Name";
    items.BeginUpdate();
    items.AddItem<TTestItem>()->Caption = L"Size";
    items.AddItem<TTestItem>()->Caption = L"Pages";
    items.BeginUpdate();
    items.EndUpdate();
    EXPECT_EQ(items.Updates.size(), 1u);   // only the first Add, outside the update
    items.EndUpdate();
    ASSERT_EQ(items.Updates.size(), 2u);
    EXPECT_EQ(items.Updates[1], nullptr);   // whole collection
    EXPECT_EQ(items.Notes[0], L"added TTestItem");
    EXPECT_EQ(items.Count(), 3);

    EXPECT_EQ(items.GetNamePath(), L"List1.Items");
    EXPECT_EQ(items.Items(2)->GetNamePath(), L"List1.Items[2]");
    EXPECT_EQ(items.Items(1)->ID(), 1);

    items.Items(2)->SetIndex(0);
    EXPECT_EQ(static_cast<TTestItem *>(items.Items(0))->Caption, L"Pages");
    EXPECT_EQ(items.FindItemID(0), first);
    items.Delete(1);
    EXPECT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Notes.back(), L"extracting TTestItem");
    EXPECT_THROW(items.Items(5), EListError);

    // Items are published objects too: set through a path on the item.
    SetPropText(items.Items(0), L"Width", L"120");
    EXPECT_EQ(static_cast<TTestItem *>(items.Items(0))->Width, 120);

    // Assign copies item by item, into fresh items of the item class.
    TTestItems copy(nullptr);
    copy.Assign(&items);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(static_cast<TTestItem *>(copy.Items(0))->Caption, L"Pages");
    EXPECT_EQ(static_cast<TTestItem *>(copy.Items(0))->Width, 120);
    EXPECT_EQ(copy.GetNamePath(), L"TTestItems");
    EXPECT_THROW(copy.Assign(list->Font()), EConvertError);
    items.Clear();
    EXPECT_EQ(items.Count(), 0);
}

} // namespace
