// HTTP client: URL parsing, connection reuse, request head, one resend on a stale connection, status handling.
#include "HTTPClient.h"
#include "CookieMgr.h"
#include "GlobalUtils.h"
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Indexed by THTTPHeaderKind, so the order must match the enum. Entry hkStatus is the prefix of
// the status line rather than a header name.
const wchar_t *const HeaderNames[] = {L"HTTP/", L"Connection", L"Content-Length", L"Content-Range",
                                      L"Transfer-Encoding", L"Date", L"Content-Encoding", L"Keep-Alive",
                                      L"Last-Modified"};
const char *const Boundary = "---------------------------7d7da1b60556";
// Cap on stored response header lines. ReadHeaders fails a response that reaches this count
// without its blank line.
constexpr int MaxHeaderLines = 200;

// printf-style 8-bit text of any length.
AnsiString Fmt(const char *pattern, ...)
{
    // The first vsnprintf only measures and consumes its va_list, so a copy is kept for the second
    // pass that writes. The buffer gets n+1 bytes for the terminator, then shrinks back to n.
    va_list args, again;
    va_start(args, pattern);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    AnsiString out;
    if (n > 0) {
        out.resize((size_t)n + 1);
        std::vsnprintf(out.data(), out.size(), pattern, again);
        out.resize((size_t)n);
    }
    va_end(again);
    return out;
}

// Escapes the characters that would end or break a quoted Content-Disposition name or filename
// value.
AnsiString HtmlEscape(const AnsiString &s)
{
    AnsiString out;
    for (char c : s) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

String Lower(const String &s) { return LowerCase(s); }

// Location resolved against the URL it answered: absolute, scheme-relative, host-relative or relative.
String ResolveLocation(const String &base, const String &location)
{
    String loc = Trim(location);
    String lower = Lower(loc);
    if (lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0) return loc;
    String b = base;
    size_t schemeEnd = b.find(L"://");
    String scheme = schemeEnd == String::npos ? String(L"http") : b.substr(0, schemeEnd);
    size_t hostStart = schemeEnd == String::npos ? 0 : schemeEnd + 3;
    if (loc.rfind(L"//", 0) == 0) return scheme + L":" + loc;
    size_t pathStart = b.find(L'/', hostStart);
    String origin = pathStart == String::npos ? b : b.substr(0, pathStart);
    // A base without a scheme is treated as plain http for host-relative and relative locations.
    if (schemeEnd == String::npos) origin = L"http://" + origin;
    if (loc.empty()) return b;
    if (loc[0] == L'/') return origin + loc;
    String path = pathStart == String::npos ? String(L"/") : b.substr(pathStart);
    size_t q = path.find_first_of(L"?#");
    // The base's query and fragment are dropped before the last-segment cut, so a '/' inside the
    // query cannot move it.
    if (q != String::npos) path.erase(q);
    if (loc[0] == L'?') return origin + path + loc;
    path.erase(path.rfind(L'/') + 1);
    return origin + path + loc;
}

} // namespace

bool ParseURL(const String &URL, String &HostAndPort, String &Path, String &Port, String &Host, String &FilePart)
{
    String lower = Lower(URL);
    size_t start = 0;
    String defPort;
    if (lower.rfind(L"http://", 0) == 0) {
        start = 7;
    } else if (lower.rfind(L"https://", 0) == 0) {
        start = 8;
        defPort = L"443";
    }
    size_t portColon = String::npos, firstSlash = String::npos, lastSlash = String::npos;
    bool query = false;
    for (size_t i = start; i < URL.size(); ++i) {
        wchar_t c = URL[i];
        if (c == L'?') query = true;
        // Only the first ':' before any '/' or '?' is taken as the port separator, so colons in
        // the path or query are ignored.
        if (c == L':' && !query && portColon == String::npos && firstSlash == String::npos) portColon = i;
        if (c == L'/') {
            lastSlash = i;
            if (firstSlash == String::npos) firstSlash = i;
        }
    }
    size_t hostEnd = firstSlash == String::npos ? URL.size() : firstSlash;
    HostAndPort = URL.substr(start, hostEnd - start);
    if (!HostAndPort.empty() && HostAndPort.back() == L'/') HostAndPort.pop_back();
    if (portColon != String::npos && portColon < hostEnd) {
        Host = URL.substr(start, portColon - start);
        if (!Host.empty() && Host.back() == L'/') Host.pop_back();
        Port = URL.substr(portColon + 1, hostEnd - portColon - 1);
    } else {
        Host = HostAndPort;
        Port.clear();
    }
    if (Port.empty()) Port = defPort;
    Path = firstSlash == String::npos ? String() : URL.substr(firstSlash);
    if (Path.empty()) Path = L"/";
    FilePart = lastSlash == String::npos ? String() : URL.substr(lastSlash + 1);
    return true;
}

