// The worker pool against real peers: handlers on the main thread, worker reuse, cancel, status
// 2 versus 3, idle end, the shared queue for an eleventh server and shutdown during a handler wait.
#include <gtest/gtest.h>
#include "HttpTestUtil.h"
#include "HttpThreadPool.h"
#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace {

// Joins the parts as given, so every path passed here begins with a slash.
String URLOf(const String &port, const String &path) { return L"http://127.0.0.1:" + port + path; }

// Runs synchronised calls on this (the main) thread until the condition holds or the time is up.
bool PumpUntil(const std::function<bool()> &done, int ms)
{
    DWORD start = GetTickCount();
    // The condition is checked before any pump, so one that already holds returns true at once
    // without running queued calls.
    while (!done()) {
        // The unsigned tick difference stays right across a counter wrap; the cast to int compares
        // it against the limit in milliseconds.
        if ((int)(GetTickCount() - start) > ms) return false;
        // Runs whatever synchronised calls worker threads have queued, waiting up to 10 ms for one
        // to arrive.
        CheckSynchronize(10);
    }
    return true;
}

// Keeps every handler call in arrival order with its status and tick, and notes whether any
// handler ran on another thread, which the tests expect never to happen.
class Recorder : public TObject {
public:
    struct Done {
        unsigned char status;
        String text;   // file name, or the document element's text
        DWORD tick;
    };
    std::vector<Done> xml, files;
    int progress = 0;
    bool offMainThread = false;

    void XmlDone(TObject *, unsigned char status, const IXMLDocumentPtr &doc)
    {
        // The flag is sticky: one call off the main thread keeps it true for the rest of the test.
        offMainThread |= !IsMainThread();
        String text;
        // Text is filled only for a successful parse with a root element, as "name:text", for
        // example "r:café"; failures record an empty text.
        if (status == 1 && doc && doc->GetDocumentElement())
            text = doc->GetDocumentElement()->GetNodeName() + L":" + doc->GetDocumentElement()->GetText();
        xml.push_back({status, text, GetTickCount()});
    }
    void FileDone(TObject *, unsigned char status, const String &name)
    {
        offMainThread |= !IsMainThread();
        files.push_back({status, name, GetTickCount()});
    }
    void Progress(TObject *, int64_t, int64_t)
    {
        offMainThread |= !IsMainThread();
        ++progress;
    }
    // Each call builds a new event bound to this recorder; the cancel test passes such a fresh one
    // to Cancel for a fetch queued with an earlier one.
    THttpXMLDoneEvent XmlHandler() { return THttpXMLDoneEvent(this, &Recorder::XmlDone); }
    THttpFileDoneEvent FileHandler() { return THttpFileDoneEvent(this, &Recorder::FileDone); }
    THTTPProgressEvent ProgressHandler() { return THTTPProgressEvent(this, &Recorder::Progress); }
};

// Reads the peer ports that run_http.sh exports and skips when any is missing.
struct PeerPool : ::testing::Test {
    String fake, nginx;
    std::vector<String> extra;
    void SetUp() override
    {
        fake = Env(L"HTTP_FAKE_PORT");
        nginx = Env(L"HTTP_NGINX_PORT");
        String list = Env(L"HTTP_FAKE_EXTRA_PORTS");
        if (fake.empty() || nginx.empty() || list.empty()) GTEST_SKIP() << "run through run_http.sh";
        // Splits the comma list, e.g. "81,82": i=0 finds j=2 and keeps "81", then i=3 finds no
        // comma, so j=5 and "82" is kept; the loop ends when i passes the end.
        for (size_t i = 0, j; i < list.size(); i = j + 1) {
            j = list.find(L',', i);
            if (j == String::npos) j = list.size();
            extra.push_back(list.substr(i, j - i));
        }
        // Starts each test on a new pool, so worker counts begin at zero and the timeout applies
        // to it; TearDown frees it again so no worker outlives the test.
        FreeHttpPool();
        HttpPool()->ClientTimeOut = 5000;
    }
    void TearDown() override { FreeHttpPool(); }
};

} // namespace

