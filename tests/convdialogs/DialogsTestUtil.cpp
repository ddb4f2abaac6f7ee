/*
 * Test support for the dialog tests. It builds a temporary program folder with one skin picture
 * and a language file, and starts the program's units once per run. It resets the settings and
 * replaces the shell and help calls with recorders before each test. TModalDriver runs a script on
 * a helper thread that waits for a visible dialog of a given class on the test thread, sends it
 * real keyboard and mouse input, and stores failures under a mutex. Join reports those failures on
 * the test thread.
 */
#include "DialogsTestUtil.h"
#include <algorithm>
#include "AppCore.h"
#include "MultLanguage.h"
#include "PdfUtils.h"
#include "ProductConfig.h"
#include "SkinAnimators.h"
#include "SkinEngine.h"
#include "Threads.h"
#include "UnitInit.h"
#include "WideFileUtils.h"

namespace dlg {

namespace {

const char *const kLanguages = R"(<?xml version="1.0" encoding="UTF-8"?>
<LanguageResource>
  <English LangName="English" Id="ENU">
    <Strings>
      <sCopyright>Copyright (c) 2026 %s. All rights reserved.</sCopyright>
      <sBadPattern>Copyright %d</sBadPattern>
    </Strings>
  </English>
  <Bare LangName="Bare" Id="BAR">
    <Strings><sOther>x</sOther></Strings>
  </Bare>
</LanguageResource>
)";

// Prefixes "Z:" to PL_SKIN_DIR, turns slashes into backslashes and widens each byte on its own,
// then adds a trailing backslash: "/src/skin" gives "Z:\src\skin\".
std::wstring BuildSkinFolder()
{
    std::wstring p = L"Z:";
    for (const char *c = PL_SKIN_DIR; *c; ++c) p += *c == '/' ? L'\\' : (wchar_t)(unsigned char)*c;
    return p + L"\\";
}

// Replaces the help call: it records the requested file, with null recorded as an empty string,
// and returns no window.
HWND WINAPI RecordHelp(HWND, LPCWSTR File, UINT, DWORD_PTR)
{
    DialogTest::HelpTopics().push_back(File ? File : L"");
    return nullptr;
}

} // namespace

const std::wstring &ProgramFolderPath()
{
    // Removed when the program ends, after the units wrote their settings back into it.
    static TTempDir dir;
    // The function-local static runs the lambda once, on the first call, however many callers
    // there are. The return values of the directory and copy calls go unchecked, and the copy
    // overwrites an existing file.
    static const bool filled = [] {
        CreateDirectoryW(dir.File(L"Skin").c_str(), nullptr);
        CreateDirectoryW(dir.File(L"Skin\\Default").c_str(), nullptr);
        CopyFileW((BuildSkinFolder() + L"About.png").c_str(), dir.File(L"Skin\\Default\\About.png").c_str(), FALSE);
        CreateDirectoryW(dir.File(L"Languages").c_str(), nullptr);
        dir.Write(L"Languages\\Languages.xml", kLanguages);
        return true;
    }();
    (void)filled;
    return dir.Path;
}

// Shared by every test through one function-local vector; DialogTest::SetUp empties it before each
// test.
std::vector<DialogTest::TLaunch> &DialogTest::Launches()
{
    static std::vector<TLaunch> v;
    return v;
}

std::vector<std::wstring> &DialogTest::HelpTopics()
{
    static std::vector<std::wstring> v;
    return v;
}

// The units start as in the program (GDI+, the skin engine, the language unit, the settings); then
// the program folder becomes the throwaway one with its own settings file.
class TUnitsEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // InitializeUnits runs first, so ProgramFolder, the language unit and ProductConfig all
        // exist before they are replaced below.
        InitializeUnits();
        SetSkinAnimationsEnabled(false);
        ProgramFolder = ProgramFolderPath();
        // Drops the language document loaded so far; SetCurLanguage then runs after ProgramFolder
        // has moved to the temporary folder that holds Languages\Languages.xml.
        FreeLanguageDoc();
        SetCurLanguage(L"English");
        delete ProductConfig;
        // The old settings object is deleted before a new one is created, so only one exists, and
        // it reads and writes Config.ini in the temporary folder.
        ProductConfig = new TProductConfig(ProgramFolder + L"Config.ini");
        SkinEngine->SetSkinFolder(BuildSkinFolder());
    }
    void TearDown() override
    {
        // Animations stop before the units are finalized.
        StopSkinAnimation();
        FinalizeUnits();
    }
};

