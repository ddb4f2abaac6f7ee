// The About box: its lines and colours by edition, the link, and every way it closes, through its
// real modal loop; the copyright pattern that never makes it fail.
#include "AppLink.h"
#include "DialogsTestUtil.h"
#include "MultLanguage.h"
#include "PdfUtils.h"
#include "ProductConfig.h"
#include "uAbout.h"

using namespace dlg;
using namespace wintest;

namespace {

// Adds nothing to DialogTest; every test here uses its set-up and tear-down unchanged.
class AboutBox : public DialogTest {};

// Returns the first live TfrmAbout, or null once the box is gone, so callers must check for null
// before touching the form.
TfrmAbout *OpenAbout()
{
    auto forms = FormsOf<TfrmAbout>();
    return forms.empty() ? nullptr : forms.front();
}

// Screen coordinates of a control's centre. For example, a 100 x 20 label whose client origin is
// at screen (500, 300) gives (550, 310). It is the target for every hover and click below.
TPoint ScreenCentre(TControl *c) { return c->ClientToScreen(TPoint(c->Width() / 2, c->Height() / 2)); }

// FileVersion of the test program is 3.1.4.1.
const wchar_t *const kVersionCaption = L"Version:  3.1.4";

} // namespace

// Creates the form without showing it and checks its design-time values. The form has no owner, so
// the test frees it itself.
TEST_F(AboutBox, DesignedLayout)
{
    TfrmAbout *f = Create<TfrmAbout>(nullptr);
    EXPECT_EQ(f->ClientWidth(), 423);
    EXPECT_EQ(f->ClientHeight(), 241);
    EXPECT_EQ(f->BorderStyle(), bsNone);
    EXPECT_EQ(f->SkinName(), L"SkinForm1");
    EXPECT_EQ(f->Position(), poMainFormCenter);
    EXPECT_EQ(f->imgAbout->Align(), alClient);
    // The labels size themselves to their text; the version keeps its right edge.
    EXPECT_EQ(f->lblURL->BoundsRect().TopLeft(), TPoint(32, 171));
    EXPECT_EQ(f->lblCopyright->BoundsRect().TopLeft(), TPoint(32, 203));
    EXPECT_EQ(f->lblVer->Top(), 120);
    // The right edge is Left plus Width, 348 + 44 = 392. Because the label is right-justified,
    // that edge stays put while the width follows the caption.
    EXPECT_EQ(f->lblVer->Left() + f->lblVer->Width(), 348 + 44);
    EXPECT_EQ(f->lblURL->Cursor(), crHandPoint);
    EXPECT_TRUE(f->lblURL->Font()->Style().Contains(fsUnderline));
    EXPECT_EQ(f->lblVer->Alignment(), taRightJustify);
    EXPECT_EQ(f->lblVer->Caption(), L"Version:");
    f->Free();
}

// Each row gives a translated pattern, an edition number and that edition's company word. If the
// pattern takes exactly one %s, the word goes in its place. With any other specifier, the raw
// pattern comes back followed by a space and the word. An empty pattern gives an empty line.
TEST_F(AboutBox, CopyrightPatternTable)
{
    struct TRow {
        const wchar_t *Pattern;
        int Product;
        const wchar_t *Want;
    };
    const TRow rows[] = {
        {L"Copyright (c) %s", 417, L"Copyright (c) Brightfold"},
        {L"Copyright (c) %s", 418, L"Copyright (c) Ottermere"},
        {L"Copyright (c) %s", 533, L"Copyright (c) Quellstone Software Co., Ltd"},
        {L"Copyright (c) %s", 536, L"Copyright (c) Quellstone Software Co., Ltd"},
        {L"Copyright (c) %s", 537, L"Copyright (c) Brightfold"},
        // A translation that does not fit one text: the text, then the argument.
        {L"Copyright %d", 417, L"Copyright %d Brightfold"},
        {L"%s and %s", 534, L"%s and %s Quellstone Software Co., Ltd"},
        // No key in the language: an empty line.
        {L"", 534, L""},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(testing::Message() << r.Product << " " << WideToUtf8(r.Pattern));
        EXPECT_EQ(AboutCopyright(r.Pattern, r.Product, CompanyWordOf(r.Product)), r.Want);
    }
}

