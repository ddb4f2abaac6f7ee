// The conversion driver against a scripted engine (exact orders of events) and against our
// engine qsFolio.dll with real PDF files.
#include "FakeEngine.h"
#include "Harness.h"
#include "AppLink.h"
#include "WideFileUtils.h"
#include <atomic>
#include <stdexcept>

namespace {

// The engine folder and the fixture folder as host paths with a trailing backslash, so file names
// such as "qsFolio.dll" or "plugins\\*.plugin" are appended directly.
const std::wstring kEngineDir = HostPath(ENGINE_DIR) + L"\\";
const std::wstring kFixtures = HostPath(FIXTURE_DIR) + L"\\";

using TDriver = TOwned<TTestConvert>;

// Each test gets a fresh temp folder, message recorder, log capture and message-box capture. SetUp
// points the driver at the built engine. TearDown clears that folder and the language hook, so a
// test that changes either (the missing-library and message-box tests) cannot leak into the next
// one.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override { TConvert::EngineFolder = kEngineDir; }
    void TearDown() override
    {
        TConvert::EngineFolder.clear();
        LangTextProc = nullptr;
    }
    // The driver is given the project's address, so every test declares its project before the
    // driver that uses it. SetTargetWnd aims the driver's posts at the recorder's window, so each
    // WM_CONVERT_* message lands in Rec.Messages in posting order.
    TDriver Make(TTestProject &project)
    {
        TDriver d(new TTestConvert(&project));
        d->SetTargetWnd(Rec.Wnd);
        return d;
    }
    // The messages with the ticker's values between WM_CONVERT_BUTTON (0) and (1) taken out,
    // after checking they climb along the expected ticker values.
    std::vector<TPosted> WithoutTicker(const std::vector<int> &ticker)
    {
        // For example, the "1,3" page selection with ticker {95, 100}: Progress(0,95) and
        // Progress(0,100) sit between Button(0) and Button(1). Both are checked in turn and
        // dropped, leaving ...Progress(0,90), Button(0), Button(1), Done(0,1).
        std::vector<TPosted> out;
        bool finishing = false;
        size_t t = 0;
        for (auto &m : Rec.Messages) {
            // Button(0) opens the finishing window and Button(1) closes it. Only progress messages
            // inside that window count as ticker steps. Progress posted while pages convert is
            // kept.
            if (m == Button(0)) finishing = true;
            if (m == Button(1)) finishing = false;
            if (finishing && m.Msg == WM_CONVERT_PROGRESS) {
                // A surplus step is reported but still removed, so the returned list stays
                // comparable. t counts every step seen, including surplus ones.
                EXPECT_LT(t, ticker.size()) << Describe(Rec.Messages);
                if (t < ticker.size()) {
                    EXPECT_EQ(m.L, ticker[t]) << Describe(Rec.Messages);
                }
                ++t;
                continue;
            }
            out.push_back(m);
        }
        return out;
    }

    TTempDir Dir;
    TRecorder Rec;
    TLogCapture Log;
    TBoxCapture Boxes;
};

// ================================================================ scripted engine

class FakeDriverTest : public DriverTest {
protected:
    TFakeEngine Fake;  // declared before the drivers of a test, so it outlives them

    // Registers the scripted file under its source path, so the fake answers for it. It then adds
    // an entry whose output name replaces the last four characters (".pdf") with ".doc", so every
    // name passed in needs a four-character extension. The default score "All" selects every page.
    TTestEntry *AddFile(TTestProject &p, const std::wstring &name, TFakeFile f, const std::wstring &score = L"All")
    {
        std::wstring src = Dir / name;
        Fake.Script.Files[src] = f;
        auto *e = p.Add(src, Dir / (name.substr(0, name.size() - 4) + L".doc"), f.Pages);
        e->StorePageScore(score);
        return e;
    }
    // Finish waits until the ticker posted 100, so the whole climb is seen.
    void FinishAfterTicker()
    {
        // The gate is held by a shared_ptr and captured by value. Both lambdas are stored in Fake
        // and Rec and run long after this function returns.
        auto gate = std::make_shared<TGate>();
        Fake.Script.OnFinish = [gate] { gate->Wait(); };
        // Holding the fake's finish step until Progress(0,100) has been recorded makes the whole
        // climb land before Button(1). Without it, the exact sequences compared below could end
        // early.
        Rec.OnMessage = [gate](const TPosted &m) {
            if (m == Progress(0, 100)) gate->Open();
        };
    }
};

TEST_F(FakeDriverTest, EmptyListStartsNothing)
{
    TTestProject p;
    // An empty project: Start is false and nothing is posted at all, not even a Done. Started
    // still reads 1 here, while the missing-plug-in case below leaves it at 0.
    auto d = Make(p);
    EXPECT_FALSE(d->Start());
    Rec.PumpFor(200);
    EXPECT_TRUE(Rec.Messages.empty()) << Describe(Rec.Messages);
    EXPECT_EQ(d->Started, 1);
}

// Share 90 means the pages get 90 of the 100 points and finishing gets the rest. Each page posts
// the share reached at its start and again at its end, so interior values appear twice. For "1,3"
// that gives 0, 45, 45, 90. For all four pages it gives 0, 22, 22, 45, 45, 67, 67, 90. The ticker
// then climbs to exactly 100.
TEST_F(FakeDriverTest, PageSelectionsPostTheirShareAndTheTickerClimbsToExactly100)
{
    struct Case {
        const wchar_t *Score;
        std::vector<int> Pages;
        std::vector<TPosted> Expected;
    };
    const Case cases[] = {
        {L"1,3", {1, 3}, {Progress(0, 0), Progress(0, 45), Progress(0, 45), Progress(0, 90), Button(0), Progress(0, 95), Progress(0, 100), Button(1), Done(0, 1)}},
        {L"All", {1, 2, 3, 4}, {Progress(0, 0), Progress(0, 22), Progress(0, 22), Progress(0, 45), Progress(0, 45), Progress(0, 67), Progress(0, 67), Progress(0, 90), Button(0), Progress(0, 92), Progress(0, 95), Progress(0, 98), Progress(0, 100), Button(1), Done(0, 1)}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.Score));
        // One fake serves every case, so its Converted list is cleared under its lock, which
        // guards it against the engine thread. The recorder is cleared too, so each case compares
        // only its own messages.
        TFakeEngine &fake = Fake;
        {
            std::lock_guard<std::mutex> l(fake.Lock);
            fake.Converted.clear();
        }
        Rec.Messages.clear();
        TTestProject p;
        auto *e = AddFile(p, L"four.pdf", {4}, c.Score);
        FinishAfterTicker();
        auto d = Make(p);
        EXPECT_EQ(d->Share(), 90);
        ASSERT_TRUE(d->Start());
        ASSERT_TRUE(Rec.WaitDone());
        EXPECT_EQ(Rec.Messages, c.Expected) << Describe(Rec.Messages);
        EXPECT_EQ(Fake.ConvertedPages(), c.Pages);
        EXPECT_EQ(e->Status, fsFinish);
        // The output must hold the bytes "complete", showing the finish step ran to its end.
        EXPECT_EQ(ReadFileBytes(e->OutFile), "complete");
    }
}

