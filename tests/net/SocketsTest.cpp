// TCP client, line reading and proxy handshakes against loopback fakes of our own.
#include <gtest/gtest.h>
#include "FakeServer.h"
#include "Base64.h"
#include "FSSockets.h"
#include "FSSocketConsts.h"
#include "Streams.h"
#include <chrono>
#include <memory>

using namespace std::chrono;

namespace {

// Gives each test a fresh client, and Connect aims it at a loopback fake server. Its ASSERT only
// returns from Connect, so a failed open is recorded but the test body still continues.
struct ClientFixture : ::testing::Test {
    TFSTCPClient client;
    void Connect(const FakeServer &srv)
    {
        client.SetHost(L"127.0.0.1");
        client.SetPort(srv.PortText());
        ASSERT_TRUE(client.Open());
    }
};

long long MsSince(steady_clock::time_point t) { return duration_cast<milliseconds>(steady_clock::now() - t).count(); }

} // namespace

// With omit true the "=" padding is dropped, so "f" gives "Zg" instead of "Zg==".
TEST(Base64, EncodesTable)
{
    struct Case { const wchar_t *in; bool omit; const wchar_t *out; };
    const Case cases[] = {
        {L"", false, L""},
        {L"f", false, L"Zg=="},
        {L"fo", false, L"Zm8="},
        {L"foo", false, L"Zm9v"},
        {L"f", true, L"Zg"},
        {L"fo", true, L"Zm8"},
        {L"foobar", false, L"Zm9vYmFy"},
        {L"user:pass", false, L"dXNlcjpwYXNz"},
        {L"\xff\xfe", false, L"//4="},        // one byte per character below 256
        {L"\x20ac", false, L"4oKs"},           // above 255: UTF-8
    };
    // The input length in the failure message shows which case failed.
    for (const Case &c : cases) EXPECT_EQ(Base64Encode(c.in, c.omit), c.out) << "input length " << wcslen(c.in);
}

// The sleeps make each send arrive separately, so ReadLn must join a CR at the end of one read
// with the LF at the start of the next, instead of ending the line at the CR.
TEST_F(ClientFixture, ReadLnFindsLinesAcrossSplitSegments)
{
    std::string longLine(700, 'x');
    FakeServer srv([&](SOCKET s) {
        FakeServer::Send(s, "HTTP/1.1 200 OK\r");   // CR at the end of one segment...
        Sleep(150);
        FakeServer::Send(s, "\nA: 1\r\nB");         // ...LF at the start of the next
        Sleep(100);
        FakeServer::Send(s, ": 2\r\n" + longLine + "\r\n\r\n");
        // The server keeps the connection open, so the last reads are not affected by a close.
        FakeServer::Recv(s, 2000);
    });
    Connect(srv);
    AnsiString line;
    ASSERT_TRUE(client.ReadLn(line, 3000));
    EXPECT_EQ(line, "HTTP/1.1 200 OK");
    ASSERT_TRUE(client.ReadLn(line, 3000));
    EXPECT_EQ(line, "A: 1");
    ASSERT_TRUE(client.ReadLn(line, 3000));
    EXPECT_EQ(line, "B: 2");
    ASSERT_TRUE(client.ReadLn(line, 3000));
    EXPECT_EQ(line, longLine);   // longer than one peek
    ASSERT_TRUE(client.ReadLn(line, 3000));
    EXPECT_EQ(line, "");
}

TEST_F(ClientFixture, ReadLnGivesUpOnStallAndOnEnd)
{
    // The CR arrives 800 ms before anything after it, so the first ReadLn can find no line end
    // within its 300 ms.
    FakeServer srv([&](SOCKET s) {
        FakeServer::Send(s, "no line end\r");
        Sleep(800);
        FakeServer::Send(s, "rest\r\n");
        Sleep(300);
    });
    Connect(srv);
    AnsiString line;
    auto t = steady_clock::now();
    EXPECT_FALSE(client.ReadLn(line, 300));   // stalled: bounded by the time given
    EXPECT_LT(MsSince(t), 700);
    // Waits until "rest\r\n" has arrived.
    Sleep(700);
    ASSERT_TRUE(client.ReadLn(line, 2000));
    // The stalled call's text before the CR is not returned again, while the CR, followed by "r"
    // rather than LF, stays part of this line.
    EXPECT_EQ(line, "\rrest");
    // The server returns after 300 ms and the connection closes, so no further line can come.
    EXPECT_FALSE(client.ReadLn(line, 2000));  // peer closed
}

