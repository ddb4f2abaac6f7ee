/*
 * Holds the program's single settings object: an INI file read in full when it is constructed and
 * written back at exit. StartProductConfig and EndProductConfig run through a unit registration at
 * the settings stage, after the utilities have set ProgramFolder, which locates the file and the
 * fallback folders. Between the two calls, the windows change the fields in memory, and
 * CheckOutputDir confirms the output folder with the user.
 */
#include "ProductConfig.h"
#include "AppLink.h"
#include "UnitInit.h"

TProductConfig *ProductConfig = nullptr;

namespace {
// Defaults for the URL group when the file has no value.
const wchar_t *const DefaultHomePage = L"https://www.brightfold.example/paperlark/";
const wchar_t *const DefaultSupportPage = L"https://www.brightfold.example/support/";
const wchar_t *const DefaultFAQPage = L"https://www.brightfold.example/survey/";
const wchar_t *const DefaultBrandPage = L"https://www.brightfold.example/";

// The same grow-the-buffer loop as the module folder, but returning the program's full path; empty
// when the call fails.
String ProgramPath()
{
    String path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), (DWORD)path.size());
        if (n == 0) return {};
        if (n < path.size()) return path.substr(0, n);
        path.resize(path.size() * 2);
    }
}

bool MakeFolder(const String &dir)
{
    try {
        // The trailing delimiter is removed first. Any exception of the class library becomes
        // false.
        return ForceDirectories(ExcludeTrailingPathDelimiter(dir));
    } catch (const Exception &) {
        return false;
    }
}
}  // namespace

String CompanyWordOf(int productId)
{
    if (productId == 418) return L"Ottermere";
    if (productId >= 533 && productId <= 536) return L"Quellstone";
    return L"Brightfold";
}

TProductConfig::TProductConfig(const String &fileName) : TIniFile(fileName)
{
    // ReadProduct must come first: ReadSettings calls DefaultOutputDir, which uses Title.
    ReadProduct();
    ReadSettings();
}

void TProductConfig::ReadProduct()
{
    // A missing ProductID reads as 417.
    ProductID = ReadInteger(L"OTHER", L"ProductID", 417);
    CompanyWord = CompanyWordOf(ProductID);
    // The language is made current before ComposeTitle, so the title's AppName comes from that
    // language.
    SetLangName(ReadLanguage());
    ComposeTitle();
}

void TProductConfig::ComposeTitle()
{
    String appName = GetLangText(L"AppName");
    // A blank or whitespace-only AppName is replaced by the built-in product name.
    Title = CompanyWord + L" " + (Trim(appName).empty() ? String(L"Paperlark") : appName);
}

String TProductConfig::ReadLanguage() { return ReadString(L"OTHER", L"Language", L"English"); }

void TProductConfig::ReadSettings()
{
    // URL group
    HomePage = ReadString(L"URL", L"HomePage", DefaultHomePage);
    SupportPage = ReadString(L"URL", L"SupportPage", DefaultSupportPage);
    FAQPage = ReadString(L"URL", L"FAQPage", DefaultFAQPage);
    BrandPage = ReadString(L"URL", L"BrandPage", DefaultBrandPage);

    // OUTPUT group; the default folder is made only when it is needed
    CustomPath = ReadBool(L"OUTPUT", L"CustomPath", true);
    CustomDir = ReadString(L"OUTPUT", L"CustomDir", L"");
    // A missing or nonexistent folder is replaced by the default. That default may create the
    // program folder's "Output".
    if (CustomDir.empty() || !DirectoryExists(CustomDir)) CustomDir = DefaultOutputDir();
    CustomDir = IncludeSlash(CustomDir);

    // OTHER group with the formats
    InitDir = ReadString(L"OTHER", L"InitDir", ProgramFolder + L"Sample\\");
    // Falls back to My Documents, which may be empty.
    if (!DirectoryExists(InitDir)) InitDir = GetMyDocumentsDir();
    MutexName = ReadString(L"OTHER", L"MutexName", L"QS_Paperlark");
    // Not read from the file; it starts true on every run.
    ShowPasswordBalloon = true;
    // Unknown format names in either key become ffPdf through FormatFromName.
    InFormat = FormatFromName(ReadString(L"Format", L"InFormat", L"ffPdf"));
    OutFormat = FormatFromName(ReadString(L"Format", L"OutFormat", L"ffWord"));
    SupportUpdate = ReadBool(L"OTHER", L"SupportUpdate", true);
}

String TProductConfig::DefaultOutputDir()
{
    String docs = GetMyDocumentsDir();
    // docs already ends in "\" from IncludeSlash, so this gives the Documents folder followed by
    // Title. That folder is not created here.
    if (!docs.empty() && DirectoryExists(docs)) return docs + Title;
    String dir = ProgramFolder + L"Output";
    MakeFolder(dir);
    return dir;
}

bool TProductConfig::CheckOutputDir()
{
    // Forward slashes are converted first, so DirectoryExists and IsValidPath see one form, always
    // ending in "\".
    CustomDir = IncludeSlash(StringReplace(CustomDir, L"/", L"\\", rfReplaceAll));
    if (DirectoryExists(CustomDir)) return true;
    if (!IsValidPath(CustomDir)) {
        ShowMessageBox(GetLangText(L"sInvalidPath"), 1, 1, 1);
        return false;
    }
    // A Yes/No question with Yes as the default. Any answer other than Yes gives false without
    // creating anything.
    if (ShowMessageBox(GetLangText(L"sCreatePath"), 3, 2, 1) != IDYES) return false;
    // MakeFolder's result is not relied on; DirectoryExists decides instead.
    MakeFolder(CustomDir);
    if (DirectoryExists(CustomDir)) return true;
    ShowMessageBox(GetLangText(L"sCreatePathErr"), 1, 1, 1);
    return false;
}

void TProductConfig::SaveSettings()
{
    WriteBool(L"OUTPUT", L"CustomPath", CustomPath);
    WriteString(L"OUTPUT", L"CustomDir", CustomDir);
    WriteString(L"OTHER", L"InitDir", InitDir);
    WriteBool(L"OTHER", L"supportUpdate", SupportUpdate);
    // InFormat is not written back.
    WriteString(L"Format", L"OutFormat", FileFormatName(OutFormat));
}

static TUnitRegistration ProductConfigUnit(L"ProductConfig", uoSettings, StartProductConfig, EndProductConfig);

void StartProductConfig()
{
    // An object that already exists is kept.
    if (!ProductConfig) ProductConfig = new TProductConfig(ProgramFolder + L"Config.ini");
    // The default output folder is created at start even when CustomDir points elsewhere.
    MakeFolder(ProductConfig->DefaultOutputDir());
    WriteLog(L"");
    WriteLog(L"-----------" + ProductConfig->Title + L" Start Version:[" + GetShortFileVersion(ProgramPath()) +
             L"]-------------");
}

void EndProductConfig()
{
    TProductConfig *config = ProductConfig;
    if (!config) return;
    WriteLog(L"-------------------" + config->Title + L" End.------------------------");
    WriteLog(L"");
    // The global is null from here on, even if saving fails.
    ProductConfig = nullptr;
    try {
        config->SaveSettings();
    } catch (...) {
        // The program ends anyway: the failure goes to the log, the object is left as it is.
        String cls, msg;
        if (DescribeCurrentException(cls, msg)) WriteLogException(cls, msg);
        return;
    }
    try {
        // Exceptions from the destructor are swallowed.
        delete config;
    } catch (...) {
    }
}
