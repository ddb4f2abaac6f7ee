/*
 * Checks an xform description against the classes it names, without reading it into a form, and
 * returns each problem as "path: message". LintFormDescription finds the form element and hands it
 * to a TLinter. The linter first gathers the component names of the root's ancestor levels, taken
 * from their embedded descriptions, and of this description. It then walks attributes and child
 * elements, resolving property paths through RTTI on the class and on a probe instance where one
 * can be made. References are checked against the gathered names, event handlers against the
 * root's published methods, and other values by converting their text.
 */
#include "FormLint.h"
#include "Components.h"
#include "FSXMLPersistent.h"
#include "Rtti.h"
#include "Streams.h"
#include "XMLFormRules.h"
#include <map>

using namespace xmlforms;
using fsxml::TXMLNode;

namespace {

// Collects the names of the custom properties an object declares.
class TDeclaredNames : public TFiler {
public:
    // Filled in the order DefineProperties declares them; duplicates are kept.
    std::vector<String> Names;
    void DefineProperty(const String &Name, TReaderProc, TWriterProc, bool) override { Names.push_back(Name); }
    void DefineBinaryProperty(const String &Name, TStreamProc, TStreamProc, bool) override { Names.push_back(Name); }
    void FlushBuffer() override {}
};

// True only when Live is a TPersistent whose DefineProperties declares Name, compared ignoring
// case; each call runs DefineProperties again into a fresh collector.
bool Declares(TObject *Live, const String &Name)
{
    auto *p = dynamic_cast<TPersistent *>(Live);
    if (!p) return false;
    TDeclaredNames names;
    p->DefineProperties(&names);
    for (const String &n : names.Names)
        if (SameText(n, Name)) return true;
    return false;
}

// What the reader takes for a child component.
bool IsComponentElement(TXMLNode *E)
{
    // An element that also carries ClassName counts as an object property, not a component, even
    // when it has a Name.
    return !E->GetAttribute(L"Name").empty() && E->GetAttribute(L"ClassName").empty();
}

// A component made to look at, freed at the end; nullptr when the class cannot be made alone.
struct TProbe {
    TObject *Obj = nullptr;
    // A constructor that throws leaves Obj nullptr, and the checks then run on the class alone,
    // skipping those that need a live object.
    explicit TProbe(TClass Cls)
    {
        try {
            Obj = Cls->CreateInstance(nullptr);
        } catch (...) {
            Obj = nullptr;
        }
    }
    ~TProbe() { FreeObject(Obj); }
    // Not copyable, so Obj is freed by exactly one destructor.
    TProbe(const TProbe &) = delete;
    TProbe &operator=(const TProbe &) = delete;
};

class TLinter {
public:
    // Problems is held by reference and must outlive the linter.
    TLinter(TClass Root, std::vector<String> &Problems) : FRoot(Root), FProblems(Problems) {}

    void Run(TXMLNode *Form)
    {
        // Names of the ancestor levels, then of this one.
        for (TClass c = FRoot ? FRoot->Parent : nullptr; c; c = c->Parent) {
            bool isXForm = false;
            if (IXMLDocumentPtr doc = FindFormData(c))
                if (TXMLNode *f = XFormElement(doc, isXForm)) CollectNames(f, FAncestorNames);
        }
        CollectNames(Form, FNames);
        // emplace keeps an existing key, so a name in this description keeps its own class over an
        // ancestor's.
        for (auto &[key, cls] : FAncestorNames) FNames.emplace(key, cls);

        const String path = FRoot->Name;
        if (!SameText(Form->Name(), FRoot->Name))
            Problem(path, Format(L"the form element %s does not name the class", {Form->Name()}));
        // Required only when the root class publishes PixelsPerInch.
        if (GetPropInfo(FRoot, L"PixelsPerInch") && Form->GetAttribute(L"PixelsPerInch").empty())
            Problem(path, L"PixelsPerInch missing (the design resolution)");
        // Passed down through every component element, so it counts names across the whole form,
        // not only among siblings.
        std::map<String, int> siblings;
        Object(FRoot, nullptr, Form, path, true, siblings);
    }

private:
    void Problem(const String &Path, const String &Message) { FProblems.push_back(Path + L": " + Message); }

