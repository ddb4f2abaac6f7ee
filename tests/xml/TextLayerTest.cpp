/*
 * Tests the layer under the DOM: character classes, lookup tables for code pages and named
 * entities, escaping and line-break helpers, and TXMLTextStream. That stream decodes input bytes
 * into characters while tracking position, and encodes output into a TXMLByteSink. Writing streams
 * are built on a MemorySink, so the exact bytes can be compared after Flush. Reading streams are
 * built straight from a byte string together with a fallback code page.
 */
#include "FSxmldom.h"
#include <gtest/gtest.h>

namespace {

// Collects everything the stream writes so tests can compare the raw bytes.
struct MemorySink : TXMLByteSink {
    void Write(const char *d, size_t n) override { Bytes.append(d, n); }
    std::string Bytes;
};

TEST(XMLCharClasses, EdgeValues)
{
    // Class values are compared as plain numbers. '-', '.' and ':' share the class of '_', yet
    // IsXMLNameStart refuses ':' and only the instruction-target variant allows it. Surrogates,
    // FFFE and FFFF get 0 while FFFD does not.
    struct { wchar_t c; int cls; } cases[] = {
        {L'A', 209}, {L'0', 196}, {L'_', 192}, {0x00B7, 224}, {0x4E00, 216}, {9, 64}, {1, 0},
        {0xD800, 0}, {0xFFFE, 0}, {0xFFFF, 0}, {L'-', 192}, {L'.', 192}, {L':', 192}, {0xFFFD, 64},
    };
    for (auto &c : cases) EXPECT_EQ(XMLCharClass(c.c), c.cls) << std::hex << int(c.c);
    EXPECT_TRUE(IsXMLWhiteSpace(L'\r'));
    EXPECT_FALSE(IsXMLWhiteSpace(0xA0));
    EXPECT_TRUE(IsXMLNameStart(L'_'));
    EXPECT_FALSE(IsXMLNameStart(L':'));
    EXPECT_TRUE(IsXMLNameStartPI(L':'));
}

TEST(XMLLookup, CodePageAliasesAndEntities)
{
    unsigned cp = 0;
    // Alias lookup ignores case, as "Euc-JP" shows. Entity lookup is case-sensitive: "AMP" is
    // missing, while "eacute" and "Eacute" give different characters.
    EXPECT_TRUE(FindCodePage(L"UTF-8", cp));
    EXPECT_EQ(cp, 65001u);
    EXPECT_TRUE(FindCodePage(L"Euc-JP", cp));
    EXPECT_EQ(cp, 51932u);
    EXPECT_FALSE(FindCodePage(L"latin1", cp));
    wchar_t ch = 0;
    EXPECT_FALSE(FindEntity(L"AMP", ch));
    EXPECT_TRUE(FindEntity(L"eacute", ch));
    EXPECT_EQ(ch, 233);
    EXPECT_TRUE(FindEntity(L"Eacute", ch));
    EXPECT_EQ(ch, 201);
    EXPECT_FALSE(FindEntity(L"eth", ch));
    // Pins table entries with unusual names, so renaming any of them breaks this test.
    struct { const wchar_t *name; int c; } odd[] = {{L"supl", 185}, {L"circ", 194}, {L"ring", 197}, {L"ieth", 240}, {L"yuml", 255}, {L"apos", 39}};
    for (auto &o : odd) {
        ASSERT_TRUE(FindEntity(o.name, ch)) << o.name;
        EXPECT_EQ(ch, o.c) << o.name;
    }
}

TEST(XMLLookup, EscapingAndLineBreaks)
{
    // With the second argument true, each line break becomes &#10;, where CR LF counts once but LF
    // CR twice, and the apostrophe is escaped. With false, the apostrophe is left as is.
    EXPECT_EQ(XMLEscapeText(L"a\r\nb", true), L"a&#10;b");
    EXPECT_EQ(XMLEscapeText(L"a\n\nb", true), L"a&#10;&#10;b");
    EXPECT_EQ(XMLEscapeText(L"a\n\rb", true), L"a&#10;&#10;b");
    EXPECT_EQ(XMLEscapeText(L"<'&\">", false), L"&lt;'&amp;&quot;&gt;");
    EXPECT_EQ(XMLEscapeText(L"'", true), L"&apos;");
    // A lone CR and a CR LF each become one LF, so CR CR LF gives two.
    EXPECT_EQ(NormalizeLineBreaks(L"a\r\r\nb"), L"a\n\nb");
    EXPECT_EQ(ExpandLineBreaks(L"a\nb\n"), L"a\r\nb\r\n");
    // Only XML whitespace is trimmed; the no-break space A0 survives on both sides.
    EXPECT_EQ(XMLTrim(String(L"\t \xA0x\xA0\r\n")), String(L"\xA0x\xA0"));
    unsigned cp = 0;
    // Target and pseudo-attribute names match regardless of case, but '=' must touch the name, and
    // only the xml target counts.
    EXPECT_TRUE(DeclarationCodePage(L"XML", L"version=\"1.0\" ENCODING='Windows-1251'", cp));
    EXPECT_EQ(cp, 1251u);
    EXPECT_FALSE(DeclarationCodePage(L"xml", L"encoding = \"utf-8\"", cp));
    EXPECT_FALSE(DeclarationCodePage(L"xsl", L"encoding=\"utf-8\"", cp));
}

TEST(XMLTextStream, BreakAndIndent)
{
    MemorySink sink;
    {
        // The block scope destroys the stream before sink.Bytes is checked.
        XMLPtr<TXMLTextStream> s(new TXMLTextStream(&sink, 1252));
        s->SetOutputFormat(ofIndent);
        s->BreakAndIndent(false);          // level -1: nothing
        s->IncreaseIndent();
        s->BreakAndIndent(false);          // level 0: nothing
        s->Write(L"a", ueRaise);
        // Each level indents by two blanks, so level 3 gives six.
        s->IncreaseIndent(); s->IncreaseIndent(); s->IncreaseIndent();
        s->BreakAndIndent(false);          // level 3: CR LF and six blanks
        s->Write(L"b", ueRaise);
        s->DecreaseIndent(); s->DecreaseIndent(); s->DecreaseIndent();
        // Decreasing back to zero leaves a distinct marker rather than 0. BreakAndIndent then
        // writes a line break without blanks, and the next increase goes straight to 1.
        EXPECT_EQ(s->Indent(), TXMLTextStream::LevelZeroAgain);
        s->BreakAndIndent(false);          // level-0 marker: CR LF only
        s->Write(L"c", ueRaise);
        s->IncreaseIndent();
        EXPECT_EQ(s->Indent(), 1);
        s->Flush();
    }
    EXPECT_EQ(sink.Bytes, "a\r\n      b\r\nc");
}

TEST(XMLTextStream, ByteOrderMarksChooseTheEncoding)
{
    struct { std::string bytes; unsigned cp; } cases[] = {
        {std::string("\xEF\xBB\xBF<a", 5), 65001},
        {std::string("\xFF\xFE<\0a\0", 6), 1200},
        {std::string("\xFE\xFF\0<\0a", 6), 1201},
        {std::string("\xFF\xFE\0\0<\0\0\0a\0\0\0", 12), 12000},
        {std::string("\0\0\xFE\xFF\0\0\0<\0\0\0a", 12), 12001},
        {std::string("<a", 2), 65001},
    };
    for (auto &c : cases) {
        // 65001 is only the fallback. A mark overrides it and is consumed, so in every case the
        // first character read is '<'.
        XMLPtr<TXMLTextStream> s(new TXMLTextStream(c.bytes, 65001));
        EXPECT_EQ(s->GetCodePage(), c.cp);
        wchar_t ch = 0;
        ASSERT_TRUE(s->ReadChar(ch));
        EXPECT_EQ(ch, L'<');
        ASSERT_TRUE(s->ReadChar(ch));
        EXPECT_EQ(ch, L'a');
        // ReadChar returns false at the end of data rather than throwing.
        EXPECT_FALSE(s->ReadChar(ch));
    }
}

TEST(XMLTextStream, UndoCountersAndLineText)
{
    XMLPtr<TXMLTextStream> s(new TXMLTextStream(std::string("ab\ncd"), 65001));
    wchar_t c;
    EXPECT_THROW({ s->UndoRead(); s->ReadChar(c); }, EXMLException);  // nothing to undo yet
    ASSERT_TRUE(s->ReadChar(c));
    // Undoing the single read returns Position to 0, and the same character is read again.
    s->UndoRead();
    EXPECT_EQ(s->Position(), 0);
    ASSERT_TRUE(s->ReadChar(c));
    EXPECT_EQ(c, L'a');
    EXPECT_EQ(s->LinePos(), 1);
    String t;
    ASSERT_TRUE(s->ReadChars(t, 3));
    EXPECT_EQ(t, L"b\nc");
    EXPECT_EQ(s->Line(), 1);
    EXPECT_EQ(s->LinePos(), 1);
    EXPECT_EQ(s->CurrentLineText(), L"c");
    EXPECT_EQ(s->Position(), 4);
}

TEST(XMLTextStream, TokenBufferGrows)
{
    XMLPtr<TXMLTextStream> s(new TXMLTextStream(std::string(), 65001));
    // 1000 characters force the token buffer to grow well past a small start.
    for (int i = 0; i < 1000; ++i) s->WriteToBuffer(static_cast<wchar_t>(L'a' + i % 26));
    EXPECT_EQ(s->OutputBufferLen(), 1000);
    String tok;
    // GetOutputBuffer moves the token out, keeps it as PreviousToken and leaves the buffer empty.
    s->GetOutputBuffer(tok);
    EXPECT_EQ(tok.size(), 1000u);
    EXPECT_EQ(s->PreviousToken(), tok);
    EXPECT_EQ(s->OutputBufferLen(), 0);
}

// Decoding tables checked against the host's codecs by the peer script; here, what must hold anywhere.
TEST(XMLEncoding, UnicodeFormsAndReplacement)
{
    EXPECT_EQ(XMLDecodeBytes("\xF0\x9F\x98\x80", 65001), String(L"\xD83D\xDE00"));
    // Malformed UTF-8 becomes one U+FFFD per offending byte: the truncated C3 gives one, and the
    // encoded surrogate ED A0 80 gives three. Decoding restarts at the byte after a bad sequence,
    // so '(' survives.
    EXPECT_EQ(XMLDecodeBytes("a\xC3(b", 65001), String(L"a\xFFFD(b"));
    EXPECT_EQ(XMLDecodeBytes("\xED\xA0\x80", 65001), String(L"\xFFFD\xFFFD\xFFFD"));
    // UTF-32 above U+FFFF comes back as a surrogate pair, and a lone high surrogate in UTF-16
    // becomes U+FFFD.
    EXPECT_EQ(XMLDecodeBytes(std::string("\x00\xF6\x01\x00", 4), 12000), String(L"\xD83D\xDE00"));
    EXPECT_EQ(XMLDecodeBytes(std::string("\x3D\xD8" "a\0", 4), 1200), String(L"\xFFFD" L"a"));
    EXPECT_EQ(XMLDecodeBytes("\xA4\xA2\x8E\xB1", 51932), String(L"\x3042\xFF71"));
    // In 50220, escape sequences switch character sets and produce no characters themselves.
    EXPECT_EQ(XMLDecodeBytes("a\x1B$B$\"\x1B(Bb", 50220), String(L"a\x3042" L"b"));
}

TEST(XMLEncoding, WritingReversedUnicodeIsRefused)
{
    MemorySink sink;
    // Writing is refused for the two big-endian forms with EStreamError, while an unknown code
    // page raises EXMLException with index 68 instead.
    EXPECT_THROW(XMLPtr<TXMLTextStream>(new TXMLTextStream(&sink, 1201)), EStreamError);
    EXPECT_THROW(XMLPtr<TXMLTextStream>(new TXMLTextStream(&sink, 12001)), EStreamError);
    try {
        XMLPtr<TXMLTextStream>(new TXMLTextStream(&sink, 54321));
        FAIL() << "unknown code page accepted";
    } catch (EXMLException &e) {
        EXPECT_EQ(e.MessageIndex, 68);
    }
}

TEST(XMLEncoding, UnencodableCharactersByContext)
{
    MemorySink sink;
    XMLPtr<TXMLTextStream> s(new TXMLTextStream(&sink, 1252));
    // ueCharRef writes one decimal reference per code point, joining the surrogate pair into
    // 128512. ueCData closes the section, writes the reference and reopens it. ueRaise throws.
    s->Write(L"a\x0416\xD83D\xDE00" L"b", ueCharRef);
    s->Write(L"\x0416", ueCData);
    EXPECT_THROW(s->Write(L"\x0416", ueRaise), EXMLException);
    s->Flush();
    EXPECT_EQ(sink.Bytes, "a&#1046;&#128512;b]]>&#1046;<![CDATA[");
}

} // namespace
