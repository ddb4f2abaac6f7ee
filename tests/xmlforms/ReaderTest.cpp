// The description reader: XML literals in, property values or exact errors out.
#include "FSXMLPersistent.h"
#include "FormClasses.h"
#include "TestFiles.h"
#include <gtest/gtest.h>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Reads Xml into Root; the error text, empty when it read cleanly.
String ReadInto(TComponent *Root, const std::string &Xml, TXMLReader *Reader = nullptr)
{
    // The caller's reader is used when given, so a handler it set, such as OnError, stays in
    // effect; otherwise a local one.
    TXMLReader own;
    TXMLReader &r = Reader ? *Reader : own;
    // A document LoadDocument rejects gives this fixed text instead of an exception.
    if (!r.LoadDocument(CreateXMLDocFromXML(Xml))) return L"(not an xform document)";
    try {
        r.ReadRootComponent(Root);
    } catch (Exception &e) {
        return e.Message();
    }
    return {};
}

// Wraps a body in the form element of TTestRoot, the class every table test reads into.
std::string Doc(const std::string &Body) { return "<xform><TTestRoot>" + Body + "</TTestRoot></xform>"; }

// nullptr when Root has no component of that name or it is not a TWidget.
TWidget *W(TComponent *Root, const wchar_t *Name) { return dynamic_cast<TWidget *>(Root->FindComponent(Name)); }

// What the reader logs instead of raising, while a test listens.
std::vector<std::pair<String, String>> &Logged()
{
    // Function-local and shared by every listener; tests clear it before comparing.
    static std::vector<std::pair<String, String>> lines;
    return lines;
}
void CaptureLog(const String &ClassName, const String &Message) { Logged().push_back({ClassName, Message}); }
// While it lives, reader errors that are logged instead of raised land in Logged(); the previous
// hook comes back on destruction.
struct TLogListener {
    // Initialized before the constructor body installs CaptureLog, so it holds the hook that was
    // in place before this listener.
    TLogExceptionProc Saved = LogExceptionHook;
    TLogListener()
    {
        Logged().clear();
        LogExceptionHook = &CaptureLog;
    }
    ~TLogListener() { LogExceptionHook = Saved; }
};

struct TReadCase {
    const char *Name;
    std::string Xml;
    const wchar_t *Error;   // exact message, or nullptr when the read succeeds
    // Runs only when the read succeeded; nullptr means there is nothing more to check.
    std::function<void(TTestRoot *)> Check;
};

} // namespace

