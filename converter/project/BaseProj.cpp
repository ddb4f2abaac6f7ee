/*
 * Gives project objects a persistent state made of their published properties, read and written
 * through RTTI, and gives lists ownership of such objects. TProjObj makes its child objects after
 * construction and frees them before destruction. SaveToNode, LoadFromNode and GetXMLText recurse
 * from a project object into its child objects and lists, and from a list into its items. Each
 * object and list keeps its owner, so a Changed call climbs from an item through its list up to
 * TBaseProj. The Loading and UpdateLock flags stop that climb. TBaseProj wraps the tree in an XML
 * file whose root carries the program's version.
 */
#include "BaseProj.h"
#include "WideFileUtils.h"
#include <windows.h>
#include <vector>

namespace {

TProjObj *AsProjObj(TObject *o) { return dynamic_cast<TProjObj *>(o); }
TBaseObjList *AsObjList(TObject *o) { return dynamic_cast<TBaseObjList *>(o); }

bool IsStringKind(TTypeKind k) { return k == tkString || k == tkLString || k == tkWString || k == tkUString; }

// Kinds stored as a value (not objects, events or anything without a text form).
bool IsValueKind(TTypeKind k)
{
    switch (k) {
    case tkInteger:
    case tkInt64:
    case tkEnumeration:
    case tkFloat:
    case tkSet:
    case tkChar:
    case tkWChar: return true;
    default: return IsStringKind(k);
    }
}

// Gives nullptr for a property that is not of class kind or has no type information, so
// IsChildClass then rejects it.
TClass DeclaredClass(const TPropInfo *p)
{
    return p->Kind == tkClass && p->PropType ? p->PropType->ClassType : nullptr;
}

bool IsChildClass(TClass cls)
{
    return cls && (cls->InheritsFrom(TProjObj::StaticClass()) || cls->InheritsFrom(TBaseObjList::StaticClass()));
}

// Neither the name nor the value is escaped here; GetXMLText escapes scalar text before calling.
String Tagged(const String &name, const String &value) { return L"<" + name + L">" + value + L"</" + name + L">"; }

// Text of an element into a property value; unparsable numbers give 0.
TValue ValueFromText(const TPropInfo *p, const String &text)
{
    switch (p->Kind) {
    case tkInteger:
        try {
            return TextToPropValue(p, text);
        } catch (const Exception &) {
            return TValue(int64_t(0));
        }
    case tkInt64: return TValue(StrToInt64Def(Trim(text), 0));
    case tkFloat: {
        double d = 0;
        if (!TryStrToFloat(Trim(text), d)) d = 0;
        return TValue(d);
    }
    case tkChar:
    // Takes the code of the first character only, so "AB" gives the code of 'A', and empty text
    // gives 0.
    case tkWChar: return TValue(int64_t(text.empty() ? 0 : text[0]));
    case tkEnumeration:
    case tkSet: return TextToPropValue(p, text);   // an unknown name raises
    default: return TValue(text);
    }
}

// The reader drops white space at the start of element text, so such a value travels in CDATA
// sections (split where the value holds "]]>").
void SetElementText(const IXMLNodePtr &e, const String &text)
{
    // Only a blank in the first position needs CDATA; text with no leading blank takes the plain
    // path, which escapes it.
    const bool leadingBlank = !text.empty() && (text[0] == L' ' || text[0] == L'\t' || text[0] == L'\r' || text[0] == L'\n');
    if (!leadingBlank) {
        e->SetText(text);   // the writer escapes it
        return;
    }
    IXMLDocumentPtr doc = e->GetOwnerDocument();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"]]>", start);
        // Example: for " a]]>b", "]]>" is found at 2, so the first section is " a]]" (0 to 4) and
        // the next is ">b". No section then holds the full "]]>".
        end = end == String::npos ? text.size() : end + 2;   // "]]" ends one section, ">" starts the next
        e->AppendChild(IXMLNodePtr(doc->CreateCDATASection(text.substr(start, end - start)).get()));
        start = end;
    }
}

