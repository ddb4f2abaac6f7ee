/*
 * Implements the in-memory XML model behind the IXML interfaces. Each node keeps vectors of child
 * and attribute entries plus a parent pointer, and insert, replace and remove keep those pointers
 * in step, clearing a parent pointer when a node leaves a list. A document keeps an intrusive list
 * of the nodes it created, so whichever side is destroyed first, no node is left pointing at a
 * dead owner. The child and attribute list objects handed out are views whose reference count is
 * the owning node's. Node classes registered per child name turn children into wrapper nodes,
 * built lazily by GetChildNodes, which forward name, type, value and attributes to the node they
 * wrap.
 */
#include "FSxmldom.h"
#include <windows.h>
#include <algorithm>

namespace fsxml {

namespace {

// Folds only a to z to upper case; every other code unit, including non-ASCII letters, is returned
// unchanged, so callers must handle those separately.
inline wchar_t FoldAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? c - 32 : c; }

} // namespace

// Names of the model compare ignoring case.
bool SameXMLName(const String &a, const String &b)
{
    // Lengths are compared in UTF-16 units first, so names of different length never match.
    if (a.size() != b.size()) return false;
    bool ascii = true;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        // The fast loop handles pure ASCII; the first unit at or above 0x80 abandons it, and the
        // whole pair is compared again by CompareStringOrdinal with case ignored. An ASCII
        // mismatch before that point has already returned false. Example: "Font" and "FONT" stay
        // in the loop and give true.
        if (x >= 0x80 || y >= 0x80) { ascii = false; break; }
        if (x != y && FoldAscii(x) != FoldAscii(y)) return false;
    }
    if (ascii) return true;
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

String XMLNodeTypeName(int NodeType)
{
    static const wchar_t *const names[] = {L"ELEMENT", L"ATTRIBUTE", L"TEXT", L"CDATA_SECTION", L"ENTITY_REFERENCE",
                                           L"ENTITY_NODE", L"PROCESSING_INSTRUCTION", L"COMMENT", L"DOCUMENT",
                                           L"DOCUMENT_TYPE", L"DOCUMENT_FRAGMENT", L"NOTATION"};
    // Maps node type numbers 1..12 to the names in the table, e.g. 1 gives "ELEMENT" and 9
    // "DOCUMENT"; any other number gives empty text.
    return NodeType >= 1 && NodeType <= 12 ? names[NodeType - 1] : L"";
}

TXMLNode *ToNode(IXMLNode *Node)
{
    // Null passes through as null; a non-null interface that is not a TXMLNode throws, so every
    // operation that calls ToNode rejects nodes of another model.
    if (!Node) return nullptr;
    auto *n = dynamic_cast<TXMLNode *>(Node);
    if (!n) throw EXMLException(xeNotFound, 0, {L"Node does not belong to this document model"});
    return n;
}

static TXMLDocument *ToDocument(IXMLDocument *Doc)
{
    // Unlike ToNode, a foreign document gives null rather than an exception; CloneNode then builds
    // nodes with no owner document.
    return Doc ? dynamic_cast<TXMLDocument *>(Doc) : nullptr;
}

// ---- Lists ------------------------------------------------------------------------------------

long TXMLCustomList::AddRef()
{
    // A list that is a view of a node's children or attributes has no lifetime of its own: its
    // count is the owner's, so holding the list keeps the owning node alive.
    return FView ? FOwner->AddRef() : TXMLInterfacedObject::AddRef();
}

long TXMLCustomList::Release()
{
    return FView ? FOwner->Release() : TXMLInterfacedObject::Release();
}

IXMLNodePtr TXMLCustomList::GetItem(int Index)
{
    // Valid indexes are 0..ItemCount()-1; anything else raises EListError carrying the index.
    if (Index < 0 || Index >= ItemCount()) throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    return IXMLNodePtr(FItems[Index].get());
}

IXMLNodePtr TXMLCustomList::GetItemByName(const String &Name)
{
    IXMLNodePtr n = NodeByName(Name);
    // Unlike NodeByName, which gives null, a missing name is an error here.
    if (!n) throw EXMLException(Format(L"Node \"%s\" not found", {Name}));
    return n;
}

int TXMLCustomList::Add(const IXMLNodePtr &Node)
{
    // ToNode throws for a node of another model before anything is stored; the result is the new
    // item's index, always the last one.
    FItems.emplace_back(ToNode(Node));
    return ItemCount() - 1;
}

int TXMLCustomList::IndexOf(const IXMLNodePtr &Node)
{
    // Compares pointers, so a node is found only as the very object stored, not by name; -1 when
    // absent.
    TXMLNode *n = Node ? dynamic_cast<TXMLNode *>(Node.get()) : nullptr;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == n) return static_cast<int>(i);
    return -1;
}

void TXMLCustomList::Insert(int Index, const IXMLNodePtr &Node)
{
    // Index may equal ItemCount(), which appends.
    if (Index < 0 || Index > ItemCount()) throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    FItems.emplace(FItems.begin() + Index, ToNode(Node));
}

// A node taken out of a node's own children no longer points at that node, so it cannot keep a
// pointer to a parent that is destroyed later.
void TXMLCustomList::Detach(size_t Index)
{
    TXMLNode *n = FItems[Index].get();
    // Only views clear the parent, and only when the node still names this list's owner; a node
    // already moved elsewhere keeps its new parent.
    if (FView && n->Parent() == FOwner) n->ClearParent();
}

int TXMLCustomList::Remove(const IXMLNodePtr &Node)
{
    int i = IndexOf(Node);
    // Returns the index the node had, or -1 with no change when it is not listed.
    if (i >= 0) Delete(i);
    return i;
}

void TXMLCustomList::Delete(int Index)
{
    if (Index < 0 || Index >= ItemCount()) throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    // Detach reads the node through its entry, so it must run before erase removes that entry.
    Detach(Index);
    FItems.erase(FItems.begin() + Index);
}

