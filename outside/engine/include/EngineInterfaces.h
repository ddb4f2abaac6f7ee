// Interfaces and records of the conversion engine "qsFolio.dll", shared by the engine and its client.
// Plain Win32/COM; wide strings are BSTRs. Records with BSTR fields returned by the engine ("out")
// belong to the caller, who frees them with FreeFileObjectInfo.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <cstdint>

inline constexpr GUID CLSID_QSFolioEngine = {0x0E2071A3, 0x84F8, 0x4202, {0x97, 0xDE, 0x4E, 0xF8, 0xF1, 0xA4, 0x70, 0x13}};
inline constexpr GUID IID_IEnumCtrl = {0x49865331, 0x96B6, 0x4D82, {0x8F, 0x71, 0x27, 0x75, 0xEA, 0x04, 0x38, 0xE6}};
inline constexpr GUID IID_IDocObject = {0xC7A892D8, 0x9798, 0x4A19, {0xA6, 0x3D, 0xE4, 0x13, 0xEE, 0x1B, 0x3E, 0xB8}};
inline constexpr GUID IID_IOperationCtrl = {0xD1976728, 0x3913, 0x4C77, {0xA3, 0xC2, 0xE1, 0x6D, 0x5A, 0x75, 0x79, 0x42}};
inline constexpr GUID IID_IOperationNotify = {0x6C995273, 0x58D2, 0x48DF, {0x9D, 0xD3, 0xDE, 0x0D, 0xFA, 0x17, 0x5A, 0x4C}};

// Describes a plug-in (GetPluginInfo) or a finished output (Finish).
struct TFileObjectInfo {
    BSTR PluginName;
    BSTR FileType;       // extension with its dot, such as ".pdf"
    BSTR PluginVersion;  // version name such as "rtf1.7"
    int32_t Reserved1;   // plug-in key
    int32_t Reserved2;   // 1 input, 2 output
};

// GetInfo 101: EncryptState out 4 when the file needs a password to open, else 0.
struct TEncrypteInfo {
    BSTR FileName;
    int32_t EncryptState;
};

// GetInfo 103: PageCount out the page count, or -1 when these passwords do not open the file.
struct TPasswdInfo {
    BSTR FileName;
    BSTR OwnerPassword;
    BSTR UserPassword;
    int32_t PageCount;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(TFileObjectInfo) == 20, "TFileObjectInfo layout");
static_assert(sizeof(TEncrypteInfo) == 8, "TEncrypteInfo layout");
static_assert(sizeof(TPasswdInfo) == 16, "TPasswdInfo layout");
#endif

inline constexpr int32_t kInfoEncrypt = 101;
inline constexpr int32_t kInfoPassword = 103;
inline constexpr int32_t kOpenRead = 1;
inline constexpr int32_t kOpenWrite = 2;

// Notify event types and the state codes of type 3 (in Data[1]).
inline constexpr int32_t kEventError = 1;       // Data[1] error code
inline constexpr int32_t kEventEntryError = 2;  // Data[0] entry, Data[1] error code
inline constexpr int32_t kEventState = 3;
inline constexpr int32_t kEventProgress = 4;    // Data[0] percent of the current page
inline constexpr int32_t kStatePageDone = 0x240;
inline constexpr int32_t kStateStopped = 0x250;
inline constexpr int32_t kStateDocNotReady = 0x310;
inline constexpr int32_t kErrorRead = 864;
inline constexpr int32_t kErrorWrite = 896;

// Open (mode 1) results below -1.
inline constexpr int32_t kOpenNotFound = -2;     // missing or unreadable file
inline constexpr int32_t kOpenDamaged = -3;      // not a PDF, or damaged beyond repair
inline constexpr int32_t kOpenUnsupported = -4;  // unknown security handler or filter
inline constexpr int32_t kOpenNoPages = -5;      // readable but without a page

struct IDocObject;
struct IOperationCtrl;
struct IOperationNotify;

struct IEnumCtrl : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE EnumPlugins(BSTR Folder, int32_t *Count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPluginEnum(IEnumVARIANT **Enum) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPluginInfo(int32_t Key, TFileObjectInfo *Info) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDocObject(int32_t Key, IDocObject **Doc) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateOperationCtrl(IDocObject *InDoc, IDocObject *OutDoc, IOperationCtrl **Ctrl) = 0;
};

struct IDocObject : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Finish(TFileObjectInfo *Info) = 0;
    virtual HRESULT STDMETHODCALLTYPE Open(BSTR Path, int32_t Mode, int32_t *Pages) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInfo(int32_t Id, void *Rec) = 0;
};

struct IOperationCtrl : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Advise(IOperationNotify *Sink, int32_t *Cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(int32_t Cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertPages(int32_t FromPage, int32_t ToPage) = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved2() = 0;
};

// Data points to two 32-bit values; the result is always 0.
struct IOperationNotify : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Notify(int32_t EventType, int32_t *Data) = 0;
};

inline void FreeFileObjectInfo(TFileObjectInfo &info)
{
    SysFreeString(info.PluginName);
    SysFreeString(info.FileType);
    SysFreeString(info.PluginVersion);
    info.PluginName = info.FileType = info.PluginVersion = nullptr;
}

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IEnumCtrl, 0x49865331, 0x96B6, 0x4D82, 0x8F, 0x71, 0x27, 0x75, 0xEA, 0x04, 0x38, 0xE6)
__CRT_UUID_DECL(IDocObject, 0xC7A892D8, 0x9798, 0x4A19, 0xA6, 0x3D, 0xE4, 0x13, 0xEE, 0x1B, 0x3E, 0xB8)
__CRT_UUID_DECL(IOperationCtrl, 0xD1976728, 0x3913, 0x4C77, 0xA3, 0xC2, 0xE1, 0x6D, 0x5A, 0x75, 0x79, 0x42)
__CRT_UUID_DECL(IOperationNotify, 0x6C995273, 0x58D2, 0x48DF, 0x9D, 0xD3, 0xDE, 0x0D, 0xFA, 0x17, 0x5A, 0x4C)
#endif
