// Forms built from their embedded descriptions: the demo form (the same pixels as the one built in
// code) and a form of every standard component with the properties the program's layouts set.
#include "ActnList.h"
#include "AppEvnts.h"
#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "FormLint.h"
#include "StdCtrls.h"
#include "StdTestUtil.h"
#include <gtest/gtest.h>

using namespace stdtest;

namespace {

// Built from an embedded form description. Publish registers each component field and each handler
// under the name the description uses, so reading fills the fields with the created components and
// binds events by name.
class TStdForm : public TForm {
    VCL_CLASS(TStdForm, TForm)
public:
    using TForm::TForm;
    static void Publish(TClassPublisher &p)
    {
        p.Field(L"lblTitle", &TStdForm::lblTitle);
        p.Field(L"edtPassword", &TStdForm::edtPassword);
        p.Field(L"lstPages", &TStdForm::lstPages);
        p.Field(L"ProgressBar", &TStdForm::ProgressBar);
        p.Field(L"imgGuide", &TStdForm::imgGuide);
        p.Field(L"btnDebug", &TStdForm::btnDebug);
        p.Field(L"Timer1", &TStdForm::Timer1);
        p.Field(L"imglstPassword", &TStdForm::imglstPassword);
        p.Field(L"pmFileList", &TStdForm::pmFileList);
        p.Field(L"pmiAdd", &TStdForm::pmiAdd);
        p.Field(L"pmiMove", &TStdForm::pmiMove);
        p.Field(L"pmiMoveUp", &TStdForm::pmiMoveUp);
        p.Field(L"mnuMain", &TStdForm::mnuMain);
        p.Field(L"mniExit", &TStdForm::mniExit);
        p.Field(L"ActionList1", &TStdForm::ActionList1);
        p.Field(L"actDebug", &TStdForm::actDebug);
        p.Field(L"AppEvt", &TStdForm::AppEvt);
        p.Field(L"dlgOpen", &TStdForm::dlgOpen);
        // Several published names bind to the same empty Notify, because the description only
        // needs each handler name to resolve.
        p.Method(L"EditChange", &TStdForm::Notify);
        p.Method(L"ListClick", &TStdForm::Notify);
        p.Method(L"ListExit", &TStdForm::Notify);
        p.Method(L"GuideClick", &TStdForm::Notify);
        p.Method(L"TimerTick", &TStdForm::Notify);
        p.Method(L"MenuPopup", &TStdForm::Notify);
        p.Method(L"MenuClick", &TStdForm::MenuClick);
        p.Method(L"ActionExecute", &TStdForm::ActionExecute);
        p.Method(L"AppException", &TStdForm::AppException);
        p.Method(L"ButtonDragDrop", &TStdForm::ButtonDragDrop);
        p.Method(L"ButtonDragOver", &TStdForm::ButtonDragOver);
        p.Method(L"MenuDrawItem", &TStdForm::MenuDrawItem);
        p.Method(L"MenuMeasureItem", &TStdForm::MenuMeasureItem);
    }
    TLabel *lblTitle = nullptr;
    TEdit *edtPassword = nullptr;
    TListBox *lstPages = nullptr;
    TProgressBar *ProgressBar = nullptr;
    TImage *imgGuide = nullptr;
    demo::TDemoButton *btnDebug = nullptr;
    TTimer *Timer1 = nullptr;
    TImageList *imglstPassword = nullptr;
    TPopupMenu *pmFileList = nullptr;
    TMenuItem *pmiAdd = nullptr, *pmiMove = nullptr, *pmiMoveUp = nullptr;
    TMainMenu *mnuMain = nullptr;
    TMenuItem *mniExit = nullptr;
    TActionList *ActionList1 = nullptr;
    TAction *actDebug = nullptr;
    TApplicationEvents *AppEvt = nullptr;
    TOpenDialog *dlgOpen = nullptr;
    // Runs counts ActionExecute calls, which the test checks after clicking btnDebug; MenuClick
    // increases MenuClicks.
    int Runs = 0, MenuClicks = 0;

    // The handlers have exactly the signature each event expects; their bodies stay empty, since
    // they only need to match for binding.
    void Notify(TObject *) {}
    void MenuClick(TObject *) { ++MenuClicks; }
    void ActionExecute(TObject *) { ++Runs; }
    void AppException(TObject *, Exception &) {}
    void ButtonDragDrop(TObject *, TObject *, int, int) {}
    void ButtonDragOver(TObject *, TObject *, int, int, TDragState, bool &) {}
    void MenuDrawItem(TObject *, TCanvas *, TRect, bool) {}
    void MenuMeasureItem(TObject *, TCanvas *, int &, int &) {}
};

// Captures the control's screen rectangle from its client origin at its full width and height.
// This lets controls of two forms be compared pixel by pixel wherever each form sits on screen.
wintest::TShot ShotOf(TControl *C)
{
    const TPoint o = C->ClientToScreen(TPoint(0, 0));
    return wintest::CaptureScreen(TRect(o.X, o.Y, o.X + C->Width(), o.Y + C->Height()));
}

} // namespace