void TXMLCustomList::Clear()
{
    // Each remaining node is detached before the vector is cleared, for the same reason.
    for (size_t i = 0; i < FItems.size(); ++i) Detach(i);
    FItems.clear();
}

int TXMLCustomList::IndexByName(const String &Name)
{
    // The first match wins; names compare as in SameXMLName, so "font" finds "Font".
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameXMLName(FItems[i]->GetNodeName(), Name)) return static_cast<int>(i);
    return -1;
}

IXMLNodePtr TXMLCustomList::NodeByName(const String &Name)
{
    int i = IndexByName(Name);
    return i < 0 ? IXMLNodePtr() : IXMLNodePtr(FItems[i].get());
}

int TXMLCustomList::RemoveByName(const String &Name)
{
    int i = IndexByName(Name);
    if (i >= 0) Delete(i);
    return i;
}

namespace {
// Walks a list by index, starting before the first item; the count is read again at every step, so
// items added during a walk are visited and removed ones end it sooner.
class TXMLNodeListEnumerator : public TXMLInterfacedObject, public virtual IXMLNodeListEnumerator {
public:
    explicit TXMLNodeListEnumerator(TXMLCustomList *List) : FList(List) {}
    bool MoveNext() override
    {
        // Example with two items: MoveNext gives true (index 0), true (index 1), then false,
        // leaving the index at 1.
        if (FIndex >= FList->ItemCount() - 1) return false;
        ++FIndex;
        return true;
    }
    // Goes through GetItem, so reading the current item before the first MoveNext (index -1)
    // raises EListError.
    IXMLNodePtr GetCurrent() override { return FList->GetItem(FIndex); }

private:
    TXMLCustomList *FList;
    int FIndex = -1;
};
} // namespace

XMLPtr<IXMLNodeListEnumerator> TXMLCustomList::GetEnumerator()
{
    return XMLPtr<IXMLNodeListEnumerator>(new TXMLNodeListEnumerator(this));
}

int TXMLNodeList::AddNode(const IXMLNodePtr &Node, IXMLNodePtr &Added)
{
    // Added receives Node itself; the return value is its index.
    Added = Node;
    return Add(Node);
}

IXMLNodePtr TXMLNodeList::NextNode()
{
    // The cursor only moves forward; once it passes the end every call gives null.
    if (FCursor >= ItemCount()) return nullptr;
    return GetItem(FCursor++);
}

IXMLNodePtr TXMLNamedNodeMap::SetNamedItem(const IXMLNodePtr &Node)
{
    TXMLNode *n = ToNode(Node);
    if (!n) return nullptr;
    // A node with an empty name is appended; otherwise an entry whose name matches, ignoring case,
    // is overwritten in place and keeps its position.
    int i = n->Name().empty() ? -1 : IndexByName(n->GetNodeName());
    if (i >= 0) FItems[i] = n;
    else FItems.emplace_back(n);
    // Returns the node passed in, not the entry it replaced.
    return Node;
}

IXMLNodePtr TXMLNamedNodeMap::RemoveNamedItem(const String &Name)
{
    int i = IndexByName(Name);
    if (i < 0) return nullptr;
    // The extra reference keeps the node alive across Delete so it can be returned; null when no
    // entry has the name.
    IXMLNodePtr n(FItems[i].get());
    Delete(i);
    return n;
}

// ---- Nodes ------------------------------------------------------------------------------------

TXMLNode::TXMLNode(TXMLDocument *Owner, TXMLNodeType Type, String Name)
    : FOwnerDocument(Owner), FNodeType(Type), FNodeName(std::move(Name))
{
    // A node made for a document joins that document's owned list at its head; the document itself
    // passes no owner and sets FOwnerDocument afterwards, so it is not in its own list.
    if (Owner) Owner->Own(this);
}

TXMLNode::~TXMLNode()
{
    // The document is its own owner and is skipped; other nodes leave the owned list so the
    // document never reaches a destroyed node.
    if (FOwnerDocument && FOwnerDocument != this) FOwnerDocument->Disown(this);
    // Children and attributes held elsewhere may outlive this node, so their parent pointers are
    // cleared only where they still point here.
    for (auto &c : FChildItems)
        if (c->FParent == this) c->FParent = nullptr;
    for (auto &a : FAttrItems)
        if (a->FParent == this) a->FParent = nullptr;
    // Host and hosted nodes point at each other with plain pointers; whichever is destroyed first
    // removes itself from the other side's record.
    if (FExt) {
        if (FExt->Host && FExt->Host->FExt) {
            auto &h = FExt->Host->FExt->HostedNodes;
            h.erase(std::remove(h.begin(), h.end(), this), h.end());
        }
        for (TXMLNode *h : FExt->HostedNodes)
            if (h->FExt) h->FExt->Host = nullptr;
    }
}

TXMLNode *TXMLNode::Wrapped() const
{
    // The wrapped node must be of this model; ToNode throws otherwise.
    return FWrappedNode ? static_cast<TXMLNode *>(ToNode(FWrappedNode)) : nullptr;
}

TXMLNodeExt &TXMLNode::Ext()
{
    // Created on first use, so nodes without views, registrations or hosting carry no extra data.
    if (!FExt) FExt = std::make_unique<TXMLNodeExt>();
    return *FExt;
}

int TXMLNode::IndexIn(const TXMLNodeVector &Items, const TXMLNode *Node)
{
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].get() == Node) return static_cast<int>(i);
    return -1;
}

TXMLNodeVector &TXMLNode::Attrs()
{
    // A wrapper reads and edits the wrapped node's attribute vector, so attribute changes made
    // through either node are seen by both.
    if (TXMLNode *w = Wrapped()) return w->Attrs();
    return FAttrItems;
}

