/*
 * Checks how documents are serialised: the three output formats, escaping in attributes, text and
 * special nodes, and the declared encoding overriding the requested code page. It also covers the
 * file and stream save paths. Parse builds a document from a wide string; on failure it reports
 * the reason but still returns the document. Round trips feed the saved bytes back through
 * CreateXMLDocFromXML.
 */
#include "FSxmldom.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace {

IXMLDocumentPtr Parse(const wchar_t *xml)
{
    IXMLDocumentPtr d = NewXMLDocument();
    EXPECT_TRUE(d->LoadXML(xml)) << d->GetParseError()->Reason().c_str();
    return d;
}

TEST(XMLWriter, LayoutOfTheThreeFormats)
{
    auto d = Parse(L"<?xml version=\"1.0\"?><r a=\"1\"><c>t</c><e/><g><i/></g></r>");
    // ofIndent indents two blanks per level and writes " />" for empty elements. ofFlat keeps the
    // line breaks but not the indent, and ofNone writes neither. An element whose only child is
    // text stays on one line, and 65001 output starts with the UTF-8 mark.
    EXPECT_EQ(d->SaveToBytes(ofIndent, 65001),
              "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<r a=\"1\">\r\n  <c>t</c>\r\n  <e />\r\n  <g>\r\n    <i />\r\n  </g>\r\n</r>");
    EXPECT_EQ(d->SaveToBytes(ofFlat, 65001),
              "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<r a=\"1\">\r\n<c>t</c>\r\n<e/>\r\n<g>\r\n<i/>\r\n</g>\r\n</r>");
    EXPECT_EQ(d->SaveToBytes(ofNone, 65001), "\xEF\xBB\xBF<?xml version=\"1.0\"?><r a=\"1\"><c>t</c><e/><g><i/></g></r>");
    // MarkupText serialises just the node, without declaration or mark.
    EXPECT_EQ(d->GetDocumentElement()->MarkupText(), L"<r a=\"1\"><c>t</c><e/><g><i/></g></r>");
}

TEST(XMLWriter, EscapingAndSpecialNodes)
{
    auto d = NewXMLDocument();
    // An empty document saves as the mark alone.
    EXPECT_EQ(d->SaveToBytes(ofIndent, 65001), "\xEF\xBB\xBF");
    auto r = d->AppendChildElement(L"r");
    r->SetAttribute(L"a", L"x\r\ny\nz'\"&<>");
    r->AppendChild(IXMLNodePtr(d->CreateTextNode(L"<\n'").get()));
    auto empty = r->AppendChildElement(L"empty");
    empty->SetNodeValue(L"");
    r->AppendChild(IXMLNodePtr(d->CreateComment(L"l1\nl2").get()));
    r->AppendChild(IXMLNodePtr(d->CreateCDATASection(L"<&>").get()));
    // In the attribute, CR LF and LF each become &#10;, and the apostrophe stays because values
    // are double-quoted; in text the apostrophe is escaped. An element given an empty value still
    // self-closes, a comment's LF is expanded to CR LF, and CDATA content is written raw.
    EXPECT_EQ(r->MarkupText(), L"<r a=\"x&#10;y&#10;z'&quot;&amp;&lt;&gt;\">&lt;&#10;&apos;<empty/><!--l1\r\nl2--><![CDATA[<&>]]></r>");
}

TEST(XMLWriter, CommentsAndInstructionsStayWellFormed)
{
    auto d = NewXMLDocument();
    auto r = d->AppendChildElement(L"r");
    r->AppendChild(IXMLNodePtr(d->CreateComment(L"a--b-").get()));
    r->AppendChild(IXMLNodePtr(d->CreateProcessingInstruction(L"pi", L"x?>y").get()));
    // A "--" in a comment is split with a blank, and a trailing '-' gets one before "-->". "?>" in
    // instruction data becomes "? >". Reloading the markup shows that both nodes stay well-formed.
    EXPECT_EQ(r->MarkupText(), L"<r><!--a- -b- --><?pi x? >y?></r>");
    auto back = NewXMLDocument();
    ASSERT_TRUE(back->LoadXML(r->MarkupText()));
    EXPECT_EQ(back->GetDocumentElement()->GetChildNodes()->ItemCount(), 2);
}

