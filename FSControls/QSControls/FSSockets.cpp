/*
 * Provides a TCP client that connects directly, through an HTTP CONNECT proxy or through SOCKS5,
 * can switch the socket to TLS, and reads through its own input buffer. TTcpClientEx adds socket
 * options and a connect bounded by ConnectTimeout. TFSTCPProxy, copied from the process-wide proxy
 * settings, opens the socket and runs the proxy handshake through its owning TFSTCPClient.
 * TFSTCPClient serialises reads, writes and state changes on a recursive mutex, fills FIn from TLS
 * or the socket, and builds ReadLn on PeekBuf and ReceiveBuf. Cancel only sets a flag and cancels
 * the socket; the next Open or Close clears it.
 */
#include "FSSockets.h"
#include "Base64.h"
#include "FSSocketConsts.h"
#include "SSLClient.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#if __has_include("Streams.h")
#include "Streams.h"
// Stream support is compiled in only when the header exists; without it SendStream sends nothing
// and returns 0.
#define FS_HAVE_STREAMS 1
#endif

namespace {
std::unique_ptr<TFSProxyInfo> gProxyInfo;
std::once_flag gProxyOnce;
} // namespace

TFSProxyInfo &FSProxyInfo()
{
    // The settings are created on the first call from any thread; later calls return the same
    // object.
    std::call_once(gProxyOnce, [] { gProxyInfo = std::make_unique<TFSProxyInfo>(); });
    return *gProxyInfo;
}

// Same rule as Base64Bytes: one byte per character when all are below 256, else UTF-8.
AnsiString To8Bit(const String &text)
{
    for (wchar_t c : text)
        if (c > 255) return WideToUtf8(text);
    AnsiString out;
    out.reserve(text.size());
    for (wchar_t c : text) out.push_back((char)(unsigned char)c);
    return out;
}

// ---- TTcpClientEx ------------------------------------------------------------------------------

TTcpClientEx::TTcpClientEx(TComponent *owner) : TTcpClient(owner) {}

void TTcpClientEx::SetLinger(const TLingerSetting &value)
{
    // Unchanged settings do nothing. New ones are stored and applied now if the socket is open, or
    // later by SetSocketOptions.
    if (value.OnOff == FLinger.OnOff && value.Seconds == FLinger.Seconds) return;
    FLinger = value;
    ApplyLinger();
}

void TTcpClientEx::ApplyLinger()
{
    if (!Active()) return;
    linger l{FLinger.OnOff, FLinger.Seconds};
    ErrorCheck(setsockopt(FHandle, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&l), sizeof l));
}

void TTcpClientEx::SetSocketOptions()
{
    TTcpClient::SetSocketOptions();
    // Zero leaves the system timeout. The value is in milliseconds, passed as the DWORD Winsock
    // expects.
    if (SendTimeout != 0) {
        DWORD v = (DWORD)SendTimeout;
        setsockopt(FHandle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&v), sizeof v);
    }
    if (ReceiveTimeout != 0) {
        DWORD v = (DWORD)ReceiveTimeout;
        setsockopt(FHandle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&v), sizeof v);
    }
    // Only ever raised: the system's own sizes (and its automatic tuning) serve far better than a
    // small fixed buffer, with which every receive carries a few KB.
    for (auto [option, size] : {std::pair{SO_SNDBUF, SendBufferSize}, std::pair{SO_RCVBUF, ReceiveBufferSize}}) {
        int current = 0, len = sizeof current;
        // If the system already gives 64 KB and 8 KB is asked, nothing is set, while asking for
        // 256 KB raises it. A failed getsockopt falls through to the set.
        if (getsockopt(FHandle, SOL_SOCKET, option, reinterpret_cast<char *>(&current), &len) == 0 && size <= current)
            continue;
        setsockopt(FHandle, SOL_SOCKET, option, reinterpret_cast<const char *>(&size), sizeof size);
    }
    // Any nonzero value turns TCP_NODELAY on.
    int nd = NoDelay ? -1 : 0;
    ErrorCheck(setsockopt(FHandle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&nd), sizeof nd));
    ApplyLinger();
    // A timed connect needs a non-blocking socket, so the base Connect returns at once with "would
    // block" and Connect can wait in select.
    if (TimedConnect) {
        u_long nb = 1;
        ErrorCheck(ioctlsocket(FHandle, FIONBIO, &nb));
    }
}

