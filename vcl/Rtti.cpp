/*
 * Keeps each class's published-member tables, built once on first use from the class's Publish
 * function, along with process-wide tables of integer identifier maps, integer type information
 * and registered classes, all guarded by one recursive mutex. Values travel as TValue: the stored
 * getter and setter of a TPropInfo read and write them, and the typed helpers convert through the
 * vcl_rtti accessors. The text functions switch on a property's kind and type information,
 * resolving component and method names relative to a lookup root. Dotted paths are resolved one
 * property at a time before the last segment is used.
 */
#include "Rtti.h"
#include "Components.h"
#include <map>
#include <memory>
#include <mutex>

namespace {

std::recursive_mutex &RttiLock()
{
    // Allocated and never destroyed, so it stays usable during static initialisation and
    // destruction. It is recursive because ClassRtti holds it while a Publish function runs, and
    // publishing an integer property locks it again through IntegerTypeInfo.
    static std::recursive_mutex *m = new std::recursive_mutex;
    return *m;
}

[[noreturn]] void NoProperty(const String &name) { throw EPropertyError(Format(L"Property %s does not exist", {name})); }

struct IntegerConsts {
    // Upper-case keys make every lookup ignore case, and the unique_ptr keeps each TTypeInfo at a
    // fixed address while the map grows.
    std::map<String, std::unique_ptr<TTypeInfo>> Types;   // key: upper-case type name
    std::map<String, std::vector<TIdentMapEntry>> Maps;   // key: upper-case type name
};

IntegerConsts &Integers()
{
    static IntegerConsts *c = new IntegerConsts;
    return *c;
}

String Upper(const String &s) { return UpperCase(s); }

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// Strips blanks and square brackets from both ends only: "[ a, b ]" becomes "a, b", and an element
// such as " b" then becomes "b".
String TrimSet(const String &s)
{
    size_t b = 0, e = s.size();
    while (b < e && (IsBlank(s[b]) || s[b] == L'[' || s[b] == L']')) ++b;
    while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == L'[' || s[e - 1] == L']')) --e;
    return s.substr(b, e - b);
}

} // namespace

// ---- value access helpers ----

namespace vcl_rtti {
void InvalidValue() { throw EPropertyError(L"Invalid property value"); }

int64_t OrdinalOf(const TValue &v)
{
    if (auto p = std::get_if<int64_t>(&v)) return *p;
    // A double is truncated toward zero, so 2.9 gives 2; strings, objects, methods and an empty
    // value raise InvalidValue.
    if (auto d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
    InvalidValue();
}

double FloatOf(const TValue &v)
{
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto p = std::get_if<int64_t>(&v)) return static_cast<double>(*p);
    InvalidValue();
}

const String &StringOf(const TValue &v)
{
    // The reference points into v, so it is valid only while that TValue lives.
    if (auto s = std::get_if<String>(&v)) return *s;
    InvalidValue();
}

TObject *ObjectOf(const TValue &v)
{
    if (auto o = std::get_if<TObject *>(&v)) return *o;
    // An empty value reads as no object, so it clears a class property.
    if (std::holds_alternative<std::monostate>(v)) return nullptr;
    InvalidValue();
}

TMethodRaw MethodOf(const TValue &v)
{
    if (auto m = std::get_if<TMethodRaw>(&v)) return *m;
    if (std::holds_alternative<std::monostate>(v)) return {};
    InvalidValue();
}
} // namespace vcl_rtti

// ---- enumerations and sets ----

const TTypeInfo &BooleanTypeInfo()
{
    static const TTypeInfo info{tkEnumeration, L"Boolean", 0, {L"False", L"True"}};
    return info;
}

bool RegisterEnumNamesTo(TTypeInfo &info, const String &typeName, std::vector<String> names, int minValue)
{
    std::lock_guard<std::recursive_mutex> lock(RttiLock());
    // Every field is overwritten, so registering a type again replaces its earlier names.
    info.Kind = tkEnumeration;
    info.Name = typeName;
    info.Names = std::move(names);
    info.MinValue = minValue;
    return true;
}

bool RegisterEnumNameList(TTypeInfo &info, const String &typeName, const wchar_t *commaList)
{
    std::vector<String> names;
    String cur;
    // Splits at commas, trims each piece and skips empty ones: L"alNone, alTop,, alBottom" yields
    // three names with values 0, 1 and 2.
    for (const wchar_t *p = commaList;; ++p) {
        if (*p == L',' || *p == 0) {
            String t = Trim(cur);
            if (!t.empty()) names.push_back(t);
            cur.clear();
            if (*p == 0) break;
        } else {
            cur += *p;
        }
    }
    return RegisterEnumNamesTo(info, typeName, std::move(names), 0);
}

