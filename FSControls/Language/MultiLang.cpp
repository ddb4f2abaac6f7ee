/*
 * Loads XML language files, keeps them in a list and applies the selected one to forms. LoadFiles
 * validates each matching file through AddFile and then drops its document; SelectLanguage reloads
 * the chosen item and makes it Current. TranslateForm copies the item's default font to a form and
 * writes element attributes to published properties of the form and its components. It then sends
 * every control a language-changed message. Charset identifiers and the installed locales'
 * language names are looked up here too.
 */
#include "MultiLang.h"
#include "AppCore.h"
#include "Charsets.h"
#include "UnitInit.h"
#include "WideFileSearch.h"
#include "WideFileUtils.h"
#include "StringList.h"
#include <vector>

namespace {

// Counts nesting for the lifetime of one call; Claimed and Broadcast use it to return at once when
// re-entered.
struct TCounterGuard {
    std::atomic<int> &Counter;
    explicit TCounterGuard(std::atomic<int> &c) : Counter(c) { Counter.fetch_add(1); }
    ~TCounterGuard() { Counter.fetch_sub(1); }
};

struct TCharsetName {
    const wchar_t *Name;
    int Value;
};
const TCharsetName kCharsets[] = {
    {L"ANSI_CHARSET", 0}, {L"DEFAULT_CHARSET", 1}, {L"SYMBOL_CHARSET", 2}, {L"MAC_CHARSET", 77},
    {L"SHIFTJIS_CHARSET", 128}, {L"HANGEUL_CHARSET", 129}, {L"JOHAB_CHARSET", 130}, {L"GB2312_CHARSET", 134},
    {L"CHINESEBIG5_CHARSET", 136}, {L"GREEK_CHARSET", 161}, {L"TURKISH_CHARSET", 162},
    {L"VIETNAMESE_CHARSET", 163}, {L"HEBREW_CHARSET", 177}, {L"ARABIC_CHARSET", 178}, {L"BALTIC_CHARSET", 186},
    {L"RUSSIAN_CHARSET", 204}, {L"THAI_CHARSET", 222}, {L"EASTEUROPE_CHARSET", 238}, {L"OEM_CHARSET", 255},
};

// Created on first use by LanguageMgr and cleared by the manager's destructor or by the exit
// procedure.
TLanguageMgr *gLanguageMgr = nullptr;

// Inside a catch block: the application's exception handler, when there is one.
void ReportException()
{
    if (ApplicationHandleException) ApplicationHandleException(nullptr);
}

struct TLocaleName {
    LCID Locale;
    String Name;
};

// EnumSystemLocales passes no context: the list being filled.
std::vector<TLocaleName> *gCollectedLocales = nullptr;

// Each entry is a locale number in hexadecimal. Zero, or a locale without a language name, is
// skipped, and TRUE keeps the enumeration going.
BOOL CALLBACK CollectLocale(LPWSTR Text)
{
    const LCID lcid = static_cast<LCID>(wcstoul(Text, nullptr, 16));
    wchar_t name[256];
    if (lcid && GetLocaleInfoW(lcid, LOCALE_SLANGUAGE, name, 256) > 0) gCollectedLocales->push_back({lcid, name});
    return TRUE;
}

// The installed locales with their language names, listed once.
const std::vector<TLocaleName> &InstalledLocales()
{
    // A function-local static, so the enumeration runs once. The global list pointer is set only
    // while the enumeration runs.
    static const std::vector<TLocaleName> locales = [] {
        std::vector<TLocaleName> list;
        gCollectedLocales = &list;
        EnumSystemLocalesW(CollectLocale, LCID_INSTALLED);
        gCollectedLocales = nullptr;
        return list;
    }();
    return locales;
}

} // namespace

bool IdentToCharset(const String &Ident, int &Charset)
{
    for (const TCharsetName &c : kCharsets)
        if (SameText(c.Name, Ident)) {
            Charset = c.Value;
            return true;
        }
    return false;
}

std::function<void(int LangID)> SkinLanguageIdHook;

String LocaleNameOfLangID(int LangID)
{
    for (const TLocaleName &l : InstalledLocales())
        if (static_cast<int>(l.Locale) == LangID) return l.Name;
    return String();
}

