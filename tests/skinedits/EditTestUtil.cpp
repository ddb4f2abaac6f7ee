/*
 * Sets up the skinned-control tests. A global gtest environment starts the units before the first
 * test and shuts them down after the last one. The fixture skin is written once into a temporary
 * folder that lasts for the whole process, and the global engine is pointed either at that folder
 * or at the build's default skin folder. Host forms are built and shown, and controls are then
 * pictured in one of two ways: from the screen (ShotOf, WindowPixel) or through WM_PRINT into a
 * memory picture (PrintOf). The screen readers only see a control after ShowHost has made its
 * window visible and painted.
 */
#include "EditTestUtil.h"
#include "LayoutItems.h"
#include "SkinAnimators.h"
#include "SkinEngine.h"
#include "UnitInit.h"

namespace se {

namespace {

// The units start as in the programs (GDI+, the global skin engine); strip animations are off so
// that the screen shows final looks.
class TUnitsEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        InitializeUnits();
        SetSkinAnimationsEnabled(false);
    }
    void TearDown() override
    {
        // Stops any running animation while the units it uses still exist, before FinalizeUnits
        // tears them down.
        StopSkinAnimation();
        FinalizeUnits();
    }
};

// Registering during static initialization makes gtest run SetUp before the first test of the
// binary; gtest owns the environment object from here on.
testing::Environment *const gUnits = testing::AddGlobalTestEnvironment(new TUnitsEnvironment);

TTempDir &FixtureDir()
{
    // A function-local static creates one temporary folder on first use and keeps it until the
    // process exits, so every UseFixtureSkin call names the same folder.
    static TTempDir dir;
    return dir;
}

void WriteFixture(const std::wstring &Folder)
{
    using P = TFixtureSkin::Part;
    TFixtureSkin skin(Folder);
    // Each four-colour list gives the states in the order normal, hot, pressed, disabled.
    skin.AddItem(L"Edit").AddPart(0).Size(16, 16).Colors({kEditFrame[0], kEditFrame[1], kEditFrame[2], kEditFrame[3]}).Margins(2);
    {
        auto &item = skin.AddItem(L"ButtonEdit");
        item.AddPart(0).Size(16, 16).Colors({kBEFrame[0], kBEFrame[1], kBEFrame[2], kBEFrame[3]}).Margins(2);
        item.AddPart(1).Size(16, 16).Colors({kBEBody[0], kBEBody[1], kBEBody[2], kBEBody[3]}).Margins(2);
        item.AddPart(2).Size(6, 6).Colors({kBEGlyph[0], kBEGlyph[1], kBEGlyph[2], kBEGlyph[3]});
    }
    skin.AddItem(L"Panel").AddPart(0).Size(16, 16).Colors({kPanel}).Margins(2);
    // Alpha: the state is see-through but for its one-pixel corner marker.
    skin.AddItem(L"PanelAlpha")
        .AddPart(0)
        .Size(16, 16)
        .Colors({TFixtureSkin::NoColor})
        .Marker(clRed)
        .Attr(L"TransparentMode=\"Alpha\"");
    skin.AddItem(L"GroupBox").AddPart(0).Size(16, 16).Colors({kGroup[0], kGroup[1], TFixtureSkin::NoColor, kGroup[2]}).Margins(2);
    {
        // Scroll bars: 14 flat parts (track 3 and 10 in one colour, buttons, glyphs, thumbs).
        auto &item = skin.AddItem(L"ScrollBar");
        // Parts 3 and 10 get one colour, 1 and 8 another, and the six small parts are 4x4 with no
        // margins; e.g. id 5 becomes a 4x4 plain part, while id 0 becomes a 16x16 part with
        // margins 2.
        for (int id = 0; id < 14; ++id) {
            TColor c = TColor(0x4040C0);
            if (id == 3 || id == 10) c = TColor(0xD8D8F0);
            else if (id == 1 || id == 8) c = TColor(0x8080E0);
            else if (id == 4 || id == 5 || id == 11 || id == 12 || id == 6 || id == 13) c = TColor(0xFFFFFF);
            const int size = (id == 4 || id == 5 || id == 11 || id == 12 || id == 6 || id == 13) ? 4 : 16;
            P &p = item.AddPart(id).Size(size, size).Colors({c, c, c, c});
            if (size == 16) p.Margins(2);
        }
    }
    // The layout items go into the same skin before Write, so one folder holds every item the
    // tests name.
    AddLayoutItems(skin);
    skin.Write();
}

} // namespace

