// Shared pieces of the dialog tests: a throwaway program folder (the build's default skin with its
// About picture, a language file), the settings object, the shell and help seams, and a driver
// that sends input to a modal dialog from a second thread while the dialog's loop runs here.
#pragma once
#include "Forms.h"
#include "TestFiles.h"
#include "WinTest.h"
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dlg {

constexpr const wchar_t *kBrandPage = L"https://paperlark.example/home";
constexpr const wchar_t *kCopyrightPattern = L"Copyright (c) 2026 %s. All rights reserved.";

// The program folder of the tests: Skin\Default (the build's default skin) and
// Languages\Languages.xml with "English" (has "sCopyright") and "Bare" (has no strings).
const std::wstring &ProgramFolderPath();

// Once per run: program folder, language "English", the settings object (ProductID 417), the
// default skin, skin animations off; per test: the seams recorded.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // Sets the edition: product number, its company word and the home page.
    static void SetProduct(int ProductID);

    struct TLaunch {
        std::wstring File, Parameters;
    };
    static std::vector<TLaunch> &Launches();
    static std::vector<std::wstring> &HelpTopics();
};

// Top-level windows of the calling process's main thread with that window class (visible or not).
std::vector<HWND> ThreadWindows(DWORD ThreadId, const wchar_t *ClassName);
// The first child window of that class (and text, when given), depth first.
HWND FindChild(HWND Parent, const wchar_t *ClassName, const wchar_t *Text = nullptr);
// Forms of a class on the screen's list.
template <class T>
std::vector<T *> FormsOf()
{
    std::vector<T *> out;
    for (int i = 0; i < Screen->CustomFormCount(); ++i)
        if (auto *f = dynamic_cast<T *>(Screen->CustomForms(i))) out.push_back(f);
    return out;
}

// Drives a modal dialog from a helper thread. Script runs there; it waits (bounded, polling window
// state) for the dialog window, then sends input with the helpers below. Every failure is noted
// and reported by Join on the test's thread.
class TModalDriver {
public:
    // MustShow false: a dialog that never shows (within one second) is no failure; Shown tells.
    TModalDriver(const wchar_t *DialogClass, std::function<void(TModalDriver &)> Script, bool MustShow = true);
    ~TModalDriver();
    // Ends the thread and reports what went wrong.
    void Join();

    // ---- for the script (helper thread) ----
    HWND Dialog = nullptr;
    std::atomic<bool> Shown{false};
    // Polls Done every 10 ms until it holds or TimeoutMs passed; notes What on timeout.
    bool Until(const std::function<bool()> &Done, const char *What, unsigned TimeoutMs = 3000);
    void Fail(const std::string &What);
    void Keys(std::initializer_list<WORD> Vks);   // each pressed and released
    void MoveTo(int X, int Y);                     // absolute screen point, by SendInput
    void ClickAt(int X, int Y);
    void ClickWindow(HWND Wnd);                    // its centre
    // The focused window of the main thread.
    HWND Focus() const;
    std::wstring Text(HWND Wnd) const;
    // Runs Proc on the test's thread (inside the modal loop) and waits for it.
    void OnMain(std::function<void()> Proc);
    // Waits until the dialog and its children have nothing left to paint, then takes a picture
    // of the dialog window as the screen shows it.
    wintest::TShot ShotOfDialog();

private:
    std::thread FThread;
    DWORD FMainThread;
    std::mutex FLock;
    std::vector<std::string> FFailures;
    std::atomic<bool> FDone{false};
};

// The window and its children have no pending paint.
bool NothingToPaint(HWND Wnd);
// Pixels of a window as the screen shows it (its whole window rectangle).
wintest::TShot ShotOfWindow(HWND Wnd);

// Leftmost and rightmost columns of Shot inside Area whose colour is away from Background
// (0x00RRGGBB) by more than 24 in a channel; both -1 when there is none.
struct TInk {
    int Left = -1, Right = -1;
    int Width() const { return Right < 0 ? 0 : Right - Left + 1; }
};
TInk InkSpan(const wintest::TShot &Shot, const TRect &Area, uint32_t Background);
// The same for Text drawn alone with Font, Color over Background, where nothing clips it: the
// width of the text shown whole.
TInk UnclippedInk(HFONT Font, const String &Text, uint32_t Color, uint32_t Background);

} // namespace dlg
