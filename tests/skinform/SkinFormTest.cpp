// Skin application on real forms: the item by Name or SkinName, an item that cannot skin, the
// frame painted inside the client area, named parts on child controls, skin reloads, and the
// search for a form's layout with DPI rescaling.
#include "SkinFormTestUtil.h"
#include "FSXMLPersistent.h"
#include "WideFileUtils.h"
#include <fstream>

using namespace sf;
using namespace wintest;

namespace {

// Forms that read their layout from a description (none exists for TNoLayoutForm).
class TDpiForm : public TTestForm {
    VCL_CLASS(TDpiForm, TTestForm)
public:
    using TTestForm::TTestForm;
};

// Unlike TDpiForm, the test for this class writes its description into the xforms subfolder of the
// program's folder and not beside the program.
class TXformsForm : public TTestForm {
    VCL_CLASS(TXformsForm, TTestForm)
public:
    using TTestForm::TTestForm;
};

// This class is left out of the RegisterClasses call below and is given no description file, so
// creating one is expected to raise EResNotFound.
class TNoLayoutForm : public TTestForm {
    VCL_CLASS(TNoLayoutForm, TTestForm)
public:
    using TTestForm::TTestForm;
};

// The comma expression runs RegisterClasses during static initialisation and yields true, so it
// can initialise a const. This makes these classes known by name to the layout reader, which is
// how the description's TSolidPanel element can be created.
const bool kClasses = (RegisterClasses({TSolidPanel::StaticClass(), TDpiForm::StaticClass(), TXformsForm::StaticClass()}), true);

// The result ends in a separator, because callers append a file or folder name to it directly.
String ProgramFolder() { return WideExtractFilePath(WideGetModuleFileName(nullptr)); }

// A description file written for one test and removed afterwards.
class TDescription {
public:
    // The file is named after the class with an .xfm extension. Folder must already end with a
    // separator, since the two are simply concatenated.
    TDescription(const String &Folder, const String &ClassName, const std::string &Xml)
        : FPath(Folder + ClassName + L".xfm")
    {
        // This creates the folder when it is missing. When the folder already exists the call
        // fails, and that failure is ignored.
        CreateDirectoryW(Folder.c_str(), nullptr);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before any form reads it. Binary mode writes the XML bytes without newline translation.
        std::ofstream(FPath.c_str(), std::ios::binary) << Xml;
    }
    // Only the file is deleted; the xforms folder is removed separately by its test.
    ~TDescription() { DeleteFileW(FPath.c_str()); }

private:
    String FPath;
};

} // namespace

TEST(SkinForm, AnItemNamedAfterTheFormWinsOverSkinName)
{
    UseFixtureSkin();
    TOwned<TTestForm> second(NewForm(TRect(100, 100, 500, 400)));
    second->SetName(L"frmSecond");
    // Sending CM_SKINCHANGED makes the form choose its item again under the new Name, and it now
    // finds the frmSecond item.
    second->Perform(CM_SKINCHANGED, 0, 0);
    EXPECT_EQ(second->SkinName(), L"frmSecond");
    ShowActive(second.get());
    // The point (1,150) lies on the left border. kSecondActive is the frmSecond item's active
    // frame colour, which shows that the frame came from that item.
    EXPECT_EQ(WindowPixel(second->Handle(), 1, 150), kSecondActive);

    // No item carries this Name: SkinName decides and stays.
    TOwned<TTestForm> third(NewForm(TRect(100, 100, 500, 400)));
    third->SetName(L"frmThird");
    third->Perform(CM_SKINCHANGED, 0, 0);
    // SkinName keeps the value it had before the rename, and that value still finds the SkinForm
    // item.
    EXPECT_EQ(third->SkinName(), L"SkinForm");
    EXPECT_TRUE(third->SkinActive());
    ShowActive(third.get());
    EXPECT_EQ(WindowPixel(third->Handle(), 1, 150), kActive);
}

