/*
 * Runs one TLS channel over an already connected socket. The constructor loads the library and
 * makes a context, Connect makes the channel and performs the handshake, Read, Write and Peek pass
 * bytes through it, and Close shuts it down. All calls go through the SSL_ wrappers, which return
 * fallback values when an entry is missing. Negative results are kept in LastResult.
 */
#include "SSLClient.h"
#include "SSLInterface.h"

TSSLClient::TSSLClient(uintptr_t socketHandle) : SocketHandle(socketHandle)
{
    SSLFunctionTable.Init();
    Method = SSL_client_method();
    // Without a method there is nothing to make a context from (and nothing missing is called).
    if (SSLFunctionTable.Has(sslClientMethod)) Context = SSL_CTX_new(Method);
}

TSSLClient::~TSSLClient()
{
    // The channel is closed before its context is freed, since it was made from that context.
    Close();
    if (Context) {
        SSL_CTX_free(Context);
        Context = nullptr;
    }
}

bool TSSLClient::Connect()
{
    const TSSLFunctionTable &t = SSLFunctionTable;
    if (!t.Has(sslNewChannel) || !t.Has(sslSetSocket) || !t.Has(sslConnect) || !Context) {
        LastResult = -1;
        return false;
    }
    Channel = SSL_new(Context);
    if (!Channel) {
        LastResult = -1;
        return false;
    }
    if (!HostName.empty()) SSL_set_host_name(Channel, HostName.c_str());
    if (TimeOut > 0) SSL_set_timeout(Channel, TimeOut);
    SSL_set_fd(Channel, SocketHandle);
    LastResult = SSL_connect(Channel);
    return LastResult > 0;
}

void TSSLClient::Close()
{
    // Close on a closed client does nothing, so the destructor can call it after an explicit
    // Close.
    if (!Channel) return;
    SSL_shutdown(Channel);
    SSL_free(Channel);
    Channel = nullptr;
}

int TSSLClient::Peek(void *buffer, int count)
{
    int r = SSL_peek(Channel, buffer, count);
    // Only negative results overwrite LastResult; 0 and byte counts keep the last error visible.
    if (r < 0) LastResult = r;
    return r;
}

int TSSLClient::Read(void *buffer, int count)
{
    int r = SSL_read(Channel, buffer, count);
    if (r < 0) LastResult = r;
    return r;
}

int TSSLClient::Write(const void *buffer, int count)
{
    int r = SSL_write(Channel, buffer, count);
    if (r < 0) LastResult = r;
    return r;
}

int TSSLClient::Pending() { return Channel ? SSL_pending(Channel) : 0; }

void TSSLClient::SetTimeOut(int ms)
{
    TimeOut = ms;
    // Without an open channel the value is only stored, and Connect applies it to the next
    // handshake.
    if (Channel && ms > 0) SSL_set_timeout(Channel, ms);
}