THTTPClient::THTTPClient()
{
    // The client owns Connection and HeaderLines; the destructor deletes both.
    Connection = new TFSTCPClient();
    Connection->SetHost(L"");
    Connection->SetPort(L"80");
    // Socket errors go to a handler that does nothing, so failures reach callers only through
    // return values and LastError.
    Connection->OnError = TFSClientErrorEvent(this, &THTTPClient::IgnoreError);
    HeaderLines = new TStringList();
}

THTTPClient::~THTTPClient()
{
    Aborted = true;
    Connection->Close();
    delete Connection;
    delete HeaderLines;
}

void THTTPClient::IgnoreError(TObject *, int) {}

bool THTTPClient::Connect(const String &Host, const String &Port)
{
    Connection->SetHost(Host);
    Connection->SetPort(Port);
    if (Connection->Connected()) {
        // Seconds since the last traffic: a TDateTime difference in days times 86400. The limit
        // comes from the previous response's Keep-Alive header, which ResetResponse clears next,
        // so this check must come first. Without that header the timeout is 0 and any open
        // connection is closed.
        int64_t idle = Round((Now() - Connection->LastActivity) * 86400.0);
        int timeout = 0, max = 0;
        KeepAliveParams(timeout, max);
        if (idle >= timeout) Connection->Close();
    }
    // Records whether an already open connection is being reused. SendRequest allows one resend
    // only in that case.
    Reused = Connection->Connected();
    ResetResponse();
    return Connection->Open();
}

bool THTTPClient::OpenURL(const String &URL, const std::vector<TMultiPartFormData> &Parts, bool Head,
                          int64_t RangeLength, int64_t RangeStart, bool RangeFlag, TDateTime IfModifiedSince,
                          int BodyMode)
{
    String hostAndPort, path, port, host, filePart;
    ParseURL(URL, hostAndPort, path, port, host, filePart);
    if (AutoReferer && Referer.empty()) {
        size_t slash = URL.rfind(L'/');
        Referer = slash == String::npos ? URL : URL.substr(0, slash);
    }
    // A host-relative URL such as "/x" parses with no host, so the connection's current host is
    // used.
    if (host.empty()) host = Connection->Host;
    // A non-default port is written into the Host header: host "h" with port "8080" gives
    // "h:8080".
    if (hostAndPort.empty()) hostAndPort = !port.empty() && port != L"80" ? host + L":" + port : host;
    if (port.empty()) port = L"80";
    FilePart = filePart;
    // The TLS state follows the URL: a connection of the other kind is not reused.
    const bool https = Lower(URL).rfind(L"https://", 0) == 0;
    if (Connection->UseTLS != https) {
        Connection->Close();
        Connection->SetSSL(https);
    }
    if (!Connect(host, port)) return false;
    FLastHostHeader = hostAndPort;
    if (!SendRequest(hostAndPort, path, Head, RangeLength, RangeStart, RangeFlag, IfModifiedSince, BodyMode, Parts))
        return false;
    // Redirects: 301, 302, 303, 307 and 308 alike, bounded, resolved against this URL.
    if (StatusCode == 301 || StatusCode == 302 || StatusCode == 303 || StatusCode == 307 || StatusCode == 308) {
        String location = FindHeader(L"Location", L':');
        // FRedirects is reset only in Request, so it counts the whole chain of recursive OpenURL
        // calls. The eleventh redirect, or one without a Location, fails.
        if (location.empty() || ++FRedirects > MaxRedirects) {
            DiscardBody();
            StatusCode = StatusCode ? StatusCode : 0;
            return false;
        }
        DiscardBody();
        // The redirected request is never a HEAD; the other arguments pass through unchanged.
        return OpenURL(ResolveLocation(URL, location), Parts, false, RangeLength, RangeStart, RangeFlag,
                       IfModifiedSince, BodyMode);
    }
    return true;
}