TEST(XMLReader, TableOfDescriptions)
{
    const TReadCase cases[] = {
        {"set members in brackets", Doc(R"(<TWidget Name="A" Font.Style="[fsBold, fsItalic]"/>)"), nullptr,
         [](TTestRoot *r) { EXPECT_EQ(W(r, L"A")->Font()->Style(), TFontStyles({fsBold, fsItalic})); }},
        {"set with a non-member", Doc(R"(<TWidget Name="A" Font.Style="[fsBold,fsWide]"/>)"),
         L"Error reading A.Font.Style: Invalid property value", nullptr},
        {"object element read in place", Doc(R"(<TWidget Name="A"><Font ClassName="TFont" Name="Arial" Style="[fsUnderline]"/></TWidget>)"),
         nullptr,
         [](TTestRoot *r) {
             // The Font element is read into the widget's existing font: Name and Style both
             // change.
             EXPECT_EQ(W(r, L"A")->Font()->Name(), L"Arial");
             EXPECT_EQ(W(r, L"A")->Font()->Style(), TFontStyles({fsUnderline}));
         }},
        {"error inside an object element names its class", Doc(R"(<TWidget Name="A"><Font ClassName="TFont" Style="[Bold]"/></TWidget>)"),
         L"Error reading TFont.Style: Invalid property value", nullptr},
        {"every simple kind",
         Doc(R"(<TWidget Name="A" Color="clRed" Tag2="-5" Enabled="False" Kind="wkHuge" Big="9000000000" Letter="Qx" Caption="Hi &amp; bye" Tag="3"/>)"),
         nullptr,
         [](TTestRoot *r) {
             TWidget *a = W(r, L"A");
             EXPECT_EQ(a->Color, clRed);
             EXPECT_EQ(a->Tag2, -5);
             EXPECT_FALSE(a->Enabled);
             EXPECT_EQ(a->Kind, wkHuge);
             // 9000000000 is beyond the 32-bit range, so the value survives only because Big is
             // 64-bit.
             EXPECT_EQ(a->Big, 9000000000LL);
             // Letter="Qx" sets the character to its first letter, Q.
             EXPECT_EQ(a->Letter, L'Q');
             // The &amp; entity reaches the caption as a plain ampersand.
             EXPECT_EQ(a->Caption(), L"Hi & bye");
             // Tag is not published by TWidget, yet the attribute is read into the component's own
             // Tag.
             EXPECT_EQ(a->Tag(), 3);
         }},
        {"a bad integer", Doc(R"(<TWidget Name="A" Tag2="12x"/>)"), L"Error reading A.Tag2: '12x' is not a valid integer value", nullptr},
        {"an unknown enumeration name", Doc(R"(<TWidget Name="A" Kind="wkTiny"/>)"), L"Error reading A.Kind: Invalid property value", nullptr},
        {"value elements need a value type that names a kind",
         Doc(R"(<TWidget Name="A"><Caption ValueType="String">Line</Caption><Tag2 ValueType="Null">5</Tag2><Tag ValueType="Gizmo">6</Tag><Big ValueType="Int64">77</Big></TWidget>)"),
         nullptr,
         [](TTestRoot *r) {
             TWidget *a = W(r, L"A");
             EXPECT_EQ(a->Caption(), L"Line");
             // The elements with ValueType Null and Gizmo leave Tag2 and Tag at 0, while String
             // and Int64 are read.
             EXPECT_EQ(a->Tag2, 0);
             EXPECT_EQ(a->Tag(), 0);
             EXPECT_EQ(a->Big, 77);
         }},
        {"forward and owner references",
         Doc(R"(<TWidget Name="A" Buddy="B" Partner="Owner.C"/><TWidget Name="B"/><TGadget Name="C"/>)"), nullptr,
         [](TTestRoot *r) {
             // B is declared after A, so Buddy resolves only once all of the root's components
             // exist.
             EXPECT_EQ(W(r, L"A")->Buddy, W(r, L"B"));
             // "Owner.C" is looked up among the root's components.
             EXPECT_EQ(W(r, L"A")->Partner, r->FindComponent(L"C"));
         }},
        {"a reference to nothing is nil", Doc(R"(<TWidget Name="A" Buddy="Nobody"/>)"), nullptr,
         [](TTestRoot *r) { EXPECT_EQ(W(r, L"A")->Buddy, nullptr); }},
        {"a reference of the wrong class", Doc(R"(<TWidget Name="A" Buddy="C"/><TGadget Name="C"/>)"),
         L"Error reading A.Buddy: Invalid property value", nullptr},
        {"an event bound to the root's handler", Doc(R"(<TWidget Name="A" OnClick="ButtonClick" OnCode="CodeHandler"/>)"), nullptr,
         [](TTestRoot *r) {
             W(r, L"A")->OnClick(nullptr);
             W(r, L"A")->OnCode(nullptr, 10);
             // 1 from OnClick plus 10 from OnCode.
             EXPECT_EQ(r->Clicks, 11);
         }},
        {"a handler of another signature", Doc(R"(<TWidget Name="A" OnClick="CodeHandler"/>)"),
         L"Error reading A.OnClick: Invalid property value", nullptr},
        {"an unknown handler", Doc(R"(<TWidget Name="A" OnClick="Nope"/>)"), L"Error reading A.OnClick: Invalid property value", nullptr},
        {"a read-only property", Doc(R"(<TWidget Name="A" Fixed="3"/>)"), L"Error reading A.Fixed: Property is read-only", nullptr},
        {"an unknown class", Doc(R"(<TNoSuchThing Name="X"/>)"), L"Class TNoSuchThing not found", nullptr},
        {"a class that is no component", Doc(R"(<TFont Name="X"/>)"), L"Class TFont not found", nullptr},
        {"a path through a missing property", Doc(R"(<TWidget Name="A" Font.Foo.Bar="1"/>)"),
         L"Error reading A.Font.Foo.Bar: Property Foo does not exist", nullptr},
        {"a path ending in no property is left alone", Doc(R"(<TWidget Name="A" Font.Foo="1" Font.Size="12"/>)"), nullptr,
         [](TTestRoot *r) { EXPECT_EQ(W(r, L"A")->Font()->Size(), 12); }},
        {"a path through a simple property", Doc(R"(<TWidget Name="A" Caption.X="1"/>)"),
         L"Error reading A.Caption.X: Invalid property path", nullptr},
        {"an object element without property", Doc(R"(<TWidget Name="A"><Nope ClassName="TFont"/></TWidget>)"),
         L"Property Nope does not exist", nullptr},
        {"an object element on a simple property", Doc(R"(<TWidget Name="A"><Caption ClassName="TFont"/></TWidget>)"),
         L"Invalid property path", nullptr},
        {"an attribute no property takes is left alone", Doc(R"(<TWidget Name="A" Unknown="1" Caption="c"/>)"), nullptr,
         [](TTestRoot *r) { EXPECT_EQ(W(r, L"A")->Caption(), L"c"); }},
        {"Strings of a string list", Doc(R"(<TWidget Name="A"><Lines ClassName="TStringList"><Strings>one&#10;two</Strings></Lines></TWidget>)"),
         nullptr, [](TTestRoot *r) { EXPECT_EQ(W(r, L"A")->Lines()->Text(), L"one\r\ntwo\r\n"); }},
        {"collection items",
         Doc(R"(<TWidget Name="A"><Items ClassName="TWidgetItems"><Item Caption="a" Width="5"/><Item Caption="b"/></Items></TWidget>)"),
         nullptr,
         [](TTestRoot *r) {
             TWidgetItems *items = W(r, L"A")->Items();
             ASSERT_EQ(items->Count(), 2);
             EXPECT_EQ(static_cast<TWidgetItem *>(items->Items(0))->Caption, L"a");
             EXPECT_EQ(static_cast<TWidgetItem *>(items->Items(0))->Width, 5);
             // The second item has no Width and keeps its default of 50.
             EXPECT_EQ(static_cast<TWidgetItem *>(items->Items(1))->Width, 50);
         }},
        {"custom list from lines, read once", Doc(R"(<TWidget Name="A" Bogus="x"><Data ValueType="List" DataType="Integer">1&#10;2&#10;3</Data></TWidget>)"),
         nullptr,
         [](TTestRoot *r) {
             // Three lines of the element's text become three integers.
             EXPECT_EQ(W(r, L"A")->Data, (std::vector<int>{1, 2, 3}));
             // The Data element is read once; the unknown Bogus attribute is ignored.
             EXPECT_EQ(W(r, L"A")->DataReads, 1);
         }},
        {"custom list from child elements", Doc(R"(<TWidget Name="A"><Data ValueType="list" DataType="Integer"><I>4</I><I>5</I></Data></TWidget>)"),
         nullptr, [](TTestRoot *r) { EXPECT_EQ(W(r, L"A")->Data, (std::vector<int>{4, 5})); }},
        {"custom value of no kind is not read", Doc(R"(<TWidget Name="A"><Data ValueType="Null">1</Data><Mode>Fast</Mode></TWidget>)"),
         nullptr,
         [](TTestRoot *r) {
             // With ValueType Null the read method is never called, so the counter stays at 0.
             EXPECT_EQ(W(r, L"A")->DataReads, 0);
             // Mode has no ValueType at all and is not read either.
             EXPECT_EQ(W(r, L"A")->Mode, L"");
         }},
        {"a value type of no kind is still the string list's lines", Doc(R"(<TWidget Name="A"><Lines ClassName="TStringList"><Strings ValueType="Null">x&#10;y</Strings></Lines></TWidget>)"),
         nullptr, [](TTestRoot *r) { EXPECT_EQ(W(r, L"A")->Lines()->Count(), 2); }},
        {"custom identifier", Doc(R"(<TWidget Name="A"><Mode ValueType="Ident">Fast</Mode></TWidget>)"), nullptr,
         [](TTestRoot *r) { EXPECT_EQ(W(r, L"A")->Mode, L"Fast"); }},
        {"a read procedure's error is swallowed and logged", Doc(R"(<TWidget Name="A"><Data ValueType="List">a</Data><Mode ValueType="Ident">Fast</Mode></TWidget>)"),
         nullptr,
         [](TTestRoot *r) {
             // The read method ran and failed on "a"; the counter was bumped before the failing
             // integer read.
             EXPECT_EQ(W(r, L"A")->DataReads, 1);
             EXPECT_EQ(W(r, L"A")->Mode, L"Fast");   // the reading goes on
             ASSERT_EQ(Logged().size(), 1u);
             // The error is handed to the log hook under its class name instead of escaping the
             // read.
             EXPECT_EQ(Logged()[0].first, L"EReadError");
             // rfind with position 0 is a starts-with test: only the prefix of the logged message
             // is fixed.
             EXPECT_EQ(Logged()[0].second.rfind(L"Error reading A.Data: ", 0), 0u) << WideToUtf8(Logged()[0].second);
         }},
        {"a custom value that does not convert", Doc(R"(<TWidget Name="A"><Data ValueType="Integer">x</Data></TWidget>)"),
         L"Error reading A.Data: 'x' is not a valid integer value", nullptr},
        {"hex with blanks and line breaks", Doc("<TWidget Name=\"A\"><Blob>0A 1b\n2C</Blob></TWidget>"), nullptr,
         [](TTestRoot *r) { EXPECT_EQ(W(r, L"A")->Blob, std::string("\x0A\x1B\x2C")); }},
        {"hex ends at a pair that is not hex", Doc(R"(<TWidget Name="A"><Blob>0A:1B</Blob></TWidget><TWidget Name="B"><Blob>0AG1</Blob></TWidget><TWidget Name="C"><Blob>0A1</Blob></TWidget>)"),
         nullptr,
         [](TTestRoot *r) {
             // Reading stops at ":1", the first pair that is not two hex digits, so only 0A is
             // kept.
             EXPECT_EQ(W(r, L"A")->Blob, std::string("\x0A"));
             // "G1" is not a hex pair, so only 0A is kept.
             EXPECT_EQ(W(r, L"B")->Blob, std::string("\x0A"));
             // The lone trailing digit makes no byte, so only 0A is kept.
             EXPECT_EQ(W(r, L"C")->Blob, std::string("\x0A"));
         }},
        {"children: owned by the root, parented by their element's component",
         Doc(R"(<TWidget Name="P"><TWidget Name="C"/></TWidget>)"), nullptr,
         [](TTestRoot *r) {
             // Every component is owned by the root however deep its element sits.
             EXPECT_EQ(W(r, L"C")->Owner(), r);
             EXPECT_EQ(W(r, L"C")->ParentComp, W(r, L"P"));
             EXPECT_EQ(W(r, L"P")->ParentComp, r);
         }},
        {"a published field takes its component", Doc(R"(<TWidget Name="Button1"/>)"), nullptr,
         [](TTestRoot *r) { EXPECT_EQ(r->Button1, r->FindComponent(L"Button1")); }},
        {"a name given twice", Doc(R"(<TWidget Name="A"/><TWidget Name="a"/>)"), L"A component named a already exists", nullptr},
    };
    // One listener for the whole table, so logged errors go to Logged() and not to the default
    // hook.
    TLogListener log;
    for (const TReadCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Cleared per case so that only this case's logged errors are seen.
        Logged().clear();
        // A fresh root per case, so components from one case never collide with names from
        // another.
        TTestRoot *root = Create<TTestRoot>(nullptr);
        const String error = ReadInto(root, c.Xml);
        if (c.Error) {
            // The message must match exactly, including the "Error reading <path>: " prefix when
            // there is one.
            EXPECT_EQ(error, c.Error);
            // A failed read leaves no component half made.
            EXPECT_EQ(PendingGlobalFixupCount(), 0);
        } else {
            EXPECT_EQ(error, L"");
            // The check is skipped after an unexpected error so it does not dereference components
            // that were never made.
            if (error.empty() && c.Check) c.Check(root);
        }
        root->Free();
    }
}

