// Root objects of the class library: TObject with class metadata, TPersistent, two-phase life.
#pragma once
#include "SysUtils.h"
#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

class TObject;
class TComponent;
class TClassPublisher;   // fills a class's published properties (Rtti.h)
class TFiler;            // reader/writer handed to DefineProperties
struct TClassInfo;
struct TClassRttiData;   // published properties, built lazily from Publish (Rtti.h)

// A class reference: one metadata record per class, shared by every instance.
using TClass = const TClassInfo *;

struct TClassInfo {
    const wchar_t *Name;                      // "TButton"
    TClass Parent;                            // nullptr for TObject
    TObject *(*Construct)(TObject *arg);      // nullptr result: abstract or not constructible by reference
    void (*Publish)(TClassPublisher &);       // the class's own published members; equal to the parent's when it adds none
    mutable std::atomic<TClassRttiData *> Rtti{nullptr};   // built on first use by the reflection layer

    String ClassName() const { return Name; }
    bool InheritsFrom(TClass ancestor) const;
    // Virtual construction by class reference (the owner for components, the collection for
    // collection items): constructs, then AfterConstruction.
    // Raises EInvalidOperation when the class cannot be constructed that way.
    TObject *CreateInstance(TObject *arg = nullptr) const;
};

// Constructs T for a class reference. A class whose virtual constructor takes an argument names
// its type as `using TCreateArg = TComponent *;` (inherited by its descendants); others are
// default-constructed.
template <class T>
TObject *VclConstruct(TObject *arg)
{
    if constexpr (std::is_abstract_v<T>) {
        return nullptr;
    } else if constexpr (requires { typename T::TCreateArg; }) {
        using A = typename T::TCreateArg;
        if constexpr (std::is_constructible_v<T, A>)
            return new T(dynamic_cast<A>(arg));
        else
            return nullptr;
    } else if constexpr (std::is_default_constructible_v<T>) {
        (void)arg;
        return new T();
    } else {
        return nullptr;
    }
}

// Declares a class's metadata: place first in the class body of every class deriving from TObject.
// The class may define `static void Publish(TClassPublisher &)` to publish its own members.
#define VCL_CLASS(Name, ParentClass)                                                          \
public:                                                                                       \
    using inherited = ParentClass;                                                            \
    static TClass StaticClass()                                                               \
    {                                                                                         \
        static const TClassInfo info{L## #Name, ParentClass::StaticClass(), &::VclConstruct<Name>, \
                                     &Name::Publish};                                         \
        return &info;                                                                         \
    }                                                                                         \
    TClass ClassType() const override { return StaticClass(); }                              \
                                                                                              \
private:

class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject &) = delete;
    TObject &operator=(const TObject &) = delete;

    static TClass StaticClass();
    virtual TClass ClassType() const { return StaticClass(); }
    static void Publish(TClassPublisher &) {}

    String ClassName() const { return ClassType()->Name; }
    bool ClassNameIs(const String &name) const;
    TClass ClassParent() const { return ClassType()->Parent; }
    bool InheritsFrom(TClass ancestor) const { return ClassType()->InheritsFrom(ancestor); }
    template <class T> bool Is() const { return dynamic_cast<const T *>(this) != nullptr; }

    // Two-phase life: called after the most derived constructor finished / before the destructor starts.
    virtual void AfterConstruction() {}
    virtual void BeforeDestruction() {}
    // BeforeDestruction, then delete. Use the free FreeAndNil / FreeObject for pointers that may be null.
    void Free();
};

// Constructs a T, then runs its AfterConstruction; if that raises, the object is deleted.
template <class T, class... Args>
T *Create(Args &&...args)
{
    T *obj = new T(std::forward<Args>(args)...);
    try {
        obj->AfterConstruction();
    } catch (...) {
        delete obj;
        throw;
    }
    return obj;
}

inline void FreeObject(TObject *obj)
{
    if (obj) obj->Free();
}

template <class T>
void FreeAndNil(T *&obj)
{
    T *tmp = obj;
    obj = nullptr;
    FreeObject(tmp);
}

// unique_ptr that ends its object with Free.
struct TObjectDeleter {
    void operator()(TObject *obj) const { FreeObject(obj); }
};
template <class T> using TOwned = std::unique_ptr<T, TObjectDeleter>;

class TPersistent : public TObject {
    VCL_CLASS(TPersistent, TObject)
public:
    // Copies Source into this object: Source->AssignTo(this) unless this class knows Source.
    // Raises EConvertError "Cannot assign a X to a Y" when neither side knows the other.
    virtual void Assign(TPersistent *Source);
    // "Owner.Name" path used in messages and by designers; the class name when there is no owner.
    virtual String GetNamePath() const;
    // Custom stream properties: override to define properties the published ones cannot describe.
    // Readers and writers call it while they handle the object.
    virtual void DefineProperties(TFiler *Filer) { (void)Filer; }

protected:
    virtual void AssignTo(TPersistent *Dest);
    virtual TPersistent *GetOwner() const { return nullptr; }
    [[noreturn]] void AssignError(TPersistent *Source);
};
