// Classes behind the XML interfaces (included by FSxmldom.h).
#pragma once

class TXMLNode;
class TXMLDocument;

using TXMLNodeVector = std::vector<XMLPtr<TXMLNode>, TXMLPoolAllocator<XMLPtr<TXMLNode>>>;

// Either owns its items in FOwnItems or, as a view, works on a node's vector through FItems; the
// reference is bound once at construction and never reseated, so a view always reflects the node's
// current items.
class TXMLCustomList : public TXMLInterfacedObject, public virtual IXMLCustomList {
public:
    // A list with items of its own.
    explicit TXMLCustomList(TXMLNode *Owner) : FItems(FOwnItems), FOwner(Owner) {}
    // A view of a node's children or attributes; it lives and counts with that node.
    TXMLCustomList(TXMLNode *Owner, TXMLNodeVector &Items) : FItems(Items), FOwner(Owner), FView(true) {}
    long AddRef() override;
    long Release() override;
    int ItemCount() override { return static_cast<int>(FItems.size()); }
    IXMLNodePtr GetItem(int Index) override;
    IXMLNodePtr GetItemByName(const String &Name) override;
    int Add(const IXMLNodePtr &Node) override;
    int IndexOf(const IXMLNodePtr &Node) override;
    void Insert(int Index, const IXMLNodePtr &Node) override;
    int Remove(const IXMLNodePtr &Node) override;
    void Delete(int Index) override;
    void Clear() override;
    IXMLNodePtr NodeByName(const String &Name) override;
    int IndexByName(const String &Name) override;
    int RemoveByName(const String &Name) override;
    XMLPtr<IXMLNodeListEnumerator> GetEnumerator() override;

    void Detach(size_t Index);

    // The storage FItems refers to for a list made with the one-argument constructor.
    TXMLNodeVector FOwnItems;
    // ItemCount and the other list operations read the items through this reference.
    TXMLNodeVector &FItems;
    // Raw pointer; the list holds no count on its owner.
    TXMLNode *FOwner;
    // True only for lists made by the two-argument constructor.
    bool FView = false;
};

// Adds a cursor to the list so callers can walk it with Reset and NextNode.
class TXMLNodeList : public TXMLCustomList, public virtual IXMLNodeList {
public:
    using TXMLCustomList::TXMLCustomList;
    int AddNode(const IXMLNodePtr &Node, IXMLNodePtr &Added) override;
    void Reset() override { FCursor = 0; }
    IXMLNodePtr NextNode() override;

private:
    // Reset puts this back to 0 so iteration restarts at the first item.
    int FCursor = 0;
};

class TXMLNamedNodeMap : public TXMLCustomList, public virtual IXMLNamedNodeMap {
public:
    using TXMLCustomList::TXMLCustomList;
    // Same lookup as NodeByName; the map adds no name index of its own.
    IXMLNodePtr GetNamedItem(const String &Name) override { return NodeByName(Name); }
    IXMLNodePtr SetNamedItem(const IXMLNodePtr &Node) override;
    IXMLNodePtr RemoveNamedItem(const String &Name) override;
};

// A plain record of one parse failure, read through the IXMLParseError accessors.
class TXMLParseError : public TXMLInterfacedObject, public virtual IXMLParseError {
public:
    int ErrorCode() override { return FErrorCode; }
    int FilePos() override { return FFilePos; }
    int Line() override { return FLine; }
    int LinePos() override { return FLinePos; }
    String Reason() override { return FReason; }
    String SrcText() override { return FSrcText; }
    String URL() override { return FURL; }
    // Restores every field to its initial value so one error object can serve successive loads.
    void Reset()
    {
        FErrorCode = FFilePos = FLine = FLinePos = 0;
        FReason.clear(); FSrcText.clear(); FURL.clear();
    }

    int FErrorCode = 0, FFilePos = 0, FLine = 0, FLinePos = 0;
    String FReason, FSrcText, FURL;
};

// Parts of a node that few nodes need, made on first use.
struct TXMLNodeExt {
    // Owned here through unique_ptr, so these views last as long as the node's extension.
    std::unique_ptr<TXMLNodeList> ChildView;
    std::unique_ptr<TXMLNamedNodeMap> AttrView;
    // Pairs of the same shape that RegisterChildNode takes: a child name and its node class.
    std::vector<std::pair<String, TXMLNodeClass>> NodeClasses;
    // Raw pointer; no count is held on the host.
    TXMLNode *Host = nullptr;
    intptr_t Tag = 0;
    // Raw pointers; this vector keeps none of these nodes alive.
    std::vector<TXMLNode *> HostedNodes;
    bool ChildListStale = false;
    bool ChildListBuilt = false;
};

