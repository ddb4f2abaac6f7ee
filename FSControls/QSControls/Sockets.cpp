#include "Sockets.h"
#include <mutex>

bool StartWinsock()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        WSADATA data;
        ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return ok;
}

TTcpClient::TTcpClient(TComponent *owner) : TComponent(owner)
{
    StartWinsock();
}

TTcpClient::~TTcpClient()
{
    // No events from a half-destroyed object.
    OnDisconnect.Clear();
    OnDestroyHandle.Clear();
    Disconnect();
}

void TTcpClient::SetSocketOptions() { OnCreateHandle(this); }

void TTcpClient::HandleError(int code)
{
    if (OnError) {
        OnError(this, code);
        return;
    }
    throw ESocketError(Format(L"Socket Error # %d\r\n%s", {code, SysErrorMessage((unsigned long)code)}));
}

int TTcpClient::ErrorCheck(int rc)
{
    if (rc == SOCKET_ERROR) {
        int code = WSAGetLastError();
        if (code != 0) HandleError(code);
    }
    return rc;
}

void TTcpClient::DoConnected()
{
    FConnected = true;
    OnConnect(this);
}

bool TTcpClient::Connect()
{
    if (FConnected) return true;
    if (Active()) Disconnect();
    AnsiString host = WideToUtf8(RemoteHost);
    AnsiString port = WideToUtf8(RemotePort);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *list = nullptr;
    int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    if (rc != 0 || !list) {
        HandleError(rc != 0 ? rc : WSAHOST_NOT_FOUND);
        return false;
    }
    // IPv4 first, as the class library's component only knows IPv4.
    addrinfo *pick = list;
    for (addrinfo *a = list; a; a = a->ai_next)
        if (a->ai_family == AF_INET) {
            pick = a;
            break;
        }
    SOCKET s = socket(pick->ai_family, pick->ai_socktype, pick->ai_protocol);
    if (s == INVALID_SOCKET) {
        freeaddrinfo(list);
        ErrorCheck(SOCKET_ERROR);
        return false;
    }
    FHandle = s;
    FCancelHandle.store((uintptr_t)s);
    bool ok = false;
    int code = 0;
    try {
        SetSocketOptions();
        int rc = connect(s, pick->ai_addr, (int)pick->ai_addrlen);
        code = rc == SOCKET_ERROR ? WSAGetLastError() : 0;
        ok = ErrorCheck(rc) == 0;
    } catch (...) {
        freeaddrinfo(list);
        Disconnect();
        throw;
    }
    freeaddrinfo(list);
    if (ok)
        DoConnected();
    else if (code != WSAEWOULDBLOCK && code != WSAEINPROGRESS)
        Disconnect();   // a refused connect leaves no half-open handle behind
    return ok;
}

void TTcpClient::Disconnect()
{
    if (FHandle == INVALID_SOCKET) return;
    bool wasConnected = FConnected;
    FConnected = false;
    SOCKET s = FHandle;
    FHandle = INVALID_SOCKET;
    FCancelHandle.store((uintptr_t)INVALID_SOCKET);
    closesocket(s);
    OnDestroyHandle(this);
    if (wasConnected) OnDisconnect(this);
}

void TTcpClient::Cancel()
{
    uintptr_t h = FCancelHandle.load();
    if (h != (uintptr_t)INVALID_SOCKET) shutdown((SOCKET)h, SD_BOTH);
}

int TTcpClient::PeekBuf(void *buf, int count)
{
    if (!Active()) return SOCKET_ERROR;
    return ErrorCheck(recv(FHandle, static_cast<char *>(buf), count, MSG_PEEK));
}

int TTcpClient::ReceiveBuf(void *buf, int count, int flags)
{
    if (!Active()) return SOCKET_ERROR;
    int r = ErrorCheck(recv(FHandle, static_cast<char *>(buf), count, flags));
    if (r != SOCKET_ERROR) OnReceive(this, static_cast<char *>(buf), r);
    return r;
}

int TTcpClient::SendBuf(const void *buf, int count, int flags)
{
    if (!Active()) return SOCKET_ERROR;
    int r = ErrorCheck(send(FHandle, static_cast<const char *>(buf), count, flags));
    if (r != SOCKET_ERROR) OnSend(this, const_cast<char *>(static_cast<const char *>(buf)), r);
    return r;
}

bool TTcpClient::WaitForData(int timeoutMs)
{
    if (!Active()) return false;
    fd_set rd;
    FD_ZERO(&rd);
    FD_SET(FHandle, &rd);
    if (timeoutMs < 0) timeoutMs = 0;
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    int r = select(0, &rd, nullptr, nullptr, &tv);
    if (r == SOCKET_ERROR) {
        ErrorCheck(r);
        return false;
    }
    return r > 0;
}

int TTcpClient::BytesAvailable()
{
    if (!Active()) return 0;
    u_long n = 0;
    if (ioctlsocket(FHandle, FIONREAD, &n) == SOCKET_ERROR) return 0;
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : (int)n;
}
