// A small form for the translators: nested controls, a component that is no control, an item list,
// a list view with columns, a scroll box that can claim objects, and a message log.
#pragma once
#include "Controls.h"
#include "StringList.h"
#include <functional>
#include <vector>

struct TLoggedMessage {
    String Control;
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
};
inline std::vector<TLoggedMessage> &MessageLog()
{
    static std::vector<TLoggedMessage> log;
    return log;
}

// Adds message logging and a preset answer to WM_USER+100 (the language change) to a control class.
template <class Base>
class TLogged : public Base {
public:
    using Base::Base;
    LRESULT LanguageAnswer = 0;
    std::function<void()> OnLanguageChanged;   // runs inside WM_USER+100
    int Invalidates = 0;
    void Invalidate() override { ++Invalidates; }

protected:
    void WndProc(TMessage &m) override
    {
        // What translators send; the control tree's own CM_ traffic is left out.
        if ((m.Msg >= WM_USER && m.Msg < CM_BASE) || m.Msg == CM_SKINCHANGED)
            MessageLog().push_back({this->Name(), m.Msg, m.WParam, m.LParam});
        if (m.Msg == WM_USER + 100) {
            if (OnLanguageChanged) OnLanguageChanged();
            m.Result = LanguageAnswer;
            return;
        }
        Base::WndProc(m);
    }
};

class TTestButton : public TLogged<TGraphicControl> {
    VCL_CLASS(TTestButton, TGraphicControl)
public:
    using TLogged::TLogged;
    bool Default = false;
    int64_t Big = 0;
    static void Publish(TClassPublisher &p)
    {
        p.Property(L"Default", &TTestButton::Default, &TTestButton::Default);
        p.Property(L"Big", &TTestButton::Big, &TTestButton::Big);
    }
};

class TTestPanel : public TLogged<TWinControl> {
    VCL_CLASS(TTestPanel, TWinControl)
public:
    using TLogged::TLogged;
};

// Named like the class library's radio group: its items are exported and imported as a list.
class TRadioGroup : public TLogged<TWinControl> {
    VCL_CLASS(TRadioGroup, TWinControl)
public:
    explicit TRadioGroup(TComponent *AOwner = nullptr) : TLogged(AOwner) {}
    ~TRadioGroup() override { delete FItems; }
    TStringList *Items() const { return FItems; }
    void SetItems(TStringList *v) { FItems->Assign(v); }
    static void Publish(TClassPublisher &p) { p.Property(L"Items", &TRadioGroup::Items, &TRadioGroup::SetItems); }

private:
    TStringList *FItems = new TStringList;
};

class TTestListBox : public TRadioGroup {
    VCL_CLASS(TTestListBox, TRadioGroup)
public:
    using TRadioGroup::TRadioGroup;
};