// ---- property writing ---------------------------------------------------------------------------

bool SetPropertyByName(TObject *Target, const String &Name, const String &Value)
{
    const TPropInfo *p = GetPropInfo(Target, Name);
    if (!p || p->ReadOnly()) return false;
    switch (p->Kind) {
    case tkInteger: {
        int v = 0;
        // Text that is not an integer after trimming becomes a colour when it starts with cl in
        // any case, as in clRed, and 0 otherwise.
        if (!TryStrToInt(Trim(Value), v)) v = StartsText(L"cl", Value) ? StringToColor(Value) : 0;
        SetPropValue(Target, p, TValue(int64_t(v)));
        return true;
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: SetPropValue(Target, p, TValue(Value)); return true;
    // StrToInt64 raises on text that is not a number, and ApplyNode catches the exception.
    case tkInt64: SetPropValue(Target, p, TValue(StrToInt64(Trim(Value)))); return true;
    default: return false;
    }
}

// Walks a dotted path in which each part names a class-typed property, and each step must be a
// TPersistent. If the final part is not an object property, the object reached so far is returned,
// provided at least one step was taken. Font.Style gives the Font object, while Caption alone
// gives nullptr.
TObject *ObjectByPropertyPath(TObject *T, const String &Path)
{
    TObject *cur = T;
    int walked = 0;
    size_t start = 0;
    for (;;) {
        const size_t dot = Path.find(L'.', start);
        const bool last = dot == String::npos;
        const String part = Path.substr(start, last ? String::npos : dot - start);
        const TPropInfo *p = cur ? GetPropInfo(cur, part) : nullptr;
        TObject *value = p && p->Kind == tkClass ? vcl_rtti::ObjectOf(GetPropValue(cur, p)) : nullptr;
        if (last) {
            if (value) return value;
            return walked > 0 ? cur : nullptr;
        }
        if (!dynamic_cast<TPersistent *>(value)) return nullptr;
        cur = value;
        ++walked;
        start = dot + 1;
    }
}

// ---- TLanguageItem ------------------------------------------------------------------------------

TLanguageItem::TLanguageItem(TLanguageList *AList, const String &AFileName)
    : List(AList), FileName(AFileName), Font(new TFont)
{
    FullPath = ExpandFileName(AFileName);
    Folder = IncludeTrailingPathDelimiter(ExtractFilePath(FullPath));
}

TLanguageItem::~TLanguageItem() { FreeObject(Font); }

bool TLanguageItem::LoadFromFile()
{
    LastPath.clear();
    LastNode = nullptr;
    // An item that still holds its document skips the reload. LoadFiles drops documents after
    // validation, so a later selection reads the file again.
    if (!Document && WideFileExists(FullPath)) {
        // A parse error gives no document; a file that cannot be opened raises to the caller.
        IXMLDocumentPtr doc = NewXMLDocument();
        if (doc->Load(FullPath)) Document = doc;
    }
    if (!Document) return false;
    IXMLElementPtr root = Document->GetDocumentElement();
    // A document whose root is not LanguageResource is dropped, and the item counts as not loaded.
    if (!root || !SameXMLName(root->GetNodeName(), L"LanguageResource")) {
        Document = nullptr;
        return false;
    }
    Id = root->GetAttribute(L"Id");
    Name = root->GetAttribute(L"name");
    LocaleName = root->GetAttribute(L"LocaleName");
    LangID = StrToIntDef(root->GetAttribute(L"LangID"), 0);
    CodePage = StrToIntDef(root->GetAttribute(L"CodePage"), 0);
    // A nonzero LangID of an installed locale replaces LocaleName with the system's language name.
    if (LangID != 0) {
        const String systemName = LocaleNameOfLangID(LangID);
        if (!systemName.empty()) LocaleName = systemName;
    }
    LoadDefaults(ChildElement(IXMLNodePtr(root.get()), L"Default"));
    return true;
}

// Validation loads the whole file, so the item holds its document afterwards.
bool TLanguageItem::IsValid() { return LoadFromFile() && !Name.empty(); }

bool TLanguageItem::LoadDefaults(const IXMLNodePtr &Node)
{
    if (!Node) return false;
    const bool result = LoadFont(ChildElement(Node, L"Font"));
    IXMLNodePtr help = ChildElement(Node, L"Help");
    const String file = help ? help->GetAttribute(L"file") : String();
    // A missing file attribute clears HelpFile; otherwise the name is taken relative to the
    // language file's folder.
    HelpFile = file.empty() ? String() : Folder + file;
    return result;
}

bool TLanguageItem::LoadFont(const IXMLNodePtr &Node)
{
    if (!Node) return false;
    int charset = 0;
    // An unknown charset identifier leaves the font's charset unchanged, and a missing or invalid
    // size keeps the current size.
    if (IdentToCharset(Node->GetAttribute(L"Charset"), charset)) Font->SetCharset((TFontCharset)charset);
    const String name = Node->GetAttribute(L"Name");
    if (!name.empty()) Font->SetName(name);
    Font->SetSize(StrToIntDef(Node->GetAttribute(L"Size"), Font->Size()));
    const String color = Node->GetAttribute(L"Color");
    if (!color.empty()) {
        try {
            Font->SetColor(StringToColor(color));
        } catch (const Exception &) {
            // an unknown colour keeps the font's colour
        }
    }
    // Style words are found as substrings in any case, so "bold italic" sets both. The style is
    // always replaced, so a missing Style attribute clears every style.
    const String style = LowerCase(Node->GetAttribute(L"Style"));
    TFontStyles styles;
    if (style.find(L"bold") != String::npos) styles.Include(fsBold);
    if (style.find(L"italic") != String::npos) styles.Include(fsItalic);
    if (style.find(L"underline") != String::npos) styles.Include(fsUnderline);
    if (style.find(L"strikeout") != String::npos) styles.Include(fsStrikeOut);
    Font->SetStyle(styles);
    return true;
}

IXMLNodePtr TLanguageItem::SelectCached(const String &Path)
{
    // A one-entry cache keyed by path. A null result is cached too and returned again for the same
    // path.
    if (Path == LastPath) return LastNode;
    LastPath = Path;
    LastNode = Document ? Document->SelectSingleNode(Path) : nullptr;
    return LastNode;
}

String TLanguageItem::ComponentName(const IXMLNodePtr &Node) const
{
    // In class mode, child elements give their component in a name attribute; otherwise the
    // element name is the component name.
    if (FormsByClass) {
        const String byAttr = Node->GetAttribute(L"name");
        if (!byAttr.empty()) return byAttr;
    }
    return Node->GetNodeName();
}

bool TLanguageItem::TranslateForm(TCustomForm *Form)
{
    if (!Form) return false;
    TFont *f = Form->Font();
    // Only charset, name and size are copied to the form's font; colour and style are not.
    f->SetCharset(Font->Charset());
    f->SetName(Font->Name());
    f->SetSize(Font->Size());

    // Elements named after the form are tried first. Failing that, an element named after the
    // form's class with a matching name attribute is tried, and finding one turns on class mode
    // for this item.
    IXMLNodePtr formNode = SelectCached(Format(L"/%s/Forms/%s", {L"LanguageResource", Form->Name()}));
    if (!formNode) {
        formNode = SelectCached(
            Format(L"/%s/Forms/%s[@name=\"%s\"]", {L"LanguageResource", Form->ClassName(), Form->Name()}));
        if (!FormsByClass && formNode) FormsByClass = true;
    }
    if (formNode) {
        // The form's own element sets only its attributes. Each child element is then matched to a
        // component of the form by name, and unmatched elements are skipped.
        ApplyNode(Form, Form, formNode, false);
        for (const IXMLNodePtr &child : ChildElements(formNode)) {
            TComponent *c = Form->FindComponent(ComponentName(child));
            if (c) ApplyNode(Form, c, child, true);
        }
    }
    Broadcast(Form);
    return true;
}

void TLanguageItem::ApplyNode(TComponent *C, TObject *T, const IXMLNodePtr &E, bool Children)
{
    // Returns quietly when any argument is null or a scrolling control claims the target.
    if (!C || !E || !T || Claimed(C, T)) return;
    // An exception while writing stops this element: its remaining attributes and children are
    // skipped, but the caller continues with the next element.
    try {
        IXMLNamedNodeMapPtr attrs = E->GetAttributes();
        const int n = attrs ? attrs->ItemCount() : 0;
        for (int i = 0; i < n; ++i) {
            IXMLNodePtr a = attrs->GetItem(i);
            if (SameText(a->GetNodeName(), L"Name")) continue;
            SetPropertyByName(T, a->GetNodeName(), a->GetNodeValue());
        }
        if (!Children) return;
        for (const IXMLNodePtr &k : ChildElements(E)) {
            const String name = ComponentName(k);
            TObject *o = nullptr;
            // A child element is resolved first as a property path of the target, then as a
            // component of the form, then as a component of the target itself.
            try {
                o = ObjectByPropertyPath(T, name);
                if (!o) o = C->FindComponent(name);
                if (!o)
                    if (auto *tc = dynamic_cast<TComponent *>(T)) o = tc->FindComponent(name);
            } catch (const Exception &) {
                o = nullptr;
            }
            if (!o) continue;
            // Collection items pair with child elements in order, up to the shorter count. String
            // lists take the element's value as text, and other persistent objects recurse.
            if (auto *coll = dynamic_cast<TCollection *>(o)) {
                // Items pair with the child elements in order (comments and text do not count).
                const std::vector<IXMLNodePtr> nodes = ChildElements(k);
                for (int i = 0; i < coll->Count() && i < (int)nodes.size(); ++i) ApplyNode(C, coll->Items(i), nodes[i], true);
            } else if (auto *strings = dynamic_cast<TStrings *>(o)) {
                strings->SetText(k->GetNodeValue());
            } else if (dynamic_cast<TPersistent *>(o)) {
                ApplyNode(C, o, k, true);
            }
        }
    } catch (const Exception &) {
        // a value that cannot be written ends this element quietly
    }
}

bool TLanguageItem::Claimed(TComponent *C, TObject *T)
{
    // When re-entered from a claim handler it claims nothing, so the handler can call ApplyNode
    // without recursing.
    if (ClaimDepth.load() > 0) return false;
    TCounterGuard guard(ClaimDepth);
    auto *root = dynamic_cast<TControl *>(C);
    if (!root) return false;
    // Visits C and its controls depth first in control-index order, asking only scrolling window
    // controls. A nonzero reply means that control handles T, so ApplyNode skips it.
    std::vector<TControl *> stack{root};
    while (!stack.empty()) {
        TControl *c = stack.back();
        stack.pop_back();
        if (dynamic_cast<TScrollingWinControl *>(c) &&
            c->Perform(WM_LANGUAGE_CLAIMNODE, reinterpret_cast<WPARAM>(T), reinterpret_cast<LPARAM>(this)) != 0)
            return true;
        if (auto *w = dynamic_cast<TWinControl *>(c))
            for (int i = w->ControlCount() - 1; i >= 0; --i) stack.push_back(w->Controls(i));
    }
    return false;
}

void TLanguageItem::Broadcast(TControl *Form)
{
    if (TranslateDepth.load() > 0 || !Form) return;
    TCounterGuard guard(TranslateDepth);
    std::vector<TControl *> stack{Form};
    while (!stack.empty()) {
        TControl *c = stack.back();
        stack.pop_back();
        const LRESULT r = c->Perform(WM_LANGUAGE_CHANGED, (WPARAM)(unsigned)LangID, reinterpret_cast<LPARAM>(this));
        // Controls other than forms that return 0 for the language message get a skin-changed
        // message instead.
        if (r == 0 && !dynamic_cast<TCustomForm *>(c)) c->Perform(CM_SKINCHANGED, 0, 0);
        if (auto *w = dynamic_cast<TWinControl *>(c))
            for (int i = w->ControlCount() - 1; i >= 0; --i) stack.push_back(w->Controls(i));
    }
}

// ---- TLanguageList ------------------------------------------------------------------------------

TLanguageList::TLanguageList(TLanguageMgr *AManager) : Manager(AManager) {}

TLanguageList::~TLanguageList() { FItems.Clear(); }

TLanguageItem *TLanguageList::AddFile(const String &FileName)
{
    auto *item = new TLanguageItem(this, FileName);
    bool valid = false;
    // If validation raises, the item is freed before the exception goes on. An invalid file
    // returns nullptr and is not listed.
    try {
        valid = item->IsValid();
    } catch (...) {
        delete item;
        throw;
    }
    if (!valid) {
        delete item;
        return nullptr;
    }
    FItems.Add(item);
    return item;
}

int TLanguageList::IndexOfId(const String &Id) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(GetItem(i)->Id, Id)) return i;
    return -1;
}