TXMLNamedNodeMap &TXMLNode::AttrMap()
{
    if (TXMLNode *w = Wrapped()) return w->AttrMap();
    auto &ext = Ext();
    // The map is a view over FAttrItems, built once and reused for every later call.
    if (!ext.AttrView) ext.AttrView = std::make_unique<TXMLNamedNodeMap>(this, FAttrItems);
    return *ext.AttrView;
}

void TXMLNode::AddChildFast(TXMLNode *Child)
{
    // No checks: the child is not detached from an old parent and cycles are not refused, so
    // callers pass newly made nodes, as CloneNode does.
    if (FChildItems.empty()) FChildItems.reserve(4);
    FChildItems.emplace_back(Child);
    Child->FParent = this;
}

void TXMLNode::RemoveLastChildFast()
{
    // The vector must not be empty; the parent pointer is cleared while the node is still
    // reachable through its entry.
    FChildItems.back()->FParent = nullptr;
    FChildItems.pop_back();
}

IXMLNamedNodeMapPtr TXMLNode::GetAttributes()
{
    return IXMLNamedNodeMapPtr(&AttrMap());
}

IXMLNodeListPtr TXMLNode::GetChildNodes()
{
    TXMLNode *w = Wrapped();
    auto &ext = Ext();
    // A rebuild happens after a registration change, and for a wrapper on its first call;
    // afterwards a wrapper keeps its list, so children added to the wrapped node later appear only
    // after the next registration.
    if (ext.ChildListStale || (w && !ext.ChildListBuilt)) {
        // Rebuild the entries: children of a registered name become nodes of their class.
        TXMLNodeVector source;
        if (w) source = w->Children();
        else
            for (auto &c : Children()) source.emplace_back(c->FWrappedNode && c->FParent == this ? c->Wrapped() : c.get());
        TXMLNodeVector items;
        for (auto &c : source) {
            TXMLNodeClass cls = nullptr;
            // The scan does not stop at a match, so with several matching registrations the last
            // one wins.
            for (auto &r : ext.NodeClasses)
                if (SameXMLName(r.first, c->GetNodeName())) cls = r.second;
            if (cls) {
                // The new node belongs to this node's document; for the document itself that is
                // the document.
                TXMLNode *n = cls(FOwnerDocument == this ? static_cast<TXMLDocument *>(this) : FOwnerDocument);
                // A wrapper always wraps an underlying node, not another wrapper; its parent is
                // this node while the underlying node keeps its own parent.
                n->FWrappedNode = c->FWrappedNode ? c->FWrappedNode : IXMLNodePtr(c.get());
                n->FParent = this;
                items.emplace_back(n);
            } else {
                items.push_back(c);
            }
        }
        FChildItems = std::move(items);
        ext.ChildListStale = false;
        ext.ChildListBuilt = true;
    }
    // The view is created once and handed out on every call.
    if (!ext.ChildView) ext.ChildView = std::make_unique<TXMLNodeList>(this, FChildItems);
    return IXMLNodeListPtr(ext.ChildView.get());
}

IXMLNodePtr TXMLNode::GetFirstChild()
{
    return ChildCount() ? IXMLNodePtr(Child(0)) : nullptr;
}

IXMLNodePtr TXMLNode::GetLastChild()
{
    return ChildCount() ? IXMLNodePtr(Child(ChildCount() - 1)) : nullptr;
}

IXMLNodePtr TXMLNode::GetNextSibling()
{
    if (!FParent) return nullptr;
    auto &items = FParent->Children();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this) return i + 1 < items.size() ? IXMLNodePtr(items[i + 1].get()) : nullptr;
    return nullptr;
}

IXMLNodePtr TXMLNode::GetPreviousSibling()
{
    if (!FParent) return nullptr;
    auto &items = FParent->Children();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this) return i > 0 ? IXMLNodePtr(items[i - 1].get()) : nullptr;
    return nullptr;
}

String TXMLNode::GetNodeName()
{
    // A wrapper reports the wrapped node's name, type and value, so these can differ from its own
    // stored fields.
    if (FWrappedNode) return FWrappedNode->GetNodeName();
    return FNodeName;
}

TXMLNodeType TXMLNode::GetNodeType()
{
    if (FWrappedNode) return FWrappedNode->GetNodeType();
    return FNodeType;
}

String TXMLNode::GetNodeValue()
{
    if (FWrappedNode) return FWrappedNode->GetNodeValue();
    if (FNodeType != ntElement) return FNodeValue;
    String v;
    // An element's value joins the values of its direct children that are neither elements nor
    // comments; text inside nested elements is left out. Example: children text "a", comment "x",
    // text "b" give "ab".
    for (size_t i = 0; i < ChildCount(); ++i) {
        TXMLNode *c = Child(i);
        if (c->FNodeType != ntElement && c->FNodeType != ntComment) v += c->GetNodeValue();
    }
    return v;
}

IXMLDocumentPtr TXMLNode::GetOwnerDocument()
{
    return IXMLDocumentPtr(FOwnerDocument);
}

IXMLNodePtr TXMLNode::GetParentNode()
{
    return IXMLNodePtr(FParent);
}

void TXMLNode::SetNodeValue(const String &Value)
{
    if (FWrappedNode) return FWrappedNode->SetNodeValue(Value);
    switch (FNodeType) {
    case ntElement:
        // An element takes a value only when it is empty or holds exactly one text or CDATA child;
        // other content raises xeNoModification.
        if (ChildCount() > 0 && !IsTextElement()) throw EXMLException(xeNoModification, 89, {L"ELEMENT"});
        // After the check, one child means a text element, so that child takes the value; an empty
        // element gets a new text node.
        if (ChildCount() == 1) {
            Child(0)->SetNodeValue(Value);
        } else {
            IXMLNodePtr t = FOwnerDocument ? IXMLNodePtr(FOwnerDocument->CreateTextNode(Value))
                                           : IXMLNodePtr(new TXMLText(nullptr));
            // A text node made without a document has no value yet, so it is set here;
            // CreateTextNode has already set it otherwise.
            if (!FOwnerDocument) t->SetNodeValue(Value);
            AppendChild(t);
        }
        break;
    case ntText:
    case ntComment:
    case ntDocType:
        // Text, comments and document types store the value with line breaks normalised; types
        // falling to the default store it as given.
        FNodeValue = NormalizeLineBreaks(Value);
        break;
    case ntCData:
        // The text "]]>" would close a CDATA section, so such a value is refused.
        if (Value.find(L"]]>") != String::npos) throw EXMLException(xeInvalidChar, 50);
        FNodeValue = Value;
        break;
    default:
        FNodeValue = Value;
    }
}