void TTcpClientEx::HandleError(int code)
{
    // Records whether the error only means the connect is under way. During a timed connect that
    // is expected and is not passed to the base handler.
    WouldBlock = code == WSAEWOULDBLOCK || code == WSAEINPROGRESS;
    if (TimedConnect && WouldBlock) return;
    TTcpClient::HandleError(code);
}

bool TTcpClientEx::Connect()
{
    if (Connected()) return true;
    // A ConnectTimeout of zero means a plain blocking connect.
    TimedConnect = ConnectTimeout != 0;
    WouldBlock = false;
    bool ok;
    try {
        ok = TTcpClient::Connect();
    } catch (...) {
        // The flag is cleared on every path, so later errors are reported normally.
        TimedConnect = false;
        throw;
    }
    // Nothing to wait for when the connect is not timed, already succeeded, failed outright, or
    // the socket was closed.
    if (!TimedConnect || ok || !WouldBlock || !Active()) {
        TimedConnect = false;
        return ok;
    }
    TimedConnect = false;
    fd_set wr, ex;
    FD_ZERO(&wr);
    FD_SET(FHandle, &wr);
    FD_ZERO(&ex);
    FD_SET(FHandle, &ex);
    // ConnectTimeout is in milliseconds: 2500 gives 2 s and 500000 µs.
    timeval tv{ConnectTimeout / 1000, (ConnectTimeout % 1000) * 1000};
    // Winsock ignores the first argument. Writable means connected, and the exception set reports
    // a failed attempt.
    int r = select(0, nullptr, &wr, &ex, &tv);
    int soError = 0;
    int len = sizeof soError;
    // Success needs writability and a zero SO_ERROR. Blocking mode is then restored and
    // DoConnected is called here, because the base Connect returned before the connection was
    // made.
    if (r > 0 && FD_ISSET(FHandle, &wr) &&
        getsockopt(FHandle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&soError), &len) == 0 && soError == 0) {
        u_long nb = 0;
        ErrorCheck(ioctlsocket(FHandle, FIONBIO, &nb));
        DoConnected();
        return true;
    }
    // Zero from select is a timeout, and SOCKET_ERROR goes to ErrorCheck. Any other case reports
    // the socket's own error, or "connection refused" when it read as zero.
    if (r == 0) HandleError(WSAETIMEDOUT);
    else if (r == SOCKET_ERROR) ErrorCheck(r);
    else HandleError(soError ? soError : WSAECONNREFUSED);
    // Every failed timed connect closes the socket.
    Disconnect();
    return false;
}

// ---- TFSTCPProxy ------------------------------------------------------------------------------

void TFSTCPProxy::Assign(const TFSProxyInfo &info)
{
    Kind = info.Kind;
    Host = info.Host;
    Port = info.Port;
    UserName = info.UserName;
    Password = info.Password;
}

bool TFSTCPProxy::Open(const String &host, const String &port)
{
    TTcpClientEx *s = Client->Socket;
    // Handshake waits use the connect timeout, or 10000 ms when it is zero.
    TimeOut = s->ConnectTimeout != 0 ? s->ConnectTimeout : 10000;
    // Kind 0 connects straight to the target, 1 through an HTTP CONNECT proxy, and 2 through
    // SOCKS5; any other value fails.
    if (Kind == 0) {
        s->RemoteHost = host;
        s->RemotePort = port;
        return s->Connect();
    }
    if (Kind != 1 && Kind != 2) return false;
    s->RemoteHost = Host;
    s->RemotePort = Port;
    if (!s->Connect()) return false;
    bool ok = false;
    try {
        ok = Kind == 1 ? HttpConnect(host, port) : Socks5Connect(host, port);
    } catch (...) {
        s->Disconnect();
        throw;
    }
    // OnConnect is raised only once the tunnel is up; SockConnect holds back the socket's own
    // connect event whenever a proxy is used.
    if (ok)
        Client->OnConnect(Client);
    else
        s->Disconnect();
    return ok;
}