TEST_F(FakeDriverTest, EntriesAlreadyFinishedAreNotOpenedAgain)
{
    TTestProject p;
    auto *done = AddFile(p, L"done.pdf", {2});
    // An entry already marked fsFinish is announced at once as Button(1), Done(0,0) without being
    // opened. The next entry then starts from Progress(1,0).
    done->Status = fsFinish;
    AddFile(p, L"next.pdf", {1});
    auto d = Make(p);
    ASSERT_TRUE(d->Start());
    ASSERT_TRUE(Rec.WaitDone());
    std::vector<TPosted> expected = {Button(1), Done(0, 0), Progress(1, 0), Progress(1, 90), Button(0)};
    // Takes at most five messages, so a short list fails the comparison instead of reading past
    // its end.
    std::vector<TPosted> head(Rec.Messages.begin(), Rec.Messages.begin() + std::min<size_t>(5, Rec.Messages.size()));
    EXPECT_EQ(head, expected) << Describe(Rec.Messages);
    EXPECT_EQ(Rec.Messages.back(), Done(1, 1));
    std::lock_guard<std::mutex> l(Fake.Lock);
    // The finished entry's file was never opened: only next.pdf appears.
    EXPECT_EQ(Fake.Opened, std::vector<std::wstring>{Dir / L"next.pdf"});
}

