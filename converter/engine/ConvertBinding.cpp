// The driver's engine binding: loading the library, the root object, the plug-in search, releasing,
// and the file check used when entries are added.
#include "ConvertClass.h"
#include "Bstr.h"
#include "UnitInit.h"
#include <oleauto.h>

TGetClassObjectProc EngineGetClassObjectProc = nullptr;
String TConvert::EngineFolder;

// Turns a failed HRESULT into EOleSysError carrying the status as eight hex digits, so E_FAIL
// reads 80004005. Success codes, S_FALSE included, pass without a throw.
void OleCheck(HRESULT hr)
{
    if (FAILED(hr)) throw EOleSysError(Format(L"Engine call failed with status %s", {IntToHex((uint32_t)hr, 8)}));
}

// Registers the copy in ProgramFolder even when EngineFolder points elsewhere. It runs as the
// start-up step named by the unit registration below.
void RegisterEngineServer() { RegisterComServer(ProgramFolder + L"qsFolio.dll"); }

// The last step of the conversion core's start-up.
static TUnitRegistration EngineRegistrationUnit(L"ConvertClass", uoEngineRegistration, RegisterEngineServer, nullptr);

namespace {

String EngineDir()
{
    return TConvert::EngineFolder.empty() ? ProgramFolder : IncludeTrailingPathDelimiter(TConvert::EngineFolder);
}

// A null BSTR gives an empty String. The length comes from SysStringLen, so the text is not cut at
// an embedded null.
String FromBstr(BSTR b) { return b ? String(b, SysStringLen(b)) : String(); }

// Record filled by the engine; its strings are freed with it.
struct TPluginInfo {
    TFileObjectInfo Info{};
    ~TPluginInfo() { FreeFileObjectInfo(Info); }
};

}  // namespace

// Fills FRoot or leaves it empty. A missing library or export is only logged, and BindEngine then
// reports the empty root. A failed factory or instance call throws through OleCheck.
void TConvert::LoadEngine()
{
    TGetClassObjectProc getClassObject = EngineGetClassObjectProc;
    if (!getClassObject) {
        String path = EngineDir() + L"qsFolio.dll";
        // By full path; its own folder is searched for what it needs. Never unloaded.
        HMODULE lib = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!lib) {
            WriteLog(L"LoadLibrary qsFolio.dll Faild.");
            return;
        }
        getClassObject = reinterpret_cast<TGetClassObjectProc>(reinterpret_cast<void *>(GetProcAddress(lib, "DllGetClassObject")));
        if (!getClassObject) {
            WriteLog(L"GetProcAddress DllGetClassObject Faild.");
            return;
        }
    }
    TComRef<IClassFactory> factory;
    OleCheck(getClassObject(CLSID_QSFolioEngine, IID_IClassFactory, reinterpret_cast<void **>(factory.Out())));
    if (!factory) return;
    TComRef<IUnknown> unk;
    OleCheck(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(unk.Out())));
    if (!unk) return;
    // The engine hands out its root's IEnumCtrl for IUnknown; ask for it properly when it answers.
    IEnumCtrl *root = nullptr;
    if (SUCCEEDED(unk->QueryInterface(IID_IEnumCtrl, reinterpret_cast<void **>(&root))) && root) {
        FRoot = TComRef<IEnumCtrl>::Attach(root);
    } else {
        // Attach takes over a reference, so one is added here for FRoot while unk still releases
        // its own at the end of the scope.
        unk->AddRef();
        FRoot = TComRef<IEnumCtrl>::Attach(static_cast<IEnumCtrl *>(static_cast<IUnknown *>(unk.Get())));
    }
}

// Enumerates the plugins folder and walks the engine's list. It stops once both an input plugin
// (type and version equal to the project's input, ignoring case) and an output plugin are found,
// or when the count runs out. Returns true only when both document objects exist.
bool TConvert::FindPlugins()
{
    String inExt = FProject->GetInExtName(), inVer = FProject->GetInVersionName();
    String outExt = FProject->GetOutExtName(), outVer = FProject->GetOutVersionName();
    WriteLog(Format(L"Input Format(%s,%s), Output Format(%s,%s)", {inExt, inVer, outExt, outVer}));

    int32_t count = 0;
    OleCheck(FRoot->EnumPlugins(TBstr(EngineDir() + L"plugins\\"), &count));
    WriteLog(L"EnumCtrl count:" + IntToStr(count));

    TComRef<IEnumVARIANT> items;
    OleCheck(FRoot->GetPluginEnum(items.Out()));
    FInKey = 0;
    FOutKey = 0;
    while (count > 0 && (FInKey == 0 || FOutKey == 0) && items) {
        --count;
        VARIANT item;
        VariantInit(&item);
        ULONG fetched = 0;
        items->Next(1, &item, &fetched);
        int32_t key = 0;
        // A failed fetch, or an item that will not convert to a 32-bit integer, leaves key at 0.
        if (fetched == 1 && SUCCEEDED(VariantChangeType(&item, &item, 0, VT_I4))) key = item.lVal;
        VariantClear(&item);

        TPluginInfo info;
        OleCheck(FRoot->GetPluginInfo(key, &info.Info));
        String fileType = FromBstr(info.Info.FileType), version = FromBstr(info.Info.PluginVersion);
        WriteLog(Format(L"FileType:%s Vertion:%s", {fileType, version}));

        if (FInKey == 0 && SameText(fileType, inExt)) {
            // The input type in another version: not taken as output either.
            if (!SameText(version, inVer)) continue;
            FInKey = key;
            OleCheck(FRoot->CreateDocObject(key, FInDoc.Out()));
            // Two objects are made from the same plugin: FInDoc serves the conversion and FChecker
            // serves CheckFile, so file checks run on an object of their own.
            OleCheck(FRoot->CreateDocObject(key, FChecker.Out()));
        }
        if (FOutKey == 0 && SameText(fileType, outExt) && SameText(version, outVer)) {
            FOutKey = key;
            OleCheck(FRoot->CreateDocObject(key, FOutDoc.Out()));
            WriteLog(L"Output Format Information: " + version + L"  " + outExt);
        }
    }
    WriteLog(Format(L"InKey:%d OutKey:%d", {FInKey, FOutKey}));
    return FInDoc && FOutDoc;
}