// Registered during static initialization; gtest takes ownership of the environment and calls
// SetUp before the first test.
testing::Environment *const gUnits = testing::AddGlobalTestEnvironment(new TUnitsEnvironment);

void DialogTest::SetUp()
{
    SetCurLanguage(L"English");
    SetProduct(417);
    ProductConfig->ShowPasswordBalloon = true;
    Launches().clear();
    HelpTopics().clear();
    // Both seams record into the static vectors. Returning 42 makes the launch look successful,
    // since ShellExecute reports success with values above 32.
    HtmlHelpProc = &RecordHelp;
    ShellExecuteHook = [](HWND, const wchar_t *, const wchar_t *File, const wchar_t *Parameters, const wchar_t *,
                          int) {
        Launches().push_back({File ? File : L"", Parameters ? Parameters : L""});
        return 42;
    };
}

void DialogTest::TearDown()
{
    // Pending messages are handled while ShellExecuteHook is still the recorder; only after that
    // is the hook cleared.
    wintest::Pump();
    ShellExecuteHook = nullptr;
}

void DialogTest::SetProduct(int ProductID)
{
    ProductConfig->ProductID = ProductID;
    ProductConfig->CompanyWord = CompanyWordOf(ProductID);
    ProductConfig->BrandPage = kBrandPage;
}

// ---- Windows --------------------------------------------------------------------------------------

namespace {

struct TFindWindows {
    const wchar_t *Class;
    std::vector<HWND> Found;
};

// Class names are compared without regard to case, and any name longer than 127 characters is
// truncated. Returning TRUE keeps the enumeration going, so every match is collected.
BOOL CALLBACK CollectOfClass(HWND w, LPARAM p)
{
    auto *f = reinterpret_cast<TFindWindows *>(p);
    wchar_t name[128] = {};
    GetClassNameW(w, name, 128);
    if (lstrcmpiW(name, f->Class) == 0) f->Found.push_back(w);
    return TRUE;
}

struct TFindChild {
    const wchar_t *Class, *Text;
    HWND Found = nullptr;
};

// Returning FALSE stops EnumChildWindows at the first match. The text must match exactly and with
// case, within 255 characters.
BOOL CALLBACK FirstOfClass(HWND w, LPARAM p)
{
    auto *f = reinterpret_cast<TFindChild *>(p);
    wchar_t name[128] = {}, text[256] = {};
    GetClassNameW(w, name, 128);
    if (lstrcmpiW(name, f->Class) != 0) return TRUE;
    if (f->Text) {
        GetWindowTextW(w, text, 256);
        if (lstrcmpW(text, f->Text) != 0) return TRUE;
    }
    f->Found = w;
    return FALSE;
}

// Clears the flag when this child has a pending update region and keeps enumerating; the flag is
// never set back to true.
BOOL CALLBACK NoteUpdate(HWND w, LPARAM p)
{
    if (GetUpdateRect(w, nullptr, FALSE)) *reinterpret_cast<bool *>(p) = false;
    return TRUE;
}

} // namespace

std::vector<HWND> ThreadWindows(DWORD ThreadId, const wchar_t *ClassName)
{
    TFindWindows find{ClassName, {}};
    EnumThreadWindows(ThreadId, &CollectOfClass, LPARAM(&find));
    return find.Found;
}

HWND FindChild(HWND Parent, const wchar_t *ClassName, const wchar_t *Text)
{
    TFindChild find{ClassName, Text};
    EnumChildWindows(Parent, &FirstOfClass, LPARAM(&find));
    return find.Found;
}

