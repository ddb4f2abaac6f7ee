/*
 * Embeds the system's browser object in a TWinControl's window, and lays a read-only EDIT over it
 * when the browser cannot show a page. CreateWnd makes a TBrowserSite for the window and asks
 * WebBrowserFactory for the browser. ReleaseBrowser, called from DestroyWnd and the destructor,
 * closes the browser and drops the site. LoadHtml tries WBLoadHtml and otherwise shows the page's
 * plain text through ShowText. FText keeps the last text, so a recreated window shows it again. On
 * WM_SIZE both children are resized to the client area.
 */
#include "WebBrowser.h"
#include <exdisp.h>
#include <ole2.h>

namespace {

// Runs once during static initialization, so TWebBrowser can be looked up by its class name.
const bool kRegistered = [] {
    RegisterClasses({TWebBrowser::StaticClass()});
    return true;
}();

} // namespace

// The container side of an embedded browser: client site, in-place site and a frame that does
// nothing (the browser has no menus or toolbars here).
class TBrowserSite : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
public:
    // One object serves as client site, in-place site and frame. Its count starts at 1, which is
    // the reference the control keeps in FSite.
    explicit TBrowserSite(HWND Window) : FWindow(Window) {}
    virtual ~TBrowserSite() = default;
    HWND FWindow;
    // Set by CreateSystemBrowser so OnPosRectChange can reach the browser; cleared when the
    // browser goes away.
    IOleObject *Object = nullptr;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IOleWindow is answered by the in-place site and IOleInPlaceUIWindow by the frame, so
        // each cast names one base unambiguously.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
            *ppv = static_cast<IOleClientSite *>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceSite) || IsEqualIID(riid, IID_IOleWindow))
            *ppv = static_cast<IOleInPlaceSite *>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceFrame) || IsEqualIID(riid, IID_IOleInPlaceUIWindow))
            *ppv = static_cast<IOleInPlaceFrame *>(this);
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&FRefs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG n = InterlockedDecrement(&FRefs);
        // The object deletes itself when the last reference goes, through the virtual destructor.
        if (n == 0) delete this;
        return n;
    }
    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker **ppmk) override
    {
        if (ppmk) *ppmk = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer **ppContainer) override
    {
        if (ppContainer) *ppContainer = nullptr;
        // No container is offered.
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }
    // IOleWindow (both sites)
    HRESULT STDMETHODCALLTYPE GetWindow(HWND *phwnd) override
    {
        if (!phwnd) return E_POINTER;
        *phwnd = FWindow;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame **ppFrame, IOleInPlaceUIWindow **ppDoc,
                                               LPRECT lprcPosRect, LPRECT lprcClipRect,
                                               LPOLEINPLACEFRAMEINFO lpFrameInfo) override
    {
        if (ppFrame) {
            *ppFrame = static_cast<IOleInPlaceFrame *>(this);
            AddRef();
        }
        if (ppDoc) *ppDoc = nullptr;
        RECT r{};
        // Position and clip rectangles are both the host window's whole client area.
        GetClientRect(FWindow, &r);
        if (lprcPosRect) *lprcPosRect = r;
        if (lprcClipRect) *lprcClipRect = r;
        if (lpFrameInfo) {
            lpFrameInfo->fMDIApp = FALSE;
            // The frame window is the top-level window that holds the control.
            lpFrameInfo->hwndFrame = GetAncestor(FWindow, GA_ROOT);
            lpFrameInfo->haccel = nullptr;
            lpFrameInfo->cAccelEntries = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT lprcPosRect) override
    {
        IOleInPlaceObject *inPlace = nullptr;
        // The browser's requested rectangle is passed back to it unchanged, as both position and
        // clip.
        if (Object && lprcPosRect &&
            SUCCEEDED(Object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void **>(&inPlace)))) {
            inPlace->SetObjectRects(lprcPosRect, lprcPosRect);
            inPlace->Release();
        }
        return S_OK;
    }
    // IOleInPlaceUIWindow / IOleInPlaceFrame
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject *, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE: the frame handles no accelerators.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    LONG FRefs = 1;
};

namespace {

// The system's browser object embedded in Parent and activated in place.
IWebBrowser2 *CreateSystemBrowser(HWND Parent, TBrowserSite *Site)
{
    // The page loads need the apartment and OLE's drag and clipboard set-up.
    static const bool oleReady = SUCCEEDED(OleInitialize(nullptr)) || true;
    (void)oleReady;
    // The OleInitialize above runs only on the first call, as a function-local static, and its
    // result is ignored.
    IOleObject *object = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void **>(&object))))
        return nullptr;
    IWebBrowser2 *browser = nullptr;
    RECT r{};
    GetClientRect(Parent, &r);
    // Set before SetClientSite and DoVerb, so a position change reported during activation already
    // reaches the object.
    Site->Object = object;
    // Order matters: attach the site, activate in place over the parent's client rectangle, then
    // ask for IWebBrowser2. The first failure stops the chain.
    if (FAILED(object->SetClientSite(Site)) ||
        FAILED(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, Site, 0, Parent, &r)) ||
        FAILED(object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void **>(&browser)))) {
        // On any failure, browser is still null; the object is closed, detached from the site and
        // released, and nil is returned.
        object->Close(OLECLOSE_NOSAVE);
        object->SetClientSite(nullptr);
        object->Release();
        Site->Object = nullptr;
        return nullptr;
    }
    // From here, the IWebBrowser2 pointer is the only reference this code keeps.
    object->Release();   // the browser interface keeps the object
    browser->put_Left(0);
    browser->put_Top(0);
    browser->put_Width(r.right);
    browser->put_Height(r.bottom);
    return browser;
}

} // namespace