TEST(XMLReader, RootElementAndFormElement)
{
    // One document each: whether LoadDocument accepts it, and whether a form element is found.
    struct {
        const char *Xml;
        bool Accepted;
        bool HasForm;
    } cases[] = {
        {"<xform><TTestRoot Title='x'/></xform>", true, true},
        {"<XFORM><TTestRoot Title='x'/></XFORM>", true, true},
        {"<?xml version='1.0'?><!-- c --><xform><!-- before -->text<TTestRoot Title='x'/></xform>", true, true},
        {"<xform>  </xform>", true, false},
        {"<LanguageResource><Forms><TTestRoot Title='x'/></Forms></LanguageResource>", false, false},
        {"<xform><TTestRoot Title='x'></Other></xform>", false, false},
        {"not xml", false, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.Xml);
        TXMLReader r;
        // The root element name is matched case-insensitively; comments, the declaration and stray
        // text are skipped.
        EXPECT_EQ(r.LoadDocument(CreateXMLDocFromXML(c.Xml)), c.Accepted);
        EXPECT_EQ(r.FormElement() != nullptr, c.HasForm);
        TTestRoot *root = Create<TTestRoot>(nullptr);
        // Called even when loading failed: the root must be left as it was, and the test relies on
        // this not throwing.
        r.ReadRootComponent(root);
        // Title is "x" only when a form element was found and read.
        EXPECT_EQ(root->Title, c.HasForm ? L"x" : L"");
        root->Free();
    }
}

