/*
 * Implements the description-format rules that both the form reader and the checker use: naming
 * value kinds, telling meta attributes, inherited elements and value elements apart, and turning
 * an element's text into one written value. WriteValueText feeds WriteScalar. WriteScalar splits
 * set text with SetMembers and decodes binary text with HexToBinary, then calls the matching
 * TWriter method. XFormElement finds the form element that the element helpers then walk.
 */
#include "XMLFormRules.h"
#include "DateUtils.h"
#include "StringList.h"

namespace xmlforms {

TValueType ValueKindOf(const String &TypeName)
{
    // Lookup is linear and ignores case through SameText. Boolean maps to vaIdent, so True and
    // False are written as identifiers. Any name missing from this table, Null included, falls
    // through to vaNull.
    static const struct {
        const wchar_t *Name;
        TValueType Kind;
    } kinds[] = {
        {L"Integer", vaInt32}, {L"String", vaWString}, {L"Ident", vaIdent},   {L"Boolean", vaIdent},
        {L"Float", vaExtended}, {L"Single", vaSingle}, {L"Double", vaDouble}, {L"Currency", vaCurrency},
        {L"Int64", vaInt64},    {L"Date", vaDate},     {L"Set", vaSet},       {L"Binary", vaBinary},
        {L"List", vaList},      {L"Collection", vaCollection}, {L"nil", vaNil},
    };
    for (const auto &k : kinds)
        if (SameText(TypeName, k.Name)) return k.Kind;
    return vaNull;
}

bool IsMetaAttribute(const String &Name)
{
    return SameText(Name, L"ClassName") || SameText(Name, L"FilerFlags") || SameText(Name, L"ChildPos");
}

bool IsInheritedElement(fsxml::TXMLNode *Element)
{
    // Lower-casing first makes the substring test ignore case, so a FilerFlags of "Inherited,
    // Child" counts.
    const String flags = LowerCase(Element->GetAttribute(L"FilerFlags"));
    return flags.find(L"inherited") != String::npos;
}

bool IsValueElement(fsxml::TXMLNode *Element)
{
    return Element->IsTextElement() && ValueKindOf(Element->GetAttribute(L"ValueType")) != vaNull;
}

namespace {
// -1 marks a character that is not a hexadecimal digit; HexToBinary stops decoding at it.
int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

// Set members as the property layer reads them: blanks and brackets around names, an empty
// member ends the list.
std::vector<String> SetMembers(const String &Text)
{
    // Brackets count as blanks, so "[fsBold, fsItalic]" yields fsBold and fsItalic. The loop runs
    // while start <= size, so the segment after the last comma is still read. An empty segment
    // ends the list, and so does an empty text as a whole.
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'[' || c == L']'; };
    std::vector<String> names;
    size_t start = 0;
    while (start <= Text.size()) {
        size_t comma = Text.find(L',', start);
        if (comma == String::npos) comma = Text.size();
        size_t b = start, e = comma;
        while (b < e && blank(Text[b])) ++b;
        while (e > b && blank(Text[e - 1])) --e;
        if (b == e) break;
        names.push_back(Text.substr(b, e - b));
        start = comma + 1;
    }
    return names;
}

void WriteScalar(TWriter &W, TValueType Kind, const String &Text)
{
    switch (Kind) {
    // Numeric, date and identifier kinds are trimmed before conversion. Sets are passed untrimmed
    // because SetMembers strips blanks itself, and strings keep their text exactly.
    case vaInt32: W.WriteInteger(StrToInt(Trim(Text))); break;
    case vaInt64: W.WriteInt64(StrToInt64(Trim(Text))); break;
    case vaExtended: W.WriteFloat(StrToFloat(Trim(Text))); break;
    case vaSingle: W.WriteSingle((float)StrToFloat(Trim(Text))); break;
    case vaDouble: W.WriteDouble(StrToFloat(Trim(Text))); break;
    case vaCurrency: W.WriteCurrency(StrToFloat(Trim(Text))); break;
    case vaDate: W.WriteDate(StrToDateTime(Trim(Text))); break;
    case vaIdent: W.WriteIdent(Trim(Text)); break;
    case vaSet: W.WriteSet(SetMembers(Text)); break;
    // A collection is always written empty; the element's text is not read.
    case vaCollection: W.WriteEmptyCollection(); break;
    case vaNil: W.WriteValue(vaNil); break;
    case vaBinary: {
        const std::string bytes = HexToBinary(Text);
        W.WriteBinary(bytes.data(), (int)bytes.size());
        break;
    }
    default: W.WriteString(Text); break;
    }
}
} // namespace

std::string HexToBinary(const String &Text)
{
    std::string out;
    const size_t n = Text.size();
    size_t i = 0;
    for (;;) {
        while (i < n && Text[i] >= 1 && Text[i] <= 32) ++i;
        if (i + 1 >= n) break;
        const int hi = HexDigit(Text[i]), lo = HexDigit(Text[i + 1]);
        if (hi < 0 || lo < 0) break;
        out.push_back((char)(hi * 16 + lo));
        i += 2;
    }
    return out;
}

void WriteValueText(TWriter &Writer, TValueType Kind, fsxml::TXMLNode *Element)
{
    if (Kind != vaList) {
        WriteScalar(Writer, Kind, Element->GetText());
        return;
    }
    TValueType itemKind = ValueKindOf(Element->GetAttribute(L"DataType"));
    // Lists do not nest: an unknown, missing or list item kind falls back to wide strings.
    if (itemKind == vaNull || itemKind == vaList) itemKind = vaWString;
    Writer.WriteListBegin();
    bool elements = false;
    ForEachElement(Element, [&](fsxml::TXMLNode *item) {
        elements = true;
        WriteScalar(Writer, itemKind, item->GetText());
    });
    // Item elements take precedence. Only a list with no element children is read one item per
    // text line.
    if (!elements) {
        TStringList lines;
        lines.SetText(Element->GetText());
        for (int i = 0; i < lines.Count(); ++i) WriteScalar(Writer, itemKind, lines[i]);
    }
    Writer.WriteListEnd();
}

fsxml::TXMLNode *ChildElementNamed(fsxml::TXMLNode *Node, const String &Name)
{
    const size_t n = Node->ChildCount();
    for (size_t i = 0; i < n; ++i) {
        fsxml::TXMLNode *c = Node->Child(i);
        if (c->Type() == fsxml::ntElement && SameXMLName(c->Name(), Name)) return c;
    }
    return nullptr;
}

fsxml::TXMLNode *XFormElement(const IXMLDocumentPtr &Document, bool &IsXForm)
{
    IsXForm = false;
    if (!Document) return nullptr;
    // A document that failed to parse is not treated as an xform, so IsXForm stays false.
    IXMLParseErrorPtr err = Document->GetParseError();
    if (err && err->ErrorCode() != 0) return nullptr;
    IXMLElementPtr root = Document->GetDocumentElement();
    if (!root || !SameText(root->GetNodeName(), L"xform")) return nullptr;
    IsXForm = true;
    fsxml::TXMLNode *r = fsxml::ToNode(IXMLNodePtr(root));
    const size_t n = r->ChildCount();
    // The form element is the root's first element child; text, comments and any later elements
    // are ignored.
    for (size_t i = 0; i < n; ++i)
        if (r->Child(i)->Type() == fsxml::ntElement) return r->Child(i);
    return nullptr;
}

} // namespace xmlforms