// Base of every concrete node. Children and attributes are held by counted XMLPtr in
// pool-allocated vectors, while the parent and owner document are raw back-pointers, so a tree
// keeps its children alive and not the reverse. Rarely needed data sits in FExt to keep ordinary
// nodes small.
class TXMLNode : public TXMLInterfacedObject, public virtual IXMLNodeLinks {
public:
    // Name defaults to an empty String; the subclasses below pass their fixed names such as
    // "#text".
    TXMLNode(TXMLDocument *Owner, TXMLNodeType Type, String Name = String());
    ~TXMLNode() override;
    // Every node, of whatever subclass, comes from the pool.
    static void *operator new(size_t Size) { return XMLPoolAlloc(Size); }
    // The destructor is virtual, so Size here is the size of the most-derived class, the same size
    // operator new was asked for.
    static void operator delete(void *Block, size_t Size) { XMLPoolFree(Block, Size); }

    // IXMLNode
    IXMLNamedNodeMapPtr GetAttributes() override;
    IXMLNodeListPtr GetChildNodes() override;
    IXMLNodePtr GetFirstChild() override;
    IXMLNodePtr GetLastChild() override;
    IXMLNodePtr GetNextSibling() override;
    String GetNodeName() override;
    TXMLNodeType GetNodeType() override;
    String GetNodeValue() override;
    IXMLDocumentPtr GetOwnerDocument() override;
    IXMLNodePtr GetParentNode() override;
    IXMLNodePtr GetPreviousSibling() override;
    void SetNodeValue(const String &Value) override;
    void SetParentNode(IXMLNode *Node) override;
    IXMLNodePtr InsertBefore(const IXMLNodePtr &NewChild, const IXMLNodePtr &RefChild) override;
    IXMLNodePtr ReplaceChild(const IXMLNodePtr &NewChild, const IXMLNodePtr &OldChild) override;
    IXMLNodePtr RemoveChild(const IXMLNodePtr &OldChild) override;
    IXMLNodePtr AppendChild(const IXMLNodePtr &NewChild) override;
    bool HasChildNodes() override { return ChildCount() > 0; }
    bool IsTextElement() override;
    IXMLNodePtr CloneNode(bool Deep) override;
    IXMLNodePtr CloneNode(const IXMLDocumentPtr &Document, bool Deep) override;
    String GetAttribute(const String &Name) override;
    void SetAttribute(const String &Name, const String &Value) override;
    void RemoveAttribute(const String &Name) override;
    IXMLAttrPtr GetAttributeNode(const String &Name) override;
    IXMLAttrPtr SetAttributeNode(const IXMLAttrPtr &Attr) override;
    IXMLAttrPtr RemoveAttributeNode(const IXMLAttrPtr &Attr) override;
    IXMLNodeListPtr GetElementsByTagName(const String &Name) override;
    String GetText() override;
    void SetText(const String &Text) override;
    String MarkupText() override;
    void WriteMarkup(const IXMLTextStreamPtr &Stream) override;
    bool IsEmpty() override;
    IXMLNodePtr GetWrappedNode() override { return FWrappedNode; }
    IXMLNodePtr SelectSingleNode(const String &Path) override;
    IXMLNodeListPtr SelectNodes(const String &Path) override;
    String ChildText(const String &Name) override;
    void SetChildText(const String &Name, const String &Value) override;
    IXMLElementPtr AppendChildElement(const String &TagName) override;
    IXMLNodePtr ChildNode(const String &Name) override;
    IXMLAttrPtr Attribute(const String &Name, const String &Value = String()) override;

    // IXMLNodeLinks
    void ClearOwnerDocument() override;
    // Only clears the back-pointer; the former parent's child vector is not touched.
    void ClearParent() override { FParent = nullptr; }
    void RegisterChildNode(const String &Name, TXMLNodeClass NodeClass) override;
    void RegisterChildNodes(const std::vector<String> &Names, const std::vector<TXMLNodeClass> &Classes) override;
    IXMLNodePtr CreateHostedNode(TXMLNodeClass NodeClass) override;
    // Goes through Ext(), so any call, even SetTag(0), creates the extension.
    void SetTag(intptr_t Value) override { Ext().Tag = Value; }