void TXMLNode::SetParentNode(IXMLNode *Node)
{
    // Only the pointer changes; neither the old nor the new parent's child list is touched.
    FParent = ToNode(Node);
}

// Refuses a nil node and a node that would contain itself; detaches a node that has a parent.
void TXMLNode::CheckInsert(const IXMLNodePtr &NewChild)
{
    TXMLNode *n = ToNode(NewChild);
    if (!n) throw EXMLException(xeHierarchy, 0, {L"Invalid node"});
    // Walks from this node up through its parents, so inserting the node itself or any ancestor
    // below this node is refused.
    for (TXMLNode *p = this; p; p = p->FParent)
        if (p == n) throw EXMLException(xeHierarchy, 0, {L"A node cannot be inserted below itself"});
    if (n->FParent) {
        // The held reference keeps the node alive after its entry leaves the old parent's list.
        XMLPtr<TXMLNode> keep(n);
        TXMLNode *old = n->FParent;
        auto &items = old->Children();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].get() == n) {
                items.erase(items.begin() + i);
                break;
            }
        n->FParent = nullptr;
    }
}

IXMLNodePtr TXMLNode::InsertBefore(const IXMLNodePtr &NewChild, const IXMLNodePtr &RefChild)
{
    // A null RefChild appends instead.
    if (!RefChild) return AppendChild(NewChild);
    XMLPtr<TXMLNode> n(ToNode(NewChild));
    TXMLNode *ref = dynamic_cast<TXMLNode *>(RefChild.get());
    // RefChild must be a direct child of this node; inserting a node before itself changes
    // nothing.
    if (IndexIn(FChildItems, ref) < 0) throw EXMLException(xeNotFound, 0, {L"Invalid RefChild"});
    if (n.get() == ref) return NewChild;
    CheckInsert(NewChild);
    // The position is looked up again because CheckInsert may have removed NewChild from this same
    // list. Example: children A, B, C and C inserted before B: C is removed, B is now at 1, giving
    // A, C, B.
    int i = IndexIn(FChildItems, ref);
    FChildItems.insert(FChildItems.begin() + i, n);
    n->FParent = this;
    return NewChild;
}

IXMLNodePtr TXMLNode::ReplaceChild(const IXMLNodePtr &NewChild, const IXMLNodePtr &OldChild)
{
    XMLPtr<TXMLNode> n(ToNode(NewChild));
    XMLPtr<TXMLNode> old(OldChild ? dynamic_cast<TXMLNode *>(OldChild.get()) : nullptr);
    // Returns null and changes nothing when OldChild is not a child here; replacing a node by
    // itself returns it unchanged.
    if (IndexIn(FChildItems, old.get()) < 0) return nullptr;
    if (n == old) return OldChild;
    CheckInsert(NewChild);
    // Looked up again for the same reason as in InsertBefore.
    int i = IndexIn(FChildItems, old.get());
    FChildItems[i] = n;
    n->FParent = this;
    // old holds a reference, so the removed node survives until it is returned to the caller.
    if (old->FParent == this) old->FParent = nullptr;
    return OldChild;
}

IXMLNodePtr TXMLNode::RemoveChild(const IXMLNodePtr &OldChild)
{
    int i = IndexIn(FChildItems, OldChild ? dynamic_cast<TXMLNode *>(OldChild.get()) : nullptr);
    if (i < 0) return nullptr;
    // Null when OldChild is not a direct child; the local reference keeps the node alive across
    // the erase so it can be returned.
    XMLPtr<TXMLNode> old = FChildItems[i];
    FChildItems.erase(FChildItems.begin() + i);
    if (old->FParent == this) old->FParent = nullptr;
    return OldChild;
}

IXMLNodePtr TXMLNode::AppendChild(const IXMLNodePtr &NewChild)
{
    XMLPtr<TXMLNode> n(ToNode(NewChild));
    // Attributes cannot become element children; a null NewChild passes this test and is refused
    // by CheckInsert.
    if (n && FNodeType == ntElement && n->GetNodeType() == ntAttribute)
        throw EXMLException(xeHierarchy, 89, {L"ATTRIBUTE"});
    CheckInsert(NewChild);
    FChildItems.push_back(n);
    n->FParent = this;
    return NewChild;
}

bool TXMLNode::IsTextElement()
{
    if (GetNodeType() != ntElement) return false;
    TXMLNode *w = Wrapped();
    // A wrapper is judged by the wrapped node's children: exactly one, of type text or CDATA.
    const TXMLNode *self = w ? w : this;
    if (self->ChildCount() != 1) return false;
    auto t = self->Child(0)->GetNodeType();
    return t == ntText || t == ntCData;
}

IXMLNodePtr TXMLNode::CloneNode(bool Deep)
{
    // A document is cloned without a target document; any other node is cloned into its own
    // document.
    return CloneNode(IXMLDocumentPtr(FOwnerDocument == this ? nullptr : FOwnerDocument), Deep);
}