TEST(XMLReader, StateReadingRunsInsideTheComponentsOwnReadState)
{
    ReadLog().clear();
    TTestRoot *root = Create<TTestRoot>(nullptr);
    EXPECT_EQ(ReadInto(root, R"(<xform><TTestRoot Name="frmX" Title="T"><TWidget Name="A"/></TTestRoot></xform>)"), L"");
    EXPECT_EQ(root->Name(), L"frmX");
    // Loaded runs only after ReadState has returned, the root's entry before its child's.
    const std::vector<String> expected = {L"before TTestRoot", L"after TTestRoot Title=T", L"Loaded root frmX", L"Loaded A"};
    EXPECT_EQ(ReadLog(), expected);
    EXPECT_FALSE(root->ComponentState().Contains(csLoading));
    EXPECT_FALSE(root->ComponentState().Contains(csReading));
    // The loading flag is also cleared on the child, not only the root.
    EXPECT_FALSE(W(root, L"A")->ComponentState().Contains(csLoading));
    root->Free();
}

TEST(XMLReader, RootNamesAreMadeUniqueAmongGlobalComponents)
{
    TGlobal<TTestRoot> other;
    // A global root already holding the name the descriptions below ask for.
    other->SetName(L"frmMain");
    // Another form has the name: the next free one.
    {
        TGlobal<TTestRoot> root;
        EXPECT_EQ(ReadInto(root.get(), "<xform><TTestRoot Name='frmMain'/></xform>"), L"");
        // frmMain is taken by other, so the suffix _1 is added.
        EXPECT_EQ(root->Name(), L"frmMain_1");
        TGlobal<TTestRoot> third;
        EXPECT_EQ(ReadInto(third.get(), "<xform><TTestRoot Name='frmMain'/></xform>"), L"");
        // frmMain_1 is still alive in root, so the next free suffix is _2.
        EXPECT_EQ(third->Name(), L"frmMain_2");
    }
    // A level repeating the form's own name keeps it; a level without Name keeps the name.
    TGlobal<TTestRoot> self;
    EXPECT_EQ(ReadInto(self.get(), "<xform><TTestRoot Name='frmSelf'/></xform>"), L"");
    // Re-reading the form's own name does not count as a clash with itself.
    EXPECT_EQ(ReadInto(self.get(), "<xform><TTestRoot Name='frmSelf' Title='2'/></xform>"), L"");
    EXPECT_EQ(self->Name(), L"frmSelf");
    // A description without Name keeps the current name and still sets Title.
    EXPECT_EQ(ReadInto(self.get(), "<xform><TTestRoot Title='3'/></xform>"), L"");
    EXPECT_EQ(self->Name(), L"frmSelf");
    EXPECT_EQ(self->Title, L"3");
}

