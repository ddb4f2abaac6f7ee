/*
 * Exercises the foundation classes through their public calls: the ExtractToken tokenizer, the
 * growth and lookup rules of TIdentList and TFSEventList, ownership in TFSObjectList, the
 * process-wide TSingleton slot, TThreadedQueue, the TFSThread lifecycle, and the wide file and
 * temporary memory streams. Small TObject descendants record what happens to them in counters or a
 * shared Journal, so each test can check the order of callbacks and destructions as well as return
 * values. The singleton tests reset global counters and rely on the shared slot being empty when
 * they start. The thread tests swap the global application exception handler and restore it before
 * they finish.
 */
#include <gtest/gtest.h>
#include <climits>
#include <thread>
#include <vector>
#include "AppCore.h"
#include "FSClasses.h"
#include "FoundationTestUtils.h"

namespace {

// ---- ExtractToken -----------------------------------------------------------------------------

TEST(ExtractToken, WalksEmptyPiecesAndStopsAtTheEnd)
{
    // One expected call: the token it should yield and the 1-based position it should leave
    // behind.
    struct Step {
        String Token;
        int PosAfter;
    };
    // Steps run in order, and each call starts from the position the previous call left, so a case
    // describes a whole walk through Text.
    struct Case {
        const wchar_t *Text;
        const wchar_t *Delims;
        std::vector<Step> Steps;
    } cases[] = {
        {L"a,,b", L",", {{L"a", 3}, {L"", 4}, {L"b", 5}, {L"", 5}}},
        {L"10,20,30,", L",", {{L"10", 4}, {L"20", 7}, {L"30", 10}, {L"", 10}}},
        {L",", L",", {{L"", 2}, {L"", 2}}},
        {L"x", L",", {{L"x", 2}, {L"", 2}}},
        {L"", L",", {{L"", 1}}},
        {L"name(3,4)", L"(,)", {{L"name", 6}, {L"3", 8}, {L"4", 10}, {L"", 10}}},
        // Characters at or above 256 never delimit, even when listed.
        {L"a\u0100b;c", L";\u0100", {{L"a\u0100b", 5}, {L"c", 6}}},
    };
    // Trace for "a,,b": starting at 1, the calls yield "a" with pos 3 (past the comma), then ""
    // with pos 4, then "b" with pos 5, then "" with pos still 5. At the end the position stays at
    // Length+1.
    for (const auto &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.Text));
        int pos = 1;
        for (const auto &s : c.Steps) {
            // The output is seeded with junk so that each step proves ExtractToken overwrites it,
            // even when the token is empty.
            String token = L"junk";
            ExtractToken(c.Text, pos, c.Delims, token);
            EXPECT_EQ(token, s.Token);
            EXPECT_EQ(pos, s.PosAfter);
        }
    }
    String token = L"junk";
    // Position 0 lies before the 1-based range, so the call yields an empty token and leaves pos
    // untouched.
    int pos = 0;
    ExtractToken(L"abc", pos, L",", token);
    EXPECT_EQ(token, L"");
    EXPECT_EQ(pos, 0);
}

// ---- Growth -------------------------------------------------------------------------------------

const std::vector<int> kGrowth = {4, 8, 12, 28, 44, 60, 76, 95, 118, 147};

// Records each distinct capacity while 140 entries are added. The table steps by 4 up to 12, then
// by 16 up to 76, then by a quarter of the current capacity: 76 + 19 = 95, and 95 + 23 = 118.
TEST(Growth, IdentListAndEventListGrowInTheSameSteps)
{
    TIdentList ids;
    TFSEventList events;
    std::vector<int> idSteps, eventSteps;
    for (int i = 0; i < 140; ++i) {
        ids.Add(i, nullptr);
        // A capacity is pushed only when it differs from the last one recorded, so the vector
        // holds the sequence of reallocations.
        if (idSteps.empty() || idSteps.back() != ids.Capacity()) idSteps.push_back(ids.Capacity());
        // Code pointers of i+1 make every method distinct and non-null. The event list returns the
        // existing index for a duplicate, so repeated methods would never reach 140 entries.
        events.Add(TEventMethod{reinterpret_cast<void *>((INT_PTR)i + 1), nullptr});
        if (eventSteps.empty() || eventSteps.back() != events.Capacity()) eventSteps.push_back(events.Capacity());
    }
    EXPECT_EQ(idSteps, kGrowth);
    EXPECT_EQ(eventSteps, kGrowth);
    EXPECT_EQ(ids.Count(), 140);
    EXPECT_EQ(events.Count(), 140);
}