IXMLNodePtr TXMLNode::CloneNode(const IXMLDocumentPtr &Document, bool Deep)
{
    // Type, name and value are read through any wrapping, so a copy of a wrapper carries the
    // wrapped node's data.
    TXMLDocument *doc = ToDocument(Document.get());
    TXMLNodeType type = GetNodeType();
    String name = GetNodeName(), value = GetNodeValue();
    IXMLNodePtr copy;
    switch (type) {
    case ntElement: copy = doc ? IXMLNodePtr(doc->CreateElement(name)) : IXMLNodePtr(new TXMLElement(nullptr, name)); break;
    case ntAttribute: copy = doc ? IXMLNodePtr(doc->CreateAttribute(name)) : IXMLNodePtr(new TXMLAttr(nullptr, name)); break;
    case ntText: copy = doc ? IXMLNodePtr(doc->CreateTextNode(value)) : IXMLNodePtr(new TXMLText(nullptr)); break;
    case ntCData: copy = doc ? IXMLNodePtr(doc->CreateCDATASection(value)) : IXMLNodePtr(new TXMLText(nullptr)); break;
    case ntComment: copy = doc ? IXMLNodePtr(doc->CreateComment(value)) : IXMLNodePtr(new TXMLComment(nullptr)); break;
    case ntProcessingInstr:
        copy = doc ? IXMLNodePtr(doc->CreateProcessingInstruction(name, value))
                   : IXMLNodePtr(new TXMLProcessingInstruction(nullptr, name, value));
        break;
    // A document copy is a new, empty document; attributes and, with Deep, children are added
    // below.
    case ntDocument: copy = IXMLNodePtr(new TXMLDocument()); break;
    case ntDocFragment:
        copy = doc ? IXMLNodePtr(doc->CreateDocumentFragment()) : IXMLNodePtr(new TXMLDocumentFragment(nullptr));
        break;
    // Notation, entity, entity-reference and document-type nodes cannot be cloned; unknown types
    // give null.
    case ntNotation: throw EXMLException(L"Invalid operation: cannot clone Notation node");
    case ntEntityRef:
    case ntEntity:
    case ntDocType: throw EXMLAssertion(L"NYI - CloneNode");
    default: return nullptr;
    }
    TXMLNode *c = ToNode(copy);
    // Element text travels with the copied children, not as an extra text node.
    if (type != ntElement) c->SetNodeValue(value);
    TXMLNode *self = Wrapped() ? Wrapped() : this;
    // Attributes are copied even when Deep is false; only children depend on it, and both are read
    // from the wrapped node when there is one.
    for (size_t i = 0; i < self->AttrCount(); ++i)
        c->Attrs().emplace_back(ToNode(self->Attrs()[i]->CloneNode(Document, Deep)));
    if (Deep)
        for (size_t i = 0; i < self->ChildCount(); ++i) c->AddChildFast(ToNode(self->Child(i)->CloneNode(Document, Deep)));
    return copy;
}

IXMLAttrPtr TXMLNode::GetAttributeNode(const String &Name)
{
    auto &items = Attrs();
    for (auto &a : items)
        if (SameXMLName(a->GetNodeName(), Name)) return IXMLAttrPtr(dynamic_cast<IXMLAttr *>(a.get()));
    return nullptr;
}

String TXMLNode::GetAttribute(const String &Name)
{
    auto &items = Attrs();
    // Compares the stored name directly; the first match's value is returned, empty text when
    // none.
    for (auto &a : items)
        if (SameXMLName(a->Name(), Name)) return a->GetNodeValue();
    return {};
}

void TXMLNode::SetAttribute(const String &Name, const String &Value)
{
    // An existing attribute is reused; otherwise one is made through the document, so a registered
    // attribute class applies.
    IXMLNodePtr a = GetAttributeNode(Name);
    if (!a) a = FOwnerDocument ? IXMLNodePtr(FOwnerDocument->CreateAttribute(Name)) : IXMLNodePtr(new TXMLAttr(nullptr, Name));
    a->SetNodeValue(Value);
    // Puts the attribute into the map, overwriting the same-named entry or appending a new one.
    AttrMap().SetNamedItem(a);
}

void TXMLNode::RemoveAttribute(const String &)
{
    throw EXMLAssertion(L"NYI - RemoveAttribute");
}

IXMLAttrPtr TXMLNode::SetAttributeNode(const IXMLAttrPtr &)
{
    return nullptr;
}

IXMLAttrPtr TXMLNode::RemoveAttributeNode(const IXMLAttrPtr &)
{
    throw EXMLAssertion(L"NYI - RemoveAttributeNode");
}

static void CollectElements(TXMLNode *node, const String &name, TXMLNodeList &out)
{
    // Depth first, each parent before its descendants, over the whole subtree below node but not
    // node itself; names match ignoring case.
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        TXMLNode *c = node->Child(i);
        if (c->GetNodeType() == ntElement && SameXMLName(c->GetNodeName(), name)) out.FItems.emplace_back(c);
        CollectElements(c, name, out);
    }
}

IXMLNodeListPtr TXMLNode::GetElementsByTagName(const String &Name)
{
    // A fresh list, not a view, so its contents stay as collected when the tree changes later.
    XMLPtr<TXMLNodeList> list(new TXMLNodeList(this));
    CollectElements(this, Name, *list);
    return IXMLNodeListPtr(list.get());
}

String TXMLNode::GetText()
{
    String v = GetNodeValue();
    // Whitespace is trimmed unless the document preserves it; a node without a document is always
    // trimmed.
    if (FOwnerDocument && FOwnerDocument->PreserveWhiteSpace()) return v;
    return XMLTrim(v);
}

void TXMLNode::SetText(const String &Text)
{
    // Every child is removed from the back, clearing parent pointers that still point here, before
    // the new text goes in.
    while (ChildCount()) {
        XMLPtr<TXMLNode> last = FChildItems.back();
        FChildItems.pop_back();
        if (last->FParent == this) last->FParent = nullptr;
    }
    // Empty text leaves the element with no children.
    if (!Text.empty()) {
        IXMLNodePtr t = FOwnerDocument ? IXMLNodePtr(FOwnerDocument->CreateTextNode(Text)) : IXMLNodePtr(new TXMLText(nullptr));
        if (!FOwnerDocument) t->SetNodeValue(Text);
        AppendChild(t);
    }
}

