/*
 * Keeps the skin's items, documents and shared images for the whole program. Documents are read
 * through a reader, by default a folder reader, into TSkinFile objects that own their items. Each
 * item a document's list adds or removes is mirrored by notification into the engine's non-owning,
 * name-sorted Items list, which FindItem and FindCachedItem search, and a miss in FindItem loads
 * the document named after the item. Reload moves the current documents and images aside, loads
 * the preload names, runs the callbacks in two phases and only then frees the old skin.
 */
#include "SkinEngine.h"
#include "FSClasses.h"
#include "GPGraphics.h"
#include "MultiLang.h"
#include "UnitInit.h"
#include "WideFileUtils.h"
#include <algorithm>

// Set by the unit registration at the end of this file; nullptr before start-up and after
// shut-down.
TFSSkinEngine *SkinEngine = nullptr;

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// A drive path ("C:\...") or a network path ("\\server\..."): the only names that do not depend
// on a folder.
bool IsAbsolutePath(const String &Path)
{
    // Example: "C:\Skin" and "\\server\share" are absolute; "Skin\Dark" and a name with a single
    // leading "\" are not.
    if (Path.size() >= 3 && iswalpha(Path[0]) && Path[1] == L':' && IsSeparator(Path[2])) return true;
    return Path.size() >= 2 && IsSeparator(Path[0]) && IsSeparator(Path[1]);
}

String JoinPath(const String &Folder, const String &Name)
{
    // Leading separators of Name are skipped so one delimiter joins the parts: Folder "C:\Skin"
    // and Name "\Button.xml" give "C:\Skin\Button.xml".
    size_t start = 0;
    while (start < Name.size() && IsSeparator(Name[start])) ++start;
    return IncludeTrailingPathDelimiter(Folder) + Name.substr(start);
}

} // namespace

// ---- TSkinItemList ----------------------------------------------------------------------------

TSkinItemList::TSkinItemList(TFSSkinEngine *AEngine, bool AOwnsItems) : Engine(AEngine), OwnsItems(AOwnsItems) {}

TSkinItemList::~TSkinItemList()
{
    Clear();
}

void TSkinItemList::Add(TSkinItem *Item)
{
    // A null item is ignored and sends no notification.
    if (!Item) return;
    // A document list appends in document order; the engine's list inserts at the upper bound, so
    // an equal name already present stays before the new one and Find's lower bound returns the
    // first added.
    if (OwnsItems)
        FItems.push_back(Item);
    else {
        auto at = std::upper_bound(FItems.begin(), FItems.end(), Item, [](TSkinItem *a, TSkinItem *b) {
            return CompareText(a->Name, b->Name) < 0;
        });
        FItems.insert(at, Item);
    }
    // For a document list this notification is what copies the item into the engine's list.
    OnNotify(this, Item, siaAdded);
}

TSkinItem *TSkinItemList::Find(const String &Name) const
{
    // Owning lists are unsorted and searched linearly; the sorted engine list uses a binary search
    // with the same case-insensitive order Add uses.
    if (OwnsItems) {
        for (TSkinItem *item : FItems)
            if (SameText(item->Name, Name)) return item;
        return nullptr;
    }
    auto at = std::lower_bound(FItems.begin(), FItems.end(), Name, [](TSkinItem *a, const String &n) {
        return CompareText(a->Name, n) < 0;
    });
    return at != FItems.end() && SameText((*at)->Name, Name) ? *at : nullptr;
}

bool TSkinItemList::Extract(TSkinItem *Item)
{
    auto at = std::find(FItems.begin(), FItems.end(), Item);
    if (at == FItems.end()) return false;
    FItems.erase(at);
    OnNotify(this, Item, siaExtracted);
    return true;
}

void TSkinItemList::Delete(size_t Index)
{
    // Index must be in range. The item leaves the vector before the notification and is freed only
    // after it, so the listener still gets a live item.
    TSkinItem *item = FItems[Index];
    FItems.erase(FItems.begin() + (ptrdiff_t)Index);
    OnNotify(this, item, siaDeleted);
    if (OwnsItems) item->Free();
}

void TSkinItemList::Clear()
{
    while (!FItems.empty()) Delete(FItems.size() - 1);
}

// ---- TSkinFile --------------------------------------------------------------------------------

TSkinFile::TSkinFile(TFSSkinEngine *AEngine) : Engine(AEngine), Items(AEngine, true), Graphic(AEngine, this)
{
    // A file without an engine keeps its items to itself; with one, every add and delete is
    // reported to the engine.
    if (Engine) Items.OnNotify = TSkinItemNotify(Engine, &TFSSkinEngine::DocumentItemsNotify);
}

TSkinFile::~TSkinFile()
{
    // Each deletion notice lets the engine drop the item from its list before it is freed.
    Items.Clear();
}