TEST(FormData, DemoFormIsBuiltFromItsEmbeddedDescription)
{
    // CreateNew builds the form in code without reading data, while Create reads the embedded
    // description. Both forms have no owner and are freed by hand at the end.
    demo::TDemoForm *coded = CreateNew<demo::TDemoForm>(nullptr);
    demo::TDemoForm *read = Create<demo::TDemoForm>(nullptr);
    EXPECT_FALSE(coded->FromData());
    ASSERT_TRUE(read->FromData());
    ASSERT_NE(read->Pattern, nullptr);
    ASSERT_NE(read->Go, nullptr);
    EXPECT_EQ(read->Name(), L"DemoForm");
    EXPECT_EQ(read->Solid->Parent(), read->Gradient);
    EXPECT_EQ(read->Child->Parent(), read->Gradient);
    EXPECT_EQ(read->Go->Caption(), L"&Go");
    // Both ways must produce the same number of controls.
    EXPECT_EQ(read->ControlCount(), coded->ControlCount());
    // Controls read from data are owned by the form, not by the panel they sit in.
    for (TControl *c : std::initializer_list<TControl *>{read->Pattern, read->Gradient, read->Edit, read->Ok})
        EXPECT_EQ(c->Owner(), read);
    EXPECT_EQ(read->ClientWidth(), coded->ClientWidth());
    EXPECT_EQ(read->ClientHeight(), coded->ClientHeight());
    EXPECT_EQ(read->Gradient->BoundsRect(), coded->Gradient->BoundsRect());
    EXPECT_EQ(read->Solid->BoundsRect(), coded->Solid->BoundsRect());

    // The same pixels: the pattern, the gradient with its transparent child and solid square.
    ASSERT_TRUE(demo::ShowAndSettle(coded));
    const wintest::TShot codedPattern = ShotOf(coded->Pattern), codedGradient = ShotOf(coded->Gradient);
    // The coded form is hidden before the read one is shown, so the screen capture of the read
    // form is not covered by the other window.
    coded->Hide();
    ASSERT_TRUE(demo::ShowAndSettle(read));
    // The pixels must match exactly, so layout, colours and painting agree between the two ways of
    // building.
    EXPECT_EQ(ShotOf(read->Pattern).Pixels, codedPattern.Pixels);
    EXPECT_EQ(ShotOf(read->Gradient).Pixels, codedGradient.Pixels);
    wintest::TContactSheet sheet(2);
    sheet.Add(codedGradient, L"built in code");
    sheet.Add(ShotOf(read->Gradient), L"built from TDemoForm.xfm");
    EXPECT_TRUE(sheet.Save(L"vcl_std_demo_form.png"));
    read->Free();
    coded->Free();
}

