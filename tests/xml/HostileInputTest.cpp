// Hostile input: every document either loads or fails with a parse error; nothing escapes,
// crashes or hangs, and whatever loaded writes out as text that loads again.
#include "FSxmldom.h"
#include <gtest/gtest.h>
#include <cstdint>

namespace {

// Feeds damaged, truncated, deeply nested and randomly mutated byte strings to the XML loader
// through Check, which classifies each input as Loaded or ParseError. Check fails the test if
// loading throws instead of returning false, and requires a refusal to carry an in-range error
// code and a reason. Every loaded document is round-tripped: saved as indented output, loaded
// again, then queried. Each call passes a label so a failing input can be identified, and some
// tests also compare the returned error code with an expected one.
enum Outcome { Loaded, ParseError };

// Loads the bytes; a refusal leaves its parse-error code in *Code.
Outcome Check(const std::string &bytes, const std::string &label, int *Code = nullptr)
{
    IXMLDocumentPtr d = NewXMLDocument();
    bool ok = false;
    // Any exception from LoadFromBytes counts as a failure: hostile input has to be reported
    // through the false return, not thrown.
    try {
        ok = d->LoadFromBytes(bytes);
    } catch (Exception &e) {
        ADD_FAILURE() << label << ": " << e.what();
        return ParseError;
    } catch (std::exception &e) {
        ADD_FAILURE() << label << ": " << e.what();
        return ParseError;
    }
    // A refusal must carry a code from 0 to 130 and a non-empty reason; the code reaches the
    // caller only if Code is non-null.
    if (!ok) {
        auto pe = d->GetParseError();
        EXPECT_GE(pe->ErrorCode(), 0) << label;
        EXPECT_LT(pe->ErrorCode(), 131) << label;
        EXPECT_FALSE(pe->Reason().empty()) << label;
        if (Code) *Code = pe->ErrorCode();
        return ParseError;
    }
    // What loaded must write and load again.
    try {
        // Saved as indented output in code page 65001 (UTF-8); the reloaded copy must parse.
        std::string out = d->SaveToBytes(ofIndent, 65001);
        IXMLDocumentPtr again = NewXMLDocument();
        EXPECT_TRUE(again->LoadFromBytes(out)) << label << " rewritten: " << out.substr(0, 200);
        (void)d->GetDocumentElement();
        // A lenient load can leave no document element, so the XPath query runs only when one
        // exists; it walks the whole tree looking for attribute a.
        if (auto root = d->GetDocumentElement()) (void)root->SelectNodes(L"//*[@a]");
    } catch (EXMLException &e) {
        // A character the declared code page cannot hold in a name or comment is a clear error.
        EXPECT_EQ(e.MessageIndex, 130) << label << ": " << e.what();
    } catch (std::exception &e) {
        ADD_FAILURE() << label << " while writing: " << e.what();
    }
    return Loaded;
}

// Holds a declaration, an internal DTD subset with an entity, a comment, named and numeric
// references, raw non-ASCII bytes, CDATA, a processing instruction and empty elements, so cuts and
// mutations reach every construct.
const std::string Sample =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!DOCTYPE r [<!ENTITY e \"v\">]>\n"
    "<!-- head -->\n"
    "<r a=\"1\" b='&amp;&#65;&#x42;'>\n"
    "  <c>text &lt; &eacute; \xC3\xA9\xE3\x81\x82</c>\n"
    "  <![CDATA[ x ]] y ]]>\n"
    "  <?pi some data?>\n"
    "  <e/><f x=\"y\" />\n"
    "</r>\n";

TEST(XMLHostile, TruncatedAtEveryByte)
{
    // The reader is lenient about an input that ends early (elements left open stay open), so
    // each cut only has to load or fail cleanly; the whole document loads.
    for (size_t n = 0; n <= Sample.size(); ++n) Check(Sample.substr(0, n), "truncated at " + std::to_string(n));
    // The loop above also covered n equal to 0, the empty input, and the full size; only the whole
    // document has a required outcome.
    EXPECT_EQ(Check(Sample, "whole"), Loaded);
}

// Malformed names, attributes, end tags and references are refused, each with its message code.
TEST(XMLHostile, RefusedInputsFailWithTheirCode)
{
    const struct {
        const char *doc;
        int code;
    } cases[] = {
        {"<r></s>", 67},          {"<r a'1'/>", 10},         {"<r a '1'/>", 4},         {"<r a=1/>", 7},
        {"<r a=\"<\"/>", 11},    {"<r/ >", 24},            {"<r/x>", 15},             {"<r 1=\"x\"/>", 9},
        {"<r><?p?></r>", 10},     {"<r><?1p x?></r>", 9},   {"<r>& x;</r>", 24},       {"<r>&1;</r>", 9},
        {"<r>&nope;</r>", 91},    {"<r>&a b;</r>", 18},     {"<r>&#X41;</r>", 19},     {"<r>&#-1;</r>", 19},
        {"<r>&#12a;</r>", 34},    {"<r>&#x4g;</r>", 35},    {"<r>&#x110000;</r>", 36}, {"<r>&#1;</r>", 36},
        {"<r a='&#X41;'/>", 19},  {"<r a='&nope;'/>", 91},
    };
    // Each refusal is checked for both outcome and exact code; code starts at -1 so an unset code
    // cannot match.
    for (auto &c : cases) {
        int code = -1;
        EXPECT_EQ(Check(c.doc, c.doc, &code), ParseError) << c.doc;
        EXPECT_EQ(code, c.code) << c.doc;
    }
}

TEST(XMLHostile, DeepNesting)
{
    std::string open, both;
    for (int i = 0; i < 100000; ++i) open += "<a>";
    // 100000 unclosed elements are refused rather than loaded leniently.
    EXPECT_EQ(Check(open, "100000 open"), ParseError);
    both = open;
    for (int i = 0; i < 100000; ++i) both += "</a>";
    // Even with every element closed, nesting 100000 deep is refused, so depth is limited apart
    // from well-formedness.
    EXPECT_EQ(Check(both, "100000 closed"), ParseError);
    std::string attrs = "<a";
    for (int i = 0; i < 20000; ++i) attrs += " x" + std::to_string(i) + "='1'";
    // Twenty thousand distinct attributes on one element still load.
    EXPECT_EQ(Check(attrs + "/>", "many attributes"), Loaded);
}

TEST(XMLHostile, UnterminatedConstructs)
{
    const char *cases[] = {
        "<", "<a", "<a ", "<a b", "<a b=", "<a b='", "<a b='x", "<a/", "</", "</a", "<!", "<!-", "<!--", "<!-- x -",
        "<![", "<![CDATA", "<![CDATA[", "<![CDATA[x]", "<![CDATA[x]]", "<?", "<?p", "<?p ", "<?p x?", "<!D",
        "<!DOCTYPE", "<!DOCTYPE a [", "<!DOCTYPE a '", "&", "<a>&", "<a>&#", "<a>&#x", "<a>&#12", "<a>&am",
        "<a b='&", "<a b='&#x4", "<a><b><c>", "<a></", "<a></a", "\xEF\xBB", "\xFF", "\xFE\xFF\0",
    };
    // No outcome is required here; each cut-off construct only has to load or fail without
    // throwing.
    for (const char *c : cases) Check(c, std::string("unterminated ") + c);
}

TEST(XMLHostile, InvalidBytesInEveryEncoding)
{
    std::string junk;
    // Every byte from 0x80 to 0xFF plus a fixed tail goes both into an attribute and into text,
    // for each code page the library lists.
    for (int b = 0x80; b < 0x100; ++b) junk += static_cast<char>(b);
    junk += "\x1B$B\x7F\x1B(Q\x1B";
    for (const auto &cp : XMLCodePages) {
        std::string alias;
        // Each wide alias character is narrowed one by one into the encoding declaration.
        for (const wchar_t *p = cp.Alias; *p; ++p) alias += static_cast<char>(*p);
        std::string doc = "<?xml version=\"1.0\" encoding=\"" + alias + "\"?><r a=\"" + junk + "\">" + junk + "</r>";
        Check(doc, "junk in " + alias);
        // Cutting seven bytes removes the closing "</r>" and the last three bytes of the final
        // junk run.
        Check(doc.substr(0, doc.size() - 7), "junk, truncated, in " + alias);
    }
    // Explicit lengths keep the embedded zero bytes, which a plain char-pointer string would stop
    // at.
    Check(std::string("\xFF\xFE<\0r\0>\0\x00\xD8\x00\xDC\x00\xDC<\0/\0r\0>\0\0", 23), "utf-16 bad surrogates, odd length");
    Check(std::string("\xFF\xFE\0\0<\0\0\0\xFF\xFF\xFF\xFFr\0\0\0>\0\0\0\0\0\x11\0", 22), "utf-32 out of range");
    Check(std::string("\0\0\xFE\xFF\0\0\0<\0\0\0r\0\0\0/\0\0\0>\0\0", 22), "utf-32 be truncated");
}

TEST(XMLHostile, HugeCharacterReferences)
{
    // 5000 digits are far beyond any code point; such references must fail with the same code as
    // other out-of-range ones.
    std::string many9(5000, '9'), manyF(5000, 'F');
    const struct {
        std::string doc;
        int code;   // 0: loads
    } cases[] = {
        {"<r>&#" + many9 + ";</r>", 36},
        {"<r>&#x" + manyF + ";</r>", 36},
        {"<r a='&#x" + manyF + "'/>", 36},
        {"<r>&#x0000000041;</r>", 0},                    // leading zeros
        {"<r>&" + std::string(100000, 'a') + ";</r>", 91},   // never declared
        {"<r>&#0;</r>", 36},
    };
    for (auto &c : cases) {
        // Labels keep only the first 24 characters, since the documents run to thousands.
        const std::string label = "reference " + c.doc.substr(0, 24);
        int code = -1;
        // A code of 0 means the document must load; otherwise it must fail with exactly that code.
        EXPECT_EQ(Check(c.doc, label, &code), c.code ? ParseError : Loaded) << label;
        if (c.code) {
            EXPECT_EQ(code, c.code) << label;
        }
    }
}

TEST(XMLHostile, MutatedDocuments)
{
    // The fixed seed makes the 4000 mutated documents the same on every run.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // Each step drops the low eight bits of the state and keeps the next 24.
        return (seed >> 8) & 0xFFFFFF;
    };
    const char specials[] = "<>/&;#'\"=?![]-x \n\x80\xC3\xFF";
    int loaded = 0, failed = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string doc = Sample;
        // One to four edits per round; the loop stops if erasing emptied the document, since the
        // modulo by its size needs a non-zero size.
        int edits = 1 + next() % 4;
        for (int k = 0; k < edits && !doc.empty(); ++k) {
            size_t at = next() % doc.size();
            // Five edit kinds: a random byte, an erase of up to 8 bytes, an inserted special, a
            // copied slice of up to 40 bytes, or a special written over a byte; sizeof specials -
            // 1 leaves out the terminating zero.
            switch (next() % 5) {
            case 0: doc[at] = static_cast<char>(next() & 0xFF); break;
            case 1: doc.erase(at, 1 + next() % 8); break;
            case 2: doc.insert(at, 1, specials[next() % (sizeof specials - 1)]); break;
            case 3: {
                size_t len = 1 + next() % 40;
                // substr stops at the end of the string, so a slice taken near the end is just
                // shorter.
                doc.insert(at, doc.substr(next() % doc.size(), len));
                break;
            }
            default: doc[at] = specials[next() % (sizeof specials - 1)]; break;
            }
        }
        (Check(doc, "mutation " + std::to_string(round)) == Loaded ? loaded : failed)++;
    }
    // Both outcomes occur: the table exercises the error paths and the lenient ones.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(failed, 100);
}

} // namespace