// Captures the screen pixels, so anything that covers the window appears in the shot.
wintest::TShot ShotOfWindow(HWND Wnd)
{
    RECT r{};
    GetWindowRect(Wnd, &r);
    return wintest::CaptureScreen(TRect(r.left, r.top, r.right, r.bottom));
}

TInk InkSpan(const wintest::TShot &Shot, const TRect &Area, uint32_t Background)
{
    TInk ink;
    // The area is clipped to the shot: an Area.Left of -5 starts at column 0. A column counts when
    // its colour differs from Background by more than 24, per ColorDistance.
    for (int y = std::max(0, int(Area.Top)); y < std::min(Shot.Height, int(Area.Bottom)); ++y)
        for (int x = std::max(0, int(Area.Left)); x < std::min(Shot.Width, int(Area.Right)); ++x)
            if (wintest::ColorDistance(Shot.At(x, y), Background) > 24) {
                // Right starts at -1, so the first inked column sets both ends.
                if (ink.Left < 0 || x < ink.Left) ink.Left = x;
                if (x > ink.Right) ink.Right = x;
            }
    return ink;
}

TInk UnclippedInk(HFONT Font, const String &Text, uint32_t Color, uint32_t Background)
{
    wintest::TDib dib(1200, 80);
    // Background is 0x00RRGGBB and COLORREF stores its bytes the other way round, so the channels
    // are unpacked: 0x336699 becomes RGB(0x33, 0x66, 0x99).
    const COLORREF back = RGB((Background >> 16) & 0xFF, (Background >> 8) & 0xFF, Background & 0xFF);
    HBRUSH brush = CreateSolidBrush(back);
    RECT all{0, 0, dib.Width, dib.Height};
    FillRect(dib.DC, &all, brush);
    DeleteObject(brush);
    HGDIOBJ old = SelectObject(dib.DC, Font);
    SetTextColor(dib.DC, RGB((Color >> 16) & 0xFF, (Color >> 8) & 0xFF, Color & 0xFF));
    SetBkMode(dib.DC, TRANSPARENT);
    // Drawing starts 8 pixels in, so the first glyph's overhang is not cut off by the bitmap edge.
    // Text wider than about 1190 pixels would still be clipped.
    RECT r{8, 0, dib.Width, dib.Height};
    DrawTextW(dib.DC, Text.c_str(), int(Text.size()), &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dib.DC, old);
    // The previous font is selected back before the picture is taken.
    const wintest::TShot shot = dib.Shot();
    return InkSpan(shot, TRect(0, 0, shot.Width, shot.Height), Background);
}

// ---- Modal driver ---------------------------------------------------------------------------------

TModalDriver::TModalDriver(const wchar_t *DialogClass, std::function<void(TModalDriver &)> Script, bool MustShow)
    : FMainThread(GetCurrentThreadId())
{
    // The class name is copied, because the thread outlives the caller's pointer.
    std::wstring cls = DialogClass;
    FThread = std::thread([this, cls, Script, MustShow] {
        // The destructor sets FDone on every way out of the thread: the timeout return, the end of
        // Script, or an exception. Join waits for that flag.
        struct TDoneMark {
            std::atomic<bool> &Done;
            ~TDoneMark() { Done = true; }
        } mark{FDone};
        const ULONGLONG end = GetTickCount64() + (MustShow ? 3000 : 1000);
        // If several visible windows match, the last one in the list wins. Polling happens every
        // 10 ms, for 3 s when the dialog must show and 1 s when it need not.
        while (!Dialog && GetTickCount64() <= end) {
            for (HWND w : ThreadWindows(FMainThread, cls.c_str()))
                if (IsWindowVisible(w)) Dialog = w;
            if (!Dialog) Sleep(10);
        }
        if (!Dialog) {
            if (MustShow) Fail("timed out waiting until the dialog shows");
            return;
        }
        Shown = true;
        Script(*this);
    });
}

TModalDriver::~TModalDriver()
{
    // Joins here as well, in case Join was never called.
    if (FThread.joinable()) FThread.join();
}

