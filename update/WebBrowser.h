// A web-browser control for the update window's news: the system's browser object embedded in a
// child window, and a read-only text view of the same page where no browser renders (Wine without
// a browser engine, a browser that never becomes ready).
#pragma once
#include "Controls.h"
#include "WBHelper.h"
#include <functional>

class TBrowserSite;

// Makes the browser object for a control's window (embedding it there); nil when there is none.
// The default creates the system's WebBrowser; tests give a fake one.
using TWebBrowserFactory = std::function<IWebBrowser2 *(HWND Parent, TBrowserSite *Site)>;
extern TWebBrowserFactory WebBrowserFactory;

class TWebBrowser : public TWinControl {
    VCL_CLASS(TWebBrowser, TWinControl)
public:
    explicit TWebBrowser(TComponent *AOwner = nullptr);
    ~TWebBrowser() override;
    static void Publish(TClassPublisher &p);

    // The embedded browser (made with the window); nil when none could be made.
    IWebBrowser2 *DefaultInterface();
    // The page with Body through WBLoadHtml, bounded by the form's life and LoadTimeoutMs; when the
    // browser cannot show it the text view shows the page as plain text. Returns WBLoadHtml's
    // result, or S_FALSE when the text view shows it.
    HRESULT LoadHtml(const String &Body);
    // The text view, shown over the browser (empty Text hides it).
    void ShowText(const String &Text);
    bool TextShown() const;
    String ShownText() const;

    DWORD LoadTimeoutMs = 3000;

protected:
    void CreateWnd() override;
    void DestroyWnd() override;
    void Dispatch(TMessage &Message) override;

private:
    void ReleaseBrowser();
    void LayoutChildren();

    IWebBrowser2 *FBrowser = nullptr;
    TBrowserSite *FSite = nullptr;
    HWND FTextView = nullptr;
    String FText;
};
