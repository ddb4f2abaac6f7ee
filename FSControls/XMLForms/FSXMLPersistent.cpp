/*
 * Reads XML form data into live components through the TReader calls components already make while
 * reading their state. ReadRootComponent prepares the root and calls ReadComponentState, whose
 * TJumpReader hands ReadData back to ReadPersistent; that reads an element's attributes and value
 * elements as properties, nested object and collection elements, custom properties through
 * DefineProperties, and child component elements through ReadComponent, which recurses the same
 * way. References to components are queued as fixups and set when the outermost ReadPersistent
 * ends; those naming a component of another root move to a locked process-wide list that is
 * resolved after each root read, once that root exists and has finished reading. Components read
 * are collected in loading lists and get Loaded when the whole read, or all class levels of a
 * form, are done.
 */
#include "FSXMLPersistent.h"
#include "AppCore.h"
#include "Forms.h"
#include "Rtti.h"
#include "Streams.h"
#include "StringList.h"
#include "UnitInit.h"
#include "XMLFormRules.h"
#include <algorithm>
#include <mutex>
#include <optional>

using namespace xmlforms;
using fsxml::TXMLNode;

// A reference to a component, set once the component can be found.
struct TPropFixup {
    TObject *Instance = nullptr;         // whose property refers to the component
    TComponent *InstanceRoot = nullptr;  // the root being read when it was queued
    // The property to set; SetPropFromText queues only class properties.
    const TPropInfo *Prop = nullptr;
    String RootName;                     // process-wide fixups: the global component it waits for
    String Name;                         // path from that root (from InstanceRoot for reader fixups)
};

// Components read by one or more reads; each gets Loaded once when the list's owner ends it.
struct TLoadingList {
    // Add ignores a component already present, so one read by several levels or reads is notified
    // once.
    std::vector<TComponent *> Items;
    void Add(TComponent *C)
    {
        if (std::find(Items.begin(), Items.end(), C) == Items.end()) Items.push_back(C);
    }
    void Remove(TComponent *C) { Items.erase(std::remove(Items.begin(), Items.end(), C), Items.end()); }
    void NotifyLoaded()
    {
        // The size is read on every pass, so components added by a Loaded call are notified too.
        for (size_t i = 0; i < Items.size(); ++i) Items[i]->Loaded();
    }
};

// The object whose properties are read from one element. Custom-property elements are handed to
// their read procedures once per object, however often the object declares them.
struct TObjectRead {
    TPersistent *Object;
    // The element whose child elements DefineProperty and DefineBinaryProperty search for Object's
    // custom properties.
    TXMLNode *Element;
    // Custom-property elements already handed to a read procedure for this object.
    std::vector<TXMLNode *> Consumed;
    bool Consume(TXMLNode *Node)
    {
        if (std::find(Consumed.begin(), Consumed.end(), Node) != Consumed.end()) return false;
        Consumed.push_back(Node);
        return true;
    }
};

// The reader a component's ReadState receives: its ReadData reads from the element it was made for.
class TJumpReader : public TReader {
    VCL_CLASS(TJumpReader, TReader)
public:
    // The base reader reads from the empty FEmpty; the data comes from Element through ReadData
    // instead. With a null owner or element, as EventReader makes it, ReadData does nothing.
    TJumpReader(TXMLReader *Owner, TXMLNode *Element) : TReader(&FEmpty), FXMLReader(Owner), FElement(Element) {}
    void ReadData(TComponent *Instance) override
    {
        if (FXMLReader && FElement) FXMLReader->ReadPersistent(Instance, FElement);
    }

private:
    TMemoryStream FEmpty;
    TXMLReader *FXMLReader;
    TXMLNode *FElement;
};