String GetEnumName(const TTypeInfo *info, int value)
{
    if (!info) return {};
    const int i = value - info->MinValue;
    // An ordinal outside the named range prints as a number: with MinValue 0 and three names, 5
    // gives "5".
    if (i < 0 || i >= (int)info->Names.size()) return IntToStr(value);
    return info->Names[i];
}

int GetEnumValue(const TTypeInfo *info, const String &name)
{
    if (!info) return -1;
    for (size_t i = 0; i < info->Names.size(); ++i)
        if (SameText(info->Names[i], name)) return info->MinValue + (int)i;
    return -1;
}

String SetToString(const TTypeInfo *setInfo, uint32_t bits, bool brackets)
{
    const TTypeInfo *elem = setInfo ? setInfo->CompType : nullptr;
    String out;
    // Members are listed in ascending bit order: bits 0b101 over names a, b, c give "[a,c]".
    for (int i = 0; i < 32; ++i) {
        if (!(bits & (1u << i))) continue;
        if (!out.empty()) out += L',';
        out += GetEnumName(elem, i);
    }
    return brackets ? L"[" + out + L"]" : out;
}

uint32_t StringToSet(const TTypeInfo *setInfo, const String &text)
{
    const TTypeInfo *elem = setInfo ? setInfo->CompType : nullptr;
    const String body = TrimSet(text);
    uint32_t bits = 0;
    size_t start = 0;
    // Each pass takes the text up to the next comma: "[a, c]" sets bits 0 and 2, giving 5, and
    // empty text gives 0.
    while (start <= body.size()) {
        size_t comma = body.find(L',', start);
        if (comma == String::npos) comma = body.size();
        String name = TrimSet(body.substr(start, comma - start));
        if (name.empty()) break;   // an empty element ends the list
        const int v = GetEnumValue(elem, name);
        // A name that is not a member raises, while a member whose ordinal is 32 or more is
        // accepted but dropped.
        if (v < 0) vcl_rtti::InvalidValue();
        if (v < 32) bits |= 1u << v;
        start = comma + 1;
    }
    return bits;
}

// ---- integer identifier maps ----

void RegisterIntegerConsts(const String &typeName, std::vector<TIdentMapEntry> map)
{
    std::lock_guard<std::recursive_mutex> lock(RttiLock());
    auto &entries = Integers().Maps[Upper(typeName)];
    // Entries are appended, so a second registration adds to the map, and lookups stop at the
    // first matching entry.
    entries.insert(entries.end(), map.begin(), map.end());
}

bool IdentToInt(const String &typeName, const String &ident, int &value)
{
    std::lock_guard<std::recursive_mutex> lock(RttiLock());
    auto it = Integers().Maps.find(Upper(typeName));
    if (it == Integers().Maps.end()) return false;
    for (const TIdentMapEntry &e : it->second)
        if (SameText(e.Name, ident)) {
            value = e.Value;
            return true;
        }
    return false;
}

bool IntToIdent(const String &typeName, int value, String &ident)
{
    std::lock_guard<std::recursive_mutex> lock(RttiLock());
    auto it = Integers().Maps.find(Upper(typeName));
    if (it == Integers().Maps.end()) return false;
    // When several names share a value, the first registered name is returned.
    for (const TIdentMapEntry &e : it->second)
        if (e.Value == value) {
            ident = e.Name;
            return true;
        }
    return false;
}

const TTypeInfo *IntegerTypeInfo(const String &typeName)
{
    std::lock_guard<std::recursive_mutex> lock(RttiLock());
    auto &slot = Integers().Types[Upper(typeName)];
    // Created on the first request and reused afterwards; its Name keeps the spelling of that
    // first request.
    if (!slot) {
        slot = std::make_unique<TTypeInfo>();
        slot->Kind = tkInteger;
        slot->Name = typeName;
    }
    return slot.get();
}

// ---- class data ----

TPropInfo &TClassPublisher::Add(TPropInfo info)
{
    // A property published twice under the same name, ignoring case, replaces the earlier entry in
    // place and keeps its declaration position.
    for (TPropInfo &p : FData.Props)
        if (SameText(p.Name, info.Name)) {
            p = std::move(info);
            return p;
        }
    FData.Props.push_back(std::move(info));
    return FData.Props.back();
}