TEST_F(FakeDriverTest, LockedSkippedAndRefusedFilesEndAtOnce)
{
    struct Case {
        const char *Name;
        TFakeFile File;
        TFileStatus Status;
        const wchar_t *LogLine;
    };
    // A locked file with a password, an open result of -3, and a file of zero pages each end
    // inside Start. Start returns false, yet Button(1) and Done(0,1) are still posted so the
    // window learns the batch is over. No pages are left on the entry.
    const Case cases[] = {
        {"locked", {3, true, L"secret"}, fsSkip, L"password Error."},
        {"damaged", {3, false, L"", -3}, fsError, L"Open Result: -3"},
        {"no pages", {0}, fsError, L"Open Result: 0"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Rec.Messages.clear();
        TTestProject p;
        auto *e = AddFile(p, L"one.pdf", c.File);
        auto d = Make(p);
        EXPECT_FALSE(d->Start());
        Rec.PumpFor(100);
        EXPECT_EQ(Rec.Messages, (std::vector<TPosted>{Button(1), Done(0, 1)})) << Describe(Rec.Messages);
        EXPECT_EQ(e->Status, c.Status);
        EXPECT_EQ(e->Pages.Count(), 0);
        EXPECT_TRUE(Log.Contains(c.LogLine)) << Log.Dump();
    }
}

TEST_F(FakeDriverTest, MissingOutputPluginStartsNothing)
{
    // Output ".pdf"/"page1.7": the first plug-in has the input type in another version, so it is
    // passed over, even as output; the second is the input but not the output.
    Fake.Script.Plugins = {{L".pdf", L"page1.7"}, {L".pdf", L"1.7"}, {L".doc", L"rtf1.7"}};
    TTestProject p(ffPWSRemove);
    AddFile(p, L"one.pdf", {1});
    auto d = Make(p);
    // InKey 2 names the second listed plug-in, the input one the comment describes. OutKey 0 means
    // no output plug-in was found, as the "InKey:2 OutKey:0" log line confirms.
    EXPECT_EQ(d->InKey(), 2);
    EXPECT_EQ(d->OutKey(), 0);
    EXPECT_TRUE(Log.Contains(L"Input Format(.pdf,1.7), Output Format(.pdf,page1.7)")) << Log.Dump();
    EXPECT_TRUE(Log.Contains(L"FOutDocObj Create Faild")) << Log.Dump();
    EXPECT_FALSE(Log.Contains(L"FInDocObj Create Faild")) << Log.Dump();
    EXPECT_TRUE(Log.Contains(L"InKey:2 OutKey:0")) << Log.Dump();
    EXPECT_FALSE(d->Start());
    Rec.PumpFor(100);
    EXPECT_TRUE(Rec.Messages.empty());
    // The refused start is counted in Missing, and Started stays 0.
    EXPECT_EQ(d->Missing, 1);
    EXPECT_EQ(d->Started, 0);
}

TEST_F(FakeDriverTest, PageFinishedDuringPauseContinuesOnceOnResume)
{
    TGate paused, finishedInPause;
    // The first page posts its start, then blocks until the test has paused the driver. It
    // finishes while paused, and finishedInPause tells the test that the page-done event has gone
    // out.
    Fake.Script.OnPage = [&](TFakeCtrl &c, int, int call) {
        c.Emit(kEventProgress, 0, 0);
        if (call == 0) paused.Wait();
        c.Emit(kEventProgress, 100, 0);
        c.Emit(kEventState, 0, kStatePageDone);
        if (call == 0) finishedInPause.Open();
    };
    FinishAfterTicker();
    TTestProject p;
    auto *e = AddFile(p, L"two.pdf", {2});
    auto d = Make(p);
    ASSERT_TRUE(d->Start());
    ASSERT_TRUE(Rec.PumpUntil([&] { return Rec.Has(Progress(0, 0)); }));
    d->Pause();
    // State reads 2 while paused and 3 after Resume, the values this test pins.
    EXPECT_EQ(d->State(), 2);
    paused.Open();
    ASSERT_TRUE(Rec.PumpUntil([&] { return finishedInPause.IsOpen(); }));
    // Gives the driver time to misbehave: a second page or Button(0) during the pause would fail
    // the next checks.
    Rec.PumpFor(200);
    EXPECT_EQ(Fake.ConvertCount(), 1) << "nothing converts during the pause";
    EXPECT_FALSE(Rec.Has(Button(0)));
    d->Resume();
    EXPECT_EQ(d->State(), 3);
    ASSERT_TRUE(Rec.WaitDone());
    // Resuming continues exactly once. The messages match an undisturbed two-page run, and pages 1
    // and 2 are each converted a single time.
    EXPECT_EQ(Rec.Messages, (std::vector<TPosted>{Progress(0, 0), Progress(0, 45), Progress(0, 45), Progress(0, 90), Button(0),
                                                  Progress(0, 95), Progress(0, 100), Button(1), Done(0, 1)}))
        << Describe(Rec.Messages);
    EXPECT_EQ(Fake.ConvertedPages(), (std::vector<int>{1, 2}));
    EXPECT_EQ(e->Status, fsFinish);
    EXPECT_TRUE(Log.Contains(L"Pause Convert") && Log.Contains(L"Resume Convert"));
}

TEST_F(FakeDriverTest, StopInTheMiddleOfAFileDeletesThePartialOutputAndIgnoresLateEvents)
{
    TGate stopped, lateSent;
    // The page blocks after its start until the test has called Stop. It then completes the page
    // and raises an error anyway, so all three events arrive after the stop.
    Fake.Script.OnPage = [&](TFakeCtrl &c, int, int) {
        c.Emit(kEventProgress, 0, 0);
        stopped.Wait();
        // An engine that finishes the page anyway: these arrive after the stop.
        c.Emit(kEventProgress, 100, 0);
        c.Emit(kEventState, 0, kStatePageDone);
        c.Emit(kEventError, 0, kErrorRead);
        lateSent.Open();
    };
    TTestProject p;
    auto *e = AddFile(p, L"three.pdf", {3});
    AddFile(p, L"after.pdf", {1});
    std::wstring out = e->OutFile;
    auto d = Make(p);
    ASSERT_TRUE(d->Start());
    ASSERT_TRUE(Rec.PumpUntil([&] { return Rec.Has(Progress(0, 0)); }));
    EXPECT_TRUE(Exists(out)) << "the engine began the output";
    d->Stop();
    // Stop clears the entry's output name at once, before the engine is released, so the stop does
    // not wait on the engine thread.
    EXPECT_TRUE(e->OutFile.empty());
    stopped.Open();
    ASSERT_TRUE(Rec.WaitDone());
    // Waits until the late events have all been emitted, so the checks below see their effect, if
    // any.
    ASSERT_TRUE(lateSent.Wait());
    Fake.Ctrl()->Emit(kEventState, 0, kStateStopped);  // a second confirmation
    Rec.PumpFor(200);
    // Only the first progress and Done(0,3) are posted. The late page-done, error and duplicate
    // stop confirmation add nothing. Across these tests, Done carries 0 before the last entry, 1
    // on the batch's end, and 3 after a stop or an engine failure.
    EXPECT_EQ(Rec.Messages, (std::vector<TPosted>{Progress(0, 0), Done(0, 3)})) << Describe(Rec.Messages);
    EXPECT_EQ(e->Status, fsNew);
    EXPECT_FALSE(Exists(out));
    EXPECT_EQ(Fake.ConvertCount(), 1);
    // Stopped records the one partial output the stop removed. The second entry stays fsNew, so
    // the batch does not move on to it.
    EXPECT_EQ(d->Stopped, std::vector<String>{out});
    EXPECT_EQ(p.Entries[1]->Status, fsNew);
}

TEST_F(FakeDriverTest, StopRacingTheEndOfTheLastFileKeepsTheFinishedOutput)
{
    TGate inFinish, finishing;
    Fake.Script.OnFinish = [&] { inFinish.Open(); finishing.Wait(); };
    TTestProject p;
    auto *e = AddFile(p, L"last.pdf", {1});
    std::wstring out = e->OutFile;
    auto d = Make(p);
    ASSERT_TRUE(d->Start());
    // Waits until Button(0) is posted and the fake is inside its finish step, writing the output,
    // before stopping.
    ASSERT_TRUE(Rec.PumpUntil([&] { return Rec.Has(Button(0)) && inFinish.IsOpen(); }));
    d->Stop();  // while the engine writes the output
    finishing.Open();
    ASSERT_TRUE(Rec.WaitDone());
    Rec.PumpFor(300);  // the engine's stop confirmation arrives after the end
    // A stop that loses the race changes nothing: the ticker shows only 100, the messages are
    // those of a normal end, and the finished output keeps its name and bytes.
    EXPECT_EQ(WithoutTicker({100}), (std::vector<TPosted>{Progress(0, 0), Progress(0, 90), Button(0), Button(1), Done(0, 1)}))
        << Describe(Rec.Messages);
    EXPECT_EQ(e->Status, fsFinish);
    EXPECT_EQ(e->OutFile, out);
    EXPECT_EQ(ReadFileBytes(out), "complete");

    // A stop once the batch is over touches nothing.
    Rec.Messages.clear();
    // Stopping after the batch posts nothing and leaves the output alone.
    d->Stop();
    Rec.PumpFor(200);
    EXPECT_TRUE(Rec.Messages.empty()) << Describe(Rec.Messages);
    EXPECT_EQ(e->OutFile, out);
    EXPECT_EQ(e->Status, fsFinish);
    EXPECT_EQ(ReadFileBytes(out), "complete");
}

TEST_F(FakeDriverTest, LateEventsAfterTheBatchPostNothing)
{
    TTestProject p;
    AddFile(p, L"two.pdf", {2});
    // The locked second entry ends the batch straight away with Done(1,1). The controller events
    // emitted afterwards must post nothing and start no third page.
    AddFile(p, L"locked.pdf", {2, true, L"pw"});  // ends the batch with an empty page list
    auto d = Make(p);
    ASSERT_TRUE(d->Start());
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(Rec.Messages.back(), Done(1, 1));
    Rec.Messages.clear();
    auto *ctrl = Fake.Ctrl();
    ctrl->Emit(kEventProgress, 50, 0);
    ctrl->Emit(kEventState, 0, kStatePageDone);
    ctrl->Emit(kEventError, 0, kErrorWrite);
    ctrl->Emit(kEventState, 0, kStateStopped);
    Rec.PumpFor(200);
    EXPECT_TRUE(Rec.Messages.empty()) << Describe(Rec.Messages);
    EXPECT_EQ(Fake.ConvertCount(), 2);
}

TEST_F(FakeDriverTest, EventsOfThePreviousBatchsControllerAreIgnored)
{
    // The old controller keeps calling the sink even after unadvise, so its events can reach the
    // driver during the next batch.
    Fake.Script.KeepSinkOnUnadvise = true;  // the old controller keeps calling its sink
    TGate hold;
    Fake.Script.OnPage = [&](TFakeCtrl &c, int, int call) {
        c.Emit(kEventProgress, 0, 0);
        if (call == 0) hold.Wait();  // the second batch's first page waits
        c.Emit(kEventProgress, 100, 0);
        c.Emit(kEventState, 0, kStatePageDone);
    };
    TTestProject p;
    auto *e = AddFile(p, L"two.pdf", {2});
    auto d = Make(p);
    // Opened before the first Start, so the first batch runs through without blocking.
    hold.Open();
    ASSERT_TRUE(d->Start());
    ASSERT_TRUE(Rec.WaitDone());
    TFakeCtrl *old = Fake.Ctrl();
    // Keeps the first batch's controller alive after the driver replaces it. It is released only
    // after the driver is freed at the end.
    old->AddRef();

    TGate hold2;
    Fake.Script.OnPage = [&](TFakeCtrl &c, int, int call) {
        c.Emit(kEventProgress, 0, 0);
        if (call == 0) hold2.Wait();
        c.Emit(kEventProgress, 100, 0);
        c.Emit(kEventState, 0, kStatePageDone);
    };
    // Finished entries are skipped, as shown above, so the entry is reset to be converted again.
    e->Status = fsNew;
    Rec.Messages.clear();
    {
        std::lock_guard<std::mutex> l(Fake.Lock);
        Fake.Converted.clear();
    }
    ASSERT_TRUE(d->Start());
    ASSERT_TRUE(Rec.PumpUntil([&] { return Rec.Has(Progress(0, 0)); }));
    ASSERT_NE(Fake.Ctrl(), old);
    // Events from the old controller must not advance the new batch. After them only Progress(0,0)
    // is posted and one page is converted.
    old->Emit(kEventState, 0, kStatePageDone);  // stale: must not move the new batch on
    old->Emit(kEventError, 0, kErrorRead);
    Rec.PumpFor(200);
    EXPECT_EQ(Fake.ConvertCount(), 1);
    EXPECT_EQ(Rec.Messages, (std::vector<TPosted>{Progress(0, 0)})) << Describe(Rec.Messages);
    hold2.Open();
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(Fake.ConvertedPages(), (std::vector<int>{1, 2}));
    d.reset();
    old->Release();
}

TEST_F(FakeDriverTest, ErrorEventsAreReportedAndTheBatchGoesOn)
{
    // The error event and the entry-error event each post an Error message and a log line. The
    // state 0x210 posts nothing of its own. The page still completes and the batch ends normally.
    Fake.Script.OnPage = [&](TFakeCtrl &c, int, int) {
        c.Emit(kEventError, 0, kErrorRead);
        c.Emit(kEventEntryError, 0, kErrorWrite);
        c.Emit(kEventState, 0, 0x210);
        c.Emit(kEventProgress, 100, 0);
        c.Emit(kEventState, 0, kStatePageDone);
    };
    TTestProject p;
    AddFile(p, L"one.pdf", {1});
    auto d = Make(p);
    ASSERT_TRUE(d->Start());
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(WithoutTicker({100}), (std::vector<TPosted>{Error(0, 864), Error(0, 896), Progress(0, 90), Button(0), Button(1), Done(0, 1)}))
        << Describe(Rec.Messages);
    EXPECT_TRUE(Log.Contains(L"Error code: 864"));
}

TEST_F(FakeDriverTest, EngineFailureInsideAnEventEndsTheBatchWithoutLeavingTheSink)
{
    // Starting the second page fails with E_FAIL while the driver is handling the first page's
    // events. The batch ends with Done(0,3), and the entry goes back to fsNew.
    Fake.Script.FailCall = 1;  // the second page cannot be started
    Fake.Script.ConvertStatusFromCall = E_FAIL;
    TTestProject p;
    auto *e = AddFile(p, L"two.pdf", {2});
    auto d = Make(p);
    ASSERT_TRUE(d->Start());
    ASSERT_TRUE(Rec.WaitDone());
    Rec.PumpFor(200);
    EXPECT_EQ(Rec.Messages, (std::vector<TPosted>{Progress(0, 0), Progress(0, 45), Button(1), Done(0, 3)})) << Describe(Rec.Messages);
    // NotifyThrew stays false: the failure is logged as an EOleSysError and does not escape the
    // sink into the engine.
    EXPECT_FALSE(Fake.NotifyThrew);
    EXPECT_EQ(e->Status, fsNew);
    EXPECT_TRUE(Log.ContainsPrefix(L"EXCEPTION EOleSysError")) << Log.Dump();
}

TEST_F(FakeDriverTest, EngineFailureInStartReturnsFalseAndAllowsANewStart)
{
    TTestProject p;
    TFakeFile bad{2};
    bad.OpenStatus = E_FAIL;
    auto *e = AddFile(p, L"bad.pdf", bad);
    auto d = Make(p);
    // The open fails inside Start, so Start returns false and the entry stays fsNew. Once the
    // script lets the open succeed, the same driver starts and finishes, so the failed start left
    // nothing that blocks a new one.
    EXPECT_FALSE(d->Start());
    EXPECT_EQ(e->Status, fsNew);
    EXPECT_TRUE(Log.ContainsPrefix(L"EXCEPTION EOleSysError")) << Log.Dump();
    Fake.Script.Files[e->Source].OpenStatus = S_OK;
    ASSERT_TRUE(d->Start());
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(e->Status, fsFinish);
}

TEST_F(FakeDriverTest, MessageBoxesAreShownOnTheMainThread)
{
    Fake.Script.OnPage = [&](TFakeCtrl &c, int, int) {
        // The engine thread raises "document not ready". The box must still be shown on
        // MainThreadID.
        c.Emit(kEventState, 0, kStateDocNotReady);
        c.Emit(kEventProgress, 100, 0);
        c.Emit(kEventState, 0, kStatePageDone);
    };
    TTestProject p;
    AddFile(p, L"one.pdf", {1});
    {
        auto d = Make(p);
        ASSERT_TRUE(d->Start());
        ASSERT_TRUE(Rec.WaitDone());
        // The block frees this first driver before the second one is made.
        Rec.PumpUntil([&] { return !Boxes.Boxes().empty(); }, 2000);
    }
    auto boxes = Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // With no language hook set, the box shows the bare key.
    EXPECT_EQ(boxes[0].Text, L"emErrorDocItrNoReady");
    EXPECT_EQ(boxes[0].Thread, MainThreadID);

    // No controller for the first openable file: its box, its log line, and Start is false.
    LangTextProc = [](const String &key) { return L"[" + key + L"]"; };
    Fake.Script.NullController = true;
    Rec.Messages.clear();
    auto d = Make(p);
    // Reset because the entry finished in the first run and would otherwise be skipped.
    p.Entries[0]->Status = fsNew;
    EXPECT_FALSE(d->Start());
    boxes = Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].Text, L"[sFileconvertFaild]");
    EXPECT_EQ(boxes[1].Thread, MainThreadID);
    EXPECT_TRUE(Log.Contains(L"ConvertCtrl Faild."));
    Rec.PumpFor(100);
    EXPECT_TRUE(Rec.Messages.empty()) << Describe(Rec.Messages);
}

