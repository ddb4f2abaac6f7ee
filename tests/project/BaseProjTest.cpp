/*
 * Tests an object model whose classes publish their fields by name: a TBaseProj root owns child
 * objects and lists, reports changes upward, writes itself as XML text or files, loads them back
 * and copies itself with Assign. Each test class declares plain fields and lists them in a static
 * Publish in the order they are written. The tests build a project with Create, fill it through
 * the lists, then check the results in three ways: the fields themselves, the gLiveObjects count
 * of live TTestEntry objects, and the Changes log that TTestProj::ProjChanged fills when it is set
 * as OnChange. Temporary files are named per process and deleted by the tests that write them.
 */
#include <gtest/gtest.h>
#include "BaseProj.h"
#include "StringList.h"
#include "WideFileUtils.h"
#include <windows.h>
#include <fstream>
#include <sstream>

// Enumeration whose value names are written as text: a Status of tsDone is saved as
// <Status>tsDone</Status> and read back by name.
VCL_ENUM(TTestStatus, tsNew, tsSkip, tsDone)

namespace {

// Incremented by each TTestEntry constructor and decremented by its destructor, so comparing it
// before and after a scope shows whether entries were freed with their owner.
int gLiveObjects = 0;

// Item class of the Files list, with one published field of each value kind the serializer
// handles, plus a string list and an event, which the XML text skips.
class TTestEntry : public TProjObj {
    VCL_CLASS(TTestEntry, TProjObj)
public:
    explicit TTestEntry(TObject *AOwner = nullptr) : TProjObj(AOwner), Pages(new TStringList) { ++gLiveObjects; }
    ~TTestEntry() override { --gLiveObjects; }
    String Source;
    int TotalPage = 0;
    int64_t FileSize = 0;
    TTestStatus Status = tsNew;
    bool Locked = false;
    double Ratio = 0;
    wchar_t Mark = 0;
    TStringList *Pages;   // made here, freed with the published objects
    TNotifyEvent OnPing;
    // Registration order is output order: FileSize, Status and Locked are expected to follow each
    // other in the text, separated by CRLF.
    static void Publish(TClassPublisher &p)
    {
        p.Property(L"Source", &TTestEntry::Source, &TTestEntry::Source);
        p.Property(L"TotalPage", &TTestEntry::TotalPage, &TTestEntry::TotalPage);
        p.Property(L"FileSize", &TTestEntry::FileSize, &TTestEntry::FileSize);
        p.Property(L"Status", &TTestEntry::Status, &TTestEntry::Status);
        p.Property(L"Locked", &TTestEntry::Locked, &TTestEntry::Locked);
        p.Property(L"Ratio", &TTestEntry::Ratio, &TTestEntry::Ratio);
        p.Property(L"Mark", &TTestEntry::Mark, &TTestEntry::Mark);
        p.Property(L"Pages", &TTestEntry::Pages, &TTestEntry::Pages);
        p.Property(L"OnPing", &TTestEntry::OnPing, &TTestEntry::OnPing);
    }
};

// A second item class for the plain list (registered by name).
class TTestNote : public TProjObj {
    VCL_CLASS(TTestNote, TProjObj)
public:
    using TProjObj::TProjObj;
    String Text;
    static void Publish(TClassPublisher &p) { p.Property(L"Text", &TTestNote::Text, &TTestNote::Text); }
};

// Publishes nothing, so its XML text is empty and, as Setting's Nothing child, it appears as an
// empty element.
class TTestEmpty : public TProjObj {
    VCL_CLASS(TTestEmpty, TProjObj)
public:
    using TProjObj::TProjObj;
};

class TTestEntryList : public TProjObjList {
    VCL_CLASS(TTestEntryList, TProjObjList)
public:
    // Setting ItemClass is what makes AddNew create TTestEntry objects; loading uses it too,
    // whatever the element names are.
    explicit TTestEntryList(TObject *AOwner = nullptr) : TProjObjList(AOwner) { ItemClass = TTestEntry::StaticClass(); }
    // Unchecked cast: valid only while every item really is a TTestEntry.
    TTestEntry *Entry(int i) const { return static_cast<TTestEntry *>(GetItem(i)); }
};

// Child object that owns a child of its own, so ownership and change reports can be checked two
// levels down.
class TTestSetting : public TProjObj {
    VCL_CLASS(TTestSetting, TProjObj)
public:
    using TProjObj::TProjObj;
    String OutDir;
    int Format = 0;
    TTestEmpty *Nothing = nullptr;
    static void Publish(TClassPublisher &p)
    {
        p.Property(L"OutDir", &TTestSetting::OutDir, &TTestSetting::OutDir);
        p.Property(L"Format", &TTestSetting::Format, &TTestSetting::Format);
        p.Property(L"Nothing", &TTestSetting::Nothing, &TTestSetting::Nothing);
    }
};

class TTestProj : public TBaseProj {
    VCL_CLASS(TTestProj, TBaseProj)
public:
    // RootName becomes the root element name on save; the owner argument is ignored.
    explicit TTestProj(TObject * = nullptr) { RootName = L"TestProduct"; }
    String Title;
    // These pointer fields start null, and the tests expect them to be non-null right after
    // Create<TTestProj>().
    TTestEntryList *Files = nullptr;
    TTestSetting *Setting = nullptr;
    TBaseObjList *Extras = nullptr;
    // Each Sender passed to OnChange is appended here, so tests can count notifications by
    // comparing sizes.
    std::vector<TObject *> Changes;
    void ProjChanged(TObject *Sender) { Changes.push_back(Sender); }
    static void Publish(TClassPublisher &p)
    {
        p.Property(L"Title", &TTestProj::Title, &TTestProj::Title);
        p.Property(L"Files", &TTestProj::Files, &TTestProj::Files);
        p.Property(L"Setting", &TTestProj::Setting, &TTestProj::Setting);
        p.Property(L"Extras", &TTestProj::Extras, &TTestProj::Extras);
    }
};

// Runs during static initialization, before any test. Loading maps element names to classes
// through this registration; an unregistered name such as TNeverRegistered throws EClassNotFound.
const bool kRegistered = (RegisterClasses({TTestNote::StaticClass(), TTestEntry::StaticClass()}), true);

// The process id keeps concurrent test runs apart, e.g. "projtest_1234_roundtrip.xml" in the temp
// directory; GetTempPathW already ends the directory with a backslash.
String TempFile(const wchar_t *name)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return String(dir) + L"projtest_" + IntToStr(GetCurrentProcessId()) + L"_" + name;
}