TEST(XMLReader, ReferencesToAnotherFormWaitUntilItExists)
{
    // Starts from an empty pending list, so the counts below belong to this test alone.
    ASSERT_EQ(PendingGlobalFixupCount(), 0);
    TGlobal<TTestRoot> first;
    EXPECT_EQ(ReadInto(first.get(), R"(<xform><TTestRoot Name="frmFirst"><TWidget Name="A" Partner="frmLater.Edit1" Buddy="frmLater.W"/></TTestRoot></xform>)"), L"");
    TWidget *a = W(first.get(), L"A");
    EXPECT_EQ(a->Partner, nullptr);
    // One pending fixup per reference to the absent form: Partner and Buddy make 2.
    EXPECT_EQ(PendingGlobalFixupCount(), 2);

    TGlobal<TTestRoot> later;
    // Reading a root named frmLater resolves every reference that waits for it.
    EXPECT_EQ(ReadInto(later.get(), R"(<xform><TTestRoot Name="frmLater"><TGadget Name="Edit1"/><TWidget Name="W"/></TTestRoot></xform>)"), L"");
    EXPECT_EQ(a->Partner, later->FindComponent(L"Edit1"));
    EXPECT_EQ(a->Buddy, later->FindComponent(L"W"));
    EXPECT_EQ(PendingGlobalFixupCount(), 0);
    // The waiting component's csFixups flag is cleared once nothing is pending for it.
    EXPECT_FALSE(a->ComponentState().Contains(csFixups));
}