TEST(XMLWriter, DeclaredEncodingWins)
{
    auto d = Parse(L"<?xml version=\"1.0\" encoding=\"utf-16\"?><r>\x3042</r>");
    // The declared utf-16 wins over the requested 65001, so the output starts with the FF FE mark.
    std::string b = d->SaveToBytes(ofNone, 65001);
    ASSERT_GE(b.size(), 4u);
    EXPECT_EQ(b.substr(0, 4), std::string("\xFF\xFE<\0", 4));
    auto back = CreateXMLDocFromXML(b);
    EXPECT_EQ(back->GetDocumentElement()->GetNodeValue(), L"\x3042");
    auto w = Parse(L"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\x0416\">\xE9\x0416</r>");
    // With windows-1252 declared, no mark is written, é fits as a raw byte, and U+0416 becomes
    // &#1046; (0x416 = 1046) in the attribute and the text alike.
    EXPECT_EQ(w->SaveToBytes(ofNone, 65001),
              "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"&#1046;\">\xE9&#1046;</r>");
    // A name the code page cannot hold is an error, not a silent '?'.
    auto n = Parse(L"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><\x0416/>");
    try {
        n->SaveToBytes(ofNone, 65001);
        FAIL();
    } catch (EXMLException &e) {
        EXPECT_EQ(e.MessageIndex, 130);
        EXPECT_EQ(e.Message(), L"Unable to save character to iso-8859-1 encoding.");
    }
}

TEST(XMLWriter, RoundTripInEveryAlias)
{
    const wchar_t *text = L"a&<>\"' \x00E9";
    // Each alias in XMLCodePages is declared in turn. Characters a code page lacks must come back
    // intact through references, so both text and attribute survive the round trip.
    for (const auto &cp : XMLCodePages) {
        auto d = NewXMLDocument();
        d->SetVersion(L"1.0");
        d->SetEncoding(cp.Alias);
        auto r = d->AppendChildElement(L"r");
        r->SetAttribute(L"v", text);
        r->SetNodeValue(String(text) + L"\x3042\x0416");
        std::string bytes = d->SaveToBytes(ofIndent, 65001);
        auto back = CreateXMLDocFromXML(bytes);
        ASSERT_EQ(back->GetParseError()->ErrorCode(), 0) << cp.Alias;
        EXPECT_EQ(back->GetDocumentElement()->GetAttribute(L"v"), text) << cp.Alias;
        EXPECT_EQ(back->GetDocumentElement()->GetNodeValue(), String(text) + L"\x3042\x0416") << cp.Alias;
    }
}

String TempName(const wchar_t *tag)
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // The process id keeps concurrent runs apart; within one run the name is the same for a given
    // tag.
    return String(base) + L"xmlw-" + tag + std::to_wstring(GetCurrentProcessId()) + L".xml";
}

std::string ReadAll(const String &name)
{
    std::string out;
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char buf[4096];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    CloseHandle(h);
    return out;
}

TEST(XMLWriter, SaveReplacesTheFileOnlyWhenComplete)
{
    String name = TempName(L"save");
    auto d = Parse(L"<r>one</r>");
    d->Save(name, ofNone, 65001);
    EXPECT_EQ(ReadAll(name), "\xEF\xBB\xBF<r>one</r>");
    // A failure part-way (a character the declared code page cannot hold in a name) keeps the old file.
    auto bad = Parse(L"<?xml version=\"1.0\" encoding=\"windows-1252\"?><\x0416>x</\x0416>");
    EXPECT_THROW(bad->Save(name, ofNone, 65001), EXMLException);
    // The unchanged content shows that the target is replaced only after writing completes.
    EXPECT_EQ(ReadAll(name), "\xEF\xBB\xBF<r>one</r>");
    auto two = Parse(L"<r>two</r>");
    two->Save(name, ofFlat, 1200);
    // Even ofFlat writes no line break around a single text-only element. The 1200 output begins
    // with FF FE: 2 mark bytes plus 10 characters of 2 bytes each make 22.
    EXPECT_EQ(ReadAll(name), std::string("\xFF\xFE<\0r\0>\0t\0w\0o\0<\0/\0r\0>\0", 22));
    // No stray temporary files beside it.
    WIN32_FIND_DATAW fd;
    // Looks for leftover xml*.tmp files in the same folder as the target.
    String pattern = name.substr(0, name.rfind(L'\\') + 1) + L"xml*.tmp";
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
    DeleteFileW(name.c_str());
    // A path into a missing folder throws EFCreateError.
    EXPECT_THROW(two->Save(L"Z:\\no\\such\\folder\\x.xml", ofNone, 65001), EFCreateError);
}

} // namespace

namespace {

TEST(XMLWriter, SaveToStreamReplacesItsContent)
{
    TStringStream s("previous content, longer than the document");
    // The stream is positioned at its end and holds more than the document. Equal content
    // afterwards therefore shows that the save rewinds and truncates rather than appending.
    s.Seek(0, soEnd);
    auto d = NewXMLDocument();
    ASSERT_TRUE(d->LoadXML(L"<r>\x3042</r>"));
    d->SaveToStream(&s, ofNone, 65001);
    EXPECT_EQ(s.DataString(), "\xEF\xBB\xBF<r>\xE3\x81\x82</r>");
    d->SaveToStream(&s, ofNone, 932);
    // 932 output carries no mark.
    EXPECT_EQ(s.DataString(), "<r>\x82\xA0</r>");
}

} // namespace