TEST(FormData, StandardComponentsReadTheirLayoutProperties)
{
    TStdForm *f = Create<TStdForm>(nullptr);
    ASSERT_NE(f->lblTitle, nullptr);
    EXPECT_EQ(f->lblTitle->Caption(), L"Please enter your password for the PDF file");
    // With AutoSize off, the width 237 from the data stays instead of following the text.
    EXPECT_FALSE(f->lblTitle->AutoSize());
    EXPECT_EQ(f->lblTitle->Width(), 237);
    EXPECT_TRUE(f->lblTitle->Transparent());
    EXPECT_TRUE(f->lblTitle->WordWrap());
    EXPECT_EQ(f->lblTitle->Alignment(), taRightJustify);
    EXPECT_EQ(f->lblTitle->Layout(), tlCenter);
    EXPECT_EQ(f->lblTitle->EllipsisPosition(), epEndEllipsis);
    EXPECT_FALSE(f->lblTitle->ShowAccelChar());
    // FocusControl names another component in the same description and resolves to that field.
    EXPECT_EQ(f->lblTitle->FocusControl(), f->edtPassword);

    EXPECT_EQ(f->edtPassword->PasswordChar(), L'*');
    EXPECT_EQ(f->edtPassword->MaxLength(), 32);
    EXPECT_FALSE(f->edtPassword->AutoSelect());
    EXPECT_EQ(f->edtPassword->Height(), 22);
    // MethodName maps the raw event back to a published name, showing OnChange was bound through
    // "EditChange".
    EXPECT_EQ(MethodName(f, f->edtPassword->OnChange.Raw()), L"EditChange");

    ASSERT_EQ(f->lstPages->Count(), 2);
    EXPECT_EQ(f->lstPages->Items()->Strings(1), L"Pages: e.g.(1,3,5,6-10)");
    EXPECT_EQ(f->lstPages->Style(), lbOwnerDrawFixed);
    EXPECT_FALSE(f->lstPages->Visible());

    // Max 0 is the empty range the progress bar test covers; with marquee style the bar shows no
    // position.
    EXPECT_EQ(f->ProgressBar->Max(), 0);
    EXPECT_EQ(f->ProgressBar->Style(), pbstMarquee);
    EXPECT_EQ(f->ProgressBar->MarqueeInterval(), 100);
    EXPECT_TRUE(f->ProgressBar->DoubleBuffered());
    EXPECT_TRUE(f->imgGuide->Stretch());
    EXPECT_TRUE(f->imgGuide->Proportional());
    EXPECT_FALSE(f->imgGuide->Enabled());

    EXPECT_EQ(f->btnDebug->Action(), f->actDebug);
    EXPECT_EQ(f->btnDebug->Caption(), L"Debug") << "taken from the action";
    EXPECT_EQ(f->btnDebug->DragMode(), dmAutomatic);
    EXPECT_EQ(f->btnDebug->DragCursor(), crMultiDrag);
    EXPECT_EQ(f->Timer1->Interval(), 500u);
    EXPECT_FALSE(f->Timer1->Enabled());

    ASSERT_EQ(f->imglstPassword->Count(), 2);
    // Two images, each 4 pixels wide. GetBitmap draws image 0 into bmp, whose pixels are then read
    // through its canvas.
    EXPECT_EQ(f->imglstPassword->Width(), 4);
    TBitmap bmp;
    ASSERT_TRUE(f->imglstPassword->GetBitmap(0, &bmp));
    EXPECT_EQ(bmp.Canvas()->Pixels(2, 2), clRed);
    EXPECT_EQ(bmp.Canvas()->Pixels(0, 0), clBlack) << "the transparent pixel shows the background";

    EXPECT_EQ(f->pmFileList->Images(), f->imglstPassword);
    ASSERT_EQ(f->pmFileList->Items()->Count(), 3);
    EXPECT_EQ(f->pmFileList->Items()->Items(0), f->pmiAdd);
    EXPECT_EQ(f->pmiAdd->ImageIndex(), 1);
    // Index 1 is a separator line between the items.
    EXPECT_TRUE(f->pmFileList->Items()->Items(1)->IsLine());
    // pmiMoveUp sits under pmiMove, and both Parent and GetParentComponent report that item. A
    // top-level item's parent component is the popup menu itself.
    EXPECT_EQ(f->pmiMoveUp->Parent(), f->pmiMove);
    EXPECT_EQ(f->pmiMoveUp->GetParentComponent(), f->pmiMove);
    EXPECT_EQ(f->pmiAdd->GetParentComponent(), f->pmFileList);
    // The modifier is combined with the virtual key code by bitwise OR.
    EXPECT_EQ(f->pmiMoveUp->ShortCut(), TShortCut(scCtrl | VK_UP));
    EXPECT_FALSE(f->pmiMoveUp->Visible());
    EXPECT_EQ(f->PopupMenu(), f->pmFileList);

    EXPECT_EQ(f->Menu(), f->mnuMain);
    EXPECT_TRUE(f->mnuMain->OwnerDraw());
    EXPECT_EQ(f->mniExit->ShortCut(), TShortCut(scAlt | VK_F4));
    EXPECT_TRUE(f->mniExit->Default());
    EXPECT_TRUE(f->mniExit->IsOwnerDraw());
    EXPECT_EQ(f->mniExit->GetParentMenu(), f->mnuMain);

    EXPECT_EQ(f->actDebug->ActionList(), f->ActionList1);
    // An action's parent component is its action list, as a menu item's is its menu.
    EXPECT_EQ(f->actDebug->GetParentComponent(), f->ActionList1);
    EXPECT_EQ(f->actDebug->ShortCut(), VK_F12);
    // The click runs actDebug through the button's link, which reaches ActionExecute and moves
    // Runs to 1.
    f->btnDebug->Click();
    EXPECT_EQ(f->Runs, 1);
    EXPECT_EQ(MethodName(f, f->AppEvt->OnException.Raw()), L"AppException");
    EXPECT_EQ(f->dlgOpen->Filter(), L"Adobe PDF Files (*.pdf)|*.pdf");
    EXPECT_TRUE(f->dlgOpen->Options().Contains(ofAllowMultiSelect));

    // The shown form: the menu bar in its window, the items in the list box.
    ASSERT_TRUE(demo::ShowAndSettle(f));
    // The menu handle can only be compared with the window's menu bar once the form has a window.
    EXPECT_EQ(GetMenu(f->Handle()), f->mnuMain->Handle());
    EXPECT_EQ(f->ClientHeight(), 300);
    f->Free();
}

TEST(FormData, EmbeddedDescriptionsResolveThroughThePublishedMembers)
{
    // Checks the embedded descriptions against the published members of the listed classes. Each
    // problem becomes its own non-fatal failure, so all of them are reported in one run.
    const std::vector<String> problems =
        LintEmbeddedFormData(nullptr, {TStdForm::StaticClass(), demo::TDemoForm::StaticClass()});
    for (const String &p : problems) ADD_FAILURE() << p;
    const std::vector<String> names = EmbeddedFormDataNames();
    // SameText ignores case, so a registered name differing only in case still counts.
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const String &n) { return SameText(n, L"TDemoForm"); }));
}