TEST_F(PeerPool, XmlFetchesShareOneWorkerAndItsConnection)
{
    Recorder r;
    THttpGet::GetXML(URLOf(nginx, L"/update.xml?pool-a"), L"", r.XmlHandler());
    THttpGet::GetXML(URLOf(nginx, L"/update.xml?pool-b"), L"", r.XmlHandler());
    // Checked right after queuing, before any pump: the second fetch to the same server joins the
    // existing worker instead of starting another.
    EXPECT_EQ(HttpPool()->WorkerCount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return r.xml.size() == 2; }, 10000));
    EXPECT_EQ(r.xml[0].status, 1);
    EXPECT_EQ(r.xml[1].status, 1);
    EXPECT_EQ(r.xml[0].text.substr(0, 7), L"Update:");
    EXPECT_FALSE(r.offMainThread);
    // Gives nginx time to write both requests to its log.
    Sleep(200);
    std::string log = ReadFileBytes(Env(L"HTTP_NGINX_LOG"));
    // Takes the first space-separated field of the log line holding the query, or "?" when the
    // query is absent; equal fields mean both requests came over one connection.
    auto conn = [&](const char *q) {
        size_t at = log.find(q);
        if (at == std::string::npos) return std::string("?");
        size_t start = log.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        return log.substr(start, log.find(' ', start) - start);
    };
    EXPECT_EQ(conn("pool-a"), conn("pool-b")) << "the second fetch reused the first one's connection";
}

TEST_F(PeerPool, XmlIsDecodedByItsDeclaredEncodingAndBadAnswersFail)
{
    Recorder r;
    THttpGet::GetXML(URLOf(fake, L"/xml-latin1"), L"", r.XmlHandler());
    THttpGet::GetXML(URLOf(fake, L"/xml-utf8"), L"", r.XmlHandler());
    THttpGet::GetXML(URLOf(fake, L"/not-xml"), L"", r.XmlHandler());
    THttpGet::GetXML(URLOf(fake, L"/notfound"), L"", r.XmlHandler());
    ASSERT_TRUE(PumpUntil([&] { return r.xml.size() == 4; }, 15000));
    EXPECT_EQ(r.xml[0].status, 1);
    EXPECT_EQ(r.xml[0].text, L"r:caf\u00e9");
    EXPECT_EQ(r.xml[1].status, 1);
    EXPECT_EQ(r.xml[1].text, L"r:caf\u00e9");
    // A body that does not parse and a 404 both end as status 2.
    EXPECT_EQ(r.xml[2].status, 2);
    EXPECT_EQ(r.xml[3].status, 2);
}

TEST_F(PeerPool, TimeOutIsStatusThreeForFilesAndTwoForXml)
{
    // Shortened so that the stalled header and the stalled body both time out within the pump
    // limit.
    HttpPool()->ClientTimeOut = 1000;
    TTempDir dir;
    Recorder r;
    THttpGet::GetXML(URLOf(fake, L"/stall-header"), L"", r.XmlHandler());
    THttpGet::GetFile(URLOf(fake, L"/stall-body"), L"", &r, r.FileHandler(), nullptr, dir / L"a.bin");
    THttpGet::GetFile(URLOf(fake, L"/notfound"), L"", &r, r.FileHandler(), nullptr, dir / L"b.bin");
    THttpGet::GetFile(URLOf(nginx, L"/data.bin"), L"", &r, r.FileHandler(), r.ProgressHandler(), dir / L"c.bin");
    ASSERT_TRUE(PumpUntil([&] { return r.xml.size() == 1 && r.files.size() == 3; }, 20000));
    EXPECT_EQ(r.xml[0].status, 2);
    std::map<String, int> byName;
    // Downloads may finish in any order, so results are matched by file name.
    for (auto &d : r.files) byName[d.text] = d.status;
    EXPECT_EQ(byName[dir / L"a.bin"], 3);
    EXPECT_EQ(byName[dir / L"b.bin"], 2);
    EXPECT_EQ(byName[dir / L"c.bin"], 1);
    EXPECT_GT(r.progress, 0);
    EXPECT_FALSE(r.offMainThread);
    EXPECT_EQ(GetFileSize64(dir / L"c.bin"), 300000);
    // The download that timed out leaves no file behind.
    EXPECT_FALSE(WideFileExists(dir / L"a.bin"));
}

TEST_F(PeerPool, CancelByOwnerOrHandlerCallsNoHandler)
{
    TTempDir dir;
    Recorder owner, other;
    THttpGet::GetFile(URLOf(fake, L"/slow"), L"", &owner, owner.FileHandler(), owner.ProgressHandler(), dir / L"1");
    THttpGet::GetFile(URLOf(fake, L"/slow"), L"", &owner, owner.FileHandler(), nullptr, dir / L"2");
    THttpGet::GetFile(URLOf(fake, L"/slow"), L"", &other, other.FileHandler(), nullptr, dir / L"3");
    THttpGet::GetXML(URLOf(fake, L"/xml-utf8"), L"", other.XmlHandler());
    // No pumping here, so no handler can run before the cancels below.
    Sleep(300);   // the first is running now
    // Cancels both of the owner's downloads, the one running and the one queued; the XML fetch is
    // cancelled through its handler instead, and only the other's download must finish.
    THttpGet::CancelOwner(&owner);
    THttpGet::Cancel(other.XmlHandler());
    ASSERT_TRUE(PumpUntil([&] { return other.files.size() == 1; }, 10000));
    // Pumps a further 500 ms with a condition that never holds, so that a handler of a cancelled
    // job would have had time to arrive.
    PumpUntil([] { return false; }, 500);
    EXPECT_TRUE(owner.files.empty());
    EXPECT_EQ(owner.progress, 0);
    EXPECT_TRUE(other.xml.empty());
    EXPECT_EQ(other.files[0].status, 1);
    EXPECT_FALSE(WideFileExists(dir / L"1"));
    EXPECT_FALSE(WideFileExists(dir / L"2"));
}

