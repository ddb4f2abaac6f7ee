/*
 * Checks the XML library's DOM node model: reading and writing element values and text, moving
 * nodes between parents by appending, inserting, replacing and removing, case-insensitive
 * attribute and child lookups, the XML declaration exposed as pseudo-attributes, and cloning into
 * the same, another or no document. Further tests cover node lifetime after the document is
 * released, list enumeration, wrapper classes registered for named children, and documents built
 * on worker threads. Parse loads a wide-string document and reports the parse error reason if it
 * fails, returning the document either way. Error checks compare the exception's DOM code, message
 * index and text where the library sets them.
 */
#include "FSxmldom.h"
#include <gtest/gtest.h>

namespace {

IXMLDocumentPtr Parse(const wchar_t *xml)
{
    IXMLDocumentPtr d = NewXMLDocument();
    // A failed load is reported, but the document is still returned to the caller.
    EXPECT_TRUE(d->LoadXML(xml)) << d->GetParseError()->Reason().c_str();
    return d;
}

TEST(XMLNodeModel, ElementValueSkipsElementsAndComments)
{
    auto d = Parse(L"<r>a<!--x--><e>z</e>b</r>");
    // The element's value joins only its direct text children "a" and "b"; the comment and the
    // child element count toward the four children but not the value.
    EXPECT_EQ(d->GetDocumentElement()->GetNodeValue(), L"ab");
    EXPECT_EQ(d->GetDocumentElement()->GetChildNodes()->ItemCount(), 4);
}

TEST(XMLNodeModel, SetNodeValueOnElements)
{
    auto d = NewXMLDocument();
    auto e = d->CreateElement(L"e");
    // Even an empty value creates one text child.
    e->SetNodeValue(L"");
    ASSERT_EQ(e->GetChildNodes()->ItemCount(), 1);
    EXPECT_EQ(e->GetFirstChild()->GetNodeType(), ntText);
    // A second value replaces that text child rather than adding another.
    e->SetNodeValue(L"v");
    EXPECT_EQ(e->GetChildNodes()->ItemCount(), 1);
    EXPECT_EQ(e->GetNodeValue(), L"v");
    e->AppendChildElement(L"x");
    try {
        // With an element child present, the value can no longer be set as text.
        e->SetNodeValue(L"w");
        FAIL();
    } catch (EXMLException &ex) {
        EXPECT_EQ(ex.DOMCode, 7);
        EXPECT_EQ(ex.MessageIndex, 89);
        EXPECT_EQ(ex.Message(), L"This operation can not be performed with a Node of type ELEMENT.");
    }
    // Text nodes turn both CR LF and a lone CR into LF, while attribute values keep CR LF as
    // given.
    auto t = d->CreateTextNode(L"a\r\nb\rc");
    EXPECT_EQ(t->GetNodeValue(), L"a\nb\nc");
    auto attr = d->CreateAttribute(L"x");
    attr->SetNodeValue(L"a\r\nb");
    EXPECT_EQ(attr->GetValue(), L"a\r\nb");
    // A CDATA section may not hold "]]>", neither at creation nor through a later value; "]]"
    // alone is allowed.
    EXPECT_THROW(d->CreateCDATASection(L"a]]>b"), EXMLException);
    auto cd = d->CreateCDATASection(L"a]]b");
    EXPECT_THROW(cd->SetNodeValue(L"]]>"), EXMLException);
}

TEST(XMLNodeModel, AppendingANodeWithAParentMovesIt)
{
    auto d = Parse(L"<r><a><c/></a><b/></r>");
    auto root = d->GetDocumentElement();
    auto a = root->GetFirstChild(), b = root->GetLastChild();
    auto c = a->GetFirstChild();
    // c is detached from a before it joins b, so it never has two parents.
    b->AppendChild(c);
    EXPECT_EQ(a->GetChildNodes()->ItemCount(), 0);
    EXPECT_EQ(b->GetChildNodes()->ItemCount(), 1);
    EXPECT_EQ(c->GetParentNode().get(), b.get());
    // Re-appending a child moves it to the end of the same list.
    root->AppendChild(a);
    EXPECT_EQ(root->GetChildNodes()->ItemCount(), 2);
    EXPECT_EQ(root->GetLastChild().get(), a.get());
    // InsertBefore and ReplaceChild detach too.
    root->InsertBefore(c, a);
    EXPECT_EQ(b->GetChildNodes()->ItemCount(), 0);
    EXPECT_EQ(root->GetChildNodes()->ItemCount(), 3);
    // A node cannot go below itself.
    EXPECT_THROW(c->AppendChild(root), EXMLException);
    EXPECT_THROW(root->AppendChild(root), EXMLException);
}

TEST(XMLNodeModel, TreeOperations)
{
    auto d = Parse(L"<r><a/><b/></r>");
    auto root = d->GetDocumentElement();
    auto stray = d->CreateElement(L"s");
    // Replacing a node that is not a child returns null and changes nothing, whereas InsertBefore
    // with such a reference throws.
    EXPECT_FALSE(root->ReplaceChild(IXMLNodePtr(d->CreateElement(L"n").get()), IXMLNodePtr(stray.get())));
    EXPECT_EQ(root->GetChildNodes()->ItemCount(), 2);
    try {
        root->InsertBefore(IXMLNodePtr(d->CreateElement(L"n").get()), IXMLNodePtr(stray.get()));
        FAIL();
    } catch (EXMLException &e) {
        EXPECT_EQ(e.DOMCode, 8);
        EXPECT_EQ(e.Message(), L"Invalid RefChild");
    }
    // Attributes cannot become children of an element.
    EXPECT_THROW(root->AppendChild(IXMLNodePtr(d->CreateAttribute(L"x").get())), EXMLException);
    auto b = root->GetLastChild();
    EXPECT_EQ(b->GetPreviousSibling()->GetNodeName(), L"a");
    EXPECT_FALSE(b->GetNextSibling());
    // RemoveChild returns the removed node and clears its parent; removing it again returns null.
    EXPECT_EQ(root->RemoveChild(b).get(), b.get());
    EXPECT_FALSE(b->GetParentNode());
    EXPECT_FALSE(root->RemoveChild(b));
    // Only one child is left, so index 5 throws EListError.
    EXPECT_THROW(root->GetChildNodes()->GetItem(5), EListError);
}

TEST(XMLNodeModel, AttributesCompareNamesIgnoringCase)
{
    auto d = Parse(L"<r id=\"1\" Name=\"x\"/>");
    auto r = d->GetDocumentElement();
    // A missing attribute reads as an empty string.
    EXPECT_EQ(r->GetAttribute(L"missing"), L"");
    ASSERT_TRUE(r->GetAttributeNode(L"ID"));
    // Lookup ignores case, but the stored name keeps its original spelling.
    EXPECT_EQ(r->GetAttributeNode(L"ID")->GetName(), L"id");
    // Setting NAME updates the existing Name attribute, so the count stays 2.
    r->SetAttribute(L"NAME", L"y");
    EXPECT_EQ(r->GetAttributes()->ItemCount(), 2);
    EXPECT_EQ(r->GetAttribute(L"name"), L"y");
    r->Attribute(L"new", L"v");
    EXPECT_EQ(r->GetAttribute(L"NEW"), L"v");
    EXPECT_THROW(r->RemoveAttribute(L"id"), EXMLAssertion);
    // GetItemByName throws for an absent name, whereas GetAttribute above returned empty.
    EXPECT_THROW(r->GetAttributes()->GetItemByName(L"zz"), EXMLException);
    // IndexByName also ignores case; Name is the second attribute, index 1.
    EXPECT_EQ(r->GetAttributes()->IndexByName(L"NaMe"), 1);
}

TEST(XMLNodeModel, DeclarationPseudoAttributes)
{
    auto d = NewXMLDocument();
    d->AppendChildElement(L"root");
    // No declaration exists until a pseudo-attribute is set; SetVersion then adds a processing
    // instruction as the first child, ahead of root.
    EXPECT_EQ(d->GetVersion(), L"");
    d->SetVersion(L"1.0");
    ASSERT_EQ(d->GetFirstChild()->GetNodeType(), ntProcessingInstr);
    EXPECT_EQ(d->GetFirstChild()->GetNodeValue(), L"version=\"1.0\"");
    d->SetEncoding(L"UTF-8");
    // Each pseudo-attribute is appended to the same instruction's text in order, so the document
    // keeps two children, the declaration and root.
    EXPECT_EQ(d->GetFirstChild()->GetNodeValue(), L"version=\"1.0\" encoding=\"UTF-8\"");
    d->SetStandalone(L"yes");
    EXPECT_EQ(d->GetStandalone(), L"yes");
    EXPECT_EQ(d->GetEncoding(), L"UTF-8");
    EXPECT_EQ(d->GetChildNodes()->ItemCount(), 2);
    EXPECT_EQ(d->GetDocumentElement()->GetNodeName(), L"root");
    // Parsed declarations accept either quote style.
    auto p = Parse(L"<?xml version='1.1' encoding=\"x\"?><a/>");
    EXPECT_EQ(p->GetVersion(), L"1.1");
    EXPECT_EQ(p->GetEncoding(), L"x");
}

TEST(XMLNodeModel, DocumentElementSkipsLeadingNodes)
{
    auto d = Parse(L"<?xml version=\"1.0\"?><!--c--><r/>");
    ASSERT_TRUE(d->GetDocumentElement());
    EXPECT_EQ(d->GetDocumentElement()->GetNodeName(), L"r");
    auto e = d->CreateElement(L"n");
    // r is replaced while the declaration and the comment remain, so there are still three
    // children.
    d->SetDocumentElement(e);
    EXPECT_EQ(d->GetDocumentElement()->GetNodeName(), L"n");
    EXPECT_EQ(d->GetChildNodes()->ItemCount(), 3);
}

TEST(XMLNodeModel, CloneDeepAndShallow)
{
    auto d = Parse(L"<r a=\"1\">t<c x=\"2\">u</c><![CDATA[z]]></r>");
    auto r = d->GetDocumentElement();
    // A deep clone keeps the owner document but has no parent, and its children point at the
    // clone.
    auto deep = r->CloneNode(true);
    EXPECT_EQ(deep->MarkupText(), r->MarkupText());
    EXPECT_EQ(deep->GetOwnerDocument().get(), d.get());
    EXPECT_FALSE(deep->GetParentNode());
    EXPECT_EQ(deep->GetFirstChild()->GetParentNode().get(), deep.get());
    auto shallow = r->CloneNode(false);
    // A shallow clone keeps the attributes but no children.
    EXPECT_EQ(shallow->MarkupText(), L"<r a=\"1\"/>");
    auto other = NewXMLDocument();
    auto into = r->CloneNode(other, true);
    EXPECT_EQ(into->GetOwnerDocument().get(), other.get());
    // Without a document, CDATA is copied as text.
    auto loose = r->CloneNode(IXMLDocumentPtr(), true);
    EXPECT_EQ(loose->GetLastChild()->GetNodeType(), ntText);
    EXPECT_FALSE(loose->GetOwnerDocument());
    EXPECT_THROW(d->CreateDocType(L"x")->CloneNode(true), EXMLAssertion);
}

TEST(XMLNodeModel, TextChildHelpersAndLookups)
{
    auto d = Parse(L"<r><Name> v </Name><a><b/><B/></a></r>");
    auto r = d->GetDocumentElement();
    // Leading white space never reaches a text node.
    EXPECT_EQ(r->ChildText(L"name"), L"v ");
    EXPECT_EQ(r->ChildNode(L"NAME")->GetText(), L"v ");
    // Turning off white-space preservation makes GetText trim the trailing space of the node
    // parsed earlier.
    d->SetPreserveWhiteSpace(false);
    EXPECT_EQ(r->ChildNode(L"NAME")->GetText(), L"v");
    r->SetChildText(L"name", L"w");
    EXPECT_EQ(r->ChildText(L"Name"), L"w");
    // SetChildText with an absent name appends a new child element holding that text.
    r->SetChildText(L"new", L"n");
    EXPECT_EQ(r->GetLastChild()->GetNodeName(), L"new");
    EXPECT_EQ(r->GetLastChild()->GetNodeValue(), L"n");
    // ChildNode creates a missing child, so it returns a node even for a name that was absent.
    EXPECT_EQ(r->ChildNode(L"made")->GetNodeName(), L"made");
    // Both b and B are found, so GetElementsByTagName also ignores case.
    EXPECT_EQ(d->GetElementsByTagName(L"b")->ItemCount(), 2);
    // The document's text is empty while root holds only element children; the appended " t " then
    // reads as "t", trimmed because preservation is off.
    EXPECT_EQ(d->GetText(), L"");
    r->AppendChild(IXMLNodePtr(d->CreateTextNode(L" t ").get()));
    EXPECT_EQ(d->GetText(), L"t");
    // SetText replaces every child with one text node, and an empty text leaves the element empty.
    r->SetText(L"only");
    EXPECT_EQ(r->GetChildNodes()->ItemCount(), 1);
    r->SetText(L"");
    EXPECT_TRUE(r->IsEmpty());
}

TEST(XMLNodeModel, LifetimeOfDetachedNodes)
{
    // These pointers outlive the scope that holds both documents.
    IXMLNodePtr kept, child, root;
    {
        auto d = Parse(L"<r><a><b/></a></r>");
        kept = d->GetDocumentElement()->GetFirstChild();
        child = kept->GetFirstChild();
        EXPECT_TRUE(kept->GetOwnerDocument());
        auto other = Parse(L"<s><t/></s>");
        root = other->GetDocumentElement();
    }
    // The document is gone: its nodes forget it and their parent pointers stay valid.
    EXPECT_FALSE(kept->GetOwnerDocument());
    EXPECT_FALSE(kept->GetParentNode());
    EXPECT_EQ(child->GetParentNode().get(), kept.get());
    EXPECT_FALSE(root->GetOwnerDocument());
    EXPECT_FALSE(root->GetParentNode()) << "the document element no longer points at its document";
    EXPECT_EQ(root->GetFirstChild()->GetNodeName(), L"t");
    // Dropping the last reference to kept frees it, and its child's parent pointer reads as null
    // afterwards.
    kept = nullptr;
    EXPECT_FALSE(child->GetParentNode());
}

TEST(XMLNodeModel, ListsAndEnumerators)
{
    auto d = Parse(L"<r><a/><b/><c/></r>");
    auto list = d->GetDocumentElement()->GetChildNodes();
    String names;
    // The enumerator yields the children in document order.
    for (auto en = list->GetEnumerator(); en->MoveNext();) names += en->GetCurrent()->GetNodeName();
    EXPECT_EQ(names, L"abc");
    // The same list also exposes IXMLNodeList, with its own cursor reset to the first item.
    auto nl = list.As<IXMLNodeList>();
    nl->Reset();
    EXPECT_EQ(nl->NextNode()->GetNodeName(), L"a");
    // RemoveByName ignores case and returns the removed index; c then moves from index 2 to 1.
    EXPECT_EQ(list->RemoveByName(L"B"), 1);
    EXPECT_EQ(list->IndexByName(L"c"), 1);
    IXMLElementPtr el;
    // Supports reports which interfaces a node implements: this one is an element, not an
    // attribute.
    EXPECT_TRUE(Supports(list->GetItem(0), el));
    IXMLAttrPtr at;
    EXPECT_FALSE(Supports(list->GetItem(0), at));
}

// A node class registered for a name wraps the children of that name.
class TMyNode : public TXMLElement {
public:
    explicit TMyNode(TXMLDocument *d) : TXMLElement(d, L"") {}
    // Factory passed to RegisterChildNode below.
    static TXMLNode *Make(TXMLDocument *d) { return new TMyNode(d); }
};

TEST(XMLNodeModel, RegisteredChildClassesWrapChildren)
{
    auto d = Parse(L"<r><item a=\"1\">x</item><other/></r>");
    auto r = d->GetDocumentElement();
    // Registering under ITEM matches the lowercase item child, so class registration ignores case
    // too.
    r.As<IXMLNodeLinks>()->RegisterChildNode(L"ITEM", &TMyNode::Make);
    auto first = r->GetChildNodes()->GetItem(0);
    EXPECT_NE(dynamic_cast<TMyNode *>(first.get()), nullptr);
    EXPECT_EQ(first->GetNodeName(), L"item");
    EXPECT_EQ(first->GetAttribute(L"a"), L"1");
    // The wrapper keeps the original node, and its name and attributes read through.
    EXPECT_TRUE(first->GetWrappedNode());
    EXPECT_EQ(dynamic_cast<TMyNode *>(r->GetChildNodes()->GetItem(1).get()), nullptr);
    // Registering nullptr removes the class, and the child is handed out as a plain element again.
    r.As<IXMLNodeLinks>()->RegisterChildNode(L"ITEM", nullptr);
    EXPECT_EQ(dynamic_cast<TMyNode *>(r->GetChildNodes()->GetItem(0).get()), nullptr);
    // A name list without a matching class list is rejected.
    EXPECT_THROW(r.As<IXMLNodeLinks>()->RegisterChildNodes({L"a"}, {}), EXMLException);
}

} // namespace