bool TFSTCPProxy::HttpConnect(const String &host, const String &port)
{
    if (!Client->Socket->Connected()) return false;
    // For example "CONNECT example.com:443 HTTP/1.0", then optional Basic credentials and an empty
    // line.
    AnsiString req = "CONNECT " + To8Bit(host) + ":" + To8Bit(port) + " HTTP/1.0\r\n";
    if (HasAuth())
        req += "Proxy-Authorization: Basic " + Base64EncodeBytes(Base64Bytes(UserName + L":" + Password)) + "\r\n";
    req += "\r\n";
    // A short send counts as failure.
    if (Client->SendText(req, AnsiString()) != (int)req.size()) return false;
    if (!Client->WaitForData(TimeOut)) return false;
    AnsiString status;
    if (!Client->ReadLn(status, TimeOut)) return false;
    bool ok = false;
    // Success needs 200 as the first run of digits after the first space: "HTTP/1.1 200 Connection
    // established" gives 200. The under-10-digit check keeps atoi within int range.
    size_t blank = status.find(' ');
    if (blank != AnsiString::npos) {
        size_t d = status.find_first_of("0123456789", blank);
        if (d != AnsiString::npos) {
            size_t e = status.find_first_not_of("0123456789", d);
            AnsiString digits = status.substr(d, e == AnsiString::npos ? AnsiString::npos : e - d);
            ok = digits.size() < 10 && std::atoi(digits.c_str()) == 200;
        }
    }
    // The rest of the reply head.
    AnsiString line;
    // Reads header lines until the blank line, or until nothing arrives within 10 ms, so the reply
    // head is not left in front of the tunnelled data.
    while (Client->WaitForData(10)) {
        if (!Client->ReadLn(line, 10)) break;
        if (line.empty()) break;
    }
    return ok;
}

bool TFSTCPProxy::RecvExact(unsigned char *buf, int count)
{
    // Loops until count bytes arrive; a timeout, error or closed peer gives false and leaves a
    // partial buffer.
    int got = 0;
    while (got < count) {
        if (!Client->WaitForData(TimeOut)) return false;
        int r = Client->ReceiveBuf(buf + got, count - got);
        if (r <= 0) return false;
        got += r;
    }
    return true;
}