bool THTTPClient::SendRequest(const String &HostHeader, const String &Path, bool Head, int64_t RangeLength,
                              int64_t RangeStart, bool RangeFlag, TDateTime IfModifiedSince, int BodyMode,
                              const std::vector<TMultiPartFormData> &Parts)
{
    // The loop repeats only for an unconditional request answered with 304; every other path
    // returns.
    for (;;) {
        ResetResponse();
        FHeadRequest = Head;
        // The request line is as long as the path: each blank percent-encoded, nothing else.
        AnsiString path = To8Bit(Path);
        AnsiString h = Head ? "HEAD " : BodyMode >= 0 ? "POST " : "GET ";
        h.reserve(path.size() + 512);
        for (char c : path) {
            if (c == ' ')
                h += "%20";
            else
                h += c;
        }
        h += " HTTP/1." + std::to_string(HttpMinorVersion) + "\r\n";
        h += "Host: " + To8Bit(HostHeader) + "\r\n";
        h += "Accept: " + To8Bit(Accept) + "\r\n";
        h += "Pragma: no-cache\r\n";
        h += "Cache-Control: no-cache\r\n";
        // A range is sent only for a positive start. A non-positive length asks for everything
        // from the start to the end.
        if (RangeFlag && RangeStart > 0) {
            if (RangeLength <= 0)
                h += Fmt("Range: bytes=%lld-\r\n", (long long)RangeStart);
            else
                h += Fmt("Range: bytes=%lld-%lld\r\n", (long long)RangeStart, (long long)(RangeStart + RangeLength));
        }
        if (!Referer.empty()) h += "Referer: " + To8Bit(Referer) + "\r\n";
        if (!UserAgent.empty()) h += "User-Agent: " + To8Bit(UserAgent) + "\r\n";
        if (Connection->IsHttpProxy()) h += Connection->ProxyAuthorizationLine();
        AnsiString cookies = CookieManager()->CookieHeader(HostHeader, Path, Connection->UseTLS);
        if (!cookies.empty()) h += "Cookie: " + cookies + "\r\n";
        h += KeepAlive ? "Connection: Keep-Alive\r\n" : "Connection: close\r\n";
        if (AcceptEncoding) h += "Accept-Encoding: gzip,deflate\r\n";
        if (IfModifiedSince != 0) h += "If-Modified-Since:" + To8Bit(HttpDateString(IfModifiedSince)) + "\r\n";
        // BodyMode below 0 means no body. 0 picks urlencoded, multipart or binary from the first
        // part, and above 0 forces multipart. For multipart the header block is left open here;
        // SendBody adds Content-Length and the blank line.
        if (BodyMode < 0 || Parts.empty()) {
            h += "\r\n";
        } else if (BodyMode > 0 || !Parts[0].FieldName.empty()) {
            h += AnsiString("Content-Type:multipart/form-data; boundary=") + Boundary + "\r\n";
        } else if (dynamic_cast<TStringStream *>(Parts[0].Data)) {
            int64_t left = Parts[0].Data->Size() - Parts[0].Data->Position();
            h += "Content-Type:application/x-www-form-urlencoded; charset=UTF-8\r\n";
            h += Fmt("Content-Length: %lld\r\n\r\n", (long long)left);
        } else {
            int64_t left = Parts[0].Data ? Parts[0].Data->Size() - Parts[0].Data->Position() : 0;
            h += "Content-Type:application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n";
            h += Fmt("Content-Length: %lld\r\n\r\n", (long long)left);
        }

        // Body streams are rewound for the one resend.
        std::vector<int64_t> starts;
        // Positions are saved before the first send because sending advances the streams.
        for (auto &p : Parts) starts.push_back(p.Data ? p.Data->Position() : 0);
        bool ok = SendAndRead(h, Parts, BodyMode);
        // A failure on a reused connection is taken as the server having dropped it while idle.
        // The connection is reopened, the bodies rewound, and the request sent once more; clearing
        // Reused prevents a second retry.
        if (!ok && Reused && !Aborted) {
            Reused = false;
            Connection->Close();
            if (Connection->Open()) {
                for (size_t i = 0; i < Parts.size(); ++i)
                    if (Parts[i].Data) Parts[i].Data->SetPosition(starts[i]);
                ok = SendAndRead(h, Parts, BodyMode);
            }
        }
        if (!ok) {
            // LastError 2 means a read timed out while the connection was still open. Closing
            // stops the next request from reusing a connection with a pending answer.
            if (LastError == 2) Connection->Close();
            return false;
        }

        StatusCode = HeaderInt(hkStatus, 0);
        switch (StatusCode) {
        case 200:
        case 206:
            StoreCookies(HostHeader);
            ContentLength = HeaderInt(hkContentLength, 0);
            return true;
        case 301:
        case 302:
        case 303:
        case 307:
        case 308:
            // Followed by OpenURL; cookies of the redirect are not stored.
            return true;
        case 304:
            if (IfModifiedSince != 0) {
                // A 304 for a conditional request counts as success: the caller's copy is current.
                ContentLength = HeaderInt(hkContentLength, 0);
                return true;
            }
            StoreCookies(HostHeader);
            // With Max304Repeats at 2, the first two unconditional 304s are repeated and the third
            // fails, so at most three requests are sent.
            if (++F304Repeats > Max304Repeats) return false;
            continue;
        default:
            DiscardBody();
            if (LastError == 2) Connection->Close();
            return false;
        }
    }
}