namespace {

// ---- Process-wide fixups ------------------------------------------------------------------------

struct TGlobalFixups {
    // Recursive because the destroy hook RemoveFixupsOf can run on the same thread while
    // ResolveGlobalFixups holds the lock and sets a property that frees a component.
    std::recursive_mutex Lock;
    std::vector<TPropFixup> List;
};

TGlobalFixups &GlobalFixups()
{
    static auto *g = new TGlobalFixups;   // lives to the end of the process; emptied at unit end
    return *g;
}

// True while any pending fixup still names Obj as its instance or its root.
bool StillReferenced(TGlobalFixups &g, TObject *Obj)
{
    for (const TPropFixup &f : g.List)
        if (f.Instance == Obj || f.InstanceRoot == Obj) return true;
    return false;
}

void ClearFixupMark(TGlobalFixups &g, TObject *Obj)
{
    // Only components carry the csFixups mark, and it is cleared only when no pending fixup refers
    // to the object any more.
    if (auto *c = dynamic_cast<TComponent *>(Obj))
        if (!StillReferenced(g, c)) c->SetState(csFixups, false);
}

// The destroy hook: nothing may later write into a freed instance.
void RemoveFixupsOf(TComponent *Component)
{
    TGlobalFixups &g = GlobalFixups();
    std::lock_guard<std::recursive_mutex> lock(g.Lock);
    // Drops every pending fixup whose instance or root is Component.
    g.List.erase(std::remove_if(g.List.begin(), g.List.end(),
                                [&](const TPropFixup &f) {
                                    return f.Instance == Component || f.InstanceRoot == Component;
                                }),
                 g.List.end());
}

// Drops pending process-wide fixups of this one property, so an older reference to another root
// cannot later overwrite the value a reader has just set.
void RemoveGlobalFixupsFor(TObject *Instance, const TPropInfo *Prop)
{
    TGlobalFixups &g = GlobalFixups();
    std::lock_guard<std::recursive_mutex> lock(g.Lock);
    g.List.erase(std::remove_if(g.List.begin(), g.List.end(),
                                [&](const TPropFixup &f) { return f.Instance == Instance && f.Prop == Prop; }),
                 g.List.end());
}

void AddGlobalFixup(TPropFixup Fixup)
{
    TGlobalFixups &g = GlobalFixups();
    std::lock_guard<std::recursive_mutex> lock(g.Lock);
    // The referring component and the root it was read under both keep csFixups until
    // ClearFixupMark finds no entry naming them.
    if (auto *c = dynamic_cast<TComponent *>(Fixup.Instance)) c->SetState(csFixups, true);
    if (Fixup.InstanceRoot) Fixup.InstanceRoot->SetState(csFixups, true);
    g.List.push_back(std::move(Fixup));
}

// The hook is needed as soon as a reference can wait, whether the units were started or not.
[[maybe_unused]] const bool FixupHookSet = (RemoveFixupsHook = &RemoveFixupsOf, true);

// Registers the unit as a class library with a procedure that empties the pending fixups under the
// lock.
const TUnitRegistration FSXMLPersistentUnit(L"FSXMLPersistent", uoClassLibrary, nullptr, [] {
    TGlobalFixups &g = GlobalFixups();
    std::lock_guard<std::recursive_mutex> lock(g.Lock);
    g.List.clear();
});

// ---- Per-thread loading lists -------------------------------------------------------------------

thread_local std::vector<TLoadingList *> *LoadingStack = nullptr;

TLoadingList *CurrentLoadingList()
{
    // The innermost loading list open on the calling thread, or null when none is.
    return LoadingStack && !LoadingStack->empty() ? LoadingStack->back() : nullptr;
}

// Opens a loading list for the calling thread for its lifetime (the previous one comes back after).
class TGlobalLoading {
public:
    TGlobalLoading()
    {
        // The stack is made by the first loading list opened on the thread and freed when the last
        // one closes.
        if (!LoadingStack) LoadingStack = new std::vector<TLoadingList *>;
        LoadingStack->push_back(&FList);
    }
    ~TGlobalLoading()
    {
        LoadingStack->pop_back();
        if (LoadingStack->empty()) {
            delete LoadingStack;
            LoadingStack = nullptr;
        }
    }
    TGlobalLoading(const TGlobalLoading &) = delete;
    TGlobalLoading &operator=(const TGlobalLoading &) = delete;
    void NotifyLoaded() { FList.NotifyLoaded(); }

private:
    TLoadingList FList;
};

// ---- Helpers ------------------------------------------------------------------------------------

String ObjectName(TObject *Obj)
{
    auto *c = dynamic_cast<TComponent *>(Obj);
    // The component's Name, or the class name when Obj is no component or its name is empty.
    return c && !c->Name().empty() ? c->Name() : Obj->ClassName();
}

// A read error that already names where it happened: passed on unchanged by outer properties.
class EPropertyReadError : public EReadError {
public:
    using EReadError::EReadError;
};

EPropertyReadError ReadError(TObject *Obj, const String &Name, const String &Message)
{
    // Example: an object named Button1 and the name Caption give "Error reading Button1.Caption: "
    // followed by Message.
    return EPropertyReadError(Format(L"Error reading %s%s%s: %s", {ObjectName(Obj), L".", Name, Message}));
}

// A component along Path from Root: segments separated by "." or "->", "Owner" standing for the
// component reached so far. nullptr when a segment is not found.
TComponent *FindNestedComponent(TComponent *Root, const String &Path)
{
    // Example: "Owner.Panel1->Edit1" keeps Root for "Owner", then finds Panel1 in Root and Edit1
    // in Panel1. A null Root or an empty Path gives nullptr.
    if (!Root || Path.empty()) return nullptr;
    TComponent *cur = Root;
    size_t start = 0;
    for (;;) {
        size_t dot = Path.find(L'.', start), arrow = Path.find(L"->", start);
        // The nearer separator ends the segment; an arrow is two characters wide, a dot one.
        size_t end = std::min(dot, arrow);
        const String seg = Path.substr(start, end == String::npos ? String::npos : end - start);
        if (!SameText(seg, L"Owner")) cur = cur->FindComponent(seg);
        if (!cur || end == String::npos) return cur;
        start = end + (end == arrow ? 2 : 1);
    }
}

void SetReference(TObject *Instance, const TPropInfo *Prop, TComponent *Target)
{
    // A null Target clears the reference.
    SetPropValue(Instance, Prop, TValue(static_cast<TObject *>(Target)));
}

std::vector<TComponent *> SubComponents(TComponent *C)
{
    std::vector<TComponent *> subs;
    for (int i = 0; i < C->ComponentCount(); ++i)
        if (C->Components(i)->ComponentStyle().Contains(csSubComponent)) subs.push_back(C->Components(i));
    return subs;
}

void SetStateWithSubs(TComponent *C, const std::vector<TComponent *> &Subs, TComponentStateFlag Flag, bool On)
{
    C->SetState(Flag, On);
    for (TComponent *s : Subs) s->SetState(Flag, On);
}

// The unique name a root takes: Name itself unless another global component has it, else the
// first free Name_1, Name_2, ... The root itself never counts as taking the name.
String UniqueRootName(const String &Name, TComponent *Root)
{
    auto taken = [Root](const String &n) {
        TComponent *g = FindGlobalComponent(n);
        return g && g != Root;
    };
    // Example: "Form1" held by another global component gives "Form1_1", or "Form1_2" when that is
    // taken too.
    if (!taken(Name)) return Name;
    for (int i = 1;; ++i) {
        String n = Format(L"%s_%d", {Name, i});
        if (!taken(n)) return n;
    }
}

// Process-wide fixups whose form now exists are set (after each root read).
void ResolveGlobalFixups(const std::function<bool(const String &)> &Handled)
{
    TWriteLock nameSpace(GlobalNameSpace());
    TGlobalFixups &g = GlobalFixups();
    std::lock_guard<std::recursive_mutex> lock(g.Lock);
    // Instances and roots of the entries taken from the list; their csFixups marks are cleared at
    // the end, also when an error escapes.
    std::vector<TObject *> finished;
    auto unmark = [&] {
        for (TObject *o : finished) ClearFixupMark(g, o);
    };
    try {
        // Setting a property may free components (and so change the list): rescan after each one.
        for (;;) {
            std::optional<TPropFixup> ready;
            TComponent *root = nullptr;
            for (size_t i = 0; i < g.List.size(); ++i) {
                const TPropFixup &f = g.List[i];
                root = FindGlobalComponent(f.RootName);
                // An entry is ready when its root exists and has finished reading, or when its
                // root is missing but the property already holds an object, which drops it unset;
                // entries whose root is missing and whose property is empty stay pending.
                if (root ? !root->ComponentState().Contains(csReading)
                         : vcl_rtti::ObjectOf(GetPropValue(f.Instance, f.Prop)) != nullptr) {
                    ready = f;
                    g.List.erase(g.List.begin() + i);
                    break;
                }
            }
            if (!ready) break;
            finished.push_back(ready->Instance);
            finished.push_back(ready->InstanceRoot);
            if (!root) continue;   // the property got its value meanwhile
            try {
                // A path not found under the root sets the property to null.
                SetReference(ready->Instance, ready->Prop, FindNestedComponent(root, ready->Name));
            } catch (Exception &e) {
                EPropertyReadError err = ReadError(ready->Instance, ready->Prop->Name, e.Message());
                // ReadRootComponent passes its ErrorHandled, so an error is thrown only when
                // OnError leaves it unhandled.
                if (!Handled(err.Message())) throw err;
            }
        }
    } catch (...) {
        unmark();
        throw;
    }
    unmark();
}

String ProgramFolder()
{
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        // A result that fills the whole buffer may be cut short, so the buffer doubles and the
        // call repeats; a failed call gives an empty folder.
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), (DWORD)buf.size());
        if (n == 0) return {};
        if (n < buf.size()) return ExtractFilePath(String(buf.data(), n));
        buf.resize(buf.size() * 2);
    }
}

