// The skin engine: items by name from the documents of the current skin folder, shared images,
// reloads that keep the old skin alive until every registered form was told, and the folder
// reader.
//
//   SkinEngine->SetSkinFolder(ProgramFolder + L"Skin\\Default\\");   // reloads, preloads "Controls"
//   TSkinItemPart *part = SkinEngine->GetPart(L"Button", 0);          // loads "Button.xml" on a miss
#pragma once
#include "SkinItems.h"
#include "StringList.h"
#include <vector>

class TFSSkinEngine;
class TSkinItemList;

// A skin-change callback: Phase 0 for registrants that must adjust before any control does, then
// phase 1 (skinned forms broadcast CM_SKINCHANGED). The registrant is the method's object.
using TSkinChangeEvent = TMethod<void(TFSSkinEngine *Engine, int Phase)>;
// Reload's own callback, run after the preloads.
using TSkinReloadProc = void (*)(void *Data, TFSSkinEngine *Engine, intptr_t A, intptr_t B);
// EnumSkins: one call per skin folder; false stops.
using TSkinEnumProc = bool (*)(void *Data, const String &Name, const String &Title, intptr_t B, intptr_t A);

enum TSkinItemAction { siaAdded = 0, siaExtracted = 1, siaDeleted = 2 };
using TSkinItemNotify = TMethod<void(TSkinItemList *List, TSkinItem *Item, TSkinItemAction Action)>;

// Items by name. An owning list (a document's) keeps document order and frees deleted items; the
// engine's list does not own its items and is sorted by name without case.
class TSkinItemList : public TObject {
    VCL_CLASS(TSkinItemList, TObject)
public:
    TSkinItemList(TFSSkinEngine *AEngine = nullptr, bool AOwnsItems = false);
    ~TSkinItemList() override;
    int Count() const { return (int)FItems.size(); }
    TSkinItem *Items(int Index) const { return FItems[(size_t)Index]; }
    void Add(TSkinItem *Item);
    // The item of that name (without case), or nullptr.
    TSkinItem *Find(const String &Name) const;
    // Takes the item out (action 1) without freeing it; false when it is not in the list.
    bool Extract(TSkinItem *Item);
    // Deletes every item (action 2; an owning list frees them).
    void Clear();

    TFSSkinEngine *Engine;
    bool OwnsItems;
    TSkinItemNotify OnNotify;

private:
    void Delete(size_t Index);
    std::vector<TSkinItem *> FItems;
};

// One loaded document.
class TSkinFile : public TPersistent {
    VCL_CLASS(TSkinFile, TPersistent)
public:
    explicit TSkinFile(TFSSkinEngine *AEngine = nullptr);
    ~TSkinFile() override;
    // Reads the document Name through the engine's reader: false when there is none or it holds
    // no Item element. Items whose names the engine already knows are skipped. A malformed colour
    // raises (the caller discards the document).
    bool Load(const String &Name);

    TFSSkinEngine *Engine;
    TSkinItemList Items;
    String Folder;     // path part of FileName, without a trailing backslash
    String FileName;
    TSkinImageRef Graphic;
};

// An image of the shared list: owned by its entry.
class TSkinImage : public TObject {
    VCL_CLASS(TSkinImage, TObject)
public:
    TSkinImage(const String &AName = String(), TGraphic *AImage = nullptr) : Name(AName), Image(AImage) {}
    String Name;
    TOwned<TGraphic> Image;
};

// Images by file name (without case); the first entry of a name wins.
class TSkinShareImageList : public TObject {
    VCL_CLASS(TSkinShareImageList, TObject)
public:
    ~TSkinShareImageList() override;
    int Count() const { return (int)FItems.size(); }
    TSkinImage *Find(const String &Name) const;
    // Owns Image from now on; a name already present keeps its image and Image is freed.
    TSkinImage *Add(const String &Name, TGraphic *Image);
    // Deletes and frees the entry.
    void Remove(const String &Name);
    // Takes over every entry of Other, which is left empty (no image is copied).
    void TakeFrom(TSkinShareImageList &Other);
    // Frees every entry with its image.
    void Clear();

private:
    size_t LowerBound(const String &Name) const;
    std::vector<TSkinImage *> FItems;   // owned, sorted
};

// Where documents and images come from.
class TFSSkinReader : public TObject {
    VCL_CLASS(TFSSkinReader, TObject)
public:
    explicit TFSSkinReader(TFSSkinEngine *AEngine = nullptr) : Engine(AEngine) {}
    virtual int EnumSkins(intptr_t A, intptr_t B, TSkinEnumProc Callback, void *Data) = 0;
    virtual bool SelectSkin(const String &Name) = 0;
    // The document of that name, or nullptr; the caller keeps the reference.
    virtual IXMLDocumentPtr LoadDocument(const String &Name) = 0;
    // A fresh image the caller owns (Kind as for TSkinImageRef::GetImage), or nullptr.
    virtual TGraphic *LoadGraphic(const String &Name, const String &Type, int Kind, const String &Folder) = 0;