bool TXMLNode::IsEmpty()
{
    // True only with no children and no attributes.
    return ChildCount() == 0 && AttrCount() == 0;
}

String TXMLNode::ChildText(const String &Name)
{
    // The first child with the name, of any node type, gives its value; empty text when none.
    for (size_t i = 0; i < ChildCount(); ++i)
        if (SameXMLName(Child(i)->GetNodeName(), Name)) return Child(i)->GetNodeValue();
    return {};
}

void TXMLNode::SetChildText(const String &Name, const String &Value)
{
    for (size_t i = 0; i < ChildCount(); ++i)
        if (SameXMLName(Child(i)->GetNodeName(), Name)) return Child(i)->SetNodeValue(Value);
    // With no such child, a new element holding one text node is appended, even when Value is
    // empty.
    IXMLElementPtr e = AppendChildElement(Name);
    TXMLNode *en = ToNode(e.get());
    IXMLNodePtr t = en->FOwnerDocument ? IXMLNodePtr(en->FOwnerDocument->CreateTextNode(Value)) : IXMLNodePtr(new TXMLText(nullptr));
    if (!en->FOwnerDocument) t->SetNodeValue(Value);
    e->AppendChild(t);
}

IXMLElementPtr TXMLNode::AppendChildElement(const String &TagName)
{
    // Made through the document so a registered element class applies; without a document a plain
    // element is made.
    IXMLElementPtr e = FOwnerDocument ? FOwnerDocument->CreateElement(TagName) : IXMLElementPtr(new TXMLElement(nullptr, TagName));
    AppendChild(IXMLNodePtr(e.get()));
    return e;
}

IXMLNodePtr TXMLNode::ChildNode(const String &Name)
{
    for (size_t i = 0; i < ChildCount(); ++i)
        if (SameXMLName(Child(i)->GetNodeName(), Name)) return IXMLNodePtr(Child(i));
    // Finds the first child with the name, and appends a new element of that name when there is
    // none.
    return IXMLNodePtr(AppendChildElement(Name).get());
}

IXMLAttrPtr TXMLNode::Attribute(const String &Name, const String &Value)
{
    IXMLAttrPtr a = GetAttributeNode(Name);
    if (!a) {
        a = FOwnerDocument ? FOwnerDocument->CreateAttribute(Name) : IXMLAttrPtr(new TXMLAttr(nullptr, Name));
        // A new attribute is added straight to the vector, not through the map.
        Attrs().emplace_back(ToNode(a.get()));
    }
    // Empty Value leaves the attribute's value as it was, so this call cannot clear a value.
    if (!Value.empty()) a->SetNodeValue(Value);
    return a;
}

void TXMLNode::ClearOwnerDocument()
{
    // Detaches the whole subtree, attributes included, from the document's owned list, so the
    // document's destructor will not walk these nodes.
    if (FOwnerDocument && FOwnerDocument != this) FOwnerDocument->Disown(this);
    FOwnerDocument = nullptr;
    for (size_t i = 0; i < ChildCount(); ++i) Child(i)->ClearOwnerDocument();
    for (size_t i = 0; i < AttrCount(); ++i) Attrs()[i]->ClearOwnerDocument();
}

void TXMLNode::RegisterChildNode(const String &Name, TXMLNodeClass NodeClass)
{
    auto &ext = Ext();
    for (size_t i = 0; i < ext.NodeClasses.size(); ++i)
        if (ext.NodeClasses[i].first == Name) {
            // A null class removes the registration; any change marks the child list stale so the
            // next GetChildNodes rebuilds it.
            if (NodeClass) ext.NodeClasses[i].second = NodeClass;
            else ext.NodeClasses.erase(ext.NodeClasses.begin() + i);
            ext.ChildListStale = true;
            return;
        }
    if (NodeClass) ext.NodeClasses.emplace_back(Name, NodeClass);
    // Marked stale even when a null class removed nothing.
    ext.ChildListStale = true;
}

void TXMLNode::RegisterChildNodes(const std::vector<String> &Names, const std::vector<TXMLNodeClass> &Classes)
{
    // The vectors are parallel: Names[i] is registered with Classes[i].
    if (Names.size() != Classes.size()) throw EXMLException(L"Mismatched paramaters to RegisterChildNodes");
    for (size_t i = 0; i < Names.size(); ++i) RegisterChildNode(Names[i], Classes[i]);
}

IXMLNodePtr TXMLNode::CreateHostedNode(TXMLNodeClass NodeClass)
{
    if (!NodeClass) return nullptr;
    // The new node wraps this node, or what this node already wraps, and is recorded in this
    // node's HostedNodes; the two destructors clear these cross links. keep holds the new node's
    // reference and is returned.
    TXMLNode *n = NodeClass(FOwnerDocument == this ? static_cast<TXMLDocument *>(this) : FOwnerDocument);
    IXMLNodePtr keep(n);
    n->FWrappedNode = FWrappedNode ? FWrappedNode : IXMLNodePtr(this);
    n->Ext().Host = this;
    Ext().HostedNodes.push_back(n);
    return keep;
}

// ---- Character data ---------------------------------------------------------------------------

