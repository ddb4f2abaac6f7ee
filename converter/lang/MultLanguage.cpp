/*
 * Loads the language XML file once and caches the current language's "Strings" and "Forms"
 * elements, so that text lookups and form translation search only those elements. All state lives
 * in one function-local TLanguageState. SetCurLanguage drops the cached elements, and
 * FreeLanguageDoc drops the document as well. Translation runs TranslateForm → TranslateOwnForm →
 * TranslateComponents → ApplyComponentNode; item lists and columns go to ImportSpecial, and every
 * other attribute goes to ApplyAttributes, which sets published properties through RTTI. Failures
 * reach LanguageErrorHook through ReportLanguageError. A unit registration starts COM for the
 * thread at start-up and, at shutdown, releases it together with the language state.
 */
#include "MultLanguage.h"
#include "PdfUtils.h"
#include "StringList.h"
#include "UnitInit.h"
#include <objbase.h>
#include <vector>

const wchar_t *const LanguageFileName = L"Languages\\Languages.xml";
std::function<void(const String &Text)> LanguageErrorHook;

namespace {

// Document is set only after a successful load. DocumentTried is set before the first attempt, so
// both being false means the file has not been tried since the last FreeLanguageDoc.
struct TLanguageState {
    String CurLanguage;
    IXMLDocumentPtr Document;
    bool DocumentTried = false;   // a missing or malformed file is not read again on every lookup
    IXMLNodePtr StringsNode;
    IXMLNodePtr FormsNode;
};

// A function-local static, so the state is built on the first call and does not depend on the
// order in which other units initialise.
TLanguageState &State()
{
    static TLanguageState s;
    return s;
}

// A null node and a node without an attribute map both count as zero. FindLanguageNode uses this
// to skip elements with fewer than two attributes.
int AttributeCount(const IXMLNodePtr &Node)
{
    IXMLNamedNodeMapPtr attrs = Node ? Node->GetAttributes() : nullptr;
    return attrs ? attrs->ItemCount() : 0;
}

// The attribute's value, empty when the attribute is missing (read as null).
String AttributeText(const IXMLNodePtr &Node, const String &Name)
{
    IXMLAttrPtr a = Node ? Node->GetAttributeNode(Name) : nullptr;
    return a ? a->GetValue() : String();
}

// Only direct text or CDATA children count. An empty element, or one holding only child elements,
// gives false, and GetLangString then leaves the caller's text alone. Node must not be null,
// because it is dereferenced.
bool HasTextContent(const IXMLNodePtr &Node)
{
    IXMLNodeListPtr list = Node->GetChildNodes();
    const int n = list ? list->ItemCount() : 0;
    for (int i = 0; i < n; ++i) {
        TXMLNodeType t = list->GetItem(i)->GetNodeType();
        if (t == ntText || t == ntCData) return true;
    }
    return false;
}

// Only plain value kinds pass. Class, method and every other kind give false, so ApplyAttributes
// never assigns an object or an event handler from the file.
bool IsSettableKind(TTypeKind k)
{
    switch (k) {
    case tkInteger:
    case tkInt64:
    case tkEnumeration:
    case tkFloat:
    case tkSet:
    case tkChar:
    case tkWChar:
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: return true;
    default: return false;
    }
}

// True when the object's class or one of its ancestors is named Name.
bool ClassChainIs(const TObject *Obj, const wchar_t *Name)
{
    // Walks from the object's own class up through Parent until it is null. SameText ignores case,
    // so a class derived from TComboBox also matches "TCombobox".
    for (TClass c = Obj->ClassType(); c; c = c->Parent)
        if (SameText(c->Name, Name)) return true;
    return false;
}

// Reads the published "Items" property only when it is object-typed. The result is null when the
// property is missing or its object is not a TStrings.
TStrings *ItemsOf(TComponent *Component)
{
    const TPropInfo *p = GetPropInfo(Component, L"Items");
    if (!p || p->Kind != tkClass) return nullptr;
    return dynamic_cast<TStrings *>(vcl_rtti::ObjectOf(GetPropValue(Component, p)));
}

TCollection *ColumnsOf(TComponent *Component)
{
    const TPropInfo *p = GetPropInfo(Component, L"Columns");
    if (!p || p->Kind != tkClass) return nullptr;
    return dynamic_cast<TCollection *>(vcl_rtti::ObjectOf(GetPropValue(Component, p)));
}

// Becomes true only when CoInitializeEx succeeded, so shutdown calls CoUninitialize only to
// balance a successful start.
bool gComStarted = false;

// COM for the main thread (the conversion engine is a COM server).
const TUnitRegistration LanguageUnit(
    L"MultLanguage", uoLanguage,
    [] {
        if (!gComStarted) gComStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    },
    [] {
        // The document and the cached elements are released before COM is uninitialised below.
        FreeLanguageDoc();
        State().CurLanguage.clear();
        if (gComStarted) CoUninitialize();
        gComStarted = false;
    });

} // namespace