TEST(SkinForm, AnItemWithoutFrameStatesLeavesTheSystemFrame)
{
    UseFixtureSkin();
    TOwned<TTestForm> f(NewForm(TRect(100, 100, 500, 400)));
    f->SetSkinName(L"Elliptic");
    ShowActive(f.get());
    HWND h = f->Handle();
    EXPECT_TRUE(f->HasRegion());
    f->SetSkinName(L"Stateless");
    // Switching to a part 0 without states turns the skin off entirely. The region left by
    // Elliptic is dropped, and the colour and caption height return to their defaults.
    EXPECT_FALSE(f->SkinActive());
    EXPECT_FALSE(f->IsNCSkinned());
    EXPECT_FALSE(f->HasRegion());
    EXPECT_EQ(f->Color(), clBtnFace);
    EXPECT_EQ(f->NCMetrics()->CaptionHeight(), TNCMetrics::DefaultCaptionHeight);
    const TNCMetrics &s = *f->SystemNCMetrics();
    // Unskinned, the client sits at the system frame's widths, with the caption height added at
    // the top.
    EXPECT_EQ(ClientOffset(h), TPoint(s.Left(), s.Top() + s.CaptionHeight()));
    // A missing item is no error either.
    f->SetSkinName(L"NoSuchItem");
    EXPECT_FALSE(f->SkinActive());
    f->SetSkinName(L"SkinForm");
    EXPECT_TRUE(f->SkinActive());
    EXPECT_EQ(ClientOffset(h), TPoint(kLeft, kTop));
}

TEST(SkinForm, TheFrameInsideTheClientArea)
{
    UseFixtureSkin();
    TOwned<TTestForm> f(NewForm(TRect(100, 100, 500, 400)));
    auto *panel = new TSolidPanel(f.get());
    panel->SetParent(f.get());
    panel->SetBounds(100, 100, 60, 40);
    ShowActive(f.get());
    HWND h = f->Handle();
    EXPECT_FALSE(f->FrameInClient());
    // A band of 10 pixels: the frame's image under it, the inner rectangle erased as usual.
    for (auto set : {&TExtendFrame::SetLeft, &TExtendFrame::SetTop, &TExtendFrame::SetRight, &TExtendFrame::SetBottom})
        (f->ExtendFrame()->*set)(10);
    EXPECT_TRUE(f->FrameInClient());
    EXPECT_FALSE(f->FullSkin());
    // The rectangle is in client coordinates. With the 400x300 window and margins of 4, 28, 4 and
    // 4, the client is 392x268, so this gives (10,10,382,258).
    EXPECT_EQ(f->InnerClientRect(false), TRect(10, 10, f->ClientWidth() - 10, f->ClientHeight() - 10));
    Pump();
    // This point is 5 pixels into the client, inside the band, so it shows the frame's active
    // colour.
    EXPECT_TRUE(WaitForPixel(h, kLeft + 5, kTop + 5, kActive));
    EXPECT_EQ(WindowPixel(h, kLeft + 15, kTop + 15), kClient);
    EXPECT_EQ(WindowPixel(h, 200, 150), kClient);
    // -1 on one side: the whole client area shows the skin; children still paint themselves.
    f->ExtendFrame()->SetLeft(-1);
    EXPECT_TRUE(f->FullSkin());
    EXPECT_TRUE(f->InnerClientRect(false).IsEmpty());
    Pump();
    EXPECT_TRUE(WaitForPixel(h, 300, 200, kActive));
    // The panel spans client (100,100) to (160,140), so (130,120) is its centre.
    EXPECT_EQ(WindowPixel(h, kLeft + 130, kTop + 120), panel->Fill);
    // Inactive: the band follows the frame's state.
    TOwned<TForm> other(CreateNew<TForm>(nullptr));
    other->SetBounds(700, 500, 200, 150);
    ShowActive(other.get());
    EXPECT_TRUE(WaitForPixel(h, 300, 200, kInactive));
    f->ExtendFrame()->Clear();
    EXPECT_FALSE(f->FrameInClient());
}