TEST_F(ClientFixture, PeekLeavesBytesForReceive)
{
    FakeServer srv([&](SOCKET s) {
        FakeServer::Send(s, "abcdef");
        FakeServer::Recv(s, 2000);
    });
    Connect(srv);
    ASSERT_TRUE(client.WaitForData(2000));
    // WaitForData returns as soon as any bytes are there, so this pause gives all six time to
    // arrive.
    Sleep(50);
    char buf[16] = {};
    ASSERT_EQ(client.PeekBuf(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    ASSERT_EQ(client.ReceiveBuf(buf, 6), 6);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    // A successful receive sets LastActivity.
    EXPECT_GT(client.LastActivity, 0.0);
}

TEST_F(ClientFixture, SendStreamSendsFromThePositionToTheEnd)
{
    std::string got;
    // The server is held through a unique_ptr so it can be destroyed at a chosen point, before got
    // is read.
    auto srv = std::make_unique<FakeServer>([&](SOCKET s) { got = FakeServer::Recv(s, 3000, 300); });
    Connect(*srv);
    Sleep(200);   // the server is waiting in recv
    TMemoryStream stream;
    std::string data;
    // Builds 1300 bytes cycling a to z; from position 100, 1300 - 100 = 1200 bytes remain to send.
    for (int i = 0; i < 1300; ++i) data += (char)('a' + i % 26);
    stream.Write(data.data(), (int)data.size());
    stream.SetPosition(100);
    EXPECT_EQ(client.SendStream(&stream), 1200);
    // Four characters plus the two-byte line end make 6.
    EXPECT_EQ(client.SendText(String(L"caf\xe9"), String(L"\r\n")), 6);   // one byte per character
    // Closing ends the server's receive, so got holds everything that was sent.
    client.Close();
    srv.reset();   // waits for the server to finish reading
    EXPECT_EQ(got, data.substr(100) + "caf\xe9\r\n");
}

TEST_F(ClientFixture, SetHostKeepsOrClosesConnection)
{
    FakeServer srv([&](SOCKET s) { FakeServer::Recv(s, 2000); });
    Connect(srv);
    // Setting the same host as before keeps the connection.
    client.SetHost(L"127.0.0.1");
    EXPECT_TRUE(client.Connected());
    client.SetPort(srv.PortText());
    EXPECT_TRUE(client.Connected());
    // A different host, even one naming the same machine, closes it.
    client.SetHost(L"localhost");
    EXPECT_FALSE(client.Connected());
}

TEST_F(ClientFixture, RefusedConnectFailsWithoutRaising)
{
    int port;
    { FakeServer gone([](SOCKET) {}, 0); port = gone.Port(); }
    int errors = 0;
    // Counts OnError calls; the client reports through this handler, and Open returns false
    // instead of raising.
    struct Sink { int *n; void Err(TObject *, int) { ++*n; } } sink{&errors};
    client.OnError = MakeMethod(&sink, &Sink::Err);
    client.SetHost(L"127.0.0.1");
    client.SetPort(std::to_wstring(port));
    EXPECT_FALSE(client.Open());
    EXPECT_FALSE(client.Connected());
    EXPECT_GE(errors, 1);
}

TEST_F(ClientFixture, TimedConnectGivesUpAfterTheTimeOut)
{
    // A listener that never accepts, with its queue filled: further connects hang.
    SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Port 0 lets the system pick one, which getsockname then reads back into a.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(l, (sockaddr *)&a, sizeof a);
    // A backlog of 0 keeps the queue short, so a few connects are enough to fill it.
    listen(l, 0);
    int len = sizeof a;
    getsockname(l, (sockaddr *)&a, &len);
    std::vector<TFSTCPClient *> fillers;
    bool hung = false;
    // Up to eight clients connect with 300 ms time-outs until one fails; the earlier ones stay
    // open and keep holding the queue.
    for (int i = 0; i < 8 && !hung; ++i) {
        auto *c = new TFSTCPClient;
        c->Socket->ConnectTimeout = 300;
        c->SetHost(L"127.0.0.1");
        c->SetPort(std::to_wstring(ntohs(a.sin_port)));
        hung = !c->Open();
        fillers.push_back(c);
    }
    // If all eight got in, the queue never filled and the time-out cannot be tested here.
    if (!hung) {
        for (auto *c : fillers) delete c;
        closesocket(l);
        GTEST_SKIP() << "the loopback queue never filled";
    }
    client.Socket->ConnectTimeout = 1500;
    client.SetHost(L"127.0.0.1");
    client.SetPort(std::to_wstring(ntohs(a.sin_port)));
    auto t = steady_clock::now();
    EXPECT_FALSE(client.Open());
    long long ms = MsSince(t);
    // The open must wait out its full 1500 ms, within 100 ms, yet end well before 4000.
    EXPECT_GE(ms, 1400);
    EXPECT_LT(ms, 4000);
    EXPECT_FALSE(client.Connected());
    // EXPECT rather than ASSERT above lets the test always reach this cleanup.
    for (auto *c : fillers) delete c;
    closesocket(l);
}

TEST_F(ClientFixture, CloseFromAnotherThreadReleasesBlockedReader)
{
    // The server sits in a long receive and never sends, so the reader blocks.
    FakeServer srv([&](SOCKET s) { FakeServer::Recv(s, 8000, 8000); });
    Connect(srv);
    std::atomic<int> result{1};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buf[8];
        result = client.ReceiveBuf(buf, sizeof buf);
        done = true;
    });
    Sleep(200);
    auto t = steady_clock::now();
    client.Close();   // the reader holds the connection: shut down only
    // Waits for the reader for up to 3 s.
    for (int i = 0; i < 300 && !done; ++i) Sleep(10);
    EXPECT_TRUE(done.load());
    EXPECT_LT(MsSince(t), 3000);
    reader.join();
    EXPECT_LE(result.load(), 0);
    EXPECT_FALSE(client.Connected());
    client.Close();   // the owner frees
    // After the second Close the socket is no longer active.
    EXPECT_FALSE(client.Socket->Active());
}