    // Recurses only into component elements; for an unknown class the name is still recorded, with
    // nullptr.
    void CollectNames(TXMLNode *E, std::map<String, TClass> &Out)
    {
        ForEachElement(E, [&](TXMLNode *c) {
            if (!IsComponentElement(c)) return;
            TClass cls = ComponentClass(c->Name());
            Out.emplace(UpperCase(c->GetAttribute(L"Name")), cls);
            CollectNames(c, Out);
        });
    }

    // The root's field class is tried before the registered classes; a class that is not a
    // TComponent gives nullptr.
    TClass ComponentClass(const String &Name)
    {
        TClass cls = FRoot ? FindFieldClass(FRoot, Name) : nullptr;
        if (!cls) cls = GetClass(Name);
        return cls && cls->InheritsFrom(TComponent::StaticClass()) ? cls : nullptr;
    }

    // Cls: the object's class; Live: an instance when one could be made.
    void Object(TClass Cls, TObject *Live, TXMLNode *E, const String &Path, bool IsComponent,
                std::map<String, int> &Names)
    {
        for (size_t i = 0; i < E->AttrCount(); ++i) {
            TXMLNode *a = E->Attrs()[i].get();
            const String &name = a->Name();
            if (IsMetaAttribute(name)) continue;
            // A component's Name is its identity, not a property to check.
            if (IsComponent && SameText(name, L"Name")) continue;
            PropertyPath(Cls, Live, name, a->GetNodeValue(), {}, Path, true);
        }
        // The order of the tests decides the kind: ClassName first, then component, then custom
        // property (only with a live object and no published property of that name), then value
        // element.
        ForEachElement(E, [&](TXMLNode *c) {
            const String &name = c->Name();
            if (!c->GetAttribute(L"ClassName").empty())
                ObjectProperty(Cls, Live, c, Path);
            else if (IsComponentElement(c))
                IsComponent ? Component(c, Path, Names)
                            : Problem(Path + L"." + c->GetAttribute(L"Name"), L"only components hold components");
            else if (Live && !GetPropInfo(Cls, name) && Declares(Live, name))
                CustomValue(c, Path + L"." + name);
            else if (IsValueElement(c))
                PropertyPath(Cls, Live, name, c->GetText(), c->GetAttribute(L"ValueType"), Path, false);
            else if (GetPropInfo(Cls, name))
                Problem(Path + L"." + name, L"not read: a property element needs a ValueType or a ClassName");
            else
                Problem(Path + L"." + name, Format(L"Property %s does not exist", {name}));
        });
    }

    // For a collection, each child element is checked as an item with the item class and no
    // instance, under a path such as "Columns[0]". Without a live object a collection-typed
    // property is not checked at all.
    void ObjectProperty(TClass Cls, TObject *Live, TXMLNode *E, const String &Path)
    {
        const String &name = E->Name();
        const String path = Path + L"." + name;
        const TPropInfo *prop = GetPropInfo(Cls, name);
        if (!prop) return Problem(path, Format(L"Property %s does not exist", {name}));
        if (prop->Kind != tkClass || !prop->PropType || !prop->PropType->ClassType ||
            !prop->PropType->ClassType->InheritsFrom(TPersistent::StaticClass()))
            return Problem(path, L"Invalid property path");
        TObject *sub = Live ? vcl_rtti::ObjectOf(GetPropValue(Live, prop)) : nullptr;
        if (Live && !dynamic_cast<TPersistent *>(sub)) return Problem(path, L"Invalid property path");
        TClass subCls = sub ? sub->ClassType() : prop->PropType->ClassType;
        // Object properties hold no components, so their names are counted in a throwaway map.
        std::map<String, int> none;
        if (auto *collection = dynamic_cast<TCollection *>(sub)) {
            int i = 0;
            ForEachElement(E, [&](TXMLNode *item) {
                Object(collection->ItemClass(), nullptr, item, Format(L"%s[%d]", {path, i++}), false, none);
            });
        } else if (!subCls->InheritsFrom(TCollection::StaticClass())) {
            Object(subCls, sub, E, path, false, none);
        }
    }