bool TFSTCPProxy::Socks5Connect(const String &host, const String &port)
{
    if (!Client->Socket->Connected()) return false;
    auto send = [this](const AnsiString &bytes) { return Client->SendBuf(bytes.data(), (int)bytes.size()) == (int)bytes.size(); };
    auto wait = [this] {
        if (!Client->WaitForData(TimeOut)) throw ESocksProxyError(sSocksTimeout);
    };
    // The greeting offers one method: 2 (user name and password) when credentials are set, else 0
    // (none). The reply must echo it, and 0xFF means none was accepted.
    const unsigned char method = HasAuth() ? 2 : 0;
    if (!send(AnsiString{5, 1, (char)method})) return false;
    wait();
    unsigned char reply[512];
    if (!RecvExact(reply, 2)) return false;
    if (reply[1] != method || reply[1] == 0xFF) throw ESocksProxyError(sSocksInvalidAuthMethod);

    if (HasAuth()) {
        AnsiString user = To8Bit(UserName), pass = To8Bit(Password);
        // Each credential is sent with a one-byte length, so longer ones cannot be expressed.
        if (user.size() > 255 || pass.size() > 255) throw ESocksProxyError(sSocksAuthError);
        AnsiString msg;
        // Sub-negotiation version 1, then the length-prefixed user and password. A nonzero status
        // in the reply means the login was refused.
        msg += (char)1;
        msg += (char)user.size();
        msg += user;
        msg += (char)pass.size();
        msg += pass;
        if (!send(msg)) return false;
        wait();
        if (!RecvExact(reply, 2)) return false;
        if (reply[1] != 0) throw ESocksProxyError(sSocksAuthError);
    }

    AnsiString name = To8Bit(host);
    if (name.empty() || name.size() > 255) throw ESocksProxyError(sSocksAddrNotSupported);
    int portNo = StrToIntDef(port, 0);
    // An unparsable or out-of-range port is sent as 0.
    if (portNo < 0 || portNo > 65535) portNo = 0;
    // The request is version 5, command 1 (connect), reserved 0, address type 3 (domain name),
    // then the length-prefixed name and the port high byte first. Port 443 gives bytes 1 and 187.
    AnsiString req{5, 1, 0, 3};
    req += (char)name.size();
    req += name;
    req += (char)(portNo >> 8 & 0xFF);
    req += (char)(portNo & 0xFF);
    if (!send(req)) return false;
    wait();
    // Five bytes cover version, status, reserved, address type and the first byte of the bound
    // address.
    if (!RecvExact(reply, 5)) return false;
    switch (reply[1]) {
    case 0: {
        int rest;
        // The rest of the bound address plus two port bytes, minus the one already read. IPv4
        // needs 4 + 2 - 1 = 5 and IPv6 needs 16 + 2 - 1 = 17. A domain needs its length byte
        // reply[4] plus 2, at most 257, which fits the 512-byte buffer.
        switch (reply[3]) {
        case 1: rest = 5; break;
        case 3: rest = reply[4] + 2; break;
        case 4: rest = 17; break;
        default: throw ESocksProxyError(sSocksAddrNotSupported);
        }
        if (!Client->WaitForData(TimeOut)) throw ESocksProxyError(sSocksTimeout);
        return RecvExact(reply, rest);
    }
    // Status codes 1 to 8 each throw with their own text rather than returning false.
    case 1: throw ESocksProxyError(sSocksGeneralFailure);
    case 2: throw ESocksProxyError(sSocksNotAllowed);
    case 3: throw ESocksProxyError(sSocksNetUnreachable);
    case 4: throw ESocksProxyError(sSocksHostUnreachable);
    case 5: throw ESocksProxyError(sSocksConnRefused);
    case 6: throw ESocksProxyError(sSocksTTLExpired);
    case 7: throw ESocksProxyError(sSocksCmdNotSupported);
    case 8: throw ESocksProxyError(sSocksAddrNotSupported);
    default: throw ESocksProxyError(sSocksUnknownError);
    }
}

// ---- TFSTCPClient -----------------------------------------------------------------------------

TFSTCPClient::TFSTCPClient()
{
    // Socket events are routed through the Sock* handlers to this client's own events.
    Socket = Create<TTcpClientEx>(nullptr);
    Socket->OnError = MakeMethod(this, &TFSTCPClient::SockError);
    Socket->OnDisconnect = MakeMethod(this, &TFSTCPClient::SockDisconnect);
    Socket->OnConnect = MakeMethod(this, &TFSTCPClient::SockConnect);
    Socket->OnReceive = MakeMethod(this, &TFSTCPClient::SockReceive);
    Socket->OnSend = MakeMethod(this, &TFSTCPClient::SockSend);
    Proxy = new TFSTCPProxy(this);
    // Proxy settings are copied once here; later changes to FSProxyInfo do not reach this client.
    Proxy->Assign(FSProxyInfo());
}

TFSTCPClient::~TFSTCPClient()
{
    // Cancel first so a thread inside a call sees the cancelled flag, then wait for the lock
    // before freeing anything.
    Cancel();
    std::lock_guard<std::recursive_mutex> guard(FLock);
    CloseLocked();
    delete Proxy;
    Proxy = nullptr;
    // Cleared before Free so no disconnect event from the socket reaches this object while it is
    // being destroyed.
    Socket->OnDisconnect.Clear();
    Socket->Free();
    Socket = nullptr;
}