// ---- TIdentList ---------------------------------------------------------------------------------

class Tagged : public TObject {
    VCL_CLASS(Tagged, TObject)
public:
    explicit Tagged(int tag = 0) : Tag(tag) {}
    int Tag;
};

// Counts OnChange notifications. The tests expect one for each Add that actually inserts.
class ChangeCounter : public TObject {
    VCL_CLASS(ChangeCounter, TObject)
public:
    void Changed(TObject *) { ++Calls; }
    int Calls = 0;
};

// With sorting off, Add appends at the end whatever the key, keeps duplicate keys, and lookups by
// key report the earliest match.
TEST(IdentList, UnsortedKeepsDuplicatesAndFindsTheFirst)
{
    Tagged a(1), b(2);
    TIdentList list;
    ChangeCounter counter;
    list.OnChange = TNotifyEvent(&counter, &ChangeCounter::Changed);
    EXPECT_EQ(list.Add(7, &a), 0);
    EXPECT_EQ(list.Add(3, nullptr), 1);
    EXPECT_EQ(list.Add(7, &b), 2);
    EXPECT_EQ(list.Count(), 3);
    // All three adds notify, including the one with the duplicate key 7.
    EXPECT_EQ(counter.Calls, 3);
    EXPECT_EQ(list.FindObject(7), &a);
    EXPECT_EQ(list.IndexOf(3), 1);
    EXPECT_EQ(list.IndexOf(99), -1);
    EXPECT_EQ(list.FindObject(99), nullptr);
    EXPECT_EQ(list.Keys(2), 7);
    EXPECT_EQ(list.Objects(2), &b);
    // Index 3 equals Count and is out of range. The message carries the offending index.
    try {
        list.Keys(3);
        ADD_FAILURE() << "no exception";
    } catch (const EListError &e) {
        EXPECT_EQ(e.Message(), L"List index out of bounds (3)");
    }
    EXPECT_THROW(list.Objects(-1), EListError);
}

// Covers the three duplicate modes in turn: dupAccept, the default set by no call, and dupError.
TEST(IdentList, SortedDuplicateRules)
{
    Tagged first(1), second(2), third(3);
    {
        TIdentList list;
        list.SetSorted(true);
        list.SetDuplicates(dupAccept);
        list.Add(9, nullptr);
        list.Add(5, &first);
        list.Add(1, nullptr);
        // With dupAccept the keys are now 1, 5(second), 5(first), 9, so another 5 goes in at index
        // 1, ahead of both existing 5s.
        list.Add(5, &second);
        // The newcomer goes before the existing equal keys.
        EXPECT_EQ(list.Add(5, &third), 1);
        EXPECT_EQ(list.Objects(1), &third);
        EXPECT_EQ(list.Count(), 5);
        int index = -1;
        // Find reports true and the index of the first entry in the run of equal keys.
        EXPECT_TRUE(list.Find(5, index));
        EXPECT_EQ(index, 1);   // the first of the run
        EXPECT_EQ(list.IndexOf(5), 1);
    }
    {
        TIdentList list;
        list.SetSorted(true);
        list.Add(5, &first);
        list.Add(2, nullptr);
        // In the default mode the keys are [2, 5]. Adding 5 again returns the existing index 1 and
        // keeps the original object rather than replacing it.
        EXPECT_EQ(list.Add(5, &second), 1);   // ignore: the index of the existing key
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.FindObject(5), &first);
    }
    {
        TIdentList list;
        list.SetSorted(true);
        list.SetDuplicates(dupError);
        list.Add(5, &first);
        try {
            // dupError raises and leaves the list unchanged, as the count check below confirms.
            list.Add(5, &second);
            ADD_FAILURE() << "no exception";
        } catch (const EListError &e) {
            EXPECT_EQ(e.Message(), L"String list does not allow duplicates");
        }
        EXPECT_EQ(list.Count(), 1);
    }
}

