/*
 * Loads HTML into a web-browser control and also renders the same HTML as plain text. WBLoadHtml
 * wraps a body in WBPageTemplate, and WBLoadStream puts the text's bytes in a memory stream.
 * WBResetAndLoad navigates to about:blank and pumps messages until the ready state is complete.
 * WBLoadMemoryStream then wraps the stream for COM, and WBLoadDocumentStream hands it to the
 * document's IPersistStreamInit. HtmlToPlainText scans the HTML once, skipping comments and the
 * head, script, style and title elements, and feeds a TPlainTextWriter that collects lines and
 * folds white space.
 */
#include "WBHelper.h"
#include "AppCore.h"
#include "FSClasses.h"
#include <ocidl.h>
#include <cwctype>

const wchar_t WBPageTemplate[] =
    L"\xFEFF<html>\r\n<head>\r\n<meta content=\"text/html; charset=unicode\" http-equiv=\"content-type\" />\r\n"
    L"<title></title>\r\n</head>\r\n<body style=\"font-size:9pt\">\r\n%s</body>\r\n</html>\r\n";

namespace {

// A COM reference released at scope end.
template <class I>
class TComRef {
public:
    TComRef() = default;
    // Takes over one reference without AddRef; the destructor gives it back.
    explicit TComRef(I *p) : FPtr(p) {}
    ~TComRef()
    {
        if (FPtr) FPtr->Release();
    }
    TComRef(const TComRef &) = delete;
    TComRef &operator=(const TComRef &) = delete;
    I *get() const { return FPtr; }
    // The out-parameter slot for calls such as get_Document; a pointer already held there would
    // not be released, so it is used only on an empty reference.
    I **put() { return &FPtr; }
    I *operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }

private:
    I *FPtr = nullptr;
};

// A BSTR freed at scope end.
class TBStr {
public:
    // Copying is deleted, so each allocated string is freed exactly once.
    explicit TBStr(const wchar_t *s) : FStr(SysAllocString(s)) {}
    ~TBStr() { SysFreeString(FStr); }
    TBStr(const TBStr &) = delete;
    TBStr &operator=(const TBStr &) = delete;
    BSTR get() const { return FStr; }

private:
    BSTR FStr;
};

