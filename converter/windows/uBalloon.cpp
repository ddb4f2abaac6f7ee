/*
 * Draws and places a small balloon window that points to an anchor with a triangular tail above or
 * below its body. BalloonShape gives the body and tip in form coordinates. LayoutBalloon places
 * the child controls and the form from those. ComputeOutlinePoints and BuildOutline turn the body
 * and tip into a rounded GDI+ path, which FormPaint fills with the product's colours. Fuchsia
 * pixels are made transparent, so only the painted path shows. The window frees itself from its
 * timer once it is no longer the active window.
 */
#include "uBalloon.h"
#include "MultLanguage.h"
#include "uWindowsCommon.h"

// ---- Geometry -------------------------------------------------------------------------------------

TBalloonShape BalloonShape(bool TailUp)
{
    // Tail up: the body starts 20 pixels down and the tip sits at its top edge. Tail down: the tip
    // is 20 pixels below the 80-pixel body.
    if (TailUp) return {TRect(0, 20, 230, 100), TPoint(16, 0)};
    return {TRect(0, 0, 230, 80), TPoint(16, 100)};
}

TBalloonLayout LayoutBalloon(const TBalloonShape &Shape, const TPoint &Anchor, const TPoint &Limit,
                             const TSize &CloseSize, const TSize &InfoSize, const TSize &CheckSize)
{
    const TRect &b = Shape.Body;
    const int width = b.Right + 10;
    // Example: a tail-down shape gives width 230 + 10 = 240 and height max(80, 100) + 10 = 110.
    const int height = std::max<int>(b.Bottom, Shape.Tip.Y) + 10;
    TBalloonLayout l;
    l.Close = TRect(b.Right - CloseSize.cx - 3, b.Top + 3, b.Right - 3, b.Top + 3 + CloseSize.cy);
    // The text starts just below the close button's height, and the check box sits 5 pixels above
    // the body's bottom.
    const int infoTop = CloseSize.cy + b.Top;
    l.Info = TRect(10, infoTop, 10 + InfoSize.cx, infoTop + InfoSize.cy);
    const int checkTop = b.Bottom - CheckSize.cy - 5;
    l.Check = TRect(l.Info.Left, checkTop, l.Info.Left + CheckSize.cx, checkTop + CheckSize.cy);
    const int left = Anchor.X - Shape.Tip.X;
    // When Limit.Y is above the anchor, the form ends at Limit.Y. Otherwise the tip lands on the
    // anchor; for example, an anchor at (500, 300) with tail up gives left 484 and top 300.
    const int top = Limit.Y < Anchor.Y ? Limit.Y - height : Anchor.Y - Shape.Tip.Y;
    l.Form = TRect(left, top, left + width, top + height);
    return l;
}

TOutlinePoints ComputeOutlinePoints(int L, int T, int R, int B, int X, int Y)
{
    auto pt = [](int x, int y) { return MakePoint(float(x), float(y)); };
    TOutlinePoints p{};
    // Picks the side of the tip the triangle spreads to. The tail is as wide as it is tall, so for
    // T 20, Y 0 and X 16 the points are (16,20), (16,0) and (36,20).
    const bool leftHalf = (R - L) / 2.0 >= X;
    if (Y < T) {   // tail up
        const int h = T - Y;
        p[0] = pt(L, T);
        if (leftHalf) {
            p[1] = pt(X, T);
            p[2] = pt(X, Y);
            p[3] = pt(X + h, T);
        } else {
            p[1] = pt(X - h, T);
            p[2] = pt(X, Y);
            p[3] = pt(X, T);
        }
        p[4] = pt(R, T);
        p[5] = pt(R, B);
        p[6] = pt(L, B);
    } else {       // tail down
        const int h = Y - B;
        p[0] = pt(L, T);
        p[1] = pt(R, T);
        p[2] = pt(R, B);
        if (leftHalf) {
            p[3] = pt(X + h, B);
            p[4] = pt(X, Y);
            p[5] = pt(X, B);
        } else {
            p[3] = pt(X, B);
            p[4] = pt(X, Y);
            p[5] = pt(X - h, B);
        }
        p[6] = pt(L, B);
    }
    return p;
}