TEST(IdentList, SortedOrderHoldsAcrossTheWholeKeyRange)
{
    TIdentList list;
    list.SetSorted(true);
    // The keys include both ends of the int range, whose difference does not fit in an int, so the
    // order must come from comparing keys rather than subtracting them.
    const int keys[] = {0, INT_MAX, -1, INT_MIN, 42, -42, 1000000, INT_MIN + 1, 7};
    for (int k : keys) list.Add(k, nullptr);
    ASSERT_EQ(list.Count(), 9);
    // Strict less-than: all nine keys are distinct, so equal neighbours would fail as well as
    // reversed ones.
    for (int i = 1; i < list.Count(); ++i) EXPECT_LT(list.Keys(i - 1), list.Keys(i));
    for (int k : keys) EXPECT_GE(list.IndexOf(k), 0) << k;
    int index = -1;
    // Sorted keys are INT_MIN, INT_MIN+1, -42, -1, 0, 7, 42, 1000000, INT_MAX. The missing key 8
    // gets insertion point 6, between 7 at index 5 and 42 at index 6.
    EXPECT_FALSE(list.Find(8, index));
    EXPECT_EQ(list.Keys(index - 1), 7);   // insertion point
    EXPECT_EQ(list.Keys(index), 42);

    // Switching sorting on later orders what is already there.
    TIdentList late;
    Tagged a(1), b(2);
    late.Add(3, &a);
    late.Add(1, nullptr);
    late.Add(3, &b);
    // Turning on sorting after the adds turns [3, 1, 3] into [1, 3, 3], so the first 3 is now
    // found at index 1.
    late.SetSorted(true);
    EXPECT_EQ(late.Keys(0), 1);
    EXPECT_EQ(late.IndexOf(3), 1);
}

// ---- TFSEventList -------------------------------------------------------------------------------

TEST(EventList, NoDuplicatesRemoveAndRangeErrors)
{
    // The two ints give distinct data pointers and the two functions distinct code pointers. They
    // serve only as identities and are never called.
    int objA = 0, objB = 0;
    void *code1 = reinterpret_cast<void *>(&HandleAppException);
    void *code2 = reinterpret_cast<void *>(&ExtractToken);
    TFSEventList list;
    EXPECT_EQ(list.Add({code1, &objA}), 0);
    // Methods compare by both code and data, so the same code with other data counts as a new
    // entry.
    EXPECT_EQ(list.Add({code1, &objB}), 1);   // same code, other data: a different method
    EXPECT_EQ(list.Add({code2, &objA}), 2);
    // Adding a method already present returns its index instead of appending it.
    EXPECT_EQ(list.Add({code1, &objA}), 0);   // present already
    EXPECT_EQ(list.Count(), 3);

    // Remove returns the index the method occupied, or -1 when it is absent.
    EXPECT_EQ(list.Remove({code1, &objB}), 1);
    EXPECT_EQ(list.Remove({code1, &objB}), -1);
    TEventMethod m;
    list.GetItem(1, m);
    EXPECT_EQ(m, (TEventMethod{code2, &objA}));   // later entries moved down
    EXPECT_EQ(list.IndexOf({code2, &objA}), 1);

    try {
        // Count is 2 here, so index 2 is out of range.
        list.Delete(2);
        ADD_FAILURE() << "no exception";
    } catch (const EListError &e) {
        EXPECT_EQ(e.Message(), L"List index out of bounds (2)");
    }
    try {
        // A capacity below the current Count of 2 is rejected, and the message shows the requested
        // value.
        list.SetCapacity(1);
        ADD_FAILURE() << "no exception";
    } catch (const EListError &e) {
        EXPECT_EQ(e.Message(), L"List capacity out of bounds (1)");
    }
    EXPECT_THROW(list.SetCapacity(134217728), EListError);
    // A capacity at or above Count is accepted and reported back exactly.
    list.SetCapacity(10);
    EXPECT_EQ(list.Capacity(), 10);
    list.Delete(0);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 0);
}