void TModalDriver::Join()
{
    // The script may still be asking the windows here something: keep servicing messages sent
    // from the helper thread until it ends.
    wintest::WaitFor([&] { return FDone.load(); }, 15000);
    // If the 15 s wait ran out, this join still blocks until the script ends.
    if (FThread.joinable()) FThread.join();
    std::lock_guard<std::mutex> g(FLock);
    // Failures are reported on the test thread, where gtest's current test is known.
    for (const std::string &f : FFailures) ADD_FAILURE() << f;
    FFailures.clear();
}

bool TModalDriver::Until(const std::function<bool()> &Done, const char *What, unsigned TimeoutMs)
{
    const ULONGLONG end = GetTickCount64() + TimeoutMs;
    for (;;) {
        // Done is checked before the deadline, so it runs at least once even with a zero timeout.
        if (Done()) return true;
        if (GetTickCount64() > end) break;
        Sleep(10);
    }
    Fail(std::string("timed out waiting until ") + What);
    return false;
}

void TModalDriver::Fail(const std::string &What)
{
    // Scripts call this from the helper thread while Join reads the list; the mutex guards both
    // sides.
    std::lock_guard<std::mutex> g(FLock);
    FFailures.push_back(What);
}

void TModalDriver::Keys(std::initializer_list<WORD> Vks)
{
    for (WORD vk : Vks) {
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        // No Shift is sent, so 'A' types a lowercase "a" in an edit.
        in[0].ki.wVk = in[1].ki.wVk = vk;
        in[1].ki.dwFlags = KEYEVENTF_KEYUP;
        if (SendInput(2, in, sizeof(INPUT)) != 2) Fail("SendInput (keys) was refused");
        Sleep(20);
    }
}

void TModalDriver::MoveTo(int X, int Y)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    // Absolute coordinates run 0..65535 over the primary screen (as the harness's TInput sends them).
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    // Maps pixels to the 0..65536 range with rounding. 64-bit maths avoids overflow when X * 65536
    // exceeds the int range. For a width of 1920 and X of 960, the result is (62914560 + 960) /
    // 1920 = 32768.
    in.mi.dx = LONG((X * 65536LL + w / 2) / w);
    in.mi.dy = LONG((Y * 65536LL + h / 2) / h);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    if (SendInput(1, &in, sizeof(INPUT)) != 1) Fail("SendInput (move) was refused");
    Sleep(30);
}

void TModalDriver::ClickAt(int X, int Y)
{
    MoveTo(X, Y);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    // Button events without coordinates land where MoveTo just put the pointer.
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    if (SendInput(2, in, sizeof(INPUT)) != 2) Fail("SendInput (click) was refused");
}

void TModalDriver::ClickWindow(HWND Wnd)
{
    RECT r{};
    GetWindowRect(Wnd, &r);
    ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

HWND TModalDriver::Focus() const
{
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    // The focus belongs to another thread, so it is read through GetGUIThreadInfo; failure gives
    // nullptr.
    return GetGUIThreadInfo(FMainThread, &info) ? info.hwndFocus : nullptr;
}

std::wstring TModalDriver::Text(HWND Wnd) const
{
    wchar_t buf[256] = {};
    // At most 255 characters. When the window belongs to the main thread, this blocks until that
    // thread handles the request.
    GetWindowTextW(Wnd, buf, 256);
    return buf;
}

void TModalDriver::OnMain(std::function<void()> Proc) { TThread::Synchronize(nullptr, std::move(Proc)); }

bool NothingToPaint(HWND Wnd)
{
    // The window's own update region is checked first; the children are checked only when it has
    // none.
    if (GetUpdateRect(Wnd, nullptr, FALSE)) return false;
    bool clean = true;
    EnumChildWindows(Wnd, &NoteUpdate, LPARAM(&clean));
    return clean;
}

wintest::TShot TModalDriver::ShotOfDialog()
{
    // If painting does not end within the default 3 s, a failure is noted and the shot is taken
    // anyway.
    Until([&] { return NothingToPaint(Dialog); }, "the dialog is painted");
    // A last message round trip: whatever painting was under way has ended.
    SendMessageW(Dialog, WM_NULL, 0, 0);
    return ShotOfWindow(Dialog);
}

} // namespace dlg
