// Form descriptions as translators get them: a form's components with their typed property values,
// read from the XML form description embedded in the program, written as the XML of a language
// file's Forms part ("language mode": text values only, elements named after components) or of a
// full form listing ("form mode": every value, elements named after classes).
#pragma once
#include "FSxmldom.h"
#include "Filer.h"
#include <cstdint>
#include <string>
#include <vector>

struct TFormProperty;

// One item of a collection value; Index is written when HasIndex.
struct TFormCollectionItem {
    bool HasIndex = false;
    int64_t Index = 0;
    std::vector<TFormProperty> Properties;
};

// A property value with its stream value kind.
struct TFormValue {
    TValueType Kind = vaNull;
    int64_t Int = 0;                          // integer kinds
    double Float = 0;                         // float kinds (currency as its decimal value)
    String Text;                              // text kinds and identifiers
    std::string Bytes;                        // binary
    std::vector<String> Names;                // set members
    std::vector<TFormValue> Elements;         // list
    std::vector<TFormCollectionItem> Items;   // collection
};

struct TFormProperty {
    String Name;   // property name or dotted path ("Font.Name")
    TFormValue Value;
};

// Filer flags of a component, as bits.
constexpr unsigned ffInherited = 1;
constexpr unsigned ffChildPos = 2;
constexpr unsigned ffInline = 4;

struct TFormObject {
    unsigned Flags = 0;
    int ChildPos = 0;
    String ClassName;
    String Name;
    std::vector<TFormProperty> Properties;
    std::vector<TFormObject> Children;
};

// The text of a simple value: integers decimal; extended and double floats fixed with 18
// decimals; single, currency and date floats shortest with "s", "c" or "d"; text escaped; sets
// "[a, b]"; binary as hex digits, 32 bytes a line, each line after CR LF when there are 32 bytes or
// more. Any other kind raises EReadError "Error reading <object>.<property>: <kind number>".
String FormValueText(const TFormValue &Value, const String &ObjectName, const String &PropName);

// The object and its children as XML text, two blanks of indentation per level. Floats use "."
// whatever the locale says (the decimal separator is restored afterwards, also after an error).
String FormObjectToXML(const TFormObject &Root, bool LanguageMode);

// The form element of an XML form description (root "xform", the form the first element in it)
// read into an object tree. Value kinds come from the published properties of the classes the
// elements name (a property of an unknown class counts as text) and from ValueType attributes.
// Raises EReadError for a value its property's kind cannot hold.
TFormObject FormObjectFromDescription(const IXMLNodePtr &FormElement);
// The form element of a description document; nil when it is no xform document or holds no form.
IXMLNodePtr DescriptionFormElement(const IXMLDocumentPtr &Document);

// A description's bytes as the export's XML text, and as a document (nil when the bytes are no
// form description or the text does not parse).
String FormResourceToXMLText(const std::string &Bytes, bool LanguageMode);
IXMLDocumentPtr FormResourceToXMLDoc(const std::string &Bytes, bool LanguageMode);
// A new document parsed from UTF-16 text; nil when it does not parse.
IXMLDocumentPtr CreateXMLDocFromWideXML(const String &Text);