// ---- TFSObjectList ------------------------------------------------------------------------------

struct Journal {
    // An ordered log shared by the watcher and the tracked items, so one vector shows how
    // notifications and destructions interleave.
    std::vector<std::string> Lines;
};

class Tracked : public TObject {
    VCL_CLASS(Tracked, TObject)
public:
    Tracked(Journal &j, std::string name) : J(j), Name(std::move(name)) {}
    // Every destruction is logged, which shows which items the list freed and when.
    ~Tracked() override { J.Lines.push_back("free " + Name); }
    Journal &J;
    std::string Name;
};

class NotifyWatcher : public TObject {
    VCL_CLASS(NotifyWatcher, TObject)
public:
    explicit NotifyWatcher(Journal &j) : J(j) {}
    // The names table is indexed by Action, so its order has to match the enumerator values of
    // TListNotification.
    void Seen(void *Item, TListNotification Action)
    {
        static const char *names[] = {"added", "extracted", "deleted"};
        // The item is still alive when the callback sees it.
        J.Lines.push_back(std::string(names[Action]) + " " + static_cast<Tracked *>(Item)->Name);
    }
    Journal &J;
};

// Walks one owning list through Add, Extract, Delete and Clear. The journal shows that the
// callback always comes before any free, and that only owned deletions free.
TEST(FSObjectList, CallbackFirstThenFreeOwnedDeletedItems)
{
    Journal j;
    NotifyWatcher watcher(j);
    auto *list = new TFSObjectList(true);
    list->OnNotify = TFSListNotifyEvent(&watcher, &NotifyWatcher::Seen);
    auto *a = new Tracked(j, "a");
    auto *b = new Tracked(j, "b");
    auto *c = new Tracked(j, "c");
    list->Add(a);
    list->Add(b);
    list->Add(c);
    // Extract removes b and notifies "extracted", but does not free it even though the list owns
    // its items.
    list->Extract(b);   // never freed
    // Index 0 now holds a: the callback logs "deleted a", then ownership frees it.
    list->Delete(0);
    list->SetOwnsObjects(false);
    // Clear still notifies "deleted c", but with ownership off c is not freed.
    list->Clear();      // not owned now: c stays alive
    list->SetOwnsObjects(true);
    // The list is already empty, so turning ownership back on frees nothing when it is destroyed.
    delete list;
    std::vector<std::string> expected = {"added a",   "added b", "added c", "extracted b",
                                         "deleted a", "free a",  "deleted c"};
    EXPECT_EQ(j.Lines, expected);
    // The list never freed b or c, so the test frees them here, after the journal has been
    // checked.
    delete b;
    delete c;
}

TEST(FSObjectList, DestroyFreesOwnedItems)
{
    Journal j;
    {
        TFSObjectList list(true);
        list.Add(new Tracked(j, "x"));
        list.Add(new Tracked(j, "y"));
    }
    // Destruction frees owned items from last to first, so y goes before x.
    EXPECT_EQ(j.Lines, (std::vector<std::string>{"free y", "free x"}));
}

// ---- TSingleton ---------------------------------------------------------------------------------

int g_singletonConstructed = 0;
int g_singletonDestroyed = 0;

// Counts its constructions and destructions in globals so the tests can see when the shared slot
// creates or destroys an object.
class TestSingleton : public TSingleton {
    VCL_CLASS(TestSingleton, TSingleton)
public:
    TestSingleton() { ++g_singletonConstructed; }
    ~TestSingleton() override { ++g_singletonDestroyed; }
    std::vector<int> Data{1, 2, 3};
};

