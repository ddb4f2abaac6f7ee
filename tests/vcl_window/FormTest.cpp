// Forms: designed data through the reader hook, creation order, closing and deferred freeing, the
// main form ending the application, stay-on-top and layered windows without re-creation.
#include <gtest/gtest.h>
#include "DemoForm.h"
#include "Filer.h"

using namespace wintest;

namespace {

// The constructor sets bounds (0, 0, 185, 41), so the scaling test has a height the reader never
// sets.
class TPanelLike : public TCustomControl {
    VCL_CLASS(TPanelLike, TCustomControl)
public:
    explicit TPanelLike(TComponent *AOwner = nullptr) : TCustomControl(AOwner) { SetBounds(0, 0, 185, 41); }
};

// No designed data exists for this class, so Create must fail for it.
class TNoData : public TForm {
    VCL_CLASS(TNoData, TForm)
public:
    using TForm::TForm;
};

// Order records whether the data or OnCreate came first. OnCreate is wired in the constructor, so
// it also runs for CreateNew.
class TWithData : public TForm {
    VCL_CLASS(TWithData, TForm)
public:
    explicit TWithData(TComponent *AOwner = nullptr) : TForm(AOwner) { OnCreate = MakeMethod(this, &TWithData::Created); }
    std::vector<String> Order;
    void Created(TObject *) { Order.push_back(L"OnCreate, caption " + Caption()); }
};

struct THookLog {
    // This vector is shared by every test; SetUp empties it.
    static inline std::vector<std::pair<TComponent *, TClass>> Calls;
    // Every call is recorded. For TWithData the data is supplied by setting the caption and the
    // function returns true. For any other class it returns false, and Create then throws
    // EResNotFound.
    static bool Answer(TComponent *Instance, TClass Root)
    {
        Calls.push_back({Instance, Root});
        if (auto *f = dynamic_cast<TWithData *>(Instance)) {
            f->Order.push_back(L"data");
            f->SetCaption(L"from data");
            return true;
        }
        return false;
    }
};

class FormTest : public ::testing::Test {
protected:
    // The global reader hook is saved here and restored in TearDown. TearDown also clears the main
    // form and the terminated flag, then pumps, so deferred frees finish before the next test.
    void SetUp() override
    {
        SavedHook = InitInheritedComponentHook;
        THookLog::Calls.clear();
    }
    void TearDown() override
    {
        InitInheritedComponentHook = SavedHook;
        Application->SetMainForm(nullptr);
        Application->ResetTerminated();
        Pump();
    }
    TInitInheritedComponentFunc SavedHook = nullptr;
};

TEST_F(FormTest, CreateReadsTheDesignedDataAndCreateNewDoesNot)
{
    // With no hook at all, a class without data fails with EResNotFound naming the class.
    InitInheritedComponentHook = nullptr;
    try {
        Create<TNoData>(nullptr);
        ADD_FAILURE() << "a form without data was made";
    } catch (EResNotFound &e) {
        EXPECT_EQ(e.Message(), L"Resource TNoData not found");
    }
    EXPECT_EQ(Screen->CustomFormCount(), 0);   // the failed form left the screen's list

    InitInheritedComponentHook = &THookLog::Answer;
    EXPECT_THROW(Create<TNoData>(nullptr), EResNotFound);
    TOwned<TWithData> f(Create<TWithData>(nullptr));
    // There are two calls: one for the failed TNoData, and one for f, whose root class is TForm.
    ASSERT_EQ(THookLog::Calls.size(), 2u);
    EXPECT_EQ(THookLog::Calls[1].first, f.get());
    EXPECT_EQ(THookLog::Calls[1].second, TForm::StaticClass());
    // OnCreate runs after the data, in AfterConstruction.
    EXPECT_EQ(f->Order, (std::vector<String>{L"data", L"OnCreate, caption from data"}));

    TOwned<TWithData> bare(CreateNew<TWithData>(nullptr));
    // CreateNew never asks the hook, so the count stays at 2, and only OnCreate runs, with an
    // empty caption.
    EXPECT_EQ(THookLog::Calls.size(), 2u);
    EXPECT_EQ(bare->Order, (std::vector<String>{L"OnCreate, caption "}));
    // A plain TForm needs no data; made by class reference it reads it like Create.
    TOwned<TForm> plain(Create<TForm>(nullptr));
    // Create<TForm> does not ask the hook. Creating TWithData through its class reference does,
    // raising the count to 3.
    EXPECT_EQ(THookLog::Calls.size(), 2u);
    TOwned<TObject> byClass(TWithData::StaticClass()->CreateInstance(nullptr));
    EXPECT_EQ(THookLog::Calls.size(), 3u);
    // Reading the data did not create the form's window.
    EXPECT_FALSE(dynamic_cast<TWithData *>(byClass.get())->HandleAllocated());   // no window made
}

// A reader that sets values in code instead of reading a stream.
class TCodeReader : public TReader {
public:
    // The reader is built with no stream. ReadData runs Body instead, so a test can set properties
    // as though they were read.
    explicit TCodeReader(std::function<void(TComponent *)> Body) : TReader(nullptr), FBody(std::move(Body)) {}
    void ReadData(TComponent *Instance) override { FBody(Instance); }

private:
    std::function<void(TComponent *)> FBody;
};

TEST_F(FormTest, AFormReadAtAnotherResolutionIsScaledToTheScreens)
{
    // The screen is at 120 pixels per inch and the form claims 96, a factor of 120 / 96 = 1.25.
    SetScreenPixelsPerInch(120);
    for (bool scaled : {true, false}) {
        SCOPED_TRACE(scaled ? "Scaled" : "not Scaled");
        TForm *f = CreateNew<TForm>(nullptr);
        TPanelLike *panel = nullptr;
        TCodeReader reader([&](TComponent *c) {
            auto *form = static_cast<TForm *>(c);
            form->SetScaled(scaled);
            form->SetPixelsPerInch(96);
            form->SetClientWidth(400);
            form->SetClientHeight(200);
            form->Font()->SetHeight(-11);
            // A child the reader makes and reads.
            panel = Create<TPanelLike>(form);
            TCodeReader child([](TComponent *p) {
                auto *ctl = static_cast<TControl *>(p);
                ctl->SetLeft(8);
                ctl->SetTop(16);
                ctl->SetWidth(100);
            });
            // The child reader's parent is the form, which is how the panel ends up with the form
            // as its parent.
            child.SetParent(form);
            // Each state flag is set by hand, as a reader would set it. csReading is cleared right
            // after ReadState; csLoading is left for Loaded.
            panel->SetState(csLoading, true);
            panel->SetState(csReading, true);
            static_cast<TComponent *>(panel)->ReadState(child);
            panel->SetState(csReading, false);
        });
        f->SetState(csLoading, true);
        f->SetState(csReading, true);
        static_cast<TComponent *>(f)->ReadState(reader);
        f->SetState(csReading, false);
        // As a reader does: every component read hears Loaded once the whole form is read.
        ASSERT_NE(panel, nullptr);
        // The scaling results are checked only after these Loaded calls, the panel's first and
        // then the form's.
        static_cast<TComponent *>(panel)->Loaded();
        static_cast<TComponent *>(f)->Loaded();
        EXPECT_EQ(panel->Parent(), f);
        EXPECT_EQ(f->PixelsPerInch(), 120);
        if (scaled) {
            // The client size 400 x 200 becomes 500 x 250. The panel's left 8, top 16 and width
            // 100 become 10, 20 and 125, so its right edge is 135.
            EXPECT_EQ(f->ClientWidth(), 500);
            EXPECT_EQ(f->ClientHeight(), 250);
            EXPECT_EQ(f->Font()->Height(), -14);   // -13.75
            EXPECT_EQ(panel->BoundsRect(), TRect(10, 20, 135, 20 + panel->Height()));
            EXPECT_EQ(panel->Height(), 41);        // not read: kept
        } else {
            EXPECT_EQ(f->ClientWidth(), 400);
            EXPECT_EQ(f->Font()->Height(), -11);
            // Unscaled, the values are kept as read, and the bottom is 16 + 41 = 57.
            EXPECT_EQ(panel->BoundsRect(), TRect(8, 16, 108, 57));
        }
        EXPECT_FALSE(f->HandleAllocated());
        f->Free();
    }
    SetScreenPixelsPerInch(0);
}

struct TCloser {
    // OnClose hands back Action as the close action. OnCloseQuery answers with Allow.
    TCloseAction Action = caHide;
    int Closes = 0;
    bool Allow = true;
    void OnClose(TObject *, TCloseAction &A)
    {
        ++Closes;
        A = Action;
    }
    void OnCloseQuery(TObject *, bool &CanClose) { CanClose = Allow; }
};

// A form that closes itself from its own window timer.
class TTimerForm : public TForm {
    VCL_CLASS(TTimerForm, TForm)
public:
    using TForm::TForm;
    int Ticks = 0;

protected:
    void Dispatch(TMessage &Message) override
    {
        if (Message.Msg == WM_TIMER && Message.WParam == 77) {
            ++Ticks;
            // The timer is killed before Close so that only one tick arrives.
            KillTimer(WindowHandle(), 77);
            Close();
            Message.Result = 0;   // the form must still be whole here
            return;
        }
        TForm::Dispatch(Message);
    }
};

TEST_F(FormTest, CloseHidesOrFreesLaterAndClosingTheMainFormEndsTheApplication)
{
    TCloser closer;
    TForm *f = CreateNew<TForm>(nullptr);
    f->OnClose = MakeMethod(&closer, &TCloser::OnClose);
    f->OnCloseQuery = MakeMethod(&closer, &TCloser::OnCloseQuery);
    f->Show();
    // When OnCloseQuery refuses, OnClose is not called and the form stays visible.
    closer.Allow = false;
    f->Close();
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(closer.Closes, 0);
    closer.Allow = true;
    f->Close();
    EXPECT_FALSE(f->Visible());

    // caFree: still whole after Close, freed by the next messages.
    closer.Action = caFree;
    f->Show();
    f->Close();
    // Right after Close the form is still counted. Pumped messages free it later.
    EXPECT_EQ(Screen->CustomFormCount(), 1);
    ASSERT_TRUE(WaitFor([] { return Screen->CustomFormCount() == 0; }));

    // From the form's own timer.
    TTimerForm *t = CreateNew<TTimerForm>(nullptr);
    t->OnClose = MakeMethod(&closer, &TCloser::OnClose);
    t->Show();
    // This is a real 1 ms system timer. Dispatch closes the form, and with caFree it disappears
    // from the screen's list.
    SetTimer(t->Handle(), 77, 1, nullptr);
    ASSERT_TRUE(WaitFor([] { return Screen->CustomFormCount() == 0; }));

    // The main form: closing it ends the message loop.
    TForm *main = CreateNew<TForm>(nullptr);
    Application->SetMainForm(main);
    main->Show();
    main->Close();
    // Closing the main form sets Terminated once the pumped messages have been handled.
    Pump();
    EXPECT_TRUE(Application->Terminated());
    // The main form is unset before it is freed.
    Application->SetMainForm(nullptr);
    main->Free();
}

TEST_F(FormTest, CreateFormMakesTheMainFormAndRunShowsItUntilItCloses)
{
    TForm *main = nullptr;
    // Given a null pointer, CreateForm makes a form owned by Application with its window created,
    // and the first such form becomes the main form.
    Application->CreateForm(main);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(Application->MainForm(), main);
    EXPECT_EQ(main->Owner(), Application);
    EXPECT_TRUE(main->HandleAllocated());
    TForm *second = nullptr;
    Application->CreateForm(second);
    EXPECT_EQ(Application->MainForm(), main);   // only the first
    // Run shows the main form; closing it ends the loop.
    PostMessageW(main->Handle(), WM_CLOSE, 0, 0);
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(main->Visible());
    Application->ResetTerminated();
    second->Free();
    main->Free();
    // Freeing the main form clears Application's MainForm.
    EXPECT_EQ(Application->MainForm(), nullptr);
}

class TStateForm : public TForm {
    VCL_CLASS(TStateForm, TForm)
public:
    using TForm::TForm;
    std::vector<TWindowState> States;

protected:
    void Resizing(TWindowState State) override
    {
        // Each state the form is resized to is recorded before normal handling.
        States.push_back(State);
        TForm::Resizing(State);
    }
};

TEST_F(FormTest, WindowStateFollowsTheWindowBothWays)
{
    TStateForm *f = CreateNew<TStateForm>(nullptr);
    f->SetBounds(50, 50, 300, 200);
    f->Show();
    f->SetWindowState(wsMaximized);
    ASSERT_TRUE(WaitFor([&] { return IsZoomed(f->Handle()) != 0; }));
    // SetWindowState maximizes the real window and reports wsMaximized through Resizing.
    EXPECT_EQ(f->States.back(), wsMaximized);
    // Changed by the system: the form hears it through WM_SIZE.
    ShowWindow(f->Handle(), SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return f->WindowState() == wsMinimized; }));
    // Restoring a window minimized from maximized gives it back maximized, as the system does.
    ShowWindow(f->Handle(), SW_RESTORE);
    ASSERT_TRUE(WaitFor([&] { return f->WindowState() == wsMaximized; }));
    f->SetWindowState(wsNormal);
    ASSERT_TRUE(WaitFor([&] { return !IsZoomed(f->Handle()); }));
    EXPECT_EQ(f->WindowState(), wsNormal);
    // The normal bounds set before maximizing come back.
    EXPECT_EQ(f->BoundsRect(), TRect(50, 50, 350, 250));
    f->Free();
}

