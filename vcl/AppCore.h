// The application object: hidden application window, message loop with the keyboard routing of
// the controls, exception handling, main form, hints.
#pragma once
#include <windows.h>
#include "Components.h"
#include "Events.h"
#include "Graphics.h"
#include "Messages.h"
#include <atomic>
#include <functional>
#include <vector>


class TControl;
class TCustomForm;
class TIcon;
class THintWindow;
struct THintInfo;

// How a form finds the window that owns it (forms, the application).
VCL_ENUM(TPopupMode, pmNone, pmAuto, pmExplicit)

// A hook on the application window's messages: returns true when it handled the message.
using TWindowHook = TMethod<bool(TMessage &Message)>;
using TExceptionEvent = TMethod<void(TObject *Sender, Exception &E)>;
using TMessageEvent = TMethod<void(MSG &Msg, bool &Handled)>;
using TIdleEvent = TMethod<void(TObject *Sender, bool &Done)>;
using TShowHintEvent = TMethod<void(String &HintStr, bool &CanShow, THintInfo &HintInfo)>;

// Every message box goes through this one replaceable function (tests replace it so that
// nothing ever blocks). Returns the button id as the system's MessageBox does.
using TMessageBoxFunc = std::function<int(HWND Owner, const String &Text, const String &Caption, unsigned Flags)>;
extern TMessageBoxFunc MessageBoxHook;
int ShowMessageBoxVia(HWND Owner, const String &Text, const String &Caption, unsigned Flags);

// Set to the application's HandleException: lower layers call it inside exception handlers.
extern TNotifyEvent ApplicationHandleException;

class TApplication : public TComponent {
    VCL_CLASS(TApplication, TComponent)
public:
    explicit TApplication(TComponent *AOwner = nullptr);
    ~TApplication() override;

    // The hidden application window ("TApplication" class, top level, never shown), made on first
    // use on the main thread (other threads get nullptr until then). Posted messages to it run the
    // hooks; WM_NULL runs pending synchronised calls.
    HWND Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }
    void DestroyHandle();
    void Initialize() { Handle(); }

    // Dispatches every queued message, then runs pending synchronised calls. WM_QUIT sets Terminated.
    void ProcessMessages();
    // Dispatches one message, or waits for input or a synchronised call when there is none.
    void HandleMessage();
    // Shows the main form (when there is one and ShowMainForm), then runs the message loop until
    // Terminated; exceptions go to HandleException.
    void Run();
    // Ends the message loop (posts WM_QUIT to the main thread).
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Lets the loop run again after it ended (tests, and hosts that run it more than once).
    void ResetTerminated() { FTerminated = false; }
    bool Running() const { return FRunning; }

    String Title() const { return FTitle; }
    void SetTitle(const String &Value);
    String ExeName() const;

    // Call inside a catch block: EAbort is ignored; OnException when assigned, else the exception is
    // logged (LogExceptionHook) and shown (ShowException).
    void HandleException(TObject *Sender);
    // Message box with the exception's text (a period added), titled with Title.
    void ShowException(Exception &E);
    // Message box owned by the application window, through MessageBoxHook.
    int MessageBox(const String &Text, const String &Caption, unsigned Flags = MB_OK);

    void HookMainWindow(const TWindowHook &Hook);
    void UnhookMainWindow(const TWindowHook &Hook);

    // ---- Forms ----
    // The first form made by CreateForm; closing it ends the application.
    TCustomForm *MainForm() const { return FMainForm; }
    void SetMainForm(TCustomForm *Value);
    // Makes a form owned by the application (Create<T>, designed data read); the first becomes the
    // main form (defined in Forms.h).
    template <class T> void CreateForm(T *&Reference);
    bool ShowMainForm() const { return FShowMainForm; }
    void SetShowMainForm(bool Value) { FShowMainForm = Value; }
    // The main form owns its task-bar button (else the application window does).
    bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
    void SetMainFormOnTaskBar(bool Value) { FMainFormOnTaskBar = Value; }
    TPopupMode ModalPopupMode() const { return FModalPopupMode; }
    void SetModalPopupMode(TPopupMode Value) { FModalPopupMode = Value; }
    TIcon *Icon();
    bool Active() const { return FActive; }
    // The main form's window, or the application window.
    HWND MainFormHandle();
    // The active form's window (pop-ups of pmAuto belong to it).
    HWND ActiveFormHandle();
    void BringToFront();
    void Minimize();
    void Restore();
    // Called while a control is freed: drops the hint and mouse state that names it.
    void ControlDestroyed(TControl *Control);
    void FormDestroyed(TCustomForm *Form);

    // ---- Hints ----
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    int HintPause() const { return FHintPause; }
    void SetHintPause(int Value) { FHintPause = Value; }
    int HintShortPause() const { return FHintShortPause; }
    void SetHintShortPause(int Value) { FHintShortPause = Value; }
    int HintHidePause() const { return FHintHidePause; }
    void SetHintHidePause(int Value) { FHintHidePause = Value; }
    TColor HintColor() const { return FHintColor; }
    void SetHintColor(TColor Value) { FHintColor = Value; }
    // The long hint of the control under the mouse (OnHint when it changes).
    String Hint() const { return FHint; }
    void SetHint(const String &Value);
    // Every mouse move over a control: starts the hint pause for a new control with a hint.
    void HintMouseMessage(TControl *Control, TMessage &Message);
    // Shows the hint of the hint control when the mouse is still over it: CM_HINTSHOW, OnShowHint,
    // then the hint window below the cursor.
    void ActivateHint(const TPoint &CursorPos);
    // Hides the hint and forgets the hint control.
    void CancelHint();
    void HideHint();
    THintWindow *HintWindow() const { return FHintWindow; }
    TControl *HintControl() const { return FHintControl; }

    TNotifyEvent OnHint;
    TShowHintEvent OnShowHint;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;

    // Modal loops (forms, message boxes, drags) bracket themselves with these.
    void ModalStarted();
    void ModalFinished();
    int ModalLevel() const { return FModalLevel; }

    TExceptionEvent OnException;
    TMessageEvent OnMessage;
    TIdleEvent OnIdle;
    TNotifyEvent OnModalBegin;
    TNotifyEvent OnModalEnd;

