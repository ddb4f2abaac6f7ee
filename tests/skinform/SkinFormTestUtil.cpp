/*
 * Sets up the shared fixture for the skinned-form tests. A global gtest environment starts the
 * units before the first test and finalises them after the last, with skin animations off. A skin
 * folder is written once into a temporary directory, and every test points the global SkinEngine
 * at it by calling UseFixtureSkin before making forms. A panel and form subclass count paints and
 * record skin-change messages. Screen helpers turn window-relative points into screen pixels as
 * COLORREF values, and small objects swap the animation, DWM composition and tick-count hooks for
 * their lifetime, restoring them afterwards.
 */
#include "SkinFormTestUtil.h"
#include "Seams.h"
#include "UnitInit.h"

namespace sf {

namespace {

// GDI+, the global skin engine and the hint window class start with the units, as in the
// programs; fades and strip animations are off so that the screen shows final looks.
class TUnitsEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // The units are initialised first, since UseSkinFolder later requires SkinEngine to exist.
        InitializeUnits();
        SetSkinAnimationsEnabled(false);
        // Nothing animates unless a test asks for it (Wine's AnimateWindow is only ShowWindow).
        AnimateWindowHook = [](HWND, DWORD, DWORD) { return TRUE; };
    }
    void TearDown() override
    {
        // Any running animation is stopped before the units it uses are finalised.
        StopSkinAnimation();
        FinalizeUnits();
    }
};

// gtest takes ownership of the environment and calls SetUp before the first test.
testing::Environment *const gUnits = testing::AddGlobalTestEnvironment(new TUnitsEnvironment);

TTempDir &FixtureDir()
{
    // This is a function-local static, so one folder serves the whole run.
    static TTempDir dir;
    return dir;
}

void AddButtons(TFixtureSkin::Item &item)
{
    // Each button is 20x20 with colours in the order Normal, Hot, Pressed, Disabled. The X values
    // 6, 30 and 54 leave 4-pixel gaps between the buttons.
    auto button = [&](int id, int x, const TButtonLook &c) {
        item.AddPart(id)
            .Size(20, 20)
            .Colors({TFixtureSkin::TColorRef(c.Normal), TFixtureSkin::TColorRef(c.Hot),
                     TFixtureSkin::TColorRef(c.Pressed), TFixtureSkin::TColorRef(c.Disabled)})
            .Attr(L"RelPos=\"1\" X=\"" + std::to_wstring(x) + L"\" Y=\"4\" Width=\"20\" Height=\"20\"");
    };
    item.AddPart(2).Size(16, 16).Colors({TFixtureSkin::TColorRef(kIcon)}).Attr(L"RelPos=\"0\" X=\"6\" Y=\"6\" Width=\"16\" Height=\"16\"");
    // Restore and maximize share X=30, because only one of them is visible at a time.
    button(3, 30, kRestore);
    button(4, 54, kMin);
    button(5, 30, kMax);
    button(6, 6, kClose);
}

void AddCaption(TFixtureSkin::Item &item)
{
    // Both states share the same background. Their font colours, silver and then white, follow the
    // frame's inactive-then-active colour order.
    item.AddPart(1)
        .Size(8, 8)
        .AddState(0x00404040)
        .StateChild(L"<Font Color=\"clSilver\" Style=\"bold\"/><Alignment>0</Alignment>")
        .AddState(0x00404040)
        .StateChild(L"<Font Color=\"clWhite\" Style=\"bold\"/><Alignment>0</Alignment>")
        .Attr(L"RelPos=\"5\" X=\"28\" X2=\"60\" Y=\"4\" Height=\"20\"");
}