bool THTTPClient::SendAndRead(const AnsiString &Head, const std::vector<TMultiPartFormData> &Parts, int BodyMode)
{
    if (!Connection->Connected()) return false;
    // SendText returns the bytes written, so any short write fails the attempt.
    if (Connection->SendText(Head, AnsiString()) != (int)Head.size()) return false;
    if (BodyMode >= 0 && !Parts.empty() && !SendBody(Parts, BodyMode)) return false;
    return ReadHeaders();
}

bool THTTPClient::SendBody(const std::vector<TMultiPartFormData> &Parts, int BodyMode)
{
    // Must decide multipart exactly as SendRequest does, or the body will not match the headers
    // already sent.
    const bool multipart = BodyMode > 0 || !Parts[0].FieldName.empty();
    if (!multipart) {
        if (!Parts[0].Data) return true;
        int64_t left = Parts[0].Data->Size() - Parts[0].Data->Position();
        return Connection->SendStream(Parts[0].Data) == left;
    }
    AnsiString boundaryLine = AnsiString("--") + Boundary + "\r\n";
    std::vector<AnsiString> heads;
    // Example for one 100-byte part: total is the opening boundary line, plus that part's head,
    // plus 100, plus a CRLF, plus the closing boundary line. Parts without Data add nothing and
    // are not sent at all.
    int64_t total = (int64_t)boundaryLine.size(), data = 0;
    for (auto &p : Parts) {
        AnsiString head;
        if (!p.FileName.empty())
            head = "Content-Disposition: form-data; name=\"" + HtmlEscape(To8Bit(p.FieldName)) + "\"; filename=\"" +
                   HtmlEscape(To8Bit(p.FileName)) + "\"\r\nContent-Type:file\r\n\r\n";
        else
            head = "Content-Disposition: form-data; name=\"" + HtmlEscape(To8Bit(p.FieldName)) + "\"\r\n\r\n\r\n";
        heads.push_back(head);
        if (!p.Data) continue;
        int64_t n = p.Data->Size() - p.Data->Position();
        total += (int64_t)head.size() + n + (int64_t)boundaryLine.size() + 2;
        data += n;
    }
    // For progress, ContentLength and Position count only payload bytes, not the boundaries and
    // part heads.
    ContentLength = data;
    Position = 0;
    // This line completes the header block that SendRequest left open for multipart bodies.
    if (Connection->SendText(Fmt("Content-Length:%lld\r\n\r\n", (long long)total), AnsiString()) <= 0) return false;
    if (Connection->SendText(boundaryLine, AnsiString()) != (int)boundaryLine.size()) return false;
    std::vector<char> buf(BufferSize > 0 ? BufferSize : 8192);
    for (size_t i = 0; i < Parts.size(); ++i) {
        TStream *s = Parts[i].Data;
        if (!s) continue;
        if (Connection->SendText(heads[i], AnsiString()) != (int)heads[i].size()) return false;
        for (;;) {
            // Each part is copied in BufferSize pieces until its stream reports no more bytes.
            int n = s->Read(buf.data(), (int)buf.size());
            if (n <= 0) break;
            if (Connection->SendBuf(buf.data(), n) != n) return false;
            Position += n;
            DoProgress();
        }
        if (Connection->SendText("\r\n" + boundaryLine, AnsiString()) != (int)boundaryLine.size() + 2) return false;
    }
    return true;
}