// A second descendant, used to compete for the slot held by TestSingleton.
class OtherSingleton : public TSingleton {
    VCL_CLASS(OtherSingleton, TSingleton)
public:
    OtherSingleton() = default;
    std::string Big = std::string(1000, 'x');
};

TEST(Singleton, OneSlotSharedAndReleasedByTheLastFree)
{
    // The globals persist across tests, so they are reset before counting.
    g_singletonConstructed = g_singletonDestroyed = 0;
    ASSERT_EQ(TSingleton::Instance(), nullptr);
    TestSingleton *a = TSingleton::NewInstance<TestSingleton>();
    // The second request returns the same object and only raises its reference count.
    TestSingleton *b = TSingleton::NewInstance<TestSingleton>();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_EQ(g_singletonConstructed, 1);   // constructed once, not per call
    EXPECT_EQ(TSingleton::Instance(), a);

    // One slot for the process: another descendant cannot take it while it is held.
    EXPECT_THROW(TSingleton::NewInstance<OtherSingleton>(), EInvalidCast);
    // The rejected request for another class leaves the held instance's count unchanged.
    EXPECT_EQ(a->RefCount(), 2);

    // FreeInstance drops one reference. The object survives while the count stays above zero.
    b->FreeInstance();
    EXPECT_EQ(TSingleton::Instance(), a);
    EXPECT_EQ(g_singletonDestroyed, 0);
    a->FreeInstance();
    EXPECT_EQ(TSingleton::Instance(), nullptr);
    EXPECT_EQ(g_singletonDestroyed, 1);

    // After the last release, the next request constructs a new object with a count of 1.
    TestSingleton *c = TSingleton::NewInstance<TestSingleton>();
    EXPECT_EQ(g_singletonConstructed, 2);   // a fresh object
    EXPECT_EQ(c->RefCount(), 1);
    EXPECT_EQ(c->Data.size(), 3u);
    c->FreeInstance();

    OtherSingleton *o = TSingleton::NewInstance<OtherSingleton>();   // the empty slot takes any class
    EXPECT_EQ(TSingleton::Instance(), o);
    o->Free();   // freed directly: the slot does not keep a dangling pointer
    EXPECT_EQ(TSingleton::Instance(), nullptr);
}

class FailingSingleton : public TSingleton {
    VCL_CLASS(FailingSingleton, TSingleton)
public:
    // Throws inside construction, so NewInstance never gets an object to place in the slot.
    FailingSingleton() { throw EOutOfResources(L"no room"); }
};

TEST(Singleton, FailedConstructionLeavesTheSlotEmpty)
{
    // The exception propagates to the caller, and the slot stays empty so that a later request
    // starts fresh with a count of 1.
    EXPECT_THROW(TSingleton::NewInstance<FailingSingleton>(), EOutOfResources);
    EXPECT_EQ(TSingleton::Instance(), nullptr);
    TestSingleton *s = TSingleton::NewInstance<TestSingleton>();
    EXPECT_EQ(s->RefCount(), 1);
    s->FreeInstance();
    EXPECT_EQ(TSingleton::Instance(), nullptr);
}

// ---- TThreadedQueue -----------------------------------------------------------------------------

void *P(INT_PTR v) { return reinterpret_cast<void *>(v); }

// Push returns its argument. LockList exposes the backing list with the newest item at index 0 and
// the next to pop at Count-1.
TEST(ThreadedQueue, FifoAndLockListNewestFirst)
{
    TThreadedQueue q;
    EXPECT_EQ(q.Push(P(1)), P(1));
    q.Push(P(2));
    q.Push(P(3));
    EXPECT_EQ(q.Count(), 3);
    // The lock stays held until the matching UnlockList, so calls made in between on this thread
    // must be able to take it again.
    TList *list = q.LockList();
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Get(0), P(3));   // newest
    EXPECT_EQ(list->Get(2), P(1));   // next to pop
    EXPECT_EQ(q.Count(), 3);         // the lock is re-entrant for its holder
    // Deleting index 1 removes P(2), leaving P(3) and P(1) in the queue.
    list->Delete(1);                 // callers may remove queued items in place
    q.UnlockList();
    EXPECT_EQ(q.Peek(), P(1));
    EXPECT_EQ(q.Pop(), P(1));
    EXPECT_EQ(q.Pop(), P(3));
    EXPECT_EQ(q.Count(), 0);
    q.Push(P(4));
    q.Clear();
    EXPECT_EQ(q.Count(), 0);
}