// A fault that escapes the driver inside an engine event (its message box fails) and one inside a
// ticker step (the row's pages cannot be read): each goes to the log, and the batch goes on.
TEST_F(FakeDriverTest, FaultsEscapingEngineEventsAndTickerStepsAreLoggedAndTheBatchGoesOn)
{
    // GetPageList throws while Fail is set. Fail is atomic because it is set from the fake's
    // finish callback and read by the ticker.
    struct TFaultyEntry : TTestEntry {
        std::atomic<bool> Fail{false};
        TStrings *GetPageList() override
        {
            if (Fail) throw std::runtime_error("page list gone");
            return TTestEntry::GetPageList();
        }
    };
    TTestProject p;
    auto owned = std::make_unique<TFaultyEntry>();
    TFaultyEntry *e = owned.get();
    // Built by hand, mirroring AddFile, because AddFile creates a plain TTestEntry.
    e->Source = Dir / L"one.pdf";
    e->TotalPage = 1;
    e->StorePageScore(L"All");
    e->OutFile = Dir / L"one.doc";
    p.Entries.push_back(std::move(owned));
    Fake.Script.Files[e->Source] = {1};
    TGate release;
    Fake.Script.OnPage = [&](TFakeCtrl &c, int, int) {
        release.Wait();
        c.Emit(kEventProgress, 100, 0);
        c.Emit(kEventState, 0, kStatePageDone);
    };
    const std::wstring tickerFault = L"EXCEPTION std::exception: page list gone";
    Fake.Script.OnFinish = [&] {
        // The ticker runs while the output is finished: its steps fail until one is logged.
        e->Fail = true;
        // Waits up to 500 × 10 ms for a failed ticker step to be logged, then clears Fail so the
        // remaining steps and the batch can finish.
        for (int i = 0; i < 500 && !Log.Contains(tickerFault); ++i) Sleep(10);
        e->Fail = false;
    };
    auto d = Make(p);
    ASSERT_TRUE(d->Start());

    // An engine event on the main thread whose message box fails.
    TMessageBoxFunc boxes = MessageBoxHook;
    // The hook is swapped for this one event only and restored at once. The event is emitted from
    // the test's thread.
    MessageBoxHook = [](HWND, const String &, const String &, unsigned) -> int { throw std::runtime_error("no box today"); };
    ASSERT_NE(Fake.Ctrl(), nullptr);
    Fake.Ctrl()->Emit(kEventState, 0, kStateDocNotReady);
    MessageBoxHook = boxes;
    EXPECT_TRUE(Log.Contains(L"EXCEPTION std::exception: no box today")) << Log.Dump();
    EXPECT_FALSE(Fake.NotifyThrew);

    // The page is released only after the box check, so that check runs while the batch is still
    // on its first page.
    release.Open();
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_TRUE(Log.Contains(tickerFault)) << Log.Dump();
    EXPECT_EQ(e->Status, fsFinish);
    EXPECT_TRUE(Rec.Has(Done(0, 1))) << Describe(Rec.Messages);
}

