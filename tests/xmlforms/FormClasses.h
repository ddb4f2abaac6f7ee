// Components the description tests read into: a control-like component with every property kind,
// custom properties and a collection, roots that record their reading, and a class chain.
#pragma once
#include "Components.h"
#include "Filer.h"
#include "Forms.h"
#include "Graphics.h"
#include "Rtti.h"
#include "Streams.h"
#include "StringList.h"
#include <algorithm>
#include <string>
#include <vector>

// The enumeration behind TWidget::Kind: the reader tests expect the name wkHuge to be read and an
// unlisted name such as wkTiny to fail with "Invalid property value".
VCL_ENUM(TWidgetKind, wkPlain, wkFancy, wkHuge)

class TWidgetItem : public TCollectionItem {
    VCL_CLASS(TWidgetItem, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    String Caption;
    // The collection test reads an Item with no Width attribute and expects 50, so this
    // initializer is what an item keeps when its description leaves Width out.
    int Width = 50;
    static void Publish(TClassPublisher &p)
    {
        // The same field pointer serves as both getter and setter, so Caption and Width are read
        // and written straight into the fields.
        p.Property(L"Caption", &TWidgetItem::Caption, &TWidgetItem::Caption);
        p.Property(L"Width", &TWidgetItem::Width, &TWidgetItem::Width);
    }
};

class TWidgetItems : public TOwnedCollection {
    VCL_CLASS(TWidgetItems, TOwnedCollection)
public:
    // Items are created as TWidgetItem and the collection is owned by the widget passed in; a
    // description names this class in ClassName="TWidgetItems" on the Items element.
    explicit TWidgetItems(TPersistent *owner) : TOwnedCollection(owner, TWidgetItem::StaticClass()) {}
};

// A component of another class than TWidget.
class TGadget : public TComponent {
    // The tests use it as a component of the wrong class for Buddy, which is typed TWidget, while
    // Partner takes any TComponent.
    VCL_CLASS(TGadget, TComponent)
public:
    using TComponent::TComponent;
};

// Records what reading did to it, in order.
inline std::vector<String> &ReadLog()
{
    // A single function-local list shared by every widget and root in the process, so tests clear
    // it before a read whose log they compare.
    static std::vector<String> log;
    return log;
}

class TWidget : public TComponent {
    VCL_CLASS(TWidget, TComponent)
public:
    // FItems is built with this widget as its owner; the font and string list are allocated in the
    // body and freed by the destructor.
    explicit TWidget(TComponent *owner = nullptr) : TComponent(owner), FItems(this)
    {
        FFont = new TFont;
        FLines = new TStringList;
    }
    ~TWidget() override
    {
        delete FFont;
        delete FLines;
    }

    String Caption() const { return FCaption; }
    void SetCaption(const String &v) { FCaption = v; }
    TFont *Font() const { return FFont; }
    // The new value is copied into the widget's own font through Assign rather than replacing the
    // pointer, so FFont stays the object this widget deletes.
    void SetFont(TFont *v) { FFont->Assign(v); }
    TColor Color = clBtnFace;
    int Tag2 = 0;
    bool Enabled = true;
    TWidgetKind Kind = wkPlain;
    int64_t Big = 0;
    wchar_t Letter = 0;
    double Ratio = 0;
    // Typed as TWidget, so a reference that names a TGadget is rejected with "Invalid property
    // value", whereas a name that finds nothing leaves nil.
    TWidget *Buddy = nullptr;
    TComponent *Partner = nullptr;
    TNotifyEvent OnClick;
    // Matches CodeHandler's signature (sender and int); binding ButtonClick or a missing name to
    // it is an error.
    TMethod<void(TObject *Sender, int Code)> OnCode;
    // Published with a getter only, so a description that sets Fixed gets "Property is read-only".
    int Fixed() const { return 7; }
    // The collection is a member, not heap memory; the const_cast lets the const getter hand back
    // a pointer the reader can fill.
    TWidgetItems *Items() const { return const_cast<TWidgetItems *>(&FItems); }
    TStringList *Lines() const { return FLines; }
    // Written by SetParentComponent while reading: the enclosing widget for a nested element, the
    // root for a top-level one.
    TComponent *ParentComp = nullptr;

    // Custom properties: "Data" (a list of integers), "Blob" (bytes), "Mode" (an identifier).
    std::vector<int> Data;
    // Counts calls of ReadDataList, so tests can tell a custom list read once from one read twice
    // or not at all.
    int DataReads = 0;
    std::string Blob;
    String Mode;
    // True only while the csReading flag is set in the component state.
    bool Reading() const { return ComponentState().Contains(csReading); }