// Sets a flag for the lifetime of the guard (cleared also when loading raises).
struct TFlagGuard {
    bool &Flag;
    explicit TFlagGuard(bool &f) : Flag(f) { Flag = true; }
    ~TFlagGuard() { Flag = false; }
};

} // namespace

// ---- TProjObj ----------------------------------------------------------------------------------

TProjObj::TProjObj(TObject *AOwner) : FOwner(AOwner) {}

// Runs after the derived constructor, so children it already made are kept by the check in
// CreatePublishedObjects.
void TProjObj::AfterConstruction()
{
    inherited::AfterConstruction();
    CreatePublishedObjects();
}

void TProjObj::BeforeDestruction()
{
    FreePublishedObjects();
    inherited::BeforeDestruction();
}

void TProjObj::CreatePublishedObjects()
{
    // Read-only properties are skipped because they cannot be set, and non-project classes are
    // left alone.
    for (const TPropInfo *p : GetPropList(ClassType())) {
        TClass cls = DeclaredClass(p);
        if (!IsChildClass(cls) || p->ReadOnly()) continue;
        if (vcl_rtti::ObjectOf(GetPropValue(this, p))) continue;   // made by the derived constructor
        TObject *child = cls->CreateInstance(this);
        try {
            // If setting fails, the new child is freed here so it does not leak, and the error
            // goes on.
            SetPropValue(this, p, TValue(child));
        } catch (...) {
            child->Free();
            throw;
        }
    }
}

// Frees the value of any class-kind property, not only project objects. A writable property is
// cleared before the Free, so it no longer points at the freed object.
void TProjObj::FreePublishedObjects()
{
    for (const TPropInfo *p : GetPropList(ClassType())) {
        if (p->Kind != tkClass) continue;
        TObject *value = vcl_rtti::ObjectOf(GetPropValue(this, p));
        if (!value) continue;
        if (!p->ReadOnly()) SetPropValue(this, p, TValue(static_cast<TObject *>(nullptr)));
        value->Free();   // a list frees its items, and they their own children
    }
}

// Copies only properties that the source has under the same name and with the same kind. Child
// objects and lists are assigned into the existing children rather than replaced.
void TProjObj::Assign(TPersistent *Source)
{
    auto *src = dynamic_cast<TProjObj *>(Source);
    if (!src) {
        inherited::Assign(Source);
        return;
    }
    // Event handlers (OnChange and published events) belong to the receiving object: not copied.
    for (const TPropInfo *p : GetPropList(ClassType())) {
        const TPropInfo *sp = GetPropInfo(src, p->Name);
        if (!sp || sp->Kind != p->Kind) continue;
        if (p->Kind == tkClass) {
            TObject *mine = vcl_rtti::ObjectOf(GetPropValue(this, p));
            TObject *theirs = vcl_rtti::ObjectOf(GetPropValue(src, sp));
            // A child missing on either side is skipped, and so is a child shared by both objects,
            // which would otherwise be assigned to itself.
            if (!mine || !theirs || mine == theirs) continue;
            if (TProjObj *o = AsProjObj(mine)) {
                if (auto *s = dynamic_cast<TPersistent *>(theirs)) o->Assign(s);
            } else if (TBaseObjList *l = AsObjList(mine)) {
                if (TBaseObjList *s = AsObjList(theirs)) l->Assign(s);
            }
            continue;
        }
        if (!IsValueKind(p->Kind) || p->ReadOnly()) continue;
        SetPropValue(this, p, GetPropValue(src, sp));
    }
    // One change is reported after all copying, and it is dropped while UpdateLock or Loading is
    // set.
    Changed();
}

// Example: with Name "x" and Count 3 the result is "<Name>x</Name>\r\n<Count>3</Count>". Events,
// and class properties holding no project object or list, add nothing.
String TProjObj::GetXMLText()
{
    String out;
    bool first = true;
    for (const TPropInfo *p : GetPropList(ClassType())) {
        String value;
        if (p->Kind == tkClass) {
            TObject *o = vcl_rtti::ObjectOf(GetPropValue(this, p));
            if (TProjObj *c = AsProjObj(o)) value = c->GetXMLText();
            else if (TBaseObjList *l = AsObjList(o)) value = l->GetXMLText();
            else continue;
        } else if (IsValueKind(p->Kind)) {
            value = XMLEscapeText(GetPropText(this, p), false);
        } else {
            continue;
        }
        // The CRLF goes only between lines, so there is no trailing break, and an object with no
        // saved properties gives an empty string.
        if (!first) out += L"\r\n";
        first = false;
        out += Tagged(p->Name, value);
    }
    return out;
}