TEST_F(FakeDriverTest, RefusedFolderOutputRemovesOnlyTheFolderThisBatchMade)
{
    TTestProject p(ffHtml);
    // "made" does not exist beforehand, while "users" exists and holds a file of its own. Both
    // sources refuse to open with -3.
    std::wstring made = Dir / L"made", users = Dir / L"users";
    CreateDirectoryW(users.c_str(), nullptr);
    WriteFileBytes(users + L"\\keep.txt", "mine");
    Fake.Script.Files[Dir / L"a.pdf"] = {2, false, L"", -3};
    Fake.Script.Files[Dir / L"b.pdf"] = {2, false, L"", -3};
    p.Add(Dir / L"a.pdf", made + L"\\index.html", 2);
    p.Add(Dir / L"b.pdf", users + L"\\index.html", 2);
    auto d = Make(p);
    // Share is 100 for this format.
    EXPECT_EQ(d->Share(), 100);
    EXPECT_FALSE(d->Start());
    Rec.PumpFor(100);
    // Each refused entry is announced with Button(1) and a Done: 0 for the first, 1 for the last.
    EXPECT_EQ(Rec.Messages, (std::vector<TPosted>{Button(1), Done(0, 0), Button(1), Done(1, 1)})) << Describe(Rec.Messages);
    // The driver removes the folder it created for the first entry, and the second entry's
    // existing folder keeps its file.
    EXPECT_FALSE(Exists(made));
    EXPECT_EQ(ReadFileBytes(users + L"\\keep.txt"), "mine");
    EXPECT_EQ(p.Entries[0]->Status, fsError);
    EXPECT_EQ(p.Entries[1]->Status, fsError);
}

