// The XML document object model: counted node interfaces, the reader, the writer and the path subset.
//
//   IXMLDocumentPtr doc = CreateXMLDocFromFile(L"Skin.xml");      // nil when the file is missing
//   if (!doc || doc->GetParseError()->ErrorCode()) ...            // or: doc->Load(...) == false
//   IXMLNodePtr n = doc->SelectSingleNode(L"/Root/Item[@Name=\"x\"]");
//   String v = n ? n->GetAttribute(L"Value") : String();          // names compare ignoring case
//
// Interfaces are held by XMLPtr<I> (aliases IXMLNodePtr, IXMLDocumentPtr, ...); ptr.As<I>() or
// Supports(ptr, out) asks for another interface. Link the library fsxml.
#pragma once
#include "XMLIntf.h"
#include "XMLLookupTables.h"
#include "XMLTextStream.h"
#include "XMLPool.h"
#include <vector>

namespace fsxml {

struct IXMLNode;
struct IXMLNodeList;
struct IXMLNamedNodeMap;
struct IXMLDocument;
struct IXMLDocumentType;
struct IXMLParseError;
struct IXMLElement;
struct IXMLAttr;
struct IXMLText;
struct IXMLCDATASection;
struct IXMLComment;
struct IXMLProcessingInstruction;
struct IXMLDocumentFragment;
using IXMLNodePtr = XMLPtr<IXMLNode>;
using IXMLNodeListPtr = XMLPtr<IXMLNodeList>;
using IXMLNamedNodeMapPtr = XMLPtr<IXMLNamedNodeMap>;
using IXMLDocumentPtr = XMLPtr<IXMLDocument>;
using IXMLDocumentTypePtr = XMLPtr<IXMLDocumentType>;
using IXMLParseErrorPtr = XMLPtr<IXMLParseError>;
using IXMLElementPtr = XMLPtr<IXMLElement>;
using IXMLAttrPtr = XMLPtr<IXMLAttr>;
using IXMLTextPtr = XMLPtr<IXMLText>;
using IXMLCDATASectionPtr = XMLPtr<IXMLCDATASection>;
using IXMLCommentPtr = XMLPtr<IXMLComment>;
using IXMLProcessingInstructionPtr = XMLPtr<IXMLProcessingInstruction>;
using IXMLDocumentFragmentPtr = XMLPtr<IXMLDocumentFragment>;

class TXMLNode;
class TXMLDocument;
// A node class for registration and hosting: makes a node of a class derived from TXMLNode.
using TXMLNodeClass = TXMLNode *(*)(TXMLDocument *OwnerDocument);

enum TXMLNodeType : uint8_t {
    ntReserved = 0, ntElement = 1, ntAttribute = 2, ntText = 3, ntCData = 4, ntEntityRef = 5, ntEntity = 6,
    ntProcessingInstr = 7, ntComment = 8, ntDocument = 9, ntDocType = 10, ntDocFragment = 11, ntNotation = 12
};
// Names of the model compare ignoring case.
bool SameXMLName(const String &a, const String &b);
// "ELEMENT", "ATTRIBUTE", ... for types 1 to 12; empty otherwise.
String XMLNodeTypeName(int NodeType);

struct IXMLNodeListEnumerator : public virtual IXMLUnknown {
    virtual bool MoveNext() = 0;
    virtual IXMLNodePtr GetCurrent() = 0;
};

struct IXMLCustomList : public virtual IXMLUnknown {
    virtual int ItemCount() = 0;
    virtual IXMLNodePtr GetItem(int Index) = 0;           // EListError outside the range
    virtual IXMLNodePtr GetItemByName(const String &Name) = 0;  // EXMLException when absent
    virtual int Add(const IXMLNodePtr &Node) = 0;
    virtual int IndexOf(const IXMLNodePtr &Node) = 0;
    virtual void Insert(int Index, const IXMLNodePtr &Node) = 0;
    virtual int Remove(const IXMLNodePtr &Node) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;
    virtual IXMLNodePtr NodeByName(const String &Name) = 0;
    virtual int IndexByName(const String &Name) = 0;
    virtual int RemoveByName(const String &Name) = 0;
    virtual XMLPtr<IXMLNodeListEnumerator> GetEnumerator() = 0;
};

struct IXMLNodeList : public virtual IXMLCustomList {
    virtual int AddNode(const IXMLNodePtr &Node, IXMLNodePtr &Added) = 0;
    virtual void Reset() = 0;
    virtual IXMLNodePtr NextNode() = 0;
};

struct IXMLNamedNodeMap : public virtual IXMLCustomList {
    virtual IXMLNodePtr GetNamedItem(const String &Name) = 0;
    virtual IXMLNodePtr SetNamedItem(const IXMLNodePtr &Node) = 0;
    virtual IXMLNodePtr RemoveNamedItem(const String &Name) = 0;
};

struct IXMLNode : public virtual IXMLUnknown {
    virtual IXMLNamedNodeMapPtr GetAttributes() = 0;
    virtual IXMLNodeListPtr GetChildNodes() = 0;
    virtual IXMLNodePtr GetFirstChild() = 0;
    virtual IXMLNodePtr GetLastChild() = 0;
    virtual IXMLNodePtr GetNextSibling() = 0;
    virtual String GetNodeName() = 0;
    virtual TXMLNodeType GetNodeType() = 0;
    virtual String GetNodeValue() = 0;
    virtual IXMLDocumentPtr GetOwnerDocument() = 0;
    virtual IXMLNodePtr GetParentNode() = 0;
    virtual IXMLNodePtr GetPreviousSibling() = 0;
    virtual void SetNodeValue(const String &Value) = 0;
    virtual void SetParentNode(IXMLNode *Node) = 0;
    virtual IXMLNodePtr InsertBefore(const IXMLNodePtr &NewChild, const IXMLNodePtr &RefChild) = 0;
    virtual IXMLNodePtr ReplaceChild(const IXMLNodePtr &NewChild, const IXMLNodePtr &OldChild) = 0;
    virtual IXMLNodePtr RemoveChild(const IXMLNodePtr &OldChild) = 0;
    virtual IXMLNodePtr AppendChild(const IXMLNodePtr &NewChild) = 0;
    virtual bool HasChildNodes() = 0;
    virtual bool IsTextElement() = 0;
    virtual IXMLNodePtr CloneNode(bool Deep) = 0;
    virtual IXMLNodePtr CloneNode(const IXMLDocumentPtr &Document, bool Deep) = 0;
    virtual String GetAttribute(const String &Name) = 0;
    virtual void SetAttribute(const String &Name, const String &Value) = 0;
    virtual void RemoveAttribute(const String &Name) = 0;
    virtual IXMLAttrPtr GetAttributeNode(const String &Name) = 0;
    virtual IXMLAttrPtr SetAttributeNode(const IXMLAttrPtr &Attr) = 0;
    virtual IXMLAttrPtr RemoveAttributeNode(const IXMLAttrPtr &Attr) = 0;
    virtual IXMLNodeListPtr GetElementsByTagName(const String &Name) = 0;
    virtual String GetText() = 0;
    virtual void SetText(const String &Text) = 0;
    virtual String MarkupText() = 0;
    virtual void WriteMarkup(const IXMLTextStreamPtr &Stream) = 0;
    virtual bool IsEmpty() = 0;
    virtual IXMLNodePtr GetWrappedNode() = 0;
    virtual IXMLNodePtr SelectSingleNode(const String &Path) = 0;
    virtual IXMLNodeListPtr SelectNodes(const String &Path) = 0;
    virtual String ChildText(const String &Name) = 0;
    virtual void SetChildText(const String &Name, const String &Value) = 0;
    virtual IXMLElementPtr AppendChildElement(const String &TagName) = 0;
    virtual IXMLNodePtr ChildNode(const String &Name) = 0;
    virtual IXMLAttrPtr Attribute(const String &Name, const String &Value = String()) = 0;
};

struct IXMLNodeLinks : public virtual IXMLNode {
    virtual void ClearOwnerDocument() = 0;
    virtual void ClearParent() = 0;
    // Records (or, with a nil class, removes) the class of child elements named Name.
    virtual void RegisterChildNode(const String &Name, TXMLNodeClass NodeClass) = 0;
    virtual void RegisterChildNodes(const std::vector<String> &Names, const std::vector<TXMLNodeClass> &Classes) = 0;
    // A node of NodeClass sharing this node's content.
    virtual IXMLNodePtr CreateHostedNode(TXMLNodeClass NodeClass) = 0;
    virtual void SetTag(intptr_t Value) = 0;
};

struct IXMLElement : public virtual IXMLNode {
    virtual void SetTagName(const String &Name) = 0;
};

struct IXMLAttr : public virtual IXMLNode {
    virtual String GetName() = 0;
    virtual bool GetSpecified() = 0;
    virtual String GetValue() = 0;
    virtual void SetValue(const String &Value) = 0;
};

struct IXMLProcessingInstruction : public virtual IXMLNode {
    virtual String GetData() = 0;
    virtual String GetTarget() = 0;
};

struct IXMLCharacterData : public virtual IXMLNode {
    virtual String GetData() = 0;
    virtual int GetLength() = 0;
    virtual void SetData(const String &Text) = 0;
    virtual String SubstringData(int Offset, int Count) = 0;
    virtual void AppendData(const String &Text) = 0;
    virtual void InsertData(int Offset, const String &Text) = 0;
    virtual void DeleteData(int Offset, int Count) = 0;
    virtual void ReplaceData(int Offset, int Count, const String &Text) = 0;
};

struct IXMLText : public virtual IXMLCharacterData {
    virtual XMLPtr<IXMLText> SplitText(int Offset) = 0;
};
struct IXMLCDATASection : public virtual IXMLText {};
struct IXMLDocumentType : public virtual IXMLText {};
struct IXMLComment : public virtual IXMLCharacterData {};
struct IXMLDocumentFragment : public virtual IXMLNode {};

struct IXMLParseError : public virtual IXMLUnknown {
    virtual int ErrorCode() = 0;
    virtual int FilePos() = 0;
    virtual int Line() = 0;
    virtual int LinePos() = 0;
    virtual String Reason() = 0;
    virtual String SrcText() = 0;
    virtual String URL() = 0;
};

struct IXMLDocument : public virtual IXMLNode {
    virtual IXMLDocumentTypePtr GetDocType() = 0;
    virtual IXMLElementPtr GetDocumentElement() = 0;
    virtual void SetDocumentElement(const IXMLElementPtr &Element) = 0;
    virtual bool GetPreserveWhiteSpace() = 0;
    virtual void SetPreserveWhiteSpace(bool Value) = 0;
    virtual IXMLAttrPtr CreateAttribute(const String &Name) = 0;
    virtual IXMLCDATASectionPtr CreateCDATASection(const String &Data) = 0;
    virtual IXMLCommentPtr CreateComment(const String &Data) = 0;
    virtual IXMLDocumentTypePtr CreateDocType(const String &Data) = 0;
    virtual IXMLDocumentFragmentPtr CreateDocumentFragment() = 0;
    virtual IXMLElementPtr CreateElement(const String &TagName) = 0;
    virtual IXMLNodePtr CreateEntityReference(const String &Name) = 0;
    virtual IXMLProcessingInstructionPtr CreateProcessingInstruction(const String &Target, const String &Data) = 0;
    virtual IXMLTextPtr CreateTextNode(const String &Data) = 0;
    // Reader: true on success; false with GetParseError filled after malformed input.
    virtual bool Load(const String &FileName) = 0;
    virtual bool LoadFromBytes(const std::string &Bytes) = 0;
    virtual bool LoadFromStream(TStream *Stream) = 0;
    virtual bool LoadXML(const String &XML) = 0;
    // Writer: the declared encoding, when it names a known alias, wins over CodePage.
    virtual void Save(const String &FileName, TXMLOutputFormat OutputFormat = ofNone, unsigned CodePage = 65001) = 0;
    virtual void SaveToStream(TStream *Stream, TXMLOutputFormat OutputFormat = ofNone, unsigned CodePage = 65001) = 0;
    virtual std::string SaveToBytes(TXMLOutputFormat OutputFormat = ofNone, unsigned CodePage = 65001) = 0;
    virtual IXMLElementPtr BindRootElement(const String &TagName, TXMLNodeClass NodeClass) = 0;
    virtual IXMLParseErrorPtr GetParseError() = 0;
    virtual String GetVersion() = 0;
    virtual String GetEncoding() = 0;
    virtual String GetStandalone() = 0;
    virtual void SetVersion(const String &Value) = 0;
    virtual void SetEncoding(const String &Value) = 0;
    virtual void SetStandalone(const String &Value) = 0;
};

// A new empty document.
IXMLDocumentPtr NewXMLDocument();
// A document loaded from Bytes (UTF-8 unless a byte-order mark or the declaration says otherwise);
// returned even when loading failed, with its parse error filled.
IXMLDocumentPtr CreateXMLDocFromXML(const std::string &Bytes);
// Nil when the file does not exist; otherwise a document on which Load was called.
IXMLDocumentPtr CreateXMLDocFromFile(const String &FileName);

// Most deeply nested elements the reader accepts.
constexpr int XMLMaxDepth = 1000;

#include "XMLNodes.h"

// The element children of Node in document order (comments, text and other kinds skipped);
// empty for a nil node.
std::vector<IXMLNodePtr> ChildElements(const IXMLNodePtr &Node);
// The first element child whose name matches ignoring case; nil when there is none.
IXMLNodePtr ChildElement(const IXMLNodePtr &Node, const String &Name);

} // namespace fsxml

// The model's names without qualification. IXMLDocument and IXMLElement also name old COM
// interfaces of the platform headers: where those are visible, write fsxml::IXMLDocument or use
// the pointer aliases (IXMLDocumentPtr, IXMLElementPtr).
using namespace fsxml;
