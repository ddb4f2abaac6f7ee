// Small published classes shared by the reflection and component tests.
#pragma once
#include "Components.h"

VCL_ENUM(TTestAlign, taNone, taTop, taBottom, taClient)
VCL_ENUM(TTestFontStyle, tfsBold, tfsItalic, tfsUnderline, tfsStrikeOut)
using TTestFontStyles = TSet<TTestFontStyle>;

inline const bool kTestColorIdents = (RegisterIntegerConsts(L"TTestColor", {{0x0000FF, L"clTestRed"}, {0, L"clTestBlack"}}), true);

class TTestFont : public TPersistent {
    VCL_CLASS(TTestFont, TPersistent)
public:
    String FontName = L"Tahoma";
    TTestFontStyles Style;
    int Color = 0;
    int Size() const { return FSize; }
    // Size is published through this getter and setter pair rather than a member pointer, and
    // SizeWrites counts every call here, so a test can tell whether a value was written through
    // the setter.
    void SetSize(int v) { FSize = v; ++SizeWrites; }
    int SizeWrites = 0;
    static void Publish(TClassPublisher &p)
    {
        p.Property(L"Name", &TTestFont::FontName, &TTestFont::FontName);
        p.Property(L"Size", &TTestFont::Size, &TTestFont::SetSize);
        p.Property(L"Style", &TTestFont::Style, &TTestFont::Style);
        // Color is published with the identifier of the constant set registered above in place of
        // a write member, which ties this property to those named constants.
        p.Property(L"Color", &TTestFont::Color, L"TTestColor");
    }
private:
    int FSize = 8;
};

class TTestItem : public TCollectionItem {
    VCL_CLASS(TTestItem, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    String Caption;
    int Width = 50;
    // Only a TTestItem source has its Caption and Width copied here; any other source, including
    // null, is handed to the inherited Assign.
    void Assign(TPersistent *Source) override
    {
        if (auto *s = dynamic_cast<TTestItem *>(Source)) {
            Caption = s->Caption;
            Width = s->Width;
            return;
        }
        inherited::Assign(Source);
    }
    static void Publish(TClassPublisher &p)
    {
        p.Property(L"Caption", &TTestItem::Caption, &TTestItem::Caption);
        p.Property(L"Width", &TTestItem::Width, &TTestItem::Width);
    }
};

class TTestItems : public TOwnedCollection {
    VCL_CLASS(TTestItems, TOwnedCollection)
public:
    // The owner is passed on to TOwnedCollection together with TTestItem's class reference as the
    // collection's item class.
    TTestItems(TPersistent *owner) : TOwnedCollection(owner, TTestItem::StaticClass()) {}
    std::vector<TCollectionItem *> Updates;
    std::vector<String> Notes;
protected:
    // Update only records its item argument and never calls the base version, so a test sees
    // exactly which items were reported.
    void Update(TCollectionItem *item) override { Updates.push_back(item); }
    void Notify(TCollectionItem *item, TCollectionNotification action) override
    {
        // The item is whole here: its own class is visible.
        auto *t = dynamic_cast<TTestItem *>(item);
        // Each notification is recorded as one note such as "added TTestItem"; any action other
        // than cnAdded and cnDeleting is written as "extracting", and "?" means the item was not a
        // TTestItem when the notification came.
        Notes.push_back(String(action == cnAdded ? L"added " : action == cnDeleting ? L"deleting " : L"extracting ") +
                        (t ? L"TTestItem" : L"?"));
    }
};

class TTestControl : public TComponent {
    VCL_CLASS(TTestControl, TComponent)
public:
    // FItems is given this control as its owner, and FFont is default-constructed with Size 8 and
    // the name Tahoma.
    explicit TTestControl(TComponent *owner = nullptr) : TComponent(owner), FItems(this) {}
    // When a test points DestroyCount at a counter, each destroyed control increments it, which
    // lets the test count destructions done by owners.
    ~TTestControl() override { if (DestroyCount) ++*DestroyCount; }
    String Caption() const { return FCaption; }
    void SetCaption(const String &v) { FCaption = v; }
    int Left = 0;
    bool Visible = true;
    TTestAlign Align = taNone;
    double Ratio = 0;
    wchar_t Accel = 0;
    int64_t Size64 = 0;
    unsigned Interval = 1000;
    TTestControl *Buddy = nullptr;
    TNotifyEvent OnClick;
    TTestFont *Font() const { return const_cast<TTestFont *>(&FFont); }
    TTestItems *Items() const { return const_cast<TTestItems *>(&FItems); }
    int *DestroyCount = nullptr;
    std::vector<String> Removed;   // names of components this one heard being removed