TEST_F(FakeDriverTest, EventsAfterTheDriverIsGoneTouchNothing)
{
    Fake.Script.KeepSinkOnUnadvise = true;  // an engine that calls a sink it was told to drop
    TGate release, finishing;
    Fake.Script.OnPage = [&](TFakeCtrl &c, int, int call) {
        c.Emit(kEventProgress, 0, 0);
        if (call == 0) release.Wait();
        c.Emit(kEventProgress, 100, 0);
        c.Emit(kEventState, 0, kStatePageDone);
    };
    TTestProject p;
    AddFile(p, L"one.pdf", {2});
    auto d = Make(p);
    ASSERT_TRUE(d->Start());
    ASSERT_TRUE(Rec.PumpUntil([&] { return Rec.Has(Progress(0, 0)); }));
    // Frees the driver while page 1 is blocked. Once released, the fake still calls the dropped
    // sink, and nothing may be posted or started.
    d.reset();
    Rec.Messages.clear();
    release.Open();
    Rec.PumpFor(300);
    EXPECT_TRUE(Rec.Messages.empty()) << Describe(Rec.Messages);
    EXPECT_EQ(Fake.ConvertCount(), 1);

    // Freed while the engine thread is inside an event (writing the output): the driver waits for it.
    Fake.Script.OnPage = nullptr;
    TGate inFinish;
    Fake.Script.OnFinish = [&] { inFinish.Open(); finishing.Wait(); };
    Rec.Messages.clear();
    TTestProject p2;
    AddFile(p2, L"two.pdf", {1});
    auto d2 = Make(p2);
    ASSERT_TRUE(d2->Start());
    ASSERT_TRUE(Rec.PumpUntil([&] { return Rec.Has(Button(0)) && inFinish.IsOpen(); }));
    // Opens the finish gate 300 ms later, from another thread, while the main thread is inside
    // d2.reset. The reset therefore has to wait for the engine thread to leave its event.
    std::thread opener([&] {
        Sleep(300);
        finishing.Open();
    });
    d2.reset();
    opener.join();
    // An event after the driver is gone: the last message must stay Done(0,1).
    Fake.Ctrl()->Emit(kEventProgress, 10, 0);
    Rec.PumpFor(200);
    EXPECT_EQ(Rec.Messages.back(), Done(0, 1)) << Describe(Rec.Messages);
    EXPECT_EQ(p2.Entries[0]->Status, fsFinish);
}

// ================================================================ our engine

TEST_F(DriverTest, BindingFindsThePluginsAndLogsItsSteps)
{
    TTestProject p;
    auto d = Make(p);
    // Uses the real engine. IndexOf with a start index requires each later log line to appear
    // after the format line.
    EXPECT_TRUE(d->EngineReady());
    EXPECT_GT(d->InKey(), 0);
    EXPECT_GT(d->OutKey(), 0);
    int i = Log.IndexOf(L"Input Format(.pdf,1.7), Output Format(.doc,rtf1.7)");
    ASSERT_GE(i, 0) << Log.Dump();
    EXPECT_GE(Log.IndexOf(L"EnumCtrl count:10", i), 0) << Log.Dump();
    EXPECT_TRUE(Log.ContainsPrefix(L"FileType:.pdf Vertion:1.7"));
    EXPECT_GE(Log.IndexOf(L"Output Format Information: rtf1.7  .doc", i), 0) << Log.Dump();
    // Built from the keys the driver actually found, so the test does not pin their values.
    EXPECT_GE(Log.IndexOf(Format(L"InKey:%d OutKey:%d", {d->InKey(), d->OutKey()}), i), 0) << Log.Dump();
    EXPECT_GE(Log.IndexOf(L"FInDocObj and FOutDocObj Create Success.", i), 0) << Log.Dump();
}