void TFSTCPClient::SockError(TObject *, int code) { OnError(this, code); }
void TFSTCPClient::SockDisconnect(TObject *) { OnDisconnect(this); }
void TFSTCPClient::SockConnect(TObject *)
{
    // With a proxy, OnConnect waits until TFSTCPProxy::Open finishes the handshake.
    if (Proxy->Kind == 0) OnConnect(this);
}
void TFSTCPClient::SockReceive(TObject *, char *buf, int &len) { OnReceive(this, buf, len); }
void TFSTCPClient::SockSend(TObject *, char *buf, int &len) { OnSend(this, buf, len); }

bool TFSTCPClient::Connected() const
{
    // A cancelled client reports not connected even while its socket is still open.
    return Socket && Socket->Active() && !FCancelled.load();
}

bool TFSTCPClient::Open()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // A cancelled connection is torn down first, which also clears the flag, so Open starts fresh.
    if (FCancelled.load()) CloseLocked();
    if (Connected()) return true;
    if (!Proxy->Open(Host, Port)) return false;
    // A failed TLS handshake closes the connection, so the next Open retries from scratch.
    if (UseTLS && !StartTLS()) {
        CloseLocked();
        return false;
    }
    return true;
}

void TFSTCPClient::Cancel()
{
    FCancelled.store(true);
    if (Socket) Socket->Cancel();
}

void TFSTCPClient::Close()
{
    // If another thread holds the lock, Close only cancels instead of waiting for it.
    std::unique_lock<std::recursive_mutex> guard(FLock, std::try_to_lock);
    if (!guard.owns_lock()) {
        // Another thread is inside a call on this connection: never free under it.
        Cancel();
        return;
    }
    CloseLocked();
}

void TFSTCPClient::CloseLocked()
{
    // Unread input is dropped with the connection so it never reaches the next one. TLS is
    // detached from the member before being deleted.
    FInPos = FInEnd = 0;
    if (TLS) {
        TSSLClient *tls = TLS;
        TLS = nullptr;
        delete tls;
    }
    if (Socket->Active()) Socket->Disconnect();
    // Clearing the flag lets the client be opened again.
    FCancelled.store(false);
}

// Always empty here; HTTP proxy credentials are built in HttpConnect.
AnsiString TFSTCPClient::ProxyAuthorizationLine() const { return AnsiString(); }

void TFSTCPClient::SetHost(const String &value)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // The same value keeps the connection open; a new one closes it before taking effect.
    if (value == Host) return;
    CloseLocked();
    Host = value;
}

void TFSTCPClient::SetPort(const String &value)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (value == Port) return;
    CloseLocked();
    Port = value;
}

void TFSTCPClient::SetSSL(bool value)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // Switching on while connected starts TLS at once and keeps UseTLS only if the handshake
    // succeeds. While disconnected, the change applies at the next Open.
    if (value == UseTLS) return;
    UseTLS = value;
    if (!Connected()) return;
    if (value)
        UseTLS = StartTLS();
    else
        StopTLS();
}

bool TFSTCPClient::StartTLS()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (TLS) return true;
    if (!Socket->Active() || FCancelled.load()) return false;
    // Bytes that came before the handshake were never the server's to send; the channel would miss them.
    if (Buffered() != 0) return false;
    auto *tls = new TSSLClient((uintptr_t)Socket->Handle());
    tls->HostName = WideToUtf8(Host);
    // The handshake wait follows the proxy's timeout, 10000 ms when that is not positive.
    tls->TimeOut = Proxy->TimeOut > 0 ? Proxy->TimeOut : 10000;
    if (!tls->Connect()) {
        delete tls;
        return false;
    }
    // After the handshake, a wait for the rest of a record is bounded like the HTTP client's waits.
    tls->SetTimeOut(Socket->ReceiveTimeout > 0 ? Socket->ReceiveTimeout : 60000);
    // TLS is set only after a successful handshake, so reads never go through a half-made channel.
    TLS = tls;
    return true;
}

