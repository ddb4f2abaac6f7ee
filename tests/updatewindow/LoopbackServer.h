// A small HTTP server on 127.0.0.1 for the window tests: fixed answers by path, a log of the
// request lines, and a path that never answers. Stops with the object; every wait is bounded.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Serves connections one at a time on one thread, so a stalled answer holds up every later request
// until the server stops. Routes and the request log are locked because tests read and write them
// from another thread.
class LoopbackServer {
public:
    struct Answer {
        int Status = 200;
        std::string Body;
        // The connection stays open, unanswered, until FStop is set.
        bool Stall = false;   // read the request, never answer (until the server stops)
    };

    LoopbackServer()
    {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
        FListen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, which getsockname reads back.
        bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(FListen, 8);
        int len = sizeof a;
        getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &len);
        FPort = ntohs(a.sin_port);
        // The thread starts only after FPort is known.
        FThread = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        // FStop is set before the listening socket closes, so the failing accept or select ends
        // Serve and a stalled Handle returns within 20 ms.
        FStop = true;
        closesocket(FListen);
        if (FThread.joinable()) FThread.join();
    }
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    // Path without the query.
    void Route(const std::string &Path, Answer A)
    {
        std::lock_guard<std::mutex> lock(FLock);
        FRoutes[Path] = std::move(A);
    }
    std::wstring Base() const { return L"http://127.0.0.1:" + std::to_wstring(FPort); }
    // The request targets received so far ("/check?pid=1&ver=2").
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FRequests;
    }

private:
    void Serve()
    {
        while (!FStop) {
            fd_set rd;
            FD_ZERO(&rd);
            FD_SET(FListen, &rd);
            timeval tv{0, 100000};
            // The 100 ms select timeout rechecks FStop at least ten times a second. Winsock
            // ignores the first argument.
            if (select(0, &rd, nullptr, nullptr, &tv) != 1) continue;
            SOCKET c = accept(FListen, nullptr, nullptr);
            if (c == INVALID_SOCKET) break;
            Handle(c);
            closesocket(c);
        }
    }
    void Handle(SOCKET c)
    {
        std::string request;
        // Reads until the blank line after the headers, for at most 50 idle waits of 100 ms. Any
        // request body is not read.
        for (int waited = 0; request.find("\r\n\r\n") == std::string::npos && waited < 50 && !FStop;) {
            fd_set rd;
            FD_ZERO(&rd);
            FD_SET(c, &rd);
            timeval tv{0, 100000};
            if (select(0, &rd, nullptr, nullptr, &tv) != 1) {
                ++waited;
                continue;
            }
            char buf[2048];
            int n = recv(c, buf, sizeof buf, 0);
            // On a closed or failed connection the request is dropped unlogged.
            if (n <= 0) return;
            request.append(buf, n);
        }
        // The target sits between the first two spaces of the request line. Without both spaces
        // nothing is logged or sent.
        size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos) return;
        std::string target = request.substr(sp1 + 1, sp2 - sp1 - 1);
        // Without a '?' the whole target is the path.
        std::string path = target.substr(0, target.find('?'));
        Answer a;
        {
            std::lock_guard<std::mutex> lock(FLock);
            FRequests.push_back(target);
            auto it = FRoutes.find(path);
            if (it != FRoutes.end()) a = it->second;
            else a.Status = 404;
        }
        if (a.Stall) {
            while (!FStop) Sleep(20);
            return;
        }
        // Any status other than 200 is labelled Not Found, and Connection: close matches closing
        // the socket after one answer.
        std::string head = "HTTP/1.1 " + std::to_string(a.Status) + (a.Status == 200 ? " OK" : " Not Found") +
                           "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(a.Body.size()) +
                           "\r\nConnection: close\r\n\r\n";
        std::string out = head + a.Body;
        send(c, out.data(), static_cast<int>(out.size()), 0);
    }

    SOCKET FListen = INVALID_SOCKET;
    int FPort = 0;
    // FStop is atomic because the test thread sets it while the server thread reads it.
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::mutex FLock;
    std::map<std::string, Answer> FRoutes;
    std::vector<std::string> FRequests;
};