void PumpMessages()
{
    // With an application object, its own loop handles messages; otherwise the thread's queue is
    // drained directly.
    if (Application) {
        Application->ProcessMessages();
        return;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

String WBPageText(const String &Body) { return Format(WBPageTemplate, {Body}); }

HRESULT WBLoadHtml(IWebBrowser2 *Browser, const String &Body, const TWBLoadWait &Wait)
{
    return WBLoadStream(Browser, WBPageText(Body), Wait);
}

HRESULT WBLoadStream(IWebBrowser2 *Browser, const String &Text, const TWBLoadWait &Wait)
{
    // The length is in bytes: a text of 10 code units gives a 20-byte stream.
    TTempMemoryStream stream(Text.data(), static_cast<int64_t>(Text.size() * sizeof(wchar_t)));
    return WBResetAndLoad(Browser, &stream, Wait);
}

HRESULT WBResetAndLoad(IWebBrowser2 *Browser, TStream *Stream, const TWBLoadWait &Wait)
{
    if (!Browser) return E_POINTER;
    // The nested loop may run code that lets go of the browser: keep it alive until we are done.
    Browser->AddRef();
    // Adopts the AddRef above, so every return below releases it.
    TComRef<IWebBrowser2> browser(Browser);
    {
        TBStr blank(L"about:blank");
        VARIANT empty;
        VariantInit(&empty);
        // Each optional Navigate argument is an empty VARIANT.
        const HRESULT hr = browser->Navigate(blank.get(), &empty, &empty, &empty, &empty);
        if (FAILED(hr)) return hr;
    }
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        READYSTATE state = READYSTATE_UNINITIALIZED;
        // A failing get_ReadyState counts as not ready, so the loop goes on until the timeout.
        if (SUCCEEDED(browser->get_ReadyState(&state)) && state == READYSTATE_COMPLETE) break;
        // The window is checked both before and after pumping, because handling a message can
        // destroy it.
        if (Wait.Window && !IsWindow(Wait.Window)) return E_ABORT;
        const ULONGLONG elapsed = GetTickCount64() - start;
        // With the default 3000 ms, the loop gives up once 3000 ms have passed since the
        // navigation began.
        if (elapsed >= Wait.TimeoutMs) return WB_E_TIMEOUT;
        PumpMessages();
        if (Wait.Window && !IsWindow(Wait.Window)) return E_ABORT;
        // Sleep until a message arrives or a short slice has passed, rather than spinning.
        MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    // The browser reference is still held here, so it outlives the load.
    return WBLoadMemoryStream(browser.get(), Stream);
}

HRESULT WBLoadMemoryStream(IWebBrowser2 *Browser, TStream *Stream)
{
    if (!Browser) return E_POINTER;
    TComRef<IDispatch> document;
    // No document is there until a navigation has made one, which is why WBResetAndLoad first
    // loads about:blank.
    if (FAILED(Browser->get_Document(document.put())) || !document) return E_FAIL;
    // soReference leaves the TStream with its owner; the adapter itself is released when this
    // function returns, after the load has read it.
    TComRef<IStream> adapter(TStreamAdapter::Create(Stream, soReference));
    return WBLoadDocumentStream(Browser, adapter.get());
}

HRESULT WBLoadDocumentStream(IWebBrowser2 *Browser, IStream *Stream)
{
    if (!Browser) return E_POINTER;
    TComRef<IDispatch> document;
    if (FAILED(Browser->get_Document(document.put())) || !document) return E_FAIL;
    TComRef<IPersistStreamInit> persist;
    if (FAILED(document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void **>(persist.put()))) || !persist)
        return E_FAIL;
    // The document replaces its content with the HTML read from the stream.
    return persist->Load(Stream);
}

// ---- plain text ---------------------------------------------------------------------------------

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f'; }

// The character an entity at Html[i] (just after '&') stands for; Length: the characters it takes,
// ';' included. 0 when it is no entity we know.
wchar_t DecodeEntity(const String &Html, size_t i, size_t &Length)
{
    // Only names up to 10 characters before the ';' count: for "&amp;", name is "amp" and Length
    // is 4. "&;" is rejected.
    const size_t semi = Html.find(L';', i);
    if (semi == String::npos || semi - i > 10 || semi == i) return 0;
    const String name = Html.substr(i, semi - i);
    Length = semi - i + 1;
    if (name[0] == L'#') {
        unsigned long code = 0;
        wchar_t *end = nullptr;
        if (name.size() > 1 && (name[1] == L'x' || name[1] == L'X'))
            code = wcstoul(name.c_str() + 2, &end, 16);
        else
            code = wcstoul(name.c_str() + 1, &end, 10);
        // For "&#x41;" the name is "#x41", giving 'A' with Length 5. Trailing non-digits, zero,
        // and codes above 0xFFFF give 0.
        if (!end || *end || code == 0 || code > 0xFFFF) return 0;
        return static_cast<wchar_t>(code);
    }
    static const struct {
        const wchar_t *Name;
        wchar_t Char;
    } entities[] = {{L"amp", L'&'}, {L"lt", L'<'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''}, {L"nbsp", L' '}};
    for (const auto &e : entities)
        if (name == e.Name) return e.Char;
    return 0;
}

class TPlainTextWriter {
public:
    void Char(wchar_t c)
    {
        // A pending space is written only before a following character, so a line never ends in a
        // blank.
        if (FPendingSpace) FLine += L' ';
        FPendingSpace = false;
        FLine += c;
    }
    // At the start of a line no space is pending, so leading white space is dropped.
    void Space() { FPendingSpace = !FLine.empty(); }
    // Ends the line. A line break (not Block) on an empty line leaves an empty line.
    void Break(bool Block)
    {
        // Block breaks never make an empty line: "<p><p>" gives none, while "<br><br>" gives one.
        // No break adds an empty line before the first line.
        FPendingSpace = false;
        if (!FLine.empty()) {
            FLines.push_back(FLine);
            FLine.clear();
        } else if (!Block && !FLines.empty()) {
            FLines.push_back(String());
        }
    }
    String Text()
    {
        // Ends the current line, then drops trailing empty lines, so a final <br> adds nothing.
        Break(true);
        while (!FLines.empty() && FLines.back().empty()) FLines.pop_back();
        String out;
        for (size_t i = 0; i < FLines.size(); ++i) out += (i ? L"\r\n" : L"") + FLines[i];
        return out;
    }

private:
    std::vector<String> FLines;
    String FLine;
    bool FPendingSpace = false;
};

} // namespace

