// The demo form built in code: a control painting a pattern, a gradient panel with a transparent
// windowed child and a windowless child, an EDIT wrapper and two buttons.
#pragma once
#include "Forms.h"
#include "WinTest.h"
#include <functional>
#include <vector>

namespace demo {

// Exact colours (COLORREF) the fixtures paint, so the screen can be compared pixel by pixel.
constexpr COLORREF kPatternA = RGB(200, 40, 40);
constexpr COLORREF kPatternB = RGB(40, 40, 200);
constexpr COLORREF kSolid = RGB(250, 220, 0);
constexpr COLORREF kMark = RGB(0, 160, 0);

// Checkerboard of 8-pixel squares.
class TPatternControl : public TCustomControl {
    VCL_CLASS(TPatternControl, TCustomControl)
public:
    using TCustomControl::TCustomControl;
    int Paints = 0;
    static COLORREF Expected(int x, int y) { return ((x / 8 + y / 8) % 2) ? kPatternB : kPatternA; }

protected:
    void Paint() override
    {
        ++Paints;
        HDC dc = Canvas()->Handle();
        for (int y = 0; y < Height(); y += 8)
            for (int x = 0; x < Width(); x += 8) {
                HBRUSH b = CreateSolidBrush(Expected(x, y));
                RECT r{x, y, x + 8, y + 8};
                FillRect(dc, &r, b);
                DeleteObject(b);
            }
    }
};

// A horizontal gradient from red to green, one colour per column; accepts child controls.
class TGradientPanel : public TCustomControl {
    VCL_CLASS(TGradientPanel, TCustomControl)
public:
    explicit TGradientPanel(TComponent *AOwner = nullptr) : TCustomControl(AOwner)
    {
        SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls, csOpaque});
    }
    COLORREF Expected(int x) const
    {
        const int w = std::max(2, Width());
        return RGB(255 - x * 255 / (w - 1), x * 255 / (w - 1), 64);
    }

protected:
    void Paint() override
    {
        HDC dc = Canvas()->Handle();
        for (int x = 0; x < Width(); ++x) {
            HBRUSH b = CreateSolidBrush(Expected(x));
            RECT r{x, 0, x + 1, Height()};
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
    }
};

// A windowed child that shows its parent's background and draws a mark in its middle.
class TTransparentChild : public TCustomControl {
    VCL_CLASS(TTransparentChild, TCustomControl)
public:
    explicit TTransparentChild(TComponent *AOwner = nullptr) : TCustomControl(AOwner) { SetParentBackground(true); }
    TRect MarkRect() const { return TRect(Width() / 2 - 5, Height() / 2 - 5, Width() / 2 + 5, Height() / 2 + 5); }

protected:
    void Paint() override
    {
        HBRUSH b = CreateSolidBrush(kMark);
        RECT r = MarkRect();
        FillRect(Canvas()->Handle(), &r, b);
        DeleteObject(b);
    }
};

// A windowless control painting one solid colour.
class TSolidGraphic : public TGraphicControl {
    VCL_CLASS(TSolidGraphic, TGraphicControl)
public:
    explicit TSolidGraphic(TComponent *AOwner = nullptr) : TGraphicControl(AOwner)
    {
        SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    }

protected:
    void Paint() override
    {
        HBRUSH b = CreateSolidBrush(kSolid);
        RECT r{0, 0, Width(), Height()};
        FillRect(Canvas()->Handle(), &r, b);
        DeleteObject(b);
    }
};

// The system EDIT, superclassed.
class TDemoEdit : public TWinControl {
    VCL_CLASS(TDemoEdit, TWinControl)
public:
    explicit TDemoEdit(TComponent *AOwner = nullptr) : TWinControl(AOwner)
    {
        SetTabStop(true);
        SetColor(clWindow);
        SetParentColor(false);
    }

protected:
    void CreateParams(TCreateParams &Params) override
    {
        TWinControl::CreateParams(Params);
        CreateSubClass(Params, L"EDIT");
        Params.Style |= ES_AUTOHSCROLL;
        Params.ExStyle |= WS_EX_CLIENTEDGE;
    }
};