const TClassRttiData &ClassRtti(TClass cls)
{
    // Once built, the data is read without the lock; this acquire load pairs with the release
    // store below, so the fully built tables are seen.
    if (TClassRttiData *ready = cls->Rtti.load(std::memory_order_acquire)) return *ready;
    std::lock_guard<std::recursive_mutex> lock(RttiLock());
    // Checked again under the lock, so two threads racing here build the data only once.
    if (!cls->Rtti.load()) {
        auto data = std::make_unique<TClassRttiData>();
        // A class that publishes nothing of its own inherits its parent's Publish.
        if (cls->Publish && (!cls->Parent || cls->Publish != cls->Parent->Publish)) {
            TClassPublisher publisher(cls, *data);
            cls->Publish(publisher);
        }
        cls->Rtti.store(data.release(), std::memory_order_release);   // lives as long as the class
    }
    return *cls->Rtti.load();
}

std::vector<const TPropInfo *> GetPropList(TClass cls)
{
    std::vector<const TPropInfo *> list;
    if (!cls) return list;
    // The parent's list comes first, then the class's own properties, and a redeclared name
    // replaces the inherited pointer in its slot: parent [A, B] and own [B, C] give [A, own B, C].
    list = GetPropList(cls->Parent);
    for (const TPropInfo &p : ClassRtti(cls).Props) {
        bool replaced = false;
        for (const TPropInfo *&q : list)
            if (SameText(q->Name, p.Name)) {
                q = &p;
                replaced = true;
                break;
            }
        if (!replaced) list.push_back(&p);
    }
    return list;
}

const TPropInfo *GetPropInfo(TClass cls, const String &name)
{
    // The class itself is searched before its parents, so a redeclared property shadows the
    // inherited one.
    for (TClass c = cls; c; c = c->Parent)
        for (const TPropInfo &p : ClassRtti(c).Props)
            if (SameText(p.Name, name)) return &p;
    return nullptr;
}

const TPropInfo *GetPropInfo(const TObject *obj, const String &name)
{
    return obj ? GetPropInfo(obj->ClassType(), name) : nullptr;
}

bool IsPublishedProp(const TObject *obj, const String &name) { return GetPropInfo(obj, name) != nullptr; }

const TPropInfo *FindPropInfo(const TObject *obj, const String &name)
{
    const TPropInfo *p = GetPropInfo(obj, name);
    if (!p) NoProperty(name);
    return p;
}

const TPublishedField *FindPublishedField(TClass cls, const String &name)
{
    for (TClass c = cls; c; c = c->Parent)
        for (const TPublishedField &f : ClassRtti(c).Fields)
            if (SameText(f.Name, name)) return &f;
    return nullptr;
}

TObject *GetPublishedField(TObject *obj, const String &name)
{
    const TPublishedField *f = obj ? FindPublishedField(obj->ClassType(), name) : nullptr;
    return f ? f->Get(obj) : nullptr;
}

bool SetPublishedField(TObject *obj, const String &name, TObject *value)
{
    const TPublishedField *f = obj ? FindPublishedField(obj->ClassType(), name) : nullptr;
    // False when obj is null, when the field is unknown, or when the field's setter refuses the
    // value.
    return f && f->Set(obj, value);
}

TClass FindFieldClass(TClass cls, const String &className)
{
    for (TClass c = cls; c; c = c->Parent)
        for (const TPublishedField &f : ClassRtti(c).Fields)
            if (SameText(f.FieldClass->Name, className)) return f.FieldClass;
    return nullptr;
}

const TPublishedMethod *FindPublishedMethod(TClass cls, const String &name)
{
    for (TClass c = cls; c; c = c->Parent)
        for (const TPublishedMethod &m : ClassRtti(c).Methods)
            if (SameText(m.Name, name)) return &m;
    return nullptr;
}

TMethodRaw MethodAddress(TObject *obj, const String &name)
{
    const TPublishedMethod *m = obj ? FindPublishedMethod(obj->ClassType(), name) : nullptr;
    return m ? m->Bind(obj) : TMethodRaw{};
}

String MethodName(TObject *obj, const TMethodRaw &method)
{
    if (!obj || !method) return {};
    for (TClass c = obj->ClassType(); c; c = c->Parent)
        for (const TPublishedMethod &m : ClassRtti(c).Methods)
            if (m.IsBoundTo(obj, method)) return m.Name;
    return {};
}