String HtmlToPlainText(const String &Html)
{
    TPlainTextWriter out;
    size_t i = 0;
    const size_t n = Html.size();
    while (i < n) {
        const wchar_t c = Html[i];
        if (c == L'<') {
            // A comment is skipped up to its "-->", or to the end of the text when it is
            // unterminated.
            if (Html.compare(i, 4, L"<!--") == 0) {
                const size_t end = Html.find(L"-->", i + 4);
                i = end == String::npos ? n : end + 3;
                continue;
            }
            // The tag up to its '>' (quoted attribute values may hold '>').
            size_t j = i + 1;
            wchar_t quote = 0;
            // A '>' inside a quoted attribute value does not end the tag.
            while (j < n && (quote || Html[j] != L'>')) {
                if (quote && Html[j] == quote)
                    quote = 0;
                else if (!quote && (Html[j] == L'"' || Html[j] == L'\''))
                    quote = Html[j];
                ++j;
            }
            size_t k = i + 1;
            const bool closing = k < n && Html[k] == L'/';
            if (closing) ++k;
            String name;
            while (k < j && (std::iswalnum(Html[k]))) name += static_cast<wchar_t>(std::towlower(Html[k++]));
            // A tag without a closing '>' takes the rest of the text.
            i = j < n ? j + 1 : n;
            // The whole element is skipped up to its end tag, matched without regard to case; with
            // no end tag, the rest of the text is dropped.
            if (!closing && (name == L"head" || name == L"script" || name == L"style" || name == L"title")) {
                const String endTag = L"</" + name;
                size_t e = i;
                while (e < n) {
                    e = Html.find(L"</", e);
                    if (e == String::npos) break;
                    if (_wcsnicmp(Html.c_str() + e, endTag.c_str(), endTag.size()) == 0) break;
                    e += 2;
                }
                if (e == String::npos || e >= n) {
                    i = n;
                } else {
                    const size_t close = Html.find(L'>', e);
                    i = close == String::npos ? n : close + 1;
                }
                continue;
            }
            // A line break may leave an empty line, while the blocks below only end the current
            // line.
            if (name == L"br") {
                out.Break(false);
            } else if (name == L"li") {
                out.Break(true);
                // Only an opening <li> starts an item with "- "; a closing one just ends the line.
                if (!closing) {
                    out.Char(L'-');
                    out.Space();
                }
            } else if (name == L"p" || name == L"div" || name == L"ul" || name == L"ol" || name == L"tr" ||
                       name == L"table" || name == L"body" || (name.size() == 2 && name[0] == L'h' &&
                                                               name[1] >= L'1' && name[1] <= L'6')) {
                out.Break(true);
            } else if (name == L"td" || name == L"th") {
                // Table cells on one row are separated by a single blank.
                out.Space();
            }
            continue;
        }
        if (c == L'&') {
            size_t length = 0;
            // An unknown entity falls through, and its '&' is written as an ordinary character.
            if (const wchar_t decoded = DecodeEntity(Html, i + 1, length)) {
                out.Char(decoded);
                i += 1 + length;
                continue;
            }
        }
        // The U+FEFF at the start of WBPageTemplate reaches here and is skipped.
        if (c == 0xFEFF) {
            // the byte-order mark of the page: nothing to read
        } else if (IsSpace(c))
            out.Space();
        else
            out.Char(c);
        ++i;
    }
    return out.Text();
}
