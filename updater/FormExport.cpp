/*
 * Converts form descriptions between an XML tree and TFormObject records, and writes those records
 * back as XML text. DescriptionFormElement finds the form element, the first child of an "xform"
 * root. TDescriptionReader then walks the elements, typing each attribute by the kind of the
 * published property it names, and typing each child element by its ClassName or ValueType
 * attribute. WriteObject writes one element per object, with simple values as attributes and lists
 * and collections as child elements, all through FormValueText. Both directions run under
 * TDotDecimalSeparator, so floats are read and written with '.'.
 */
#include "FormExport.h"
#include "Components.h"
#include "Rtti.h"
#include "XMLFormRules.h"
#include "XMLLookupTables.h"
#include <charconv>
#include <cmath>

namespace {

// "." as the decimal separator while a form is converted; the caller's comes back in any case.
class TDotDecimalSeparator {
public:
    // Saves the separator and sets '.'; the destructor puts the saved one back, also when an
    // exception leaves the scope.
    TDotDecimalSeparator() : FSaved(FormatSettings.DecimalSeparator) { FormatSettings.DecimalSeparator = L'.'; }
    ~TDotDecimalSeparator() { FormatSettings.DecimalSeparator = FSaved; }
    TDotDecimalSeparator(const TDotDecimalSeparator &) = delete;
    TDotDecimalSeparator &operator=(const TDotDecimalSeparator &) = delete;

private:
    wchar_t FSaved;
};

[[noreturn]] void ReadError(const String &ObjectName, const String &PropName, const String &Message)
{
    // For example, "Error reading Button1.Caption: <message>".
    throw EReadError(Format(L"Error reading %s%s%s: %s", {ObjectName, L".", PropName, Message}));
}

bool IsTextKind(TValueType k) { return k == vaString || k == vaLString || k == vaWString || k == vaUTF8String; }

String WithDecimalSeparator(const std::string &s)
{
    String out;
    // to_chars always writes '.', which is replaced here by the current separator, itself '.'
    // during a conversion.
    for (char c : s) out += c == '.' ? FormatSettings.DecimalSeparator : static_cast<wchar_t>(c);
    return out;
}

// Fixed notation with exactly 18 decimals, from the shortest digits that give the value back (so
// 0.1 stays 0.100000000000000000 rather than showing the binary value's tail).
String Fixed18(double v)
{
    // Infinities and NaN go through FloatToStr, as to_chars text is not wanted for them.
    if (!std::isfinite(v)) return FloatToStr(v);
    char buf[512];
    // Gives the shortest fixed digits: 0.1 gives "0.1", which has one decimal and so gets 17 zeros
    // appended; 2 gives "2", which becomes "2." plus 18 zeros.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    const size_t dot = s.find('.');
    const size_t decimals = dot == std::string::npos ? 0 : s.size() - dot - 1;
    // With more than 18 decimals, for example 1e-20, the value is formatted again, rounded to 18
    // decimals.
    if (decimals > 18) {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 18);
        s.assign(buf, r.ptr);
    } else {
        if (dot == std::string::npos) s += '.';
        s.append(18 - decimals, '0');
    }
    return WithDecimalSeparator(s);
}

// Shortest text that gives the value back; exponents as "1.5E-7".
template <class F>
String Shortest(F v)
{
    if (!std::isfinite(v)) return FloatToStr(v);
    char buf[64];
    // Shortest round-trip digits: 1.5e-07 becomes mantissa "1.5" with exponent -7, giving
    // "1.5E-7". atoi drops the '+' and leading zeros, so 1e+20 gives "1E20".
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    const size_t e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        int exp = std::atoi(s.c_str() + e + 1);
        s = mant + "E" + std::to_string(exp);
    }
    return WithDecimalSeparator(s);
}