// The default factory; it can be replaced before a window is made.
TWebBrowserFactory WebBrowserFactory = CreateSystemBrowser;

TWebBrowser::TWebBrowser(TComponent *AOwner) : TWinControl(AOwner)
{
    // Keeps the position and sets a default size of 300 by 150.
    SetBounds(Left(), Top(), 300, 150);
}

TWebBrowser::~TWebBrowser() { ReleaseBrowser(); }

void TWebBrowser::Publish(TClassPublisher &) {}

IWebBrowser2 *TWebBrowser::DefaultInterface()
{
    // Making the window runs CreateWnd, which makes the browser; FBrowser stays nil when the
    // factory failed.
    HandleNeeded();
    return FBrowser;
}

void TWebBrowser::CreateWnd()
{
    TWinControl::CreateWnd();
    // The site needs the window handle, so it is made only after the base window exists.
    FSite = new TBrowserSite(WindowHandle());
    try {
        // An exception from the factory is swallowed, leaving only the text view to show pages.
        FBrowser = WebBrowserFactory ? WebBrowserFactory(WindowHandle(), FSite) : nullptr;
    } catch (...) {
        FBrowser = nullptr;
    }
    // A text set before the window existed, or before it was recreated, is shown again.
    if (!FText.empty()) ShowText(FText);
}

void TWebBrowser::DestroyWnd()
{
    // The browser is released while its host window still exists.
    ReleaseBrowser();
    if (FTextView) {
        // Only the EDIT goes; FText is kept for the next window.
        DestroyWindow(FTextView);
        FTextView = nullptr;
    }
    TWinControl::DestroyWnd();
}

void TWebBrowser::ReleaseBrowser()
{
    if (FBrowser) {
        IOleObject *object = nullptr;
        // Closing and detaching the site makes the browser drop its references to the site before
        // the site's last reference is released below.
        if (SUCCEEDED(FBrowser->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&object)))) {
            object->Close(OLECLOSE_NOSAVE);
            object->SetClientSite(nullptr);
            object->Release();
        }
        FBrowser->Release();
        FBrowser = nullptr;
    }
    if (FSite) {
        FSite->Object = nullptr;
        FSite->Release();
        FSite = nullptr;
    }
}

HRESULT TWebBrowser::LoadHtml(const String &Body)
{
    HandleNeeded();
    // The top-level form bounds the wait: if it is destroyed during the load, the wait ends.
    HWND form = GetAncestor(WindowHandle(), GA_ROOT);
    HRESULT hr = E_FAIL;
    if (FBrowser) {
        // Hides an earlier text view, so a successful load is not covered by it.
        ShowText(String());
        TWBLoadWait wait;
        wait.TimeoutMs = LoadTimeoutMs;
        wait.Window = form;
        hr = WBLoadHtml(FBrowser, Body, wait);
        // When the form is gone, the function returns at once, without touching any window.
        if (hr == E_ABORT || !IsWindow(form)) return E_ABORT;   // the window went away meanwhile
        // Any other failure, WB_E_TIMEOUT included, falls through to the text view.
        if (SUCCEEDED(hr)) return hr;
    }
    // The full page is converted. Its head is skipped, so only the body's text is shown.
    ShowText(HtmlToPlainText(WBPageText(Body)));
    return S_FALSE;
}

void TWebBrowser::ShowText(const String &Text)
{
    // Stored even without a window, so CreateWnd can show it later.
    FText = Text;
    if (!HandleAllocated()) return;
    // An empty text hides the EDIT but keeps it for later use.
    if (Text.empty()) {
        if (FTextView) ShowWindow(FTextView, SW_HIDE);
        return;
    }
    if (!FTextView) {
        RECT r{};
        ::GetClientRect(WindowHandle(), &r);
        // Made once, filling the client area, and hidden until SetWindowPos below shows it.
        FTextView = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                    WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0,
                                    r.right, r.bottom, WindowHandle(), nullptr, GetModuleHandleW(nullptr), nullptr);
        // The EDIT uses the control's font.
        SendMessageW(FTextView, WM_SETFONT, WPARAM(Font()->Handle()), 0);
    }
    SetWindowTextW(FTextView, Text.c_str());
    // HWND_TOP raises it above the browser's window as it is shown.
    SetWindowPos(FTextView, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

bool TWebBrowser::TextShown() const { return FTextView && IsWindowVisible(FTextView); }

String TWebBrowser::ShownText() const
{
    if (!FTextView) return String();
    int n = GetWindowTextLengthW(FTextView);
    String s(size_t(n), L'\0');
    // n + 1 leaves room for the terminator that GetWindowTextW writes.
    if (n) GetWindowTextW(FTextView, s.data(), n + 1);
    return s;
}

void TWebBrowser::LayoutChildren()
{
    if (!HandleAllocated()) return;
    RECT r{};
    ::GetClientRect(WindowHandle(), &r);
    // Both children always fill the client area.
    if (FTextView) MoveWindow(FTextView, 0, 0, r.right, r.bottom, TRUE);
    if (FBrowser) {
        FBrowser->put_Width(r.right);
        FBrowser->put_Height(r.bottom);
    }
}

void TWebBrowser::Dispatch(TMessage &Message)
{
    // The base handles the message first, so on WM_SIZE the client rectangle already has its new
    // size.
    TWinControl::Dispatch(Message);
    if (Message.Msg == WM_SIZE) LayoutChildren();
}
