/*
 * Tests the object model: TPersistent::Assign and its fall-back to the source's AssignTo,
 * including the error message when neither side knows the other, class metadata, the two-phase
 * life calls made by Create and FreeAndNil, virtual construction through a class reference with a
 * constructor argument, and method-pointer events that compare by object and member and can be
 * called while empty.
 */
#include <gtest/gtest.h>
#include "Object.h"
#include "Events.h"

namespace {

class TColorBox : public TPersistent {
    VCL_CLASS(TColorBox, TPersistent)
public:
    int Color = 0;
    // A TColorBox source is copied here; any other source goes to the inherited Assign, which the
    // test shows reaching the source's AssignTo.
    void Assign(TPersistent *Source) override
    {
        if (auto *other = dynamic_cast<TColorBox *>(Source)) {
            Color = other->Color;
            return;
        }
        inherited::Assign(Source);
    }
};

class TShapeBox : public TPersistent {
    VCL_CLASS(TShapeBox, TPersistent)
public:
    int Color = 0;
protected:
    // Knows how to copy itself into a TColorBox, which does not know TShapeBox.
    void AssignTo(TPersistent *Dest) override
    {
        if (auto *box = dynamic_cast<TColorBox *>(Dest)) {
            box->Color = Color;
            return;
        }
        inherited::AssignTo(Dest);
    }
};

class TUnrelated : public TPersistent {
    VCL_CLASS(TUnrelated, TPersistent)
};

TEST(Persistent, AssignUsesEitherSideAndRaisesWhenNeitherKnowsTheOther)
{
    TColorBox a, b;
    TShapeBox s;
    TUnrelated u;
    b.Color = 7;
    a.Assign(&b);
    EXPECT_EQ(a.Color, 7);
    s.Color = 9;
    a.Assign(&s);   // through TShapeBox::AssignTo
    EXPECT_EQ(a.Color, 9);

    struct Case { TPersistent *dest; TPersistent *src; const wchar_t *msg; };
    // Messages follow "Cannot assign a <source class> to a <destination class>", with "nil" for a
    // null source; the TColorBox-into-TShapeBox case fails because TShapeBox has no Assign
    // override and TColorBox has no AssignTo.
    const Case cases[] = {
        {&a, &u, L"Cannot assign a TUnrelated to a TColorBox"},
        {&u, &a, L"Cannot assign a TColorBox to a TUnrelated"},
        {&s, &a, L"Cannot assign a TColorBox to a TShapeBox"},
        {&a, nullptr, L"Cannot assign a nil to a TColorBox"},
    };
    for (const Case &c : cases) {
        try {
            c.dest->Assign(c.src);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), c.msg);
        }
    }
}

TEST(Object, ClassMetadataNamesAndParents)
{
    TShapeBox s;
    TObject *o = &s;
    EXPECT_EQ(o->ClassName(), L"TShapeBox");
    // ClassNameIs ignores case, so the lower-case name still matches.
    EXPECT_TRUE(o->ClassNameIs(L"tshapebox"));
    EXPECT_EQ(o->ClassParent(), TPersistent::StaticClass());
    EXPECT_TRUE(o->InheritsFrom(TObject::StaticClass()));
    EXPECT_FALSE(o->InheritsFrom(TColorBox::StaticClass()));
    EXPECT_EQ(s.GetNamePath(), L"TShapeBox");
}

// Records the order of the two-phase life calls.
class TLifeProbe : public TObject {
    VCL_CLASS(TLifeProbe, TObject)
public:
    explicit TLifeProbe(std::wstring *log = nullptr) : FLog(log) { if (FLog) *FLog += L"ctor "; }
    ~TLifeProbe() override { if (FLog) *FLog += L"dtor"; }
    // FLog is dereferenced here with no check, so any object that reaches AfterConstruction or
    // BeforeDestruction must have been given a log; ClassName is the most derived name even in
    // this base-class method.
    void AfterConstruction() override { *FLog += L"after:" + ClassName() + L" "; }
    void BeforeDestruction() override { *FLog += L"before "; }
private:
    std::wstring *FLog;
};