HMODULE ModuleOfClass(TClass Class)
{
    HMODULE module = nullptr;
    // The module whose image holds the class, looked up without adding a reference; the program's
    // own module when that lookup fails.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(Class), &module))
        module = GetModuleHandleW(nullptr);
    return module;
}

// Reads every level from below StopClass down to Form's class, each through ReadLevel.
bool LoadFormLevels(TComponent *Form, TClass StopClass, const std::function<bool(TClass)> &ReadLevel)
{
    TWriteLock nameSpace(GlobalNameSpace());
    const TComponentState state = Form->ComponentState();
    std::optional<TGlobalLoading> loading;
    // A loading list opens only when the form is neither loading nor inline; otherwise the reads
    // join the list already open and Loaded waits for the outer load.
    if (!state.Contains(csLoading) && !state.Contains(csInline)) loading.emplace();
    // Ancestor levels are read first: for TForm2 derived from TForm1 derived from StopClass,
    // TForm1's level is read, then TForm2's. The result tells whether any level was read.
    std::function<bool(TClass)> levels = [&](TClass cls) -> bool {
        if (!cls || cls == StopClass || cls == TComponent::StaticClass()) return false;
        bool read = levels(cls->Parent);
        if (ReadLevel(cls)) read = true;
        return read;
    };
    const bool read = levels(Form->ClassType());
    // Loaded runs once after all levels, and only when no level threw.
    if (loading) loading->NotifyLoaded();
    return read;
}

} // namespace

