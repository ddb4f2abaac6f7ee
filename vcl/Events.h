// Comparable method pointers (object + member function), the class library's event type.
#pragma once
#include <cstring>
#include <type_traits>
#include <utility>

class TObject;

// Identity of the bound member: a call thunk plus the member pointer's bytes.
struct TMethodCode {
    static constexpr size_t Size = 2 * sizeof(void *);
    const void *Thunk = nullptr;
    alignas(void *) unsigned char Bytes[Size] = {};
    bool operator==(const TMethodCode &o) const
    {
        return Thunk == o.Thunk && std::memcmp(Bytes, o.Bytes, Size) == 0;
    }
    bool operator!=(const TMethodCode &o) const { return !(*this == o); }
};

// A method pointer without its signature (the class library's TMethod record): what the
// reflection layer stores and compares. Only a TMethod of the matching signature may adopt it.
struct TMethodRaw {
    void *Data = nullptr;
    TMethodCode Code;
    bool operator==(const TMethodRaw &o) const { return Data == o.Data && Code == o.Code; }
    bool operator!=(const TMethodRaw &o) const { return !(*this == o); }
    explicit operator bool() const { return Code.Thunk != nullptr; }
};

template <class Sig> class TMethod;

// An event handler: an object and one of its member functions. Two methods are equal when they
// name the same object and the same member; an empty method does nothing when called.
template <class R, class... A>
class TMethod<R(A...)> {
public:
    using Signature = R(A...);
    TMethod() = default;
    TMethod(std::nullptr_t) {}

    template <class C, class M>
        requires std::is_member_function_pointer_v<M>
    TMethod(C *obj, M member)
    {
        static_assert(sizeof(M) <= TMethodCode::Size, "member pointer too large");
        if (!obj || !member) return;
        FData = static_cast<void *>(obj);
        FInvoke = &Invoke<C, M>;
        FCode.Thunk = reinterpret_cast<const void *>(FInvoke);
        std::memcpy(FCode.Bytes, &member, sizeof(M));
    }

    // Identity of (Class, member) as a bound method of this signature would carry it.
    template <class C, class M>
    static TMethodCode CodeOf(M member)
    {
        static_assert(sizeof(M) <= TMethodCode::Size, "member pointer too large");
        TMethodCode code;
        code.Thunk = reinterpret_cast<const void *>(&Invoke<C, M>);
        std::memcpy(code.Bytes, &member, sizeof(M));
        return code;
    }
    TMethodRaw Raw() const { return TMethodRaw{FData, FCode}; }
    // Adopts a raw method made for this same signature (the reflection layer checks that).
    static TMethod FromRaw(const TMethodRaw &raw)
    {
        TMethod m;
        if (!raw.Code.Thunk) return m;
        m.FData = raw.Data;
        m.FCode = raw.Code;
        m.FInvoke = reinterpret_cast<InvokeFn>(const_cast<void *>(raw.Code.Thunk));
        return m;
    }

    explicit operator bool() const { return FInvoke != nullptr; }
    bool Assigned() const { return FInvoke != nullptr; }
    void Clear() { *this = TMethod(); }

    // The bound object (the class library's TMethod.Data) and member identity (its Code).
    void *Data() const { return FData; }
    const TMethodCode &Code() const { return FCode; }

    R operator()(A... args) const
    {
        if (!FInvoke) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R();
        }
        return FInvoke(FData, FCode.Bytes, std::forward<A>(args)...);
    }

    bool operator==(const TMethod &o) const { return FData == o.FData && FCode == o.FCode; }
    bool operator!=(const TMethod &o) const { return !(*this == o); }
    bool operator==(std::nullptr_t) const { return !FInvoke; }
    bool operator!=(std::nullptr_t) const { return FInvoke != nullptr; }

private:
    using InvokeFn = R (*)(void *, const unsigned char *, A...);

    template <class C, class M>
    static R Invoke(void *data, const unsigned char *bytes, A... args)
    {
        M member;
        std::memcpy(&member, bytes, sizeof(M));
        return (static_cast<C *>(data)->*member)(std::forward<A>(args)...);
    }

    void *FData = nullptr;
    InvokeFn FInvoke = nullptr;
    TMethodCode FCode;
};

namespace vcl_detail {
template <class M> struct MemberSig;
template <class C, class R, class... A> struct MemberSig<R (C::*)(A...)> { using type = R(A...); using Class = C; };
template <class C, class R, class... A> struct MemberSig<R (C::*)(A...) const> { using type = R(A...); using Class = C; };
template <class C, class R, class... A> struct MemberSig<R (C::*)(A...) noexcept> { using type = R(A...); using Class = C; };
template <class C, class R, class... A> struct MemberSig<R (C::*)(A...) const noexcept> { using type = R(A...); using Class = C; };
}

// Binds (obj, &Class::Method) into a TMethod of the member's own signature.
template <class C, class M>
auto MakeMethod(C *obj, M member)
{
    return TMethod<typename vcl_detail::MemberSig<M>::type>(obj, member);
}

using TNotifyEvent = TMethod<void(TObject *Sender)>;
