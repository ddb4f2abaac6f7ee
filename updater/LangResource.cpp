/*
 * Turns the form descriptions stored in a module's data resources into XML for translators and
 * builds language files from them. Each data resource whose text name begins with "T" and whose
 * bytes parse as an XML form description is converted by the form export and appended under the
 * root's Forms element, replacing an earlier entry of the same name. MakeLanguageResource reads
 * the export switch, builds a LanguageResource document and saves it. LoadLanguageFolder loads the
 * language files first, then runs the export and turns its outcome into an exit code.
 */
#include "LangResource.h"
#include "AppCore.h"
#include "FormExport.h"
#include "MultiLang.h"
#include "UpdateTexts.h"
#include "UpdateUtils.h"

namespace {

// A resource name as the enumeration reports it, either a 16-bit id or text, so that Ptr can give
// it back to later resource calls once the enumeration has ended.
struct TResourceName {
    bool IsId = false;
    WORD Id = 0;
    String Text;
    LPCWSTR Ptr() const { return IsId ? MAKEINTRESOURCEW(Id) : Text.c_str(); }
};

// Appends each name to the vector passed through Param and returns TRUE, so the enumeration always
// goes on to the next name.
BOOL CALLBACK CollectResourceName(HMODULE, LPCWSTR, LPWSTR Name, LONG_PTR Param)
{
    auto *names = reinterpret_cast<std::vector<TResourceName> *>(Param);
    TResourceName n;
    if (IS_INTRESOURCE(Name)) {
        n.IsId = true;
        n.Id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(Name));
    } else {
        n.Text = Name;
    }
    names->push_back(std::move(n));
    return TRUE;
}

HMODULE ModuleOrProgram(HMODULE Module) { return Module ? Module : GetModuleHandleW(nullptr); }

// Every form of the module, in resource order, into Root's Forms. False when the module has no data
// resources at all.
bool ExportForms(HMODULE Module, const IXMLNodePtr &Root, bool LanguageMode)
{
    // Names first: conversion errors must not unwind through the system's enumeration.
    std::vector<TResourceName> names;
    // Type 10 is RT_RCDATA; when the module has none, the enumeration fails and nothing is added
    // to Root.
    if (!EnumResourceNamesW(Module, MAKEINTRESOURCEW(10), CollectResourceName, reinterpret_cast<LONG_PTR>(&names)))
        return false;
    // Each form is parsed twice, once by IsFormResource and once for the export;
    // ExportFormResource's result is ignored.
    for (const TResourceName &n : names)
        if (IsFormResource(Module, MAKEINTRESOURCEW(10), n.Ptr()))
            ExportFormResource(Module, MAKEINTRESOURCEW(10), n.Ptr(), Root, LanguageMode);
    return true;
}

} // namespace

std::string ResourceBytes(HMODULE Module, LPCWSTR Type, LPCWSTR Name)
{
    // FindResourceW takes the name before the type, the reverse of this function's parameter
    // order.
    HRSRC info = FindResourceW(Module, Name, Type);
    if (!info) return {};
    HGLOBAL data = LoadResource(Module, info);
    const void *bytes = data ? LockResource(data) : nullptr;
    if (!bytes) return {};
    return std::string(static_cast<const char *>(bytes), SizeofResource(Module, info));
}

bool IsFormResource(HMODULE Module, LPCWSTR Type, LPCWSTR Name)
{
    // Integer ids and names starting with neither "T" nor "t" are rejected before any bytes are
    // loaded.
    if (IS_INTRESOURCE(Name) || (Name[0] != L'T' && Name[0] != L't')) return false;
    const std::string bytes = ResourceBytes(Module, Type, Name);
    if (bytes.empty()) return false;
    IXMLDocumentPtr doc = NewXMLDocument();
    // A parse that raises counts as no form, so one broken resource does not stop the scan.
    try {
        return doc->LoadFromBytes(bytes) && DescriptionFormElement(doc);
    } catch (const Exception &) {
        return false;
    }
}