// FormatLangPattern must not throw. When the arguments don't match the pattern, it returns the
// pattern followed by each argument after a space, e.g. "two: %d" with "a", "b" gives "two: %d a
// b". A trailing blank is not doubled. A pattern without specifiers comes back unchanged, and its
// arguments are dropped.
TEST_F(AboutBox, FormatLangPatternNeverRaises)
{
    struct TRow {
        const wchar_t *Pattern;
        TVarRecs Args;
        const wchar_t *Want;
    };
    const TRow rows[] = {
        {L"File %s of %d", {L"a.pdf", 3}, L"File a.pdf of 3"},
        {L"%d files", {7}, L"7 files"},
        {L"%d files", {L"seven"}, L"%d files seven"},   // wrong kind
        {L"%s and %s", {L"one"}, L"%s and %s one"},     // missing argument
        {L"ends in a blank %x ", {L"x"}, L"ends in a blank %x x"},
        {L"two: %d", {L"a", L"b"}, L"two: %d a b"},
        {L"no pattern at all", {L"x"}, L"no pattern at all"},
        {L"", {L"x"}, L""},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(WideToUtf8(r.Pattern));
        String got;
        // got is assigned inside EXPECT_NO_THROW. If the call throws, got stays empty and the row
        // reports both failures.
        EXPECT_NO_THROW(got = FormatLangPattern(r.Pattern, r.Args));
        EXPECT_EQ(got, r.Want);
    }
}

// For each edition and language, ShowAbout runs its real modal loop. While it is blocked there,
// the driver's callback reads the labels through d.OnMain, hovers over the link, clicks it for
// some rows, and then closes the box one of four ways. Everything is checked only after ShowAbout
// returns and the driver is joined.
TEST_F(AboutBox, EditionTableThroughTheModalLoop)
{
    enum TEnd { endPicture, endCopyright, endVersion, endEscape };
    struct TRow {
        int Product;
        const wchar_t *Language;
        TEnd End;
        bool ClickLink;
        String Copyright;
        int Left;   // of lblURL and lblCopyright
        TColor Color;
    };
    const String pattern = L"Copyright (c) 2026 %s. All rights reserved.";
    const TRow rows[] = {
        {417, L"English", endPicture, true, Format(pattern, {CompanyWordOf(417)}), 32, clWindowText},
        {418, L"English", endCopyright, false, Format(pattern, {CompanyWordOf(418)}), 32, clWhite},
        // White labels on a dark picture: the link is white again after the hover.
        {486, L"English", endVersion, false, Format(pattern, {CompanyWordOf(486)}), 32, clWhite},
        {534, L"English", endEscape, false, Format(pattern, {CompanyWordOf(534) + L" Software Co., Ltd"}), 22,
         clWindowText},
        {417, L"Bare", endEscape, false, L"", 32, clWindowText},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(testing::Message() << row.Product << " " << WideToUtf8(row.Language));
        // Edition and language are set before ShowAbout because the form reads them while it is
        // built. Each row sets both again.
        SetProduct(row.Product);
        SetCurLanguage(row.Language);
        // Every field starts at a sentinel (-1, clNone, false, 0). A step the driver never reached
        // therefore fails its expectation instead of passing by default.
        struct TSeen {
            String Copyright, Version, URL;
            int URLLeft = -1, CopyrightLeft = -1;
            TColor Ver = clNone, Link = clNone, Copy = clNone, Hover = clNone, Left = clNone;
            bool PictureLoaded = false, OpenAfterLink = false;
            size_t Launches = 0;
        } seen;
        TModalDriver driver(L"TfrmAbout", [&](TModalDriver &d) {
            TPoint link, picture, copyright, version;
            // If the box has not appeared yet, the block returns early. The seen fields then keep
            // their sentinels and the points stay at (0, 0).
            d.OnMain([&] {
                TfrmAbout *f = OpenAbout();
                if (!f) return;
                seen.Copyright = f->lblCopyright->Caption();
                seen.Version = f->lblVer->Caption();
                seen.URL = f->lblURL->Caption();
                seen.URLLeft = f->lblURL->Left();
                seen.CopyrightLeft = f->lblCopyright->Left();
                seen.Ver = f->lblVer->Font()->Color();
                seen.Link = f->lblURL->Font()->Color();
                seen.Copy = f->lblCopyright->Font()->Color();
                seen.PictureLoaded = f->imgAbout->Picture()->Width() > 0;
                link = ScreenCentre(f->lblURL);
                copyright = ScreenCentre(f->lblCopyright);
                version = ScreenCentre(f->lblVer);
                // Client point (200, 60) lies on the picture, above lblVer (top 120) and the link
                // (top 171). Clicking there hits the image, not a label.
                picture = f->ClientToScreen(TPoint(200, 60));
            });
            // One pass of the mouse over the link.
            TColor now = clNone;
            // Reads the link's colour on the main thread into now. Because now is captured by
            // reference, it still holds the matching colour after Until succeeds.
            auto linkColor = [&] {
                d.OnMain([&] {
                    if (TfrmAbout *f = OpenAbout()) now = f->lblURL->Font()->Color();
                });
                return now;
            };
            // Starting on the picture makes the pointer enter the link from outside, so the hover
            // is a real mouse-enter.
            d.MoveTo(picture.X, picture.Y);
            d.MoveTo(link.X, link.Y);
            // Hover is recorded only when the link turns blue. Otherwise it stays clNone and the
            // clBlue expectation fails.
            if (d.Until([&] { return linkColor() == clBlue; }, "the link turns blue under the mouse")) seen.Hover = now;
            d.MoveTo(picture.X, picture.Y);
            // On leaving, the link must return to the row's own colour, e.g. white on the dark
            // picture, not a fixed default.
            if (d.Until([&] { return linkColor() != clBlue; }, "the link leaves the blue")) seen.Left = now;
            // After the click, the test waits until a launch is recorded. It then checks the
            // dialog is still visible, because following the link must not close the box.
            if (row.ClickLink) {
                d.ClickAt(link.X, link.Y);
                d.Until(
                    [&] {
                        d.OnMain([&] { seen.Launches = Launches().size(); });
                        return seen.Launches > 0;
                    },
                    "the link opens the home page");
                seen.OpenAfterLink = IsWindowVisible(d.Dialog) != FALSE;
            }
            switch (row.End) {
            case endPicture: d.ClickAt(picture.X, picture.Y); break;
            case endCopyright: d.ClickAt(copyright.X, copyright.Y); break;
            case endVersion: d.ClickAt(version.X, version.Y); break;
            case endEscape: d.Keys({VK_ESCAPE}); break;
            }
        });
        // ShowAbout returns only after the box has closed. Join then waits for the driver, so seen
        // is complete before any comparison.
        EXPECT_NO_THROW(ShowAbout());
        driver.Join();
        EXPECT_EQ(seen.Copyright, row.Copyright);
        EXPECT_EQ(seen.Version, kVersionCaption);
        EXPECT_EQ(seen.URL, kBrandPage);
        EXPECT_EQ(seen.URLLeft, row.Left);
        EXPECT_EQ(seen.CopyrightLeft, row.Left);
        EXPECT_EQ(seen.Ver, row.Color);
        EXPECT_EQ(seen.Link, row.Color);
        EXPECT_EQ(seen.Copy, row.Color);
        EXPECT_TRUE(seen.PictureLoaded);
        EXPECT_EQ(seen.Hover, clBlue);
        EXPECT_EQ(seen.Left, row.Color);
        if (row.ClickLink) {
            EXPECT_TRUE(seen.OpenAfterLink);
            ASSERT_EQ(Launches().size(), 1u);
            // The home page must appear in either the launched file or its parameters; the two are
            // joined so either form passes.
            EXPECT_NE((Launches()[0].File + L" " + Launches()[0].Parameters).find(kBrandPage), std::wstring::npos);
        } else {
            EXPECT_TRUE(Launches().empty());
        }
        // No window of the class and no form object may remain, so the box must be freed, not
        // merely hidden.
        EXPECT_TRUE(ThreadWindows(GetCurrentThreadId(), L"TfrmAbout").empty());
        EXPECT_TRUE(FormsOf<TfrmAbout>().empty());
        // Launches is cleared so the next row's count starts at zero.
        Launches().clear();
    }
}

