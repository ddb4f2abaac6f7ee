#include "uAbout.h"
#include "AppLink.h"
#include "MultLanguage.h"
#include "PdfUtils.h"
#include "uWindowsCommon.h"

namespace {

// Editions whose company word gains " Software Co., Ltd" and whose link sits 10 pixels further left.
bool LongCompanyName(int ProductID) { return ProductID >= 533 && ProductID <= 536; }

String ProgramFile()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path cut off at MAX_PATH characters gives an empty string, so the version text then comes
    // from an empty file name.
    return String(path, n < MAX_PATH ? n : 0);
}

} // namespace

bool AboutLabelsWhite(int ProductID)
{
    switch (ProductID) {
    case 418:
    case 486:
    case 536:
    case 550:
    case 553: return true;
    default: return false;
    }
}

String AboutCopyright(const String &Pattern, int ProductID, const String &CompanyWord)
{
    if (Pattern.empty()) return String();
    const String company = LongCompanyName(ProductID) ? CompanyWord + L" Software Co., Ltd" : CompanyWord;
    // Example: with product 534, a company word "Acme" becomes "Acme Software Co., Ltd" before the
    // pattern is filled.
    return FormatLangPattern(Pattern, {company});
}

void TfrmAbout::Publish(TClassPublisher &p)
{
    p.Field(L"imgAbout", &TfrmAbout::imgAbout);
    p.Field(L"lblURL", &TfrmAbout::lblURL);
    p.Field(L"lblCopyright", &TfrmAbout::lblCopyright);
    p.Field(L"lblVer", &TfrmAbout::lblVer);
    p.Method(L"FormClick", &TfrmAbout::FormClick);
    p.Method(L"FormCreate", &TfrmAbout::FormCreate);
    p.Method(L"FormShortCut", &TfrmAbout::FormShortCut);
    p.Method(L"lblURLClick", &TfrmAbout::lblURLClick);
    p.Method(L"lblURLMouseEnter", &TfrmAbout::lblURLMouseEnter);
    p.Method(L"lblURLMouseLeave", &TfrmAbout::lblURLMouseLeave);
}

void TfrmAbout::FormCreate(TObject *)
{
    TranslateForm(this);
    if (AboutLabelsWhite(CurrentProductID())) {
        lblVer->Font()->SetColor(clWhite);
        lblURL->Font()->SetColor(clWhite);
        lblCopyright->Font()->SetColor(clWhite);
    }
    // Read after the white recolouring, so lblURLMouseLeave brings back white for those products.
    FURLColor = lblURL->Font()->Color();
}

void TfrmAbout::FormClick(TObject *) { Close(); }

void TfrmAbout::FormShortCut(TMessage &Msg, bool &Handled)
{
    if (Msg.WParam != VK_ESCAPE) return;
    Close();
    Handled = true;
}

void TfrmAbout::lblURLClick(TObject *) { OpenURL(CurrentBrandPage()); }

void TfrmAbout::lblURLMouseEnter(TObject *) { lblURL->Font()->SetColor(clBlue); }

// Back to the colour FormCreate gave the link (white labels stay readable on a dark picture).
void TfrmAbout::lblURLMouseLeave(TObject *) { lblURL->Font()->SetColor(FURLColor); }

void ShowAbout()
{
    TfrmAbout *f = Create<TfrmAbout>(nullptr);
    try {
        f->lblVer->SetCaption(f->lblVer->Caption() + L"  " + GetShortFileVersion(ProgramFile()));
        const int product = CurrentProductID();
        f->lblCopyright->SetCaption(AboutCopyright(GetLangString(L"sCopyright"), product, CurrentCompanyWord()));
        if (LongCompanyName(product)) {
            f->lblURL->SetLeft(f->lblURL->Left() - 10);
            f->lblCopyright->SetLeft(f->lblURL->Left());
        }
        f->imgAbout->Picture()->LoadFromFile(ProgramFolder + L"Skin\\Default\\About.png");
        f->lblURL->SetCaption(CurrentBrandPage());
        // Sized after every caption is set, so each label fits its final text.
        for (TFSLabel *label : {f->lblVer, f->lblURL, f->lblCopyright}) FitLabelToText(label);
        f->ShowModal();
    } catch (...) {
        f->Free();
        throw;
    }
    f->Free();
}