bool THTTPClient::Request(const String &URL, const String &PostText, bool Head, int64_t RangeLength,
                          int64_t RangeStart, bool RangeFlag, TDateTime IfModifiedSince)
{
    // Each request starts with a clean time-out flag and fresh bounds.
    LastError = 0;
    FRedirects = 0;
    F304Repeats = 0;
    FBodyComplete = false;
    if (!PostText.empty()) {
        // The body stream lives only for this call; parts[0] points at it during OpenURL and
        // nowhere after.
        TStringStream body(WideToUtf8(PostText));
        std::vector<TMultiPartFormData> parts(1);
        parts[0].Data = &body;
        return OpenURL(URL, parts, Head, RangeLength, RangeStart, RangeFlag, IfModifiedSince, 0);
    }
    return OpenURL(URL, {}, Head, RangeLength, RangeStart, RangeFlag, IfModifiedSince, -1);
}

bool THTTPClient::GetToStream(const String &URL, const String &PostText, int64_t RangeLength, int64_t RangeStart,
                              bool RangeFlag, TDateTime IfModifiedSince, TStream *Target)
{
    if (!Request(URL, PostText, false, RangeLength, RangeStart, RangeFlag, IfModifiedSince)) return false;
    int64_t read = ReadBody(Target);
    // For chunked or unsized bodies ContentLength is 0, so only completeness decides.
    return FBodyComplete && read >= ContentLength;
}

String THTTPClient::FindHeader(const String &Name, wchar_t Separator)
{
    for (int i = 0; i < HeaderLines->Count(); ++i) {
        String line = HeaderLines->Strings(i);
        // The match is a case-insensitive prefix and the first matching line wins. For "HTTP/1.1
        // 200 OK" with separator ' ', the value is "200 OK".
        if (line.size() < Name.size() || CompareText(line.substr(0, Name.size()), Name) != 0) continue;
        size_t sep = line.find(Separator, Name.size());
        if (sep == String::npos) return String();
        return Trim(line.substr(sep + 1));
    }
    return String();
}

String THTTPClient::HeaderField(int Kind)
{
    if (Kind < 0 || Kind > hkLastModified) return String();
    return FindHeader(HeaderNames[Kind], Kind == hkStatus ? L' ' : L':');
}

int THTTPClient::HeaderInt(int Kind, int Default)
{
    String v = HeaderField(Kind);
    size_t i = 0;
    while (i < v.size() && !(v[i] >= L'0' && v[i] <= L'9')) ++i;
    if (i == v.size()) return Default;
    int64_t n = 0;
    while (i < v.size() && v[i] >= L'0' && v[i] <= L'9' && n < 0x7FFFFFFF) n = n * 10 + (v[i++] - L'0');
    return (int)std::min<int64_t>(n, 0x7FFFFFFF);
}

bool THTTPClient::HasContentLength() { return !HeaderField(hkContentLength).empty(); }

