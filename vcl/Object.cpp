/*
 * Implements class references (parent-chain tests and construction by class with
 * AfterConstruction), case-insensitive class-name checks, Free, and the Assign/AssignTo exchange
 * that ends in EConvertError.
 */
#include "Object.h"
#include <cwctype>

bool TClassInfo::InheritsFrom(TClass ancestor) const
{
    for (TClass c = this; c; c = c->Parent)
        if (c == ancestor) return true;
    return false;
}

TObject *TClassInfo::CreateInstance(TObject *arg) const
{
    if (!Construct) throw EInvalidOperation(L"Cannot create an instance of " + String(Name));
    TObject *obj = Construct(arg);
    // A null result means the class is abstract or has no usable constructor for this argument,
    // and is reported like a missing Construct.
    if (!obj) throw EInvalidOperation(L"Cannot create an instance of " + String(Name));
    try {
        obj->AfterConstruction();
    } catch (...) {
        delete obj;
        throw;
    }
    return obj;
}

TClass TObject::StaticClass()
{
    static const TClassInfo info{L"TObject", nullptr, &VclConstruct<TObject>, &TObject::Publish};
    return &info;
}

bool TObject::ClassNameIs(const String &name) const
{
    const String own = ClassName();
    // Different lengths return early, so the loop can index name by own's positions.
    if (own.size() != name.size()) return false;
    for (size_t i = 0; i < own.size(); ++i)
        if (std::towupper(own[i]) != std::towupper(name[i])) return false;
    return true;
}

void TObject::Free()
{
    BeforeDestruction();
    delete this;
}

void TPersistent::Assign(TPersistent *Source)
{
    if (Source)
        Source->AssignTo(this);
    else
        AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent *Dest)
{
    // The destination reports the failure with this object as Source.
    Dest->AssignError(this);
}

void TPersistent::AssignError(TPersistent *Source)
{
    const String sourceName = Source ? Source->ClassName() : String(L"nil");
    throw EConvertError(L"Cannot assign a " + sourceName + L" to a " + ClassName());
}

String TPersistent::GetNamePath() const
{
    String result = ClassName();
    if (TPersistent *owner = GetOwner()) {
        const String ownerPath = owner->GetNamePath();
        // An owner with an empty path adds no leading dot.
        if (!ownerPath.empty()) result = ownerPath + L"." + result;
    }
    return result;
}