// ---- TXMLReader ---------------------------------------------------------------------------------

TXMLReader::TXMLReader() = default;
TXMLReader::~TXMLReader() = default;

bool TXMLReader::LoadDocument(const IXMLDocumentPtr &Document)
{
    // The reader is emptied first, so a document that is not an xform leaves nothing loaded.
    FDocument = nullptr;
    FFormElement = nullptr;
    bool isXForm = false;
    TXMLNode *form = XFormElement(Document, isXForm);
    if (!isXForm) return false;
    FDocument = Document;
    FFormElement = form;
    return true;
}

bool TXMLReader::LoadFile(const String &FileName)
{
    FDocument = nullptr;
    FFormElement = nullptr;
    // A missing file gives false without raising.
    if (!FileExists(FileName)) return false;
    return LoadDocument(CreateXMLDocFromFile(FileName));
}

TReader *TXMLReader::EventReader()
{
    // One reader with no element, made on first use, is shared by every event and refreshed with
    // the current root, lookup root, owner and parent before each call.
    if (!FEventReader) FEventReader = std::make_unique<TJumpReader>(nullptr, nullptr);
    FEventReader->SetRoot(FRoot);
    FEventReader->SetLookupRoot(FLookupRoot);
    FEventReader->SetOwner(FOwner);
    FEventReader->SetParent(FParent);
    return FEventReader.get();
}

bool TXMLReader::ErrorHandled(const String &Message)
{
    // Without an OnError handler every error counts as unhandled.
    if (!OnError) return false;
    bool handled = false;
    OnError(EventReader(), Message, handled);
    return handled;
}

TComponent *TXMLReader::ReadRootComponent(TComponent *Component)
{
    // Without a loaded form element or a component nothing is read and Component comes back as
    // given.
    if (!FFormElement || !Component) return Component;
    TWriteLock nameSpace(GlobalNameSpace());
    TLoadingList privateList;
    // A read inside LoadFormLevels joins the thread's open loading list; a lone read uses its own
    // list and notifies Loaded right after reading.
    TLoadingList *list = CurrentLoadingList();
    if (!list) list = &privateList;
    TLoadingList *savedLoaded = FLoaded;
    FLoaded = list;
    try {
        // A designing component keeps its state flags and its name.
        if (!Component->ComponentState().Contains(csDesigning)) {
            Component->SetState(csLoading, true);
            Component->SetState(csReading, true);
            const String name = FFormElement->GetAttribute(L"Name");
            // The form element's Name, made unique among the global components.
            if (!name.empty()) Component->SetName(UniqueRootName(name, Component));
        }
        SetRoot(Component);
        FOwner = Component;
        FParent = nullptr;   // the root keeps its own parent; its children get theirs per element
        list->Add(Component);
        ReadComponentState(Component, FFormElement);
        Component->SetState(csReading, false);
        if (list == &privateList) privateList.NotifyLoaded();
        // Cross-root references waiting for this or another root may be settable now.
        ResolveGlobalFixups([this](const String &msg) { return ErrorHandled(msg); });
    } catch (...) {
        FLoaded = savedLoaded;
        // A failed read leaves no pending fixup naming this component as instance or root.
        RemoveFixupsOf(Component);
        throw;
    }
    FLoaded = savedLoaded;
    return Component;
}

void TXMLReader::ReadComponentState(TComponent *Instance, TXMLNode *Element)
{
    // A reader bound to Element; when Instance's ReadState calls its ReadData, reading comes back
    // to ReadPersistent with this element.
    TJumpReader reader(this, Element);
    reader.SetRoot(FRoot);
    reader.SetLookupRoot(FLookupRoot);
    reader.SetAncestor(FAncestor);
    reader.SetOwner(FOwner);
    reader.SetParent(FParent);
    Instance->ReadState(reader);
}

