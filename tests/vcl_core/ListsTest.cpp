/*
 * Tests the pointer list TList and its notification hook, TObjectList ownership, the TQueue and
 * TStack wrappers, and many TStringList behaviours: sorting and duplicates, line and comma
 * splitting, name=value access, update batching, assignment, owned objects and file encodings.
 * Helpers record notifications, count live objects through a shared counter and make a per-process
 * temp folder. Most cases are table rows run in a loop, so a failure reports its own input.
 */
#include <gtest/gtest.h>
#include "Lists.h"
#include "StringList.h"
#include "Streams.h"
#include <cstring>
#include <functional>
#include <vector>

namespace {

// One recorded notification. operator== lets whole vectors of them be compared with EXPECT_EQ.
struct Note {
    void *item;
    TListNotification action;
    bool operator==(const Note &o) const { return item == o.item && action == o.action; }
};

// Records every Notify call in the order it arrives.
class TRecordingList : public TList {
public:
    std::vector<Note> notes;
    // Calling Clear here runs while the object is still a TRecordingList, so the notifications it
    // causes reach this override.
    ~TRecordingList() override { Clear(); }

protected:
    void Notify(void *Ptr, TListNotification Action) override { notes.push_back({Ptr, Action}); }
};

// Raises the caller's counter on construction and lowers it on destruction, so the counter equals
// the number of live instances. The referenced int must outlive every instance.
class TCounted : public TObject {
public:
    explicit TCounted(int &alive) : FAlive(alive) { ++FAlive; }
    ~TCounted() override { --FAlive; }

private:
    int &FAlive;
};

String TempDir()
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    String dir = IncludeTrailingPathDelimiter(tmp) + L"vclcore_lists_" + IntToStr(GetCurrentProcessId()) + L"_" +
                 IntToStr(GetTickCount64());
    ForceDirectories(dir);
    return dir;
}

} // namespace

TEST(List, NotifiesEveryEntryAndExit)
{
    int a, b, c;
    TRecordingList list;
    list.Add(&a);
    // Adding nil produces no notification; the expected vector has no entry for it.
    list.Add(nullptr);
    list.Insert(0, &b);
    list.Put(2, &c);                 // nil replaced: only lnAdded
    // Extracting a removes it with lnExtracted. A second Extract finds nothing, returns nullptr
    // and produces no notification.
    EXPECT_EQ(list.Extract(&a), &a);
    EXPECT_EQ(list.Extract(&a), nullptr);
    // The list is now [b, c], so c is found at index 1.
    EXPECT_EQ(list.Remove(&c), 1);
    list.Add(&a);
    list.Move(1, 0);
    EXPECT_EQ(list[0], &a);
    list.Clear();
    // Trace: Insert gives [b, a, nil] and Put gives [b, a, c]. Extract leaves [b, c], Remove
    // leaves [b], Add gives [b, a], and Move gives [a, b] without any note. Clear then deletes
    // from the end: b first, then a.
    const std::vector<Note> expected = {{&a, lnAdded}, {&b, lnAdded}, {&c, lnAdded}, {&a, lnExtracted},
                                        {&c, lnDeleted}, {&a, lnAdded}, {&b, lnDeleted}, {&a, lnDeleted}};
    EXPECT_EQ(list.notes, expected);
    EXPECT_EQ(list.Count(), 0);
}

TEST(List, IndexErrorsCarryTheIndex)
{
    TList list;
    int x;
    list.Add(&x);
    // Each message carries the offending index, so Exchange(0, 5) reports 5. Capacity 0 is below
    // the current Count of 1 and is rejected.
    struct { std::function<void()> op; const wchar_t *msg; } cases[] = {
        {[&] { list.Get(1); }, L"List index out of bounds (1)"},
        {[&] { list.Delete(-1); }, L"List index out of bounds (-1)"},
        {[&] { list.Insert(2, &x); }, L"List index out of bounds (2)"},
        {[&] { list.Exchange(0, 5); }, L"List index out of bounds (5)"},
        {[&] { list.SetCapacity(0); }, L"List capacity out of bounds (0)"},
        {[&] { list.SetCount(-2); }, L"List count out of bounds (-2)"},
    };
    for (auto &c : cases) {
        try {
            c.op();
            ADD_FAILURE() << WideToUtf8(c.msg);
        } catch (const EListError &e) {
            EXPECT_EQ(e.Message(), c.msg);
        }
    }
    list.Insert(1, &x);  // at the end is allowed
    EXPECT_EQ(list.Count(), 2);
}

