/*
 * Tests the XPathLite selector, reached through SelectSingleNode and SelectNodes on documents and
 * nodes, plus the parsed form of an expression in TXPathLite. Names renders a result list as
 * comma-separated node names. Each name is followed by '#id' when a non-empty id attribute is
 * present, so one string compares a whole selection and its order.
 */
#include "XPathLite.h"
#include <gtest/gtest.h>

namespace {

IXMLDocumentPtr Parse(const wchar_t *xml)
{
    IXMLDocumentPtr d = NewXMLDocument();
    EXPECT_TRUE(d->LoadXML(xml)) << d->GetParseError()->Reason().c_str();
    return d;
}

String Names(const IXMLNodeListPtr &l)
{
    String s;
    for (int i = 0; i < l->ItemCount(); ++i) {
        if (i) s += L',';
        auto n = l->GetItem(i);
        s += n->GetNodeName();
        String id = n->GetAttribute(L"id");
        if (!id.empty()) s += L"#" + id;
    }
    return s;
}

TEST(XPathLite, AbsolutePathsFromAnyNode)
{
    auto d = Parse(L"<LanguageResource><Forms><X id=\"1\"/></Forms></LanguageResource>");
    const wchar_t *path = L"/LanguageResource/Forms/X";
    ASSERT_TRUE(d->SelectSingleNode(path));
    EXPECT_EQ(d->SelectSingleNode(path)->GetNodeName(), L"X");
    auto forms = d->GetDocumentElement()->GetFirstChild();
    auto x = forms->GetFirstChild();
    // A leading '/' resolves from the document whatever the context node, even when the context is
    // the matching node itself.
    EXPECT_EQ(forms->SelectSingleNode(path).get(), x.get());
    EXPECT_EQ(x->SelectSingleNode(path).get(), x.get());
    // Relative paths start at the context node, and name matching ignores case.
    EXPECT_EQ(d->GetDocumentElement()->SelectSingleNode(L"forms/x").get(), x.get());
    EXPECT_EQ(d->SelectSingleNode(L"languageresource").get(), d->GetDocumentElement().get());
}

TEST(XPathLite, Predicates)
{
    auto d = Parse(L"<r><i id=\"1\" n=\"abc\"/><i id=\"2\" n=\"ABCD\"/><i id=\"3\" n=\"\"/><i id=\"4\"/><j id=\"5\" n=\"abc\"/></r>");
    // Value tests ignore case but match exactly unless the value ends in '*', which makes it a
    // prefix match. '!=' also takes elements whose attribute is empty or missing. '[@n]' needs a
    // non-empty value and '[!n]' an empty or missing one. '[k]' is a zero-based index, and
    // single-quoted values match nothing.
    struct { const wchar_t *path; const wchar_t *names; } cases[] = {
        {L"/r/i[@n=\"abc\"]", L"i#1"},
        {L"/r/I[@N=\"ABC\"]", L"i#1"},
        {L"/r/i[@n=\"ab*\"]", L"i#1,i#2"},
        {L"/r/i[@n!=\"abc\"]", L"i#2,i#3,i#4"},
        {L"/r/i[@n!=\"ab*\"]", L"i#3,i#4"},
        {L"/r/i[@n]", L"i#1,i#2"},
        {L"/r/i[!n]", L"i#3,i#4"},
        {L"/r/i[0]", L"i#1"},
        {L"/r/i[3]", L"i#4"},
        {L"/r/i[4]", L""},
        {L"/r/*[@n=\"abc\"]", L"i#1,j#5"},
        {L"/r/i[@n='abc']", L""},
        {L"/r/i[@n=\"a/b\"]", L""},
        {L"/r/i@id", L"id#"},
    };
    for (auto &c : cases) {
        String got = Names(d->SelectNodes(c.path));
        // This case returns attribute nodes, so it is checked by type and value instead of by
        // names.
        if (String(c.path) == L"/r/i@id") {
            auto l = d->SelectNodes(c.path);
            ASSERT_EQ(l->ItemCount(), 1);
            EXPECT_EQ(l->GetItem(0)->GetNodeType(), ntAttribute);
            EXPECT_EQ(l->GetItem(0)->GetNodeValue(), L"1");
            continue;
        }
        EXPECT_EQ(got, c.names) << c.path;
    }
    EXPECT_EQ(d->SelectSingleNode(L"/r/i[@n=\"ab*\"]")->GetAttribute(L"id"), L"1");
    EXPECT_FALSE(d->SelectSingleNode(L"/r/nothing"));
}

TEST(XPathLite, DescendantSteps)
{
    auto d = Parse(L"<a id=\"0\"><a id=\"1\"><a id=\"2\"/></a><b><a id=\"3\"/></b><a id=\"4\"/></a>");
    // The root itself is not a match; matches inside matches are not searched.
    EXPECT_EQ(Names(d->SelectNodes(L"//a")), L"a#1,a#4,a#3");
    EXPECT_EQ(d->SelectSingleNode(L"//a")->GetAttribute(L"id"), L"1");
    EXPECT_EQ(Names(d->SelectNodes(L"/a//b")), L"b");
    EXPECT_EQ(Names(d->GetDocumentElement()->SelectNodes(L"b//a")), L"a#3");
}

TEST(XPathLite, ParsedSteps)
{
    // A doubled quote inside a value stands for one quote, and '//' marks the following step as
    // descendant. The trailing '@c' becomes a pkSelectAttribute predicate of the last step.
    TXPathLite p(L"/x/y[@a!=\"q\"\"r\"][@b]//z@c");
    ASSERT_EQ(p.Steps.size(), 3u);
    EXPECT_EQ(p.Steps[0]->Name, L"x");
    EXPECT_EQ(p.Steps[1]->Name, L"y");
    ASSERT_EQ(p.Steps[1]->Predicates.size(), 2u);
    EXPECT_EQ(p.Steps[1]->Predicates[0]->Kind, pkNotEquals);
    EXPECT_EQ(p.Steps[1]->Predicates[0]->Value, L"q\"r");
    EXPECT_EQ(p.Steps[1]->Predicates[1]->Kind, pkHasValue);
    EXPECT_TRUE(p.Steps[2]->Descendant);
    EXPECT_EQ(p.Steps[2]->Name, L"z");
    EXPECT_EQ(p.Steps[2]->Predicates[0]->Kind, pkSelectAttribute);
    EXPECT_EQ(p.Steps[2]->Predicates[0]->Name, L"c");
    TXPathLite apos(L"a[@n='x']");
    ASSERT_EQ(apos.Steps.size(), 1u);
    // A single quote does not open a string, so the predicate value is the remaining text, closing
    // bracket included.
    EXPECT_EQ(apos.Steps[0]->Predicates[0]->Value, L"x']");
}

TEST(XPathLite, EmptyExpression)
{
    auto d = Parse(L"<r/>");
    // From the document, an empty expression throws EStringListError; from an element, it yields
    // an empty list.
    EXPECT_THROW(d->SelectNodes(L""), EStringListError);
    auto leaf = d->GetDocumentElement();
    EXPECT_EQ(leaf->SelectNodes(L"")->ItemCount(), 0);
}

} // namespace