void BuildOutline(TGPGraphicsPath &Path, const TRect &Body, const TPoint &Tip)
{
    const TOutlinePoints p = ComputeOutlinePoints(Body.Left, Body.Top, Body.Right, Body.Bottom, Tip.X, Tip.Y);
    // Each corner is a quarter arc inside a 16-pixel box; GDI+ joins each piece to the one before
    // with a straight line.
    constexpr float d = 16;   // arc box; the corners have radius 8
    Path.StartFigure();
    if (Tip.Y < Body.Top) {
        Path.AddLine(p[0].X + 8, p[0].Y, p[1].X, p[1].Y);
        Path.AddLine(p[1], p[2]);
        Path.AddLine(p[2], p[3]);
        Path.AddLine(p[3].X, p[3].Y, p[4].X - d, p[4].Y);
        Path.AddArc(p[4].X - d, p[4].Y, d, d, -90, 90);
        Path.AddLine(p[4].X, p[4].Y + d, p[5].X, p[5].Y - d);
        Path.AddArc(p[5].X - d, p[5].Y - d, d, d, 0, 90);
        Path.AddLine(p[5].X - d, p[5].Y, p[6].X + d, p[6].Y);
        Path.AddArc(p[6].X, p[6].Y - d, d, d, 90, 90);
        // Zero-length: the joining line up the left edge comes from the path itself.
        Path.AddLine(p[6].X, p[6].Y - d, p[0].X, p[6].Y - d);
        Path.AddArc(p[0].X, p[0].Y, d, d, 180, 90);
    } else {
        Path.AddLine(p[0].X + 8, p[0].Y, p[1].X - d, p[1].Y);
        Path.AddArc(p[1].X - d, p[1].Y, d, d, -90, 90);
        Path.AddLine(p[1].X, p[1].Y + d, p[2].X, p[2].Y - d);
        Path.AddArc(p[2].X - d, p[2].Y - d, d, d, 0, 90);
        Path.AddLine(p[2].X - d, p[2].Y, p[3].X, p[3].Y);
        Path.AddLine(p[3], p[4]);
        Path.AddLine(p[4], p[5]);
        Path.AddLine(p[5].X, p[5].Y, p[6].X + d, p[6].Y);
        Path.AddArc(p[6].X, p[6].Y - d, d, d, 90, 90);
        Path.AddLine(p[6].X, p[6].Y - d, p[0].X, p[6].Y - d);
        Path.AddArc(p[0].X, p[0].Y, d, d, 180, 90);
    }
}

TBalloonColors BalloonColors(int ProductID)
{
    switch (ProductID) {
    case 417: return {RGB(209, 230, 252), RGB(168, 213, 240), RGB(76, 114, 131), false, clWindowText};
    case 418: return {RGB(86, 155, 202), RGB(86, 155, 202), RGB(73, 238, 252), true, clWhite};
    case 486: return {RGB(230, 237, 248), RGB(208, 218, 233), RGB(171, 185, 203), false, clWindowText};
    case 509: return {RGB(250, 244, 192), RGB(243, 253, 255), RGB(153, 102, 51), false, clWindowText};
    case 524: return {RGB(247, 248, 249), RGB(207, 210, 217), RGB(160, 164, 168), false, clWindowText};
    case 526: return {RGB(254, 254, 254), RGB(243, 253, 255), RGB(101, 131, 177), false, clWindowText};
    default: return {RGB(223, 232, 239), RGB(188, 201, 210), RGB(160, 164, 168), false, clWindowText};
    }
}

TGPBrush *BalloonFillBrush(const TBalloonColors &Colors, const TRect &Body, const TPoint &Tip)
{
    if (Colors.Solid) return new TGPSolidBrush(ArgbFromColorRef(Colors.Top));
    // The gradient spans both body and tip vertically (angle 90, top colour to bottom colour), so
    // the tail shades with the body. The caller owns the returned brush.
    const int top = std::min<int>(Body.Top, Tip.Y), bottom = std::max<int>(Body.Bottom, Tip.Y);
    return new TGPLinearGradientBrush(MakeRect(Body.Left, top, Body.Width(), bottom - top), ArgbFromColorRef(Colors.Top),
                                      ArgbFromColorRef(Colors.Bottom), 90, false);
}

// ---- The window -----------------------------------------------------------------------------------