// ---- TLanguageMgr -------------------------------------------------------------------------------

TLanguageMgr::TLanguageMgr() : Languages(new TLanguageList(this)) {}

TLanguageMgr::~TLanguageMgr()
{
    // Current is cleared before Languages, which holds the item it points to, is deleted.
    Current = nullptr;
    delete Languages;
    if (gLanguageMgr == this) gLanguageMgr = nullptr;
}

String TLanguageMgr::GetString(const String &Key, const String &Default)
{
    // Without a selected, loaded language, Default is returned. Otherwise the result is the text
    // of the Key element under Strings, or Default when that element is missing.
    if (!Current || !Current->Document) return Default;
    IXMLElementPtr root = Current->Document->GetDocumentElement();
    IXMLNodePtr strings = ChildElement(IXMLNodePtr(root.get()), L"Strings");
    IXMLNodePtr key = ChildElement(strings, Key);
    return key ? key->GetText() : Default;
}

bool TLanguageMgr::TranslateForm(TCustomForm *Form)
{
    if (!Current) return false;
    return Current->TranslateForm(Form);
}

bool TLanguageMgr::SelectLanguage(const String &Id)
{
    // An unknown Id clears the selection and returns false. A load that raises is reported rather
    // than passed on, and the item still becomes Current and its LangID goes to the skin hook.
    CurrentIndex = Languages->IndexOfId(Id);
    if (CurrentIndex < 0) {
        Current = nullptr;
        return false;
    }
    TLanguageItem *item = Languages->GetItem(CurrentIndex);
    bool result = false;
    try {
        result = item->LoadFromFile();
    } catch (...) {
        ReportException();
    }
    Current = item;
    if (SkinLanguageIdHook) SkinLanguageIdHook(item->LangID);
    return result;
}