    // Writes this node's markup (writer).
    virtual void Write(TXMLTextStream &S);
    // Reads this node's syntax (reader); Parent is the node it was appended to.
    virtual void ReadMarkup(TXMLNode *Parent, TXMLTextStream &S) { (void)Parent; (void)S; }

    // Internal access without counting.
    size_t ChildCount() const { return FChildItems.size(); }
    // No bounds check and no count taken; i must be below ChildCount().
    TXMLNode *Child(size_t i) const { return FChildItems[i].get(); }
    // Edits through this reference change FChildItems directly; nothing here updates the items'
    // FParent.
    TXMLNodeVector &Children() { return FChildItems; }
    // The attributes (of the wrapped node for a wrapping node).
    TXMLNodeVector &Attrs();
    // Counts through Attrs(), so a wrapping node reports the wrapped node's attribute count.
    size_t AttrCount() { return Attrs().size(); }
    TXMLNamedNodeMap &AttrMap();
    // Appends without the checks of AppendChild (the reader's own nodes).
    void AddChildFast(TXMLNode *Child);
    void RemoveLastChildFast();
    TXMLDocument *OwnerDoc() const { return FOwnerDocument; }
    TXMLNodeType Type() const { return FNodeType; }
    const String &Name() const { return FNodeName; }
    // Takes Name by value and moves it in, so callers can pass a temporary without a second copy.
    void SetName(String Name) { FNodeName = std::move(Name); }
    const String &StoredValue() const { return FNodeValue; }
    void StoreValue(String Value) { FNodeValue = std::move(Value); }
    TXMLNode *Parent() const { return FParent; }

    // Writes the children between IncreaseIndent and DecreaseIndent.
    void WriteChildren(TXMLTextStream &S);

protected:
    void CheckInsert(const IXMLNodePtr &NewChild);
    TXMLNode *Wrapped() const;

    TXMLNodeExt &Ext();
    static int IndexIn(const TXMLNodeVector &Items, const TXMLNode *Node);

    // A counted reference, returned as is by GetWrappedNode.
    IXMLNodePtr FWrappedNode;
    // Raw pointer; a node keeps no count on its document.
    TXMLDocument *FOwnerDocument;
    TXMLNodeType FNodeType;
    TXMLNodeVector FAttrItems;
    TXMLNodeVector FChildItems;
    // Raw, not counted, so a parent is not kept alive by its children.
    TXMLNode *FParent = nullptr;
    String FNodeName;
    String FNodeValue;
    // Stays null until the first Ext() call.
    std::unique_ptr<TXMLNodeExt> FExt;

private:
    // Lets the document link and unlink nodes through the private owned-list pointers.
    friend class TXMLDocument;
    // Links of the owner document's list of the nodes it made.
    TXMLNode *FPrevOwned = nullptr, *FNextOwned = nullptr;
};

// The class behind a node interface; EXMLException for nodes of other origin, nullptr for nil.
TXMLNode *ToNode(IXMLNode *Node);
// Lets counted pointers be passed directly; a nil pointer becomes nullptr.
inline TXMLNode *ToNode(const IXMLNodePtr &Node) { return ToNode(Node.get()); }

class TXMLElement : public TXMLNode, public virtual IXMLElement {
public:
    TXMLElement(TXMLDocument *Owner, String Name) : TXMLNode(Owner, ntElement, std::move(Name)) {}
    // Assigns the name directly, with no name-character checks in this class.
    void SetTagName(const String &Name) override { FNodeName = Name; }
    void Write(TXMLTextStream &S) override;
    void ReadMarkup(TXMLNode *Parent, TXMLTextStream &S) override;
};

class TXMLAttr : public TXMLNode, public virtual IXMLAttr {
public:
    TXMLAttr(TXMLDocument *Owner, String Name) : TXMLNode(Owner, ntAttribute, std::move(Name)) {}
    String GetName() override { return GetNodeName(); }
    // Starts true; GetSpecified reports this field.
    bool GetSpecified() override { return FSpecified; }
    String GetValue() override { return GetNodeValue(); }
    void SetValue(const String &Value) override { SetNodeValue(Value); }
    void Write(TXMLTextStream &S) override;
    void ReadMarkup(TXMLNode *Parent, TXMLTextStream &S) override;

private:
    bool FSpecified = true;
};