TEST_F(DriverTest, MissingLibraryOrPluginLeavesTheEngineUnusable)
{
    // A folder without the library.
    TConvert::EngineFolder = Dir.Path;
    {
        TTestProject p;
        p.Add(kFixtures + L"plain.pdf", Dir / L"plain.doc", 3);
        auto d = Make(p);
        EXPECT_FALSE(d->EngineReady());
        int i = Log.IndexOf(L"LoadLibrary qsFolio.dll Faild.");
        ASSERT_GE(i, 0) << Log.Dump();
        EXPECT_GE(Log.IndexOf(L"CoEnumCtrl.Create Faild!", i), 0) << Log.Dump();
        EXPECT_FALSE(d->Start());
        EXPECT_EQ(d->Missing, 1);
    }
    // The library with every plug-in but the output one.
    std::wstring dir = Dir / L"engine";
    CreateDirectoryW(dir.c_str(), nullptr);
    CreateDirectoryW((dir + L"\\plugins").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((kEngineDir + L"qsFolio.dll").c_str(), (dir + L"\\qsFolio.dll").c_str(), FALSE));
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((kEngineDir + L"plugins\\*.plugin").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    int copied = 0;
    do {
        std::wstring name = fd.cFileName;
        // rtf17.plugin is left out: it is the one reporting the "rtf1.7 .doc" output, as the
        // binding test's log shows.
        if (name == L"rtf17.plugin") continue;
        CopyFileW((kEngineDir + L"plugins\\" + name).c_str(), (dir + L"\\plugins\\" + name).c_str(), FALSE);
        ++copied;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    // At least two other plug-ins must have been copied, so the input side can still bind.
    ASSERT_GT(copied, 1);
    TConvert::EngineFolder = dir;
    TTestProject p;
    p.Add(kFixtures + L"plain.pdf", Dir / L"plain.doc", 3);
    auto d = Make(p);
    EXPECT_EQ(d->OutKey(), 0);
    EXPECT_GT(d->InKey(), 0);
    EXPECT_TRUE(Log.Contains(L"FOutDocObj Create Faild")) << Log.Dump();
    EXPECT_FALSE(d->Start());
    Rec.PumpFor(200);
    EXPECT_TRUE(Rec.Messages.empty()) << Describe(Rec.Messages);
    EXPECT_EQ(d->Missing, 1);
    // The driver is freed before the folder is switched back.
    d.reset();
    TConvert::EngineFolder = kEngineDir;
}

TEST_F(DriverTest, CheckFileReportsEncryptionPagesAndPasswords)
{
    struct Case {
        const wchar_t *Name;
        const wchar_t *Password;
        bool Result, UserPass;
        int TotalPage;
        bool PasswdRight;
    };
    // TotalPage is -1 whenever pages cannot be read: a missing or wrong password, or a garbage
    // file. The garbage file fails CheckFile yet reports the password as right, and the plain file
    // needs no password.
    const Case cases[] = {
        {L"plain.pdf", L"", true, false, 3, true},
        {L"rc4-128.pdf", L"", true, true, -1, false},
        {L"rc4-128.pdf", L"userpw", true, true, 3, true},
        {L"aes-256.pdf", L"wrong", true, true, -1, false},
        {L"garbage.pdf", L"", false, false, -1, true},
    };
    TTestProject p;
    auto d = Make(p);
    // One driver checks every case, each with a fresh entry.
    for (auto &c : cases) {
        SCOPED_TRACE(WideToUtf8(std::wstring(c.Name) + L" / " + c.Password));
        TTestEntry e;
        e.Source = kFixtures + c.Name;
        e.UserPassword = c.Password;
        EXPECT_EQ(d->CheckFile(&e), c.Result);
        EXPECT_EQ(e.UserPass, c.UserPass);
        EXPECT_EQ(e.TotalPage, c.TotalPage);
        EXPECT_EQ(e.PasswdRight, c.PasswdRight);
    }
}

TEST_F(DriverTest, EmptyListAndSingleLockedFile)
{
    {
        TTestProject p;
        auto d = Make(p);
        EXPECT_FALSE(d->Start());
        Rec.PumpFor(200);
        EXPECT_TRUE(Rec.Messages.empty());
    }
    TTestProject p;
    // Added with zero pages. CheckFile succeeds and marks the file as needing a user password, and
    // Start then skips it without creating any output.
    auto *e = p.Add(kFixtures + L"aes-128.pdf", Dir / L"aes-128.doc", 0);
    auto d = Make(p);
    EXPECT_TRUE(d->CheckFile(e));
    EXPECT_FALSE(d->Start());
    Rec.PumpFor(200);
    EXPECT_EQ(Rec.Messages, (std::vector<TPosted>{Button(1), Done(0, 1)})) << Describe(Rec.Messages);
    EXPECT_EQ(e->Status, fsSkip);
    EXPECT_TRUE(Log.Contains(L"password Error."));
    EXPECT_FALSE(Exists(Dir / L"aes-128.doc"));
}

TEST_F(DriverTest, PageSelectionsOfAFourPageFile)
{
    // A generated four-page file. The real engine gives the same progress and ticker values as the
    // scripted one, and the RTF output must contain exactly the selected "Page N of" texts.
    WriteFileBytes(Dir / L"four.pdf", MakePdf(4));
    struct Case {
        const wchar_t *Score;
        std::vector<TPosted> Expected;
        std::vector<int> Ticker;
        std::vector<const char *> Texts, Missing;
    };
    const Case cases[] = {
        {L"1,3", {Progress(0, 0), Progress(0, 45), Progress(0, 45), Progress(0, 90), Button(0), Button(1), Done(0, 1)}, {95, 100}, {"Page 1 of", "Page 3 of"}, {"Page 2 of", "Page 4 of"}},
        {L"All", {Progress(0, 0), Progress(0, 22), Progress(0, 22), Progress(0, 45), Progress(0, 45), Progress(0, 67), Progress(0, 67), Progress(0, 90), Button(0), Button(1), Done(0, 1)}, {92, 95, 98, 100}, {"Page 1 of", "Page 4 of"}, {}},
    };
    int n = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.Score));
        Rec.Messages.clear();
        TTestProject p;
        // A numbered output per case, so the second case never reads the first one's file.
        std::wstring out = Dir / (L"four-" + std::to_wstring(++n) + L".doc");
        auto *e = p.Add(Dir / L"four.pdf", out, 0);
        auto d = Make(p);
        ASSERT_TRUE(d->CheckFile(e));
        EXPECT_EQ(e->TotalPage, 4);
        e->StorePageScore(c.Score);
        ASSERT_TRUE(d->Start());
        ASSERT_TRUE(Rec.WaitDone());
        EXPECT_EQ(WithoutTicker(c.Ticker), c.Expected) << Describe(Rec.Messages);
        EXPECT_EQ(e->Status, fsFinish);
        std::string doc = ReadFileBytes(out);
        // rfind at position 0 is a prefix test: the output must start with "{\\rtf".
        EXPECT_EQ(doc.rfind("{\\rtf", 0), 0u);
        for (auto t : c.Texts) EXPECT_NE(doc.find(t), std::string::npos) << t;
        for (auto t : c.Missing) EXPECT_EQ(doc.find(t), std::string::npos) << t;
    }
}

TEST_F(DriverTest, PauseHoldsTheBatchAndResumeConvertsEveryPageOnce)
{
    // 200 pages keep the batch running long enough to pause it.
    const int pages = 200;
    WriteFileBytes(Dir / L"long.pdf", MakePdf(pages));
    TTestProject p;
    auto *e = p.Add(Dir / L"long.pdf", Dir / L"long.doc", 0);
    auto d = Make(p);
    ASSERT_TRUE(d->CheckFile(e));
    e->ReparsePageList();
    ASSERT_TRUE(d->Start());
    d->Pause();
    Rec.PumpFor(300);
    // Two samples 300 ms apart must show the same count of started pages.
    int held = Log.Count(L"Start Convert File Page:");
    Rec.PumpFor(300);
    EXPECT_EQ(Log.Count(L"Start Convert File Page:"), held) << "nothing converts during the pause";
    EXPECT_FALSE(Rec.Finished());
    d->Resume();
    ASSERT_TRUE(Rec.WaitDone(60000));
    EXPECT_EQ(Rec.Messages.back(), Done(0, 1));
    std::vector<std::wstring> asked;
    for (auto &l : Log.Lines())
        if (l.rfind(L"Start Convert File Page:", 0) == 0) asked.push_back(l);
    // After resuming, exactly 200 starts are logged, in the order 1 to 200. No page is repeated or
    // skipped across the pause.
    ASSERT_EQ((int)asked.size(), pages);
    for (int i = 0; i < pages; ++i) EXPECT_EQ(asked[i], L"Start Convert File Page:" + std::to_wstring(i + 1));
    EXPECT_EQ(e->Status, fsFinish);
    EXPECT_NE(ReadFileBytes(Dir / L"long.doc").find("Page 200 of"), std::string::npos);
}