    static void Publish(TClassPublisher &p)
    {
        // Registers the colour identifiers, so a value such as clRed can be read into Color.
        RegisterGraphicsIdents();   // colour names
        p.Property(L"Caption", &TWidget::Caption, &TWidget::SetCaption);
        p.Property(L"Font", &TWidget::Font, &TWidget::SetFont);
        // Published with the type name TColor, which ties the field to the colour identifiers
        // registered above.
        p.Property(L"Color", &TWidget::Color, L"TColor");
        p.Property(L"Tag2", &TWidget::Tag2, &TWidget::Tag2);
        p.Property(L"Enabled", &TWidget::Enabled, &TWidget::Enabled);
        p.Property(L"Kind", &TWidget::Kind, &TWidget::Kind);
        p.Property(L"Big", &TWidget::Big, &TWidget::Big);
        p.Property(L"Letter", &TWidget::Letter, &TWidget::Letter);
        p.Property(L"Ratio", &TWidget::Ratio, &TWidget::Ratio);
        p.Property(L"Buddy", &TWidget::Buddy, &TWidget::Buddy);
        p.Property(L"Partner", &TWidget::Partner, &TWidget::Partner);
        p.Property(L"OnClick", &TWidget::OnClick, &TWidget::OnClick);
        p.Property(L"OnCode", &TWidget::OnCode, &TWidget::OnCode);
        // Getter only, so this property is read-only.
        p.Property(L"Fixed", &TWidget::Fixed);
        // Items and Lines have getters only: their elements are read into the existing objects
        // rather than assigned.
        p.Property(L"Items", &TWidget::Items);
        p.Property(L"Lines", &TWidget::Lines);
    }

    // Declares three custom properties on top of the base ones; each has a read method but no
    // write method, and the data flag is true only when the field is non-empty.
    void DefineProperties(TFiler *Filer) override
    {
        TComponent::DefineProperties(Filer);
        Filer->DefineProperty(L"Data", MakeMethod(this, &TWidget::ReadDataList), nullptr, !Data.empty());
        Filer->DefineBinaryProperty(L"Blob", MakeMethod(this, &TWidget::ReadBlob), nullptr, !Blob.empty());
        Filer->DefineProperty(L"Mode", MakeMethod(this, &TWidget::ReadMode), nullptr, !Mode.empty());
    }
    // With HasParent true, the reader hands each component its parent through this setter, and the
    // getter returns what it stored.
    void SetParentComponent(TComponent *Value) override { ParentComp = Value; }
    TComponent *GetParentComponent() const override { return ParentComp; }
    bool HasParent() const override { return true; }
    void Loaded() override
    {
        TComponent::Loaded();
        // Logged after the base Loaded, so tests can count that each component is loaded once and
        // see the order against the root's entries.
        ReadLog().push_back(L"Loaded " + Name());
    }

private:
    void ReadDataList(TReader *Reader)
    {
        // Counted before any value is read, so a read that throws partway still counts: the
        // logged-error test expects 1.
        ++DataReads;
        // Cleared first so that a second read replaces the list instead of appending to it.
        Data.clear();
        Reader->ReadListBegin();
        while (!Reader->EndOfList()) Data.push_back(Reader->ReadInteger());
        Reader->ReadListEnd();
    }
    void ReadBlob(TStream *Stream)
    {
        // Sizes the string to the whole stream and reads it in one call; for the hex text "0A
        // 1b\n2C" that is 3 bytes.
        Blob.assign((size_t)Stream->Size(), '\0');
        Stream->ReadBuffer(Blob.data(), (int)Blob.size());
    }
    void ReadMode(TReader *Reader) { Mode = Reader->ReadIdent(); }

