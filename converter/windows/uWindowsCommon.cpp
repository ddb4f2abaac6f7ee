#include "uWindowsCommon.h"

int CurrentProductID() { return ProductConfig ? ProductConfig->ProductID : 417; }

String CurrentCompanyWord() { return ProductConfig ? ProductConfig->CompanyWord : CompanyWordOf(CurrentProductID()); }

String CurrentBrandPage() { return ProductConfig ? ProductConfig->BrandPage : String(); }

void FitLabelToText(TCustomLabel *Label)
{
    if (!Label) return;
    UINT flags = DT_EXPANDTABS | DT_SINGLELINE;
    if (!Label->ShowAccelChar()) flags |= DT_NOPREFIX;
    // Measured with AutoSize on first, so that a blank caption keeps the label's usual size.
    Label->SetAutoSize(true);
    const int measured = Label->Width();
    const int drawn = std::max(measured, DrawnTextWidth(Label->Font()->Handle(), Label->Caption(), flags));
    Label->SetAutoSize(false);
    // Sized to the measure, the text starts at the label's left edge whatever its alignment; it stays
    // there, and what it draws past the measure shows, when the label is left-justified.
    Label->SetAlignment(taLeftJustify);
    Label->SetWidth(drawn);
}