// Without a hook the text is dropped.
void ReportLanguageError(const String &Text)
{
    if (LanguageErrorHook) LanguageErrorHook(Text);
}

void SetCurLanguage(const String &Name)
{
    TLanguageState &s = State();
    s.CurLanguage = Name;
    // Both cached elements belong to the previous language.
    s.StringsNode = nullptr;
    s.FormsNode = nullptr;
}

String GetCurLanguage() { return State().CurLanguage; }

// Resetting DocumentTried lets the next lookup read the file again, even after an earlier failure.
void FreeLanguageDoc()
{
    TLanguageState &s = State();
    s.StringsNode = nullptr;
    s.FormsNode = nullptr;
    s.Document = nullptr;
    s.DocumentTried = false;
}

// Returns the kept document. After one failed attempt it returns null straight away, without
// touching the disk, until FreeLanguageDoc runs.
IXMLDocumentPtr LoadLanguageDoc()
{
    TLanguageState &s = State();
    if (s.Document || s.DocumentTried) return s.Document;
    // Set before any return, so a missing file is not probed again on every lookup.
    s.DocumentTried = true;
    const String path = ProgramFolder + LanguageFileName;
    // A missing file gives null without any report.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
    IXMLDocumentPtr doc = NewXMLDocument();
    doc->SetVersion(L"1.0");
    bool loaded = false;
    String reason;
    try {
        // On a parse failure the parser's reason, line and column are kept. An exception from the
        // loader is caught and its message is kept instead.
        loaded = doc->Load(path);
        if (!loaded) {
            IXMLParseErrorPtr e = doc->GetParseError();
            if (e) reason = Format(L"%s (line %d, column %d)", {e->Reason(), e->Line(), e->LinePos()});
        }
    } catch (const Exception &e) {
        reason = e.Message();
    }
    // A document without a root element also counts as a failure. Both texts are reported and
    // s.Document stays empty.
    if (!loaded || !doc->GetDocumentElement()) {
        ReportLanguageError(L"GetMultXML Faild.");
        if (!reason.empty()) ReportLanguageError(reason);
        return nullptr;
    }
    s.Document = doc;
    return doc;
}

// A null document gives null without a report; the load failure was already reported, if there was
// one. When "LanguageResource" is missing, the number of top-level elements is reported before the
// failure text.
IXMLNodePtr FindLanguageNode(const IXMLDocumentPtr &Doc)
{
    if (!Doc) return nullptr;
    // The document is viewed as a node so that ChildElement and ChildElements can search its
    // top-level elements.
    IXMLNodePtr docNode(Doc.get());
    IXMLNodePtr resource = ChildElement(docNode, L"LanguageResource");
    if (!resource) {
        ReportLanguageError(IntToStr((int64_t)ChildElements(docNode).size()));
        ReportLanguageError(L"GetLangNodeFromDoc Faild");
        return nullptr;
    }
    const String &current = State().CurLanguage;
    for (const IXMLNodePtr &lang : ChildElements(resource)) {
        if (AttributeCount(lang) < 2) continue;
        IXMLAttrPtr name = lang->GetAttributeNode(L"LangName");
        // The match uses ==, so letter case must agree exactly: "English" does not match
        // "english".
        if (name && name->GetValue() == current) return lang;
    }
    ReportLanguageError(L"GetLangNodeFromDoc Faild.");
    return nullptr;
}