int TLanguageMgr::LoadFiles(const String &Pattern)
{
    // The selection is reset even for an empty pattern, which returns 0 and keeps the existing
    // list.
    Current = nullptr;
    CurrentIndex = -1;
    int count = 0;
    if (Pattern.empty()) return 0;
    Languages->Clear();
    // A bare pattern ("*.dat") searches the current folder, so its names stay relative.
    const String dir = WideExtractFileDir(Pattern);
    const String folder = dir.empty() ? String() : WideIncludeTrailingBackslash(dir);
    TWideSearchRec rec;
    for (int r = WideFindFirst(Pattern, faAnyFileNoDir, rec); r == 0; r = WideFindNext(rec)) {
        try {
            // Valid items drop their document after validation. A file that raises is reported,
            // and the search goes on with the next file.
            if (TLanguageItem *item = Languages->AddFile(folder + rec.Name)) {
                item->Document = nullptr;
                ++count;
            }
        } catch (...) {
            ReportException();
        }
    }
    WideFindClose(rec);
    return count;
}

TLanguageMgr *LanguageMgr()
{
    // Created on the first call. The exit procedure clears the pointer before freeing, so the
    // destructor's own check finds nothing to clear.
    if (!gLanguageMgr) {
        gLanguageMgr = TSingleton::NewInstance<TLanguageMgr>();
        AddExitProc([] {
            if (TLanguageMgr *m = gLanguageMgr) {
                gLanguageMgr = nullptr;
                m->FreeInstance();
            }
        });
    }
    return gLanguageMgr;
}

// Both helpers create the manager on first use.
String LangMgrGetString(const String &Key, const String &Default) { return LanguageMgr()->GetString(Key, Default); }

bool LangMgrTranslateForm(TCustomForm *Form) { return LanguageMgr()->TranslateForm(Form); }