void TFSTCPClient::StopTLS()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (TLS) {
        TSSLClient *tls = TLS;
        TLS = nullptr;
        delete tls;
    }
    UseTLS = false;
}

int TFSTCPClient::FillInput()
{
    // The buffer is allocated on first use.
    if (FIn.empty()) FIn.resize(InputBufferSize);
    // Compacts before reading. An empty buffer restarts at 0, and unread bytes move to the front:
    // FInPos 100 and FInEnd 150 become 0 and 50.
    if (FInPos == FInEnd) {
        FInPos = FInEnd = 0;
    } else if (FInPos > 0) {
        std::memmove(FIn.data(), FIn.data() + FInPos, FInEnd - FInPos);
        FInEnd -= FInPos;
        FInPos = 0;
    }
    const int room = (int)(FIn.size() - FInEnd);
    // -1 when the buffer is already full of unread data.
    if (room <= 0) return -1;
    // Passes on the read's result: above 0 bytes were added, 0 is the end of data, below 0 an
    // error.
    int r = TLS ? TLS->Read(FIn.data() + FInEnd, room) : Socket->ReceiveBuf(FIn.data() + FInEnd, room);
    if (r > 0) {
        FInEnd += (size_t)r;
        LastActivity = Now();
    }
    return r;
}

int TFSTCPClient::TakeInput(void *buf, int count, bool consume)
{
    // Clamped to what is buffered; a negative count copies nothing.
    const int n = (int)std::min<size_t>((size_t)std::max(count, 0), Buffered());
    std::memcpy(buf, FIn.data() + FInPos, (size_t)n);
    if (consume) FInPos += (size_t)n;
    return n;
}

int TFSTCPClient::PeekBuf(void *buf, int count)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FCancelled.load()) return -1;
    if (count <= 0) return 0;
    if (Buffered() == 0) {
        // Like a peek on the socket: waits for the first byte; 0 at the end of the data.
        int r = FillInput();
        if (r <= 0) return r;
    } else if (Buffered() < (size_t)count && ReadableNow()) {
        FillInput();   // more has come since; what is buffered stays either way
    }
    return TakeInput(buf, count, false);
}

int TFSTCPClient::ReceiveBuf(void *buf, int count)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FCancelled.load()) return -1;
    if (count <= 0) return 0;
    if (Buffered() == 0) {
        // Reads at least as large as the buffer go straight to the caller; smaller ones fill the
        // buffer for the next calls, so a smaller piece never means more system calls.
        if ((size_t)count >= InputBufferSize) {
            int r = TLS ? TLS->Read(buf, count) : Socket->ReceiveBuf(buf, count);
            LastActivity = Now();
            return r;
        }
        int r = FillInput();
        if (r <= 0) {
            LastActivity = Now();
            return r;
        }
    }
    // Never more than is buffered, so fewer than count bytes can be returned even when more is on
    // the wire.
    return TakeInput(buf, count, true);
}

int TFSTCPClient::SendBuf(const void *buf, int count)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FCancelled.load()) return -1;
    // Goes through TLS when active; the byte count or negative error is passed on unchanged.
    int r = TLS ? TLS->Write(buf, count) : Socket->SendBuf(buf, count);
    LastActivity = Now();
    return r;
}

int TFSTCPClient::SendText(const AnsiString &text, const AnsiString &suffix)
{
    AnsiString all = text + suffix;
    // An empty text sends nothing and returns 0.
    if (all.empty()) return 0;
    return SendBuf(all.data(), (int)all.size());
}

int TFSTCPClient::SendText(const String &text, const String &suffix) { return SendText(To8Bit(text), To8Bit(suffix)); }