bool THTTPClient::IsChunked() { return SameText(HeaderField(hkTransferEncoding), L"chunked"); }

bool THTTPClient::IsKeepAlive() { return SameText(HeaderField(hkConnection), L"Keep-Alive"); }

int THTTPClient::ContentEncoding()
{
    String e = HeaderField(hkContentEncoding);
    if (SameText(e, L"deflate")) return 1;
    if (SameText(e, L"gzip")) return 2;
    return 0;
}

void THTTPClient::KeepAliveParams(int &Timeout, int &Max)
{
    Timeout = 0;
    Max = 0;
    String v = HeaderField(hkKeepAlive);
    size_t i = 0;
    while (i < v.size()) {
        // Items are split at commas or blanks, so "timeout=5, max=100" yields Timeout 5 and Max
        // 100. The empty item between the two is skipped because it has no '='.
        size_t j = v.find_first_of(L", ", i);
        if (j == String::npos) j = v.size();
        String item = v.substr(i, j - i);
        size_t eq = item.find(L'=');
        if (eq != String::npos) {
            String name = Trim(item.substr(0, eq));
            int value = StrToIntDef(Trim(item.substr(eq + 1)), 0);
            if (SameText(name, L"timeout")) Timeout = value;
            else if (SameText(name, L"max")) Max = value;
        }
        i = j + 1;
    }
}

int THTTPClient::KeepAliveLeft()
{
    if (!Connection->Connected()) return 0;
    int timeout = 0, max = 0;
    KeepAliveParams(timeout, max);
    int64_t idle = Round((Now() - Connection->LastActivity) * 86400.0);
    // Example: a timeout of 5 with 3 idle seconds leaves 2. A missing header or an expired timeout
    // gives 0.
    int64_t left = timeout - idle;
    return left > 0 ? (int)left : 0;
}

TDateTime THTTPClient::LastModified() { return HttpDateToLocal(HeaderField(hkLastModified)); }

bool THTTPClient::WaitForData()
{
    if (Connection->WaitForData(TimeOut)) return true;
    // A timeout is recorded only on a live, non-aborted connection, which keeps it apart from a
    // server close or Abort.
    if (Connection->Connected() && !Aborted) LastError = 2;
    return false;
}

void THTTPClient::Abort()
{
    // The flag is set before closing so that reads unblocked by the close are not taken as
    // timeouts.
    Aborted = true;
    Connection->Close();
}

void THTTPClient::ResetResponse()
{
    HeaderLines->Clear();
    ContentLength = 0;
    StatusCode = 0;
    // Aborted is cleared on every new request, so an Abort counts only for the request in
    // progress.
    Aborted = false;
}

void THTTPClient::StoreCookies(const String &Host)
{
    for (int i = 0; i < HeaderLines->Count(); ++i) {
        String line = HeaderLines->Strings(i);
        if (!StartsText(L"SET-COOKIE", line)) continue;
        // The search starts after the ten characters of "SET-COOKIE". Cookies are stored under the
        // Host header value, port included.
        size_t colon = line.find(L':', 10);
        if (colon == String::npos) continue;
        CookieManager()->StoreSetCookie(Host, Trim(line.substr(colon + 1)));
    }
}

bool THTTPClient::ReadHeaders()
{
    ContentLength = 0;
    StatusCode = 0;
    HeaderLines->Clear();
    if (!WaitForData()) return false;
    AnsiString line;
    while (HeaderLines->Count() < MaxHeaderLines) {
        if (!Connection->ReadLn(line, TimeOut)) {
            // A failed read is a timeout only if the connection is still open, not aborted and no
            // bytes are pending.
            if (Connection->Connected() && !Aborted && !Connection->WaitForData(0)) LastError = 2;
            return false;
        }
        // A blank line ends the headers; a blank line before any header line fails the response.
        if (line.empty()) return HeaderLines->Count() > 0;
        String wide;
        wide.reserve(line.size());
        // Each byte is widened unchanged to one wide character, with no charset decoding.
        for (unsigned char c : line) wide += (wchar_t)c;
        HeaderLines->Add(wide);
    }
    return false;
}
