// Every GDI object a paint makes is released: shapes with pens, brushes and shadows, grey copies,
// tiles, progress text, regions and fade captures, counted by the harness's live-object scan.
#include "PaintTestUtil.h"
#include "SkinAnimators.h"
#include "SkinPaint.h"
#include "WinTest.h"

TEST(PaintResources, PaintsLeaveNoGdiObjectsBehind)
{
    TSkinFolder f;
    WriteImage(f.Dir / L"pic.png", 16, 16, [](int x, int y) { return (x + y) % 5 ? 0xFF4080C0u : 0x00000000u; });
    TSkinItem *item = f.LoadItem(
        L"Many", "<Graphic Name=\"pic.png\"/>"
                 "<Part><State type=\"box\"><Pen Color=\"clBlue\" Style=\"dash\"/><Brush Color=\"clRed\" Style=\"cross\"/>"
                 "<Shadow style=\"double\" X=\"2\" Y=\"2\" X2=\"3\" Y2=\"3\" Color=\"clGray\" Color2=\"clSilver\"/></State></Part>"
                 "<Part><State type=\"roundrect\" Width=\"6\" Height=\"6\"><Pen Color=\"clBlue\" Style=\"alternate\"/>"
                 "<Brush Color=\"clRed\"/><Frame top=\"True\"/></State></Part>"
                 "<Part><State type=\"box\"><Pen Color=\"clBlue\"/><Frame left=\"True\" bottom=\"True\"/></State></Part>"
                 "<Part TransparentMode=\"Alpha\" FillMode=\"tile\"><State Width=\"16\" Height=\"16\"/></Part>"
                 "<Part TransparentMode=\"Mask\" TransparentColor=\"clBlack\" FillMode=\"HCenterTile\"><State Width=\"16\" Height=\"16\">"
                 "<Margins Left=\"4\" Right=\"4\"/></State></Part>"
                 "<Part TransparentMode=\"Alpha\"><State Width=\"16\" Height=\"16\"><Margins Left=\"4\" Top=\"4\" Right=\"4\" Bottom=\"4\"/>"
                 "</State><State Width=\"16\" Height=\"16\" Left=\"0\" Top=\"0\"/></Part>");
    ASSERT_NE(item, nullptr);
    TDib dib(120, 60);
    auto paintAll = [&] {
        for (int id = 0; id < 6; ++id) {
            TSkinItemPart *part = item->GetPart(id);
            ASSERT_NE(part, nullptr);
            part->StateAt(0)->DrawOnDC(dib.DC(), TRect(4, 4, 100, 50));
            // the grey look of a disabled control: a copy per draw
            part->SelectStateEx(false, false, false, false)->DrawOnDC(dib.DC(), TRect(4, 4, 40, 30));
        }
        DrawSkinProgressOnDC(dib.DC(), dib.Canvas()->Font(), TRect(2, 2, 110, 20), item->GetPart(5), 40, 0, 100, true);
        DrawSkinProgressOnDC(dib.DC(), dib.Canvas()->Font(), TRect(2, 30, 110, 50), nullptr, 40, 0, 100, true);
        DeleteObject(item->GetPart(5)->StateAt(0)->GetRegion(70, 40));
    };
    paintAll();   // the shared images, fonts and scratch pictures exist from here on
    const int before = wintest::GdiObjectCount();
    for (int i = 0; i < 20; ++i) paintAll();
    EXPECT_EQ(wintest::GdiObjectCount(), before);

    // A fade's capture and composed steps (its looks are made on the first capture).
    TSkinFadeAnimator fade(nullptr, false);
    auto paint = [&] {
        HDC memory = nullptr;
        if (fade.BeginPaintDC(dib.DC(), TRect(0, 0, 40, 20), memory)) PatBlt(memory ? memory : dib.DC(), 0, 0, 40, 20, WHITENESS);
        fade.EndPaint(true);
    };
    paint();
    fade.UpdateState(true, true, false, false);
    paint();
    const int looks = wintest::GdiObjectCount();
    for (int i = 0; i < 20; ++i) {
        fade.UpdateState(true, i % 2 == 0, false, false);
        paint();
    }
    EXPECT_EQ(wintest::GdiObjectCount(), looks);
}

TEST(PaintResources, ACanvasPaintsIntoTheCaptureAndGetsItsHandleBack)
{
    TDib dib(30, 20);
    TCanvas *canvas = dib.Canvas();
    HDC target = canvas->Handle();
    TSkinFadeAnimator fade(nullptr, false);
    ASSERT_TRUE(fade.BeginPaint(canvas, TRect(5, 5, 25, 15)));
    EXPECT_NE(canvas->Handle(), target);   // redirected into the capture
    canvas->Brush()->SetColor(clRed);
    canvas->FillRect(TRect(5, 5, 25, 15));   // the control's own coordinates
    EXPECT_TRUE(fade.EndPaint(true));
    EXPECT_EQ(canvas->Handle(), target);
    EXPECT_EQ(dib.Rgb(5, 5), 0xFF0000u);
    EXPECT_EQ(dib.Rgb(24, 14), 0xFF0000u);
    EXPECT_EQ(dib.ChangedOutside(TRect(5, 5, 25, 15)), 0);
    EXPECT_FALSE(fade.EndPaint(true));   // nothing in progress any more
}
