// The About box: a borderless modal window showing the skin's About picture with the version,
// a link to the maker's home page and the copyright line. A click anywhere or Esc closes it.
#pragma once
#include "ExtCtrls.h"
#include "FSExtCtrls.h"
#include "SkinForm.h"

class TfrmAbout : public TSkinForm {
    VCL_CLASS(TfrmAbout, TSkinForm)
public:
    using TSkinForm::TSkinForm;
    static void Publish(TClassPublisher &p);

    TImage *imgAbout = nullptr;
    TFSLabel *lblURL = nullptr;
    TFSLabel *lblCopyright = nullptr;
    TFSLabel *lblVer = nullptr;

    void FormClick(TObject *Sender);
    void FormCreate(TObject *Sender);
    void FormShortCut(TMessage &Msg, bool &Handled);
    void lblURLClick(TObject *Sender);
    void lblURLMouseEnter(TObject *Sender);
    void lblURLMouseLeave(TObject *Sender);

    // The link's colour after FormCreate, which leaving the link restores.
    TColor URLColor() const { return FURLColor; }

private:
    TColor FURLColor = clWindowText;
};

// Product numbers whose About picture wants white labels.
bool AboutLabelsWhite(int ProductID);
// The copyright line: "sCopyright" as a pattern with the company word (plus " Software Co., Ltd"
// for 533 to 536). A pattern that does not fit gives the text followed by the argument; a
// language without the key gives an empty line.
String AboutCopyright(const String &Pattern, int ProductID, const String &CompanyWord);

// Creates the box (no owner), fills it, loads ProgramFolder + "Skin\Default\About.png" and shows
// it modally; the form is freed on every path. A missing picture raises before the window shows.
void ShowAbout();