TEST(SkinForm, NamedPartsDressTheirControlsAndReloadsReachEveryControlOnce)
{
    UseFixtureSkin();
    TOwned<TTestForm> f(NewForm(TRect(100, 100, 500, 400)));
    auto *body = new TSolidPanel(f.get());
    body->SetName(L"pnlBody");
    body->SetParent(f.get());
    body->SetBounds(10, 10, 100, 100);
    auto *inner = new TSolidPanel(f.get());
    inner->SetName(L"pnlInner");
    inner->SetParent(body);
    inner->SetBounds(5, 5, 20, 20);
    auto *states = new TSolidPanel(f.get());
    states->SetName(L"pnlStates");
    states->SetParent(f.get());
    states->SetBounds(150, 10, 100, 100);
    auto *data = new TComponent(f.get());
    data->SetName(L"cmpData");
    std::vector<TControl *> log;
    // All four controls share one vector. They are reset to null at the end because the vector is
    // destroyed before the form and its children.
    f->SkinLog = body->SkinLog = inner->SkinLog = states->SkinLog = &log;
    ASSERT_TRUE(SkinEngine->Reload());
    // Once per control, the parent before its children.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], f.get());
    EXPECT_EQ(log[1], body);
    EXPECT_EQ(log[2], inner);
    EXPECT_EQ(log[3], states);
    // Part 7 (stateless, named pnlBody) applied; part 8 has states and is left alone.
    EXPECT_EQ(body->Height(), 50);
    EXPECT_EQ(body->Font()->Color(), clRed);
    // The item sets Height 77 on pnlStates, but because that part has states its height stays at
    // 100.
    EXPECT_EQ(states->Height(), 100);
    f->SkinLog = body->SkinLog = inner->SkinLog = states->SkinLog = nullptr;
}

TEST(SkinForm, ALayoutBesideTheProgramIsScaledToTheScreen)
{
    UseFixtureSkin();
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xform>\n"
        "  <TDpiForm Name=\"frmDpi\" Caption=\"Dpi\" Left=\"50\" Top=\"50\" ClientWidth=\"200\" ClientHeight=\"100\""
        " PixelsPerInch=\"96\">\n"
        "    <Font ClassName=\"TFont\" Name=\"Tahoma\" Height=\"-12\"/>\n"
        "    <TSolidPanel Name=\"pnlA\" Left=\"16\" Top=\"8\" Width=\"40\" Height=\"24\"/>\n"
        "  </TDpiForm>\n</xform>\n";
    TDescription file(ProgramFolder(), L"TDpiForm", xml);
    struct TCase {
        int Ppi;
        int Client, FontHeight, PanelLeft, PanelWidth;
    } cases[] = {{96, 200, -12, 16, 40}, {120, 250, -15, 20, 50}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Ppi);
        // The screen's pixels-per-inch is overridden only around construction, which is when the
        // layout is read and scaled.
        SetScreenPixelsPerInch(c.Ppi);
        TOwned<TDpiForm> f(Create<TDpiForm>(nullptr));
        SetScreenPixelsPerInch(0);
        EXPECT_EQ(f->Name(), L"frmDpi");
        EXPECT_EQ(f->ClientWidth(), c.Client);
        EXPECT_EQ(f->Font()->Height(), c.FontHeight);
        auto *panel = dynamic_cast<TSolidPanel *>(f->FindComponent(L"pnlA"));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->Left(), c.PanelLeft);
        EXPECT_EQ(panel->Width(), c.PanelWidth);
        EXPECT_TRUE(f->SkinActive());
    }
}

TEST(SkinForm, LayoutsInTheXformsFolderAndNoLayoutAtAll)
{
    UseFixtureSkin();
    {
        TDescription file(ProgramFolder() + L"xforms\\", L"TXformsForm",
                          "<xform><TXformsForm Name=\"frmX\" Caption=\"From xforms\" ClientWidth=\"300\" "
                          "ClientHeight=\"120\"/></xform>");
        TOwned<TXformsForm> f(Create<TXformsForm>(nullptr));
        EXPECT_EQ(f->Caption(), L"From xforms");
        EXPECT_EQ(f->ClientWidth(), 300);
    }
    // By this point the description file has already been deleted by its scope's end, so only the
    // empty folder is left to remove.
    RemoveDirectoryW((ProgramFolder() + L"xforms").c_str());
    try {
        // Neither folder holds a TNoLayoutForm description, so construction is expected to throw.
        TOwned<TNoLayoutForm> f(Create<TNoLayoutForm>(nullptr));
        ADD_FAILURE() << "no exception";
    } catch (const EResNotFound &e) {
        EXPECT_EQ(e.Message(), L"Resource TNoLayoutForm not found");
    }
}