IXMLNodePtr GetStringsNode()
{
    TLanguageState &s = State();
    // Only a found element is cached. While none is found, every call searches again, and a loaded
    // file with no matching language reports its failure again each time.
    if (!s.StringsNode) s.StringsNode = ChildElement(FindLanguageNode(LoadLanguageDoc()), L"Strings");
    return s.StringsNode;
}

IXMLNodePtr GetFormsNode()
{
    TLanguageState &s = State();
    if (!s.FormsNode) s.FormsNode = ChildElement(FindLanguageNode(LoadLanguageDoc()), L"Forms");
    return s.FormsNode;
}

// Text changes only when the key's element exists and has text of its own.
void GetLangString(const String &Key, String &Text)
{
    IXMLNodePtr key = ChildElement(GetStringsNode(), Key);
    if (key && HasTextContent(key)) Text = key->GetText();
}

String GetLangString(const String &Key)
{
    String text;
    GetLangString(Key, text);
    return text;
}

void TranslateForm(TComponent *Form)
{
    if (!Form) return;
    // A translator object for this one form, used once and then discarded.
    TMutlLanguage translator(Form);
    translator.TranslateOwnForm();
}

// ---- TMutlLanguage -----------------------------------------------------------------------------

void TMutlLanguage::TranslateOwnForm()
{
    if (!Form) return;
    // The form's element is found by the form's class name, not by its component Name.
    IXMLNodePtr formNode = ChildElement(GetFormsNode(), Form->ClassName());
    if (formNode) TranslateComponents(formNode);
}

void TMutlLanguage::TranslateComponents(const IXMLNodePtr &FormNode)
{
    // Children are applied in document order, so when two elements name the same component, the
    // later one wins.
    for (const IXMLNodePtr &e : ChildElements(FormNode)) ApplyComponentNode(e);
}

void TMutlLanguage::ApplyComponentNode(const IXMLNodePtr &Node)
{
    // The element's name is matched against the components Form owns. An element with no matching
    // component is skipped without a report.
    TComponent *c = Form ? Form->FindComponent(Node->GetNodeName()) : nullptr;
    if (!c) return;
    // When ImportSpecial takes the element it also applies the element's attributes, so
    // ApplyAttributes must not run again here.
    if (ImportSpecial(c, Node)) return;
    ApplyAttributes(c, Node);
}

void TMutlLanguage::ApplyAttributes(TComponent *Component, const IXMLNodePtr &Node)
{
    IXMLNamedNodeMapPtr attrs = Node->GetAttributes();
    const int n = attrs ? attrs->ItemCount() : 0;
    for (int i = 0; i < n; ++i) {
        IXMLNodePtr a = attrs->GetItem(i);
        const String name = a->GetNodeName();
        const TPropInfo *p = GetPropInfo(Component, name);
        // Unknown, read-only and non-value properties are skipped silently.
        if (!p || p->ReadOnly() || !IsSettableKind(p->Kind)) continue;
        try {
            // A conversion failure is reported as "Component.Property: message", and the loop goes
            // on with the next attribute.
            SetPropText(Component, p, a->GetNodeValue(), Form);
        } catch (const Exception &e) {
            ReportLanguageError(Format(L"%s.%s: %s", {Component->Name(), name, e.Message()}));
        }
    }
}

bool TMutlLanguage::ImportSpecial(TComponent *Component, const IXMLNodePtr &Node)
{
    // "Items" is checked first, so an element that has both children is imported as items only.
    if (ChildElement(Node, L"Items")) {
        ImportItems(Component, Node);
        return true;
    }
    if (ChildElement(Node, L"Columns")) {
        ImportColumns(Component, Node);
        return true;
    }
    return false;
}

void TMutlLanguage::ImportItems(TComponent *Component, const IXMLNodePtr &Node)
{
    ApplyAttributes(Component, Node);
    TStringList lines;
    for (const IXMLNodePtr &item : ChildElements(ChildElement(Node, L"Items")))
        if (SameXMLName(item->GetNodeName(), L"Item")) lines.Add(AttributeText(item, L"Caption"));
    TStrings *items = ItemsOf(Component);
    if (items) items->Assign(&lines);
    else ReportLanguageError(Format(L"%s: no item list", {Component->Name()}));
}