TEST(ThreadedQueue, EmptyPopRaisesAndReleasesTheLock)
{
    TThreadedQueue q;
    // A failed Pop reports index -1, which is Count-1 of the empty list. Repeating the round shows
    // a failure leaves the queue usable.
    for (int round = 0; round < 2; ++round) {
        try {
            q.Pop();
            ADD_FAILURE() << "no exception";
        } catch (const EListError &e) {
            EXPECT_EQ(e.Message(), L"List index out of bounds (-1)");
        }
        EXPECT_THROW(q.Peek(), EListError);
    }
    // Another thread can still take the lock.
    std::atomic<bool> pushed{false};
    // If a failed Pop had kept the lock, this Push would block and join would never return.
    std::thread t([&] {
        q.Push(P(9));
        pushed = true;
    });
    t.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(q.Pop(), P(9));
}

TEST(ThreadedQueue, ManyProducersOneConsumerLoseNothing)
{
    TThreadedQueue q;
    // Each producer pushes 1..5000 encoded as p*100000+i, so the consumer can tell who sent each
    // value.
    const int producers = 4, each = 5000;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 1; i <= each; ++i) q.Push(P((INT_PTR)p * 100000 + i));
        });
    std::vector<int> lastSeen(producers, 0);
    int taken = 0;
    // A 20-second deadline turns a lost item into a failed count instead of a hang.
    DWORD deadline = GetTickCount() + 20000;
    while (taken < producers * each && GetTickCount() < deadline) {
        // Pop on an empty queue raises, so the consumer only pops after seeing a nonzero count.
        // This thread is the only consumer, so the count cannot drop in between.
        if (q.Count() == 0) {
            std::this_thread::yield();
            continue;
        }
        INT_PTR v = reinterpret_cast<INT_PTR>(q.Pop());
        // For example, 200037 decodes to producer 2 and item 37. Each producer pushes in order, so
        // its items must arrive with consecutive numbers.
        int p = (int)(v / 100000), i = (int)(v % 100000);
        EXPECT_EQ(i, lastSeen[p] + 1) << "order within a producer";
        lastSeen[p] = i;
        ++taken;
    }
    for (auto &t : threads) t.join();
    EXPECT_EQ(taken, producers * each);
}

// ---- TFSThread ----------------------------------------------------------------------------------

class SlowConstructedThread : public TFSThread {
    VCL_CLASS(SlowConstructedThread, TFSThread)
public:
    SlowConstructedThread() : TFSThread(false)
    {
        // If the thread were started before this constructor finished, Execute would record Ready
        // as 0 instead of 42.
        Sleep(100);   // a thread started by the base constructor would run Execute now
        Ready = 42;
    }
    int SeenByExecute = -1;
    int Ready = 0;

protected:
    void Execute() override
    {
        SeenByExecute = Ready;
        // This value is what WaitFor returns to the test.
        ReturnValue = 7;
    }
};

TEST(FSThread, ExecuteStartsOnlyAfterTheWholeConstructor)
{
    auto *t = Create<SlowConstructedThread>();
    EXPECT_EQ(t->WaitFor(), 7);
    EXPECT_EQ(t->SeenByExecute, 42);
    t->Free();
}

class FailingThread : public TFSThread {
    VCL_CLASS(FailingThread, TFSThread)
public:
    explicit FailingThread(bool raiseInExecute) : TFSThread(true), RaiseInExecute(raiseInExecute) {}
    bool RaiseInExecute;

protected:
    void Execute() override
    {
        if (RaiseInExecute) throw EConvertError(L"execute failed");
    }
};