// Elements follow the property-list order. A class property without a project object or list
// writes no element, so loading leaves that child untouched.
void TProjObj::SaveToNode(const IXMLNodePtr &Node)
{
    for (const TPropInfo *p : GetPropList(ClassType())) {
        if (p->Kind == tkClass) {
            TObject *o = vcl_rtti::ObjectOf(GetPropValue(this, p));
            TProjObj *c = AsProjObj(o);
            TBaseObjList *l = AsObjList(o);
            if (!c && !l) continue;
            IXMLNodePtr e(Node->AppendChildElement(p->Name).get());
            if (c) c->SaveToNode(e);
            else l->SaveToNode(e);
        } else if (IsValueKind(p->Kind)) {
            IXMLNodePtr e(Node->AppendChildElement(p->Name).get());
            SetElementText(e, GetPropText(this, p));
        }
    }
}

// Properties that have no element keep their current values, and unknown element names are
// ignored. Changed is not called, so OnChange does not fire and the owner is not told; only
// Modified is set.
void TProjObj::LoadFromNode(const IXMLNodePtr &Node)
{
    {
        TFlagGuard loading(Loading);
        for (const IXMLNodePtr &e : ChildElements(Node)) {
            const TPropInfo *p = GetPropInfo(this, e->GetNodeName());
            if (!p) continue;
            if (p->Kind == tkClass) {
                TObject *o = vcl_rtti::ObjectOf(GetPropValue(this, p));
                if (TProjObj *c = AsProjObj(o)) c->LoadFromNode(e);
                else if (TBaseObjList *l = AsObjList(o)) l->LoadFromNode(e);
                continue;
            }
            if (!IsValueKind(p->Kind) || p->ReadOnly()) continue;
            // An enumeration or set with an unknown name raises here and ends the load part-way.
            // The guard still clears Loading, but Modified is not set.
            SetPropValue(this, p, ValueFromText(p, e->GetText()));
        }
    }
    Modified = true;
}

// Example: an item in a list inside a project calls the list's Changed, which calls the project's.
// The chain stops at the first object or list that is locked or loading.
void TProjObj::Changed()
{
    if (UpdateLock || Loading) return;
    Modified = true;
    if (OnChange) OnChange(this);
    if (TProjObj *o = AsProjObj(FOwner)) o->Changed();
    else if (TBaseObjList *l = AsObjList(FOwner)) l->Changed();
}

// The list's Delete frees this object, so the caller must not touch it after the call. Nothing
// happens when the owner is not a list.
void TProjObj::RemoveFromOwner()
{
    TBaseObjList *l = AsObjList(FOwner);
    if (!l) return;
    const int i = IndexInOwner();
    if (i >= 0) l->Delete(i);
}

int TProjObj::IndexInOwner() const
{
    TBaseObjList *l = AsObjList(FOwner);
    return l ? l->IndexOf(this) : -1;
}

// ---- TBaseObjList ------------------------------------------------------------------------------

TBaseObjList::TBaseObjList(TObject *AOwner) : FOwner(AOwner) {}

TBaseObjList::~TBaseObjList() { FreeItems(); }

// Works from the end and takes each item out of the list before freeing it, so the list never
// holds a freed pointer. No change is reported.
void TBaseObjList::FreeItems()
{
    while (Count() > 0) {
        TProjObj *o = GetItem(Count() - 1);
        TList::Delete(Count() - 1);
        FreeObject(o);
    }
}

