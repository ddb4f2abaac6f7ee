// The converter's settings over "Config.ini" in the program folder: read once at start-up,
// changed in memory by the windows, written back at exit.
#pragma once
#include "IniFiles.h"
#include "PdfUtils.h"

class TProductConfig : public TIniFile {
public:
    // Reads every setting; a missing file gives all defaults. The language named in the file is made
    // current before the title is composed, so the title carries the language's "AppName".
    explicit TProductConfig(const String &fileName);

    int ProductID = 417;
    String CompanyWord;
    String Title;
    String FAQPage, HomePage, SupportPage, BrandPage;
    bool CustomPath = true;       // output into CustomDir, else beside each source
    String CustomDir;             // ends in "\" after reading
    String InitDir;               // first folder of the Open dialog
    bool ShowPasswordBalloon = true;
    String MutexName;
    TFileFormat InFormat = ffPdf;
    TFileFormat OutFormat = ffWord;
    bool SupportUpdate = true;

    // OTHER/Language, "English" by default.
    String ReadLanguage();
    // My Documents + Title, or the program folder's "Output" (created) without My Documents.
    // No trailing "\".
    String DefaultOutputDir();
    // Normalises CustomDir; true when it exists or was created on the user's word. Otherwise one of
    // the messages "sCreatePath", "sCreatePathErr", "sInvalidPath" and false.
    bool CheckOutputDir();
    // OUTPUT/CustomPath, OUTPUT/CustomDir, OTHER/InitDir, OTHER/supportUpdate, Format/OutFormat.
    void SaveSettings();
    // CompanyWord, a blank, the current language's "AppName" ("Paperlark" when it has none).
    void ComposeTitle();

protected:
    void ReadProduct();
    void ReadSettings();
};

// 418 "Ottermere"; 533 to 536 "Quellstone"; any other "Brightfold".
String CompanyWordOf(int productId);

// The one settings object; null before StartProductConfig and after EndProductConfig.
extern TProductConfig *ProductConfig;
// Creates the settings object from ProgramFolder + "Config.ini" (unless one exists), creates the
// default output folder and logs the start line.
void StartProductConfig();
// Logs the end line, writes the settings back and frees the object; failures are not reported.
void EndProductConfig();