String HexPieces(const std::string &Bytes)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    String out;
    // From 32 bytes up, a CR LF comes before each run of 32 bytes, the first included: 40 bytes
    // give a break, 64 digits, a break, then 16 digits. Under 32 bytes, there is no break at all.
    const bool lines = Bytes.size() >= 32;
    for (size_t i = 0; i < Bytes.size(); ++i) {
        if (i % 32 == 0 && lines) out += L"\r\n";
        const unsigned char b = static_cast<unsigned char>(Bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Two spaces per level.
String Indent(int Depth) { return String(static_cast<size_t>(Depth) * 2, L' '); }

bool IsListOrCollection(const TFormValue &v) { return v.Kind == vaList || v.Kind == vaCollection; }

// Written as an attribute: simple values; text kinds only in language mode.
bool WrittenAsAttribute(const TFormValue &v, bool languageMode)
{
    // In language mode, only text values stay, so numbers, identifiers and sets are left out.
    return !IsListOrCollection(v) && (!languageMode || IsTextKind(v.Kind));
}

String Attribute(const TFormProperty &p, const String &objectName)
{
    return p.Name + L"=\"" + FormValueText(p.Value, objectName, p.Name) + L"\"";
}

void WriteObject(String &out, const TFormObject &obj, int depth, bool languageMode)
{
    // Normally the element is named after the class; in language mode it is named after the
    // object, or the class when the object has no name.
    const String element = languageMode ? (obj.Name.empty() ? obj.ClassName : obj.Name) : obj.ClassName;
    const String objectName = obj.Name.empty() ? obj.ClassName : obj.Name;
    out += Indent(depth) + L"<" + element;
    if (!languageMode) {
        // "inherited" wins when both flags are set.
        if (obj.Flags & ffInherited)
            out += L" FilerFlags=\"inherited\"";
        else if (obj.Flags & ffInline)
            out += L" FilerFlags=\"inline\"";
        if (obj.Flags & ffChildPos) out += L" ChildPos=\"" + IntToStr(obj.ChildPos) + L"\"";
        if (!obj.Name.empty()) out += L" Name=\"" + XMLEscapeText(obj.Name, true) + L"\"";
    }
    // Lists and collections are counted first, because they decide whether the start tag ends with
    // ">" and holds content.
    int lists = 0;
    for (const TFormProperty &p : obj.Properties) {
        if (IsListOrCollection(p.Value))
            ++lists;
        else if (WrittenAsAttribute(p.Value, languageMode))
            out += L" " + Attribute(p, objectName);
    }
    bool open = false;
    if (lists > 0) {
        out += L">\r\n";
        open = true;
        for (const TFormProperty &p : obj.Properties) {
            if (p.Value.Kind == vaList) {
                out += Indent(depth + 1) + L"<" + p.Name + L">";
                for (const TFormValue &e : p.Value.Elements)
                    out += FormValueText(e, objectName, p.Name) + XMLEscapeText(L"\n", true);
                out += L"</" + p.Name + L">\r\n";
            } else if (p.Value.Kind == vaCollection) {
                out += Indent(depth + 1) + L"<" + p.Name + L">";
                for (const TFormCollectionItem &item : p.Value.Items) {
                    out += L"\r\n" + Indent(depth + 2) + L"<item";
                    // The item's index is written inside its tag as " [n]".
                    if (item.HasIndex) out += L" [" + IntToStr(item.Index) + L"]";
                    for (const TFormProperty &ip : item.Properties)
                        if (WrittenAsAttribute(ip.Value, languageMode)) out += L" " + Attribute(ip, objectName);
                    out += L"/>";
                }
                out += L"\r\n" + Indent(depth + 1) + L"</" + p.Name + L">\r\n";
            }
        }
    }
    for (const TFormObject &child : obj.Children) {
        // When no list or collection has opened the element, the first child does.
        if (!open) {
            out += L">\r\n";
            open = true;
        }
        WriteObject(out, child, depth + 1, languageMode);
    }
    // An element with no lists, collections or children closes itself as "/>".
    if (open)
        out += Indent(depth) + L"</" + element + L">\r\n";
    else
        out += L"/>\r\n";
}

// ---- reading a description ----------------------------------------------------------------------

// The property a dotted path names, from a class through object-valued properties; nullptr when
// any step is unknown.
const TPropInfo *PropertyOfPath(TClass cls, const String &path)
{
    // "Font.Color" looks up Font on cls, requires it to be object-valued, then looks up Color on
    // Font's class. A path without dots is a single lookup.
    size_t start = 0;
    for (;;) {
        if (!cls) return nullptr;
        const size_t dot = path.find(L'.', start);
        const TPropInfo *p = GetPropInfo(cls, path.substr(start, dot == String::npos ? String::npos : dot - start));
        if (dot == String::npos || !p) return p;
        if (p->Kind != tkClass || !p->PropType) return nullptr;
        cls = p->PropType->ClassType;
        start = dot + 1;
    }
}

// The smallest kind that holds the value: 100 is vaInt8, 200 is vaInt16, 40000 is vaInt32.
TValueType SmallestIntKind(int64_t v)
{
    if (v >= -128 && v <= 127) return vaInt8;
    if (v >= -32768 && v <= 32767) return vaInt16;
    if (v >= INT32_MIN && v <= INT32_MAX) return vaInt32;
    return vaInt64;
}

TFormValue IntValue(int64_t v)
{
    TFormValue r;
    r.Kind = SmallestIntKind(v);
    r.Int = v;
    return r;
}

TFormValue TextValue(TValueType kind, const String &text)
{
    TFormValue r;
    r.Kind = kind;
    r.Text = text;
    return r;
}

TFormValue FloatValue(TValueType kind, double v)
{
    TFormValue r;
    r.Kind = kind;
    r.Float = v;
    return r;
}

TFormValue IdentValue(const String &text)
{
    // True and False match in any case and get their own kinds; any other word is kept as an
    // identifier.
    if (SameText(text, L"True")) return TextValue(vaTrue, L"True");
    if (SameText(text, L"False")) return TextValue(vaFalse, L"False");
    return TextValue(vaIdent, text);
}

TFormValue SetValue(const String &text)
{
    TFormValue r;
    r.Kind = vaSet;
    String name;
    auto flush = [&] {
        if (!name.empty()) r.Names.push_back(name);
        name.clear();
    };
    // "[fsBold, fsItalic]" gives fsBold and fsItalic. Blanks, control characters and brackets are
    // dropped, and empty names are skipped, so "[]" gives none.
    for (wchar_t c : text) {
        if (c == L',')
            flush();
        else if (c > L' ' && c != L'[' && c != L']')
            name += c;
    }
    flush();
    return r;
}

double FloatOfText(const String &text)
{
    double v = 0;
    if (TryStrToFloat(Trim(text), v)) return v;
    // The EConvertError is caught by Converted and reported as an EReadError naming the property.
    throw EConvertError(Format(L"'%s' is not a valid floating point value", {text}));
}

TFormValue ValueOfKind(TValueType kind, const String &text)
{
    switch (kind) {
    case vaInt8:
    case vaInt16:
    case vaInt32: {
        int v = 0;
        // Text that is not an integer is kept as an identifier rather than rejected.
        if (!TryStrToInt(Trim(text), v)) return IdentValue(Trim(text));   // an identifier such as clRed
        return IntValue(v);
    }
    case vaInt64: {
        // The kind stays vaInt64 even for a small value; StrToInt64 throws on text that is not a
        // number.
        TFormValue r = IntValue(StrToInt64(Trim(text)));
        r.Kind = vaInt64;
        return r;
    }
    case vaExtended:
    case vaDouble:
    case vaSingle:
    case vaCurrency: return FloatValue(kind, FloatOfText(text));
    case vaDate: {
        double v = 0;
        // A date is read first as a plain number, and only then as date-time text.
        if (TryStrToFloat(Trim(text), v)) return FloatValue(vaDate, v);
        return FloatValue(vaDate, StrToDateTime(Trim(text)));
    }
    case vaIdent: return IdentValue(Trim(text));
    case vaSet: return SetValue(text);
    case vaBinary: {
        TFormValue r;
        r.Kind = vaBinary;
        r.Bytes = xmlforms::HexToBinary(text);
        return r;
    }
    case vaNil: return TextValue(vaNil, L"nil");
    // Any other kind is kept as wide text.
    default: return TextValue(vaWString, text);
    }
}

// An attribute's value by its published property's kind; text for an unknown property.
TFormValue ValueOfProperty(const TPropInfo *p, const String &text)
{
    // An attribute that names no known property stays text.
    if (!p) return TextValue(vaWString, text);
    switch (p->Kind) {
    case tkInteger: return ValueOfKind(vaInt32, text);
    case tkInt64: return ValueOfKind(vaInt64, text);
    case tkEnumeration: return IdentValue(Trim(text));
    case tkFloat: {
        const String type = p->PropType ? p->PropType->Name : String();
        // Date and time types are told apart from other floats by their type name.
        if (SameText(type, L"TDateTime") || SameText(type, L"TDate") || SameText(type, L"TTime"))
            return ValueOfKind(vaDate, text);
        if (SameText(type, L"Single")) return ValueOfKind(vaSingle, text);
        if (SameText(type, L"Currency")) return ValueOfKind(vaCurrency, text);
        return ValueOfKind(vaExtended, text);
    }
    case tkSet: return SetValue(text);
    case tkClass:
    case tkMethod: {
        const String name = Trim(text);
        // An empty text or "nil" means no reference; any other text is the referenced name, kept
        // as an identifier.
        return name.empty() || SameText(name, L"nil") ? TextValue(vaNil, L"nil") : TextValue(vaIdent, name);
    }
    default: return TextValue(vaWString, text);
    }
}

// The whole text of an element (its text and CDATA children).
String ElementText(const IXMLNodePtr &e) { return e->GetText(); }

TFormValue ListValue(const IXMLNodePtr &e)
{
    TFormValue r;
    r.Kind = vaList;
    TValueType kind = xmlforms::ValueKindOf(e->GetAttribute(L"DataType"));
    // A missing or unknown DataType, or a list or collection kind, makes the elements text.
    if (kind == vaNull || kind == vaList || kind == vaCollection) kind = vaWString;
    const std::vector<IXMLNodePtr> children = ChildElements(e);
    // With no child elements, the text is split on line breaks, a CR LF counting as one.
    // "a\r\nb\n" gives "a" and "b", while "a\n\nb" gives "a", an empty element, then "b".
    if (children.empty()) {
        const String text = ElementText(e);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find_first_of(L"\r\n", start);
            if (end == String::npos) end = text.size();
            r.Elements.push_back(ValueOfKind(kind, text.substr(start, end - start)));
            if (end < text.size() && text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ++end;
            start = end + 1;
        }
    } else {
        // With child elements, each child's text is one element.
        for (const IXMLNodePtr &c : children) r.Elements.push_back(ValueOfKind(kind, ElementText(c)));
    }
    return r;
}

class TDescriptionReader {
public:
    explicit TDescriptionReader(TClass root) : FRoot(root) {}

    TFormObject ReadComponent(const IXMLNodePtr &e, bool isRoot)
    {
        TFormObject obj;
        obj.ClassName = e->GetNodeName();
        obj.Name = e->GetAttribute(L"Name");
        const String flags = LowerCase(e->GetAttribute(L"FilerFlags"));
        // The flags match as substrings, in any case.
        if (flags.find(L"inherited") != String::npos) obj.Flags |= ffInherited;
        if (flags.find(L"inline") != String::npos) obj.Flags |= ffInline;
        const String childPos = e->GetAttribute(L"ChildPos");
        if (!childPos.empty()) {
            obj.Flags |= ffChildPos;
            // A ChildPos that is not a number reads as 0.
            obj.ChildPos = StrToIntDef(childPos, 0);
        }
        // The root takes the given class. Any other element takes the class of a field of the root
        // with that class name, or else the registered class of that name; the result may be nil.
        TClass cls = isRoot ? FRoot : nullptr;
        if (!cls && FRoot) cls = FindFieldClass(FRoot, obj.ClassName);
        if (!cls) cls = GetClass(obj.ClassName);
        // Set before the properties are read, so conversion errors name this object; each child
        // sets its own name in turn.
        FObjectName = obj.Name.empty() ? obj.ClassName : obj.Name;
        ReadProperties(obj.Properties, e, cls, String(), true);
        for (const IXMLNodePtr &c : ChildElements(e))
            if (IsComponentElement(c)) obj.Children.push_back(ReadComponent(c, false));
        return obj;
    }

private:
    static bool IsComponentElement(const IXMLNodePtr &c)
    {
        // A child component has a Name and no ClassName; a nested object has a ClassName.
        return !c->GetAttribute(L"Name").empty() && c->GetAttribute(L"ClassName").empty();
    }

    void ReadProperties(std::vector<TFormProperty> &props, const IXMLNodePtr &e, TClass cls, const String &prefix,
                        bool component)
    {
        IXMLNamedNodeMapPtr attrs = e->GetAttributes();
        const int n = attrs ? attrs->ItemCount() : 0;
        for (int i = 0; i < n; ++i) {
            IXMLNodePtr a = attrs->GetItem(i);
            const String name = a->GetNodeName();
            // ClassName is always skipped; Name and meta attributes are skipped only on a
            // component's element.
            if (SameText(name, L"ClassName")) continue;
            if (component && (SameText(name, L"Name") || xmlforms::IsMetaAttribute(name))) continue;
            const String path = prefix + name;
            // The lookup uses the bare name against cls, which for a nested object is already that
            // object's class; the stored name carries the dotted prefix.
            props.push_back({path, Converted(path, [&] { return ValueOfProperty(PropertyOfPath(cls, name), a->GetNodeValue()); })});
        }
        for (const IXMLNodePtr &k : ChildElements(e)) {
            const String name = k->GetNodeName();
            const String path = prefix + name;
            const String className = k->GetAttribute(L"ClassName");
            if (!className.empty()) {
                const TPropInfo *p = PropertyOfPath(cls, name);
                // The property's declared class is replaced by the named class when that class
                // descends from it, or when the property is unknown.
                TClass objClass = p && p->Kind == tkClass && p->PropType ? p->PropType->ClassType : nullptr;
                if (TClass named = GetClass(className); named && (!objClass || named->InheritsFrom(objClass)))
                    objClass = named;
                // A collection becomes one collection value; any other object is flattened into
                // dotted properties such as "Font.Color".
                if (objClass && objClass->InheritsFrom(TCollection::StaticClass()))
                    props.push_back({path, CollectionValue(k)});
                else
                    ReadProperties(props, k, objClass, path + L".", false);
            } else if (component && IsComponentElement(k)) {
                continue;   // a child component
            } else {
                const TValueType kind = xmlforms::ValueKindOf(k->GetAttribute(L"ValueType"));
                // An element without a usable ValueType adds no property.
                if (kind == vaNull) continue;   // "Null" or an unknown word: no value
                if (kind == vaList)
                    props.push_back({path, ListValue(k)});
                else if (kind == vaCollection)
                    props.push_back({path, CollectionValue(k)});
                else
                    props.push_back({path, Converted(path, [&] { return ValueOfKind(kind, ElementText(k)); })});
            }
        }
    }

    TFormValue CollectionValue(const IXMLNodePtr &e)
    {
        TFormValue r;
        r.Kind = vaCollection;
        for (const IXMLNodePtr &itemElement : ChildElements(e)) {
            TFormCollectionItem item;
            TClass itemClass = GetClass(itemElement->GetNodeName());
            // A class that is not a collection item is dropped, so the item's attributes are then
            // read as text.
            if (itemClass && !itemClass->InheritsFrom(TCollectionItem::StaticClass())) itemClass = nullptr;
            ReadProperties(item.Properties, itemElement, itemClass, String(), false);
            r.Items.push_back(std::move(item));
        }
        return r;
    }

    template <class F>
    TFormValue Converted(const String &path, F convert)
    {
        try {
            // An EReadError passes through unchanged; any other Exception becomes an EReadError
            // naming the object and the property path.
            return convert();
        } catch (const EReadError &) {
            throw;
        } catch (const Exception &ex) {
            ReadError(FObjectName, path, ex.Message());
        }
    }

    TClass FRoot;
    String FObjectName;
};

} // namespace

String FormValueText(const TFormValue &Value, const String &ObjectName, const String &PropName)
{
    switch (Value.Kind) {
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64: return IntToStr(Value.Int);
    case vaExtended:
    // Extended and double values use fixed notation with 18 decimals, without a suffix.
    case vaDouble: return Fixed18(Value.Float);
    // Narrowed to float first, so the digits are the float's: 0.1 gives "0.1s" rather than the
    // double's longer tail.
    case vaSingle: return Shortest(static_cast<float>(Value.Float)) + L"s";
    case vaCurrency: return Shortest(Value.Float) + L"c";
    case vaDate: return Shortest(Value.Float) + L"d";
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String: return XMLEscapeText(Value.Text, true);
    case vaIdent: return Value.Text;
    case vaFalse: return L"False";
    case vaTrue: return L"True";
    case vaNil: return L"nil";
    case vaNull: return L"null";
    case vaSet: {
        String s = L"[";
        for (size_t i = 0; i < Value.Names.size(); ++i) s += (i ? L", " : L"") + Value.Names[i];
        return s + L"]";
    }
    case vaBinary: return HexPieces(Value.Bytes);
    // A kind not handled above throws, with the kind's number as the message.
    default: ReadError(ObjectName, PropName, IntToStr(static_cast<int>(Value.Kind)));
    }
}

String FormObjectToXML(const TFormObject &Root, bool LanguageMode)
{
    // The separator switch covers the whole write and is undone when this function returns.
    TDotDecimalSeparator dot;
    String out;
    WriteObject(out, Root, 0, LanguageMode);
    return out;
}

IXMLNodePtr DescriptionFormElement(const IXMLDocumentPtr &Document)
{
    if (!Document) return nullptr;
    IXMLElementPtr root = Document->GetDocumentElement();
    // The root must be named "xform"; its first child element is taken as the form.
    if (!root || !SameXMLName(root->GetNodeName(), L"xform")) return nullptr;
    const std::vector<IXMLNodePtr> forms = ChildElements(IXMLNodePtr(root.get()));
    return forms.empty() ? nullptr : forms.front();
}

TFormObject FormObjectFromDescription(const IXMLNodePtr &FormElement)
{
    TDotDecimalSeparator dot;
    // The root class is looked up by the form element's name and may be nil; the properties are
    // then typed by their ValueType only.
    TDescriptionReader reader(GetClass(FormElement->GetNodeName()));
    return reader.ReadComponent(FormElement, true);
}

String FormResourceToXMLText(const std::string &Bytes, bool LanguageMode)
{
    IXMLDocumentPtr doc = NewXMLDocument();
    // Bytes that do not parse, or that hold no form element, give an empty text.
    if (!doc->LoadFromBytes(Bytes)) return String();
    IXMLNodePtr form = DescriptionFormElement(doc);
    if (!form) return String();
    return FormObjectToXML(FormObjectFromDescription(form), LanguageMode);
}

IXMLDocumentPtr CreateXMLDocFromWideXML(const String &Text)
{
    IXMLDocumentPtr doc = NewXMLDocument();
    // An empty text or a parse failure gives nil.
    if (Text.empty() || !doc->LoadXML(Text)) return nullptr;
    return doc;
}

IXMLDocumentPtr FormResourceToXMLDoc(const std::string &Bytes, bool LanguageMode)
{
    IXMLDocumentPtr doc = CreateXMLDocFromWideXML(FormResourceToXMLText(Bytes, LanguageMode));
    // The text is parsed again into a document; the result is nil when the conversion gave
    // nothing.
    return doc && doc->GetDocumentElement() ? doc : nullptr;
}
