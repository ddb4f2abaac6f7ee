// TLS and proxies against real peers (openssl s_server, microsocks, ncat) that run_peers.sh starts
// on loopback ports; without them these tests are skipped.
#include <gtest/gtest.h>
#include "FakeServer.h"
#include "TrustedRoot.h"
#include <wincrypt.h>
#include "FSSockets.h"
#include "FSSocketConsts.h"
#include "SSLClient.h"
#include "SSLInterface.h"
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

using namespace std::chrono;

namespace {

// Returns the variable's value, or an empty string when it is unset or does not fit. With a buffer
// that is too small, GetEnvironmentVariableW returns the size it needs including the terminator,
// so a 1024-character value yields 1025 and is dropped, while 1023 characters fit.
std::wstring Env(const wchar_t *name)
{
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    return n && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

// Declares a local named after the variable plus a "_value" suffix, and skips the test when it is
// empty; L## #var turns the name into the wide literal used for the lookup. Being a declaration,
// each name can be used only once per scope.
#define NEED_PEER(var)                                                                   \
    const std::wstring var##_value = Env(L## #var);                                      \
    if (var##_value.empty()) GTEST_SKIP() << #var " not set: run through run_peers.sh"

// Only checks that a file exists at the path the function table loads from; whether it actually
// loads is not checked here.
bool SslBesideProgram() { return GetFileAttributesW(TSSLFunctionTable::LibraryPath().c_str()) != INVALID_FILE_ATTRIBUTES; }

// Every test of this fixture needs the test authority, which is added once per suite from the DER
// file named by NET_CA_DER and kept until the suite ends.
struct Peers : ::testing::Test {
    static TrustedRoot *Root;
    static void SetUpTestSuite()
    {
        std::wstring der = Env(L"NET_CA_DER");
        // Root stays null when the variable is unset, which makes SetUp skip each test rather than
        // fail it.
        if (!der.empty()) Root = new TrustedRoot(der);
    }
    static void TearDownTestSuite()
    {
        delete Root;
        Root = nullptr;
    }
    void SetUp() override
    {
        // The skip comes first, so the Ok() call below never runs on a null Root.
        if (!Root) GTEST_SKIP() << "NET_CA_DER not set: run through run_peers.sh";
        ASSERT_TRUE(Root->Ok()) << "could not add the test authority";
        ASSERT_TRUE(SslBesideProgram()) << "SSL.dll must lie beside the program";
    }
};
TrustedRoot *Peers::Root = nullptr;

// SSL is switched on before Open so the handshake runs as part of it; the host given here is the
// name the tests expect the certificate to be checked against.
bool OpenTls(TFSTCPClient &c, const wchar_t *host, const std::wstring &port)
{
    c.SetHost(host);
    c.SetPort(port);
    c.SetSSL(true);
    return c.Open();
}

// Sends a GET and gives back the whole answer (until the server closes).
std::string Get(TFSTCPClient &c, const char *path)
{
    // HTTP/1.0 makes the server close after its answer, and that close is what ends the read loop
    // below.
    std::string req = std::string("GET ") + path + " HTTP/1.0\r\n\r\n";
    // A short or failed send returns a marker text that the callers' find checks then do not
    // match.
    if (c.SendText(req, AnsiString()) != (int)req.size()) return "send failed";
    std::string out;
    char buf[1024];
    // The loop stops after 5 s without data or when ReceiveBuf returns zero or less, so a stall
    // gives back only what arrived so far.
    while (c.WaitForData(5000)) {
        int n = c.ReceiveBuf(buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, n);
    }
    return out;
}

long long MsSince(steady_clock::time_point t) { return duration_cast<milliseconds>(steady_clock::now() - t).count(); }

} // namespace

TEST_F(Peers, TlsWithTrustedCertificateAndMatchingName)
{
    NEED_PEER(NET_TLS_PORT);
    TFSTCPClient c;
    ASSERT_TRUE(OpenTls(c, L"localhost", NET_TLS_PORT_value));
    ASSERT_NE(c.TLS, nullptr);
    std::string answer = Get(c, "/hello.txt");
    // rfind with position 0 matches only at the start, which makes this a starts-with check.
    EXPECT_EQ(answer.rfind("HTTP/1.0 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("hello over tls"), std::string::npos) << answer;
}

TEST_F(Peers, TlsRefusesUntrustedCertificateAndWrongName)
{
    NEED_PEER(NET_TLS_PORT);
    NEED_PEER(NET_BAD_TLS_PORT);
    {
        TFSTCPClient c;
        EXPECT_FALSE(OpenTls(c, L"localhost", NET_BAD_TLS_PORT_value)) << "certificate of an unknown authority";
        EXPECT_FALSE(c.Connected());
        // A failed handshake leaves no TLS object behind.
        EXPECT_EQ(c.TLS, nullptr);
    }
    {
        TFSTCPClient c;
        // This is the same trusted server, reached by address instead of by name, so only the name
        // check can refuse it.
        EXPECT_FALSE(OpenTls(c, L"127.0.0.1", NET_TLS_PORT_value)) << "name not in the certificate";
        EXPECT_FALSE(c.Connected());
    }
}

// The fake server accepts and reads but never answers, so the handshake can only end through the
// 800 ms connect time-out; the 3000 ms bound is well short of the server's own long receive.
TEST_F(Peers, TlsHandshakeWithASilentServerTimesOut)
{
    FakeServer silent([](SOCKET s) { FakeServer::Recv(s, 5000, 5000); });
    TFSTCPClient c;
    c.Socket->ConnectTimeout = 800;
    auto t = steady_clock::now();
    EXPECT_FALSE(OpenTls(c, L"localhost", silent.PortText()));
    EXPECT_LT(MsSince(t), 3000);
    EXPECT_FALSE(c.Connected());
}

TEST_F(Peers, TlsAnswerInOneRecordIsReadableWithoutWaiting)
{
    NEED_PEER(NET_ONE_RECORD_PORT);
    TFSTCPClient c;
    ASSERT_TRUE(OpenTls(c, L"localhost", NET_ONE_RECORD_PORT_value));
    // The second argument is appended after the text, so this sends the request line plus the
    // blank line that ends the header.
    c.SendText(AnsiString("GET / HTTP/1.1\r\n"), AnsiString("\r\n"));
    AnsiString line;
    std::vector<AnsiString> head;
    while (c.ReadLn(line, 5000) && !line.empty()) head.push_back(line);
    ASSERT_FALSE(head.empty());
    EXPECT_EQ(head[0], "HTTP/1.1 200 OK");
    // The body came in the same record: it is there, the socket has nothing more.
    auto t = steady_clock::now();
    EXPECT_TRUE(c.WaitForData(4000));
    EXPECT_LT(MsSince(t), 1000);
    char buf[8] = {};
    // PeekBuf leaves the five bytes in place, so ReceiveBuf must return the same ones.
    ASSERT_EQ(c.PeekBuf(buf, 5), 5);
    ASSERT_EQ(c.ReceiveBuf(buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
}

TEST_F(Peers, TlsReadLnFindsALineEndSplitOverTwoRecords)
{
    NEED_PEER(NET_SPLIT_PORT);
    TFSTCPClient c;
    ASSERT_TRUE(OpenTls(c, L"localhost", NET_SPLIT_PORT_value));
    c.SendText(AnsiString("GET / HTTP/1.1"), AnsiString("\r\n\r\n"));
    AnsiString line;
    ASSERT_TRUE(c.ReadLn(line, 5000));
    EXPECT_EQ(line, "HTTP/1.1 200 OK");
    ASSERT_TRUE(c.ReadLn(line, 5000));
    EXPECT_EQ(line, "Content-Length: 4");
    ASSERT_TRUE(c.ReadLn(line, 5000));
    // The empty line ends the header; Content-Length 4 means exactly the four body bytes follow.
    EXPECT_EQ(line, "");
    char buf[4];
    ASSERT_TRUE(c.WaitForData(3000));
    ASSERT_EQ(c.ReceiveBuf(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "body");
}

TEST_F(Peers, CloseFromAnotherThreadDuringTlsReadFreesNothingUnderTheReader)
{
    NEED_PEER(NET_TLS_PORT);
    TFSTCPClient c;
    ASSERT_TRUE(OpenTls(c, L"localhost", NET_TLS_PORT_value));
    std::atomic<bool> done{false};
    std::atomic<int> result{1};
    std::thread reader([&] {
        char buf[16];
        result = c.ReceiveBuf(buf, sizeof buf);   // the server waits for a request: blocks
        done = true;
    });
    // This pause gives the reader time to enter the blocking receive before Close runs.
    Sleep(300);
    // Closing from this thread while the reader is blocked must wake it with a result of zero or
    // less.
    c.Close();
    // Polls for the reader for up to 300 × 10 ms = 3 s.
    for (int i = 0; i < 300 && !done; ++i) Sleep(10);
    EXPECT_TRUE(done.load());
    reader.join();
    EXPECT_LE(result.load(), 0);
    EXPECT_FALSE(c.Connected());
    // The owner frees and may connect again.
    ASSERT_TRUE(c.Open());
    // Get works on the reopened connection, whose Open reused the host, port and SSL setting given
    // to OpenTls.
    EXPECT_NE(Get(c, "/hello.txt").find("hello over tls"), std::string::npos);
}

namespace {
// Builds a client that reaches its target through a proxy on loopback; these tests use kind 1 for
// HTTP CONNECT and kind 2 for SOCKS5. The 5 s connect time-out bounds the proxy exchange.
std::unique_ptr<TFSTCPClient> ThroughProxy(unsigned char kind, const std::wstring &port, const wchar_t *user,
                                           const wchar_t *pass)
{
    auto c = std::make_unique<TFSTCPClient>();
    TFSProxyInfo info;
    info.Kind = kind;
    info.Host = L"127.0.0.1";
    info.Port = port;
    info.UserName = user;
    info.Password = pass;
    c->Proxy->Assign(info);
    c->Socket->ConnectTimeout = 5000;
    return c;
}

// Creates an echo target that reads whatever arrives within 5 s and answers with "echo:" in front
// of it.
FakeServer Echo()
{
    return FakeServer([](SOCKET s) {
        std::string got = FakeServer::Recv(s, 5000);
        FakeServer::Send(s, "echo:" + got);
    });
}
} // namespace

TEST_F(Peers, Socks5ThroughMicrosocks)
{
    NEED_PEER(NET_SOCKS_PORT);
    NEED_PEER(NET_SOCKS_AUTH_PORT);
    NEED_PEER(NET_TLS_PORT);
    {
        FakeServer target = Echo();
        auto c = ThroughProxy(2, NET_SOCKS_PORT_value, L"", L"");
        c->SetHost(L"127.0.0.1");
        c->SetPort(target.PortText());
        ASSERT_TRUE(c->Open());
        c->SendText(AnsiString("ping"), AnsiString());
        AnsiString line;
        // The answer is "echo:ping"; reading up to the delimiter "ping" leaves "echo:" in line.
        c->ReadLn(line, 5000, "ping");
        EXPECT_EQ(line, "echo:");
    }
    {
        FakeServer target = Echo();
        auto c = ThroughProxy(2, NET_SOCKS_AUTH_PORT_value, L"netuser", L"netpass");
        c->SetHost(L"127.0.0.1");
        c->SetPort(target.PortText());
        ASSERT_TRUE(c->Open());
        c->SendText(AnsiString("pong"), AnsiString());
        AnsiString line;
        EXPECT_TRUE(c->ReadLn(line, 5000, "pong"));
    }
    {
        // TLS inside the tunnel, name checked against the origin.
        auto c = ThroughProxy(2, NET_SOCKS_PORT_value, L"", L"");
        // The proxy is reached by address, yet the certificate must match "localhost", which is
        // the origin's name.
        ASSERT_TRUE(OpenTls(*c, L"localhost", NET_TLS_PORT_value));
        EXPECT_NE(Get(*c, "/hello.txt").find("hello over tls"), std::string::npos);
    }
    // Maps the outcome to text ("connected", "false" or the SOCKS error message), so each case
    // below compares a single value; the lambda takes the client by value and so owns it.
    auto fails = [](std::unique_ptr<TFSTCPClient> c, const std::wstring &port) -> std::wstring {
        c->SetHost(L"127.0.0.1");
        c->SetPort(port);
        try {
            return c->Open() ? L"connected" : L"false";
        } catch (const ESocksProxyError &e) {
            return e.Message();
        }
    };
    // This case sends a wrong password to the proxy that requires authentication.
    EXPECT_EQ(fails(ThroughProxy(2, NET_SOCKS_AUTH_PORT_value, L"netuser", L"wrong"), NET_TLS_PORT_value), sSocksAuthError);
    // With no user name, the client offers no authentication method that this proxy accepts.
    EXPECT_EQ(fails(ThroughProxy(2, NET_SOCKS_AUTH_PORT_value, L"", L""), NET_TLS_PORT_value), sSocksInvalidAuthMethod);
    int closed;
    { FakeServer gone([](SOCKET) {}, 0); closed = gone.Port(); }
    EXPECT_EQ(fails(ThroughProxy(2, NET_SOCKS_PORT_value, L"", L""), std::to_wstring(closed)), sSocksConnRefused);
}

TEST_F(Peers, HttpConnectThroughNcat)
{
    NEED_PEER(NET_HTTP_PROXY_PORT);
    NEED_PEER(NET_TLS_PORT);
    {
        auto c = ThroughProxy(1, NET_HTTP_PROXY_PORT_value, L"netuser", L"netpass");
        ASSERT_TRUE(OpenTls(*c, L"localhost", NET_TLS_PORT_value));
        EXPECT_NE(Get(*c, "/hello.txt").find("hello over tls"), std::string::npos);
    }
    // A wrong password and an empty user both draw a refusal from the proxy; Open must return
    // false without raising, since nothing here catches an exception.
    for (const wchar_t *user : {L"netuser", L""}) {
        auto c = ThroughProxy(1, NET_HTTP_PROXY_PORT_value, user, L"wrong");   // 407
        c->SetHost(L"localhost");
        c->SetPort(NET_TLS_PORT_value);
        EXPECT_FALSE(c->Open());
        EXPECT_FALSE(c->Connected());
    }
}

// Run by run_peers.sh from a folder without SSL.dll.
TEST(NoSSL, OnlyHttpsFailsAndTheLibraryIsLoadedOnceItAppears)
{
    // The test needs the library to be absent at its start, so it skips wherever one is present.
    if (SslBesideProgram()) GTEST_SKIP() << "SSL.dll lies beside the program";
    NEED_PEER(NET_TLS_PORT);
    {
        TFSTCPClient c;
        // Without the library only TLS fails; the plain TCP case below must still connect and
        // read.
        EXPECT_FALSE(OpenTls(c, L"localhost", NET_TLS_PORT_value));
        EXPECT_FALSE(c.Connected());
    }
    {
        FakeServer srv([](SOCKET s) { FakeServer::Send(s, "plain\r\n"); });
        TFSTCPClient c;
        c.SetHost(L"127.0.0.1");
        c.SetPort(srv.PortText());
        ASSERT_TRUE(c.Open());
        AnsiString line;
        EXPECT_TRUE(c.ReadLn(line, 3000));
        EXPECT_EQ(line, "plain");
    }
    // A failed load is tried again at the next use.
    std::wstring dll = Env(L"NET_SSL_DLL");
    // Without NET_SSL_DLL, the reload part of the test does not run.
    if (dll.empty()) return;
    // FALSE lets the copy overwrite an existing file, placing the library where LibraryPath looks.
    ASSERT_TRUE(CopyFileW(dll.c_str(), TSSLFunctionTable::LibraryPath().c_str(), FALSE));
    // Several workers at once load it once.
    std::vector<std::thread> workers;
    std::atomic<int> loaded{0};
    // Six threads call Load at the same time; every one must report success, and Module must be
    // set afterwards.
    for (int i = 0; i < 6; ++i)
        workers.emplace_back([&] { loaded += SSLFunctionTable.Load() ? 1 : 0; });
    for (auto &w : workers) w.join();
    EXPECT_EQ(loaded.load(), 6);
    EXPECT_NE(SSLFunctionTable.Module, nullptr);
    // This test has no fixture, so it adds the authority itself, for the lifetime of this scope,
    // before the TLS open.
    TrustedRoot root(Env(L"NET_CA_DER"));
    ASSERT_TRUE(root.Ok());
    TFSTCPClient c;
    EXPECT_TRUE(OpenTls(c, L"localhost", NET_TLS_PORT_value));
    EXPECT_TRUE(SSLFunctionTable.Loaded());
}
