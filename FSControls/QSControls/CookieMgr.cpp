/*
 * Keeps HTTP cookies in memory, grouped under domain keys in a sorted, case-insensitive string
 * list whose objects are the cookie collections. StoreSetCookie parses one Set-Cookie value,
 * chooses the key from the host and any domain attribute, and creates or updates the cookie
 * through AddCookie. CookieHeader purges expired cookies and then, under the read lock, joins the
 * pairs of every collection whose key matches the request host and whose cookie paths prefix the
 * request path. Each write or read takes the Sync reader-writer lock inside the method, so callers
 * hold none.
 */
#include "CookieMgr.h"
#include "GlobalUtils.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Form-style encoding. Letters, digits and the listed punctuation pass through, a space becomes
// "+", and any other byte becomes %XX. For example "a b=ü" gives "a+b%3D%FC", while "a€" (a
// character above 255) is UTF-8 first and gives "a%E2%82%AC".
AnsiString HttpEncode(const String &text)
{
    AnsiString bytes;
    bool wide = false;
    for (wchar_t c : text) wide = wide || c > 255;
    if (wide)
        bytes = WideToUtf8(text);
    else
        for (wchar_t c : text) bytes.push_back((char)(unsigned char)c);
    AnsiString out;
    for (unsigned char c : bytes) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            (c != 0 && std::strchr("!$'()*-._@", c))) {
            out += (char)c;
        } else if (c == ' ') {
            out += '+';
        } else {
            // Room for "%", two hex digits and the terminator.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

bool IsIpAddress(const String &host)
{
    if (host.find(L':') != String::npos) return true;   // IPv6
    if (host.empty()) return false;
    for (wchar_t c : host)
        if (!(c == L'.' || (c >= L'0' && c <= L'9'))) return false;
    return true;
}
} // namespace

// ---- TCookie ----------------------------------------------------------------------------------

AnsiString TCookie::AsHeaderPair() const { return HttpEncode(Name) + "=" + HttpEncode(Value) + "; "; }

// Copies every field into another TCookie; any other destination is handed to the base class.
void TCookie::AssignTo(TPersistent *Dest)
{
    if (auto *c = dynamic_cast<TCookie *>(Dest)) {
        c->Name = Name;
        c->Value = Value;
        c->Path = Path;
        c->Domain = Domain;
        c->Expires = Expires;
        c->Secure = Secure;
        return;
    }
    TCollectionItem::AssignTo(Dest);
}

// ---- TCookieCollection ------------------------------------------------------------------------

TCookie *TCookieCollection::Find(const String &name) const
{
    // Linear scan; the first case-insensitive name match wins.
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Name, name)) return Items(i);
    return nullptr;
}

// FIndex starts at -1, so the first MoveNext lands on the first key in sorted order.
bool TCookiesEnumerator::MoveNext() { return ++FIndex < FJar->Domains->Count(); }
TCookieCollection *TCookiesEnumerator::Current() const
{
    return static_cast<TCookieCollection *>(FJar->Domains->GetObject(FIndex));
}

// ---- Domain rules -----------------------------------------------------------------------------

String CookieHostName(const String &host)
{
    String h = Trim(host);
    // A bracketed IPv6 host keeps what is inside the brackets ("[::1]:8080" gives "::1"). A name
    // with exactly one colon loses the port ("Example.com:443" gives "example.com"). A bare IPv6
    // address with several colons is kept whole.
    if (!h.empty() && h[0] == L'[') {
        size_t close = h.find(L']');
        h = close == String::npos ? h.substr(1) : h.substr(1, close - 1);
    } else if (std::count(h.begin(), h.end(), L':') == 1) {
        h = h.substr(0, h.find(L':'));
    }
    while (!h.empty() && h.back() == L'.') h.pop_back();
    return LowerCase(h);
}

bool CookieDomainMatch(const String &host, const String &domain)
{
    String h = LowerCase(host), d = LowerCase(domain);
    // An empty domain never matches.
    if (d.empty()) return false;
    if (h == d) return true;
    // An address only matches itself, never as a suffix.
    if (IsIpAddress(h)) return false;
    return h.size() > d.size() && h.compare(h.size() - d.size(), d.size(), d) == 0 && h[h.size() - d.size() - 1] == L'.';
}

// ---- TCookieManager ---------------------------------------------------------------------------

TCookieManager::TCookieManager()
{
    Domains = new TStringList(true);
    // Case-insensitive sorting lets Find binary-search and treats "Example.com" and "example.com"
    // as one key; dupIgnore keeps a single entry per key.
    Domains->SetCaseSensitive(false);
    Domains->SetDuplicates(dupIgnore);
    Domains->SetSorted(true);
}

TCookieManager::~TCookieManager() { delete Domains; }

TCookieManager *CookieManager()
{
    static TOwned<TCookieManager> jar(new TCookieManager);
    return jar.get();
}