void TMutlLanguage::ImportColumns(TComponent *Component, const IXMLNodePtr &Node)
{
    ApplyAttributes(Component, Node);
    // The IColumnCaptions interface is preferred; the Columns collection is read only when the
    // component lacks it.
    auto *captions = dynamic_cast<IColumnCaptions *>(Component);
    TCollection *columns = captions ? nullptr : ColumnsOf(Component);
    // Count is the number of columns that already exist, or 0 when there are neither. With 3
    // columns and 5 "Column" elements only the first 3 are set; with fewer elements, the remaining
    // captions stay as they are.
    const int count = captions ? captions->ColumnCaptionCount() : columns ? columns->Count() : 0;
    int i = 0;
    for (const IXMLNodePtr &col : ChildElements(ChildElement(Node, L"Columns"))) {
        if (!SameXMLName(col->GetNodeName(), L"Column")) continue;
        if (i >= count) break;
        const String caption = AttributeText(col, L"Caption");
        if (captions) {
            captions->SetColumnCaption(i, caption);
        } else if (const TPropInfo *p = GetPropInfo(columns->Items(i), L"Caption")) {
            if (!p->ReadOnly()) SetPropText(columns->Items(i), p, caption);
        }
        ++i;
    }
    // Repaints a control so the new captions show.
    if (auto *control = dynamic_cast<TControl *>(Component)) control->Invalidate();
}

// True means the component was handled. For menu items, true marks a separator or empty caption,
// which the caller then leaves out; other menu items give false.
bool TMutlLanguage::ExportComponent(TComponent *Component, const IXMLNodePtr &Node)
{
    if (!Component) return false;
    for (const wchar_t *name : {L"TRzRadioGroup", L"TRadioGroup", L"TCombobox", L"TFSCombobox"})
        if (ClassChainIs(Component, name)) {
            ExportItems(Component, Node);
            return true;
        }
    // The list view by name, or any list that offers its column captions.
    if (ClassChainIs(Component, L"TFSListView") || dynamic_cast<IColumnCaptions *>(Component)) {
        ExportColumns(Component, Node);
        return true;
    }
    if (ClassChainIs(Component, L"TMenuItem")) {
        const TPropInfo *p = GetPropInfo(Component, L"Caption");
        const String caption = p ? GetPropText(Component, p) : String();
        return caption.empty() || caption == L"-";
    }
    return false;
}

void TMutlLanguage::ExportItems(TComponent *Component, const IXMLNodePtr &Node)
{
    // One element named after the component. A Caption attribute is written only when the caption
    // is not empty, and "Items" only when the list has entries.
    IXMLNodePtr e(Node->AppendChildElement(Component->Name()).get());
    if (const TPropInfo *p = GetPropInfo(Component, L"Caption"); p && IsSettableKind(p->Kind)) {
        const String caption = GetPropText(Component, p);
        if (!caption.empty()) e->SetAttribute(L"Caption", caption);
    }
    TStrings *items = ItemsOf(Component);
    if (!items || items->Count() == 0) return;
    IXMLNodePtr list(e->AppendChildElement(L"Items").get());
    for (int i = 0; i < items->Count(); ++i)
        list->AppendChildElement(L"Item")->SetAttribute(L"Caption", items->Strings(i));
}

void TMutlLanguage::ExportColumns(TComponent *Component, const IXMLNodePtr &Node)
{
    // The component's element is appended even when it has no columns; it then stays without
    // children.
    IXMLNodePtr e(Node->AppendChildElement(Component->Name()).get());
    auto *captions = dynamic_cast<IColumnCaptions *>(Component);
    TCollection *columns = captions ? nullptr : ColumnsOf(Component);
    const int count = captions ? captions->ColumnCaptionCount() : columns ? columns->Count() : 0;
    if (count == 0) return;
    IXMLNodePtr list(e->AppendChildElement(L"Columns").get());
    for (int i = 0; i < count; ++i)
        list->AppendChildElement(L"Column")->SetAttribute(
            L"Caption", captions ? captions->ColumnCaption(i) : columns->Items(i)->DisplayName());
}
