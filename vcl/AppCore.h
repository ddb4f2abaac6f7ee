// The application object's core: hidden application window, message loop, exception handling.
// The window half (main form, hints, modal loops) grows into TApplication later.
#pragma once
#include <windows.h>
#include "Components.h"
#include "Events.h"
#include <atomic>
#include <functional>
#include <vector>

// A window message as handed to window procedures and hooks.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// A hook on the application window's messages: returns true when it handled the message.
using TWindowHook = TMethod<bool(TMessage &Message)>;
using TExceptionEvent = TMethod<void(TObject *Sender, Exception &E)>;
using TMessageEvent = TMethod<void(MSG &Msg, bool &Handled)>;
using TIdleEvent = TMethod<void(TObject *Sender, bool &Done)>;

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
    // Message loop until Terminated; exceptions go to HandleException.
    void Run();
    // Ends the message loop (posts WM_QUIT to the main thread).
    void Terminate();
    bool Terminated() const { return FTerminated; }
    bool Running() const { return FRunning; }

    String Title() const { return FTitle; }
    void SetTitle(const String &Value);
    String ExeName() const;

    // Call inside a catch block: EAbort is ignored; OnException when assigned, else ShowException.
    void HandleException(TObject *Sender);
    // Message box with the exception's text (a period added), titled with Title.
    void ShowException(Exception &E);
    // Message box owned by the application window, through MessageBoxHook.
    int MessageBox(const String &Text, const String &Caption, unsigned Flags = MB_OK);

    void HookMainWindow(const TWindowHook &Hook);
    void UnhookMainWindow(const TWindowHook &Hook);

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
    // One message: false when the queue was empty.
    bool ProcessMessage(MSG &Msg);
    void Idle();

private:
    static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void WakeMainThread(TObject *Sender);
    void DoHandleException(TObject *Sender) { HandleException(Sender); }

    std::atomic<HWND> FHandle{nullptr};   // read by workers waking the main thread
    String FTitle;
    bool FTerminated = false;
    bool FRunning = false;
    int FModalLevel = 0;
    std::vector<TWindowHook> FWindowHooks;
};

// The one application object, made at start-up.
extern TApplication *Application;