bool TSkinFile::Load(const String &Name)
{
    if (!Engine || !Engine->Reader()) return false;
    // Items are cleared only after the reader returns a document, so a missing file leaves this
    // object unchanged.
    IXMLDocumentPtr doc = Engine->Reader()->LoadDocument(Name);
    if (!doc) return false;
    Items.Clear();
    FileName = Name;
    // Example: "C:\Skin\Dark\Button.xml" gives Folder "C:\Skin\Dark".
    Folder = ExcludeTrailingPathDelimiter(ExtractFilePath(Name));
    Graphic.Folder = Folder;
    IXMLElementPtr root = doc->GetDocumentElement();
    bool hasItems = false;
    for (const IXMLNodePtr &child : ChildElements(IXMLNodePtr(root))) {
        if (SameText(child->GetNodeName(), L"Item")) {
            hasItems = true;
            String itemName = child->GetAttribute(L"name");
            if (itemName.empty()) itemName = Name;
            // Each Add below already puts the item into the engine's list, so a second Item of the
            // same name in this document is skipped as well.
            if (Engine->FindCachedItem(itemName)) continue;   // the first document to define a name owns it
            TOwned<TSkinItem> item(new TSkinItem(Engine, this));
            item->ReadXML(child);
            Items.Add(item.release());
        } else if (SameText(child->GetNodeName(), L"Graphic"))
            Graphic.ReadXML(child);
    }
    // A document holding only a Graphic reports false and LoadSkinFile discards it.
    return hasItems;
}

// ---- TSkinShareImageList ----------------------------------------------------------------------

TSkinShareImageList::~TSkinShareImageList()
{
    Clear();
}

size_t TSkinShareImageList::LowerBound(const String &Name) const
{
    // Index of the first entry not less than Name, ignoring case; Find, Add and Remove each test
    // the entry there.
    return (size_t)(std::lower_bound(FItems.begin(), FItems.end(), Name,
                                     [](TSkinImage *e, const String &n) { return CompareText(e->Name, n) < 0; }) -
                    FItems.begin());
}

TSkinImage *TSkinShareImageList::Find(const String &Name) const
{
    const size_t i = LowerBound(Name);
    return i < FItems.size() && SameText(FItems[i]->Name, Name) ? FItems[i] : nullptr;
}

TSkinImage *TSkinShareImageList::Add(const String &Name, TGraphic *Image)
{
    const size_t i = LowerBound(Name);
    // When the name exists, the caller's Image is freed and the existing entry returned, so
    // callers must take the image from the returned entry.
    if (i < FItems.size() && SameText(FItems[i]->Name, Name)) {
        FreeObject(Image);
        return FItems[i];
    }
    auto *entry = new TSkinImage(Name, Image);
    FItems.insert(FItems.begin() + (ptrdiff_t)i, entry);
    return entry;
}

void TSkinShareImageList::Remove(const String &Name)
{
    const size_t i = LowerBound(Name);
    if (i < FItems.size() && SameText(FItems[i]->Name, Name)) {
        TSkinImage *entry = FItems[i];
        FItems.erase(FItems.begin() + (ptrdiff_t)i);
        entry->Free();
    }
}

void TSkinShareImageList::TakeFrom(TSkinShareImageList &Other)
{
    std::vector<TSkinImage *> taken;
    // Other is emptied before anything moves; an entry whose name this list already holds is
    // freed, so this list's images win.
    taken.swap(Other.FItems);
    for (TSkinImage *entry : taken) {
        if (Find(entry->Name)) {
            entry->Free();
            continue;
        }
        FItems.insert(FItems.begin() + (ptrdiff_t)LowerBound(entry->Name), entry);
    }
}

void TSkinShareImageList::Clear()
{
    std::vector<TSkinImage *> items;
    // The list is emptied before any entry is freed, so Count and Find report an empty list while
    // the frees run.
    items.swap(FItems);
    for (TSkinImage *entry : items) entry->Free();
}

// ---- TFSFileSkinReader ------------------------------------------------------------------------

String TFSFileSkinReader::ResolvePath(const String &Name, const String &Folder) const
{
    // With SkinFolder "C:\App\Skin\Dark": Name "btn.png" and Folder "Images" give
    // "C:\App\Skin\Dark\Images\btn.png"; Folder "D:\Art" gives "D:\Art\btn.png" without
    // SkinFolder; Name "D:\x.png" comes back as it is.
    if (IsAbsolutePath(Name)) return Name;
    if (IsAbsolutePath(Folder)) return JoinPath(Folder, Name);
    if (SkinFolder.empty()) return String();
    return JoinPath(Folder.empty() ? SkinFolder : JoinPath(SkinFolder, Folder), Name);
}

