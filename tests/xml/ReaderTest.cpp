/*
 * Exercises the XML reader through its public document interface: byte, wide-string, file and
 * stream entry points. Each test loads a snippet and checks either the resulting tree or the parse
 * error's code, reason, position and source text. LoadCode folds a load into one integer, so
 * table-driven tests can list each input beside its expected code. TempDir gives the file tests a
 * private folder that its destructor empties. Several tests reuse one document across loads, which
 * relies on each load replacing both the tree and the previous error.
 */
#include "FSxmldom.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <fstream>

namespace {

struct Failure { int code; int line; };

// Loads Xml as UTF-8 bytes; returns the parse error code (0 on success).
int LoadCode(const std::string &xml, IXMLDocumentPtr *out = nullptr)
{
    IXMLDocumentPtr d = NewXMLDocument();
    bool ok = d->LoadFromBytes(xml);
    // The document is handed back before the result is decided, so callers can inspect the error
    // of a failed load.
    if (out) *out = d;
    // A failed load whose error code is still 0 maps to -1, so a silent failure can never pass for
    // success in the tables below.
    return ok ? 0 : d->GetParseError()->ErrorCode() == 0 ? -1 : d->GetParseError()->ErrorCode();
}

TEST(XMLReader, AttributesInOrderAndText)
{
    IXMLDocumentPtr d;
    // Checks that attribute order follows the source and that single and double quotes both
    // delimit values.
    ASSERT_EQ(LoadCode("<a x='1' y=\"2\">t</a>", &d), 0);
    auto a = d->GetDocumentElement();
    ASSERT_EQ(a->GetAttributes()->ItemCount(), 2);
    EXPECT_EQ(a->GetAttributes()->GetItem(0)->GetNodeName(), L"x");
    EXPECT_EQ(a->GetAttributes()->GetItem(1)->GetNodeValue(), L"2");
    ASSERT_EQ(a->GetChildNodes()->ItemCount(), 1);
    EXPECT_EQ(a->GetFirstChild()->GetNodeValue(), L"t");
}

TEST(XMLReader, MismatchedEndTag)
{
    IXMLDocumentPtr d = NewXMLDocument();
    EXPECT_FALSE(d->LoadXML(L"<root>\n<a></b></root>"));
    auto e = d->GetParseError();
    EXPECT_EQ(e->ErrorCode(), 67);
    EXPECT_EQ(e->Reason(), L"End tag %s does not match the start tag %s.");
    EXPECT_EQ(e->Line(), 2);
    EXPECT_EQ(e->LinePos(), 7);
    EXPECT_EQ(e->SrcText(), L"<a></b>");
    EXPECT_FALSE(d->LoadXML(L"<root></b></root>"));
    EXPECT_EQ(d->GetParseError()->Line(), 1);
}

TEST(XMLReader, WhiteSpaceHandling)
{
    IXMLDocumentPtr d = NewXMLDocument();
    ASSERT_TRUE(d->LoadXML(L"<r>  hello  </r>"));
    // With the default setting, leading blanks of the text are dropped but trailing ones are kept.
    EXPECT_EQ(d->GetDocumentElement()->GetNodeValue(), L"hello  ");
    d->SetPreserveWhiteSpace(false);
    ASSERT_TRUE(d->LoadXML(L"<r>  hello  </r>"));
    // After SetPreserveWhiteSpace(false) both sides are trimmed, and whitespace-only text between
    // elements yields no node, hence exactly 2 children below.
    EXPECT_EQ(d->GetDocumentElement()->GetNodeValue(), L"hello");
    ASSERT_TRUE(d->LoadXML(L"<r>\n  <a/>\n  <b/>\n</r>"));
    EXPECT_EQ(d->GetDocumentElement()->GetChildNodes()->ItemCount(), 2);
    // In text, CR LF and a lone CR each become LF, but the attribute value keeps its CR LF as
    // written.
    ASSERT_TRUE(d->LoadXML(L"<r a='x\r\ny'>l1\r\nl2\rl3</r>"));
    EXPECT_EQ(d->GetDocumentElement()->GetAttribute(L"a"), L"x\r\ny");
    EXPECT_EQ(d->GetDocumentElement()->GetNodeValue(), L"l1\nl2\nl3");
}

TEST(XMLReader, References)
{
    // A null value skips the text check. References above U+FFFF come back as a UTF-16 surrogate
    // pair. Zero, surrogates, non-characters and values past the Unicode range share one code,
    // including values that would only land on 'A' after 32-bit wraparound. Entity names are
    // case-sensitive, so &AMP; is as unknown as &nosuch;, and an uppercase X in a hex reference is
    // refused.
    struct { const char *xml; int code; const wchar_t *value; } cases[] = {
        {"<r>&#65;&#x41;&eacute;&supl;</r>", 0, L"AA\xE9\xB9"},
        {"<r>&#x1F600;</r>", 0, L"\xD83D\xDE00"},
        {"<r a='&lt;&amp;&gt;&quot;&apos;'/>", 0, nullptr},
        {"<r>&#x110000;</r>", 36, nullptr},
        {"<r>&#X41;</r>", 19, nullptr},
        {"<r>&#0;</r>", 36, nullptr},
        {"<r>&#xD800;</r>", 36, nullptr},
        {"<r>&#xFFFE;</r>", 36, nullptr},
        {"<r>&#4294967361;</r>", 36, nullptr},          // would wrap to 'A' in 32 bits
        {"<r>&#x100000041;</r>", 36, nullptr},
        {"<r>&#12a;</r>", 34, nullptr},
        {"<r>&#x1g;</r>", 35, nullptr},
        {"<r>& amp;</r>", 24, nullptr},
        {"<r>&#1 ;</r>", 24, nullptr},
        {"<r>&1;</r>", 9, nullptr},
        {"<r>&am p;</r>", 18, nullptr},
        {"<r>&nosuch;</r>", 91, nullptr},
        {"<r>&AMP;</r>", 91, nullptr},
    };
    for (auto &c : cases) {
        IXMLDocumentPtr d;
        EXPECT_EQ(LoadCode(c.xml, &d), c.code) << c.xml;
        // The text is only checked when a root element exists, so a load that built no tree is not
        // dereferenced.
        if (c.value && d->GetDocumentElement()) {
            EXPECT_EQ(d->GetDocumentElement()->GetNodeValue(), c.value) << c.xml;
        }
    }
    IXMLDocumentPtr d = NewXMLDocument();
    // An unknown entity must surface as a parse error on the document, not as an exception
    // escaping LoadXML.
    try {
        d->LoadXML(L"<r>&nosuch;</r>");
    } catch (...) {
        FAIL();
    }
    EXPECT_EQ(d->GetParseError()->ErrorCode(), 91);
}

TEST(XMLReader, MarkupErrors)
{
    // A blank before '>' in an end tag, an end tag after a self-closed root, and an end tag naming
    // the document node all count as mismatches (67).
    struct { const char *xml; int code; } cases[] = {
        {"<1a/>", 9},
        {"<a b />", 4},
        {"<a b/>", 10},
        {"<a b=c/>", 7},
        {"<a b='<'/>", 11},
        {"<a/ >", 24},
        {"<a/x>", 15},
        {"<a*/>", 10},
        {"<a 1='x'/>", 9},
        {"<?xml version=\"1.0\"?><a/>", 0},
        {"<?pi?><a/>", 10},
        {"<?pi data\x01?><a/>", 10},
        {"<?1pi?><a/>", 9},
        {"<a></a >", 67},
        {"<a/></a>", 67},
        {"<a/></#document>", 67},
        {"<!-x--><a/>", 8},
        {"<!ENTITY x 'y'><a/>", 59},
        {"<!DOCTYPX a><a/>", 59},
        {"<a><![CDATX[x]]></a>", 59},
    };
    // Codes are compared exactly, and the input is streamed into the failure message so a broken
    // row can be found.
    for (auto &c : cases) EXPECT_EQ(LoadCode(c.xml), c.code) << c.xml;
}

TEST(XMLReader, UnterminatedConstructsFailInsteadOfSwallowingTheRest)
{
    // Each unterminated comment, CDATA section, instruction or DOCTYPE must stop with an error
    // instead of absorbing the remaining markup as its content.
    struct { const char *xml; int code; } cases[] = {
        {"<a><!-- open <b/><c/></a>", 55},
        {"<a><![CDATA[ open <b/></a>", 58},
        {"<a><?pi open <b/></a>", 51},
        {"<!DOCTYPE a [ <!ELEMENT a ANY> <a/>", 56},
        {"<!DOCTYPE a \"x> <a/>", 56},
        {"<a><!-", 8},
    };
    for (auto &c : cases) EXPECT_EQ(LoadCode(c.xml), c.code) << c.xml;
    // Lenient cases the reader keeps: open elements at the end and text after the root.
    IXMLDocumentPtr d;
    // Elements still open at the end of input are accepted and kept in the tree, as the b child
    // shows.
    EXPECT_EQ(LoadCode("<a><b>text", &d), 0);
    EXPECT_EQ(d->GetDocumentElement()->GetFirstChild()->GetNodeName(), L"b");
    // A second top-level element after the root also loads with code 0.
    EXPECT_EQ(LoadCode("<a/><b/>", &d), 0);
}

TEST(XMLReader, OtherNodeKinds)
{
    IXMLDocumentPtr d;
    // A '>' inside the quoted entity value does not end the DOCTYPE, whose node value is
    // everything between the keyword and its closing '>'. In CDATA, ']]' not followed by '>' stays
    // as text, and a single '-' inside a comment is allowed.
    ASSERT_EQ(LoadCode("<!DOCTYPE r [<!ENTITY x \"a>b\">]><r><![CDATA[a]]b]]><!-- c- d --></r>", &d), 0);
    ASSERT_TRUE(d->GetDocType());
    EXPECT_EQ(d->GetDocType()->GetNodeValue(), L"r [<!ENTITY x \"a>b\">]");
    auto r = d->GetDocumentElement();
    EXPECT_EQ(r->GetFirstChild()->GetNodeType(), ntCData);
    EXPECT_EQ(r->GetFirstChild()->GetNodeValue(), L"a]]b");
    EXPECT_EQ(r->GetLastChild()->GetNodeValue(), L" c- d ");
    // The comment ends at its first '--'; the stray text up to the next '>' is dropped and parsing
    // resumes, so x is still the last child.
    ASSERT_EQ(LoadCode("<r><!-- a --- junk ><x/></r>", &d), 0);
    EXPECT_EQ(d->GetDocumentElement()->GetFirstChild()->GetNodeValue(), L" a ");
    EXPECT_EQ(d->GetDocumentElement()->GetLastChild()->GetNodeName(), L"x");
    // Blanks after the target are skipped, and a '?' not followed by '>' stays in the data.
    ASSERT_EQ(LoadCode("<?target  some ? data?><r/>", &d), 0);
    EXPECT_EQ(d->GetFirstChild()->GetNodeName(), L"target");
    EXPECT_EQ(d->GetFirstChild()->GetNodeValue(), L"some ? data");
}

TEST(XMLReader, DeclarationSwitchesTheCodePage)
{
    IXMLDocumentPtr d;
    // "\xC0\xE1" is "Аб" in windows-1251.
    ASSERT_EQ(LoadCode("<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>\xC0\xE1</r>", &d), 0);
    EXPECT_EQ(d->GetDocumentElement()->GetNodeValue(), L"\x0410\x0431");
    // The euc-jp name from the declaration is looked up like any other alias and switches decoding
    // for the bytes that follow.
    ASSERT_EQ(LoadCode("<?xml version=\"1.0\" encoding=\"euc-jp\"?><r>\xA4\xA2</r>", &d), 0);
    EXPECT_EQ(d->GetDocumentElement()->GetNodeValue(), L"\x3042");
    // A byte-order mark wins over the declaration.
    ASSERT_EQ(LoadCode("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>\xD0\x90</r>", &d), 0);
    // With the UTF-8 mark, the bytes decode as UTF-8 even though the declaration names
    // windows-1251.
    EXPECT_EQ(d->GetDocumentElement()->GetNodeValue(), L"\x0410");
    // A UTF-16 string declaring UTF-8 still reads.
    d = NewXMLDocument();
    // The wide string is already decoded, so its declared encoding does not reinterpret the
    // characters.
    ASSERT_TRUE(d->LoadXML(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"\x0416\">\x3042</r>"));
    EXPECT_EQ(d->GetDocumentElement()->GetNodeValue(), L"\x3042");
    EXPECT_EQ(d->GetDocumentElement()->GetAttribute(L"a"), L"\x0416");
}

TEST(XMLReader, SuccessfulLoadResetsTheParseError)
{
    IXMLDocumentPtr d = NewXMLDocument();
    EXPECT_FALSE(d->LoadXML(L"<a></b>"));
    EXPECT_EQ(d->GetParseError()->ErrorCode(), 67);
    EXPECT_TRUE(d->LoadXML(L"<a/>"));
    // After a successful load, code, reason and line return to their empty values, so a stale
    // error cannot be read from a good document.
    EXPECT_EQ(d->GetParseError()->ErrorCode(), 0);
    EXPECT_EQ(d->GetParseError()->Reason(), L"");
    EXPECT_EQ(d->GetParseError()->Line(), 0);
}

TEST(XMLReader, NestingDepthIsBounded)
{
    std::string deep;
    // Exactly XMLMaxDepth open elements still load, because unclosed elements are accepted at the
    // end of input.
    for (int i = 0; i < XMLMaxDepth; ++i) deep += "<a>";
    EXPECT_EQ(LoadCode(deep), 0);
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    IXMLDocumentPtr d;
    // Going far past the limit must fail with code 120, and the reason stays an unfilled template
    // with %s.
    EXPECT_EQ(LoadCode(deep, &d), 120);
    EXPECT_EQ(d->GetParseError()->Reason(), L"Unknown error: %s.");
    try {
        // Constructing the exception directly shows Message() filling the %s of the reason with
        // the supplied arguments.
        throw EXMLException(xeHierarchy, 120, {L"x"});
    } catch (EXMLException &e) {
        EXPECT_EQ(e.Message(), L"Unknown error: x.");
    }
}

// Creates a folder under the temp path, named from the process id and tick count so runs do not
// collide, and removes it on destruction.
class TempDir {
public:
    TempDir()
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        // Path ends with a backslash so file names can be appended directly.
        Path = String(base) + L"xmltest-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) + L"\\";
        CreateDirectoryW(Path.c_str(), nullptr);
    }
    ~TempDir()
    {
        WIN32_FIND_DATAW fd;
        // Only files directly inside the folder are deleted, and RemoveDirectoryW then succeeds
        // only if nothing else is left.
        HANDLE h = FindFirstFileW((Path + L"*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do DeleteFileW((Path + fd.cFileName).c_str());
            while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(Path.c_str());
    }
    void Write(const String &name, const std::string &bytes)
    {
        // CREATE_ALWAYS truncates an existing file, so a repeated Write replaces its content.
        HANDLE h = CreateFileW((Path + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD w;
        WriteFile(h, bytes.data(), (DWORD)bytes.size(), &w, nullptr);
        CloseHandle(h);
    }
    std::string Read(const String &name)
    {
        std::string out;
        HANDLE h = CreateFileW((Path + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // A missing file yields the marker text instead of throwing, so tests can compare it like
        // any other content.
        if (h == INVALID_HANDLE_VALUE) return "<missing>";
        char buf[4096];
        DWORD got;
        while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
        CloseHandle(h);
        return out;
    }
    String Path;
};

TEST(XMLReader, FileEntryPoints)
{
    TempDir dir;
    dir.Write(L"good.xml", "\xEF\xBB\xBF<r>\xC3\xA9</r>");
    dir.Write(L"bad.xml", "<r>\n<x></y></r>");
    // A missing file gives a null document from the factory. A malformed file still gives a
    // document, whose parse error carries the path as URL.
    EXPECT_FALSE(CreateXMLDocFromFile(dir.Path + L"missing.xml"));
    auto good = CreateXMLDocFromFile(dir.Path + L"good.xml");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->GetDocumentElement()->GetNodeValue(), L"\xE9");
    auto bad = CreateXMLDocFromFile(dir.Path + L"bad.xml");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->GetParseError()->ErrorCode(), 67);
    EXPECT_EQ(bad->GetParseError()->URL(), dir.Path + L"bad.xml");
    EXPECT_EQ(bad->GetParseError()->Line(), 2);
    // Load on a missing file throws EFOpenError instead of returning false.
    EXPECT_THROW(NewXMLDocument()->Load(dir.Path + L"missing.xml"), EFOpenError);
    auto fromXml = CreateXMLDocFromXML("<r a='1'/>");
    EXPECT_EQ(fromXml->GetDocumentElement()->GetAttribute(L"a"), L"1");
    auto broken = CreateXMLDocFromXML("<r a=1/>");
    ASSERT_TRUE(broken);
    // An unquoted attribute value fails with code 7, the same as in MarkupErrors.
    EXPECT_EQ(broken->GetParseError()->ErrorCode(), 7);
}

} // namespace

namespace {

TEST(XMLReader, StreamEntryPoint)
{
    TStringStream s("junk<r a='1'>\n<b></c></r>");
    s.SetPosition(4);
    IXMLDocumentPtr d = NewXMLDocument();
    EXPECT_FALSE(d->LoadFromStream(&s));
    auto e = d->GetParseError();
    EXPECT_EQ(e->ErrorCode(), 67);
    EXPECT_EQ(e->FilePos(), 21);
    EXPECT_EQ(e->Line(), 2);
    EXPECT_EQ(e->LinePos(), 7);
    // The explicit length of 10 is needed because of the embedded NULs; the FF FE mark selects
    // UTF-16 little-endian.
    TStringStream ok(std::string("\xFF\xFE<\0r\0/\0>\0", 10));
    EXPECT_TRUE(d->LoadFromStream(&ok));
    ASSERT_TRUE(d->GetDocumentElement());
    EXPECT_EQ(d->GetDocumentElement()->GetNodeName(), L"r");
}

} // namespace
