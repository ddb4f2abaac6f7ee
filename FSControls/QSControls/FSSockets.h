// Transport under the HTTP client: TCP with time-outs, HTTP CONNECT and SOCKS5 proxies, optional TLS.
#pragma once
#include "Sockets.h"
#include "DateUtils.h"
#include <mutex>
#include <vector>

class TSSLClient;
class TFSTCPClient;

VCL_DECLARE_EXCEPTION(ESocksProxyError, Exception)

// Proxy settings: Kind 0 direct, 1 HTTP (CONNECT) proxy, 2 SOCKS5 proxy.
struct TFSProxyInfo {
    unsigned char Kind = 0;
    String Host;
    String Port;
    String UserName;
    String Password;
    String Extra;   // not used
};

// The process-wide proxy record; nothing fills it, so connections go direct.
TFSProxyInfo &FSProxyInfo();

struct TLingerSetting {
    unsigned short OnOff = 0;
    unsigned short Seconds = 0;
};

class TTcpClientEx : public TTcpClient {
    VCL_CLASS(TTcpClientEx, TTcpClient)
public:
    explicit TTcpClientEx(TComponent *owner = nullptr);

    bool TimedConnect = false;
    bool WouldBlock = false;
    int ConnectTimeout = 0;   // ms; 0 connects without a time-out
    bool NoDelay = false;
    int SendTimeout = 0;
    // Socket buffer sizes; one below the system's default leaves the default (a small receive
    // buffer only throttles the peer).
    int SendBufferSize = 8192;
    int ReceiveTimeout = 0;
    int ReceiveBufferSize = 8192;

    const TLingerSetting &Linger() const { return FLinger; }
    void SetLinger(const TLingerSetting &value);
    // Applies the linger setting to an open socket.
    void ApplyLinger();

    // With ConnectTimeout set, gives up after that time (whole seconds and the rest in microseconds).
    bool Connect() override;

protected:
    void SetSocketOptions() override;
    void HandleError(int code) override;

private:
    TLingerSetting FLinger;
};

class TFSTCPProxy : public TObject {
    VCL_CLASS(TFSTCPProxy, TObject)
public:
    explicit TFSTCPProxy(TFSTCPClient *client) : Client(client) {}

    TFSTCPClient *Client;
    unsigned char Kind = 0;
    String Host, Port, UserName, Password;
    int TimeOut = 10000;

    void Assign(const TFSProxyInfo &info);
    bool HasAuth() const { return !UserName.empty(); }
    // Connects directly or through the proxy; SOCKS5 protocol errors raise ESocksProxyError
    // (the socket is closed first).
    bool Open(const String &host, const String &port);
    bool HttpConnect(const String &host, const String &port);
    bool Socks5Connect(const String &host, const String &port);

private:
    bool RecvExact(unsigned char *buf, int count);
};

using TFSClientErrorEvent = TMethod<void(TObject *Sender, int ErrorCode)>;

class TFSTCPClient : public TObject {
    VCL_CLASS(TFSTCPClient, TObject)
public:
    TFSTCPClient();
    ~TFSTCPClient() override;

    TTcpClientEx *Socket = nullptr;
    TSSLClient *TLS = nullptr;
    TFSTCPProxy *Proxy = nullptr;
    String Host;
    String Port;
    bool UseTLS = false;
    TFSClientErrorEvent OnError;
    TNotifyEvent OnDisconnect;
    TNotifyEvent OnConnect;
    TSocketDataEvent OnReceive;
    TSocketDataEvent OnSend;
    TDateTime LastActivity = 0;

    // Connects (direct or through the proxy) and starts TLS when UseTLS is set; true when already open.
    bool Open();
    // Frees the TLS channel and closes the socket. From another thread while this connection is
    // in use, it only shuts the socket down (blocked calls return) and the owner frees later.
    void Close();
    // Shuts the socket down without freeing anything; safe from any thread.
    void Cancel();
    bool Connected() const;
    int ConnectTimeout() const { return Socket->ConnectTimeout; }
    bool IsHttpProxy() const { return Proxy->Kind == 1; }
    bool HasProxy() const { return Proxy->Kind != 0; }
    // "Proxy-Authorization" header line (with CR LF) for a request on this connection. Always empty:
    // an HTTP proxy is only used as a CONNECT tunnel, which carried the credentials itself.
    AnsiString ProxyAuthorizationLine() const;

    void SetHost(const String &value);
    void SetPort(const String &value);
    void SetSSL(bool value);
    bool StartTLS();
    void StopTLS();

    int PeekBuf(void *buf, int count);
    int ReceiveBuf(void *buf, int count);
    int SendBuf(const void *buf, int count);
    int SendText(const AnsiString &text, const AnsiString &suffix = "\r\n");
    int SendText(const String &text, const String &suffix = L"\r\n");
    int SendStream(class TStream *stream);
    // Readable within the time; decrypted TLS bytes already buffered count as readable.
    bool WaitForData(int ms);
    // Bytes beyond the buffered ones (or the end of the data) arrive within the time.
    bool WaitForMore(int ms);
    // Reads what the connection has behind the buffered bytes, waiting for the first byte: the
    // count read, 0 at the end of the data, below 0 on an error.
    int ReceiveMore();
    // Reads up to the delimiter (taken as 8-bit text); true when it was found.
    bool ReadLn(AnsiString &text, int ms, const AnsiString &delimiter = "\r\n");
    bool ReadLn(String &text, int ms, const String &delimiter = L"\r\n");

    // Longest line ReadLn accepts before giving up.
    static constexpr size_t MaxLineLength = 65536;
    // Bytes read from the connection ahead of the caller: peeks, lines and reads smaller than this
    // are served from them, so that a body is received in few large pieces whatever the caller's
    // piece size (every system call is costly under Wine).
    static constexpr size_t InputBufferSize = 1024 * 1024;
    size_t Buffered() const { return FInEnd - FInPos; }

private:
    // Reads what the connection has (waiting for the first byte) behind the buffered bytes:
    // the count read, 0 at the end of the data, below 0 on an error.
    int FillInput();
    int TakeInput(void *buf, int count, bool consume);
    // Bytes can be received now without waiting (decrypted, or held by the system).
    bool ReadableNow();
    void CloseLocked();
    void SockError(TObject *Sender, int code);
    void SockDisconnect(TObject *Sender);
    void SockConnect(TObject *Sender);
    void SockReceive(TObject *Sender, char *buf, int &len);
    void SockSend(TObject *Sender, char *buf, int &len);

    std::recursive_mutex FLock;
    std::atomic<bool> FCancelled{false};
    std::vector<char> FIn;
    size_t FInPos = 0, FInEnd = 0;
};

// 8-bit text of a wide text: one byte per character below 256, else UTF-8 of the whole text.
AnsiString To8Bit(const String &text);