    // For two elements named btnOK, Names["BTNOK"]++ returns 0 and then 1, so only the second is
    // reported. An element without the inherited flag whose name exists at an ancestor level is
    // reported as well.
    void Component(TXMLNode *E, const String &Path, std::map<String, int> &Names)
    {
        const String name = E->GetAttribute(L"Name");
        const String path = Path + L"." + name;
        const TClass cls = ComponentClass(E->Name());
        if (!cls) return Problem(path, Format(L"Class %s not found", {E->Name()}));
        if (!IsValidIdent(name)) Problem(path, Format(L"'%s' is not a valid component name", {name}));
        const bool inherited = IsInheritedElement(E);
        const String key = UpperCase(name);
        if (Names[key]++ > 0 || (!inherited && FAncestorNames.count(key)))
            Problem(path, Format(L"A component named %s already exists", {name}));
        // The probe has no owner and is freed on return, after its whole subtree has been checked.
        TProbe probe(cls);
        Object(cls, probe.Obj, E, path, true, Names);
    }

    // Converts the text into a throwaway stream only to see whether it converts; a conversion
    // error becomes the problem text.
    void CustomValue(TXMLNode *E, const String &Path)
    {
        const TValueType kind = ValueKindOf(E->GetAttribute(L"ValueType"));
        if (kind == vaExtended || kind == vaSingle || kind == vaDouble || kind == vaCurrency || kind == vaDate)
            return Problem(Path, L"float and date values are read in the locale's format: not in descriptions");
        // A null value has nothing to convert.
        if (kind == vaNull) return;
        TMemoryStream stream;
        TWriter writer(&stream);
        try {
            WriteValueText(writer, kind, E);
        } catch (Exception &e) {
            Problem(Path, e.Message());
        }
    }

    // Walks a dotted path segment by segment, following the live object where there is one and
    // otherwise the declared class. For "Font.Style" on the form, "Font" must be a class property
    // of a TPersistent type, and "Style" is then checked as a value on the font.
    void PropertyPath(TClass Cls, TObject *Live, const String &Path, const String &Text, const String &ValueType,
                      const String &Where, bool Attribute)
    {
        const String where = Where + L"." + Path;
        TClass cls = Cls;
        TObject *live = Live;
        size_t start = 0;
        for (;;) {
            const size_t dot = Path.find(L'.', start);
            const String seg = Path.substr(start, dot == String::npos ? String::npos : dot - start);
            const TPropInfo *prop = GetPropInfo(cls, seg);
            // On the last segment a custom property is reported as misplaced, because the reader
            // takes custom values from child elements only.
            if (dot == String::npos) {
                if (prop) return Value(prop, live, Text, ValueType, where);
                if (live && Declares(live, seg))
                    return Problem(where, Attribute ? L"custom properties are read from child elements only"
                                                    : L"custom properties are child elements of their object");
                return Problem(where, Format(L"Property %s does not exist", {seg}));
            }
            if (!prop) return Problem(where, Format(L"Property %s does not exist", {seg}));
            if (prop->Kind != tkClass || !prop->PropType || !prop->PropType->ClassType ||
                !prop->PropType->ClassType->InheritsFrom(TPersistent::StaticClass()))
                return Problem(where, L"Invalid property path");
            TObject *next = live ? vcl_rtti::ObjectOf(GetPropValue(live, prop)) : nullptr;
            if (live && !dynamic_cast<TPersistent *>(next)) return Problem(where, L"Invalid property path");
            live = next;
            cls = next ? next->ClassType() : prop->PropType->ClassType;
            start = dot + 1;
        }
    }

    void Value(const TPropInfo *Prop, TObject *Live, const String &Text, const String &ValueType, const String &Where)
    {
        // A read-only class property passes only when a live instance holds a subcomponent there;
        // without a live object it is always reported.
        if (Prop->ReadOnly()) {
            if (Prop->Kind == tkClass && Live)
                if (auto *sub = dynamic_cast<TComponent *>(vcl_rtti::ObjectOf(GetPropValue(Live, Prop))))
                    if (sub->ComponentStyle().Contains(csSubComponent)) return;
            return Problem(Where, L"Property is read-only");
        }
        switch (Prop->Kind) {
        case tkFloat: return Problem(Where, L"float and date values are read in the locale's format: not in descriptions");
        case tkClass: {
            if (ValueKindOf(ValueType) == vaCollection) return;
            const String name = Trim(Text);
            if (name.empty() || SameText(name, L"nil")) return;
            // References to another form are resolved later, when that form exists, so they are
            // not checked here.
            if (name.find(L'.') != String::npos || name.find(L"->") != String::npos) return;   // another form's
            // Ancestor names are included; a name whose class is unknown (nullptr) passes the type
            // check.
            auto it = FNames.find(UpperCase(name));
            if (it == FNames.end()) return Problem(Where, Format(L"Component %s not found", {name}));
            const TClass want = Prop->PropType ? Prop->PropType->ClassType : nullptr;
            if (want && it->second && !it->second->InheritsFrom(want)) return Problem(Where, L"Invalid property value");
            return;
        }
        case tkMethod: {
            const String name = Trim(Text);
            if (name.empty()) return;
            // The handler must be a published method of the root class with a signature identical
            // to the event type's.
            const TPublishedMethod *m = FindPublishedMethod(FRoot, name);
            if (!m || !Prop->PropType || !Prop->PropType->Signature || *m->Signature != *Prop->PropType->Signature)
                return Problem(Where, L"Invalid property value");
            return;
        }
        default:
            try {
                // Only checks that the text converts; no instance is given.
                TextToPropValue(Prop, Text, nullptr);
            } catch (Exception &e) {
                Problem(Where, e.Message());
            }
        }
    }