// Reads raw bytes with no decoding, so tests can inspect the byte-order mark and the UTF-8 text as
// written.
std::string ReadAll(const String &path)
{
    std::ifstream f(WideToUtf8(path), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Writes bytes verbatim, letting tests hand-craft unusual or malformed XML.
void WriteAll(const String &path, const std::string &bytes)
{
    std::ofstream f(WideToUtf8(path), std::ios::binary);
    f << bytes;
}

TTestEntry *AddEntry(TTestProj *p, const String &source)
{
    // AddNew creates an item of the list's ItemClass, so this cast holds only for Files.
    auto *e = static_cast<TTestEntry *>(p->Files->AddNew());
    e->Source = source;
    return e;
}

TEST(ProjectModel, ChildObjectsAreMadeWithTheirOwnerAndFreedWithIt)
{
    const int before = gLiveObjects;
    {
        TOwned<TTestProj> p(Create<TTestProj>());
        ASSERT_NE(p->Files, nullptr);
        ASSERT_NE(p->Setting, nullptr);
        ASSERT_NE(p->Extras, nullptr);
        ASSERT_NE(p->Setting->Nothing, nullptr);   // nested child of a child
        EXPECT_EQ(p->Files->Owner(), p.get());
        EXPECT_EQ(p->Setting->Owner(), p.get());
        EXPECT_EQ(p->Setting->Nothing->Owner(), p->Setting);
        EXPECT_EQ(p->RootName, L"TestProduct");
        // A freshly created project already counts as modified.
        EXPECT_TRUE(p->ProjModified);
        AddEntry(p.get(), L"a.pdf");
        AddEntry(p.get(), L"b.pdf");
        // Only TTestEntry counts toward gLiveObjects, so two adds give exactly +2.
        EXPECT_EQ(gLiveObjects, before + 2);
        EXPECT_EQ(p->Files->GetItem(1)->Owner(), p->Files);
        EXPECT_EQ(p->Files->GetItem(1)->IndexInOwner(), 1);
        // Removal frees the item, so the count drops, and the remaining entry shifts from index 1
        // to 0.
        p->Files->GetItem(0)->RemoveFromOwner();
        EXPECT_EQ(gLiveObjects, before + 1);
        EXPECT_EQ(p->Files->Entry(0)->Source, L"b.pdf");
    }
    EXPECT_EQ(gLiveObjects, before);   // items, their string lists and the lists themselves are gone
}

TEST(ProjectModel, ChangesTravelUpToTheProjectAndStopAtLocksAndLoads)
{
    TOwned<TTestProj> p(Create<TTestProj>());
    p->OnChange = MakeMethod(p.get(), &TTestProj::ProjChanged);
    TTestEntry *a = AddEntry(p.get(), L"a.pdf");
    AddEntry(p.get(), L"b.pdf");
    // Each AddNew reports the new item's change once, so two adds log two entries.
    EXPECT_EQ(p->Changes.size(), 2u);   // each Add reported the item's change
    EXPECT_TRUE(a->Modified);
    EXPECT_TRUE(p->Files->Modified);

    // Every list operation reaches the project.
    struct { const char *what; std::function<void()> op; } ops[] = {
        {"item Changed", [&] { p->Files->GetItem(0)->Changed(); }},
        {"Move", [&] { p->Files->Move(0, 1); }},
        {"Exchange", [&] { p->Files->Exchange(0, 1); }},
        {"Insert", [&] { p->Files->Insert(0, Create<TTestEntry>()); }},
        {"Delete", [&] { p->Files->Delete(0); }},
        {"child object Changed", [&] { p->Setting->Nothing->Changed(); }},
        {"Clear", [&] { p->Files->Clear(); }},
    };
    // Resetting ProjModified and recording the log size before each step checks every operation on
    // its own: it must set the flag and log exactly one change. The order matters: Move and
    // Exchange need the two existing items, Delete removes the one Insert added, and Clear comes
    // last.
    for (auto &o : ops) {
        SCOPED_TRACE(o.what);
        p->ProjModified = false;
        const size_t n = p->Changes.size();
        o.op();
        EXPECT_TRUE(p->ProjModified);
        EXPECT_EQ(p->Changes.size(), n + 1);
    }
    // Property setters do not report; a locked list stops the chain.
    TTestEntry *c = AddEntry(p.get(), L"c.pdf");
    p->ProjModified = false;
    // Assigning a field directly does not call Changed, so nothing is reported.
    c->Source = L"d.pdf";
    EXPECT_FALSE(p->ProjModified);
    // With the list locked, the item still marks itself Modified, but the report stops at the
    // list.
    p->Files->UpdateLock = true;
    c->Changed();
    EXPECT_TRUE(c->Modified);
    EXPECT_FALSE(p->ProjModified);
    p->Files->UpdateLock = false;
    // Locking the item itself suppresses even its own Modified flag.
    c->UpdateLock = true;
    c->Modified = false;
    c->Changed();
    EXPECT_FALSE(c->Modified);
}

TEST(ProjectModel, XmlTextEscapesValuesAndJoinsLinesWithCrLf)
{
    TOwned<TTestEmpty> empty(Create<TTestEmpty>());
    // An object with no published properties and an empty list both give an empty string.
    EXPECT_EQ(empty->GetXMLText(), L"");
    TOwned<TTestProj> p(Create<TTestProj>());
    EXPECT_EQ(p->Files->GetXMLText(), L"");
    TTestEntry *e = AddEntry(p.get(), L"R&D <1>.pdf");
    // A value above the 32-bit range checks that 64-bit fields are written in full.
    e->FileSize = 5000000000LL;
    e->Status = tsDone;
    e->Locked = true;
    e->Mark = L'x';
    const String one = p->Files->GetXMLText();
    EXPECT_EQ(one.find(L"\r\n<TTestEntry>"), String::npos);   // one item: no line break around it
    // rfind with start 0 tests for a prefix: the text must begin with the item element.
    EXPECT_EQ(one.rfind(L"<TTestEntry>", 0), 0u);
    // Ampersand and angle brackets are escaped as entities in element text.
    EXPECT_NE(one.find(L"<Source>R&amp;D &lt;1&gt;.pdf</Source>"), String::npos);
    EXPECT_NE(one.find(L"<FileSize>5000000000</FileSize>\r\n<Status>tsDone</Status>\r\n<Locked>True</Locked>"),
              String::npos);
    EXPECT_EQ(one.find(L"Pages"), String::npos);    // string lists contribute nothing
    EXPECT_EQ(one.find(L"OnPing"), String::npos);   // nor do events
    // A nested object is written inline inside its parent's element. Its properties are joined by
    // CRLF, and an empty String and an object with no properties both become empty elements.
    EXPECT_NE(p->GetXMLText().find(L"<Setting><OutDir></OutDir>\r\n<Format>0</Format>\r\n<Nothing></Nothing></Setting>"),
              String::npos);
}

TEST(ProjectModel, SavesAndLoadsEveryValueKindThroughTheXmlFile)
{
    const String path = TempFile(L"roundtrip.xml");
    TOwned<TTestProj> p(Create<TTestProj>());
    // Both quote kinds and every markup character must survive the file round trip.
    p->Title = L"Quotes \" and ' and <tags> & ampersands";
    p->Setting->OutDir = L"C:\\Out Dir\\";
    p->Setting->Format = -3;
    TTestEntry *a = AddEntry(p.get(), L"C:\\docs\\a&b.pdf");
    a->TotalPage = 12;
    a->FileSize = 9876543210123LL;
    a->Status = tsSkip;
    a->Locked = true;
    a->Ratio = 0.25;
    // A non-ASCII character checks that Mark is encoded and decoded correctly.
    a->Mark = L'\x00e9';
    a->Pages->Add(L"1");
    // Leading and trailing blanks, a tab and the sequence "]]>" must come back unchanged after
    // loading.
    AddEntry(p.get(), L"  leading and trailing blanks  ");
    AddEntry(p.get(), L"\tpass]]>word");
    auto *note = Create<TTestNote>();
    note->Text = L"\x4e2d\x6587 text";
    p->Extras->Add(note);
    p->SaveToFile(path);
    // The test never sets SavedVersion, so the value "1.2.3" comes from SaveToFile itself.
    EXPECT_EQ(p->SavedVersion, L"1.2.3");

    std::string bytes = ReadAll(path);
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);   // the writer's byte-order mark
    // The declaration must come first; on failure, the first 60 bytes are printed.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << bytes.substr(0, 60);
    EXPECT_NE(bytes.find("<TestProduct version=\"1.2.3\">"), std::string::npos);
    EXPECT_NE(bytes.find("<Files>"), std::string::npos);
    EXPECT_NE(bytes.find("<TTestEntry>"), std::string::npos);
    EXPECT_NE(bytes.find("<Source>C:\\docs\\a&amp;b.pdf</Source>"), std::string::npos);
    EXPECT_NE(bytes.find("<Status>tsSkip</Status>"), std::string::npos);
    EXPECT_NE(bytes.find("<TTestNote>"), std::string::npos);
    EXPECT_NE(bytes.find("\n  "), std::string::npos);   // indented

    TOwned<TTestProj> q(Create<TTestProj>());
    q->OnChange = MakeMethod(q.get(), &TTestProj::ProjChanged);
    q->LoadFromFile(path);
    EXPECT_TRUE(q->Changes.empty());   // a load sends no notifications
    EXPECT_EQ(q->SavedVersion, L"1.2.3");
    EXPECT_EQ(q->Title, p->Title);
    EXPECT_EQ(q->Setting->OutDir, L"C:\\Out Dir\\");
    EXPECT_EQ(q->Setting->Format, -3);
    ASSERT_EQ(q->Files->Count(), 3);
    TTestEntry *b = q->Files->Entry(0);
    EXPECT_EQ(b->Source, a->Source);
    EXPECT_EQ(b->TotalPage, 12);
    EXPECT_EQ(b->FileSize, 9876543210123LL);
    EXPECT_EQ(b->Status, tsSkip);
    EXPECT_TRUE(b->Locked);
    EXPECT_DOUBLE_EQ(b->Ratio, 0.25);
    EXPECT_EQ(b->Mark, L'\x00e9');
    EXPECT_EQ(b->Owner(), q->Files);
    // Loaded items are marked Modified even though the load sends no notifications.
    EXPECT_TRUE(b->Modified);
    EXPECT_EQ(q->Files->Entry(1)->Source, L"  leading and trailing blanks  ");
    EXPECT_EQ(q->Files->Entry(2)->Source, L"\tpass]]>word");
    ASSERT_EQ(q->Extras->Count(), 1);
    EXPECT_EQ(static_cast<TTestNote *>(q->Extras->GetItem(0))->Text, L"\x4e2d\x6587 text");
    // Comparing the whole text checks every published property at once, including the note in
    // Extras.
    EXPECT_EQ(q->GetXMLText(), p->GetXMLText());

    // Loading again replaces the items instead of appending.
    q->LoadFromFile(path);
    // Still three items after a second load of the same file.
    EXPECT_EQ(q->Files->Count(), 3);
    DeleteFileW(path.c_str());
}

TEST(ProjectModel, ListsLoadRegisteredClassesAndSkipWhatIsNotAnElementOrProperty)
{
    const String path = TempFile(L"lists.xml");
    // Hand-written file with an arbitrary root name, an unknown top-level element, an item named
    // Whatever, an unknown property, comments between items and numbers that do not parse.
    WriteAll(path, "<?xml version=\"1.0\"?>\n"
                   "<AnyRootName version=\"9.9.9\">\n"
                   "  <Bogus>ignored</Bogus>\n"
                   "  <Files>\n"
                   "    <Whatever><Source>one</Source><Unknown>x</Unknown></Whatever>\n"
                   "    <!-- a comment between items -->\n"
                   "    <TTestEntry><Source>two</Source><TotalPage>not a number</TotalPage><Ratio>x</Ratio></TTestEntry>\n"
                   "  </Files>\n"
                   "  <Extras><TTestNote><Text>n1</Text></TTestNote><!-- c --><TTestEntry><Source>e</Source></TTestEntry></Extras>\n"
                   "</AnyRootName>\n");
    TOwned<TTestProj> p(Create<TTestProj>());
    p->LoadFromFile(path);
    EXPECT_EQ(p->SavedVersion, L"9.9.9");
    ASSERT_EQ(p->Files->Count(), 2);   // any element name makes the list's item class
    EXPECT_EQ(p->Files->Entry(0)->Source, L"one");
    EXPECT_EQ(p->Files->Entry(1)->Source, L"two");
    // An unparseable number leaves the field at its default, 0, without throwing.
    EXPECT_EQ(p->Files->Entry(1)->TotalPage, 0);
    ASSERT_EQ(p->Extras->Count(), 2);
    // Extras creates each item from the registered class named by its element, so one list can
    // hold mixed classes.
    EXPECT_EQ(p->Extras->GetItem(0)->ClassType(), TTestNote::StaticClass());
    EXPECT_EQ(p->Extras->GetItem(1)->ClassType(), TTestEntry::StaticClass());

    // Self-closing elements; TTestNote is registered but TNeverRegistered is not.
    WriteAll(path, "<P><Extras><TTestNote/><TNeverRegistered/></Extras></P>");
    try {
        p->LoadFromFile(path);
        FAIL() << "an unregistered class must not load";
    } catch (const EClassNotFound &e) {
        EXPECT_EQ(String(e.Message()), L"Class TNeverRegistered not found");
    }
    EXPECT_FALSE(p->Extras->Loading);   // the failed load left no flag behind
    EXPECT_FALSE(p->Loading);

    // The TTestEntry element is never closed, so the file is malformed and the parser throws
    // EXMLException.
    WriteAll(path, "<P><Files><TTestEntry><Source>x</Source></Files></P>");
    EXPECT_THROW(p->LoadFromFile(path), EXMLException);
    // A missing file must throw something derived from Exception.
    EXPECT_THROW(p->LoadFromFile(TempFile(L"missing.xml")), Exception);
    DeleteFileW(path.c_str());
}

TEST(ProjectModel, AssignCopiesValuesAndChildrenButNotHandlers)
{
    TOwned<TTestProj> p(Create<TTestProj>());
    TOwned<TTestProj> q(Create<TTestProj>());
    p->Title = L"source";
    p->Setting->Format = 7;
    TTestEntry *a = AddEntry(p.get(), L"a.pdf");
    a->FileSize = 1LL << 40;
    a->Mark = L'm';
    // The source item gets a handler, which must not be copied to the new item.
    a->OnPing = MakeMethod(p.get(), &TTestProj::ProjChanged);
    p->OnChange = MakeMethod(p.get(), &TTestProj::ProjChanged);
    AddEntry(q.get(), L"old.pdf");
    q->OnChange = MakeMethod(q.get(), &TTestProj::ProjChanged);
    q->Changes.clear();

    q->Assign(p.get());
    EXPECT_EQ(q->Title, L"source");
    EXPECT_EQ(q->Setting->Format, 7);
    ASSERT_EQ(q->Files->Count(), 1);
    TTestEntry *b = q->Files->Entry(0);
    // Assign creates a new item owned by q's list instead of sharing the source's item.
    EXPECT_NE(b, a);
    EXPECT_EQ(b->Owner(), q->Files);
    EXPECT_EQ(b->Source, L"a.pdf");
    EXPECT_EQ(b->FileSize, 1LL << 40);
    EXPECT_EQ(b->Mark, L'm');
    EXPECT_FALSE(b->OnPing);                                            // handlers stay with their object
    // q keeps its own OnChange handler rather than taking p's.
    EXPECT_EQ(q->OnChange, MakeMethod(q.get(), &TTestProj::ProjChanged));
    EXPECT_FALSE(q->Changes.empty());                                    // Assign ends with Changed
    EXPECT_EQ(q->GetXMLText(), p->GetXMLText());

    TStringList other;
    // Assigning from an unrelated class throws EConvertError.
    EXPECT_THROW(q->Assign(&other), EConvertError);
}

} // namespace