TCookie *TCookieManager::AddCookie(const String &domain, const String &name)
{
    TWriteLockT<TSimpleRWSync> lock(Sync);
    int index;
    TCookieCollection *list;
    // Reuses the collection of an existing key or creates and registers a new one. A cookie of the
    // same name (any case) is then reused, so a repeated Set-Cookie updates it rather than adding
    // a second one.
    if (Domains->Find(domain, index)) {
        list = static_cast<TCookieCollection *>(Domains->GetObject(index));
    } else {
        list = new TCookieCollection;
        Domains->AddObject(domain, list);
    }
    TCookie *c = list->Find(name);
    if (!c) {
        c = list->Add();
        c->Domain = domain;
        c->Name = name;
    }
    return c;
}

void TCookieManager::PurgeExpired()
{
    TWriteLockT<TSimpleRWSync> lock(Sync);
    TDateTime now = Now();
    for (int i = 0; i < Domains->Count(); ++i) {
        auto *list = static_cast<TCookieCollection *>(Domains->GetObject(i));
        // Walks backwards so deleting item j does not shift the items still to be checked. An
        // expiry of -1 is never purged.
        for (int j = list->Count() - 1; j >= 0; --j) {
            TDateTime e = list->Items(j)->Expires;
            if (e != -1 && e < now) list->Delete(j);
        }
    }
}

void TCookieManager::Clear()
{
    TWriteLockT<TSimpleRWSync> lock(Sync);
    Domains->Clear();
}

TCookieCollection *TCookieManager::FindDomain(const String &domain)
{
    TReadLockT<TSimpleRWSync> lock(Sync);
    int index;
    if (!Domains->Find(domain, index)) return nullptr;
    return static_cast<TCookieCollection *>(Domains->GetObject(index));
}

AnsiString TCookieManager::CookieHeader(const String &host, const String &path, bool secureChannel)
{
    // Expired cookies are removed first under the write lock, before the read lock below is taken.
    PurgeExpired();
    String h = CookieHostName(host);
    String p = LowerCase(path);
    AnsiString out;
    TReadLockT<TSimpleRWSync> lock(Sync);
    for (int i = 0; i < Domains->Count(); ++i) {
        String key = LowerCase(Domains->Get(i));
        // A key with a leading dot matches the host itself and its subdomains; any other key must
        // equal the host. Key ".example.com" matches "a.example.com"; key "example.com" matches
        // only "example.com".
        bool match = !key.empty() && key[0] == L'.' ? CookieDomainMatch(h, key.substr(1)) : key == h;
        if (!match) continue;
        auto *list = static_cast<TCookieCollection *>(Domains->GetObject(i));
        for (int j = 0; j < list->Count(); ++j) {
            TCookie *c = list->Items(j);
            // A cookie with no path is skipped. Otherwise the request path must start with the
            // cookie path, both in lower case, so path "/api" is sent for "/API/v1".
            if (c->Path.empty() || p.compare(0, c->Path.size(), LowerCase(c->Path)) != 0) continue;
            if (c->Secure && !secureChannel) continue;
            out += c->AsHeaderPair();
        }
    }
    while (!out.empty() && (unsigned char)out.back() < 33) out.pop_back();
    if (!out.empty() && out.back() == ';') out.pop_back();
    return out;
}

bool TCookieManager::StoreSetCookie(const String &host, const String &value)
{
    std::vector<String> parts;
    String rest = value;
    while (!rest.empty()) parts.push_back(FetchToken(rest, L";", true));
    if (parts.empty()) return false;

    TWriteLockT<TSimpleRWSync> lock(Sync);
    const String &first = parts[0];
    size_t eq = first.find(L'=');
    // A first part without "=" rejects the cookie. The value may be empty but the name may not.
    if (eq == String::npos) return false;
    String name = Trim(first.substr(0, eq));
    String val = Trim(first.substr(eq + 1));
    if (name.empty() || val.size() > 4096) return false;

    String hostName = CookieHostName(host);
    String domain = hostName;   // host-only unless a domain attribute allows subdomains
    String path, expires;
    bool secure = false, hasExpires = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        String part = parts[i];
        // Each attribute splits at its first "=": attr is the name and v is the rest, which is
        // empty for flags.
        String attr = Trim(FetchToken(part, L"=", true));
        String v = Trim(part);
        if (SameText(attr, L"domain")) {
            String d = LowerCase(v);
            while (!d.empty() && d[0] == L'.') d.erase(0, 1);
            if (d.empty()) continue;   // an empty attribute is ignored
            // Not this host's domain, or a bare top-level name: the whole cookie is ignored.
            if (!CookieDomainMatch(hostName, d)) return false;
            // A dotless domain is accepted only when it is the host itself. "localhost" from host
            // "localhost" is kept, while "com" from "a.com" rejects the cookie.
            if (d.find(L'.') == String::npos && d != hostName) return false;
            domain = d == hostName && IsIpAddress(d) ? d : L"." + d;
        } else if (SameText(attr, L"path")) {
            path = v;
        } else if (SameText(attr, L"expires")) {
            expires = v;
            hasExpires = true;
        } else if (SameText(Trim(parts[i]), L"secure")) {
            secure = true;
        }
    }
    if (domain.empty()) return false;
    TCookie *c = AddCookie(domain, name);
    c->Value = val;
    c->Path = path;
    c->Secure = secure;
    // Value, path and Secure are always overwritten, but without Expires a reused cookie keeps its
    // earlier expiry.
    if (hasExpires) c->Expires = HttpDateToLocal(expires);
    return true;
}