// RaiseOnTerminate fails inside the terminate event. AppHandler stands in for the application
// handler and reads the active exception.
class TerminateHandlers : public TObject {
    VCL_CLASS(TerminateHandlers, TObject)
public:
    void RaiseOnTerminate(TObject *) { throw EAbort(L"handler failed"); }
    void AppHandler(TObject *Sender)
    {
        ++Handled;
        LastSender = Sender;
        try {
            // A bare throw rethrows the exception currently being handled, so AppHandler only
            // works when it is called from inside a catch block.
            throw;
        } catch (const Exception &e) {
            LastMessage = e.Message();
        }
    }
    std::atomic<int> Handled{0};
    TObject *LastSender = nullptr;
    String LastMessage;
};

TEST(FSThread, ExecuteFailureIsKeptAndOnTerminateFailureGoesToTheApplication)
{
    TerminateHandlers h;
    // The global handler is saved here and restored before the test ends, so later tests see the
    // original.
    TNotifyEvent saved = ApplicationHandleException;
    ApplicationHandleException = TNotifyEvent(&h, &TerminateHandlers::AppHandler);

    auto *t = Create<FailingThread>(true);
    t->OnTerminate = TNotifyEvent(&h, &TerminateHandlers::RaiseOnTerminate);
    t->Start();
    t->WaitFor();   // runs the synchronised OnTerminate on this (main) thread
    // The exception from Execute is kept on the thread object, together with its message.
    EXPECT_TRUE(t->FatalException() != nullptr);
    EXPECT_EQ(t->FatalExceptionMessage(), L"execute failed");
    // The exception raised by OnTerminate reached the application handler once, with the thread as
    // Sender.
    EXPECT_EQ(h.Handled, 1);
    EXPECT_EQ(h.LastSender, t);
    EXPECT_EQ(h.LastMessage, L"handler failed");
    t->Free();

    // Without an application handler the failure is swallowed, never escaping the thread.
    ApplicationHandleException = nullptr;
    auto *u = Create<FailingThread>(false);
    u->OnTerminate = TNotifyEvent(&h, &TerminateHandlers::RaiseOnTerminate);
    u->Start();
    u->WaitFor();
    EXPECT_TRUE(u->FatalException() == nullptr);
    u->Free();
    ApplicationHandleException = saved;
    EXPECT_EQ(h.Handled, 1);
}

// Atomic because the destructor runs on the worker thread while the test thread polls the count.
std::atomic<int> g_selfFreed{0};

class SelfFreeingThread : public TFSThread {
    VCL_CLASS(SelfFreeingThread, TFSThread)
public:
    // FreeOnTerminate is set before Start, so the thread frees itself once Execute returns.
    explicit SelfFreeingThread(HANDLE gate) : TFSThread(true), Gate(gate) { FreeOnTerminate = true; }
    ~SelfFreeingThread() override { ++g_selfFreed; }
    HANDLE Gate;

protected:
    void Execute() override
    {
        // Polls every 10 ms until the gate is signalled or the thread is told to terminate.
        while (!Terminated() && WaitForSingleObject(Gate, 10) == WAIT_TIMEOUT) {
        }
    }
};

TEST(FSThread, FreeOnTerminateAndExplicitFreeFreeExactlyOnce)
{
    g_selfFreed = 0;
    // A manual-reset event that starts unsignalled, so it stays set until ResetEvent is called.
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto *t = Create<SelfFreeingThread>(gate);
    t->Start();
    SetEvent(gate);
    // Waits up to 500 × 10 ms = 5 s for the thread to free itself.
    for (int i = 0; i < 500 && g_selfFreed == 0; ++i) Sleep(10);
    EXPECT_EQ(g_selfFreed, 1);

    // Freed explicitly while it runs: the thread does not free itself a second time.
    ResetEvent(gate);
    auto *u = Create<SelfFreeingThread>(gate);
    u->Start();
    Sleep(30);
    u->Free();
    Sleep(50);
    // The count reaches 2, not 3: the explicit Free and FreeOnTerminate together destroy the
    // object only once.
    EXPECT_EQ(g_selfFreed, 2);
    CloseHandle(gate);
}

} // namespace