TEST(List, SortAndPack)
{
    int v[] = {5, 1, 4, 1, 3};
    TList list;
    for (int &i : v) list.Add(&i);
    list.Add(nullptr);
    // Pack drops the nil entry before sorting, so the comparator never dereferences null.
    list.Pack();
    // The comparator returns negative, zero or positive by subtraction.
    list.Sort([](void *a, void *b) { return *(int *)a - *(int *)b; });
    std::vector<int> got;
    for (int i = 0; i < list.Count(); ++i) got.push_back(*(int *)list[i]);
    EXPECT_EQ(got, (std::vector<int>{1, 1, 3, 4, 5}));
    EXPECT_EQ(list[0], &v[1]);  // stable
}

TEST(ObjectList, FreesOwnedItemsButNotExtractedOnes)
{
    int alive = 0;
    TCounted *kept = nullptr;
    {
        TObjectList list;
        for (int i = 0; i < 4; ++i) list.Add(new TCounted(alive));
        // Extract takes the first object out without freeing it. Delete(0) then frees the next
        // one, so 4 live instances drop to 3.
        kept = static_cast<TCounted *>(list.Extract(list.Items(0)));
        list.Delete(0);
        EXPECT_EQ(alive, 3);
        // With ownership off, Remove only detaches. The manual delete brings the count to 2, and
        // the list's destructor frees the one remaining owned item, leaving only kept alive.
        list.SetOwnsObjects(false);
        TObject *loose = list.Items(0);
        list.Remove(loose);
        EXPECT_EQ(alive, 3);
        delete loose;
        list.SetOwnsObjects(true);
    }
    EXPECT_EQ(alive, 1);
    delete kept;
}

TEST(Queue, FifoWithNewestFirstAndStackLifo)
{
    int a, b, c;
    TQueue q;
    q.Push(&a);
    q.Push(&b);
    q.Push(&c);
    // The newest item sits at index 0 and Pop takes from the far end, which gives first-in,
    // first-out order.
    EXPECT_EQ(q.List()->Get(0), &c);  // newest first
    EXPECT_EQ(q.Peek(), &a);
    EXPECT_EQ(q.Pop(), &a);
    EXPECT_EQ(q.Pop(), &b);
    EXPECT_EQ(q.Pop(), &c);
    try {
        q.Pop();
        FAIL();
    } catch (const EListError &e) {
        // Popping an empty queue surfaces as the list index error with index -1.
        EXPECT_EQ(e.Message(), L"List index out of bounds (-1)");
    }
    TStack s;
    s.Push(&a);
    s.Push(&b);
    EXPECT_EQ(s.Pop(), &b);
    EXPECT_TRUE(s.AtLeast(1));
    EXPECT_EQ(s.Pop(), &a);
}

TEST(StringList, SortedFindAndDuplicatePolicies)
{
    // Comparison ignores case by default, so Apple and apple are duplicates. dupIgnore drops the
    // later one. dupAccept keeps both in an unspecified order, which is why their contents are not
    // compared. dupError raises on APPLE but keeps everything added before it.
    struct { TDuplicates dup; std::vector<const wchar_t *> added; std::vector<const wchar_t *> content; bool raises; } cases[] = {
        {dupIgnore, {L"pear", L"Apple", L"apple", L"fig"}, {L"Apple", L"fig", L"pear"}, false},
        {dupAccept, {L"pear", L"Apple", L"apple", L"fig"}, {L"Apple", L"apple", L"fig", L"pear"}, false},
        {dupError, {L"pear", L"Apple", L"APPLE"}, {L"Apple", L"pear"}, true},
    };
    for (auto &c : cases) {
        TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(c.dup);
        bool raised = false;
        for (auto *s : c.added) {
            try {
                list.Add(s);
            } catch (const EStringListError &e) {
                raised = true;
                EXPECT_EQ(e.Message(), L"String list does not allow duplicates");
            }
        }
        EXPECT_EQ(raised, c.raises);
        ASSERT_EQ(list.Count(), (int)c.content.size());
        for (int i = 0; i < list.Count(); ++i)
            if (c.dup != dupAccept) {
                EXPECT_EQ(list[i], c.content[i]);
            }
        int index = -1;
        // Find returns the first of several equal strings. On a miss, index becomes the insertion
        // point: banana goes after every apple entry, so 2 with dupAccept and 1 otherwise.
        EXPECT_TRUE(list.Find(L"APPLE", index));
        EXPECT_EQ(index, 0);                   // first of equal strings
        EXPECT_FALSE(list.Find(L"banana", index));
        EXPECT_EQ(index, c.dup == dupAccept ? 2 : 1);  // insertion point
        EXPECT_EQ(list.IndexOf(L"PEAR"), list.Count() - 1);
        // A sorted list refuses insertion at an explicit position.
        EXPECT_THROW(list.Insert(0, L"x"), EStringListError);
    }
    TStringList cs;
    // With case sensitivity on, a and A are distinct strings, so dupIgnore keeps both.
    cs.SetCaseSensitive(true);
    cs.SetSorted(true);
    cs.SetDuplicates(dupIgnore);
    cs.Add(L"a");
    cs.Add(L"A");
    EXPECT_EQ(cs.Count(), 2);
    EXPECT_EQ(cs.IndexOf(L"b"), -1);
}