void UseFixtureSkin()
{
    static bool written = false;
    // The flag is set only after WriteFixture returns, so a failed write is tried again on the
    // next call; later calls only switch the engine's folder.
    if (!written) {
        WriteFixture(FixtureDir().Path);
        written = true;
    }
    SkinEngine->SetSkinFolder(FixtureDir().Path);
}

std::wstring DefaultSkinFolder()
{
    std::wstring p = L"Z:";
    // Widens the narrow build path byte by byte (through unsigned char, so bytes above 127 do not
    // sign-extend) and turns '/' into '\'; e.g. "/a/b" gives "Z:\a\b\".
    for (const char *c = PL_SKIN_DIR; *c; ++c) p += *c == '/' ? L'\\' : (wchar_t)(unsigned char)*c;
    return p + L"\\";
}

void UseDefaultSkin() { SkinEngine->SetSkinFolder(DefaultSkinFolder()); }

TForm *MakeHost(int W, int H, int X, int Y)
{
    TForm *f = CreateNew<TForm>(nullptr);
    f->SetBorderStyle(bsSingle);
    // The outer size is padded first and the client size set afterwards, so the client area ends
    // up exactly W x H whatever the border takes.
    f->SetBounds(X, Y, W + 20, H + 40);
    f->SetClientWidth(W);
    f->SetClientHeight(H);
    f->SetColor(kHost);
    return f;
}

void ShowHost(TForm *Form)
{
    Form->Show();
    SetForegroundWindow(Form->Handle());
    wintest::WaitFor([&] { return IsWindowVisible(Form->Handle()) != FALSE; });
    // Repaints the whole window tree, frames included, synchronously; the 50 ms pump then lets
    // queued messages settle before any capture.
    RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    wintest::PumpFor(50);
}

void RedrawNow(TWinControl *Control)
{
    // Without RDW_ALLCHILDREN only this window is invalidated, not its child windows.
    RedrawWindow(Control->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
    wintest::Pump();
}

wintest::TShot ShotOf(TWinControl *Control)
{
    RedrawNow(Control);
    // Flushes batched GDI drawing so the screen already holds it when captured.
    GdiFlush();
    RECT r;
    GetWindowRect(Control->Handle(), &r);
    return wintest::CaptureScreen(r);
}

COLORREF WindowPixel(TWinControl *Control, int X, int Y)
{
    RECT r;
    GetWindowRect(Control->Handle(), &r);
    const uint32_t p = wintest::ScreenPixel(r.left + X, r.top + Y);
    // ScreenPixel's value is unpacked with red in bits 16 to 23 and repacked as COLORREF; e.g.
    // 0x112233 becomes RGB(0x11, 0x22, 0x33).
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

wintest::TShot PrintOf(TWinControl *Control, COLORREF Background)
{
    wintest::TDib dib(Control->Width(), Control->Height());
    HBRUSH b = CreateSolidBrush(Background);
    RECT all{0, 0, dib.Width, dib.Height};
    // The background is filled first, so anything WM_PRINT leaves unpainted shows Background.
    FillRect(dib.DC, &all, b);
    DeleteObject(b);
    SendMessageW(Control->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dib.DC), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    return dib.Shot();
}

// Two pixels in from the bottom-right corner of the primary screen, so no hover state starts from
// the real cursor.
void ParkCursor() { SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2); }

} // namespace se