void TXMLReader::ReadPersistent(TComponent *Instance, TXMLNode *Element)
{
    // The outermost call owns the fixup list: nested reads of child components queue into it, so a
    // reference may name a component read later in the same tree, and all are set only after the
    // whole tree is read.
    const bool outermost = !FFixups;
    if (outermost) FFixups = std::make_unique<std::vector<TPropFixup>>();
    TXMLNode *savedCurrent = FCurrent;
    TComponent *savedParent = FParent, *savedOwner = FOwner;
    try {
        // Children read within this element take the instance's child parent and owner; the root
        // owns them when the instance gives no owner.
        FParent = Instance->GetChildParent();
        FOwner = Instance->GetChildOwner();
        if (!FOwner) FOwner = FRoot;
        FCurrent = Element;
        ReadPropertiesOf(Instance, Element);
        ReadChildren(Instance, Element);
    } catch (...) {
        FCurrent = savedCurrent;
        FParent = savedParent;
        FOwner = savedOwner;
        if (outermost) FFixups.reset();
        throw;
    }
    FCurrent = savedCurrent;
    FParent = savedParent;
    FOwner = savedOwner;
    if (outermost) {
        try {
            ResolveFixups();
        } catch (...) {
            FFixups.reset();
            throw;
        }
        FFixups.reset();
    }
}

void TXMLReader::ReadPropertiesOf(TPersistent *Instance, TXMLNode *Element)
{
    TObjectRead frame{Instance, Element, {}};
    TXMLNode *savedCurrent = FCurrent;
    FCurrent = Element;
    try {
        // Attributes are read first, then child elements, then custom properties.
        for (size_t i = 0; i < Element->AttrCount(); ++i) {
            TXMLNode *attr = Element->Attrs()[i].get();
            const String &name = attr->Name();
            if (IsMetaAttribute(name)) continue;
            ReadProperty(frame, name, attr->GetNodeValue(), {}, attr);
        }
        // A child with a ClassName attribute is an object property and a value element a property
        // with its ValueType; other elements, such as components, are left to ReadChildren or to
        // custom properties.
        ForEachElement(Element, [&](TXMLNode *child) {
            if (!child->GetAttribute(L"ClassName").empty())
                ReadObjectProperty(frame, child);
            else if (IsValueElement(child))
                ReadProperty(frame, child->Name(), child->GetText(), child->GetAttribute(L"ValueType"), child);
        });
        // Lets the object's DefineProperties claim custom-property elements not yet consumed.
        DeclareCustomProperties(frame);
    } catch (...) {
        FCurrent = savedCurrent;
        throw;
    }
    FCurrent = savedCurrent;
}

void TXMLReader::ReadObjectProperty(TObjectRead &Frame, TXMLNode *Element)
{
    const String &name = Element->Name();
    const TPropInfo *prop = GetPropInfo(Frame.Object, name);
    if (!prop) throw EReadError(Format(L"Property %s does not exist", {name}));
    TPersistent *value = nullptr;
    if (prop->Kind == tkClass) value = dynamic_cast<TPersistent *>(vcl_rtti::ObjectOf(GetPropValue(Frame.Object, prop)));
    if (!value) throw EReadError(L"Invalid property path");
    // A collection's items are replaced by the element's children; any other object has its
    // properties read from the element.
    if (auto *collection = dynamic_cast<TCollection *>(value))
        ReadCollection(collection, Element);
    else
        ReadPropertiesOf(value, Element);
}

void TXMLReader::ReadProperty(TObjectRead &Frame, const String &Path, const String &Text, const String &ValueType,
                              TXMLNode *Node)
{
    // A component's Name is never read as a property; ReadComponent and ReadRootComponent set it.
    if (SameText(Path, L"Name") && dynamic_cast<TComponent *>(Frame.Object)) return;
    try {
        TObject *cur = Frame.Object;
        size_t start = 0;
        // Example: "Font.Style" takes the Font object, then sets Style on it; a segment before the
        // last that holds no object raises "Invalid property path".
        for (;;) {
            const size_t dot = Path.find(L'.', start);
            const String seg = Path.substr(start, dot == String::npos ? String::npos : dot - start);
            if (dot == String::npos) {
                const TPropInfo *prop = GetPropInfo(cur, seg);
                // An unknown last name is offered to DefineProperties of the object holding it, so
                // a custom property of that name can read its element.
                if (prop) {
                    SetPropFromText(cur, prop, Text, ValueType, Node);
                } else if (cur == Frame.Object) {
                    DeclareCustomProperties(Frame);
                } else {
                    TObjectRead inner{static_cast<TPersistent *>(cur), FCurrent, {}};
                    DeclareCustomProperties(inner);
                }
                return;
            }
            const TPropInfo *prop = FindPropInfo(cur, seg);
            TPersistent *next = nullptr;
            if (prop->Kind == tkClass) next = dynamic_cast<TPersistent *>(vcl_rtti::ObjectOf(GetPropValue(cur, prop)));
            if (!next) throw EPropertyError(L"Invalid property path");
            cur = next;
            start = dot + 1;
        }
    } catch (EPropertyReadError &) {
        throw;
    } catch (Exception &e) {
        EPropertyReadError err = ReadError(Frame.Object, Path, e.Message());
        if (!ErrorHandled(err.Message())) throw err;
    }
}