TEST(StringList, TextSplitsOnEveryLineBreakKind)
{
    // CRLF, LF and CR each end a line. A break at the very end adds no empty line, LF followed by
    // CR counts as two breaks, and empty text gives no lines.
    struct { const wchar_t *text; std::vector<const wchar_t *> lines; } cases[] = {
        {L"a\r\nb\nc\rd", {L"a", L"b", L"c", L"d"}},
        {L"a\r\n", {L"a"}},
        {L"a\r\n\r\nb\n", {L"a", L"", L"b"}},
        {L"\n\na", {L"", L"", L"a"}},
        {L"a\n\rb", {L"a", L"", L"b"}},
        {L"", {}},
    };
    for (auto &c : cases) {
        TStringList list;
        list.SetText(c.text);
        ASSERT_EQ(list.Count(), (int)c.lines.size()) << WideToUtf8(c.text);
        for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i], c.lines[i]);
    }
    TStringList list;
    list.SetText(L"x\ny");
    // Text ends every line, the last included, with CRLF.
    EXPECT_EQ(list.Text(), L"x\r\ny\r\n");
}

TEST(StringList, CommaDelimitedNamesAndValues)
{
    // Without StrictDelimiter, unquoted spaces split as well. Quotes protect commas, and a doubled
    // quote stands for one quote. A trailing comma yields an empty last item, which is written
    // back bare, while a lone empty item is written as "". An unclosed quote takes the rest of the
    // text.
    struct { const wchar_t *in; std::vector<const wchar_t *> items; const wchar_t *out; } cases[] = {
        {L"a,b c,\"d,e\",\"f\"\"g\"", {L"a", L"b", L"c", L"d,e", L"f\"g"}, L"a,b,c,\"d,e\",\"f\"\"g\""},
        {L" a , b ,", {L"a", L"b", L""}, L"a,b,"},
        {L"\"\"", {L""}, L"\"\""},
        {L"\"open", {L"open"}, L"open"},
    };
    for (auto &c : cases) {
        TStringList list;
        list.SetCommaText(c.in);
        ASSERT_EQ(list.Count(), (int)c.items.size()) << WideToUtf8(c.in);
        for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i], c.items[i]);
        EXPECT_EQ(list.CommaText(), c.out);
    }
    TStringList strict;
    strict.Delimiter = L';';
    // With StrictDelimiter only ';' splits, so the space stays inside the item.
    strict.StrictDelimiter = true;
    strict.SetDelimitedText(L"a b;c");
    ASSERT_EQ(strict.Count(), 2);
    EXPECT_EQ(strict[0], L"a b");

    TStringList kv;
    // A value is split at the first '=' only. A line with no '=' has an empty name, and name
    // lookups ignore case.
    kv.SetText(L"Name=Paperlark\nnoequals\nPath=C:\\a=b");
    EXPECT_EQ(kv.Values(L"path"), L"C:\\a=b");
    EXPECT_EQ(kv.Names(1), L"");
    EXPECT_EQ(kv.IndexOfName(L"NAME"), 0);
    // A name not yet present is appended as a new line, here at index 3.
    kv.SetValue(L"New", L"1");
    EXPECT_EQ(kv[3], L"New=1");
    // Setting an empty value removes the line altogether.
    kv.SetValue(L"name", L"");
    EXPECT_EQ(kv.IndexOfName(L"Name"), -1);
}

TEST(StringList, UpdateCountingFiresOncePerOuterPair)
{
    struct TWatch {
        int changing = 0, changed = 0;
        void Changing(TObject *) { ++changing; }
        void Changed(TObject *) { ++changed; }
    } watch;
    TStringList list;
    list.OnChanging = TNotifyEvent(&watch, &TWatch::Changing);
    list.OnChange = TNotifyEvent(&watch, &TWatch::Changed);
    list.Add(L"a");
    EXPECT_EQ(watch.changing, 1);
    EXPECT_EQ(watch.changed, 1);
    // Nested pairs suppress events until the outermost EndUpdate. The Add and Delete inside
    // produce nothing, and the outer pair adds one OnChanging and one OnChange.
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add(L"b");
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(watch.changed, 1);
    list.EndUpdate();
    EXPECT_EQ(watch.changing, 2);
    EXPECT_EQ(watch.changed, 2);
    list.SetText(L"1\n2\n3");  // one pair for the whole text
    EXPECT_EQ(watch.changed, 3);
}