protected:
    virtual void WndProc(TMessage &Message);
    void Notification(TComponent *AComponent, TOperation Operation) override;
    // One message: false when the queue was empty.
    bool ProcessMessage(MSG &Msg);
    void Idle();
    // A key message goes first to its control as CN_BASE + message; true when it took it.
    bool IsKeyMsg(MSG &Msg);
    // Key and click messages hide a shown hint (always false: the message goes on).
    bool IsHintMsg(MSG &Msg);
public:
    // The loop's idle step for the mouse: CM_MOUSEENTER/LEAVE for the control under the cursor,
    // cancels the hint when it is over none, keeps Hint current. (Loops that pump with
    // ProcessMessages, such as tests, call it themselves.)
    void DoMouseIdle();

protected:

private:
    static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void WakeMainThread(TObject *Sender);
    void DoHandleException(TObject *Sender) { HandleException(Sender); }

    void RunMainForm();
    void StartHintTimer(int Value, bool ShowTimer);
    void StopHintTimer();
    void HintTimerExpired();
    void ValidateHintWindow(TClass HintClass);

    std::atomic<HWND> FHandle{nullptr};   // read by workers waking the main thread
    String FTitle;
    TCustomForm *FMainForm = nullptr;
    TIcon *FIcon = nullptr;
    THintWindow *FHintWindow = nullptr;
    TControl *FHintControl = nullptr;
    TRect FHintCursorRect;
    String FHint;
    TPopupMode FModalPopupMode = pmNone;
    TColor FHintColor = clInfoBk;
    int FHintPause = 500;
    int FHintShortPause = 50;
    int FHintHidePause = 2500;
    UINT_PTR FHintTimer = 0;
    bool FHintTimerShows = false;
    bool FHintActive = false;
    bool FShowHint = true;
    bool FShowMainForm = true;
    bool FMainFormOnTaskBar = false;
    bool FActive = true;
    bool FTerminated = false;
    bool FRunning = false;
    int FModalLevel = 0;
    std::vector<TWindowHook> FWindowHooks;
};

// The one application object, made at start-up.
extern TApplication *Application;

// A program's entry runs its body through this: whatever the body raises (a class-library
// exception, another std::exception or anything else) is logged (LogExceptionHook) and shown in
// the application's error box (EAbort only logged), and the result is 1; else the body's result.
int RunProgram(const std::function<int()> &Body);
