// A web-browser control that never renders, as Wine without a browser engine: it records the
// navigation, reports a ready state the test chooses and can hand out a document that records what
// is loaded into it.
#pragma once
#include <windows.h>
#include <exdisp.h>
#include <ocidl.h>
#include <functional>
#include <string>

// IDispatch of an interface, answering nothing: the fakes are called through their own methods.
template <class I>
class TNoDispatch : public I {
public:
    // Every IDispatch entry returns E_NOTIMPL, so a caller that tries late binding by name or type
    // info fails instead of reaching a fake member.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return E_NOTIMPL;
    }
};

// A document that keeps the bytes loaded into it through IPersistStreamInit (when it offers it).
class TFakeDocument : public TNoDispatch<IDispatch>, public IPersistStreamInit {
public:
    // persist decides whether QueryInterface hands out IPersistStreamInit and IPersist. With false
    // the test models a document that cannot be loaded from a stream.
    explicit TFakeDocument(bool persist) : FPersist(persist) {}
    // Holds the bytes of the most recent Load only, because Load clears it first.
    std::string Loaded;
    // Counts the Load calls, so a test can tell one load from none or from repeated loads.
    int Loads = 0;

    // IUnknown and IDispatch both resolve to the IDispatch base, so identity comparisons see one
    // pointer. A null ppv gives E_POINTER; an unknown IID leaves *ppv null and returns
    // E_NOINTERFACE without a reference.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch))
            *ppv = static_cast<IDispatch *>(this);
        else if (FPersist && (IsEqualIID(riid, IID_IPersistStreamInit) || IsEqualIID(riid, IID_IPersist)))
            *ppv = static_cast<IPersistStreamInit *>(this);
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // The count only moves up and down and never frees the object. After balanced AddRef/Release
    // pairs a test can expect FRefs back at 1.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
    ULONG STDMETHODCALLTYPE Release() override { return --FRefs; }   // lives on the test's stack
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *) override { return E_NOTIMPL; }
    // S_FALSE tells a caller that nothing needs saving.
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    // Reads in 256-byte chunks until Read fails or delivers zero bytes. For example, a 600-byte
    // stream gives 256, 256 and 88, and the fourth read returns 0 and ends the loop. The result is
    // S_OK whatever the stream did.
    HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) override
    {
        ++Loads;
        Loaded.clear();
        char buf[256];
        ULONG n = 0;
        while (SUCCEEDED(stream->Read(buf, sizeof buf, &n)) && n > 0) Loaded.append(buf, n);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(LPSTREAM, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER *) override { return E_NOTIMPL; }
    // Succeeds without doing anything, so a caller that initialises the document before loading it
    // can go on to Load.
    HRESULT STDMETHODCALLTYPE InitNew() override { return S_OK; }
    // Starts at 1 for the test's own reference. It is public so the test can check the balance.
    ULONG FRefs = 1;

private:
    // Fixed at construction; only QueryInterface reads it.
    bool FPersist;
};

// The browser fake implements only Navigate, get_ReadyState and get_Document. Every other
// IWebBrowser2 member returns E_NOTIMPL.
class TFakeBrowser : public TNoDispatch<IWebBrowser2> {
public:
    // Defaults to loading, so code that waits for READYSTATE_COMPLETE keeps waiting unless the
    // test changes State or sets StateAt.
    READYSTATE State = READYSTATE_LOADING;
    // The ready state at the given poll (1-based); overrides State when set.
    std::function<READYSTATE(int Poll)> StateAt;
    // Null means no document: get_Document then hands out null with S_FALSE.
    TFakeDocument *Document = nullptr;
    // The URL of the last Navigate call. A null BSTR is stored as an empty string.
    std::wstring NavigatedTo;
    // Incremented before StateAt is called, so the first poll passes 1.
    int Polls = 0;
    // Starts at 1 for the stack-owned instance and is never used to free it.
    ULONG Refs = 1;

    // Each of the five browser and dispatch IIDs maps to the same IWebBrowser2 pointer and takes
    // one reference. Any other IID leaves *ppv null.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IWebBrowser) ||
            IsEqualIID(riid, IID_IWebBrowserApp) || IsEqualIID(riid, IID_IWebBrowser2)) {
            *ppv = static_cast<IWebBrowser2 *>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --Refs; }   // lives on the test's stack

    // Only the URL is kept; flags, target, post data and headers are ignored. Navigating does not
    // change State, so the ready state the test chose holds from the first poll.
    HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT *, VARIANT *, VARIANT *, VARIANT *) override
    {
        NavigatedTo = URL ? URL : L"";
        return S_OK;
    }
    // With StateAt set to, for example, a function that returns loading below 3 and complete
    // otherwise, polls 1 and 2 report loading and poll 3 reports complete. Polls then tells how
    // many times the caller waited.
    HRESULT STDMETHODCALLTYPE get_ReadyState(READYSTATE *state) override
    {
        ++Polls;
        *state = StateAt ? StateAt(Polls) : State;
        return S_OK;
    }
    // The document gets a reference for the caller. A caller that releases what it received brings
    // FRefs back to 1.
    HRESULT STDMETHODCALLTYPE get_Document(IDispatch **doc) override
    {
        *doc = Document;
        if (Document) Document->AddRef();
        return Document ? S_OK : S_FALSE;
    }

    // Nothing else is used.
    HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoHome() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoSearch() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Refresh() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Refresh2(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Application(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Parent(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Container(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TopLevelContainer(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Type(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Left(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Left(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Top(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Top(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Width(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Width(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Height(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Height(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LocationName(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Busy(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Quit() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ClientToWindow(int*, int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PutProperty(BSTR, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProperty(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
    // No window handle is available, so code under test that needs the browser's HWND gets
    // E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE get_HWND(SHANDLE_PTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FullName(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Path(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusBar(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_StatusBar(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusText(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_StatusText(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ToolBar(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ToolBar(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_MenuBar(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_MenuBar(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FullScreen(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_FullScreen(VARIANT_BOOL) override { return E_NOTIMPL; }
    // Navigate2 is not implemented, so only a Navigate call with a BSTR URL is recorded in
    // NavigatedTo.
    HRESULT STDMETHODCALLTYPE Navigate2(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryStatusWB(OLECMDID, OLECMDF*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExecWB(OLECMDID, OLECMDEXECOPT, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowBrowserBar(VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Offline(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Offline(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Silent(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Silent(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RegisterAsBrowser(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_RegisterAsBrowser(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RegisterAsDropTarget(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_RegisterAsDropTarget(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TheaterMode(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_TheaterMode(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AddressBar(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AddressBar(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Resizable(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Resizable(VARIANT_BOOL) override { return E_NOTIMPL; }
};