// ProgramFolder points at an empty folder, so the picture cannot be found. ShowAbout must throw.
TEST_F(AboutBox, MissingPictureRaisesBeforeTheWindowShows)
{
    TTempDir empty;
    const String saved = ProgramFolder;
    ProgramFolder = empty.Path;
    // A box that showed anyway is closed by the watcher (and noted).
    TModalDriver watcher(L"TfrmAbout", [](TModalDriver &d) { d.Keys({VK_ESCAPE}); }, false);
    EXPECT_THROW(ShowAbout(), Exception);
    ProgramFolder = saved;
    watcher.Join();
    // Shown being false proves the throw came before the window appeared, not after the watcher
    // closed it.
    EXPECT_FALSE(watcher.Shown);
    EXPECT_TRUE(ThreadWindows(GetCurrentThreadId(), L"TfrmAbout").empty());
    EXPECT_TRUE(FormsOf<TfrmAbout>().empty());
}

// The home page as the settings give it (ending in "/"), the copyright and the version as the
// screen shows them: each reaches as far as its text drawn where nothing cuts it; so does the
// address in the link's hint.
TEST_F(AboutBox, AddressLinesAndTheLinksHintAreShownWhole)
{
    // The page ends in "/" so the test also checks that the caption keeps the slash.
    ProductConfig->BrandPage = L"https://www.brightfold.example/";
    struct TLine {
        const char *Name;
        TRect Bounds;   // in the shot
        String Text;
        uint32_t Color = 0;
        TFont Font;
    };
    // Only the names are set here; the driver fills in the rest. The order matches the labels
    // array, and lines[2] is the right-aligned version.
    TLine lines[3] = {{"link"}, {"copyright"}, {"version"}};
    TShot about, hint;
    TFont hintFont;
    String hintText;
    TModalDriver driver(L"TfrmAbout", [&](TModalDriver &d) {
        TPoint link;
        d.OnMain([&] {
            TfrmAbout *f = OpenAbout();
            if (!f) return;
            RECT w{};
            GetWindowRect(f->Handle(), &w);
            TFSLabel *labels[3] = {f->lblURL, f->lblCopyright, f->lblVer};
            for (int i = 0; i < 3; ++i) {
                TPoint p = labels[i]->ClientToScreen(TPoint(0, 0));
                // Moves each label's screen origin to window-relative coordinates, so Bounds match
                // the dialog shot.
                p = TPoint(p.X - w.left, p.Y - w.top);
                lines[i].Bounds = TRect(p.X, p.Y, p.X + labels[i]->Width(), p.Y + labels[i]->Height());
                lines[i].Text = labels[i]->Caption();
                // Converts system colours such as clWindowText to plain RGB so they compare with
                // shot pixels.
                lines[i].Color = Rgb(ColorToRGB(labels[i]->Font()->Color()));
                lines[i].Font.Assign(labels[i]->Font());
            }
            link = ScreenCentre(f->lblURL);
            hintFont.Assign(Screen->HintFont());
        });
        about = d.ShotOfDialog();
        // The hint of the link: the mouse rests on it.
        d.MoveTo(link.X + 4, link.Y);
        d.MoveTo(link.X, link.Y);
        HWND shown = nullptr;
        // Polls up to 5000 ms for the application's hint window to be visible. Its caption is read
        // at the same moment.
        if (d.Until(
                [&] {
                    d.OnMain([&] {
                        THintWindow *h = Application->HintWindow();
                        shown = h && h->HandleAllocated() && IsWindowVisible(h->Handle()) ? h->Handle() : nullptr;
                        if (shown) hintText = h->Caption();
                    });
                    return shown != nullptr;
                },
                "the link's hint shows", 5000)) {
            d.Until([&] { return NothingToPaint(shown); }, "the hint is painted");
            // SendMessageW returns only after the hint window has handled the message, so pending
            // work on its thread is done before the shot.
            SendMessageW(shown, WM_NULL, 0, 0);
            hint = ShotOfWindow(shown);
        }
        // Escape closes the box whether or not a hint appeared.
        d.Keys({VK_ESCAPE});
    });
    ShowAbout();
    driver.Join();
    ASSERT_FALSE(about.Empty());
    EXPECT_EQ(lines[0].Text, L"https://www.brightfold.example/");
    for (TLine &line : lines) {
        SCOPED_TRACE(line.Name);
        const TRect &b = line.Bounds;
        // The background beside the text: right of the left-aligned lines, left of the version.
        const bool rightAligned = &line == &lines[2];
        const uint32_t back = about.At(rightAligned ? b.Left - 6 : b.Right + 6, (b.Top + b.Bottom) / 2);
        // whole is the ink width of the text drawn unclipped in the same font and colour. shown is
        // the ink found in the shot across the label widened by 12 px each side. A narrower shown
        // means glyphs were cut; ink ending at or past b.Right means the text spilled out of the
        // label.
        const TInk whole = UnclippedInk(line.Font.Handle(), line.Text, line.Color, back);
        const TInk shown = InkSpan(about, TRect(b.Left - 12, b.Top, b.Right + 12, b.Bottom), back);
        EXPECT_GE(shown.Width(), whole.Width()) << "the text is cut at x " << shown.Right;
        EXPECT_LT(shown.Right, b.Right) << "ink outside the label";
    }

    ASSERT_FALSE(hint.Empty()) << "no hint was shown";
    EXPECT_EQ(hintText, lines[0].Text);
    // Its background: the bottom row inside the one-pixel border, below the text.
    const uint32_t hintBack = hint.At(hint.Width - 3, hint.Height - 2);
    const TInk whole = UnclippedInk(hintFont.Handle(), hintText, Rgb(ColorToRGB(clInfoText)), hintBack);
    // The search skips the border. The ink must also end before the last two columns.
    const TInk shown = InkSpan(hint, TRect(1, 1, hint.Width - 1, hint.Height - 1), hintBack);
    EXPECT_GE(shown.Width(), whole.Width()) << "the hint is cut at x " << shown.Right << " of " << hint.Width;
    EXPECT_LT(shown.Right, hint.Width - 2) << "the text touches the hint's border";
}