TEST_F(DriverTest, StopInTheMiddleOfAFile)
{
    WriteFileBytes(Dir / L"long.pdf", MakePdf(300));
    TTestProject p;
    auto *e = p.Add(Dir / L"long.pdf", Dir / L"long.doc", 0);
    auto *next = p.Add(kFixtures + L"plain.pdf", Dir / L"plain.doc", 3);
    auto d = Make(p);
    ASSERT_TRUE(d->CheckFile(e));
    e->ReparsePageList();
    // A stale output is written beforehand; the stop must leave no file at that path.
    WriteFileBytes(e->OutFile, "partial");
    ASSERT_TRUE(d->Start());
    EXPECT_TRUE(d->SinkConnected());
    d->SetClosing(true);  // the window closes: the stop also disconnects the sink
    d->Stop();
    ASSERT_TRUE(Rec.WaitDone());
    Rec.PumpFor(200);
    EXPECT_EQ(Rec.Messages.back(), Done(0, 3)) << Describe(Rec.Messages);
    EXPECT_FALSE(Rec.Has(Done(0, 1)));
    EXPECT_FALSE(Rec.Has(Done(0, 0)));
    EXPECT_EQ(e->Status, fsNew);
    EXPECT_TRUE(e->OutFile.empty());
    EXPECT_FALSE(Exists(Dir / L"long.doc"));
    EXPECT_EQ(next->Status, fsNew);
    EXPECT_FALSE(Exists(Dir / L"plain.doc"));
    EXPECT_TRUE(Log.Contains(L"Stop Convert"));
    EXPECT_FALSE(d->SinkConnected());
    // The disconnect must be logged after the stop line, and the second entry is never started.
    EXPECT_GE(Log.IndexOf(L"Disconnect Notify", Log.IndexOf(L"Stop Convert")), 0) << Log.Dump();
}

TEST_F(DriverTest, BatchOfPlainEncryptedLockedAndDamagedFiles)
{
    struct Case {
        const wchar_t *Name;
        const wchar_t *Password;
        TFileStatus Status;
        const char *Text;  // in the output; null: no output
    };
    const Case cases[] = {
        {L"plain.pdf", L"", fsFinish, "Marmalade sandwiches"},
        {L"rc4-128.pdf", L"userpw", fsFinish, "lighthouse keepers"},
        {L"aes-128.pdf", L"", fsSkip, nullptr},
        {L"garbage.pdf", L"", fsError, nullptr},
        {L"damaged-startxref.pdf", L"", fsFinish, "Alpha bravo"},
    };
    TTestProject p;
    auto d = Make(p);
    std::vector<TTestEntry *> entries;
    for (auto &c : cases) {
        std::wstring name = c.Name;
        auto *e = p.Add(kFixtures + name, Dir / (name.substr(0, name.size() - 4) + L".doc"), 0);
        e->UserPassword = c.Password;
        // CheckFile's result is ignored here, so the garbage file still enters the batch and ends
        // as fsError. The damaged-startxref file still converts.
        d->CheckFile(e);
        e->ReparsePageList();
        entries.push_back(e);
    }
    ASSERT_TRUE(d->Start());
    ASSERT_TRUE(Rec.WaitDone(60000));
    Rec.PumpFor(100);
    std::vector<TPosted> dones;
    for (auto &m : Rec.Messages)
        if (m.Msg == WM_CONVERT_DONE) dones.push_back(m);
    // Every entry gets a Done, with 0 for all but the last, which carries 1.
    EXPECT_EQ(dones, (std::vector<TPosted>{Done(0, 0), Done(1, 0), Done(2, 0), Done(3, 0), Done(4, 1)})) << Describe(Rec.Messages);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(WideToUtf8(cases[i].Name));
        EXPECT_EQ(entries[i]->Status, cases[i].Status);
        std::string doc = ReadFileBytes(entries[i]->OutFile);
        if (cases[i].Text) {
            EXPECT_EQ(doc.rfind("{\\rtf", 0), 0u);
            EXPECT_NE(doc.find(cases[i].Text), std::string::npos);
        } else {
            // Entries without output are expected to read back as empty.
            EXPECT_TRUE(doc.empty());
        }
    }
    EXPECT_TRUE(Log.Contains(L"password Error."));
    EXPECT_TRUE(Log.ContainsPrefix(L"Open Result: -"));
    EXPECT_TRUE(Log.Contains(L"Connect Notify"));
}

TEST(DriverStartup, RegistersTheEngineWithTheSystemTool)
{
    std::wstring file, params;
    int show = -1;
    auto saved = ShellExecuteHook;
    // The hook records the call and returns 42, a value ShellExecute uses for success, so no
    // process starts.
    ShellExecuteHook = [&](HWND, const wchar_t *, const wchar_t *f, const wchar_t *p, const wchar_t *, int s) {
        file = f ? f : L"";
        params = p ? p : L"";
        show = s;
        return 42;
    };
    String savedFolder = ProgramFolder;
    ProgramFolder = kEngineDir;
    RegisterEngineServer();
    // The folder and hook are restored before the checks.
    ProgramFolder = savedFolder;
    ShellExecuteHook = saved;
    EXPECT_TRUE(EndsText(L"\\regsvr32.exe", file)) << WideToUtf8(file);
    // The library's short path is passed quoted, after /s, and the window is hidden.
    EXPECT_EQ(params, L"/s \"" + GetShortPath(kEngineDir + L"qsFolio.dll") + L"\"");
    EXPECT_EQ(show, SW_HIDE);
}

}  // namespace