namespace {

// ---- Streams ------------------------------------------------------------------------------------

TEST(WideFileStream, CreateOpenAndErrors)
{
    ScratchDir dir;
    // A file name with non-ASCII characters checks that the wide-character path is kept through
    // create and open.
    String name = dir.File(L"stream-\u00fc\u4e2d.bin");
    {
        TWideFileStream s(name, fmCreate);
        EXPECT_EQ(s.FileName(), name);
        EXPECT_EQ(s.Write("hello", 5), 5);
        // Created without sharing.
        EXPECT_THROW(TWideFileStream(name, fmOpenRead | fmShareDenyNone), EFOpenError);
    }
    {
        TWideFileStream r(name, fmOpenRead | fmShareDenyWrite);
        char buf[8] = {};
        EXPECT_EQ(r.Read(buf, 8), 5);
        EXPECT_EQ(std::string(buf), "hello");
        // A stream opened for reading reports 0 bytes written rather than raising.
        EXPECT_EQ(r.Write("x", 1), 0);   // opened for reading
        // The first reader denies only writers, so a second reader that denies nothing can still
        // open the file.
        TWideFileStream second(name, fmOpenRead | fmShareDenyNone);   // another reader is fine
        EXPECT_EQ(second.Size(), 5);
    }
    {
        TWideFileStream c(name, fmCreate);   // truncates
        EXPECT_EQ(c.Size(), 0);
    }
    String missing = dir.File(L"missing.bin");
    try {
        TWideFileStream m(missing, fmOpenRead);
        ADD_FAILURE() << "opened a missing file";
    } catch (const EFOpenError &e) {
        // rfind with a start position of 0 returns 0 only when the message begins with the given
        // prefix.
        EXPECT_EQ(e.Message().rfind(L"Cannot open file \"" + missing + L"\". ", 0), 0u) << WideToUtf8(e.Message());
        EXPECT_GT(e.Message().size(), missing.size() + 20);   // the system's reason follows
    }
    // The nested folders do not exist, so creating the file fails with the create error rather
    // than the open error.
    String badFolder = dir.File(L"no\\such\\x.bin");
    try {
        TWideFileStream m(badFolder, fmCreate);
        ADD_FAILURE() << "created in a missing folder";
    } catch (const EFCreateError &e) {
        EXPECT_EQ(e.Message().rfind(L"Cannot create file \"" + badFolder + L"\". ", 0), 0u);
    }
    // A failed open leaves no handle behind: the file can be deleted at once.
    EXPECT_TRUE(DeleteFileW(name.c_str()));
}

TEST(TempMemoryStream, ReadsTheCallersBufferAndNeverWrites)
{
    // Ten characters plus the terminating null. The stream is given only the first 10 bytes.
    char data[] = "0123456789";
    {
        TTempMemoryStream s(data, 10);
        EXPECT_EQ(s.Size(), 10);
        // The stream reads the caller's buffer directly, so the buffer has to outlive it.
        EXPECT_EQ(s.Memory(), data);   // no copy
        char buf[4] = {};
        s.SetPosition(6);
        // From position 6 the read takes 4 bytes and reaches the end at 10, so the next read
        // returns 0.
        EXPECT_EQ(s.Read(buf, 4), 4);
        EXPECT_EQ(std::string(buf, 4), "6789");
        EXPECT_EQ(s.Read(buf, 4), 0);
        // Seeking -3 from the end of a 10-byte stream lands at position 7.
        EXPECT_EQ(s.Seek(-3, soEnd), 7);
        try {
            // Even a zero-byte write raises, so the refusal does not depend on the length.
            s.Write("", 0);
            ADD_FAILURE() << "zero-byte write accepted";
        } catch (const EStreamError &e) {
            EXPECT_EQ(e.Message(), L"not support write.");
        }
        EXPECT_THROW(s.Write("ab", 2), EStreamError);
    }
    EXPECT_EQ(std::string(data), "0123456789");   // the buffer survives the stream
}

} // namespace
