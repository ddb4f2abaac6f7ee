// Published properties, fields and methods per class; the class registry; value <-> text in one place.
//
// A class publishes its members in a static Publish function found through VCL_CLASS:
//
//   void TMyButton::Publish(TClassPublisher &p)
//   {
//       p.Property(L"Caption", &TMyButton::Caption, &TMyButton::SetCaption);
//       p.Property(L"Color", &TMyButton::FColor, &TMyButton::SetColor, L"TColor");   // integer with idents
//       p.Property(L"Font", &TMyButton::Font);          // sub-object, read-only reference
//       p.Property(L"OnClick", &TMyButton::OnClick);    // event
//   }
//   void TMyForm::Publish(TClassPublisher &p)
//   {
//       p.Field(L"Button1", &TMyForm::Button1);
//       p.Method(L"Button1Click", &TMyForm::Button1Click);
//   }
//
// The kind of a property follows from its C++ type: bool and registered enums are enumerations,
// TSet<E> a set, integers up to 32 bits integer, 64-bit integers Int64, floating point float,
// String string, wchar_t char, pointers to TObject classes class, TMethod<...> method.
#pragma once
#include "Events.h"
#include "Object.h"
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

enum TTypeKind {
    tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod, tkWChar,
    tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64, tkDynArray, tkUString
};

// A set of enumeration members 0..31 (larger members are ignored, as the class library's streams do).
template <class E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items)
    {
        for (E e : items) Include(e);
    }
    static constexpr TSet FromBits(uint32_t bits)
    {
        TSet s;
        s.FBits = bits;
        return s;
    }
    constexpr uint32_t Bits() const { return FBits; }
    constexpr bool Contains(E e) const { return InRange(e) && (FBits & Bit(e)) != 0; }
    constexpr TSet &Include(E e)
    {
        if (InRange(e)) FBits |= Bit(e);
        return *this;
    }
    constexpr TSet &Exclude(E e)
    {
        if (InRange(e)) FBits &= ~Bit(e);
        return *this;
    }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
    constexpr TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
    constexpr TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }
    constexpr TSet &operator+=(TSet o) { FBits |= o.FBits; return *this; }
    constexpr TSet &operator-=(TSet o) { FBits &= ~o.FBits; return *this; }
    constexpr bool operator==(const TSet &) const = default;

private:
    static constexpr bool InRange(E e) { return static_cast<int>(e) >= 0 && static_cast<int>(e) < 32; }
    static constexpr uint32_t Bit(E e) { return 1u << static_cast<int>(e); }
    uint32_t FBits = 0;
};

// Type information of a property type.
struct TTypeInfo {
    TTypeKind Kind = tkUnknown;
    String Name;
    // tkEnumeration: Names[i] is the name of value MinValue + i.
    int MinValue = 0;
    std::vector<String> Names;
    // tkSet: the element enumeration.
    const TTypeInfo *CompType = nullptr;
    // tkClass: the declared class of the property.
    TClass ClassType = nullptr;
    // tkMethod: the handler signature.
    const std::type_info *Signature = nullptr;
};

// Type information of an enumeration; the names are registered with RegisterEnumNames.
template <class E>
TTypeInfo &EnumTypeInfo()
{
    static TTypeInfo info{tkEnumeration};
    return info;
}
const TTypeInfo &BooleanTypeInfo();

// Registers the names of an enumeration (values MinValue, MinValue+1, ...). Returns true, so it can
// initialise a variable beside the enumeration.
bool RegisterEnumNamesTo(TTypeInfo &info, const String &typeName, std::vector<String> names, int minValue);
template <class E>
bool RegisterEnumNames(const String &typeName, std::vector<String> names, int minValue = 0)
{
    return RegisterEnumNamesTo(EnumTypeInfo<E>(), typeName, std::move(names), minValue);
}
// Same, from one comma-separated text ("alNone, alTop, alBottom").
bool RegisterEnumNameList(TTypeInfo &info, const String &typeName, const wchar_t *commaList);

