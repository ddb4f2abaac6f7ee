/*
 * Prepares the skinned-control tests: a global gtest environment starts and stops the units, a
 * fixture skin is written to a temporary folder and loaded into the global engine, the host form
 * paints its checkerboard, and helpers settle a control's painting before capturing its screen
 * rectangle. UseFixtureSkin reaches WriteFixtureSkin through a function-local static, so the files
 * are written once per run while every call reloads the engine. TShellRecorder swaps the global
 * ShellExecuteHook for a recording lambda for its lifetime.
 */
#include "ControlsTestUtil.h"
#include "UnitInit.h"
#include "WideFileUtils.h"

namespace sc {

namespace {

// The units start as in the programs (GDI+, the global skin engine); animations are off so that
// the screen shows the final looks at once.
class TUnitsEnvironment : public testing::Environment {
public:
    // gtest calls SetUp once before the first test and TearDown after the last; animations stop
    // before the units finalize.
    void SetUp() override
    {
        InitializeUnits();
        SetSkinAnimationsEnabled(false);
    }
    void TearDown() override
    {
        StopSkinAnimation();
        FinalizeUnits();
    }
};

// Registering during static initialisation puts the environment in place before the tests run;
// gtest owns and deletes it.
testing::Environment *const gUnits = testing::AddGlobalTestEnvironment(new TUnitsEnvironment);

// C(kMark) turns 0xFFFF00 into TColor 0x00FFFF, since TColor keeps red in the low byte.
TFixtureSkin::TColorRef C(uint32_t rgb) { return ToColor(rgb); }

std::wstring WriteFixtureSkin()
{
    // Static, so the folder outlives every reload of the engine in the run.
    static TTempDir dir;
    TFixtureSkin s(dir.Path);
    const auto mark = C(kMark);
    // Each item's colours are its states in order, each state one flat colour with the marker;
    // CheckBox and RadioButton hold part 0 for checked and part 1 for unchecked.
    s.AddItem(L"Button").AddPart().Size(20, 10)
        .Colors({C(kNormal), C(kHot), C(kDown), C(kDisabled), C(kFocus)}).Marker(mark).Margins(2);
    s.AddItem(L"OneState").AddPart().Size(20, 10).Colors({C(kSingle)}).Marker(mark).Margins(2);
    s.AddItem(L"Glyph3").AddPart().Size(12, 12).Colors({C(kGlyphN), C(kGlyphH), C(kGlyphD)}).Marker(mark);
    s.AddItem(L"GlyphOne").AddPart().Size(12, 12).Colors({C(kGlyphN)}).Marker(mark);
    // See-through body: transparent pixels but the marker, blended by alpha.
    s.AddItem(L"SeeThrough").AddPart().Size(20, 10).Colors({TFixtureSkin::NoColor}).Marker(mark).Margins(2)
        .Attr(L"TransparentMode=\"Alpha\"");
    s.AddItem(L"BodyNone").AddPart().Size(30, 14).Colors({C(kNormal), C(kHot), C(kDown)}).Marker(mark)
        .Attr(L"FillMode=\"none\"");
    s.AddItem(L"BodyStretch").AddPart().Size(20, 10).Colors({C(kNormal), C(kHot), C(kDown)}).Marker(mark).Margins(2)
        .Attr(L"FillMode=\"stretch\"");
    s.AddItem(L"CheckBox").AddPart(0).Size(14, 14).Colors({C(kChkN), C(kChkH), C(kChkD), C(kChkOff)}).Marker(mark)
        .AddPart(1).Size(14, 14).Colors({C(kUnN), C(kUnH), C(kUnD)}).Marker(mark);
    s.AddItem(L"RadioButton").AddPart(0).Size(14, 14).Colors({C(kRadOn)}).Marker(mark)
        .AddPart(1).Size(14, 14).Colors({C(kRadOff)}).Marker(mark);
    s.AddItem(L"ProgressBar").AddPart().Size(8, 8).Colors({C(kRest), C(kDone)}).Margins(2);
    s.Write();
    return dir.Path;
}

} // namespace

void UseSkinFolder(const std::wstring &Folder)
{
    // Animations go off before the reload so the reloaded looks appear at once.
    SetSkinAnimationsEnabled(false);
    SkinEngine->SetSkinFolder(Folder);
}

void UseFixtureSkin()
{
    static const std::wstring folder = WriteFixtureSkin();
    UseSkinFolder(folder);
}

std::wstring DefaultSkinFolder()
{
    // Each byte of PL_SKIN_DIR is widened and slashes become backslashes under drive Z:, so /a/b
    // gives Z:\a\b\.
    std::wstring p = L"Z:";
    for (const char *c = PL_SKIN_DIR; *c; ++c) p += *c == '/' ? L'\\' : (wchar_t)(unsigned char)*c;
    return p + L"\\";
}

// ---- Host form ------------------------------------------------------------------------------------

THostForm::THostForm(TComponent *AOwner) : TForm(AOwner)
{
    SetBorderStyle(bsSingle);
    SetCaption(L"Skinned controls");
    SetBounds(60, 60, 460, 320);
}

void THostForm::Paint()
{
    HDC dc = Canvas()->Handle();
    const int w = ClientWidth(), h = ClientHeight();
    if (Plain) {
        // Colours are 0x00RRGGBB, so they are split into red, green and blue for the brush.
        HBRUSH b = CreateSolidBrush(RGB(PlainColor >> 16, (PlainColor >> 8) & 0xFF, PlainColor & 0xFF));
        RECT r{0, 0, w, h};
        FillRect(dc, &r, b);
        DeleteObject(b);
        return;
    }
    // 8-pixel tiles from PatternAt: (8, 0) gives (1 + 0) % 2 = 1, which is kPatB; (8, 8) gives 2 %
    // 2 = 0, kPatA again.
    for (int y = 0; y < h; y += 8)
        for (int x = 0; x < w; x += 8) {
            const uint32_t c = PatternAt(x, y);
            HBRUSH b = CreateSolidBrush(RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
            RECT r{x, y, x + 8, y + 8};
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
}

THostForm *ShowHostForm(int ClientWidth, int ClientHeight, bool Plain, uint32_t PlainColor)
{
    // Park the mouse where no control is.
    wintest::TInput().MoveTo(2, 2).Run();
    THostForm *form = CreateNew<THostForm>(nullptr);
    form->Plain = Plain;
    form->PlainColor = PlainColor;
    // Moves to (20, 20) keeping the size, then sets the client size, so the outer size follows
    // from the border.
    form->SetBounds(20, 20, form->Width(), form->Height());
    form->SetClientWidth(ClientWidth);
    form->SetClientHeight(ClientHeight);
    form->Show();
    SetForegroundWindow(form->Handle());
    // Shown means visible, in the foreground and with nothing left to paint; a timeout fails the
    // test, but the form is still returned.
    const bool shown = wintest::WaitFor([&] {
        return IsWindowVisible(form->Handle()) && GetForegroundWindow() == form->Handle() &&
               !GetUpdateRect(form->Handle(), nullptr, FALSE);
    });
    EXPECT_TRUE(shown) << "the host form did not come to the front";
    return form;
}

// ---- Shots ----------------------------------------------------------------------------------------

bool Settle(TControl *Control)
{
    TWinControl *own = dynamic_cast<TWinControl *>(Control);
    TWinControl *window = own ? own : Control->Parent();
    TCustomForm *form = GetParentForm(Control);
    // Forces the pending paints of the form and all its children first; the loop then keeps
    // updating the control's window until neither it nor the form has an update region.
    if (form) RedrawWindow(form->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const bool done = wintest::WaitFor([&] {
        if (window && window->HandleAllocated()) UpdateWindow(window->WindowHandle());
        return (!window || !GetUpdateRect(window->Handle(), nullptr, FALSE)) &&
               (!form || !GetUpdateRect(form->Handle(), nullptr, FALSE));
    });
    // Pushes batched GDI drawing out before a capture reads the screen.
    GdiFlush();
    return done;
}

TRect ScreenRectOf(TControl *Control)
{
    const TPoint p = Control->ClientToScreen(TPoint(0, 0));
    return Bounds(p.X, p.Y, Control->Width(), Control->Height());
}

wintest::TShot ShotOf(TControl *Control)
{
    EXPECT_TRUE(Settle(Control)) << "painting did not settle";
    return wintest::CaptureScreen(ScreenRectOf(Control));
}

bool HasColor(const wintest::TShot &Shot, uint32_t Color)
{
    for (uint32_t p : Shot.Pixels)
        if (p == Color) return true;
    return false;
}

// ---- Shell ----------------------------------------------------------------------------------------

namespace {
TShellExecuteFunc GSavedShell;
}

TShellRecorder::TShellRecorder()
{
    // The previous hook is saved in one file-level slot and put back by the destructor. The lambda
    // keeps this, so calls are recorded only while the recorder lives, with null strings stored as
    // empty ones.
    GSavedShell = ShellExecuteHook;
    ShellExecuteHook = [this](HWND, const wchar_t *Operation, const wchar_t *File, const wchar_t *, const wchar_t *,
                              int) {
        Verbs.push_back(Operation ? Operation : L"");
        Files.push_back(File ? File : L"");
        return Answer;
    };
}

TShellRecorder::~TShellRecorder() { ShellExecuteHook = GSavedShell; }

} // namespace sc
