// Reference counting of the XML model's interfaces and its exception.
#pragma once
#include "SysUtils.h"
#include <atomic>
#include <utility>

namespace fsxml {

// Root of every XML interface: counted references.
struct IXMLUnknown {
    virtual long AddRef() = 0;
    virtual long Release() = 0;

protected:
    ~IXMLUnknown() = default;
};

// A counted reference to an XML interface; nil when empty.
template <class T>
class XMLPtr {
public:
    XMLPtr() = default;
    XMLPtr(std::nullptr_t) {}
    XMLPtr(T *p) : FPtr(p) { if (FPtr) FPtr->AddRef(); }
    XMLPtr(const XMLPtr &o) : FPtr(o.FPtr) { if (FPtr) FPtr->AddRef(); }
    XMLPtr(XMLPtr &&o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U *, T *>>>
    XMLPtr(const XMLPtr<U> &o) : XMLPtr(static_cast<T *>(o.get())) {}
    ~XMLPtr() { if (FPtr) FPtr->Release(); }
    XMLPtr &operator=(XMLPtr o) noexcept { std::swap(FPtr, o.FPtr); return *this; }
    T *operator->() const { return FPtr; }
    T &operator*() const { return *FPtr; }
    T *get() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    bool operator==(const XMLPtr &o) const { return FPtr == o.FPtr; }
    bool operator==(std::nullptr_t) const { return FPtr == nullptr; }
    // The same object through another of its interfaces; nil when it has not that one.
    template <class U> XMLPtr<U> As() const { return XMLPtr<U>(FPtr ? dynamic_cast<U *>(FPtr) : nullptr); }

private:
    T *FPtr = nullptr;
};

// Queries Source for interface I (the class library's Supports).
template <class I, class T>
bool Supports(const XMLPtr<T> &Source, XMLPtr<I> &Intf)
{
    Intf = Source.template As<I>();
    return static_cast<bool>(Intf);
}

// Counted object behind XML interfaces; deleted when the last reference goes.
class TXMLInterfacedObject : public virtual IXMLUnknown {
public:
    TXMLInterfacedObject() = default;
    TXMLInterfacedObject(const TXMLInterfacedObject &) = delete;
    TXMLInterfacedObject &operator=(const TXMLInterfacedObject &) = delete;
    virtual ~TXMLInterfacedObject() = default;
    long AddRef() override { return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    long Release() override
    {
        long n = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0) delete this;
        return n;
    }
    long RefCount() const { return FRefCount.load(); }

private:
    std::atomic<long> FRefCount{0};
};

// Parse messages, indexed by the code an EXMLException and IXMLParseError carry.
extern const wchar_t *const XMLParseMessages[131];

// DOM error codes carried by EXMLException.
enum : int { xeHierarchy = 3, xeInvalidChar = 5, xeNoModification = 7, xeNotFound = 8 };

// The XML model's exception: a DOM error code and an index into the parse-message table.
class EXMLException : public Exception {
public:
    explicit EXMLException(const String &Msg) : Exception(Msg) {}
    EXMLException(int DOMCode, int MessageIndex, TVarRecs Args = {});
    const wchar_t *ClassName() const override { return L"EXMLException"; }
    int DOMCode = 0;
    int MessageIndex = 0;
};

// Raised by the operations the model does not support ("NYI - ...").
class EXMLAssertion : public Exception {
public:
    using Exception::Exception;
    const wchar_t *ClassName() const override { return L"EAssertionFailed"; }
};

} // namespace fsxml

using namespace fsxml;
