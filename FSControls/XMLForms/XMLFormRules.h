// Rules of the description format shared by the reader and the checker of embedded form data.
#pragma once
#include "FSxmldom.h"
#include "Filer.h"
#include <string>
#include <vector>

namespace xmlforms {

// The value kind a ValueType (or DataType) name selects, ignoring case; vaNull for "Null", an empty
// or an unknown name (no value).
TValueType ValueKindOf(const String &TypeName);

// Attributes that describe the element, never a property: ClassName, FilerFlags, ChildPos.
bool IsMetaAttribute(const String &Name);
// FilerFlags holds "inherited": the element changes a component an ancestor level made.
bool IsInheritedElement(fsxml::TXMLNode *Element);

// An element child that is one property: exactly one text or CDATA child and a ValueType that
// names a value kind.
bool IsValueElement(fsxml::TXMLNode *Element);

// Hexadecimal pairs to bytes: characters 1 to 32 are skipped between pairs; decoding ends at the
// first pair that is not two hexadecimal digits (the bytes so far are kept).
std::string HexToBinary(const String &Text);

// Writes the text of a custom-property element as one value of Kind (a list takes its items from
// the element's lines, or from its element children, each of the element's DataType kind).
// Conversion errors raise EConvertError.
void WriteValueText(TWriter &Writer, TValueType Kind, fsxml::TXMLNode *Element);

// Element children of Node in document order.
template <class F>
void ForEachElement(fsxml::TXMLNode *Node, F &&f)
{
    const size_t n = Node->ChildCount();
    for (size_t i = 0; i < n && i < Node->ChildCount(); ++i) {
        fsxml::TXMLNode *c = Node->Child(i);
        if (c->Type() == fsxml::ntElement) f(c);
    }
}
// The first element child named Name (ignoring case), or nullptr.
fsxml::TXMLNode *ChildElementNamed(fsxml::TXMLNode *Node, const String &Name);

// The description's form element when Document is an xform document (nullptr for an empty one);
// IsXForm tells whether it is one at all.
fsxml::TXMLNode *XFormElement(const IXMLDocumentPtr &Document, bool &IsXForm);

} // namespace xmlforms
