// The form the export tests describe: a registered form class with a panel of buttons, a list with
// lines and columns, and the classes of their published properties.
#pragma once
#include "Controls.h"
#include "StringList.h"

// A button whose three published fields are a bool, a double and a 64-bit integer. The reader test
// expects them to come back from the embedded description as vaTrue, vaExtended and vaInt64.
class TExportButton : public TGraphicControl {
    VCL_CLASS(TExportButton, TGraphicControl)
public:
    using TGraphicControl::TGraphicControl;
    bool Default = false;
    double Ratio = 0;
    int64_t Big = 0;
    // Each property is published with the same member pointer as both reader and writer, so the
    // export can read the value and the translation can set it.
    static void Publish(TClassPublisher &p)
    {
        p.Property(L"Default", &TExportButton::Default, &TExportButton::Default);
        p.Property(L"Ratio", &TExportButton::Ratio, &TExportButton::Ratio);
        p.Property(L"Big", &TExportButton::Big, &TExportButton::Big);
    }
};

class TExportPanel : public TWinControl {
    VCL_CLASS(TExportPanel, TWinControl)
public:
    using TWinControl::TWinControl;
};

// The item class of TExportList's collection. Caption is the text a language file carries; Width
// is a number, which only the form-mode export writes.
class TExportColumn : public TCollectionItem {
    VCL_CLASS(TExportColumn, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    String Caption;
    int Width = 50;
    static void Publish(TClassPublisher &p)
    {
        p.Property(L"Caption", &TExportColumn::Caption, &TExportColumn::Caption);
        p.Property(L"Width", &TExportColumn::Width, &TExportColumn::Width);
    }
};

class TExportList : public TWinControl {
    VCL_CLASS(TExportList, TWinControl)
public:
    // The list creates its own string list and column collection when it is constructed, and its
    // destructor deletes both.
    explicit TExportList(TComponent *AOwner = nullptr) : TWinControl(AOwner) {}
    ~TExportList() override
    {
        delete FItems;
        delete FColumns;
    }
    TStringList *Items() const { return FItems; }
    // The setter copies the given lines into the list's own FItems with Assign and does not keep
    // the pointer. The list still owns exactly the object it created.
    void SetItems(TStringList *v) { FItems->Assign(v); }
    TCollection *Columns() const { return FColumns; }
    static void Publish(TClassPublisher &p)
    {
        p.Property(L"Items", &TExportList::Items, &TExportList::SetItems);
        // Columns is published with a getter only, so the collection object itself is never
        // replaced.
        p.Property(L"Columns", &TExportList::Columns);
    }

private:
    TStringList *FItems = new TStringList;
    // The collection is built for TExportColumn, so Add creates TExportColumn items. The
    // translation test relies on this when it casts the items it adds.
    TCollection *FColumns = new TCollection(TExportColumn::StaticClass());
};

class TExportTestForm : public TForm {
    VCL_CLASS(TExportTestForm, TForm)
public:
    using TForm::TForm;
    TExportPanel *CheckPanel = nullptr;
    TExportButton *btnCancel = nullptr;
    TExportButton *btnNumbers = nullptr;
    TExportList *lstNews = nullptr;
    // The published field names are the component names that appear as element paths in the
    // language-mode export, for example CheckPanel/btnCancel and lstNews.
    static void Publish(TClassPublisher &p)
    {
        p.Field(L"CheckPanel", &TExportTestForm::CheckPanel);
        p.Field(L"btnCancel", &TExportTestForm::btnCancel);
        p.Field(L"btnNumbers", &TExportTestForm::btnNumbers);
        p.Field(L"lstNews", &TExportTestForm::lstNews);
    }
};

// The form class and its collection's item class, as a program registers the classes of its forms.
inline void RegisterExportClasses() { RegisterClasses({TExportTestForm::StaticClass(), TExportColumn::StaticClass()}); }