// Declares an enumeration with consecutive values and registers its names:
//   VCL_ENUM(TAlign, alNone, alTop, alBottom)
#define VCL_ENUM(Name, ...)                                                                        \
    enum Name : int { __VA_ARGS__ };                                                               \
    inline const bool vcl_enum_names_##Name = RegisterEnumNameList(EnumTypeInfo<Name>(), L## #Name, \
                                                                   L"" #__VA_ARGS__);

// Names of an enumeration value / the value of a name ignoring case (-1 when unknown).
String GetEnumName(const TTypeInfo *info, int value);
int GetEnumValue(const TTypeInfo *info, const String &name);
// "[a,b]" / parsed from "[a, b]"; raises EPropertyError "Invalid property value" on a non-member.
String SetToString(const TTypeInfo *setInfo, uint32_t bits, bool brackets = true);
uint32_t StringToSet(const TTypeInfo *setInfo, const String &text);

// Identifier maps of integer types (clRed, crHandPoint): registered by the unit defining the type.
struct TIdentMapEntry {
    int Value;
    const wchar_t *Name;
};
void RegisterIntegerConsts(const String &typeName, std::vector<TIdentMapEntry> map);
// Ignoring case; false when the type has no map or the map does not know the name/value.
bool IdentToInt(const String &typeName, const String &ident, int &value);
bool IntToIdent(const String &typeName, int value, String &ident);
// Type information of an integer type by name ("Integer" when unnamed); stable pointer.
const TTypeInfo *IntegerTypeInfo(const String &typeName);

// A property value: ordinal kinds (integer, char, enumeration, set bits, Int64) as int64_t.
using TValue = std::variant<std::monostate, int64_t, double, String, TObject *, TMethodRaw>;

struct TPropInfo {
    String Name;
    TTypeKind Kind = tkUnknown;
    const TTypeInfo *PropType = nullptr;
    TClass OwnerClass = nullptr;
    std::function<TValue(TObject *)> Get;
    std::function<void(TObject *, const TValue &)> Set;   // empty: read-only
    bool ReadOnly() const { return !Set; }
};

struct TPublishedField {
    String Name;
    TClass FieldClass = nullptr;
    std::function<TObject *(TObject *)> Get;
    std::function<bool(TObject *, TObject *)> Set;   // false when the object is not of the field's class
};

struct TPublishedMethod {
    String Name;
    const std::type_info *Signature = nullptr;
    TClass OwnerClass = nullptr;
    std::function<TMethodRaw(TObject *)> Bind;                    // the method bound to an instance
    std::function<bool(TObject *, const TMethodRaw &)> IsBoundTo; // the raw method is this one on that instance
};

struct TClassRttiData {
    std::vector<TPropInfo> Props;   // own, declaration order
    std::vector<TPublishedField> Fields;
    std::vector<TPublishedMethod> Methods;
};

namespace vcl_rtti {
template <class T> struct IsTSet : std::false_type {};
template <class E> struct IsTSet<TSet<E>> : std::true_type { using Elem = E; };
template <class T> struct IsTMethod : std::false_type {};
template <class Sig> struct IsTMethod<TMethod<Sig>> : std::true_type { using Signature = Sig; };

template <class T>
constexpr TTypeKind KindOf()
{
    if constexpr (std::is_same_v<T, bool>) return tkEnumeration;
    else if constexpr (std::is_same_v<T, wchar_t>) return tkWChar;
    else if constexpr (std::is_same_v<T, char>) return tkChar;
    else if constexpr (std::is_enum_v<T>) return tkEnumeration;
    else if constexpr (std::is_integral_v<T>) return sizeof(T) > 4 ? tkInt64 : tkInteger;
    else if constexpr (std::is_floating_point_v<T>) return tkFloat;
    else if constexpr (std::is_same_v<T, String>) return tkUString;
    else if constexpr (IsTSet<T>::value) return tkSet;
    else if constexpr (IsTMethod<T>::value) return tkMethod;
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<TObject, std::remove_pointer_t<T>>) return tkClass;
    else return tkUnknown;
}