void TXMLCharacterData::SetData(const String &Text)
{
    // Same CDATA rule as SetNodeValue, but the text is stored without line-break normalisation.
    if (FNodeType == ntCData && Text.find(L"]]>") != String::npos) throw EXMLException(xeInvalidChar, 50);
    FNodeValue = Text;
}
String TXMLCharacterData::SubstringData(int, int) { throw EXMLAssertion(L"NYI - SubstringData"); }
void TXMLCharacterData::AppendData(const String &) { throw EXMLAssertion(L"NYI - AppendData"); }
void TXMLCharacterData::InsertData(int, const String &) { throw EXMLAssertion(L"NYI - InsertData"); }
void TXMLCharacterData::DeleteData(int, int) { throw EXMLAssertion(L"NYI - DeleteData"); }
void TXMLCharacterData::ReplaceData(int, int, const String &) { throw EXMLAssertion(L"NYI - ReplaceData"); }
XMLPtr<IXMLText> TXMLText::SplitText(int) { throw EXMLAssertion(L"NYI - SplitText"); }

// ---- Document ---------------------------------------------------------------------------------

TXMLDocument::TXMLDocument() : TXMLNode(nullptr, ntDocument, L"#document"), FParseError(new TXMLParseError)
{
    // The base constructor received no owner, so the document is not in its own owned list; it
    // names itself owner here.
    FOwnerDocument = this;
}

TXMLDocument::~TXMLDocument()
{
    {
        // The tree goes first: its nodes leave the owned list one by one while their neighbours
        // are still in the cache, and their pool blocks go back in one step. Only nodes held
        // from outside are left for the walk below.
        TXMLPoolBatch batch;
        for (auto &c : FChildItems)
            if (c->FParent == this) c->FParent = nullptr;
        FChildItems.clear();
    }
    // Nodes still held from outside outlive the document; clearing their owner and links stops
    // their destructors from calling Disown on it.
    for (TXMLNode *n = FOwnedFirst; n;) {
        TXMLNode *next = n->FNextOwned;
        n->FOwnerDocument = nullptr;
        n->FPrevOwned = n->FNextOwned = nullptr;
        n = next;
    }
    FOwnedFirst = nullptr;
}

void TXMLDocument::Own(TXMLNode *Node)
{
    // Nodes are pushed at the head of an intrusive doubly linked list, so Own and Disown each take
    // constant time.
    Node->FNextOwned = FOwnedFirst;
    if (FOwnedFirst) FOwnedFirst->FPrevOwned = Node;
    FOwnedFirst = Node;
}

void TXMLDocument::Disown(TXMLNode *Node)
{
    // A node with no previous link moves the head only when it is the head; the neighbours' links
    // are then joined around it.
    if (Node->FPrevOwned) Node->FPrevOwned->FNextOwned = Node->FNextOwned;
    else if (FOwnedFirst == Node) FOwnedFirst = Node->FNextOwned;
    if (Node->FNextOwned) Node->FNextOwned->FPrevOwned = Node->FPrevOwned;
    Node->FPrevOwned = Node->FNextOwned = nullptr;
}

IXMLNodeListPtr TXMLDocument::GetElementsByTagName(const String &Name)
{
    IXMLElementPtr root = GetDocumentElement();
    // With no root element the result is an empty list.
    if (!root) return IXMLNodeListPtr(new TXMLNodeList(this));
    return root->GetElementsByTagName(Name);
}

String TXMLDocument::GetText()
{
    IXMLElementPtr root = GetDocumentElement();
    return root ? root->GetText() : String();
}

IXMLElementPtr TXMLDocument::GetDocumentElement()
{
    // The first child that is an element; declarations, comments and processing instructions
    // before it are skipped.
    for (size_t i = 0; i < ChildCount(); ++i)
        if (auto *e = dynamic_cast<IXMLElement *>(Child(i))) return IXMLElementPtr(e);
    return nullptr;
}

void TXMLDocument::SetDocumentElement(const IXMLElementPtr &Element)
{
    IXMLElementPtr old = GetDocumentElement();
    // The current root is replaced in place; with none, the element is appended after any other
    // children.
    if (old) ReplaceChild(IXMLNodePtr(Element.get()), IXMLNodePtr(old.get()));
    else AppendChild(IXMLNodePtr(Element.get()));
}

TXMLElement *TXMLDocument::NewElement(String Name)
{
    // A registered element class is tried first and given the name; when its node is not a
    // TXMLElement it is deleted and a plain element made instead.
    if (FElementClass) {
        TXMLNode *n = FElementClass(this);
        n->SetName(std::move(Name));
        if (auto *e = dynamic_cast<TXMLElement *>(n)) return e;
        delete n;
    }
    return new TXMLElement(this, std::move(Name));
}

TXMLAttr *TXMLDocument::NewAttribute(String Name)
{
    // Same rule for attributes as for elements in NewElement.
    if (FAttrClass) {
        TXMLNode *n = FAttrClass(this);
        n->SetName(std::move(Name));
        if (auto *a = dynamic_cast<TXMLAttr *>(n)) return a;
        delete n;
    }
    return new TXMLAttr(this, std::move(Name));
}

TXMLText *TXMLDocument::NewText()
{
    if (FTextClass)
        if (auto *t = dynamic_cast<TXMLText *>(FTextClass(this))) return t;
    return new TXMLText(this);
}

IXMLAttrPtr TXMLDocument::CreateAttribute(const String &Name)
{
    return IXMLAttrPtr(NewAttribute(Name));
}

IXMLCDATASectionPtr TXMLDocument::CreateCDATASection(const String &Data)
{
    // Refused before any node is made.
    if (Data.find(L"]]>") != String::npos) throw EXMLException(xeInvalidChar, 50);
    IXMLCDATASectionPtr n(new TXMLCDATASection(this));
    n->SetNodeValue(Data);
    return n;
}

IXMLCommentPtr TXMLDocument::CreateComment(const String &Data)
{
    IXMLCommentPtr n(new TXMLComment(this));
    n->SetNodeValue(Data);
    return n;
}

IXMLDocumentTypePtr TXMLDocument::CreateDocType(const String &Data)
{
    IXMLDocumentTypePtr n(new TXMLDocumentType(this));
    n->SetNodeValue(Data);
    // The doctype is remembered by the document but not inserted into the tree.
    FDocType = n;
    return n;
}