// ---- values ----

TValue GetPropValue(TObject *obj, const TPropInfo *prop) { return prop->Get(obj); }

void SetPropValue(TObject *obj, const TPropInfo *prop, const TValue &value)
{
    // Checked here, so every write, whether by name or by info, raises the same error.
    if (prop->ReadOnly()) throw EPropertyError(L"Property is read-only");
    prop->Set(obj, value);
}

TValue GetPropValue(TObject *obj, const String &name) { return GetPropValue(obj, FindPropInfo(obj, name)); }

void SetPropValue(TObject *obj, const String &name, const TValue &value)
{
    SetPropValue(obj, FindPropInfo(obj, name), value);
}

// The typed helpers convert through the vcl_rtti accessors: GetOrdProp of a float property
// truncates, and GetStrProp of a non-string property raises InvalidValue.
int64_t GetOrdProp(TObject *obj, const String &name) { return vcl_rtti::OrdinalOf(GetPropValue(obj, name)); }
void SetOrdProp(TObject *obj, const String &name, int64_t value) { SetPropValue(obj, name, TValue(value)); }
String GetStrProp(TObject *obj, const String &name) { return vcl_rtti::StringOf(GetPropValue(obj, name)); }
void SetStrProp(TObject *obj, const String &name, const String &value) { SetPropValue(obj, name, TValue(value)); }
double GetFloatProp(TObject *obj, const String &name) { return vcl_rtti::FloatOf(GetPropValue(obj, name)); }
void SetFloatProp(TObject *obj, const String &name, double value) { SetPropValue(obj, name, TValue(value)); }
TObject *GetObjectProp(TObject *obj, const String &name) { return vcl_rtti::ObjectOf(GetPropValue(obj, name)); }
void SetObjectProp(TObject *obj, const String &name, TObject *value) { SetPropValue(obj, name, TValue(value)); }
TMethodRaw GetMethodProp(TObject *obj, const String &name) { return vcl_rtti::MethodOf(GetPropValue(obj, name)); }
void SetMethodProp(TObject *obj, const String &name, const TMethodRaw &value) { SetPropValue(obj, name, TValue(value)); }

String GetEnumProp(TObject *obj, const String &name)
{
    const TPropInfo *p = FindPropInfo(obj, name);
    return GetEnumName(p->PropType, (int)vcl_rtti::OrdinalOf(GetPropValue(obj, p)));
}

void SetEnumProp(TObject *obj, const String &name, const String &value)
{
    const TPropInfo *p = FindPropInfo(obj, name);
    // Parsed as property text, so either a name or an in-range ordinal number is accepted.
    SetPropValue(obj, p, TextToPropValue(p, value));
}

String GetSetProp(TObject *obj, const String &name, bool brackets)
{
    const TPropInfo *p = FindPropInfo(obj, name);
    return SetToString(p->PropType, (uint32_t)vcl_rtti::OrdinalOf(GetPropValue(obj, p)), brackets);
}

void SetSetProp(TObject *obj, const String &name, const String &value)
{
    const TPropInfo *p = FindPropInfo(obj, name);
    SetPropValue(obj, p, TValue((int64_t)StringToSet(p->PropType, value)));
}

// ---- text ----

namespace {

// A component by name from root: "A", "A.B", "Owner.A".
TComponent *FindComponentPath(TObject *root, const String &path)
{
    auto *cur = dynamic_cast<TComponent *>(root);
    if (!cur) return nullptr;
    size_t start = 0;
    // "Owner" steps to the current component's owner. The root's own name is skipped only as a
    // first segment that has more after it. Every other segment is looked up among the current
    // component's owned components, so with root Form1 a lone "Form1" searches for a child of that
    // name. A failed step leaves nullptr and ends the walk.
    while (cur && start <= path.size()) {
        size_t dot = path.find(L'.', start);
        if (dot == String::npos) dot = path.size();
        const String seg = path.substr(start, dot - start);
        if (SameText(seg, L"Owner"))
            cur = cur->Owner();
        else if (start == 0 && SameText(seg, cur->Name()) && dot < path.size())
            ;   // the root's own name as first segment
        else
            cur = cur->FindComponent(seg);
        start = dot + 1;
        if (dot == path.size()) break;
    }
    return cur;
}

String ComponentRefText(TObject *value, TObject *lookupRoot)
{
    if (!value) return {};
    auto *c = dynamic_cast<TComponent *>(value);
    // A non-component object gets only its class name in parentheses.
    if (!c) return L"(" + value->ClassName() + L")";
    // A component owned by something other than lookupRoot is qualified with its owner's name, as
    // in "DataModule1.Table1", but only when that owner has a name.
    if (c->Owner() && c->Owner() != lookupRoot && !c->Owner()->Name().empty())
        return c->Owner()->Name() + L"." + c->Name();
    return c->Name();
}

} // namespace