template <class T>
TValue ToValue(const T &v)
{
    constexpr TTypeKind k = KindOf<T>();
    if constexpr (k == tkSet) return TValue(static_cast<int64_t>(v.Bits()));
    else if constexpr (k == tkMethod) return TValue(v.Raw());
    else if constexpr (k == tkClass) return TValue(static_cast<TObject *>(const_cast<std::remove_const_t<std::remove_pointer_t<T>> *>(v)));
    else if constexpr (k == tkFloat) return TValue(static_cast<double>(v));
    else if constexpr (k == tkUString) return TValue(v);
    else return TValue(static_cast<int64_t>(v));
}

[[noreturn]] void InvalidValue();
int64_t OrdinalOf(const TValue &v);
double FloatOf(const TValue &v);
const String &StringOf(const TValue &v);
TObject *ObjectOf(const TValue &v);
TMethodRaw MethodOf(const TValue &v);

template <class T>
T FromValue(const TValue &v)
{
    constexpr TTypeKind k = KindOf<T>();
    if constexpr (k == tkSet) return T::FromBits(static_cast<uint32_t>(OrdinalOf(v)));
    else if constexpr (k == tkMethod) return T::FromRaw(MethodOf(v));
    else if constexpr (k == tkClass) {
        TObject *o = ObjectOf(v);
        if (!o) return nullptr;
        auto *t = dynamic_cast<T>(o);
        if (!t) InvalidValue();
        return t;
    } else if constexpr (k == tkFloat) return static_cast<T>(FloatOf(v));
    else if constexpr (k == tkUString) return StringOf(v);
    else if constexpr (std::is_same_v<T, bool>) return OrdinalOf(v) != 0;
    else return static_cast<T>(OrdinalOf(v));
}

template <class T>
const TTypeInfo *TypeInfoFor(const wchar_t *integerTypeName)
{
    constexpr TTypeKind k = KindOf<T>();
    if constexpr (std::is_same_v<T, bool>) return &BooleanTypeInfo();
    else if constexpr (k == tkEnumeration) return &EnumTypeInfo<T>();
    else if constexpr (k == tkSet) {
        static TTypeInfo info{tkSet, L"", 0, {}, &EnumTypeInfo<typename IsTSet<T>::Elem>()};
        return &info;
    } else if constexpr (k == tkClass) {
        static TTypeInfo info{tkClass, L"", 0, {}, nullptr, std::remove_pointer_t<T>::StaticClass()};
        info.Name = info.ClassType->Name;
        return &info;
    } else if constexpr (k == tkMethod) {
        static TTypeInfo info{tkMethod, L"", 0, {}, nullptr, nullptr, &typeid(typename IsTMethod<T>::Signature)};
        return &info;
    } else if constexpr (k == tkInteger) return IntegerTypeInfo(integerTypeName ? integerTypeName : L"Integer");
    else if constexpr (k == tkInt64) {
        static TTypeInfo info{tkInt64, L"Int64"};
        return &info;
    } else if constexpr (k == tkFloat) {
        static TTypeInfo info{tkFloat, L"Double"};
        return &info;
    } else if constexpr (k == tkUString) {
        static TTypeInfo info{tkUString, L"String"};
        return &info;
    } else {
        static TTypeInfo info{k, L"Char"};
        return &info;
    }
}
} // namespace vcl_rtti

// Collects a class's published members; handed to the class's static Publish function.
class TClassPublisher {
public:
    TClassPublisher(TClass cls, TClassRttiData &data) : FClass(cls), FData(data) {}