// The node name holds the target and FData holds the data.
class TXMLProcessingInstruction : public TXMLNode, public virtual IXMLProcessingInstruction {
public:
    TXMLProcessingInstruction(TXMLDocument *Owner, String Target, String Data)
        : TXMLNode(Owner, ntProcessingInstr, std::move(Target)), FData(std::move(Data)) {}
    String GetData() override { return FData; }
    String GetTarget() override { return GetNodeName(); }
    // Together with SetNodeValue this redirects the node value to FData, so FNodeValue is bypassed
    // for processing instructions.
    String GetNodeValue() override { return FData; }
    void SetNodeValue(const String &Value) override { FData = Value; }
    void Write(TXMLTextStream &S) override;
    void ReadMarkup(TXMLNode *Parent, TXMLTextStream &S) override;

private:
    String FData;
};

class TXMLCharacterData : public TXMLNode, public virtual IXMLCharacterData {
public:
    using TXMLNode::TXMLNode;
    String GetData() override { return GetNodeValue(); }
    // Counts wchar_t units of the value, so a character outside the 16-bit range counts as two.
    int GetLength() override { return static_cast<int>(GetNodeValue().size()); }
    void SetData(const String &Text) override;
    String SubstringData(int, int) override;
    void AppendData(const String &) override;
    void InsertData(int, const String &) override;
    void DeleteData(int, int) override;
    void ReplaceData(int, int, const String &) override;
};

class TXMLText : public TXMLCharacterData, public virtual IXMLText {
public:
    // Type and Name default to a plain text node; CDATA sections and document types reuse this
    // constructor with their own type and name.
    TXMLText(TXMLDocument *Owner, TXMLNodeType Type = ntText, String Name = L"#text")
        : TXMLCharacterData(Owner, Type, std::move(Name)) {}
    XMLPtr<IXMLText> SplitText(int) override;
    void Write(TXMLTextStream &S) override;
    void ReadMarkup(TXMLNode *Parent, TXMLTextStream &S) override;
};

class TXMLCDATASection : public TXMLText, public virtual IXMLCDATASection {
public:
    explicit TXMLCDATASection(TXMLDocument *Owner) : TXMLText(Owner, ntCData, L"#cdata-section") {}
    void Write(TXMLTextStream &S) override;
    void ReadMarkup(TXMLNode *Parent, TXMLTextStream &S) override;
};

// Stored as a text-derived node with type ntDocType and name "#doctype".
class TXMLDocumentType : public TXMLText, public virtual IXMLDocumentType {
public:
    explicit TXMLDocumentType(TXMLDocument *Owner) : TXMLText(Owner, ntDocType, L"#doctype") {}
    void Write(TXMLTextStream &S) override;
    void ReadMarkup(TXMLNode *Parent, TXMLTextStream &S) override;
};

class TXMLComment : public TXMLCharacterData, public virtual IXMLComment {
public:
    explicit TXMLComment(TXMLDocument *Owner) : TXMLCharacterData(Owner, ntComment, L"#comment") {}
    void Write(TXMLTextStream &S) override;
    void ReadMarkup(TXMLNode *Parent, TXMLTextStream &S) override;
};

class TXMLDocumentFragment : public TXMLNode, public virtual IXMLDocumentFragment {
public:
    explicit TXMLDocumentFragment(TXMLDocument *Owner) : TXMLNode(Owner, ntDocFragment, L"#document-fragment") {}
    // Writes only its children; a fragment has no markup of its own.
    void Write(TXMLTextStream &S) override { WriteChildren(S); }
};

// The document is itself a node. Every node it makes is linked into an intrusive list starting at
// FOwnedFirst through Own and Disown, so the document can reach those nodes without holding counts
// on them.
class TXMLDocument : public TXMLNode, public virtual IXMLDocument {
public:
    TXMLDocument();
    ~TXMLDocument() override;

    // A document has no owner document.
    IXMLDocumentPtr GetOwnerDocument() override { return nullptr; }
    String GetNodeValue() override { return FNodeValue; }
    IXMLNodeListPtr GetElementsByTagName(const String &Name) override;
    String GetText() override;

