// Loading HTML text into a web-browser control, with a bounded wait, and the same HTML as plain text
// for a read-only view where no browser engine renders (Wine without one).
#pragma once
#include "Streams.h"
#include <exdisp.h>

// The page the HTML body goes into: UTF-16, beginning with U+FEFF, which becomes the stream's
// byte-order mark.
extern const wchar_t WBPageTemplate[];
// The template formatted with Body.
String WBPageText(const String &Body);

// The limits of WBResetAndLoad's wait for the blank page.
struct TWBLoadWait {
    DWORD TimeoutMs = 3000;
    HWND Window = nullptr;   // the wait also ends when this window no longer exists
};
// The browser did not reach "complete" in time: show the text view instead.
inline constexpr HRESULT WB_E_TIMEOUT = static_cast<HRESULT>(0x800705B4);   // ERROR_TIMEOUT
// E_ABORT: the window went away during the wait.

// WBPageText(Body) through WBLoadStream.
HRESULT WBLoadHtml(IWebBrowser2 *Browser, const String &Body, const TWBLoadWait &Wait = {});
// The text's UTF-16 code units as a read-only stream over the text itself, then WBResetAndLoad.
HRESULT WBLoadStream(IWebBrowser2 *Browser, const String &Text, const TWBLoadWait &Wait = {});
// Navigates to "about:blank", pumps the application's messages until the browser's ready state is
// complete, then WBLoadMemoryStream. WB_E_TIMEOUT or E_ABORT when the wait ends otherwise.
HRESULT WBResetAndLoad(IWebBrowser2 *Browser, TStream *Stream, const TWBLoadWait &Wait = {});
// The stream through a COM stream adapter into WBLoadDocumentStream; E_FAIL without a document.
HRESULT WBLoadMemoryStream(IWebBrowser2 *Browser, TStream *Stream);
// The document's IPersistStreamInit::Load result; E_FAIL without a document or that interface.
HRESULT WBLoadDocumentStream(IWebBrowser2 *Browser, IStream *Stream);

// What a reader sees of an HTML page, as CR LF separated lines: tags dropped, a line break for <br>
// and around blocks, "- " before list items, entities decoded, head, script and style skipped,
// runs of white space as one blank.
String HtmlToPlainText(const String &Html);