TEST_F(PeerPool, EleventhServerWaitsInTheSharedQueue)
{
    ASSERT_GE(extra.size(), 11u);
    TTempDir dir;
    Recorder r;
    for (int i = 0; i < 11; ++i)
        THttpGet::GetFile(URLOf(extra[i], L"/slow"), L"", &r, r.FileHandler(), nullptr,
                          dir / L"f" + std::to_wstring(i));
    // Ten workers at most, one per server; the eleventh request waits in the shared queue.
    EXPECT_EQ(HttpPool()->WorkerCount(), 10);
    EXPECT_EQ(HttpPool()->SharedQueue->Count(), 1);
    ASSERT_TRUE(PumpUntil([&] { return r.files.size() == 11; }, 20000));
    for (auto &d : r.files) EXPECT_EQ(d.status, 1) << d.text;
    EXPECT_EQ(r.files.back().text, dir / L"f10") << "the eleventh ran after a worker was free";
    // The eleventh started only after a slow download ended, so it finished at least a second
    // after the first one.
    EXPECT_GE(r.files.back().tick - r.files.front().tick, 1000u);
    EXPECT_LE(HttpPool()->WorkerCount(), 10);
}

TEST_F(PeerPool, IdleWorkerEndsAndAFreeWorkerServesAnyServer)
{
    // Short idle time, so both workers end within the 6 s wait below.
    HttpPool()->IdleTime = 1500;
    Recorder r;
    TTempDir dir;
    THttpGet::GetFile(URLOf(fake, L"/plain-notimeout"), L"", &r, r.FileHandler(), nullptr, dir / L"a");
    ASSERT_TRUE(PumpUntil([&] { return r.files.size() == 1; }, 5000));
    EXPECT_EQ(HttpPool()->WorkerCount(), 1);
    // Busy with an open connection to the fake: another server gets its own worker.
    THttpGet::GetFile(URLOf(extra[0], L"/plain-notimeout"), L"", &r, r.FileHandler(), nullptr, dir / L"b");
    // The first worker still holds its connection to the fake, so the new server gets a second
    // worker.
    EXPECT_EQ(HttpPool()->WorkerCount(), 2);
    ASSERT_TRUE(PumpUntil([&] { return r.files.size() == 2; }, 5000));
    ASSERT_TRUE(PumpUntil([&] { return HttpPool()->WorkerCount() == 0 && HttpPool()->Workers.empty(); }, 6000))
        << "workers end after their idle time";
    // With every worker gone, a new request must start a fresh worker.
    THttpGet::GetFile(URLOf(fake, L"/plain"), L"", &r, r.FileHandler(), nullptr, dir / L"c");
    ASSERT_TRUE(PumpUntil([&] { return r.files.size() == 3; }, 5000));
    EXPECT_EQ(r.files[2].status, 1);
}

TEST_F(PeerPool, ShutdownWhileAWorkerWaitsInSynchronizeReturns)
{
    TTempDir dir;
    Recorder r;
    THttpGet::GetFile(URLOf(nginx, L"/data.bin"), L"", &r, r.FileHandler(), r.ProgressHandler(), dir / L"d");
    Sleep(700);   // no pumping: the worker now waits in its first progress call
    std::atomic<bool> finished{false};
    // Polls 200 times at 50 ms, so after 10 s without shutdown returning it ends the process with
    // code 3.
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !finished; ++i) Sleep(50);
        if (!finished) {
            std::fprintf(stderr, "pool shutdown deadlocked\n");
            TerminateProcess(GetCurrentProcess(), 3);
        }
    });
    DWORD t = GetTickCount();
    FreeHttpPool();
    finished = true;
    watchdog.join();
    EXPECT_LT(GetTickCount() - t, 5000u);
    // The progress call the worker was waiting in never ran, and no done handler was called.
    EXPECT_EQ(r.progress, 0);
    EXPECT_TRUE(r.files.empty());
    CheckSynchronize(0);
}