void WriteFixture(const std::wstring &Folder)
{
    TFixtureSkin skin(Folder);
    using C = TFixtureSkin::TColorRef;
    // These margins are the frame widths, so the client area is the window minus 4, 28, 4 and 4.
    const std::wstring margins = L"<Margins Left=\"4\" Top=\"28\" Right=\"4\" Bottom=\"4\"/>";
    {
        auto &item = skin.AddItem(L"SkinForm", L"SkinForm");
        item.AddPart(0).Size(40, 40).Colors({C(kInactive), C(kActive)}).Child(margins);
        AddCaption(item);
        AddButtons(item);
        // Named parts: applied to a child control of that name when stateless.
        item.AddPart(7).Attr(L"Name=\"pnlBody\" Height=\"50\"").Child(L"<Font Color=\"clRed\"/>");
        // Part 8's colour gives it a state, so its Height is not applied. Part 9 names a component
        // that is not a control.
        item.AddPart(8).Size(4, 4).Colors({C(0x00FF00FF)}).Attr(L"Name=\"pnlStates\" Height=\"77\"");
        item.AddPart(9).Attr(L"Name=\"cmpData\" Height=\"33\"");
    }
    {
        auto &item = skin.AddItem(L"frmSecond", L"frmSecond");
        item.AddPart(0).Size(40, 40).Colors({C(kSecondInactive), C(kSecondActive)}).Child(margins);
        AddCaption(item);
        AddButtons(item);
    }
    // Frames 10 pixels wider on every side; the second keeps the window size.
    const std::wstring wide = L"<Margins Left=\"14\" Top=\"38\" Right=\"14\" Bottom=\"14\"/>";
    for (const wchar_t *name : {L"WideForm", L"WideFormW"}) {
        auto &item = skin.AddItem(name, name);
        auto &frame = item.AddPart(0).Size(40, 40).Colors({C(kSecondInactive), C(kSecondActive)}).Child(wide);
        if (std::wstring(name) == L"WideFormW") frame.Attr(L"KeepingSize=\"Window\"");
        AddCaption(item);
        AddButtons(item);
    }
    {
        // Part 0 without states: the item cannot skin a form.
        auto &item = skin.AddItem(L"Stateless", L"Stateless");
        // Part 0 gets no size and no colours, hence no states.
        item.AddPart(0).Attr(L"Visible=\"True\"").Child(margins);
        AddButtons(item);
    }
    {
        auto &item = skin.AddItem(L"Elliptic", L"Elliptic");
        item.AddPart(0).Size(40, 40).Colors({C(kInactive), C(kActive)}).Child(margins + L"<Shape type=\"ellipse\"/>");
        AddCaption(item);
        AddButtons(item);
    }
    // Write must come after every item has been added.
    skin.Write();
}

} // namespace

void UseSkinFolder(const std::wstring &Folder)
{
    ASSERT_NE(SkinEngine, nullptr);
    SkinEngine->SetSkinFolder(Folder);
}

void UseFixtureSkin()
{
    // The folder is written only once per process, but the engine is re-pointed on every call.
    static bool written = false;
    if (!written) {
        WriteFixture(FixtureDir().Path);
        written = true;
    }
    UseSkinFolder(FixtureDir().Path);
}

std::wstring DefaultSkinFolder()
{
    // Z: is Wine's drive for the Unix root. Each byte of PL_SKIN_DIR is widened, and each slash is
    // turned into a backslash.
    std::wstring p = L"Z:";
    for (const char *c = PL_SKIN_DIR; *c; ++c) p += *c == '/' ? L'\\' : (wchar_t)(unsigned char)*c;
    return p + L"\\";
}

// ---- Controls -----------------------------------------------------------------------------------------

TSolidPanel::TSolidPanel(TComponent *AOwner) : TCustomControl(AOwner)
{
    // csAcceptsControls lets another panel be parented to this one, as pnlInner is.
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls, csOpaque});
}

void TSolidPanel::Paint()
{
    // Tests compare this counter to show that frame repaints did not repaint the child.
    ++Paints;
    HBRUSH b = CreateSolidBrush(Fill);
    RECT r = ClientRect();
    FillRect(Canvas()->Handle(), &r, b);
    DeleteObject(b);
}