// The item gets this list as its owner but is not added; the caller must Add it or free it. A nil
// class gives a message naming "nil".
TProjObj *TBaseObjList::NewItem(TClass Cls)
{
    if (!Cls || !Cls->InheritsFrom(TProjObj::StaticClass()))
        throw EInvalidCast(Format(L"Class %s is not a project object", {Cls ? String(Cls->Name) : String(L"nil")}));
    TObject *o = Cls->CreateInstance(this);
    return static_cast<TProjObj *>(o);
}

void TBaseObjList::Assign(TBaseObjList *Source)
{
    // Without this check, FreeItems would free the source's own items before they were copied.
    if (Source == this) return;
    FreeItems();
    // A null source leaves the list empty.
    if (!Source) return;
    for (int i = 0; i < Source->Count(); ++i) {
        TProjObj *src = Source->GetItem(i);
        TProjObj *o = NewItem(src->ClassType());
        try {
            o->Assign(src);
        } catch (...) {
            o->Free();
            throw;
        }
        // Add reports each item's change, which climbs to the owners unless they are locked or
        // loading.
        Add(o);
    }
}

// Example: two TFoo items give "<TFoo>…</TFoo>\r\n<TFoo>…</TFoo>"; an empty list gives an empty
// string.
String TBaseObjList::GetXMLText()
{
    String out;
    for (int i = 0; i < Count(); ++i) {
        if (i) out += L"\r\n";
        TProjObj *o = GetItem(i);
        out += Tagged(o->ClassName(), o->GetXMLText());
    }
    return out;
}

void TBaseObjList::SaveToNode(const IXMLNodePtr &Node)
{
    for (int i = 0; i < Count(); ++i) {
        TProjObj *o = GetItem(i);
        // The element is named after the item's class so that LoadFromNode can find the class
        // again with FindClass.
        IXMLNodePtr e(Node->AppendChildElement(o->ClassName()).get());
        o->SaveToNode(e);
    }
}

// Existing items are freed first. If an item fails to load, that item is freed, the items loaded
// before it stay in the list, and the error goes on.
void TBaseObjList::LoadItems(const IXMLNodePtr &Node, const std::function<TClass(const String &)> &ClassOf)
{
    {
        TFlagGuard loading(Loading);
        FreeItems();
        for (const IXMLNodePtr &e : ChildElements(Node)) {
            // A nil class from ClassOf makes NewItem raise EInvalidCast.
            TProjObj *o = NewItem(ClassOf(e->GetNodeName()));
            try {
                o->LoadFromNode(e);
            } catch (...) {
                o->Free();
                throw;
            }
            // The item's own Changed still sets its Modified and fires its OnChange, but the climb
            // stops at this list while Loading is set.
            Add(o);
        }
    }
    Modified = true;
}

void TBaseObjList::LoadFromNode(const IXMLNodePtr &Node)
{
    LoadItems(Node, [](const String &name) { return FindClass(name); });
}

// Lists have no OnChange event; they only mark themselves and pass the change upward.
void TBaseObjList::Changed()
{
    if (UpdateLock || Loading) return;
    Modified = true;
    if (TProjObj *o = AsProjObj(FOwner)) o->Changed();
    else if (TBaseObjList *l = AsObjList(FOwner)) l->Changed();
}

int TBaseObjList::Add(TProjObj *Obj)
{
    const int i = TList::Add(Obj);
    // Setting the owner first is what lets the item's Changed reach this list, and through it the
    // list's owner.
    Obj->SetOwner(this);
    Obj->Changed();
    return i;
}

void TBaseObjList::Insert(int Index, TProjObj *Obj)
{
    TList::Insert(Index, Obj);
    Obj->SetOwner(this);
    Obj->Changed();
}

// The item is taken out of the list before it is freed, and the change is reported after.
void TBaseObjList::Delete(int Index)
{
    TProjObj *o = GetItem(Index);
    TList::Delete(Index);
    FreeObject(o);
    Changed();
}

void TBaseObjList::Clear()
{
    FreeItems();
    Changed();
}

// Only the order changes here; no item is freed.
void TBaseObjList::Move(int CurIndex, int NewIndex)
{
    TList::Move(CurIndex, NewIndex);
    Changed();
}