TEST(XMLReader, PendingReferencesDieWithTheirInstanceOrForm)
{
    const std::string waiting = R"(<xform><TTestRoot Name="frmWaiting"><TWidget Name="A" Partner="frmAbsent.Edit1"/></TTestRoot></xform>)";
    // The form is freed first.
    {
        TGlobal<TTestRoot> form;
        EXPECT_EQ(ReadInto(form.get(), waiting), L"");
        EXPECT_EQ(PendingGlobalFixupCount(), 1);
        // Freeing the form drops its pending reference; the wrapper's destructor then finds
        // nothing left to free.
        form.Free();
        EXPECT_EQ(PendingGlobalFixupCount(), 0);
    }
    // Only the component is freed.
    {
        TGlobal<TTestRoot> form;
        EXPECT_EQ(ReadInto(form.get(), waiting), L"");
        EXPECT_EQ(PendingGlobalFixupCount(), 1);
        // Freeing just the waiting component also drops its pending reference.
        W(form.get(), L"A")->Free();
        EXPECT_EQ(PendingGlobalFixupCount(), 0);
    }
    // The form it waits for appears later: nothing writes into freed memory.
    TGlobal<TTestRoot> absent;
    // A form with the awaited name now appears, and nothing is pending to resolve.
    EXPECT_EQ(ReadInto(absent.get(), R"(<xform><TTestRoot Name="frmAbsent"><TGadget Name="Edit1"/></TTestRoot></xform>)"), L"");
    EXPECT_EQ(PendingGlobalFixupCount(), 0);
}