int TFSFileSkinReader::EnumSkins(intptr_t A, intptr_t B, TSkinEnumProc Callback, void *Data)
{
    if (!Callback) return 0;
    int count = 0;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(GetAppFilePath(SkinRoot + L"\\*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        const String name = fd.cFileName;
        // Only subfolders other than "." and ".." reach the callback, with the folder name as both
        // name and title; a false answer stops before that folder is counted.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..") continue;
        if (!Callback(Data, name, name, B, A)) break;
        ++count;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return count;
}

bool TFSFileSkinReader::SelectSkin(const String &Name)
{
    // A Name holding a backslash is taken as the whole folder; "Dark" becomes the program path's
    // "Skin\Dark".
    const String folder = Name.find(L'\\') != String::npos ? Name : GetAppFilePath(SkinRoot + L"\\" + Name);
    SkinName = Name;
    const bool exists = DirectoryExists(folder);
    // The folder is set, and the engine reloads, even when it does not exist; only the result
    // reports that.
    SetFolder(folder);
    return exists;
}

IXMLDocumentPtr TFSFileSkinReader::LoadDocument(const String &Name)
{
    if (Name.empty()) return nullptr;
    String path = ResolvePath(Name);
    if (path.empty()) return nullptr;
    // The extension test looks at Name: "Button" becomes "<folder>\Button.xml", while
    // "Button.skin" is used as it is.
    if (ExtractFileExt(Name).empty() && !DocumentExt.empty()) path += L"." + DocumentExt;
    if (!WideFileExists(path)) return nullptr;
    IXMLDocumentPtr doc = CreateXMLDocFromFile(path);
    // A document that parsed with an error code is treated like a missing one.
    if (!doc || doc->GetParseError()->ErrorCode() != 0) return nullptr;
    return doc;
}

TGraphic *TFSFileSkinReader::LoadGraphic(const String &Name, const String &Type, int Kind, const String &Folder)
{
    if (Name.empty()) return nullptr;
    const String path = ResolvePath(Name, Folder);
    if (path.empty() || !WideFileExists(path)) return nullptr;
    const String type = Type.empty() ? ExtractImageType(Name) : Type;
    try {
        // Every kind other than ikBitmap goes through the GDI+ loader whatever the type; for
        // bitmaps the type picks the BMP or PNG loader.
        if (Kind != ikBitmap) return LoadGPGraphicFromFile(path);
        if (type.empty() || SameText(type, L"bmp")) return LoadBitmapFromFile(path);
        return LoadPNGFromFile(path);
    } catch (...) {
        return nullptr;
    }
}

void TFSFileSkinReader::SetFolder(const String &Path)
{
    // Compared with case, so "C:\Skin" after "c:\skin" counts as a change and reloads.
    if (Path == SkinFolder) return;
    SkinFolder = Path;
    // The new folder is already set, so the reload's preloads read from it.
    if (Engine) Engine->Reload();
}

// ---- TFSSkinEngine ----------------------------------------------------------------------------

TFSSkinEngine::TFSSkinEngine(TComponent *AOwner) : TComponent(AOwner), Items(this, false)
{
    // This handler only keeps the last-hit cache from pointing at an item that has left the list.
    Items.OnNotify = TSkinItemNotify(this, &TFSSkinEngine::ItemsNotify);
    FReader = new TFSFileSkinReader(this);
    // Loaded again at every reload that runs the preloads.
    PreloadNames.Add(L"Controls");
}

TFSSkinEngine::~TFSSkinEngine()
{
    // Set first so documents freed below do not extract their items from Items.
    Destroying = true;
    Files.clear();
    FCallbacks.clear();
    Items.Clear();
    PreloadNames.Clear();
    FreeAndNil(FReader);
    SharedImages.Clear();
}

void TFSSkinEngine::BeforeDestruction()
{
    Destroying = true;
    inherited::BeforeDestruction();
}

void TFSSkinEngine::SetReader(TFSSkinReader *AReader)
{
    if (AReader == FReader) return;
    // The old reader is freed even when AReader is nullptr; a new reader is bound to this engine.
    FreeObject(FReader);
    FReader = AReader;
    if (FReader) FReader->Engine = this;
}

void TFSSkinEngine::ItemsNotify(TSkinItemList *, TSkinItem *Item, TSkinItemAction Action)
{
    // Any removal of the cached item clears the cache; additions never do.
    if (Action != siaAdded && Item == LastItem) {
        LastItem = nullptr;
        LastName.clear();
    }
}

void TFSSkinEngine::DocumentItemsNotify(TSkinItemList *, TSkinItem *Item, TSkinItemAction Action)
{
    if (Destroying) return;
    if (Action == siaAdded)
        Items.Add(Item);
    else
        Items.Extract(Item);
}

TSkinItem *TFSSkinEngine::FindCachedItem(const String &Name)
{
    // The cache compares with case while Items.Find ignores it, so "button" after a hit on
    // "Button" searches again.
    if (LastItem && Name == LastName) return LastItem;
    // An empty name looks up "Default", but the empty name is what gets cached.
    TSkinItem *item = Items.Find(Name.empty() ? String(L"Default") : Name);
    if (item) {
        LastName = Name;
        LastItem = item;
    }
    return item;
}

TSkinItem *TFSSkinEngine::FindItem(const String &Name)
{
    if (Name.empty()) return nullptr;
    TSkinItem *item = FindCachedItem(Name);
    // A miss loads the document named like the item and searches once more.
    if (!item && LoadSkinFile(Name)) item = FindCachedItem(Name);
    return item;
}

TSkinItemPart *TFSSkinEngine::GetPart(const String &Name, int Id)
{
    TSkinItem *item = FindItem(Name);
    return item ? item->GetPart(Id) : nullptr;
}

bool TFSSkinEngine::LoadSkinFile(const String &Name)
{
    TOwned<TSkinFile> file(new TSkinFile(this));
    bool loaded = false;
    try {
        // Load adds items to the engine while it reads; when it raises or returns false the TOwned
        // file is freed on return, and its deletion notices take those items out of the engine
        // again.
        loaded = file->Load(Name);
    } catch (...) {
        loaded = false;   // a bad value anywhere discards the whole document
    }
    if (!loaded) return false;
    Files.push_back(std::move(file));
    return true;
}

void TFSSkinEngine::RunCallbacks(int Phase)
{
    // Callbacks run from a copy so they may register or unregister meanwhile: one unregistered
    // earlier in this pass is skipped, one registered now waits for the next pass.
    const std::vector<TSkinChangeEvent> snapshot = FCallbacks;
    for (const TSkinChangeEvent &callback : snapshot) {
        if (std::find(FCallbacks.begin(), FCallbacks.end(), callback) == FCallbacks.end()) continue;
        try {
            callback(this, Phase);
        } catch (...) {
            // A raising callback is reported and the remaining ones still run.
            HandleAppException(this);
        }
    }
}

bool TFSSkinEngine::Reload(intptr_t A, intptr_t B, bool WithPreload, TSkinReloadProc Callback, void *Data)
{
    // The old skin stays alive (controls still point into it) until every callback has run;
    // leaving this scope frees the old documents first, then the old images.
    TSkinShareImageList oldImages;
    // Documents and images are moved aside, not freed, and Items is emptied so lookups in the
    // callbacks see only the new skin.
    oldImages.TakeFrom(SharedImages);
    std::vector<TOwned<TSkinFile>> oldFiles;
    oldFiles.swap(Files);
    Items.Clear();
    LastName.clear();
    LastItem = nullptr;

    if (WithPreload)
        for (int i = 0; i < PreloadNames.Count(); ++i) LoadSkinFile(PreloadNames[i]);
    if (Callback) Callback(Data, this, A, B);
    OnReloaded(this);
    OnReloadedLate(this);
    // Every callback gets phase 0 before any gets phase 1.
    RunCallbacks(0);
    RunCallbacks(1);
    return true;
}

void TFSSkinEngine::SetSkinFolder(const String &Path)
{
    // Only a folder reader has a folder; with any other reader this does nothing.
    if (auto *reader = dynamic_cast<TFSFileSkinReader *>(FReader)) reader->SetFolder(Path);
}

bool TFSSkinEngine::RegisterSkinCallback(const TSkinChangeEvent &Callback)
{
    // Empty callbacks and ones already registered are refused.
    if (!Callback || std::find(FCallbacks.begin(), FCallbacks.end(), Callback) != FCallbacks.end()) return false;
    FCallbacks.push_back(Callback);
    return true;
}

bool TFSSkinEngine::UnregisterSkinCallback(const TSkinChangeEvent &Callback)
{
    auto at = std::find(FCallbacks.begin(), FCallbacks.end(), Callback);
    if (at == FCallbacks.end()) return false;
    FCallbacks.erase(at);
    return true;
}

void TFSSkinEngine::AddSharedImage(const String &Name, TGraphic *Image)
{
    // When the name already has an entry, Image is freed and the existing image stays.
    SharedImages.Add(Name, Image);
}

// Start-up creates the engine unless one exists and installs the language hook; shut-down removes
// the hook, then frees the engine and sets SkinEngine to nullptr.
static TUnitRegistration SkinEngineUnit(
    L"SkinEngine", uoSkinEngine,
    [] {
        if (!SkinEngine) {
            SkinEngine = Create<TFSSkinEngine>(nullptr);
            SkinEngine->SetName(L"SkinEngine");
        }
        // The selected language's id reaches the engine.
        SkinLanguageIdHook = [](int LangID) {
            if (SkinEngine) SkinEngine->LangId = LangID;
        };
    },
    [] {
        SkinLanguageIdHook = nullptr;
        FreeAndNil(SkinEngine);
    });