    TClass FRoot;
    std::vector<String> &FProblems;
    // Holds this level's names and its ancestors'.
    std::map<String, TClass> FNames;          // upper-case name -> class (nullptr when unknown)
    std::map<String, TClass> FAncestorNames;
};

BOOL CALLBACK CollectResourceName(HMODULE, LPCWSTR, LPWSTR Name, LONG_PTR Param)
{
    // Integer resource IDs are skipped; returning TRUE keeps the enumeration going.
    if (!IS_INTRESOURCE(Name)) reinterpret_cast<std::vector<String> *>(Param)->push_back(Name);
    return TRUE;
}

std::vector<String> RCDataNames(HMODULE Module)
{
    std::vector<String> names;
    // Type 10 is RT_RCDATA; a module without such resources gives an empty list.
    EnumResourceNamesW(Module, MAKEINTRESOURCEW(10), &CollectResourceName, reinterpret_cast<LONG_PTR>(&names));
    return names;
}

} // namespace

std::vector<String> LintFormDescription(const IXMLDocumentPtr &Document, TClass RootClass)
{
    std::vector<String> problems;
    bool isXForm = false;
    TXMLNode *form = XFormElement(Document, isXForm);
    const String name = RootClass ? String(RootClass->Name) : String(L"?");
    // A document that is not xform gives a single problem, named after RootClass or "?".
    if (!isXForm) {
        problems.push_back(name + L": not an xform document");
        return problems;
    }
    // An xform document without a form element has nothing to check.
    if (!form) return problems;
    if (!RootClass) {
        problems.push_back(Format(L"Class %s not found", {form->Name()}));
        return problems;
    }
    TLinter(RootClass, problems).Run(form);
    return problems;
}

std::vector<String> EmbeddedFormDataNames(HMODULE Module)
{
    // nullptr means the program's own executable.
    if (!Module) Module = GetModuleHandleW(nullptr);
    std::vector<String> out;
    // Only resources that FindFormData accepts as xform documents are listed.
    for (const String &n : RCDataNames(Module))
        if (FindFormData(Module, n)) out.push_back(n);
    return out;
}

std::vector<String> LintEmbeddedFormData(HMODULE Module, const std::vector<TClass> &Classes)
{
    if (!Module) Module = GetModuleHandleW(nullptr);
    std::vector<String> problems;
    for (const String &n : RCDataNames(Module)) {
        TClass cls = nullptr;
        // The last class in Classes whose name matches ignoring case wins; otherwise the
        // registered class is used.
        for (TClass c : Classes)
            if (SameText(c->Name, n)) cls = c;
        if (!cls) cls = GetClass(n);
        IXMLDocumentPtr doc = FindFormData(Module, n);
        if (!doc) {
            // A resource that is not an xform document and matches no class is skipped silently.
            if (cls) problems.push_back(String(cls->Name) + L": not an xform document");
            continue;
        }
        if (!cls) {
            bool isXForm = false;
            TXMLNode *form = XFormElement(doc, isXForm);   // resource names come upper-cased
            // The form element's name is preferred because it keeps the class's own case.
            problems.push_back(Format(L"Class %s not found", {form ? form->Name() : n}));
            continue;
        }
        for (String &p : LintFormDescription(doc, cls)) problems.push_back(std::move(p));
    }
    return problems;
}