TEST(XMLReader, ClassChainReadsEveryLevelThatHasAFile)
{
    TTempDir dir;
    // Only the lowest level has a description: the level above is tried and skipped.
    WriteFileBytes(dir / L"TTestLevelB.xfm", R"(<xform><TTestLevelB Title="B"><TWidget Name="Button1" Caption="b"/></TTestLevelB></xform>)");
    // TTestStop is the stop class, so this file is never read: Title never becomes "never".
    WriteFileBytes(dir / L"TTestStop.xfm", R"(<xform><TTestStop Title="never"/></xform>)");
    ReadLog().clear();
    TTestLevelB *b = Create<TTestLevelB>(nullptr);
    // True because at least one level of the chain had a file.
    EXPECT_TRUE(LoadFormFromXML(b, TTestStop::StaticClass(), dir.Path));
    EXPECT_EQ(b->Title, L"B");
    ASSERT_NE(b->Button1, nullptr);
    EXPECT_EQ(b->Button1->Caption(), L"b");
    // Button1 was made and loaded once, by the only level that has a file.
    EXPECT_EQ(std::count(ReadLog().begin(), ReadLog().end(), L"Loaded Button1"), 1);
    b->Free();

    // Both levels: the lower one changes what the upper one made, when it says so.
    WriteFileBytes(dir / L"TTestLevelA.xfm", R"(<xform><TTestLevelA Title="A"><TWidget Name="Button1" Caption="a" Tag2="4"/></TTestLevelA></xform>)");
    // FilerFlags="inherited" makes this level change the Button1 that level A made instead of
    // adding another.
    WriteFileBytes(dir / L"TTestLevelB.xfm", R"(<xform><TTestLevelB><TWidget Name="Button1" FilerFlags="inherited" Caption="b"/></TTestLevelB></xform>)");
    ReadLog().clear();
    b = Create<TTestLevelB>(nullptr);
    EXPECT_TRUE(LoadFormFromXML(b, TTestStop::StaticClass(), dir.Path));
    // Level B sets no Title, so A's value stays.
    EXPECT_EQ(b->Title, L"A");
    EXPECT_EQ(b->ComponentCount(), 1);
    EXPECT_EQ(b->Button1->Caption(), L"b");
    // Tag2 from level A survives; B changes only Caption.
    EXPECT_EQ(b->Button1->Tag2, 4);
    // Loaded once per component, after the last level.
    EXPECT_EQ(std::count(ReadLog().begin(), ReadLog().end(), L"Loaded Button1"), 1);
    b->Free();

    // Without the inherited flag, B tries to create a second Button1 and the read throws.
    WriteFileBytes(dir / L"TTestLevelB.xfm", R"(<xform><TTestLevelB><TWidget Name="Button1" Caption="b"/></TTestLevelB></xform>)");
    b = Create<TTestLevelB>(nullptr);
    try {
        LoadFormFromXML(b, TTestStop::StaticClass(), dir.Path);
        ADD_FAILURE() << "a repeated component name must fail";
    } catch (EComponentError &e) {
        EXPECT_EQ(e.Message(), L"A component named Button1 already exists");
    }
    b->Free();

    // No level has a file.
    TTempDir empty;
    b = Create<TTestLevelB>(nullptr);
    // False when no level of the chain has a file.
    EXPECT_FALSE(LoadFormFromXML(b, TTestStop::StaticClass(), empty.Path));
    // A missing file gives false rather than an exception.
    EXPECT_FALSE(ReadComponentXML(empty / L"TTestLevelB.xfm", b));
    b->Free();
}

TEST(XMLReader, OnErrorMaySkipAPropertyError)
{
    struct TSink : TObject {
        std::vector<String> Seen;
        // Setting Handled tells the reader to skip the failing property and read on.
        void Error(TReader *, const String &Message, bool &Handled)
        {
            Seen.push_back(Message);
            Handled = true;
        }
    } sink;
    TXMLReader reader;
    reader.OnError = MakeMethod(&sink, &TSink::Error);
    TTestRoot *root = Create<TTestRoot>(nullptr);
    // Both errors were handled, so the read itself reports none.
    EXPECT_EQ(ReadInto(root, Doc(R"(<TWidget Name="A" Kind="wkTiny" Caption="kept" OnClick="Nope"/>)"), &reader), L"");
    // Caption comes after the failing Kind and is still read.
    EXPECT_EQ(W(root, L"A")->Caption(), L"kept");
    EXPECT_EQ(sink.Seen, (std::vector<String>{L"Error reading A.Kind: Invalid property value",
                                              L"Error reading A.OnClick: Invalid property value"}));
    root->Free();
}

TEST(XMLReader, ReadsOnAnyThread)
{
    // The sentinel stays when the worker never runs, so the test fails instead of passing on empty
    // strings.
    String error = L"not run", caption;
    std::thread worker([&] {
        TTestRoot *root = Create<TTestRoot>(nullptr);
        error = ReadInto(root, Doc(R"(<TWidget Name="A" Caption="worker" Buddy="B"/><TWidget Name="B"/>)"));
        // The caption is copied only when the forward reference resolved on the worker thread as
        // well.
        if (W(root, L"A") && W(root, L"A")->Buddy == W(root, L"B")) caption = W(root, L"A")->Caption();
        root->Free();
    });
    // Joined before the shared strings are read, so the checks see the worker's writes.
    worker.join();
    EXPECT_EQ(error, L"");
    EXPECT_EQ(caption, L"worker");
}