// ---- HTTP CONNECT ------------------------------------------------------------------------------

namespace {
// Each case holds one proxy answer, the user name to configure, and whether Open should succeed.
struct ProxyCase {
    const char *answer;
    const wchar_t *user;
    bool ok;
};
}

TEST_F(ClientFixture, HttpConnectReadsStatusAndSendsCredentialsOnlyWithUser)
{
    const ProxyCase cases[] = {
        {"HTTP/1.0 200 Connection established\r\nProxy-agent: fake\r\n\r\nTUNNEL", L"", true},
        {"HTTP/1.1 200 OK\r\n\r\nTUNNEL", L"alice", true},
        {"HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n", L"alice", false},
        {"HTTP/1.0 2000 odd\r\n\r\n", L"", false},
        {"garbage\r\n\r\n", L"", false},
    };
    // Each case gets its own server and client.
    for (const ProxyCase &c : cases) {
        std::string request;
        FakeServer srv([&](SOCKET s) {
            // The server records the CONNECT request, answers with the case's text, then waits 1 s
            // so its close does not race the client's reads.
            request = FakeServer::Recv(s, 3000);
            FakeServer::Send(s, c.answer);
            FakeServer::Recv(s, 1000);
        });
        TFSTCPClient cl;
        TFSProxyInfo info;
        info.Kind = 1;
        info.Host = L"127.0.0.1";
        info.Port = srv.PortText();
        info.UserName = c.user;
        info.Password = L"secret";
        cl.Proxy->Assign(info);
        cl.SetHost(L"origin.example");
        cl.SetPort(L"443");
        EXPECT_EQ(cl.Open(), c.ok) << c.answer;
        // The request line names origin and port and uses HTTP/1.0.
        EXPECT_EQ(request.rfind("CONNECT origin.example:443 HTTP/1.0\r\n", 0), 0u) << request;
        bool hasAuth = request.find("Proxy-Authorization: Basic ") != std::string::npos;
        // The credential header appears exactly when a user name is set.
        EXPECT_EQ(hasAuth, c.user[0] != 0) << request;
        if (hasAuth) {
            // User "alice" and password "secret" come from the setup, joined by a colon as Basic
            // authentication requires.
            EXPECT_NE(request.find(Base64EncodeBytes("alice:secret")), std::string::npos);
        }
        EXPECT_EQ(cl.ProxyAuthorizationLine(), "") << "credentials never go to the origin";
        // Bytes after the blank line of a 200 answer belong to the tunnel and must reach
        // ReceiveBuf.
        if (c.ok) {
            char buf[6];
            ASSERT_EQ(cl.ReceiveBuf(buf, 6), 6);
            EXPECT_EQ(std::string(buf, 6), "TUNNEL");
        } else {
            EXPECT_FALSE(cl.Connected());
        }
    }
}