void TXMLReader::SetPropFromText(TObject *Instance, const TPropInfo *Prop, const String &Text,
                                 const String &ValueType, TXMLNode *Node)
{
    if (Prop->ReadOnly()) {
        // A sub-component is read in place through its own element; its reference stays.
        if (Prop->Kind == tkClass)
            if (auto *sub = dynamic_cast<TComponent *>(vcl_rtti::ObjectOf(GetPropValue(Instance, Prop))))
                if (sub->ComponentStyle().Contains(csSubComponent)) return;
        throw EReadError(L"Property is read-only");
    }
    switch (Prop->Kind) {
    case tkClass: {
        // A collection value type reads the items in place when the property holds a collection.
        if (ValueKindOf(ValueType) == vaCollection) {
            if (auto *collection = dynamic_cast<TCollection *>(vcl_rtti::ObjectOf(GetPropValue(Instance, Prop)))) {
                ReadCollection(collection, Node);
                return;
            }
        }
        // Otherwise Text is a component name or path, which OnReferenceName may change, queued
        // against the current root; FFixups exists only inside ReadPersistent, so this must run
        // within it.
        String name = Text;
        if (OnReferenceName) OnReferenceName(EventReader(), name);
        FFixups->push_back(TPropFixup{Instance, FRoot, Prop, {}, name});
        return;
    }
    default:
        // Methods are published methods of the root with the event's own signature.
        SetPropValue(Instance, Prop, TextToPropValue(Prop, Text, FRoot));
        return;
    }
}

void TXMLReader::ReadCollection(TCollection *Collection, TXMLNode *Element)
{
    // Clear and every Add happen within one update, and EndUpdate runs also when an item fails.
    Collection->BeginUpdate();
    try {
        Collection->Clear();
        // Each child element becomes one new item.
        ForEachElement(Element, [&](TXMLNode *item) { ReadPropertiesOf(Collection->Add(), item); });
    } catch (...) {
        Collection->EndUpdate();
        throw;
    }
    Collection->EndUpdate();
}

void TXMLReader::DeclareCustomProperties(TObjectRead &Frame)
{
    // Saved and restored so a DefineProperties that reads nested objects finds its own frame again
    // afterwards.
    TObjectRead *saved = FDefineFrame;
    FDefineFrame = &Frame;
    try {
        Frame.Object->DefineProperties(this);
    } catch (...) {
        FDefineFrame = saved;
        throw;
    }
    FDefineFrame = saved;
}

void TXMLReader::DefineProperty(const String &Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData)
{
    (void)WriteData;
    (void)HasData;
    // Writer procedures and HasData are ignored; only reading is done here.
    if (!ReadData || !FDefineFrame) return;
    TXMLNode *node = ChildElementNamed(FDefineFrame->Element, Name);
    // A custom property reads only a child element with its name, and only once per object.
    if (!node || !FDefineFrame->Consume(node)) return;
    // A TStrings takes the element's text directly as its lines.
    if (auto *strings = dynamic_cast<TStrings *>(FDefineFrame->Object)) {
        strings->SetText(node->GetText());
        return;
    }
    const TValueType kind = ValueKindOf(node->GetAttribute(L"ValueType"));
    // vaNull leaves the property unread.
    if (kind == vaNull) return;
    TMemoryStream stream;
    TWriter writer(&stream);
    try {
        // The element's text is encoded as streamed data of that kind, which the read procedure
        // then reads from the stream's start.
        WriteValueText(writer, kind, node);
    } catch (Exception &e) {
        EPropertyReadError err = ReadError(FDefineFrame->Object, Name, e.Message());
        if (ErrorHandled(err.Message())) return;
        throw err;
    }
    stream.SetPosition(0);
    TReader reader(&stream);
    reader.SetRoot(FRoot);
    reader.SetOwner(FOwner);
    reader.SetParent(FParent);
    TPersistent *target = FDefineFrame->Object;
    try {
        ReadData(&reader);
    } catch (...) {
        // A custom property that cannot take its value keeps what it had and the form is read on;
        // the failure goes to the program's log.
        String cls, msg;
        DescribeCurrentException(cls, msg);
        LogException(L"EReadError", ReadError(target, Name, msg).Message());
    }
}