TEST(ValueStream, EveryKindReadsBackAsWritten)
{
    TMemoryStream stream;
    TWriter w(&stream);
    w.WriteInteger(5);
    w.WriteInteger(-300);
    // Written as integers of growing size; ReadInt64 below still reads them back as their values.
    w.WriteInteger(100000);
    w.WriteInteger(1LL << 40);
    w.WriteString(L"wide \x263A");
    w.WriteIdent(L"alClient");
    // An identifier "true" is read back by ReadBoolean.
    w.WriteIdent(L"true");
    w.WriteFloat(1.5);
    w.WriteSingle(2.25f);
    w.WriteCurrency(3.14159);
    w.WriteDate(45000.5);
    w.WriteSet({L"fsBold", L"fsItalic"});
    w.WriteBinary("\x01\x02", 2);
    w.WriteListBegin();
    w.WriteString(L"a");
    w.WriteListEnd();
    w.WriteEmptyCollection();
    w.WriteChar(L'Z');
    stream.SetPosition(0);
    TReader r(&stream);
    EXPECT_EQ(r.ReadInteger(), 5);
    EXPECT_EQ(r.ReadInteger(), -300);
    EXPECT_EQ(r.ReadInt64(), 100000);
    EXPECT_EQ(r.ReadInt64(), 1LL << 40);
    EXPECT_EQ(r.ReadString(), L"wide \x263A");
    EXPECT_EQ(r.ReadIdent(), L"alClient");
    EXPECT_TRUE(r.ReadBoolean());
    EXPECT_EQ(r.ReadFloat(), 1.5);
    EXPECT_EQ(r.ReadSingle(), 2.25f);
    // 3.14159 comes back as 3.1416: the currency value keeps four decimals.
    EXPECT_DOUBLE_EQ(r.ReadCurrency(), 3.1416);
    EXPECT_EQ(r.ReadDate(), 45000.5);
    EXPECT_EQ(r.ReadSet(), (std::vector<String>{L"fsBold", L"fsItalic"}));
    EXPECT_EQ(r.ReadBinary(), std::string("\x01\x02"));
    r.SkipValue();   // the list, whole
    // The empty collection reads as a vaCollection marker followed by its list end.
    EXPECT_EQ(r.ReadValue(), vaCollection);
    r.ReadListEnd();
    EXPECT_EQ(r.ReadChar(), L'Z');
    // Reading past the last value throws EReadError.
    EXPECT_THROW(r.ReadValue(), EReadError);

    // A value of another kind than asked.
    stream.SetPosition(0);
    try {
        // The first value in the stream is the integer 5, so asking for a string fails with
        // "Invalid property value".
        r.ReadString();
        ADD_FAILURE();
    } catch (EReadError &e) {
        EXPECT_EQ(e.Message(), L"Invalid property value");
    }
}

TEST(ValueStream, StringsDeclaresItsLines)
{
    TStringList source, target;
    source.SetText(L"one\ntwo\n");
    TMemoryStream stream;
    // A filer that only captures what DefineProperty is given, so the string list's read and write
    // procedures can be called directly.
    struct TCapture : TFiler {
        TWriterProc Write;
        TReaderProc Read;
        void DefineProperty(const String &Name, TReaderProc R, TWriterProc W, bool HasData) override
        {
            EXPECT_EQ(Name, L"Strings");
            // True because the source list has lines to store.
            EXPECT_TRUE(HasData);
            Read = R;
            Write = W;
        }
        void DefineBinaryProperty(const String &, TStreamProc, TStreamProc, bool) override {}
        void FlushBuffer() override {}
    } capture;
    source.DefineProperties(&capture);
    TWriter w(&stream);
    capture.Write(&w);
    // The target already holds "old"; after the read it holds only the source's lines, so reading
    // replaces the list.
    target.Add(L"old");
    // Defining again overwrites the captured procedures with the target's own.
    target.DefineProperties(&capture);
    stream.SetPosition(0);
    TReader r(&stream);
    capture.Read(&r);
    // The read lines come back joined with CR LF line breaks.
    EXPECT_EQ(target.Text(), L"one\r\ntwo\r\n");
}