class TTestColumn : public TCollectionItem {
    VCL_CLASS(TTestColumn, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    String Caption;
    int Width = 50;
    String DisplayName() const override { return Caption; }
    static void Publish(TClassPublisher &p)
    {
        p.Property(L"Caption", &TTestColumn::Caption, &TTestColumn::Caption);
        p.Property(L"Width", &TTestColumn::Width, &TTestColumn::Width);
    }
};

// A list whose columns go through the column-caption interface (the real list view is tested
// with the translator in tests/listview).
class TTestListView : public TLogged<TWinControl>, public IColumnCaptions {
    VCL_CLASS(TTestListView, TWinControl)
public:
    explicit TTestListView(TComponent *AOwner = nullptr) : TLogged(AOwner), FColumns(this, TTestColumn::StaticClass()) {}
    TOwnedCollection *Columns() const { return const_cast<TOwnedCollection *>(&FColumns); }
    TTestColumn *Column(int i) const { return static_cast<TTestColumn *>(FColumns.Items(i)); }
    int ColumnCaptionCount() const override { return FColumns.Count(); }
    String ColumnCaption(int i) const override { return Column(i)->Caption; }
    void SetColumnCaption(int i, const String &c) override { Column(i)->Caption = c; }
    static void Publish(TClassPublisher &p) { p.Property(L"Columns", &TTestListView::Columns); }

private:
    TOwnedCollection FColumns;
};

// Claims the object it is told to claim (WM_USER+101), answering 1.
class TTestScrollBox : public TLogged<TScrollBox> {
    VCL_CLASS(TTestScrollBox, TScrollBox)
public:
    using TLogged::TLogged;
    TObject *ClaimTarget = nullptr;

protected:
    void WndProc(TMessage &m) override
    {
        if (m.Msg == WM_USER + 101 && ClaimTarget && reinterpret_cast<TObject *>(m.WParam) == ClaimTarget) {
            MessageLog().push_back({Name(), m.Msg, m.WParam, m.LParam});
            m.Result = 1;
            return;
        }
        TLogged::WndProc(m);
    }
};

// A component that is no control.
class TTestDialog : public TComponent {
    VCL_CLASS(TTestDialog, TComponent)
public:
    using TComponent::TComponent;
    String Title;
    static void Publish(TClassPublisher &p) { p.Property(L"Title", &TTestDialog::Title, &TTestDialog::Title); }
};

class TTestForm : public TLogged<TForm> {
    VCL_CLASS(TTestForm, TForm)
public:
    using TLogged::TLogged;
    TTestPanel *pnlTop = nullptr;
    TTestButton *btnGo = nullptr;
    TTestListView *lstFiles = nullptr;
    TRadioGroup *rgMode = nullptr;
    TTestListBox *lbLog = nullptr;
    TTestScrollBox *sbClaim = nullptr;
    TTestButton *btnInner = nullptr;
    TTestDialog *dlgOpen = nullptr;
    static void Publish(TClassPublisher &p)
    {
        p.Field(L"pnlTop", &TTestForm::pnlTop);
        p.Field(L"btnGo", &TTestForm::btnGo);
        p.Field(L"lstFiles", &TTestForm::lstFiles);
        p.Field(L"rgMode", &TTestForm::rgMode);
        p.Field(L"lbLog", &TTestForm::lbLog);
        p.Field(L"sbClaim", &TTestForm::sbClaim);
        p.Field(L"btnInner", &TTestForm::btnInner);
        p.Field(L"dlgOpen", &TTestForm::dlgOpen);
    }
};

template <class T>
T *MakeChild(TTestForm *form, TWinControl *parent, const wchar_t *name, const wchar_t *caption = L"")
{
    T *c = Create<T>(form);
    c->SetName(name);
    if (auto *control = dynamic_cast<TControl *>(c)) {
        if (parent) control->SetParent(parent);
        control->SetCaption(caption);
    }
    return c;
}

// frmTest: pnlTop { btnGo, lstFiles }, rgMode, lbLog, sbClaim { btnInner }, and dlgOpen (no control).
inline TTestForm *MakeTestForm(const wchar_t *name = L"frmTest")
{
    TTestForm *f = CreateNew<TTestForm>(nullptr);
    f->SetName(name);
    f->SetCaption(L"Built-in form");
    auto *pnl = MakeChild<TTestPanel>(f, f, L"pnlTop");
    MakeChild<TTestButton>(f, pnl, L"btnGo", L"Go");
    auto *lv = MakeChild<TTestListView>(f, pnl, L"lstFiles");
    for (const wchar_t *c : {L"Name", L"Size", L"Pages"}) static_cast<TTestColumn *>(lv->Columns()->Add())->Caption = c;
    auto *rg = MakeChild<TRadioGroup>(f, f, L"rgMode", L"Mode");
    rg->Items()->SetText(L"One\r\nTwo\r\n");
    auto *lb = MakeChild<TTestListBox>(f, f, L"lbLog");
    lb->Items()->SetText(L"built-in line\r\n");
    auto *sb = MakeChild<TTestScrollBox>(f, f, L"sbClaim");
    MakeChild<TTestButton>(f, sb, L"btnInner", L"Inner");
    MakeChild<TTestDialog>(f, nullptr, L"dlgOpen");
    return f;
}