    // getter: a data member or a const member function; setter: nullptr (read-only), a data member
    // or a member function taking the value. integerTypeName names the identifier map of an integer.
    template <class G, class S = std::nullptr_t>
    TPropInfo &Property(const wchar_t *name, G getter, S setter = nullptr, const wchar_t *integerTypeName = nullptr)
    {
        using C = typename MemberClass<G>::type;
        using T = std::decay_t<std::invoke_result_t<G, C *>>;
        constexpr TTypeKind kind = vcl_rtti::KindOf<T>();
        static_assert(kind != tkUnknown, "type cannot be published");
        TPropInfo info;
        info.Name = name;
        info.Kind = kind;
        info.PropType = vcl_rtti::TypeInfoFor<T>(integerTypeName);
        info.OwnerClass = FClass;
        info.Get = [getter](TObject *o) -> TValue { return vcl_rtti::ToValue<T>(std::invoke(getter, Self<C>(o))); };
        if constexpr (std::is_member_object_pointer_v<S>) {
            info.Set = [setter](TObject *o, const TValue &v) { Self<C>(o)->*setter = vcl_rtti::FromValue<T>(v); };
        } else if constexpr (std::is_member_function_pointer_v<S>) {
            info.Set = [setter](TObject *o, const TValue &v) { (Self<C>(o)->*setter)(vcl_rtti::FromValue<T>(v)); };
        } else {
            static_assert(std::is_same_v<S, std::nullptr_t>, "setter must be a member or nullptr");
        }
        return Add(std::move(info));
    }

    // Shorthand: a data member both read and written directly.
    template <class C, class T>
    TPropInfo &Property(const wchar_t *name, T C::*field, const wchar_t *integerTypeName)
    {
        return Property(name, field, field, integerTypeName);
    }

    // A published field holding a component (set when a component of that name is owned by the object).
    template <class C, class T>
    void Field(const wchar_t *name, T *C::*field)
    {
        static_assert(std::is_base_of_v<TObject, T>, "published fields hold objects");
        TPublishedField f;
        f.Name = name;
        f.FieldClass = T::StaticClass();
        f.Get = [field](TObject *o) -> TObject * { return Self<C>(o)->*field; };
        f.Set = [field](TObject *o, TObject *v) {
            T *t = v ? dynamic_cast<T *>(v) : nullptr;
            if (v && !t) return false;
            Self<C>(o)->*field = t;
            return true;
        };
        FData.Fields.push_back(std::move(f));
    }

    // A published method (event handler) found by name.
    template <class M>
        requires std::is_member_function_pointer_v<M>
    void Method(const wchar_t *name, M method)
    {
        using C = typename vcl_detail::MemberSig<M>::Class;
        using Sig = typename vcl_detail::MemberSig<M>::type;
        TPublishedMethod m;
        m.Name = name;
        m.Signature = &typeid(Sig);
        m.OwnerClass = FClass;
        m.Bind = [method](TObject *o) { return TMethod<Sig>(Self<C>(o), method).Raw(); };
        const TMethodCode code = TMethod<Sig>::template CodeOf<C, M>(method);
        m.IsBoundTo = [code](TObject *o, const TMethodRaw &raw) {
            C *c = dynamic_cast<C *>(o);
            return c && raw.Data == static_cast<void *>(c) && raw.Code == code;
        };
        FData.Methods.push_back(std::move(m));
    }

private:
    template <class G> struct MemberClass;
    template <class C, class T> struct MemberClass<T C::*> { using type = C; };
    template <class C, class R> struct MemberClass<R (C::*)() const> { using type = C; };
    template <class C, class R> struct MemberClass<R (C::*)() const noexcept> { using type = C; };
    template <class C, class R> struct MemberClass<R (C::*)()> { using type = C; };

    template <class C>
    static C *Self(TObject *o)
    {
        C *c = dynamic_cast<C *>(o);
        if (!c) vcl_rtti::InvalidValue();
        return c;
    }
    TPropInfo &Add(TPropInfo info);

    TClass FClass;
    TClassRttiData &FData;
};

// ---- Lookup -------------------------------------------------------------------------------------

// The class's own published members (built on first use).
const TClassRttiData &ClassRtti(TClass cls);
// Properties in declaration order, inherited ones first (a redeclared property keeps its place).
std::vector<const TPropInfo *> GetPropList(TClass cls);
// Found ignoring case, walking to the parent classes; nullptr when none.
const TPropInfo *GetPropInfo(TClass cls, const String &name);
const TPropInfo *GetPropInfo(const TObject *obj, const String &name);
bool IsPublishedProp(const TObject *obj, const String &name);
// The property, raising EPropertyError "Property %s does not exist" when there is none.
const TPropInfo *FindPropInfo(const TObject *obj, const String &name);

