// The updater's language files: loading the Languages folder, choosing a language, and the export
// mode for translators ("-MakeLangRes[:file]", "-MakeFormRes[:file]").
#pragma once
#include "FSxmldom.h"
#include "UpdaterUtils.h"

// What loading the language folder leaves the program body to do.
struct TLanguageFolderLoad {
    int Count = 0;            // languages loaded
    bool EndProgram = false;  // the export ran (or failed): end with ExitCode
    int ExitCode = 0;
};

// TLanguageMgr::LoadFiles(Pattern), then the export when Params ask for it: a written file is
// reported ("Information") and the program ends with 0; a failed export is reported ("Error") and
// the program ends with 1. Without an export switch the program goes on.
TLanguageFolderLoad LoadLanguageFolder(const String &Pattern, const TParamList &Params);
// The languages beside the program ("Languages\*.dat"), with this process's command line.
TLanguageFolderLoad LoadLanguageFiles();
bool SelectLanguageById(const String &Id);
// The product configuration's DefLanguage ("ENU" by default).
bool ApplyDefaultLanguage();

// The export: language mode for "MakeLangRes", form mode for "MakeFormRes" (switch characters "-"
// and "/", any case, matched as a prefix; ":name" names the file, relative to the current folder,
// default "MakeNewLang.dat" / "MakeForms.xml"). Writes every form description of Module into
// LanguageResource/Forms and saves it as indented UTF-8. False, writing nothing, without a switch or
// when the module has no data resources. Raises when a description cannot be converted or the file
// cannot be written.
bool MakeLanguageResource(const TParamList &Params, String &FileName, HMODULE Module = nullptr);

// A data resource named with a text beginning with "T" that holds an XML form description.
bool IsFormResource(HMODULE Module, LPCWSTR Type, LPCWSTR Name);
// The description's form converted and put into Root's Forms child (made when missing), replacing
// a form of the same name. False when the resource is no form or its text does not parse.
bool ExportFormResource(HMODULE Module, LPCWSTR Type, LPCWSTR Name, const IXMLNodePtr &Root, bool LanguageMode);
// The bytes of a resource; empty when it cannot be loaded.
std::string ResourceBytes(HMODULE Module, LPCWSTR Type, LPCWSTR Name);

// A new document whose document element is Name.
IXMLDocumentPtr CreateXMLDocWithRoot(const String &Name);
// Indented UTF-8; raises when the file cannot be written.
bool SaveXMLDocUTF8(const IXMLDocumentPtr &Document, const String &FileName);

// A complete language file of the module's texts and forms: root LanguageResource with Id, name and
// LangID, Strings with every text of the update module and its English default, Forms in language
// mode from Module's form descriptions. The base of a shipped language file and of a translation.
IXMLDocumentPtr ComposeLanguageFile(const String &Id, const String &Name, int LangID, HMODULE Module = nullptr);