// Run with SSL.dll beside the program (by run_peers.sh, hence the suite name), so that a handshake
// would really be sent.
TEST(PeersTunnel, TlsDoesNotStartOverBytesThatCameBeforeTheHandshake)
{
    // A tunnel whose far end speaks first: those bytes sit in the connection's buffer, where the
    // TLS channel would never see them, so no handshake starts.
    std::string after;
    {
        // The server reads the CONNECT, answers with "EARLY" right behind the header, then records
        // whatever the client sends within 1.5 s. The closing brace of the block destroys the
        // server, so after is complete before it is checked.
        FakeServer srv([&](SOCKET s) {
            FakeServer::Recv(s, 3000);
            FakeServer::Send(s, "HTTP/1.0 200 Connection established\r\n\r\nEARLY");
            after = FakeServer::Recv(s, 1500);
        });
        TFSTCPClient cl;
        TFSProxyInfo info;
        info.Kind = 1;
        info.Host = L"127.0.0.1";
        info.Port = srv.PortText();
        cl.Proxy->Assign(info);
        cl.SetHost(L"origin.example");
        cl.SetPort(L"443");
        cl.SetSSL(true);
        // With early bytes waiting, the open fails and leaves no TLS object.
        EXPECT_FALSE(cl.Open());
        EXPECT_FALSE(cl.Connected());
        EXPECT_EQ(cl.TLS, nullptr);
    }
    EXPECT_EQ(after, "") << "no handshake was sent into the tunnel";
}