    String FCaption;
    TFont *FFont;
    TStringList *FLines;
    TWidgetItems FItems;
};

// A root: runs code around its reading, publishes fields and handlers.
class TTestRoot : public TComponent {
    VCL_CLASS(TTestRoot, TComponent)
public:
    using TComponent::TComponent;
    // A published field: the reader points it at the component named Button1 when one is read.
    TWidget *Button1 = nullptr;
    int Clicks = 0;
    String Title;
    void ButtonClick(TObject *) { ++Clicks; }
    // Adds the code rather than 1: OnClick through ButtonClick plus OnCode(…, 10) gives Clicks 11.
    void CodeHandler(TObject *, int Code) { Clicks += Code; }
    static void Publish(TClassPublisher &p)
    {
        p.Property(L"Title", &TTestRoot::Title, &TTestRoot::Title);
        p.Field(L"Button1", &TTestRoot::Button1);
        p.Method(L"ButtonClick", &TTestRoot::ButtonClick);
        p.Method(L"CodeHandler", &TTestRoot::CodeHandler);
    }
    // Logs around the base ReadState; the "after" entry carries Title, showing that the root's own
    // properties were read inside the base call.
    void ReadState(TReader &Reader) override
    {
        ReadLog().push_back(L"before " + ClassName());
        TComponent::ReadState(Reader);
        ReadLog().push_back(L"after " + ClassName() + L" Title=" + Title);
    }
    void Loaded() override
    {
        TComponent::Loaded();
        ReadLog().push_back(L"Loaded root " + Name());
    }
};

// A class chain: the stop class, then two levels below it.
class TTestStop : public TTestRoot {
    // The stop class passed to LoadFormFromXML in the chain test; its own description is never
    // applied there.
    VCL_CLASS(TTestStop, TTestRoot)
public:
    using TTestRoot::TTestRoot;
};
class TTestLevelA : public TTestStop {
    VCL_CLASS(TTestLevelA, TTestStop)
public:
    using TTestStop::TTestStop;
};
class TTestLevelB : public TTestLevelA {
    VCL_CLASS(TTestLevelB, TTestLevelA)
public:
    using TTestLevelA::TTestLevelA;
};

// Embedded in the test program: a root with data, one level below it, and one without data.
class TDataRoot : public TTestRoot {
    VCL_CLASS(TDataRoot, TTestRoot)
public:
    using TTestRoot::TTestRoot;
    // The lint requires this property on a TDataRoot description and reports "PixelsPerInch
    // missing" without it.
    int PixelsPerInch = 0;   // the design resolution a description carries
    TWidget *Panel = nullptr;
    static void Publish(TClassPublisher &p)
    {
        p.Property(L"PixelsPerInch", &TDataRoot::PixelsPerInch, &TDataRoot::PixelsPerInch);
        p.Field(L"Panel", &TDataRoot::Panel);
    }
};
class TDataRootEx : public TDataRoot {
    VCL_CLASS(TDataRootEx, TDataRoot)
public:
    using TDataRoot::TDataRoot;
};
class TNoDataRoot : public TTestRoot {
    VCL_CLASS(TNoDataRoot, TTestRoot)
public:
    using TTestRoot::TTestRoot;
};

// The largest embedded description (generated by make_bench_form.py): a form of panels and
// controls, read by the benchmark.
class TBenchPanel : public TCustomControl {
    VCL_CLASS(TBenchPanel, TCustomControl)
public:
    using TCustomControl::TCustomControl;
};

class TBenchForm : public TForm {
    VCL_CLASS(TBenchForm, TForm)
public:
    using TForm::TForm;
    int Clicks = 0;
    void ButtonClick(TObject *) { ++Clicks; }
    static void Publish(TClassPublisher &p) { p.Method(L"ButtonClick", &TBenchForm::ButtonClick); }
};

// The comma expression registers the listed classes during static initialization and yields true;
// being inline, the variable is defined once across every file that includes this header.
inline const bool kFormTestClasses = (RegisterClasses({TWidget::StaticClass(), TGadget::StaticClass(), TTestRoot::StaticClass(),
                                                       TTestLevelA::StaticClass(), TTestLevelB::StaticClass(),
                                                       TDataRoot::StaticClass(), TDataRootEx::StaticClass(),
                                                       TNoDataRoot::StaticClass(), TBenchPanel::StaticClass(),
                                                       TBenchForm::StaticClass()}),
                                      true);

// Roots that count as global components (forms) while they live.
class TGlobalRoots {
public:
    // A function-local list shared by every TGlobal; Find searches it.
    static std::vector<TComponent *> &List()
    {
        static std::vector<TComponent *> list;
        return list;
    }
    // Returns the first listed root whose name matches case-insensitively, or nullptr when none
    // does.
    static TComponent *Find(const String &Name)
    {
        for (TComponent *c : List())
            if (SameText(c->Name(), Name)) return c;
        return nullptr;
    }
};

// A root that is a global component from construction to destruction, as forms are.
template <class T>
class TGlobal {
public:
    // Created with no owner and listed at once, so the root is found by name for as long as the
    // wrapper lives.
    TGlobal() : FRoot(Create<T>(nullptr)) { TGlobalRoots::List().push_back(FRoot); }
    ~TGlobal() { Free(); }
    TGlobal(const TGlobal &) = delete;
    TGlobal &operator=(const TGlobal &) = delete;
    T *operator->() const { return FRoot; }
    T *get() const { return FRoot; }
    // Returns early when already freed, so the destructor after an explicit Free does nothing.
    void Free()
    {
        if (!FRoot) return;
        auto &l = TGlobalRoots::List();
        // Unlisted before it is freed, so Find never hands out a freed root.
        l.erase(std::remove(l.begin(), l.end(), FRoot), l.end());
        FRoot->Free();
        FRoot = nullptr;
    }

private:
    T *FRoot;
};

// Registers Find as the global lookup, so references such as "frmLater.Edit1" and the unique-name
// check for roots see TGlobal roots.
inline const bool kGlobalRootLookup = (RegisterFindGlobalComponentProc(&TGlobalRoots::Find), true);
