// The process-wide entry table of the TLS library "SSL.dll" and one thin wrapper per entry used.
#pragma once
#include "SysUtils.h"
#include <atomic>
#include <cstdint>
#include <mutex>

// Entry indexes. 4, 5 and 15 are our library's additions (pending bytes, time-out, host name);
// a library without them leaves them empty and they are skipped.
enum : int {
    sslInit = 0, sslClientMethod = 3, sslPending = 4, sslSetTimeOut = 5, sslNewContext = 6, sslFreeContext = 7,
    sslNewChannel = 8, sslFreeChannel = 9, sslSetSocket = 10, sslConnect = 11, sslWrite = 12, sslRead = 13,
    sslShutdown = 14, sslSetHostName = 15, sslPeek = 16, sslEntryCount = 17
};

struct TSSLFunctionTable {
    HMODULE Module = nullptr;
    void *CreateInterface = nullptr;
    void *Entries[sslEntryCount] = {};

    // Loads "SSL.dll" from the program folder once; a failed load is tried again at the next call.
    // True when the library is loaded and its table filled.
    bool Load();
    // Load, then entry 0 when present (its result), else 0.
    int Init();
    void Unload();
    bool Has(int index) const { return Loaded() && Entries[index] != nullptr; }
    bool Loaded() const { return FLoaded.load(std::memory_order_acquire); }

    // The library's path: "SSL.dll" in the folder of the running program.
    static String LibraryPath();

private:
    std::atomic<bool> FLoaded{false};
    std::mutex FLock;
};

extern TSSLFunctionTable SSLFunctionTable;

// Thin wrappers; a missing entry returns the failure value (0, null or -1) without a call.
int SSL_library_init();
void *SSL_client_method();
int SSL_pending(void *channel);
int SSL_set_timeout(void *channel, int ms);
void *SSL_CTX_new(void *method);
void SSL_CTX_free(void *context);
void *SSL_new(void *context);
void SSL_free(void *channel);
int SSL_set_fd(void *channel, uintptr_t socket);
int SSL_connect(void *channel);
int SSL_write(void *channel, const void *buffer, int count);
int SSL_read(void *channel, void *buffer, int count);
int SSL_shutdown(void *channel);
int SSL_set_host_name(void *channel, const char *host);
int SSL_peek(void *channel, void *buffer, int count);
