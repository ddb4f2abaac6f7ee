// Translation of the converter's windows and its texts by key, from "Languages\Languages.xml" in
// the program folder: one language element (chosen by its "LangName") with "Forms" and "Strings".
#pragma once
#include "Controls.h"
#include "FSxmldom.h"
#include <functional>

// Relative path of the language file below the program folder.
extern const wchar_t *const LanguageFileName;

// Receives the unit's failure texts; nothing is reported while it is empty.
extern std::function<void(const String &Text)> LanguageErrorHook;
void ReportLanguageError(const String &Text);

// Makes Name the current language (matched exactly against "LangName") and drops the cached
// "Strings" and "Forms" elements.
void SetCurLanguage(const String &Name);
String GetCurLanguage();

// Text of the key under the current language's "Strings"; Text is left as it is when the key, the
// language or the file is missing (or the key's element has no text).
void GetLangString(const String &Key, String &Text);
// The same, empty when missing.
String GetLangString(const String &Key);

// Sets the published properties of Form's components from the form's element (named by the form's
// class name) under "Forms". A form without an element stays as it is.
void TranslateForm(TComponent *Form);

// The language document, loaded on first use and kept; nil when the file is missing or malformed
// (a malformed file is reported to the hook once: "GetMultXML Faild." and the parser's reason).
IXMLDocumentPtr LoadLanguageDoc();
// The first child of "LanguageResource" with at least two attributes whose "LangName" equals the
// current language; nil (reported) when none.
IXMLNodePtr FindLanguageNode(const IXMLDocumentPtr &Doc);
IXMLNodePtr GetStringsNode();
IXMLNodePtr GetFormsNode();
// Releases the document and the cached elements; the next lookup loads the file again.
void FreeLanguageDoc();

// A translator for one form (or none, for text lookups).
class TMutlLanguage : public TObject {
    VCL_CLASS(TMutlLanguage, TObject)
public:
    explicit TMutlLanguage(TComponent *AForm = nullptr) : Form(AForm) {}

    // Export of a component in the file's layout (the converter itself never calls it): item
    // lists of radio groups and combo boxes, list-view columns; separators of menus are skipped.
    // False when the component is left to a generic export.
    virtual bool ExportComponent(TComponent *Component, const IXMLNodePtr &Node);
    // "Items" or "Columns" below the component's element; false when neither is there.
    virtual bool ImportSpecial(TComponent *Component, const IXMLNodePtr &Node);

    // Applies the form's element under "Forms" (by class name) to the form's components.
    void TranslateOwnForm();
    // Each child element of FormNode, in order, to the form's component of that name.
    void TranslateComponents(const IXMLNodePtr &FormNode);
    void ApplyComponentNode(const IXMLNodePtr &Node);
    // Each attribute naming a published value property (strings, numbers, enumerations and
    // Booleans by name, sets, identifiers such as clRed) is set from its text. A value that does
    // not convert is reported and skipped; objects and events are never set from the file.
    void ApplyAttributes(TComponent *Component, const IXMLNodePtr &Node);
    void ImportItems(TComponent *Component, const IXMLNodePtr &Node);
    void ImportColumns(TComponent *Component, const IXMLNodePtr &Node);
    void ExportItems(TComponent *Component, const IXMLNodePtr &Node);
    void ExportColumns(TComponent *Component, const IXMLNodePtr &Node);

    TComponent *Form;
    int Mode = 1;
    bool Flag = false;
};