// Every exception is caught and logged here, so a failed binding never leaves the constructor or
// Start as an exception. EngineReady tells whether the binding worked.
void TConvert::BindEngine()
{
    std::lock_guard<TDriverLock> lock(FLock);
    try {
        LoadEngine();
        if (!FRoot) throw EOleError(L"No root object");
        if (FindPlugins()) {
            WriteLog(L"FInDocObj and FOutDocObj Create Success.");
        } else {
            if (!FInDoc) WriteLog(L"FInDocObj Create Faild");
            if (!FOutDoc) WriteLog(L"FOutDocObj Create Faild");
        }
    } catch (...) {
        WriteLog(L"CoEnumCtrl.Create Faild!");
    }
}

void TConvert::ReleaseEngine()
{
    // The references leave the driver under the lock, but are released outside it: releasing a
    // controller may wait for the engine's thread, which may be waiting for this lock.
    TComRef<IOperationCtrl> ctrl;
    TComRef<IDocObject> checker, outDoc, inDoc;
    TComRef<IEnumCtrl> root;
    int32_t cookie = 0;
    bool connected;
    {
        std::lock_guard<TDriverLock> lock(FLock);
        // The old sink is unadvised only when it was connected. Bumping the generation makes its
        // late events ignored either way.
        connected = FSinkConnected && FCtrl;
        if (FCtrl) WriteLog(L"Disconnect Notify");
        cookie = FCookie;
        FSinkConnected = false;
        ++FSinkGeneration;
        ctrl = std::move(FCtrl);
        checker = std::move(FChecker);
        outDoc = std::move(FOutDoc);
        inDoc = std::move(FInDoc);
        root = std::move(FRoot);
        FInKey = FOutKey = 0;
    }
    if (connected) ctrl->Unadvise(cookie);
    ctrl.Reset();
    checker.Reset();
    outDoc.Reset();
    inDoc.Reset();
    root.Reset();
}

void TConvert::RebindEngine()
{
    ReleaseEngine();
    BindEngine();
}

bool TConvert::EngineReady() const
{
    std::lock_guard<TDriverLock> lock(FLock);
    return FRoot && FInDoc && FOutDoc;
}

// Asks the engine about the entry's source file. An EncryptState of 4 sets the user-password flag,
// and such an entry gets a page count of -1 until GetPasswordInfo stores one.
void TConvert::GetEncryptInfo(IConvertEntry *Entry, IDocObject *Doc)
{
    TBstr name(Entry->GetSource());
    TEncrypteInfo info{name, 0};
    OleCheck(Doc->GetInfo(kInfoEncrypt, &info));
    Entry->SetUserPass(info.EncryptState == 4);
    if (Entry->GetUserPass()) Entry->SetTotalPage(-1);
}

void TConvert::GetPasswordInfo(IConvertEntry *Entry, IDocObject *Doc)
{
    TBstr name(Entry->GetSource()), owner(Entry->GetOwerPasswd()), user(Entry->GetUserPassword());
    TPasswdInfo info{name, owner, user, -1};
    OleCheck(Doc->GetInfo(kInfoPassword, &info));
    Entry->SetTotalPage(info.PageCount);
    // The password right is refused only when a user password is needed and no page count came
    // back.
    Entry->SetPasswdRight(!(Entry->GetUserPass() && Entry->GetTotalPage() == -1));
}

// FChecker is copied under the lock and used outside it. The copy holds its own reference, so a
// ReleaseEngine on another thread does not free the object during the check.
bool TConvert::CheckFile(IConvertEntry *Entry)
{
    TComRef<IDocObject> checker;
    {
        std::lock_guard<TDriverLock> lock(FLock);
        checker = FChecker;
    }
    if (!checker || !Entry) return true;
    if (!Entry->GetUserPass()) GetEncryptInfo(Entry, checker.Get());
    GetPasswordInfo(Entry, checker.Get());
    // Example: with no user password and a page count of -1 the result is false. With a user
    // password it is true, whatever the count.
    return !(!Entry->GetUserPass() && Entry->GetTotalPage() == -1);
}
