/*
 * Builds the fixed test form from MakeTestForm and checks its control tree. The tree keeps
 * children in order, SetParent moves a control between parents and rejects cycles, Perform
 * delivers messages through the control's WndProc without a window, and freeing a parent clears
 * the form's matching fields and components. The second test writes and reads published
 * properties, including the font's, as text through dotted paths.
 */
#include <gtest/gtest.h>
#include "TestForm.h"

namespace {

TEST(Controls, ParentsKeepOrderedChildrenAndPerformWorksWithoutAWindow)
{
    TOwned<TTestForm> f(MakeTestForm());
    ASSERT_EQ(f->ControlCount(), 4);
    EXPECT_EQ(f->Controls(0), f->pnlTop);
    EXPECT_EQ(f->Controls(3), f->sbClaim);
    EXPECT_EQ(f->pnlTop->Controls(1), f->lstFiles);
    EXPECT_EQ(GetParentForm(f->btnInner), f.get());
    EXPECT_TRUE(f->ContainsControl(f->btnInner));
    // A control cannot become its own parent, and the form cannot be placed under one of its own
    // descendants; both throw EInvalidOperation.
    EXPECT_THROW(f->pnlTop->SetParent(f->pnlTop), EInvalidOperation);
    EXPECT_THROW(f->SetParent(f->sbClaim), EInvalidOperation);

    f->btnGo->SetParent(f->sbClaim);   // moves: leaves the panel, appended to the box
    // Only lstFiles is left in the panel, and btnGo follows btnInner in the box.
    EXPECT_EQ(f->pnlTop->ControlCount(), 1);
    EXPECT_EQ(f->sbClaim->Controls(1), f->btnGo);

    MessageLog().clear();
    f->btnGo->LanguageAnswer = 7;
    // TLogged answers WM_USER+100 with LanguageAnswer, while CM_SKINCHANGED goes on to the base
    // class and gives 0; both are logged, so the log holds two entries.
    EXPECT_EQ(f->btnGo->Perform(WM_USER + 100, 1, 2), 7);
    EXPECT_EQ(f->btnInner->Perform(CM_SKINCHANGED), 0);
    ASSERT_EQ(MessageLog().size(), 2u);
    EXPECT_EQ(MessageLog()[1].Control, L"btnInner");

    // Freeing a parent frees its children; the form's fields and components follow.
    f->sbClaim->Free();
    // The published fields of the freed controls are set to null.
    EXPECT_EQ(f->btnGo, nullptr);
    EXPECT_EQ(f->btnInner, nullptr);
    EXPECT_EQ(f->FindComponent(L"btnInner"), nullptr);
    EXPECT_EQ(f->ControlCount(), 3);
}

TEST(Controls, PublishedPropertiesReachTheFontAndColoursByText)
{
    TOwned<TTestForm> f(MakeTestForm());
    SetPropPathText(f->btnGo, L"Font.Size", L"14");
    SetPropPathText(f->btnGo, L"Font.Style", L"[fsBold,fsItalic]");
    SetPropPathText(f->btnGo, L"Font.Color", L"clBlue");
    SetPropPathText(f->btnGo, L"Color", L"clYellow");
    SetPropPathText(f->btnGo, L"Text", L"via text");
    EXPECT_EQ(f->btnGo->Font()->Size(), 14);
    EXPECT_TRUE(f->btnGo->Font()->Style().Contains(fsItalic));
    EXPECT_EQ(f->btnGo->Font()->Color(), clBlue);
    EXPECT_EQ(f->btnGo->Color(), clYellow);
    EXPECT_EQ(f->btnGo->Caption(), L"via text");
    EXPECT_EQ(GetPropPathText(f->btnGo, L"Color"), L"clYellow");
    EXPECT_EQ(GetPropPathText(f->btnGo, L"Font.Style"), L"[fsBold,fsItalic]");
}

} // namespace