String PropValueToText(const TPropInfo *prop, const TValue &value, TObject *lookupRoot)
{
    switch (prop->Kind) {
    case tkInteger: {
        const int64_t v = vcl_rtti::OrdinalOf(value);   // unsigned 32-bit properties stay positive
        String ident;
        // A registered identifier for the value takes precedence over decimal text.
        if (prop->PropType && IntToIdent(prop->PropType->Name, (int)v, ident)) return ident;
        return IntToStr(v);
    }
    case tkInt64: return IntToStr(vcl_rtti::OrdinalOf(value));
    case tkEnumeration: return GetEnumName(prop->PropType, (int)vcl_rtti::OrdinalOf(value));
    case tkSet: return SetToString(prop->PropType, (uint32_t)vcl_rtti::OrdinalOf(value));
    case tkFloat: return FloatToStr(vcl_rtti::FloatOf(value));
    case tkChar:
    case tkWChar: {
        const int64_t c = vcl_rtti::OrdinalOf(value);
        // Ordinal 0 gives empty text, matching the parse side, which turns empty text into 0.
        return c ? String(1, (wchar_t)c) : String();
    }
    case tkClass: return ComponentRefText(vcl_rtti::ObjectOf(value), lookupRoot);
    // Without a lookup root, a method has no name to print.
    case tkMethod: return lookupRoot ? MethodName(lookupRoot, vcl_rtti::MethodOf(value)) : String();
    // String kinds, and any kind not listed, must hold a String, or InvalidValue is raised.
    default: return vcl_rtti::StringOf(value);
    }
}

TValue TextToPropValue(const TPropInfo *prop, const String &text, TObject *lookupRoot)
{
    switch (prop->Kind) {
    case tkInteger: {
        int v = 0;
        const String t = Trim(text);
        // Order of attempts: identifier, then 32-bit signed, then a 64-bit parse. A value such as
        // 4294967295 that does not fit int but lies between INT32_MIN and UINT32_MAX is kept as a
        // 64-bit ordinal.
        if (prop->PropType && IdentToInt(prop->PropType->Name, t, v)) return TValue((int64_t)v);
        if (TryStrToInt(t, v)) return TValue((int64_t)v);
        int64_t wide = 0;   // the range of an unsigned 32-bit property
        if (TryStrToInt64(t, wide) && wide >= INT32_MIN && wide <= (int64_t)UINT32_MAX) return TValue(wide);
        return TValue((int64_t)StrToInt(t));   // raises the conversion error
    }
    case tkInt64: return TValue(StrToInt64(Trim(text)));
    case tkEnumeration: {
        const String t = Trim(text);
        int v = GetEnumValue(prop->PropType, t);
        if (v < 0) {
            int n = 0;
            const TTypeInfo *ti = prop->PropType;
            // Ordinals must lie within the named range: with MinValue 0 and three names, "2" is
            // accepted and "3" raises.
            if (!ti || !TryStrToInt(t, n) || n < ti->MinValue || n >= ti->MinValue + (int)ti->Names.size())
                vcl_rtti::InvalidValue();
            v = n;
        }
        return TValue((int64_t)v);
    }
    case tkSet: return TValue((int64_t)StringToSet(prop->PropType, text));
    case tkFloat: return TValue(StrToFloat(Trim(text)));
    case tkChar:
    // Not trimmed, so " x" stores a space, and only the first character is kept.
    case tkWChar: return TValue((int64_t)(text.empty() ? 0 : text[0]));
    case tkClass: {
        const String t = Trim(text);
        if (t.empty() || SameText(t, L"nil")) return TValue((TObject *)nullptr);
        // Resolved from lookupRoot; with no root every name fails, because FindComponentPath
        // returns nullptr.
        TComponent *c = FindComponentPath(lookupRoot, t);
        if (!c) vcl_rtti::InvalidValue();
        if (prop->PropType && prop->PropType->ClassType && !c->InheritsFrom(prop->PropType->ClassType))
            vcl_rtti::InvalidValue();
        return TValue(static_cast<TObject *>(c));
    }
    case tkMethod: {
        const String t = Trim(text);
        if (t.empty()) return TValue(TMethodRaw{});
        const TPublishedMethod *m = lookupRoot ? FindPublishedMethod(lookupRoot->ClassType(), t) : nullptr;
        // The method must be published by lookupRoot's class, and its handler signature must equal
        // the property's, compared by type_info.
        if (!m || !prop->PropType || !prop->PropType->Signature || *m->Signature != *prop->PropType->Signature)
            vcl_rtti::InvalidValue();
        return TValue(m->Bind(lookupRoot));
    }
    default: return TValue(text);
    }
}

