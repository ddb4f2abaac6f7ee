/*
 * Loads the library that sits beside the executable once, fills a table of entry points through
 * its CreateSSLInterface export, and offers SSL_-named wrappers over them. Each wrapper looks up
 * its entry through Entry, which gives null until the table is loaded. Called without the library,
 * a wrapper returns a fallback: -1 for connect, read, write and peek, 0 or null for the rest, and
 * nothing for the two free calls. A static object unloads the library at program exit.
 */
#include "SSLInterface.h"

TSSLFunctionTable SSLFunctionTable;

namespace {
using TCreateSSLInterface = void(__stdcall *)(void **table);
using TFn0 = int(__cdecl *)();
using TFnP0 = void *(__cdecl *)();
using TFnP = void *(__cdecl *)(void *);
using TFnV = void(__cdecl *)(void *);
using TFnI = int(__cdecl *)(void *);
using TFnII = int(__cdecl *)(void *, int);
using TFnIS = int(__cdecl *)(void *, uintptr_t);
using TFnIC = int(__cdecl *)(void *, const char *);
using TFnRW = int(__cdecl *)(void *, void *, int);
using TFnW = int(__cdecl *)(void *, const void *, int);

template <class F>
F Entry(int index)
{
    if (!SSLFunctionTable.Loaded()) return nullptr;
    // Read without the lock; Load copies the entries in before it stores the loaded flag with
    // release order.
    return reinterpret_cast<F>(SSLFunctionTable.Entries[index]);
}

struct TUnloadAtExit {
    ~TUnloadAtExit() { SSLFunctionTable.Unload(); }
} gUnloadAtExit;
} // namespace

String TSSLFunctionTable::LibraryPath()
{
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, buf, (DWORD)(sizeof buf / sizeof buf[0]));
    String path(buf, n);
    // Without a separator the result is just "SSL.dll".
    size_t slash = path.find_last_of(L"\\/");
    path = slash == String::npos ? String() : path.substr(0, slash + 1);
    return path + L"SSL.dll";
}

bool TSSLFunctionTable::Load()
{
    if (Loaded()) return true;
    std::lock_guard<std::mutex> guard(FLock);
    // Checked again under the lock, so two threads that race to load it load the library only
    // once.
    if (Loaded()) return true;
    // By full path only: never picked up from the current folder or the search path.
    HMODULE module = LoadLibraryExW(LibraryPath().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return false;
    void *create = reinterpret_cast<void *>(GetProcAddress(module, "CreateSSLInterface"));
    if (!create) {
        FreeLibrary(module);
        return false;
    }
    // Collected in a local array and copied in before FLoaded is set, so the table is complete
    // before any thread sees the flag.
    void *entries[sslEntryCount] = {};
    reinterpret_cast<TCreateSSLInterface>(create)(entries);
    Module = module;
    CreateInterface = create;
    for (int i = 0; i < sslEntryCount; ++i) Entries[i] = entries[i];
    FLoaded.store(true, std::memory_order_release);
    return true;
}

int TSSLFunctionTable::Init()
{
    // Returns 0 when loading fails or the library has no init entry, else the library's own
    // result.
    if (!Load()) return 0;
    if (auto f = Entry<TFn0>(sslInit)) return f();
    return 0;
}

void TSSLFunctionTable::Unload()
{
    std::lock_guard<std::mutex> guard(FLock);
    if (!Module) return;
    // The flag is cleared before the entries and the module go, so Entry stops handing out
    // pointers into the library first.
    FLoaded.store(false, std::memory_order_release);
    for (auto &e : Entries) e = nullptr;
    CreateInterface = nullptr;
    FreeLibrary(Module);
    Module = nullptr;
}

int SSL_library_init() { return SSLFunctionTable.Init(); }
void *SSL_client_method()
{
    auto f = Entry<TFnP0>(sslClientMethod);
    return f ? f() : nullptr;
}
int SSL_pending(void *ch)
{
    auto f = Entry<TFnI>(sslPending);
    return f && ch ? f(ch) : 0;
}
int SSL_set_timeout(void *ch, int ms)
{
    auto f = Entry<TFnII>(sslSetTimeOut);
    return f && ch ? f(ch, ms) : 0;
}
void *SSL_CTX_new(void *method)
{
    auto f = Entry<TFnP>(sslNewContext);
    return f ? f(method) : nullptr;
}
void SSL_CTX_free(void *ctx)
{
    if (auto f = Entry<TFnV>(sslFreeContext); f && ctx) f(ctx);
}
void *SSL_new(void *ctx)
{
    auto f = Entry<TFnP>(sslNewChannel);
    return f ? f(ctx) : nullptr;
}
void SSL_free(void *ch)
{
    if (auto f = Entry<TFnV>(sslFreeChannel); f && ch) f(ch);
}
// SSL_set_fd, SSL_connect, SSL_new and SSL_CTX_new pass a null handle on to the library; the other
// wrappers refuse it with their fallback.
int SSL_set_fd(void *ch, uintptr_t s)
{
    auto f = Entry<TFnIS>(sslSetSocket);
    return f ? f(ch, s) : 0;
}
int SSL_connect(void *ch)
{
    auto f = Entry<TFnI>(sslConnect);
    return f ? f(ch) : -1;
}
int SSL_write(void *ch, const void *buf, int count)
{
    auto f = Entry<TFnW>(sslWrite);
    return f && ch ? f(ch, buf, count) : -1;
}
int SSL_read(void *ch, void *buf, int count)
{
    auto f = Entry<TFnRW>(sslRead);
    return f && ch ? f(ch, buf, count) : -1;
}
int SSL_shutdown(void *ch)
{
    auto f = Entry<TFnI>(sslShutdown);
    return f && ch ? f(ch) : 0;
}
int SSL_set_host_name(void *ch, const char *host)
{
    auto f = Entry<TFnIC>(sslSetHostName);
    return f && ch ? f(ch, host) : 0;
}
int SSL_peek(void *ch, void *buf, int count)
{
    auto f = Entry<TFnRW>(sslPeek);
    return f && ch ? f(ch, buf, count) : -1;
}
