// The process-wide cookie jar of the HTTP client (memory only).
#pragma once
#include "Components.h"
#include "DateUtils.h"
#include "StringList.h"
#include "SyncObjs.h"
#include <memory>
#include <vector>

class TCookie : public TCollectionItem {
    VCL_CLASS(TCookie, TCollectionItem)
public:
    explicit TCookie(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    String Name, Value, Path;
    // The host of a host-only cookie, or "." and the domain of a cookie that also goes to subdomains.
    String Domain;
    TDateTime Expires = -1;   // local time; -1 lasts while the process runs
    bool Secure = false;

    // "name=value; " with both URL-encoded for forms.
    AnsiString AsHeaderPair() const;

protected:
    void AssignTo(TPersistent *Dest) override;
};

// The cookies of one domain, in the order they were added.
class TCookieCollection : public TCollection {
    VCL_CLASS(TCookieCollection, TCollection)
public:
    TCookieCollection() : TCollection(TCookie::StaticClass()) {}
    TCookie *Items(int index) const { return static_cast<TCookie *>(TCollection::Items(index)); }
    TCookie *Add() { return static_cast<TCookie *>(TCollection::Add()); }
    // The cookie of that name (letter case ignored), or nullptr.
    TCookie *Find(const String &name) const;
};

class TCookieEnumerator {
public:
    explicit TCookieEnumerator(const TCookieCollection *c) : FList(c) {}
    bool MoveNext() { return ++FIndex < FList->Count(); }
    TCookie *Current() const { return FList->Items(FIndex); }

private:
    const TCookieCollection *FList;
    int FIndex = -1;
};

class TCookieManager;
class TCookiesEnumerator {
public:
    explicit TCookiesEnumerator(const TCookieManager *m) : FJar(m) {}
    bool MoveNext();
    TCookieCollection *Current() const;

private:
    const TCookieManager *FJar;
    int FIndex = -1;
};

class TCookieManager : public TObject {
    VCL_CLASS(TCookieManager, TObject)
public:
    TCookieManager();
    ~TCookieManager() override;

    TStringList *Domains;   // sorted, case-insensitive: domain key -> owned TCookieCollection
    TSimpleRWSync Sync;

    TCookie *AddCookie(const String &domain, const String &name);
    void PurgeExpired();
    void Clear();
    TCookieCollection *FindDomain(const String &domain);
    // The Cookie header text for a request; Secure cookies only when secureChannel (TLS).
    AnsiString CookieHeader(const String &host, const String &path, bool secureChannel = false);
    // Stores one Set-Cookie value received from host (the Host header; a port is ignored).
    // False when it was ignored: malformed, value over 4096 characters, or a domain the host may not set.
    bool StoreSetCookie(const String &host, const String &value);
    TCookiesEnumerator GetEnumerator() const { return TCookiesEnumerator(this); }
};

// The jar, created on first use (safe from several threads) and freed at exit.
TCookieManager *CookieManager();

// The host without a port, lower case.
String CookieHostName(const String &host);
// RFC 6265 domain matching: the host equals the domain or ends in "." + domain (not for IP addresses).
bool CookieDomainMatch(const String &host, const String &domain);