String GetPropText(TObject *obj, const TPropInfo *prop, TObject *lookupRoot)
{
    return PropValueToText(prop, GetPropValue(obj, prop), lookupRoot);
}

void SetPropText(TObject *obj, const TPropInfo *prop, const String &text, TObject *lookupRoot)
{
    // Checked before parsing, so a read-only property never triggers component or method lookups.
    if (prop->ReadOnly()) throw EPropertyError(L"Property is read-only");
    SetPropValue(obj, prop, TextToPropValue(prop, text, lookupRoot));
}

String GetPropText(TObject *obj, const String &name, TObject *lookupRoot)
{
    return GetPropText(obj, FindPropInfo(obj, name), lookupRoot);
}

void SetPropText(TObject *obj, const String &name, const String &text, TObject *lookupRoot)
{
    SetPropText(obj, FindPropInfo(obj, name), text, lookupRoot);
}

const TPropInfo *ResolvePropPath(TObject *&obj, const String &path)
{
    size_t start = 0;
    for (;;) {
        size_t dot = path.find(L'.', start);
        const String seg = path.substr(start, dot == String::npos ? String::npos : dot - start);
        const TPropInfo *p = FindPropInfo(obj, seg);
        if (dot == String::npos) return p;
        if (p->Kind != tkClass) throw EPropertyError(L"Invalid property path");
        // Each intermediate property must be of class kind and hold a non-null TPersistent:
        // "Font.Style" reads Font from obj, moves obj to that object, and returns Style's info.
        auto *next = dynamic_cast<TPersistent *>(vcl_rtti::ObjectOf(GetPropValue(obj, p)));
        if (!next) throw EPropertyError(L"Invalid property path");
        // obj is updated as the walk proceeds, so after an exception it may already point to an
        // intermediate object.
        obj = next;
        start = dot + 1;
    }
}

String GetPropPathText(TObject *obj, const String &path, TObject *lookupRoot)
{
    const TPropInfo *p = ResolvePropPath(obj, path);
    return GetPropText(obj, p, lookupRoot);
}

void SetPropPathText(TObject *obj, const String &path, const String &text, TObject *lookupRoot)
{
    const TPropInfo *p = ResolvePropPath(obj, path);
    SetPropText(obj, p, text, lookupRoot);
}

// ---- class registry ----

namespace {
std::map<String, TClass> &ClassRegistry()   // key: upper-case name
{
    static auto *m = new std::map<String, TClass>;
    return *m;
}
} // namespace

void RegisterClass(TClass cls)
{
    std::lock_guard<std::recursive_mutex> lock(RttiLock());
    TClass &slot = ClassRegistry()[Upper(cls->Name)];
    // Registering the same class again is harmless, but a different class whose name matches,
    // ignoring case, raises.
    if (slot && slot != cls) throw EFilerError(Format(L"A class named %s already exists", {cls->Name}));
    slot = cls;
}

void RegisterClasses(std::initializer_list<TClass> classes)
{
    for (TClass c : classes) RegisterClass(c);
}

void UnRegisterClass(TClass cls)
{
    std::lock_guard<std::recursive_mutex> lock(RttiLock());
    auto it = ClassRegistry().find(Upper(cls->Name));
    // Removes the entry only when it holds this very class, so unregistering one class cannot drop
    // another class of the same name.
    if (it != ClassRegistry().end() && it->second == cls) ClassRegistry().erase(it);
}

TClass GetClass(const String &name)
{
    std::lock_guard<std::recursive_mutex> lock(RttiLock());
    auto it = ClassRegistry().find(Upper(name));
    return it == ClassRegistry().end() ? nullptr : it->second;
}

TClass FindClass(const String &name)
{
    TClass c = GetClass(name);
    if (!c) throw EClassNotFound(Format(L"Class %s not found", {name}));
    return c;
}