const TPublishedField *FindPublishedField(TClass cls, const String &name);
TObject *GetPublishedField(TObject *obj, const String &name);
// False when there is no such field or the value is not of its class.
bool SetPublishedField(TObject *obj, const String &name, TObject *value);
// The class of a published field whose class is named className (up the class chain), or nullptr.
TClass FindFieldClass(TClass cls, const String &className);

const TPublishedMethod *FindPublishedMethod(TClass cls, const String &name);
// The raw method `name` bound to obj; empty when obj's class publishes no such method.
TMethodRaw MethodAddress(TObject *obj, const String &name);
// The published name of a method bound to obj, empty when it is none of obj's published methods.
String MethodName(TObject *obj, const TMethodRaw &method);

// ---- Values ------------------------------------------------------------------------------------

// Raise EPropertyError "Property %s does not exist" / "Property is read-only" / "Invalid property value".
TValue GetPropValue(TObject *obj, const TPropInfo *prop);
void SetPropValue(TObject *obj, const TPropInfo *prop, const TValue &value);
TValue GetPropValue(TObject *obj, const String &name);
void SetPropValue(TObject *obj, const String &name, const TValue &value);

int64_t GetOrdProp(TObject *obj, const String &name);
void SetOrdProp(TObject *obj, const String &name, int64_t value);
String GetStrProp(TObject *obj, const String &name);
void SetStrProp(TObject *obj, const String &name, const String &value);
double GetFloatProp(TObject *obj, const String &name);
void SetFloatProp(TObject *obj, const String &name, double value);
TObject *GetObjectProp(TObject *obj, const String &name);
void SetObjectProp(TObject *obj, const String &name, TObject *value);
TMethodRaw GetMethodProp(TObject *obj, const String &name);
void SetMethodProp(TObject *obj, const String &name, const TMethodRaw &value);
String GetEnumProp(TObject *obj, const String &name);
void SetEnumProp(TObject *obj, const String &name, const String &value);
String GetSetProp(TObject *obj, const String &name, bool brackets = true);
void SetSetProp(TObject *obj, const String &name, const String &value);

// ---- Text (the one place where values and texts meet) -----------------------------------------
//
// integer: identifier of the type's map, else decimal ("$" hex accepted); Int64: decimal;
// enumeration: name (an ordinal number is accepted); set: "[a,b]"; float: the locale's format;
// string: as is; char: the first character (empty: 0); class: a component's name found from
// lookupRoot ("" or "nil": none); method: a published method of lookupRoot by name ("": none).
// Bad text raises EConvertError (numbers) or EPropertyError "Invalid property value".
String PropValueToText(const TPropInfo *prop, const TValue &value, TObject *lookupRoot = nullptr);
TValue TextToPropValue(const TPropInfo *prop, const String &text, TObject *lookupRoot = nullptr);
String GetPropText(TObject *obj, const TPropInfo *prop, TObject *lookupRoot = nullptr);
void SetPropText(TObject *obj, const TPropInfo *prop, const String &text, TObject *lookupRoot = nullptr);
String GetPropText(TObject *obj, const String &name, TObject *lookupRoot = nullptr);
void SetPropText(TObject *obj, const String &name, const String &text, TObject *lookupRoot = nullptr);

// Dotted paths ("Font.Style"): every segment but the last must name a published property holding a
// TPersistent, which becomes the current object. Raises EPropertyError "Property %s does not exist"
// or "Invalid property path". Returns the last segment's property and sets obj to its holder.
const TPropInfo *ResolvePropPath(TObject *&obj, const String &path);
String GetPropPathText(TObject *obj, const String &path, TObject *lookupRoot = nullptr);
void SetPropPathText(TObject *obj, const String &path, const String &text, TObject *lookupRoot = nullptr);

// ---- Class registry -----------------------------------------------------------------------------

// Registering a second class under a name taken raises EFilerError "A class named %s already exists".
void RegisterClass(TClass cls);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass cls);
template <class T> void RegisterClass() { RegisterClass(T::StaticClass()); }
// By name ignoring case: nullptr / EClassNotFound "Class %s not found" when not registered.
TClass GetClass(const String &name);
TClass FindClass(const String &name);