TEST_F(FormTest, StayOnTopAndLayeredAttributesChangeWithoutANewWindow)
{
    TForm *f = CreateNew<TForm>(nullptr);
    f->Show();
    const HWND h = f->Handle();
    f->SetFormStyle(fsStayOnTop);
    // Toggling WS_EX_TOPMOST keeps the same window handle.
    EXPECT_EQ(f->Handle(), h);
    EXPECT_TRUE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
    f->SetFormStyle(fsNormal);
    EXPECT_EQ(f->Handle(), h);
    EXPECT_FALSE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST);

    // Alpha cannot be seen on Xvfb: its attributes are what the system keeps.
    f->SetAlphaBlendValue(128);
    f->SetAlphaBlend(true);
    BYTE alpha = 0;
    COLORREF key = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(h, &key, &alpha, &flags));
    EXPECT_EQ(alpha, 128);
    // With only alpha blending on, the flags hold LWA_ALPHA alone. Fuchsia then appears as the
    // colour key RGB(255, 0, 255).
    EXPECT_EQ(flags, DWORD(LWA_ALPHA));
    f->SetTransparentColorValue(clFuchsia);
    f->SetTransparentColor(true);
    ASSERT_TRUE(GetLayeredWindowAttributes(h, &key, &alpha, &flags));
    EXPECT_EQ(key, COLORREF(RGB(255, 0, 255)));
    EXPECT_EQ(flags, DWORD(LWA_ALPHA | LWA_COLORKEY));
    f->SetAlphaBlend(false);
    f->SetTransparentColor(false);
    // Turning both features off removes WS_EX_LAYERED without re-creating the window.
    EXPECT_FALSE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(f->Handle(), h);
    f->Free();
}

TEST_F(FormTest, BorderStyleAndIconsGiveTheWindowItsStylesAndPositionCentres)
{
    TForm *f = CreateNew<TForm>(nullptr);
    // bsDialog gives a caption and a modal dialog frame, with no sizing border and no minimize
    // box.
    f->SetBorderStyle(bsDialog);
    f->SetPosition(poScreenCenter);
    f->SetBounds(0, 0, 200, 100);
    f->Show();
    const LONG style = GetWindowLongW(f->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(GetWindowLongW(f->Handle(), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    // For a 1024 x 768 screen, the form is centred at left (1024 - 200) / 2 = 412 and top (768 -
    // 100) / 2 = 334.
    EXPECT_EQ(f->Left(), (Screen->Width() - 200) / 2);
    EXPECT_EQ(f->Top(), (Screen->Height() - 100) / 2);
    f->SetBorderStyle(bsSizeable);   // needs a new window
    EXPECT_TRUE(GetWindowLongW(f->Handle(), GWL_STYLE) & WS_THICKFRAME);
    // The new window keeps the form visible.
    EXPECT_TRUE(IsWindowVisible(f->Handle()));
    f->Free();
}

} // namespace
