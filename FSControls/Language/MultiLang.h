// The process-wide language manager: texts by key with a default, and translation of a form's
// properties, components, collections and string lists from the current language's document.
#pragma once
#include "Controls.h"
#include "FSClasses.h"
#include "FSxmldom.h"
#include "Lists.h"
#include <atomic>
#include <functional>

// Sent to a translated form and its controls.
constexpr UINT WM_LANGUAGE_CHANGED = WM_USER + 100;    // WParam: language id, LParam: the TLanguageItem
constexpr UINT WM_LANGUAGE_CLAIMNODE = WM_USER + 101;  // WParam: the object about to be translated; non-zero claims it

class TLanguageList;
class TLanguageMgr;

// One language file (root LanguageResource with Default, Strings and Forms).
class TLanguageItem : public TObject {
    VCL_CLASS(TLanguageItem, TObject)
public:
    TLanguageItem(TLanguageList *AList, const String &AFileName);
    ~TLanguageItem() override;

    // Reads the file when no document is held: false when it is missing, malformed or has another
    // root. Fills Id, Name, LocaleName, LangID, CodePage and the default font. Clears the lookup cache.
    // A file that exists but cannot be read (locked, say) raises.
    bool LoadFromFile();
    // Loaded and named.
    bool IsValid();
    bool LoadDefaults(const IXMLNodePtr &Node);
    bool LoadFont(const IXMLNodePtr &Node);

    // Sets the form's font from the language, applies the form's element and its components'
    // elements, then tells every control that the language changed. True.
    bool TranslateForm(TCustomForm *Form);
    // Writes E's attributes (and, with Children, its child elements) into T's published properties.
    void ApplyNode(TComponent *C, TObject *T, const IXMLNodePtr &E, bool Children);
    // True when a scrolling window control among C's controls answers WM_LANGUAGE_CLAIMNODE for T.
    bool Claimed(TComponent *C, TObject *T);
    // WM_LANGUAGE_CHANGED to the form and its controls, depth first; CM_SKINCHANGED to each control
    // (not forms) that left the answer at 0.
    void Broadcast(TControl *Form);
    // SelectSingleNode through the one-entry cache (same path as last time: the cached node).
    IXMLNodePtr SelectCached(const String &Path);

    TLanguageList *List;
    IXMLDocumentPtr Document;
    String Id, Name, FileName, FullPath;
    String LastPath;
    IXMLNodePtr LastNode;
    int LangID = 0, CodePage = 0;
    TFont *Font;
    std::atomic<int> TranslateDepth{0}, ClaimDepth{0};
    String LocaleName, HelpFile, Folder;
    bool FormsByClass = false;

private:
    String ComponentName(const IXMLNodePtr &Node) const;
};

class TLanguageList : public TObject {
    VCL_CLASS(TLanguageList, TObject)
public:
    explicit TLanguageList(TLanguageMgr *AManager);
    ~TLanguageList() override;
    // Keeps and returns the item when the file is a valid language file, else nullptr.
    TLanguageItem *AddFile(const String &FileName);
    int Count() const { return FItems.Count(); }
    TLanguageItem *GetItem(int Index) const { return static_cast<TLanguageItem *>(FItems.Items(Index)); }
    // First item whose Id equals, ignoring case; -1 when none.
    int IndexOfId(const String &Id) const;
    void Clear() { FItems.Clear(); }
    TLanguageMgr *Manager;

private:
    TObjectList FItems;
};

class TLanguageMgr : public TSingleton {
    VCL_CLASS(TLanguageMgr, TSingleton)
public:
    TLanguageMgr();
    ~TLanguageMgr() override;
    // Default without a current language or document; the key's text under Strings otherwise
    // (empty for a key with empty text, Default for a missing key).
    String GetString(const String &Key, const String &Default);
    // False without a current language.
    bool TranslateForm(TCustomForm *Form);
    // Makes the language with that Id current (loading its file) and hands its LangID to
    // SkinLanguageIdHook; false and none current when no language has it. A file that cannot be
    // read goes to the application's exception handler and gives false.
    bool SelectLanguage(const String &Id);
    // Replaces the languages by the valid language files matching Pattern (hidden and system
    // files too, no directories), in the order the system lists them; nothing is current
    // afterwards. A file that raises goes to the application's exception handler and is skipped.
    // The documents are released until a language is selected. Returns the count; 0 for "".
    int LoadFiles(const String &Pattern);

    TLanguageList *Languages;
    int CurrentIndex = -1;
    TLanguageItem *Current = nullptr;
};

// Receives the LangID of every language made current; the skin engine sets it to learn its
// language id.
extern std::function<void(int LangID)> SkinLanguageIdHook;

// The system's full language name (LOCALE_SLANGUAGE) of the installed locale LangID; empty when
// no installed locale has that identifier.
String LocaleNameOfLangID(int LangID);

// The manager, made on first use and freed by an exit procedure.
TLanguageMgr *LanguageMgr();
String LangMgrGetString(const String &Key, const String &Default);
bool LangMgrTranslateForm(TCustomForm *Form);

// Writes Value into Target's published property Name: integers (a "cl" text as a colour name,
// other non-numbers 0), strings, 64-bit integers (a non-number raises). False for a missing
// property and for every other kind.
bool SetPropertyByName(TObject *Target, const String &Name, const String &Value);
// The object a dotted property path reaches from T (see the translation rules), or nullptr.
TObject *ObjectByPropertyPath(TObject *T, const String &Path);