// A focusable button: clicks, Enter while it is the default, and its accelerator.
class TDemoButton : public TCustomControl {
    VCL_CLASS(TDemoButton, TCustomControl)
public:
    explicit TDemoButton(TComponent *AOwner = nullptr) : TCustomControl(AOwner) { SetTabStop(true); }
    bool Default = false;
    TModalResult ModalResult = mrNone;
    int Clicks = 0;
    std::vector<WPARAM> DialogKeys, DialogChars;
    void Click() override
    {
        ++Clicks;
        if (ModalResult != mrNone)
            if (TCustomForm *f = GetParentForm(this)) f->SetModalResult(ModalResult);
        TCustomControl::Click();
    }

protected:
    void Dispatch(TMessage &Message) override
    {
        switch (Message.Msg) {
        case CM_DIALOGKEY:
            if (Message.WParam == VK_RETURN && Default) {
                DialogKeys.push_back(Message.WParam);
                Click();
                Message.Result = 1;
                return;
            }
            break;
        case CM_DIALOGCHAR:
            if (IsAccel(WORD(Message.WParam), Caption())) {
                DialogChars.push_back(Message.WParam);
                Click();
                Message.Result = 1;
                return;
            }
            break;
        }
        TCustomControl::Dispatch(Message);
    }
    void Paint() override
    {
        TRect r(0, 0, Width(), Height());
        DrawFrameControl(Canvas()->Handle(), r.AsRECT(), DFC_BUTTON, DFCS_BUTTONPUSH);
        Canvas()->SetFont(Font());
        Canvas()->Brush()->SetStyle(bsClear);
        String c = Caption();
        Canvas()->TextRect(r, c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
};

// Built from its description (Create<TDemoForm>, "TDemoForm.xfm") or, made without form data
// (CreateNew<TDemoForm>), in code: the same controls at the same places either way.
class TDemoForm : public TForm {
    VCL_CLASS(TDemoForm, TForm)
public:
    explicit TDemoForm(TComponent *AOwner = nullptr) : TForm(AOwner)
    {
        SetBorderStyle(bsSingle);
        SetCaption(L"Demo");
        SetBounds(60, 60, 460, 320);
        SetClientWidth(420);
        SetClientHeight(260);
    }
    static void Publish(TClassPublisher &p)
    {
        p.Field(L"Pattern", &TDemoForm::Pattern);
        p.Field(L"Gradient", &TDemoForm::Gradient);
        p.Field(L"Child", &TDemoForm::Child);
        p.Field(L"Solid", &TDemoForm::Solid);
        p.Field(L"Edit", &TDemoForm::Edit);
        p.Field(L"Ok", &TDemoForm::Ok);
        p.Field(L"Go", &TDemoForm::Go);
    }
    void AfterConstruction() override
    {
        if (!FFromData) BuildInCode();
        TForm::AfterConstruction();
    }
    TPatternControl *Pattern = nullptr;
    TGradientPanel *Gradient = nullptr;
    TTransparentChild *Child = nullptr;
    TSolidGraphic *Solid = nullptr;
    TDemoEdit *Edit = nullptr;
    TDemoButton *Ok = nullptr;
    TDemoButton *Go = nullptr;
    bool FromData() const { return FFromData; }

protected:
    bool LoadFormData() override
    {
        FFromData = TForm::LoadFormData();
        return FFromData;
    }

private:
    void BuildInCode()
    {
        Pattern = Make<TPatternControl>(this, 10, 10, 120, 80);
        Gradient = Make<TGradientPanel>(this, 140, 10, 260, 180);
        Child = Make<TTransparentChild>(Gradient, 20, 20, 100, 60);
        Solid = Make<TSolidGraphic>(Gradient, 150, 110, 60, 40);
        Edit = Make<TDemoEdit>(this, 10, 100, 120, 24);
        Ok = Make<TDemoButton>(this, 10, 140, 80, 26);
        Ok->SetCaption(L"OK");
        Go = Make<TDemoButton>(this, 10, 180, 80, 26);
        Go->SetCaption(L"&Go");
    }
    template <class T>
    T *Make(TWinControl *parent, int x, int y, int w, int h)
    {
        T *c = Create<T>(this);
        c->SetBounds(x, y, w, h);
        c->SetParent(parent);
        return c;
    }
    bool FFromData = false;
};

// Shows the form in front and waits until its window is on the screen and painted.
inline bool ShowAndSettle(TCustomForm *Form)
{
    Form->Show();
    SetForegroundWindow(Form->Handle());
    return wintest::WaitFor([&] {
        return IsWindowVisible(Form->Handle()) && GetForegroundWindow() == Form->Handle() &&
               !GetUpdateRect(Form->Handle(), nullptr, FALSE);
    });
}

} // namespace demo