void TXMLReader::DefineBinaryProperty(const String &Name, TStreamProc ReadData, TStreamProc WriteData, bool HasData)
{
    (void)WriteData;
    (void)HasData;
    if (!ReadData || !FDefineFrame) return;
    TXMLNode *node = ChildElementNamed(FDefineFrame->Element, Name);
    if (!node || !FDefineFrame->Consume(node)) return;
    // The element holds the bytes as hex text; they are read from position 0 of a memory stream.
    const std::string bytes = HexToBinary(node->GetText());
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), (int)bytes.size());
    stream.SetPosition(0);
    try {
        ReadData(&stream);
    } catch (Exception &e) {
        EPropertyReadError err = ReadError(FDefineFrame->Object, Name, e.Message());
        if (!ErrorHandled(err.Message())) throw err;
    }
}

void TXMLReader::ReadChildren(TComponent *Instance, TXMLNode *Element)
{
    TComponent *savedRoot = FRoot, *savedLookup = FLookupRoot;
    // An inline child other than the root becomes the root for its own children, so their names
    // and references are looked up in it; root and lookup root come back afterwards.
    const bool inlined = Instance != FRoot && Instance->ComponentState().Contains(csInline);
    if (inlined) SetRoot(Instance);
    try {
        ForEachElement(Element, [&](TXMLNode *child) {
            // Only elements with a Name and no ClassName are components; ClassName elements are
            // object properties read by ReadPropertiesOf.
            if (!child->GetAttribute(L"Name").empty() && child->GetAttribute(L"ClassName").empty()) ReadComponent(child);
        });
    } catch (...) {
        if (inlined) {
            FRoot = savedRoot;
            FLookupRoot = savedLookup;
        }
        throw;
    }
    if (inlined) {
        FRoot = savedRoot;
        FLookupRoot = savedLookup;
    }
}

TClass TXMLReader::FindComponentClass(const String &ClassName)
{
    // The class is looked up as a field class of the root's class, then through
    // OnFindComponentClass, then among registered classes, and must descend from TComponent.
    TClass cls = FRoot ? FindFieldClass(FRoot->ClassType(), ClassName) : nullptr;
    if (!cls && OnFindComponentClass) OnFindComponentClass(EventReader(), ClassName, cls);
    if (!cls) cls = GetClass(ClassName);
    if (!cls || !cls->InheritsFrom(TComponent::StaticClass()))
        throw EClassNotFound(Format(L"Class %s not found", {ClassName}));
    return cls;
}

void TXMLReader::ReadComponent(TXMLNode *Element)
{
    const String name = Element->GetAttribute(L"Name");
    if (IsInheritedElement(Element)) {
        // Made by an ancestor level: read into it.
        TComponent *existing = FOwner ? FOwner->FindComponent(name) : nullptr;
        if (!existing) throw EReadError(Format(L"Ancestor for '%s' not found", {name}));
        // csReading is set on the component and its sub-components only while its element is read,
        // and cleared again on failure.
        const std::vector<TComponent *> subs = SubComponents(existing);
        SetStateWithSubs(existing, subs, csReading, true);
        try {
            ReadComponentState(existing, Element);
        } catch (...) {
            SetStateWithSubs(existing, subs, csReading, false);
            throw;
        }
        SetStateWithSubs(existing, subs, csReading, false);
        // Loaded for it and its sub-components waits for the loading list's owner.
        FLoaded->Add(existing);
        for (TComponent *s : subs) FLoaded->Add(s);
        return;
    }

    const TClass cls = FindComponentClass(Element->Name());
    TComponent *component = nullptr;
    try {
        // OnCreateComponent may supply the component; otherwise the class makes one owned by
        // FOwner, and a result that is not a component is deleted.
        if (OnCreateComponent) OnCreateComponent(EventReader(), cls, component);
        if (!component) {
            TObject *obj = cls->CreateInstance(FOwner);
            component = dynamic_cast<TComponent *>(obj);
            if (!component) {
                delete obj;
                throw EClassNotFound(Format(L"Class %s not found", {Element->Name()}));
            }
        }
    } catch (...) {
        // A failure while creating goes to ApplicationHandleException when set and is then thrown
        // on.
        if (ApplicationHandleException) ApplicationHandleException(this);
        throw;
    }
    std::vector<TComponent *> subs;
    try {
        subs = SubComponents(component);
        SetStateWithSubs(component, subs, csLoading, true);
        component->SetParentComponent(FParent);
        String newName = name;
        // OnSetName may change the name read from the element before it is set.
        if (OnSetName) OnSetName(EventReader(), component, newName);
        component->SetName(newName);
        SetStateWithSubs(component, subs, csReading, true);
        ReadComponentState(component, Element);
        SetStateWithSubs(component, subs, csReading, false);
        FLoaded->Add(component);
        for (TComponent *s : subs) FLoaded->Add(s);
    } catch (...) {
        // A component whose read fails is taken off the loading list and freed, so it gets no
        // Loaded.
        FLoaded->Remove(component);
        for (TComponent *s : subs) FLoaded->Remove(s);
        component->Free();
        throw;
    }
}

