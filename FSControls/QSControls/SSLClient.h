// One TLS channel over a connected socket, through the entry table of "SSL.dll".
#pragma once
#include "Object.h"
#include <cstdint>

class TSSLClient : public TObject {
    VCL_CLASS(TSSLClient, TObject)
public:
    // Initialises the library (loading it when needed) and makes a method and a context.
    explicit TSSLClient(uintptr_t socketHandle);
    ~TSSLClient() override;

    uintptr_t SocketHandle = 0;
    void *Channel = nullptr;
    void *Context = nullptr;
    void *Method = nullptr;
    int LastResult = 0;
    // Server name for SNI and the certificate check (sent only when the library offers it).
    AnsiString HostName;
    // Bound of the handshake and of each wait for more bytes, when the library offers it (0 = its default).
    int TimeOut = 0;

    // False when the library or one of its needed entries is missing, or the handshake failed.
    bool Connect();
    // Shuts the channel down and frees it.
    void Close();
    int Peek(void *buffer, int count);
    int Read(void *buffer, int count);
    int Write(const void *buffer, int count);
    // Changes the library's wait bound on an open channel (when the library offers it).
    void SetTimeOut(int ms);
    // Decrypted bytes readable now without waiting; -1 when the channel ended (a read returns at once);
    // 0 when nothing is buffered or the library cannot tell.
    int Pending();
};