#include <thread>

namespace {

// Documents parsed on worker threads and released on this one (as update answers are).
TEST(XMLNodeModel, DocumentsHandedBetweenThreads)
{
    // Each worker writes only its own slot, so no lock is needed, and join makes the results
    // visible before they are read.
    std::vector<IXMLDocumentPtr> docs(8);
    std::vector<std::thread> workers;
    for (size_t t = 0; t < docs.size(); ++t)
        workers.emplace_back([&docs, t] {
            std::string xml = "<r>";
            for (int i = 0; i < 2000; ++i) xml += "<item n=\"" + std::to_string(i) + "\">text</item>";
            xml += "</r>";
            // Five rounds per thread replace the document, so the earlier ones are released on the
            // worker.
            for (int round = 0; round < 5; ++round) docs[t] = CreateXMLDocFromXML(xml);
        });
    for (auto &w : workers) w.join();
    for (auto &d : docs) {
        ASSERT_TRUE(d);
        EXPECT_EQ(d->GetDocumentElement()->GetChildNodes()->ItemCount(), 2000);
        EXPECT_EQ(d->SelectSingleNode(L"/r/item[@n=\"1999\"]")->GetText(), L"text");
    }
    // Clearing releases every document on the main thread.
    docs.clear();
}

} // namespace