TEST_F(ClientFixture, ReceiveBufferIsNeverBelowTheSystemDefault)
{
    // A fresh socket shows the system's default receive buffer size.
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int systemDefault = 0, len = sizeof systemDefault;
    ASSERT_EQ(getsockopt(probe, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char *>(&systemDefault), &len), 0);
    closesocket(probe);
    ASSERT_GT(systemDefault, 8192) << "the test needs a system default above the component's 8192";
    FakeServer srv([&](SOCKET s) { FakeServer::Recv(s, 1000); });
    // The component's setting is 8192, below the default, yet the connected socket must end up at
    // least at the default.
    EXPECT_EQ(client.Socket->ReceiveBufferSize, 8192);
    Connect(srv);
    int actual = 0;
    len = sizeof actual;
    ASSERT_EQ(getsockopt(client.Socket->Handle(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char *>(&actual), &len), 0);
    EXPECT_GE(actual, systemDefault);
}

// ---- SOCKS5 ------------------------------------------------------------------------------------

namespace {
// Runs one SOCKS5 exchange against a scripted server; returns the error text ("" for success,
// "false" for a false result).
std::wstring Socks(std::function<void(SOCKET)> script, const wchar_t *user = L"", int timeout = 0)
{
    // The proxy is scripted, and the client aims at target.example:8080, so each script can check
    // the exact request.
    FakeServer srv(std::move(script));
    TFSTCPClient cl;
    TFSProxyInfo info;
    info.Kind = 2;
    info.Host = L"127.0.0.1";
    info.Port = srv.PortText();
    info.UserName = user;
    info.Password = L"pw";
    cl.Proxy->Assign(info);
    // The time-out passed in goes to ConnectTimeout; the silence case depends on it.
    cl.Socket->ConnectTimeout = timeout;
    cl.SetHost(L"target.example");
    cl.SetPort(L"8080");
    try {
        if (!cl.Open()) return L"false";
        char buf[4] = {};
        // The four bytes after the reply must be "DATA", which shows the reply was consumed
        // exactly, no more and no less.
        if (cl.ReceiveBuf(buf, 4) != 4 || std::string(buf, 4) != "DATA") return L"out of step";
        return L"";
    } catch (const ESocksProxyError &e) {
        // A SOCKS error must leave the client disconnected.
        EXPECT_FALSE(cl.Connected());
        return e.Message();
    }
}

std::string Reply(int code, const std::string &addr)
{
    // A reply is version 5, the reply code and a reserved zero, followed by the address part.
    return std::string{5, (char)code, 0} + addr;
}
} // namespace

TEST(Socks5, ReplyCodesAndAddressForms)
{
    struct Case { std::string reply; std::wstring expect; };
    // The address forms are type 1 with four bytes, type 3 with a length byte and a name, and type
    // 4 with sixteen bytes, each followed by a two-byte port.
    const std::string v4{1, 127, 0, 0, 1, 0x1f, (char)0x90};
    const std::string name = std::string{3, 4} + "host" + std::string{0, 80};
    const std::string v6 = std::string{4} + std::string(16, '\0') + std::string{0, 80};
    const Case cases[] = {
        {Reply(0, v4), L""},
        {Reply(0, name), L""},
        {Reply(0, v6), L""},
        {Reply(1, v4), sSocksGeneralFailure},
        {Reply(2, v4), sSocksNotAllowed},
        {Reply(3, v4), sSocksNetUnreachable},
        {Reply(4, v4), sSocksHostUnreachable},
        {Reply(5, v4), sSocksConnRefused},
        {Reply(6, v4), sSocksTTLExpired},
        {Reply(7, v4), sSocksCmdNotSupported},
        {Reply(8, v4), sSocksAddrNotSupported},
        {Reply(9, v4), sSocksUnknownError},
        {Reply(0, std::string{7, 0, 0}), sSocksAddrNotSupported},
    };
    // The last case uses address type 7, which none of the three forms cover, so it must fail with
    // sSocksAddrNotSupported.
    for (const Case &c : cases) {
        std::string request;
        std::wstring r = Socks([&](SOCKET s) {
            // With no user set, the greeting offers only method 0.
            EXPECT_EQ(FakeServer::RecvN(s, 3), std::string({5, 1, 0}));
            FakeServer::Send(s, std::string{5, 0});
            // The request is 4 header bytes, a length byte, the 14 bytes of "target.example" and a
            // 2-byte port, 21 in all.
            request = FakeServer::RecvN(s, 4 + 1 + 14 + 2);
            // The reply in two pieces, then tunnel data right behind it.
            FakeServer::Send(s, c.reply.substr(0, 3));
            // The pause makes the rest of the reply arrive separately, so the client must keep
            // reading across pieces.
            Sleep(30);
            FakeServer::Send(s, c.reply.substr(3) + "DATA");
            FakeServer::Recv(s, 500);
        });
        EXPECT_EQ(r, c.expect) << "reply code " << (int)c.reply[1];
        // Port 8080 is sent high byte first as 0x1f 0x90, since 31 × 256 + 144 = 8080.
        const std::string expected = std::string{5, 1, 0, 3, 14} + "target.example" + std::string{0x1f, (char)0x90};
        EXPECT_EQ(request, expected);
    }
}

TEST(Socks5, GreetingAuthenticationAndMalformedAnswers)
{
    std::wstring r;
    // Method FF: no acceptable method.
    r = Socks([](SOCKET s) {
        FakeServer::RecvN(s, 3);
        // 0xFF means none of the offered methods is acceptable.
        FakeServer::Send(s, std::string{5, (char)0xFF});
    });
    EXPECT_EQ(r, sSocksInvalidAuthMethod);
    // A method other than the one asked for.
    r = Socks([](SOCKET s) {
        FakeServer::RecvN(s, 3);
        // Method 2 was never offered, because no user is set.
        FakeServer::Send(s, std::string{5, 2});
    });
    EXPECT_EQ(r, sSocksInvalidAuthMethod);
    // A short answer, then the end: false.
    r = Socks([](SOCKET s) {
        FakeServer::RecvN(s, 3);
        // The script sends only one byte of the two-byte answer and then returns, ending the
        // connection, so Open returns false rather than raising.
        FakeServer::Send(s, std::string{5});
    });
    EXPECT_EQ(r, L"false");
    // Silence: "timeout" after the connect time-out.
    auto t = steady_clock::now();
    // The server never answers, so the 400 ms time-out passed to Socks must end the wait well
    // before the server's own 3 s.
    r = Socks([](SOCKET s) { FakeServer::Recv(s, 3000, 3000); }, L"", 400);
    EXPECT_EQ(r, sSocksTimeout);
    EXPECT_LT(MsSince(t), 2500);
    // User name and password (RFC 1929), accepted and refused.
    std::string auth;
    r = Socks(
        [&](SOCKET s) {
            // With a user set, the greeting offers only method 2.
            EXPECT_EQ(FakeServer::RecvN(s, 3), std::string({5, 1, 2}));
            FakeServer::Send(s, std::string{5, 2});
            // These 8 bytes are version 1, length 3, "bob", length 2 and "pw".
            auth = FakeServer::RecvN(s, 3 + 3 + 2);
            // Status 0 means the credentials are accepted.
            FakeServer::Send(s, std::string{1, 0});
            // Next comes the 21-byte connect request, answered with an IPv4 reply followed by
            // tunnel data.
            FakeServer::RecvN(s, 21);
            FakeServer::Send(s, Reply(0, std::string{1, 1, 2, 3, 4, 0, 80}) + "DATA");
            FakeServer::Recv(s, 500);
        },
        L"bob");
    EXPECT_EQ(r, L"");
    const std::string expectedAuth = std::string{1, 3} + "bob" + std::string{2} + "pw";
    EXPECT_EQ(auth, expectedAuth);
    r = Socks(
        [&](SOCKET s) {
            FakeServer::RecvN(s, 3);
            FakeServer::Send(s, std::string{5, 2});
            FakeServer::RecvN(s, 8);
            // A non-zero status refuses the credentials.
            FakeServer::Send(s, std::string{1, 1});
        },
        L"bob");
    EXPECT_EQ(r, sSocksAuthError);
}