void TSolidPanel::Dispatch(TMessage &Message)
{
    // The entry is made before the base handler runs, which records a parent ahead of anything
    // that handler reaches; this is the parent-first order the reload test checks.
    if (Message.Msg == CM_SKINCHANGED && SkinLog) SkinLog->push_back(this);
    TCustomControl::Dispatch(Message);
}

void TTestForm::Dispatch(TMessage &Message)
{
    if (Message.Msg == CM_SKINCHANGED && SkinLog) SkinLog->push_back(this);
    TSkinForm::Dispatch(Message);
}

// ---- Screen -------------------------------------------------------------------------------------------

TRect WindowRectOf(HWND Wnd)
{
    RECT r{};
    GetWindowRect(Wnd, &r);
    return TRect(r);
}

TPoint ClientOffset(HWND Wnd)
{
    POINT p{0, 0};
    ClientToScreen(Wnd, &p);
    const TRect w = WindowRectOf(Wnd);
    // Subtracting the window origin from the client origin's screen position gives the frame's
    // left and top widths.
    return TPoint(p.x - w.Left, p.y - w.Top);
}

TPoint AtWindow(HWND Wnd, int X, int Y)
{
    const TRect w = WindowRectOf(Wnd);
    return TPoint(w.Left + X, w.Top + Y);
}

COLORREF WindowPixel(HWND Wnd, int X, int Y)
{
    const TPoint p = AtWindow(Wnd, X, Y);
    const uint32_t rgb = wintest::ScreenPixel(p.X, p.Y);
    // The screen pixel is 0xRRGGBB, while COLORREF is 0x00BBGGRR. For example, 0x00FF0000 (red)
    // becomes RGB(255,0,0), which is 0x000000FF.
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

bool WaitForPixel(HWND Wnd, int X, int Y, COLORREF Color, unsigned TimeoutMs)
{
    return wintest::WaitFor([&] { return WindowPixel(Wnd, X, Y) == Color; }, TimeoutMs);
}

void ShowActive(TCustomForm *Form)
{
    Form->Show();
    HWND h = Form->Handle();
    // The helper waits until the window is active and visible. UpdateWindow between two pumps then
    // flushes any pending paint, so that pixels are read from the final image.
    SetForegroundWindow(h);
    SetActiveWindow(h);
    wintest::WaitFor([&] { return GetActiveWindow() == h && IsWindowVisible(h); });
    wintest::Pump();
    UpdateWindow(h);
    wintest::Pump();
}

wintest::TShot ShotOf(HWND Wnd) { return wintest::CaptureScreen(WindowRectOf(Wnd)); }

void SavePng(const String &Name, const wintest::TShot &Shot) { EXPECT_TRUE(wintest::WritePng(Name, Shot)) << Name; }

// ---- Seams --------------------------------------------------------------------------------------------

TAnimationSeams::TAnimationSeams(bool Record, bool Composition)
    : FOldAnimate(AnimateWindowHook), FOldDwm(DwmCompositionHook)
{
    // When recording, calls are stored and no animation runs; otherwise the real AnimateWindow is
    // called.
    if (Record)
        AnimateWindowHook = [this](HWND w, DWORD t, DWORD f) {
            Calls.push_back({w, t, f});
            return TRUE;
        };
    else
        AnimateWindowHook = [](HWND w, DWORD t, DWORD f) { return AnimateWindow(w, t, f); };
    DwmCompositionHook = [Composition] { return Composition; };
}

TAnimationSeams::~TAnimationSeams()
{
    // The earlier hooks are restored, so seams can nest.
    AnimateWindowHook = FOldAnimate;
    DwmCompositionHook = FOldDwm;
}

// The clock starts at 100000 and is shared by every TFakeClock instance.
std::atomic<DWORD> TFakeClock::Now{100000};

TFakeClock::TFakeClock() : FOld(TickCountHook)
{
    // The hook reads the atomic on every call, so changes to Now take effect at once.
    TickCountHook = [] { return Now.load(); };
}

TFakeClock::~TFakeClock() { TickCountHook = FOld; }

} // namespace sf