int TFSTCPClient::SendStream(TStream *stream)
{
#ifdef FS_HAVE_STREAMS
    int total = 0;
    char buf[512];
    for (;;) {
        // Sends in 512-byte chunks until Read returns 0 or less.
        int n = (int)stream->Read(buf, sizeof buf);
        if (n <= 0) break;
        int r = SendBuf(buf, n);
        // A negative send returns that error; a zero send returns the bytes sent so far.
        if (r <= 0) return r < 0 ? r : total;
        total += r;
    }
    return total;
#else
    (void)stream;
    return 0;
#endif
}

bool TFSTCPClient::ReadableNow()
{
    if (TLS && TLS->Pending() != 0) return true;   // decrypted bytes waiting, or the channel ended
    // Asking for the count is one cheap call; a wait on the socket costs several times more under Wine.
    return Socket->BytesAvailable() > 0;
}

bool TFSTCPClient::WaitForData(int ms)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (!Connected()) return false;
    // Buffered bytes count as data, so no socket wait is made for them.
    if (Buffered() != 0 || ReadableNow()) return true;
    return Socket->WaitForData(ms);
}

bool TFSTCPClient::WaitForMore(int ms)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (!Connected()) return false;
    // Unlike WaitForData, buffered bytes do not count: ReadLn uses this to wait for bytes beyond
    // those it already holds.
    return ReadableNow() || Socket->WaitForData(ms);
}

int TFSTCPClient::ReceiveMore()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FCancelled.load()) return -1;
    return FillInput();
}

bool TFSTCPClient::ReadLn(AnsiString &text, int ms, const AnsiString &delimiter)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    text.clear();
    if (delimiter.empty()) return false;
    // When no delimiter is found, keep bytes are held back so a delimiter split across two reads
    // is still seen; with "\r\n" that is one byte.
    const size_t keep = delimiter.size() - 1;
    char buf[512];
    for (;;) {
        if (!WaitForData(ms)) return false;
        // At most 511 bytes, so buf[n] has room for a terminating zero.
        int n = PeekBuf(buf, 511);
        if (n <= 0) return false;
        // Too few bytes to consume any without splitting a delimiter: wait for more to arrive.
        if ((size_t)n <= keep) {
            const DWORD start = GetTickCount();
            while ((size_t)n <= keep) {
                const DWORD spent = GetTickCount() - start;
                // The elapsed time is checked against ms on each pass, so this loop waits at most
                // ms in total.
                if ((int)spent >= ms || !WaitForMore(ms - (int)spent) || ReceiveMore() <= 0) return false;
                n = PeekBuf(buf, 511);
                if (n <= 0) return false;
            }
        }
        buf[n] = 0;
        // strnlen stops at a zero byte, so the search and the appended text end there.
        size_t len = strnlen(buf, (size_t)n);
        const char *hit = len >= delimiter.size()
                              ? std::search(buf, buf + len, delimiter.begin(), delimiter.end())
                              : buf + len;
        bool found = hit != buf + len;
        // Consumes through the delimiter when found, else all but keep bytes: 20 peeked bytes
        // without "\r\n" consume 19.
        int want = found ? (int)(hit - buf + delimiter.size()) : n - (int)keep;
        int got = ReceiveBuf(buf, want);
        if (got <= 0) return false;
        // Complete only when the whole requested span was received; the delimiter is then left out
        // of the text.
        bool complete = found && got == want;
        size_t body = complete ? (size_t)got - delimiter.size() : (size_t)got;
        text.append(buf, strnlen(buf, body));
        if (complete) return true;
        // A line growing past MaxLineLength without a delimiter fails.
        if (text.size() > MaxLineLength) return false;
    }
}

bool TFSTCPClient::ReadLn(String &text, int ms, const String &delimiter)
{
    AnsiString raw;
    bool ok = ReadLn(raw, ms, To8Bit(delimiter));
    // Each byte becomes one character of the wide text.
    text.assign(raw.begin(), raw.end());
    return ok;
}
