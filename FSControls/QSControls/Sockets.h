// Stand-in for the class library's blocking TCP client component over Winsock.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include "Components.h"
#include "Events.h"
#include <atomic>

VCL_DECLARE_EXCEPTION(ESocketError, Exception)

using TSocketNotifyEvent = TNotifyEvent;
// Socket error code of a failed call; without a handler the component raises ESocketError.
using TSocketErrorEvent = TMethod<void(TObject *Sender, int SocketError)>;
// Bytes received or sent; DataLen is the count of the call.
using TSocketDataEvent = TMethod<void(TObject *Sender, char *Buf, int &DataLen)>;

class TTcpClient : public TComponent {
    VCL_CLASS(TTcpClient, TComponent)
public:
    explicit TTcpClient(TComponent *owner = nullptr);
    ~TTcpClient() override;

    String RemoteHost;
    String RemotePort;   // number or service name

    // Makes the socket (running SetSocketOptions on the new handle) and connects. False on failure;
    // the error went to HandleError. A non-blocking connect in progress leaves the socket open.
    virtual bool Connect();
    bool Open() { return Connect(); }
    void Disconnect();
    void Close() { Disconnect(); }

    bool Active() const { return FHandle != INVALID_SOCKET; }
    bool Connected() const { return FConnected; }
    SOCKET Handle() const { return FHandle; }

    int PeekBuf(void *buf, int count);
    int ReceiveBuf(void *buf, int count, int flags = 0);
    int SendBuf(const void *buf, int count, int flags = 0);
    // True when the socket is readable (data or end) within the time.
    bool WaitForData(int timeoutMs);
    // Bytes the system holds for a receive now (0 when none, or on an error); never waits.
    int BytesAvailable();
    // Shuts the socket down in both directions; safe from any thread. Blocked calls return.
    void Cancel();

    TSocketNotifyEvent OnCreateHandle;
    TSocketNotifyEvent OnDestroyHandle;
    TSocketNotifyEvent OnConnect;
    TSocketNotifyEvent OnDisconnect;
    TSocketDataEvent OnReceive;
    TSocketDataEvent OnSend;
    TSocketErrorEvent OnError;

protected:
    // Hook for a newly made socket handle (raises OnCreateHandle).
    virtual void SetSocketOptions();
    // Hook for socket errors: OnError, or ESocketError when no handler is set.
    virtual void HandleError(int code);
    // rc, after passing WSAGetLastError to HandleError when rc is SOCKET_ERROR.
    int ErrorCheck(int rc);
    // Marks the socket connected and raises OnConnect.
    void DoConnected();

    SOCKET FHandle = INVALID_SOCKET;
    bool FConnected = false;
    std::atomic<uintptr_t> FCancelHandle{(uintptr_t)INVALID_SOCKET};
};

// Winsock started once for the process.
bool StartWinsock();