void TXMLReader::ResolveFixups()
{
    std::vector<TPropFixup> fixups;
    // The list is taken whole, leaving FFixups empty.
    fixups.swap(*FFixups);
    for (TPropFixup &f : fixups) {
        TComponent *target = FindNestedComponent(f.InstanceRoot, f.Name);
        // The reader's own setting supersedes any pending cross-root fixup of the same property.
        RemoveGlobalFixupsFor(f.Instance, f.Prop);
        // A plain name is set even when not found, which clears the property. A dotted path not
        // found under the current root becomes RootName and Name: "Form2.Button1" waits globally
        // for root Form2 and its Button1.
        if (target || f.Name.find(L'.') == String::npos) {
            try {
                SetReference(f.Instance, f.Prop, target);
            } catch (Exception &e) {
                EPropertyReadError err = ReadError(f.Instance, f.Prop->Name, e.Message());
                if (!ErrorHandled(err.Message())) throw err;
            }
        } else {
            const size_t dot = f.Name.find(L'.');
            f.RootName = f.Name.substr(0, dot);
            f.Name = f.Name.substr(dot + 1);
            AddGlobalFixup(std::move(f));
        }
    }
}

// ---- Files and embedded data --------------------------------------------------------------------

bool ReadComponentXML(const String &FileName, TComponent *Component)
{
    TXMLReader reader;
    // False when the file is missing or holds no xform document.
    if (!reader.LoadFile(FileName)) return false;
    reader.ReadRootComponent(Component);
    return true;
}

bool LoadFormFromXML(TComponent *Form, TClass StopClass, const String &Folder)
{
    // Each class level has its own file named after the class, such as TForm2.xfm, in Folder or,
    // when Folder is empty, in the program's folder.
    const String folder = IncludeTrailingPathDelimiter(Folder.empty() ? ProgramFolder() : Folder);
    return LoadFormLevels(Form, StopClass,
                          [&](TClass cls) { return ReadComponentXML(folder + cls->Name + L".xfm", Form); });
}

IXMLDocumentPtr FindFormData(HMODULE Module, const String &ClassName)
{
    // The data is the RCDATA resource named after the class, and counts only when it parses as an
    // xform document.
    HRSRC res = FindResourceW(Module, ClassName.c_str(), MAKEINTRESOURCEW(10));   // RT_RCDATA
    if (!res) return nullptr;
    HGLOBAL data = LoadResource(Module, res);
    const void *bytes = data ? LockResource(data) : nullptr;
    const DWORD size = SizeofResource(Module, res);
    if (!bytes) return nullptr;
    IXMLDocumentPtr doc = CreateXMLDocFromXML(std::string(static_cast<const char *>(bytes), size));
    bool isXForm = false;
    XFormElement(doc, isXForm);
    return isXForm ? doc : nullptr;
}

// Looks in the module that contains the class.
IXMLDocumentPtr FindFormData(TClass Class) { return FindFormData(ModuleOfClass(Class), Class->Name); }

bool LoadFormFromResources(TComponent *Form, TClass StopClass)
{
    // Levels without a resource read nothing; each level found is read into the same form by a
    // fresh reader.
    return LoadFormLevels(Form, StopClass, [&](TClass cls) {
        IXMLDocumentPtr doc = FindFormData(cls);
        if (!doc) return false;
        TXMLReader reader;
        reader.LoadDocument(doc);
        reader.ReadRootComponent(Form);
        return true;
    });
}

namespace {

// Global components are the screen's forms (of every form class).
TComponent *FindForm(const String &Name)
{
    // Names compare without case; no screen or an empty name finds nothing.
    if (!Screen || Name.empty()) return nullptr;
    for (int i = 0; i < Screen->CustomFormCount(); ++i)
        if (SameText(Screen->CustomForms(i)->Name(), Name)) return Screen->CustomForms(i);
    return nullptr;
}

// Forms read their designed data through this reader from the moment the program starts.
[[maybe_unused]] const bool FormDataReader = (InitInheritedComponentHook = &LoadFormFromResources,
                                              RegisterFindGlobalComponentProc(&FindForm), true);

} // namespace

int PendingGlobalFixupCount()
{
    TGlobalFixups &g = GlobalFixups();
    std::lock_guard<std::recursive_mutex> lock(g.Lock);
    // The number of cross-root references still waiting for their root.
    return (int)g.List.size();
}

void UseXMLFormData() {}