void TBaseObjList::Exchange(int Index1, int Index2)
{
    TList::Exchange(Index1, Index2);
    Changed();
}

// ---- TProjObjList ------------------------------------------------------------------------------

TProjObj *TProjObjList::AddNew()
{
    // A nil ItemClass makes NewItem raise, and nothing is added then.
    TProjObj *o = NewItem(ItemClass);
    Add(o);
    return o;
}

void TProjObjList::LoadFromNode(const IXMLNodePtr &Node)
{
    // The element names are ignored, so a file can name its items in any way.
    LoadItems(Node, [this](const String &) { return ItemClass; });
}

// ---- TBaseProj ---------------------------------------------------------------------------------

TBaseProj::TBaseProj(TObject *) : TProjObj(nullptr) {}

// Tag and Created are plain fields, not published properties, so they are copied here before the
// published values.
void TBaseProj::Assign(TPersistent *Source)
{
    if (auto *p = dynamic_cast<TBaseProj *>(Source)) {
        Tag = p->Tag;
        Created = p->Created;
    }
    inherited::Assign(Source);
}

void TBaseProj::Changed()
{
    inherited::Changed();
    // Set even when the inherited Changed returned early because the project was loading or
    // locked.
    ProjModified = true;
}

namespace {
// GetModuleFileNameW fills the whole buffer when the path is cut off, so the buffer doubles until
// the path fits (260, then 520, and so on). A failure gives an empty string.
String ModuleFileName()
{
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), (DWORD)buf.size());
        if (n == 0) return {};
        if (n < buf.size()) return String(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}
} // namespace

void TBaseProj::SaveToFile(const String &FileName)
{
    const String version = GetExeVersionText(ModuleFileName(), true);
    IXMLDocumentPtr doc = NewXMLDocument();
    doc->SetVersion(L"1.0");
    doc->SetEncoding(L"UTF-8");
    IXMLElementPtr root = doc->CreateElement(RootName);
    doc->AppendChild(IXMLNodePtr(root.get()));
    root->SetAttribute(L"version", version);
    SaveToNode(IXMLNodePtr(root.get()));
    // 65001 is the UTF-8 code page, which matches the declared encoding.
    doc->Save(FileName, ofIndent, 65001);
    // Updated only after Save has returned, so a failed write leaves the old value.
    SavedVersion = version;
}

void TBaseProj::LoadFromFile(const String &FileName)
{
    IXMLDocumentPtr doc = NewXMLDocument();
    if (!doc->Load(FileName)) {
        IXMLParseErrorPtr e = doc->GetParseError();
        throw EXMLException(Format(L"%s (line %d, column %d)", {e ? e->Reason() : String(L"Invalid XML"),
                                                                 e ? e->Line() : 0, e ? e->LinePos() : 0}));
    }
    IXMLElementPtr root = doc->GetDocumentElement();
    if (!root) throw EXMLException(L"The project file has no root element");
    // Read before the nodes are loaded, so it holds the file's version even when loading raises.
    SavedVersion = root->GetAttribute(L"version");
    LoadFromNode(IXMLNodePtr(root.get()));
}

String GetExeVersionText(const String &FileName, bool ThreeParts)
{
    DWORD handle = 0;
    const DWORD size = WideGetFileVersionInfoSize(FileName, handle);
    if (size == 0) return {};
    std::vector<unsigned char> buffer(size);
    if (!WideGetFileVersionInfo(FileName, handle, size, buffer.data())) return {};
    VS_FIXEDFILEINFO *info = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(buffer.data(), L"\\", reinterpret_cast<void **>(&info), &len) || !info ||
        len < sizeof(VS_FIXEDFILEINFO))
        return {};
    const int major = HIWORD(info->dwFileVersionMS), minor = LOWORD(info->dwFileVersionMS);
    const int release = HIWORD(info->dwFileVersionLS), build = LOWORD(info->dwFileVersionLS);
    if (ThreeParts) return Format(L"%d.%d.%d", {major, minor, release});
    return Format(L"%d.%d.%d.%d", {major, minor, release, build});
}
