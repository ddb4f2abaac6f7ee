// A loopback server of our own for behaviour no real peer shows (split lines, stalls, bad replies).
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

class FakeServer {
public:
    // Serves up to `connections` clients one after the other with the handler; each accept waits 10 s at most.
    explicit FakeServer(std::function<void(SOCKET)> handler, int connections = 1) : FHandler(std::move(handler))
    {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
        FListen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FListen, (sockaddr *)&a, sizeof a);
        listen(FListen, 4);
        int len = sizeof a;
        getsockname(FListen, (sockaddr *)&a, &len);
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this, connections] {
            for (int i = 0; i < connections && !FStop; ++i) {
                fd_set rd;
                FD_ZERO(&rd);
                FD_SET(FListen, &rd);
                timeval tv{10, 0};
                if (select(0, &rd, nullptr, nullptr, &tv) != 1) break;
                SOCKET c = accept(FListen, nullptr, nullptr);
                if (c == INVALID_SOCKET) break;
                FHandler(c);
                closesocket(c);
            }
        });
    }
    ~FakeServer()
    {
        FStop = true;
        closesocket(FListen);
        if (FThread.joinable()) FThread.join();
    }
    int Port() const { return FPort; }
    std::wstring PortText() const { return std::to_wstring(FPort); }

    static void Send(SOCKET s, const std::string &bytes) { send(s, bytes.data(), (int)bytes.size(), 0); }
    // Reads what arrives within the time (until the peer is quiet for `quietMs` after the first bytes).
    static std::string Recv(SOCKET s, int firstMs = 5000, int quietMs = 100)
    {
        std::string out;
        int wait = firstMs;
        for (;;) {
            fd_set rd;
            FD_ZERO(&rd);
            FD_SET(s, &rd);
            timeval tv{wait / 1000, (wait % 1000) * 1000};
            if (select(0, &rd, nullptr, nullptr, &tv) != 1) break;
            char buf[4096];
            int n = recv(s, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.append(buf, n);
            wait = quietMs;
        }
        return out;
    }
    // Reads exactly n bytes (or fewer when the peer stops).
    static std::string RecvN(SOCKET s, size_t n, int ms = 5000)
    {
        std::string out;
        while (out.size() < n) {
            fd_set rd;
            FD_ZERO(&rd);
            FD_SET(s, &rd);
            timeval tv{ms / 1000, (ms % 1000) * 1000};
            if (select(0, &rd, nullptr, nullptr, &tv) != 1) break;
            char buf[512];
            int k = recv(s, buf, (int)std::min<size_t>(sizeof buf, n - out.size()), 0);
            if (k <= 0) break;
            out.append(buf, k);
        }
        return out;
    }

private:
    std::function<void(SOCKET)> FHandler;
    SOCKET FListen = INVALID_SOCKET;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
