/*
 * Tests the application object and unit start-up: the hidden application window passes posted and
 * sent messages through hooks added with HookMainWindow, exceptions go to OnException, the message
 * box hook and the log hook through HandleException and RunProgram, worker threads reach the main
 * thread through Synchronize from a bare message loop and from Run, and RegisterUnit,
 * InitializeUnits and FinalizeUnits keep a fixed order. The tests swap the global MessageBoxHook,
 * LogExceptionHook and OnException and put them back at the end. The Run test must stay after the
 * other Application tests because it leaves the application terminated.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>
#include "AppCore.h"
#include "Threads.h"
#include "UnitInit.h"

namespace {

class TMsgSpy : public TObject {
    VCL_CLASS(TMsgSpy, TObject)
public:
    std::vector<std::pair<UINT, WPARAM>> Seen;
    // Claiming a message means returning true with Result set to 1; returning false lets the
    // window procedure carry on, and messages below WM_APP are never recorded.
    bool Hook(TMessage &m)
    {
        if (m.Msg >= WM_APP) {
            Seen.push_back({m.Msg, m.WParam});
            m.Result = 1;
            return true;
        }
        return false;
    }
    bool Throwing(TMessage &m)
    {
        if (m.Msg == WM_APP + 9) throw EConvertError(L"from a hook");
        return false;
    }
    std::vector<String> Errors;
    TObject *ErrorSender = nullptr;
    void OnError(TObject *sender, Exception &e) { Errors.push_back(e.Message()); ErrorSender = sender; }
};

TEST(Application, HiddenTopLevelWindowReceivesPostedMessagesThroughHooks)
{
    HWND h = Application->Handle();
    ASSERT_TRUE(IsWindow(h));
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    EXPECT_STREQ(cls, L"TApplication");
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_EQ(GetAncestor(h, GA_PARENT), GetDesktopWindow());   // not message-only: gets broadcasts

    TMsgSpy spy;
    TWindowHook hook(&spy, &TMsgSpy::Hook);
    Application->HookMainWindow(hook);
    // Two posted messages later give exactly two entries in Seen, which shows the second
    // registration of the same hook added nothing.
    Application->HookMainWindow(hook);   // no duplicate
    PostMessageW(h, WM_APP + 1, 11, 0);
    PostMessageW(h, WM_APP + 2, 22, 0);
    // PostMessageW only queues; nothing reaches the hook until ProcessMessages dispatches the
    // queue.
    EXPECT_TRUE(spy.Seen.empty());
    Application->ProcessMessages();
    ASSERT_EQ(spy.Seen.size(), 2u);
    EXPECT_EQ(spy.Seen[0], (std::pair<UINT, WPARAM>{WM_APP + 1, 11}));
    EXPECT_EQ(spy.Seen[1], (std::pair<UINT, WPARAM>{WM_APP + 2, 22}));
    EXPECT_EQ(SendMessageW(h, WM_APP + 3, 0, 0), 1);   // the hook's result is the answer

    Application->UnhookMainWindow(hook);
    PostMessageW(h, WM_APP + 4, 44, 0);
    Application->ProcessMessages();
    // The count stays at 3, made up of the two posted messages and the sent WM_APP + 3, because
    // WM_APP + 4 arrived after the hook was removed.
    EXPECT_EQ(spy.Seen.size(), 3u);

    // Closing from outside does not destroy the application window.
    SendMessageW(h, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(h));

    Application->SetTitle(L"Probe title");
    wchar_t text[64] = {};
    GetWindowTextW(h, text, 64);
    EXPECT_STREQ(text, L"Probe title");
}

TEST(Application, ExceptionsGoToOnExceptionOrTheMessageBoxHook)
{
    TMsgSpy spy;
    std::vector<std::pair<String, String>> boxes;
    TMessageBoxFunc saved = MessageBoxHook;
    MessageBoxHook = [&](HWND, const String &text, const String &caption, unsigned flags) {
        boxes.push_back({text, caption});
        EXPECT_EQ(flags, (unsigned)(MB_OK | MB_ICONSTOP));
        return IDOK;
    };
    Application->SetTitle(L"Probe");

    try { throw EConvertError(L"Bad number"); } catch (...) { Application->HandleException(nullptr); }
    try { throw EAbort(L"silent"); } catch (...) { Application->HandleException(nullptr); }
    try { throw EConvertError(L"Ends with a stop."); } catch (...) { Application->HandleException(nullptr); }
    // Three exceptions give two boxes because EAbort shows none; the caption is the application
    // title, and a full stop is added only when the message lacks one, so "Bad number" becomes
    // "Bad number." while "Ends with a stop." is shown unchanged.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], (std::pair<String, String>{L"Bad number.", L"Probe"}));
    EXPECT_EQ(boxes[1].first, L"Ends with a stop.");

    // An exception inside the application window's procedure reaches OnException, never the caller.
    Application->OnException = TExceptionEvent(&spy, &TMsgSpy::OnError);
    TWindowHook thrower(&spy, &TMsgSpy::Throwing);
    Application->HookMainWindow(thrower);
    // Posting makes the throw happen while ProcessMessages dispatches the message, inside the
    // application window's procedure and not inside this call.
    PostMessageW(Application->Handle(), WM_APP + 9, 0, 0);
    Application->ProcessMessages();
    Application->UnhookMainWindow(thrower);
    ASSERT_EQ(spy.Errors.size(), 1u);
    EXPECT_EQ(spy.Errors[0], L"from a hook");
    // OnException receives the application object itself as the sender.
    EXPECT_EQ(spy.ErrorSender, Application);

    // Lower layers reach the same handler through the hook the application sets.
    try { throw EConvertError(L"via hook"); } catch (...) { ApplicationHandleException(nullptr); }
    EXPECT_EQ(spy.Errors.back(), L"via hook");
    Application->OnException = nullptr;
    MessageBoxHook = saved;
    // Once OnException is set, the error raised through ApplicationHandleException goes to that
    // handler and adds no box, so the count is still 2.
    EXPECT_EQ(boxes.size(), 2u);
}

namespace {
// A function-local static gives the capture-free CaptureLog somewhere to store lines, because a
// plain function pointer is assigned to LogExceptionHook.
std::vector<std::pair<String, String>> &Logged()
{
    static std::vector<std::pair<String, String>> lines;
    return lines;
}
void CaptureLog(const String &ClassName, const String &Message) { Logged().push_back({ClassName, Message}); }
} // namespace

// A program's body that raises anything at all: the error box and the log, never terminate.
TEST(Application, AnyExceptionOfAProgramOrAHandlerIsShownAndLogged)
{
    std::vector<String> boxes;
    TMessageBoxFunc savedBox = MessageBoxHook;
    MessageBoxHook = [&](HWND, const String &text, const String &, unsigned flags) {
        boxes.push_back(text);
        EXPECT_EQ(flags, (unsigned)(MB_OK | MB_ICONSTOP));
        return IDOK;
    };
    TLogExceptionProc savedLog = LogExceptionHook;
    LogExceptionHook = &CaptureLog;

    struct TCase {
        const char *Name;
        std::function<int()> Body;
        int Result;
        const wchar_t *Box;   // nullptr: none
        std::pair<String, String> Log;
    };
    // Each case gives a body, the value RunProgram must return, the expected box text or nullptr
    // for no box, and the class name and message to be logged; an exception that is not from the
    // class library is logged under "std::exception" or "Exception", and each failing body yields
    // 1.
    const TCase cases[] = {
        {"std::exception", [] () -> int { throw std::runtime_error("disk on fire"); }, 1, L"disk on fire.",
         {L"std::exception", L"disk on fire"}},
        {"class-library exception", [] () -> int { throw EConvertError(L"Bad number"); }, 1, L"Bad number.",
         {L"EConvertError", L"Bad number"}},
        {"anything else", [] () -> int { throw 42; }, 1, L"Unknown exception.", {L"Exception", L"Unknown exception"}},
        {"EAbort: logged only", [] () -> int { throw EAbort(L"quiet"); }, 1, nullptr, {L"EAbort", L"quiet"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        boxes.clear();
        Logged().clear();
        EXPECT_EQ(RunProgram(c.Body), c.Result);
        ASSERT_EQ(boxes.size(), c.Box ? 1u : 0u);
        if (c.Box) {
            EXPECT_EQ(boxes[0], c.Box);
        }
        ASSERT_EQ(Logged().size(), 1u);
        EXPECT_EQ(Logged()[0], c.Log);
    }
    boxes.clear();
    Logged().clear();
    // A body that returns normally has its value passed through by RunProgram, with no box and no
    // log line.
    EXPECT_EQ(RunProgram([] { return 7; }), 7);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Logged().empty());

    // A handler's std::exception reaching the application's handler (no OnException): box and log.
    try { throw std::out_of_range("index 9"); } catch (...) { Application->HandleException(nullptr); }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"index 9.");
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0], (std::pair<String, String>{L"std::exception", L"index 9"}));

    LogExceptionHook = savedLog;
    MessageBoxHook = savedBox;
}

class TWakeWorker : public TThread {
    VCL_CLASS(TWakeWorker, TThread)
public:
    TWakeWorker() : TThread(false) {}
    std::atomic<unsigned long> RanOn{0};
protected:
    void Execute() override
    {
        Sleep(50);   // let the main thread block in GetMessage first
        Synchronize([this] { RanOn = GetCurrentThreadId(); });
    }
};

TEST(Application, WorkerWakesAPlainMessageLoopThroughTheApplicationWindow)
{
    Application->Handle();
    // TThread(false) starts the worker at once, so Execute's sleep overlaps the wait loop below.
    TWakeWorker *t = Create<TWakeWorker>();
    // A bare GetMessage loop knows nothing of the synchronise queue: only the wake-up message
    // posted to the application window can run the call.
    const DWORD start = GetTickCount();
    MSG m;
    // The loop gives up after 10000 ms of tick count; with no handles, MsgWaitForMultipleObjects
    // returns WAIT_OBJECT_0 only when input is queued, and then every queued message is
    // dispatched.
    while (t->RanOn == 0 && GetTickCount() - start < 10000) {
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0)
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    // A non-zero RanOn equal to MainThreadID shows that dispatching the application window's
    // messages ran the synchronised call on the main thread.
    EXPECT_EQ(t->RanOn.load(), MainThreadID);
    t->Free();
}

class TTerminator : public TThread {
    VCL_CLASS(TTerminator, TThread)
public:
    TTerminator() : TThread(false) {}
    std::atomic<int> Calls{0};
protected:
    void Execute() override
    {
        // Three counted calls come first; the fourth call terminates the application, so Run must
        // service every one of them before it can return.
        for (int i = 0; i < 3; ++i) Synchronize([this] { ++Calls; });
        Synchronize([] { Application->Terminate(); });
    }
};

// Last in this file: Run leaves the application terminated.
TEST(Application, RunServicesSynchronizeUntilTerminate)
{
    TTerminator *t = Create<TTerminator>();
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    // Calls is 3 because the Terminate call comes after the three increments and does not count.
    EXPECT_EQ(t->Calls.load(), 3);
    t->Free();
}

TEST(UnitInit, StartsInWrittenOrderAndShutsDownInReverse)
{
    std::vector<String> log;
    int attempts = 0;
    // The attempts counter is shared by all units, but the && short-circuits, so it advances only
    // for a unit created with failOnce; that unit throws on its first start and succeeds on the
    // second.
    auto unit = [&](const String &name, int order, bool failOnce = false) {
        RegisterUnit(name, order,
                     [&log, &attempts, name, failOnce] {
                         if (failOnce && attempts++ == 0) throw EOSError(L"cannot start " + name);
                         log.push_back(L"init " + name);
                     },
                     [&log, name] { log.push_back(L"fini " + name); });
    };
    // The units are registered in an order that differs from their start order; the expected logs
    // show the order values rank FileHelpers, then GdiPlus, then SkinEngine, then Settings.
    unit(L"Settings", uoSettings);
    unit(L"FileHelpers", uoFileHelpers);
    unit(L"SkinEngine", uoSkinEngine, true);
    unit(L"GdiPlus", uoGdiPlus);
    unit(L"GdiPlusImages", uoGdiPlus);   // equal order: registration order

    // A failing start-up shuts down what already started and passes the error on.
    EXPECT_THROW(InitializeUnits(), EOSError);
    // SkinEngine fails after three units have started; those three are finished in reverse order,
    // and Settings is never started.
    EXPECT_EQ(log, (std::vector<String>{L"init FileHelpers", L"init GdiPlus", L"init GdiPlusImages",
                                        L"fini GdiPlusImages", L"fini GdiPlus", L"fini FileHelpers"}));
    log.clear();

    InitializeUnits();
    EXPECT_EQ(log, (std::vector<String>{L"init FileHelpers", L"init GdiPlus", L"init GdiPlusImages",
                                        L"init SkinEngine", L"init Settings"}));
    // InitializedUnits lists the started units with the most recently started one last.
    EXPECT_EQ(InitializedUnits().back(), L"Settings");
    log.clear();
    AddExitProc([&] { log.push_back(L"exit 1"); });
    AddExitProc([&] { log.push_back(L"exit 2"); throw EOSError(L"exit failed"); });
    // Exit procedures run in reverse order of adding, before the unit finalisers; the exception
    // from "exit 2" stops neither "exit 1" nor the finalisers and is raised after they all ran.
    EXPECT_THROW(FinalizeUnits(), EOSError);   // every procedure still ran
    EXPECT_EQ(log, (std::vector<String>{L"exit 2", L"exit 1", L"fini Settings", L"fini SkinEngine",
                                        L"fini GdiPlusImages", L"fini GdiPlus", L"fini FileHelpers"}));
    log.clear();
    // A second FinalizeUnits logs nothing, which shows that both the started units and the exit
    // procedures were used up by the first call.
    FinalizeUnits();
    EXPECT_TRUE(log.empty());
}

} // namespace