TEST(StringList, AssignObjectsSortAndOwnership)
{
    int alive = 0;
    TStringList src;
    // Small integers serve as object tags. They are never dereferenced because this list does not
    // own its objects.
    src.AddObject(L"b", reinterpret_cast<TObject *>(2));
    src.AddObject(L"a", reinterpret_cast<TObject *>(1));
    src.NameValueSeparator = L':';
    TStringList dst;
    dst.Add(L"old");
    // Assign replaces the existing contents and copies strings, objects and NameValueSeparator.
    dst.Assign(&src);
    ASSERT_EQ(dst.Count(), 2);
    EXPECT_EQ(dst.Objects(1), reinterpret_cast<TObject *>(1));
    EXPECT_EQ(dst.NameValueSeparator, L':');
    // Sorting moves each object along with its string.
    dst.Sort();
    EXPECT_EQ(dst[0], L"a");
    EXPECT_EQ(dst.Objects(0), reinterpret_cast<TObject *>(1));
    // Comparing j against i reverses the order, giving a descending sort.
    dst.CustomSort([](TStringList *l, int i, int j) { return CompareStr(l->Strings(j), l->Strings(i)); });
    EXPECT_EQ(dst[0], L"b");
    EXPECT_EQ(dst.IndexOfObject(reinterpret_cast<TObject *>(1)), 1);
    dst.Exchange(0, 1);
    EXPECT_EQ(dst[0], L"a");
    EXPECT_THROW(dst.Assign(nullptr), EConvertError);
    {
        // An owning list frees an object on Delete and frees the one replaced by SetObject. The
        // count goes from 3 to 2 after Delete, stays at 2 after SetObject, and reaches 0 when the
        // list is destroyed.
        TStringList owning(true);
        owning.AddObject(L"x", new TCounted(alive));
        owning.AddObject(L"y", new TCounted(alive));
        owning.AddObject(L"z", new TCounted(alive));
        owning.Delete(0);
        EXPECT_EQ(alive, 2);
        owning.SetObject(0, new TCounted(alive));
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
}

TEST(StringList, FilesKeepTheirEncoding)
{
    const String dir = TempDir();
    const String text = L"\x0416\x0438\x0437\x043d\x044c\r\n\x6587\x5b57\r\nplain\r\n";
    // Each encoding must write its byte order mark at the start of the file.
    struct { TTextEncoding enc; const char *head; } cases[] = {
        {teUTF8, "\xEF\xBB\xBF"}, {teUnicode, "\xFF\xFE"}, {teBigEndianUnicode, "\xFE\xFF"},
    };
    for (auto &c : cases) {
        const String file = dir + L"\\\x0444\x5b57.txt";
        TStringList out;
        out.SetText(text);
        out.SaveToFile(file, c.enc);
        TMemoryStream raw;
        raw.LoadFromFile(file);
        ASSERT_GE(raw.Size(), 2);
        EXPECT_EQ(std::memcmp(raw.Memory(), c.head, std::strlen(c.head)), 0);
        TStringList in;
        // LoadFromFile detects the encoding from the mark and records it. A later SaveToFile
        // without an encoding reuses it.
        in.LoadFromFile(file);
        EXPECT_EQ(in.Text(), text);
        EXPECT_EQ(in.Encoding(), c.enc);
        in.Add(L"more");
        in.SaveToFile(file);  // saved again in the encoding it was read with
        TStringList again;
        again.LoadFromFile(file);
        EXPECT_EQ(again.Encoding(), c.enc);
        // Three lines plus the added one make four.
        EXPECT_EQ(again.Count(), 4);
        DeleteFile(file);
    }
    // No mark: ANSI; a new list whose text ANSI cannot hold is saved as UTF-8 rather than lossy.
    TStringStream ansi("caf\xE9\r\nx");
    TStringList a;
    a.LoadFromStream(&ansi);
    // Without a mark, the bytes are decoded as ANSI, the same conversion AnsiToWide performs.
    EXPECT_EQ(a[0], AnsiToWide("caf\xE9"));
    TStringList wide;
    wide.SetText(text);
    TStringStream saved;
    wide.SaveToStream(&saved);
    // The saved stream starts with the UTF-8 byte order mark.
    EXPECT_EQ(saved.DataString().substr(0, 3), "\xEF\xBB\xBF");
    // Loading a file that does not exist raises EFOpenError.
    EXPECT_THROW(a.LoadFromFile(dir + L"\\missing.txt"), EFOpenError);
    RemoveDir(dir);
}