void TfrmBalloon::Publish(TClassPublisher &p)
{
    p.Field(L"lblInfo", &TfrmBalloon::lblInfo);
    p.Field(L"btnClose", &TfrmBalloon::btnClose);
    p.Field(L"cbxCheck", &TfrmBalloon::cbxCheck);
    p.Field(L"Timer1", &TfrmBalloon::Timer1);
    p.Method(L"FormCreate", &TfrmBalloon::FormCreate);
    p.Method(L"FormPaint", &TfrmBalloon::FormPaint);
    p.Method(L"btnCloseClick", &TfrmBalloon::btnCloseClick);
    p.Method(L"cbxCheckClick", &TfrmBalloon::cbxCheckClick);
    p.Method(L"Timer1Timer", &TfrmBalloon::Timer1Timer);
}

void TfrmBalloon::FormCreate(TObject *)
{
    TranslateForm(this);
    // Every pixel left fuchsia is see-through: only the painted balloon shows.
    SetTransparentColorValue(TColor(0xFF00FF));
    SetTransparentColor(true);
    const TColor text = BalloonColors(CurrentProductID()).Text;
    lblInfo->Font()->SetColor(text);
    cbxCheck->Font()->SetColor(text);
}

void TfrmBalloon::ComputeOutlinePoints()
{
    P = ::ComputeOutlinePoints(Body.Left, Body.Top, Body.Right, Body.Bottom, Tip.X, Tip.Y);
}

void TfrmBalloon::BuildOutline(TGPGraphicsPath &Path)
{
    ComputeOutlinePoints();
    ::BuildOutline(Path, Body, Tip);
}

void TfrmBalloon::FormPaint(TObject *)
{
    const TBalloonColors c = BalloonColors(CurrentProductID());
    // Default smoothing: no blended edge pixels against the fuchsia key colour.
    TGPGraphics g(Canvas()->Handle());
    TGPGraphicsPath path(Gdiplus::FillModeAlternate);
    BuildOutline(path);
    TGPPen pen(ArgbFromColorRef(c.Pen), 1);
    std::unique_ptr<TGPBrush> brush(BalloonFillBrush(c, Body, Tip));
    g.FillPath(brush.get(), &path);
    g.DrawPath(&pen, &path);
}

void TfrmBalloon::btnCloseClick(TObject *) { Close(); }

void TfrmBalloon::cbxCheckClick(TObject *)
{
    // A ticked box turns the password balloon off; a missing config object is left alone.
    if (ProductConfig) ProductConfig->ShowPasswordBalloon = !cbxCheck->Checked();
}

void TfrmBalloon::Timer1Timer(TObject *)
{
    if (FEnding) return;
    // The balloon stays while it is the active window and ends once focus moves away.
    const bool active = HandleAllocated() && Visible() && GetActiveWindow() == Handle();
    if (active) return;
    // Freed once this timer event has returned, never inside it.
    FEnding = true;
    Timer1->SetEnabled(false);
    // On success the form is not freed in ShowBalloon; this release after Show is what ends it.
    Release();
}

void ShowBalloon(const TPoint &Anchor, const TPoint &Limit, bool TailUp)
{
    TfrmBalloon *f = Create<TfrmBalloon>(nullptr);
    try {
        const TBalloonShape shape = BalloonShape(TailUp);
        f->Tip = shape.Tip;
        f->Body = shape.Body;
        // The close button's caption is cleared before its size is read for the layout.
        f->btnClose->SetCaption(String());
        const TBalloonLayout l =
            LayoutBalloon(shape, Anchor, Limit, TSize(f->btnClose->Width(), f->btnClose->Height()),
                          TSize(f->lblInfo->Width(), f->lblInfo->Height()),
                          TSize(f->cbxCheck->Width(), f->cbxCheck->Height()));
        f->btnClose->SetBoundsRect(l.Close);
        f->lblInfo->SetBoundsRect(l.Info);
        f->cbxCheck->SetBoundsRect(l.Check);
        f->SetBounds(l.Form.Left, l.Form.Top, l.Form.Width(), l.Form.Height());
        f->Show();
        // The repaint after Show draws the outline at once, so the transparent key colour does not
        // show first.
        f->Repaint();
    } catch (...) {
        f->Free();
        throw;
    }
}