class TLifeProbeChild : public TLifeProbe {
    VCL_CLASS(TLifeProbeChild, TLifeProbe)
public:
    using TLifeProbe::TLifeProbe;
};

TEST(Object, CreateAndFreeRunTheVirtualHooksOnTheMostDerivedClass)
{
    std::wstring log;
    TLifeProbe *p = Create<TLifeProbeChild>(&log);
    FreeAndNil(p);
    EXPECT_EQ(p, nullptr);
    // The log shows AfterConstruction runs only after the whole constructor chain, and
    // BeforeDestruction before the destructor, both on the most derived class.
    EXPECT_EQ(log, L"ctor after:TLifeProbeChild before dtor");
}

class TWithArg : public TObject {
    VCL_CLASS(TWithArg, TObject)
public:
    using TCreateArg = TPersistent *;
    explicit TWithArg(TPersistent *owner) : Owner(owner) {}
    TPersistent *Owner;
    bool After = false;
    void AfterConstruction() override { After = true; }
};

class TWithArgChild : public TWithArg {
    VCL_CLASS(TWithArgChild, TWithArg)
public:
    using TWithArg::TWithArg;
};

class TAbstractThing : public TObject {
    VCL_CLASS(TAbstractThing, TObject)
public:
    virtual void Run() = 0;
};

TEST(Object, VirtualConstructionByClassReference)
{
    TUnrelated owner;
    TClass cls = TWithArgChild::StaticClass();
    TOwned<TObject> obj(cls->CreateInstance(&owner));
    auto *made = dynamic_cast<TWithArgChild *>(obj.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Owner, &owner);
    EXPECT_TRUE(made->After);
    TOwned<TObject> plain(TColorBox::StaticClass()->CreateInstance());
    EXPECT_EQ(plain->ClassName(), L"TColorBox");
    // A class with a pure virtual member cannot be built, so CreateInstance raises
    // EInvalidOperation.
    EXPECT_THROW(TAbstractThing::StaticClass()->CreateInstance(), EInvalidOperation);
}

class TReceiver : public TObject {
    VCL_CLASS(TReceiver, TObject)
public:
    int Clicks = 0, Other = 0;
    void Click(TObject *) { ++Clicks; }
    void OtherClick(TObject *) { ++Other; }
    virtual void VirtualClick(TObject *) { ++Other; }
    int Twice(int x) const { return 2 * x; }
};

TEST(Events, MethodPointersCompareByObjectAndMember)
{
    TReceiver r1, r2;
    TNotifyEvent a(&r1, &TReceiver::Click);
    TNotifyEvent same(&r1, &TReceiver::Click);
    TNotifyEvent otherMember(&r1, &TReceiver::OtherClick);
    TNotifyEvent otherObject(&r2, &TReceiver::Click);
    // Two events built from the same virtual member on one object compare equal.
    TNotifyEvent virt1(&r1, &TReceiver::VirtualClick), virt2(&r1, &TReceiver::VirtualClick);
    TNotifyEvent empty;

    EXPECT_EQ(a, same);
    EXPECT_NE(a, otherMember);
    EXPECT_NE(a, otherObject);
    EXPECT_EQ(virt1, virt2);
    EXPECT_NE(virt1, otherMember);
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty, nullptr);
    EXPECT_NE(a, empty);
    EXPECT_EQ(a.Data(), &r1);

    a(nullptr);
    same(nullptr);
    otherObject(nullptr);
    virt1(nullptr);
    empty(nullptr);   // an empty event does nothing
    // r1.Clicks is 2 from a and same, r2.Clicks is 1 from otherObject, and r1.Other is 1 from
    // virt1; the empty event changed nothing.
    EXPECT_EQ(r1.Clicks, 2);
    EXPECT_EQ(r2.Clicks, 1);
    EXPECT_EQ(r1.Other, 1);

    auto twice = MakeMethod(&r1, &TReceiver::Twice);
    static_assert(std::is_same_v<decltype(twice), TMethod<int(int)>>);
    EXPECT_EQ(twice(21), 42);
    // Calling an empty TMethod that returns int yields 0.
    EXPECT_EQ(TMethod<int(int)>()(5), 0);
}

} // namespace