bool ExportFormResource(HMODULE Module, LPCWSTR Type, LPCWSTR Name, const IXMLNodePtr &Root, bool LanguageMode)
{
    IXMLNodePtr forms = ChildElement(Root, L"Forms");
    // Forms is made before the conversion is checked, so Root gains it even when this call then
    // returns false.
    if (!forms) forms = IXMLNodePtr(Root->AppendChildElement(L"Forms").get());
    IXMLDocumentPtr formDoc = FormResourceToXMLDoc(ResourceBytes(Module, Type, Name), LanguageMode);
    if (!formDoc) return false;
    IXMLElementPtr form = formDoc->GetDocumentElement();
    const String resourceName = IS_INTRESOURCE(Name) ? String() : String(Name);
    // Matching ignores case and accepts either the resource name or the new form's element name,
    // so a form exported again replaces its earlier entry instead of being duplicated.
    for (const IXMLNodePtr &old : ChildElements(forms))
        if (SameText(old->GetNodeName(), resourceName) || SameText(old->GetNodeName(), form->GetNodeName()))
            forms->RemoveChild(old);
    // The form is cloned into Root's document because it belongs to the temporary formDoc.
    forms->AppendChild(form->CloneNode(Root->GetOwnerDocument(), true));
    return true;
}

IXMLDocumentPtr CreateXMLDocWithRoot(const String &Name)
{
    IXMLDocumentPtr doc = NewXMLDocument();
    doc->SetDocumentElement(doc->CreateElement(Name));
    return doc;
}

bool SaveXMLDocUTF8(const IXMLDocumentPtr &Document, const String &FileName)
{
    // 65001 is the UTF-8 code page; the result is always true, so a write failure reaches the
    // caller only as an exception.
    Document->Save(FileName, ofIndent, 65001);
    return true;
}

bool MakeLanguageResource(const TParamList &Params, String &FileName, HMODULE Module)
{
    String value;
    bool languageMode = true;
    // MakeLangRes is looked for first, so when both switches are given, language mode wins.
    if (!FindCmdLineSwitchValue(Params, L"MakeLangRes", L"-/", true, value)) {
        if (!FindCmdLineSwitchValue(Params, L"MakeFormRes", L"-/", true, value)) return false;
        languageMode = false;
    }
    // The switch value may keep its colon: ":out.dat" becomes "out.dat", and an empty value takes
    // the mode's default file name.
    if (!value.empty() && value[0] == L':') value.erase(0, 1);
    FileName = !value.empty() ? value : languageMode ? L"MakeNewLang.dat" : L"MakeForms.xml";
    IXMLDocumentPtr doc = CreateXMLDocWithRoot(L"LanguageResource");
    if (!ExportForms(ModuleOrProgram(Module), IXMLNodePtr(doc->GetDocumentElement().get()), languageMode)) return false;
    return SaveXMLDocUTF8(doc, FileName);
}

TLanguageFolderLoad LoadLanguageFolder(const String &Pattern, const TParamList &Params)
{
    TLanguageFolderLoad result;
    // Languages are loaded before the export, so Count is set whatever the export does.
    result.Count = LanguageMgr()->LoadFiles(Pattern);
    String fileName;
    try {
        if (!MakeLanguageResource(Params, fileName)) return result;
        ShowMessageBoxVia(nullptr, L"Make language resource file successfully complete.\r\n" + fileName, L"Information",
                          MB_ICONINFORMATION);
    } catch (const Exception &e) {
        ShowMessageBoxVia(nullptr, L"Make language resource file failed.\r\n" + fileName + L"\r\n" + e.Message(),
                          L"Error", MB_ICONERROR);
        result.ExitCode = 1;
    }
    // A false result, including one for a module without data resources, returned earlier, so the
    // program then goes on as if there were no switch.
    result.EndProgram = true;
    return result;
}

TLanguageFolderLoad LoadLanguageFiles()
{
    return LoadLanguageFolder(AppRelativePath(Format(L"%s\\*.dat", {L"Languages"})), CommandLineParams());
}

bool SelectLanguageById(const String &Id) { return LanguageMgr()->SelectLanguage(Id); }

bool ApplyDefaultLanguage() { return SelectLanguageById(ReadDefLanguage()); }

IXMLDocumentPtr ComposeLanguageFile(const String &Id, const String &Name, int LangID, HMODULE Module)
{
    IXMLDocumentPtr doc = CreateXMLDocWithRoot(L"LanguageResource");
    IXMLElementPtr root = doc->GetDocumentElement();
    root->SetAttribute(L"Id", Id);
    root->SetAttribute(L"name", Name);
    root->SetAttribute(L"LangID", IntToStr(LangID));
    IXMLElementPtr strings = root->AppendChildElement(L"Strings");
    for (const TUpdateTextDef &t : UpdateTextTable) strings->SetChildText(t.Key, t.Default);
    // The result is ignored: without data resources the file has Strings but no Forms element.
    ExportForms(ModuleOrProgram(Module), IXMLNodePtr(root.get()), true);
    return doc;
}