IXMLDocumentFragmentPtr TXMLDocument::CreateDocumentFragment()
{
    return IXMLDocumentFragmentPtr(new TXMLDocumentFragment(this));
}

IXMLElementPtr TXMLDocument::CreateElement(const String &TagName)
{
    return IXMLElementPtr(NewElement(TagName));
}

IXMLNodePtr TXMLDocument::CreateEntityReference(const String &)
{
    throw EXMLAssertion(L"NYI - CreateEntityReference");
}

IXMLProcessingInstructionPtr TXMLDocument::CreateProcessingInstruction(const String &Target, const String &Data)
{
    return IXMLProcessingInstructionPtr(new TXMLProcessingInstruction(this, Target, Data));
}

IXMLTextPtr TXMLDocument::CreateTextNode(const String &Data)
{
    IXMLTextPtr n(NewText());
    n->SetNodeValue(Data);
    return n;
}

IXMLElementPtr TXMLDocument::BindRootElement(const String &TagName, TXMLNodeClass NodeClass)
{
    // Registers NodeClass for the tag name; a root is created only when the document has none, and
    // an existing root is returned whatever its name.
    RegisterChildNode(TagName, NodeClass);
    IXMLElementPtr root = GetDocumentElement();
    if (!root) {
        root = CreateElement(TagName);
        AppendChild(IXMLNodePtr(root.get()));
    }
    return root;
}

TXMLProcessingInstruction *TXMLDocument::Declaration()
{
    if (!ChildCount()) return nullptr;
    TXMLNode *first = Child(0);
    // The declaration is recognised only as the first child, a processing instruction named
    // exactly "xml".
    if (first->Type() != ntProcessingInstr || first->Name() != L"xml") return nullptr;
    return static_cast<TXMLProcessingInstruction *>(first);
}

String TXMLDocument::PseudoAttribute(const String &Name)
{
    TXMLProcessingInstruction *decl = Declaration();
    if (!decl) return {};
    String data = decl->GetData();
    // Plain text search: the first occurrence of Name, then the next quote of either kind and the
    // next quote after that. Example: in version="1.0" encoding="UTF-8", "encoding" gives UTF-8; a
    // missing name or quote gives empty text.
    size_t p = data.find(Name);
    if (p == String::npos) return {};
    size_t q = data.find_first_of(L"'\"", p + Name.size());
    if (q == String::npos) return {};
    size_t e = data.find_first_of(L"'\"", q + 1);
    if (e == String::npos) return {};
    return data.substr(q + 1, e - q - 1);
}

String TXMLDocument::GetVersion() { return PseudoAttribute(L"version"); }
String TXMLDocument::GetEncoding() { return PseudoAttribute(L"encoding"); }
String TXMLDocument::GetStandalone() { return PseudoAttribute(L"standalone"); }

void TXMLDocument::SetPseudoAttribute(int Which, const String &Value)
{
    TXMLProcessingInstruction *decl = Declaration();
    // Without a declaration the version starts as "1.0" and the others empty; with one, all three
    // are read back from it.
    String values[3] = {L"1.0", L"", L""};
    if (decl) {
        values[0] = GetVersion();
        values[1] = GetEncoding();
        values[2] = GetStandalone();
    }
    // Which is 0 for version, 1 for encoding and 2 for standalone, as the setters below pass.
    values[Which] = Value;
    static const wchar_t *const names[3] = {L"version", L"encoding", L"standalone"};
    String data;
    for (int i = 0; i < 3; ++i) {
        // Empty values are left out, so setting one to empty text drops it. Example: with no
        // declaration, SetEncoding("UTF-8") writes version="1.0" encoding="UTF-8".
        if (values[i].empty()) continue;
        if (!data.empty()) data += L' ';
        data += String(names[i]) + L"=\"" + values[i] + L"\"";
    }
    IXMLNodePtr pi(CreateProcessingInstruction(L"xml", data).get());
    // The new instruction replaces the old declaration, or else goes before the first child so
    // that it comes first.
    if (decl) ReplaceChild(pi, IXMLNodePtr(decl));
    else if (ChildCount()) InsertBefore(pi, IXMLNodePtr(Child(0)));
    else AppendChild(pi);
}

void TXMLDocument::SetVersion(const String &Value) { SetPseudoAttribute(0, Value); }
void TXMLDocument::SetEncoding(const String &Value) { SetPseudoAttribute(1, Value); }
void TXMLDocument::SetStandalone(const String &Value) { SetPseudoAttribute(2, Value); }

IXMLDocumentPtr NewXMLDocument()
{
    return IXMLDocumentPtr(new TXMLDocument());
}

IXMLDocumentPtr CreateXMLDocFromXML(const std::string &Bytes)
{
    IXMLDocumentPtr doc = NewXMLDocument();
    doc->LoadFromBytes(Bytes);
    return doc;
}

std::vector<IXMLNodePtr> ChildElements(const IXMLNodePtr &Node)
{
    std::vector<IXMLNodePtr> out;
    if (!Node) return out;
    // Reads through GetChildNodes, so registered node classes apply to the returned elements; a
    // null node gives an empty vector.
    IXMLNodeListPtr list = Node->GetChildNodes();
    const int n = list ? list->ItemCount() : 0;
    for (int i = 0; i < n; ++i) {
        IXMLNodePtr c = list->GetItem(i);
        // Text, comments and other non-element nodes are skipped.
        if (c && c->GetNodeType() == ntElement) out.push_back(c);
    }
    return out;
}

IXMLNodePtr ChildElement(const IXMLNodePtr &Node, const String &Name)
{
    // The first element child whose name matches ignoring case; null when none does.
    for (const IXMLNodePtr &c : ChildElements(Node))
        if (SameXMLName(c->GetNodeName(), Name)) return c;
    return nullptr;
}

} // namespace fsxml