    static void Publish(TClassPublisher &p)
    {
        p.Property(L"Caption", &TTestControl::Caption, &TTestControl::SetCaption);
        p.Property(L"Left", &TTestControl::Left, &TTestControl::Left);
        p.Property(L"Visible", &TTestControl::Visible, &TTestControl::Visible);
        p.Property(L"Align", &TTestControl::Align, &TTestControl::Align);
        p.Property(L"Ratio", &TTestControl::Ratio, &TTestControl::Ratio);
        p.Property(L"Accel", &TTestControl::Accel, &TTestControl::Accel);
        p.Property(L"Size64", &TTestControl::Size64, &TTestControl::Size64);
        p.Property(L"Interval", &TTestControl::Interval, &TTestControl::Interval);
        p.Property(L"Font", &TTestControl::Font);
        // Buddy is read straight from the field but written only through SetBuddy, so every write
        // also registers for free notification.
        p.Property(L"Buddy", &TTestControl::Buddy, &TTestControl::SetBuddy);
        p.Property(L"Items", &TTestControl::Items);
        p.Property(L"OnClick", &TTestControl::OnClick, &TTestControl::OnClick);
    }
    // Registering with FreeNotification on the new buddy means that buddy's removal reaches
    // Notification below, which then clears Buddy so it never points at a removed component.
    void SetBuddy(TTestControl *b)
    {
        Buddy = b;
        if (b) b->FreeNotification(this);
    }

protected:
    void Notification(TComponent *c, TOperation op) override
    {
        // The base handling runs first; every opRemove then adds the removed component's name to
        // Removed, whether or not it was the buddy.
        inherited::Notification(c, op);
        if (op == opRemove) {
            Removed.push_back(c->Name());
            if (c == Buddy) Buddy = nullptr;
        }
    }

private:
    String FCaption;
    TTestFont FFont;
    TTestItems FItems;
};

class TTestButton : public TTestControl {
    VCL_CLASS(TTestButton, TTestControl)
public:
    using TTestControl::TTestControl;
    bool Default = false;
    static void Publish(TClassPublisher &p) { p.Property(L"Default", &TTestButton::Default, &TTestButton::Default); }
};

class TTestForm : public TComponent {
    VCL_CLASS(TTestForm, TComponent)
public:
    using TComponent::TComponent;
    TTestControl *Button1 = nullptr;
    TTestControl *Panel1 = nullptr;
    std::vector<String> Clicks;
    // The sender is cast to TComponent with no check, so this handler must be given a component as
    // the sender.
    void Button1Click(TObject *sender) { Clicks.push_back(L"Button1Click:" + static_cast<TComponent *>(sender)->Name()); }
    void OtherClick(TObject *) { Clicks.push_back(L"OtherClick"); }
    // Wrong takes and returns int, unlike the two handlers above that take a TObject pointer, yet
    // it is published as a method like they are.
    int Wrong(int x) { return x; }
    static void Publish(TClassPublisher &p)
    {
        // Field publishes the two control pointer members by name, next to the methods published
        // with Method.
        p.Field(L"Button1", &TTestForm::Button1);
        p.Field(L"Panel1", &TTestForm::Panel1);
        p.Method(L"Button1Click", &TTestForm::Button1Click);
        p.Method(L"OtherClick", &TTestForm::OtherClick);
        p.Method(L"Wrong", &TTestForm::Wrong);
    }
};