    IXMLDocumentTypePtr GetDocType() override { return FDocType; }
    IXMLElementPtr GetDocumentElement() override;
    void SetDocumentElement(const IXMLElementPtr &Element) override;
    bool GetPreserveWhiteSpace() override { return FPreserveWhiteSpace; }
    void SetPreserveWhiteSpace(bool Value) override { FPreserveWhiteSpace = Value; }
    IXMLAttrPtr CreateAttribute(const String &Name) override;
    IXMLCDATASectionPtr CreateCDATASection(const String &Data) override;
    IXMLCommentPtr CreateComment(const String &Data) override;
    IXMLDocumentTypePtr CreateDocType(const String &Data) override;
    IXMLDocumentFragmentPtr CreateDocumentFragment() override;
    IXMLElementPtr CreateElement(const String &TagName) override;
    IXMLNodePtr CreateEntityReference(const String &Name) override;
    IXMLProcessingInstructionPtr CreateProcessingInstruction(const String &Target, const String &Data) override;
    IXMLTextPtr CreateTextNode(const String &Data) override;
    bool Load(const String &FileName) override;
    bool LoadFromBytes(const std::string &Bytes) override;
    bool LoadFromStream(TStream *Stream) override;
    bool LoadXML(const String &XML) override;
    // The default 65001 is the code page the alias table lists as "utf-8".
    void Save(const String &FileName, TXMLOutputFormat OutputFormat = ofNone, unsigned CodePage = 65001) override;
    void SaveToStream(TStream *Stream, TXMLOutputFormat OutputFormat = ofNone, unsigned CodePage = 65001) override;
    std::string SaveToBytes(TXMLOutputFormat OutputFormat = ofNone, unsigned CodePage = 65001) override;
    IXMLElementPtr BindRootElement(const String &TagName, TXMLNodeClass NodeClass) override;
    IXMLParseErrorPtr GetParseError() override { return FParseError; }
    String GetVersion() override;
    String GetEncoding() override;
    String GetStandalone() override;
    void SetVersion(const String &Value) override;
    void SetEncoding(const String &Value) override;
    void SetStandalone(const String &Value) override;

    void Write(TXMLTextStream &S) override;
    // Writes the document to a sink in the code page its declaration names (else CodePage).
    void SaveToSink(TXMLByteSink &Sink, TXMLOutputFormat OutputFormat, unsigned CodePage);
    // Parses Bytes; the parse error is reset first.
    bool LoadFromBuffer(std::string Bytes, int64_t BasePos);
    // The node reader: reads nodes into Parent up to Parent's end tag or the end of the input.
    void ReadNodes(TXMLNode *Parent, TXMLTextStream &S);

    // Factory operations without counting, for the reader.
    TXMLElement *NewElement(String Name);
    // Returns raw pointers with no count taken, for the reader to place into the tree.
    TXMLAttr *NewAttribute(String Name);
    TXMLText *NewText();

    bool PreserveWhiteSpace() const { return FPreserveWhiteSpace; }
    // Takes the pointer by value and moves it in, so passing a temporary costs no extra AddRef and
    // Release.
    void SetDocTypeNode(IXMLDocumentTypePtr Node) { FDocType = std::move(Node); }
    String FURL;
    int FDepth = 0;   // element nesting while reading

    // Node classes used by the factory operations.
    TXMLNodeClass FAttrClass = nullptr, FCDATAClass = nullptr, FCommentClass = nullptr, FDocTypeClass = nullptr,
                  FElementClass = nullptr, FPIClass = nullptr, FTextClass = nullptr;

private:
    // Lets nodes call the private Own and Disown.
    friend class TXMLNode;
    void Own(TXMLNode *Node);
    void Disown(TXMLNode *Node);
    TXMLProcessingInstruction *Declaration();
    String PseudoAttribute(const String &Name);
    void SetPseudoAttribute(int Which, const String &Value);

    IXMLDocumentTypePtr FDocType;
    // Kept as the concrete type so the document can reach Reset and the fields; GetParseError
    // converts it to the interface through XMLPtr's converting constructor.
    XMLPtr<TXMLParseError> FParseError;
    // Starts true, so whitespace is kept unless a caller turns this off.
    bool FPreserveWhiteSpace = true;
    // Head of the owned-node list; null while the document owns no nodes.
    TXMLNode *FOwnedFirst = nullptr;
};