    TFSSkinEngine *Engine;
};

// Documents and images below one skin folder. Relative names resolve only against the skin
// folder (never the current folder): without a folder they load nothing. Absolute paths load.
class TFSFileSkinReader : public TFSSkinReader {
    VCL_CLASS(TFSFileSkinReader, TFSSkinReader)
public:
    explicit TFSFileSkinReader(TFSSkinEngine *AEngine = nullptr) : TFSSkinReader(AEngine) {}
    // Every folder below the program's "Skin" folder; the count of true answers.
    int EnumSkins(intptr_t A, intptr_t B, TSkinEnumProc Callback, void *Data) override;
    // The program's "Skin\<Name>" folder (or Name itself when it holds a "\") becomes the skin
    // folder; true when it exists.
    bool SelectSkin(const String &Name) override;
    // Name plus ".xml" when it has no extension, below the skin folder; nullptr when the file is
    // missing or malformed.
    IXMLDocumentPtr LoadDocument(const String &Name) override;
    // Kind ikBitmap: a 24-bit bitmap for "bmp" (or no type), else through the PNG loader (which
    // may give a multi-frame picture); other kinds: a GDI+ picture. nullptr on any failure.
    TGraphic *LoadGraphic(const String &Name, const String &Type, int Kind, const String &Folder) override;
    // A different text (compared with case) becomes the folder and the engine reloads.
    void SetFolder(const String &Path);

    // Path of a relative name below the skin folder, or an absolute name itself; empty when a
    // relative name has no skin folder to resolve against.
    String ResolvePath(const String &Name, const String &Folder = String()) const;

    String SkinRoot = L"Skin";
    String SkinName;
    String SkinFolder;
    String DocumentExt = L"xml";
};

class TFSSkinEngine : public TComponent {
    VCL_CLASS(TFSSkinEngine, TComponent)
public:
    explicit TFSSkinEngine(TComponent *AOwner = nullptr);
    ~TFSSkinEngine() override;
    void BeforeDestruction() override;

    // nullptr for an empty name; loads the document of that name on a miss (every time for a
    // name no document defines).
    TSkinItem *FindItem(const String &Name);
    // Loaded items only; the last hit is cached (compared with case); "" asks for "Default".
    TSkinItem *FindCachedItem(const String &Name);
    TSkinItemPart *GetPart(const String &Name, int Id);
    // Reads a document into the skin; false (and nothing kept) when it is missing, empty or bad.
    bool LoadSkinFile(const String &Name);
    // Drops the current skin, loads the preloads, then runs the callbacks: phase 0 for all, then
    // phase 1 for all, in registration order. The old documents and images stay valid until
    // every callback has run. A callback that raises goes to the application's exception handler
    // and the others still run.
    bool Reload(intptr_t A, intptr_t B, bool WithPreload, TSkinReloadProc Callback, void *Data);
    bool Reload() { return Reload(0, 0, true, nullptr, nullptr); }
    // The reader's skin folder (reloads when the text differs, compared with case).
    void SetSkinFolder(const String &Path);
    // True when the list changed; no duplicates.
    bool RegisterSkinCallback(const TSkinChangeEvent &Callback);
    bool UnregisterSkinCallback(const TSkinChangeEvent &Callback);
    int CallbackCount() const { return (int)FCallbacks.size(); }
    // The shared list owns Image from now on.
    void AddSharedImage(const String &Name, TGraphic *Image);

    TFSSkinReader *Reader() const { return FReader; }
    // Takes ownership; the engine's reader is replaced (tests use counting readers).
    void SetReader(TFSSkinReader *AReader);

    std::vector<TOwned<TSkinFile>> Files;   // loaded documents in load order
    TSkinShareImageList SharedImages;
    TSkinItemList Items;                     // every loaded item, sorted by name without case
    String LastName;
    TSkinItem *LastItem = nullptr;
    int LangId = 0;
    TNotifyEvent OnReloaded;
    TNotifyEvent OnReloadedLate;
    TStringList PreloadNames;                // document names loaded at every reload
    bool Destroying = false;

private:
    friend class TSkinFile;
    void ItemsNotify(TSkinItemList *List, TSkinItem *Item, TSkinItemAction Action);
    void DocumentItemsNotify(TSkinItemList *List, TSkinItem *Item, TSkinItemAction Action);
    void RunCallbacks(int Phase);

    TFSSkinReader *FReader = nullptr;
    std::vector<TSkinChangeEvent> FCallbacks;
};

// The engine of both programs: made at unit start-up, freed at shut-down.
extern TFSSkinEngine *SkinEngine;
