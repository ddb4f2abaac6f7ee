// HTTP client, body readers, decoders and downloads: offline cases, then real peers (nginx and the
// byte-exact fakes of fake_http.py) that run_http.sh starts; without them the peer tests are skipped.
#include <gtest/gtest.h>
#include "HttpTestUtil.h"
#include <zlib.h>
#include "TrustedRoot.h"

namespace {


// Declares the locals fake and nginx that the test bodies use. The test is skipped unless both
// ports are set in the environment.
#define NEED_PEERS()                                                                                   \
    const String fake = Env(L"HTTP_FAKE_PORT"), nginx = Env(L"HTTP_NGINX_PORT");                        \
    if (fake.empty() || nginx.empty()) GTEST_SKIP() << "run through run_http.sh"

// Also used for the nginx port; every peer listens on the loopback address.
String FakeURL(const String &port, const String &path) { return L"http://127.0.0.1:" + port + path; }

// 200 copies of a 45-character sentence, 9000 bytes of highly repetitive text, so compressed forms
// are small.
std::string FoxText()
{
    std::string s;
    for (int i = 0; i < 200; ++i) s += "The quick brown fox jumps over the lazy dog. ";
    return s;
}

struct Fetch {
    bool ok;
    std::string body;
};

// Returns whatever the stream holds even when the request fails, which lets tests check a partly
// received body. No range and no resume are asked for.
Fetch Get(THTTPClient &c, const String &url, TDateTime since = 0)
{
    TStringStream s;
    bool ok = c.GetToStream(url, L"", 0, 0, false, since, &s);
    return {ok, s.DataString()};
}

// Returns the fake server's connection count as text turned into a number, or -1 if the request
// fails; this request goes over the client's own connection too.
int Conns(THTTPClient &c, const String &port)
{
    Fetch f = Get(c, FakeURL(port, L"/conns"));
    return f.ok ? std::stoi(f.body) : -1;
}

} // namespace

TEST(ParseURL, Table)
{
    struct Case {
        const wchar_t *url, *hostAndPort, *path, *port, *host, *file;
    } cases[] = {
        {L"https://example.org/a/b.xml?x=1", L"example.org", L"/a/b.xml?x=1", L"443", L"example.org", L"b.xml?x=1"},
        {L"http://h:8080", L"h:8080", L"/", L"8080", L"h", L""},
        {L"HTTP://Host.Example/dir/", L"Host.Example", L"/dir/", L"", L"Host.Example", L""},
        {L"http://h/p?u=http://x:1/y", L"h", L"/p?u=http://x:1/y", L"", L"h", L"y"},
        {L"https://h:4443/f.exe", L"h:4443", L"/f.exe", L"4443", L"h", L"f.exe"},
    };
    // https with no port gives "443", but http with no port gives "". The scheme is matched in any
    // case and the host keeps its case. A colon in the query is no port. The file is the text
    // after the last '/', query included, even when that '/' is inside the query.
    for (auto &c : cases) {
        String hp, path, port, host, file;
        EXPECT_TRUE(ParseURL(c.url, hp, path, port, host, file));
        EXPECT_EQ(hp, c.hostAndPort) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(file, c.file) << c.url;
    }
}

TEST(ParseChunkSize, Lines)
{
    struct Case {
        std::string bytes;
        bool found;
        int64_t size;
        int consume;
    } cases[] = {
        {"4\r\nWiki", true, 4, 3},
        {"1a;name=value\r\nabc", true, 26, 15},
        {"\r\n5\r\npedia", true, 5, 5},         // the previous chunk's CR LF still there
        {"ff\r\n", true, 255, 4},                // CR LF ends exactly at the end of the peek
        {"1A 	\r\n", true, 26, 6},
        {"zz\r\n7\r\n", true, 7, 7},            // a line that is no number is skipped
        {"4\r", false, 0, 0},
        {"", false, 0, 0},
        {"12345678901234567890", false, 0, 0},
    };
    // consume counts every byte up to and including the CR LF of the size line.
    // "1a;name=value\r\n" gives 15, with the extension skipped. A leading CR LF from the previous
    // chunk adds 2, so "\r\n5\r\n" gives 5. Blanks and tabs after the digits count too. A line
    // that is no number is stepped over, so "zz\r\n7\r\n" gives 7. Without a full CR LF, or with
    // 20 digits and no line end, nothing is found.
    for (auto &c : cases) {
        int64_t size = -1;
        int consume = -1;
        bool found = ParseChunkSize((const unsigned char *)c.bytes.data(), (int)c.bytes.size(), size, consume);
        EXPECT_EQ(found, c.found) << c.bytes;
        // Size and consume are checked only when a line was found; otherwise their values are left
        // unchecked.
        if (found && c.found) {
            EXPECT_EQ(size, c.size) << c.bytes;
            EXPECT_EQ(consume, c.consume) << c.bytes;
        }
    }
}

TEST(Decoders, ZlibGzipAndBrokenBodies)
{
    const std::string text = FoxText();
    uLongf len = compressBound((uLong)text.size());
    std::string z(len, '\0');
    // Level 9 gives a zlib stream: a 2-byte header, raw deflate data, then a 4-byte Adler-32.
    compress2((Bytef *)z.data(), &len, (const Bytef *)text.data(), (uLong)text.size(), 9);
    z.resize(len);
    {
        TStringStream src(z), dst;
        EXPECT_TRUE(DecodeDeflateBody(&src, &dst));
        EXPECT_EQ(dst.DataString(), text);
    }
    {
        // Raw deflate (no zlib header) is not accepted.
        TStringStream src(z.substr(2)), dst;
        EXPECT_FALSE(DecodeDeflateBody(&src, &dst));
    }
    {
        std::string broken = z;
        // XOR with 0x55 changes one byte in the middle of the compressed data, which must make
        // decoding fail.
        broken[broken.size() / 2] ^= 0x55;
        TStringStream src(broken), dst;
        EXPECT_FALSE(DecodeDeflateBody(&src, &dst));
    }
    {
        // Gzip member with FNAME set, built by hand around the raw deflate data.
        std::string g("\x1f\x8b\x08\x08\0\0\0\0\0\x03name.txt\0", 19);
        // Drops the 2-byte zlib header and the 4-byte Adler-32, leaving only raw deflate data.
        g += z.substr(2, z.size() - 6);
        uint32_t crc = crc32(0, (const Bytef *)text.data(), (uInt)text.size());
        uint32_t n = (uint32_t)text.size();
        // The trailer is the CRC-32 and then the length, copied in memory order, which is
        // little-endian on x86 as gzip requires.
        g.append((const char *)&crc, 4).append((const char *)&n, 4);
        TStringStream src(g), dst;
        EXPECT_TRUE(DecodeGzipBody(&src, &dst));
        EXPECT_EQ(dst.DataString(), text);
        std::string bad = g;
        // size - 8 is the first byte of the CRC, so only the checksum is wrong.
        bad[bad.size() - 8] ^= 1;
        TStringStream src2(bad), dst2;
        EXPECT_FALSE(DecodeGzipBody(&src2, &dst2)) << "CRC-32 mismatch";
        // Cutting 20 bytes removes the trailer and part of the deflate data.
        TStringStream src3(g.substr(0, g.size() - 20)), dst3;
        EXPECT_FALSE(DecodeGzipBody(&src3, &dst3)) << "truncated";
    }
}

// ---- Real peers --------------------------------------------------------------------------------

TEST(PeerFake, BodyShapesAndStatusesOnOneClient)
{
    NEED_PEERS();
    const std::string fox = FoxText();
    struct Case {
        const wchar_t *path;
        bool ok;
        std::string body;   // checked when ok
    } cases[] = {
        {L"/plain", true, "hello"},
        {L"/nolength-close", true, fox},
        {L"/chunked", true, "Wikipedia"},
        {L"/chunk-ext", true, "abcdefghijklmnopqrstuvwxyz"},
        {L"/chunk-split", true, "Wikipedia"},
        {L"/chunk-truncated", false, ""},
        {L"/chunk-no-end", false, ""},
        {L"/chunk-cut-in-size", false, ""},   // fails at once, no time-out
        {L"/chunk-gzip", true, fox},
        {L"/gzip-flags", true, fox},
        {L"/gzip-corrupt", false, ""},
        {L"/gzip-truncated", false, ""},
        {L"/deflate-zlib", true, fox},
        {L"/deflate-raw", false, ""},
        {L"/notfound", false, ""},
        {L"/notfound-chunked", false, ""},
        {L"/redirect-relative", true, "hello"},
        {L"/redirect-307", true, "Wikipedia"},
        {L"/redirect-loop", false, ""},
        {L"/not-modified-always", false, ""},
        {L"/plain", true, "hello"},
    };
    // A single client runs every case, so each failure must leave it fit for the next request; the
    // final /plain shows that it still is.
    THTTPClient c;
    c.TimeOut = 5000;
    for (auto &k : cases) {
        Fetch f = Get(c, FakeURL(fake, k.path));
        EXPECT_EQ(f.ok, k.ok) << k.path;
        if (k.ok) {
            EXPECT_EQ(f.body, k.body) << k.path;
        }
        // LastError stays 0 even for the failing cases: these are failures, not time-outs.
        EXPECT_EQ(c.LastError, 0) << k.path;
    }
    Get(c, FakeURL(fake, L"/chunked"));
    // After a chunked response, ContentLength holds 9, the length of the decoded body "Wikipedia".
    EXPECT_EQ(c.ContentLength, 9);
}

TEST(PeerFake, UnreadBodiesDoNotPoisonAKeptConnection)
{
    NEED_PEERS();
    THTTPClient c;
    c.TimeOut = 5000;
    // The count must be read first, on the same client, so the comparison at the end shows that no
    // further connection was opened.
    int before = Conns(c, fake);
    ASSERT_GT(before, 0);
    EXPECT_FALSE(Get(c, FakeURL(fake, L"/notfound")).ok);
    EXPECT_EQ(c.StatusCode, 404);
    EXPECT_FALSE(Get(c, FakeURL(fake, L"/notfound-chunked")).ok);
    EXPECT_EQ(Get(c, FakeURL(fake, L"/redirect-relative")).body, "hello");
    EXPECT_EQ(Get(c, FakeURL(fake, L"/plain")).body, "hello");
    EXPECT_TRUE(c.Reused);
    EXPECT_EQ(Conns(c, fake), before) << "every request went over the first connection";
}

TEST(PeerFake, StaleReusedConnectionIsResentOnce)
{
    NEED_PEERS();
    THTTPClient c;
    c.TimeOut = 5000;
    EXPECT_EQ(Get(c, FakeURL(fake, L"/stale")).body, "stale");
    // After the wait the kept connection is dead. The client must notice and send the request once
    // more on a new connection, so it succeeds with Reused false.
    Sleep(300);   // the server has hung up by now
    Fetch f = Get(c, FakeURL(fake, L"/plain"));
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.body, "hello");
    EXPECT_FALSE(c.Reused) << "went out again on a fresh connection";
}

TEST(PeerFake, TimeOutFlagIsSetAndDoesNotStick)
{
    NEED_PEERS();
    THTTPClient c;
    c.TimeOut = 1000;
    // With a 1000 ms time-out, a server that never sends a head must fail in well under 3.5 s.
    DWORD t = GetTickCount();
    EXPECT_FALSE(Get(c, FakeURL(fake, L"/stall-header")).ok);
    EXPECT_LT(GetTickCount() - t, 3500u);
    // 2 marks a time-out. The connection is closed after it, and the next successful request
    // resets LastError to 0.
    EXPECT_EQ(c.LastError, 2);
    EXPECT_FALSE(c.Connection->Connected());
    EXPECT_TRUE(Get(c, FakeURL(fake, L"/plain")).ok);
    EXPECT_EQ(c.LastError, 0);
    Fetch f = Get(c, FakeURL(fake, L"/stall-body"));
    EXPECT_FALSE(f.ok);
    // A body that stalls after ten bytes fails as a time-out but keeps the bytes that arrived in
    // the stream.
    EXPECT_EQ(f.body, "0123456789") << "what arrived stays";
    EXPECT_EQ(c.LastError, 2);
    // A refused connection is a failure but no time-out.
    EXPECT_FALSE(Get(c, L"http://127.0.0.1:1/x").ok);
    EXPECT_EQ(c.LastError, 0);
}

TEST(PeerFake, RequestHeadIsExact)
{
    NEED_PEERS();
    THTTPClient c;
    c.TimeOut = 5000;
    TStringStream s;
    TDateTime since = EncodeDateTime(2020, 1, 2, 3, 4, 5, 0);
    // Here the fake answers with the request head it received, so the stream holds the client's
    // exact request lines. Start 10 with the flag set yields "Range: bytes=10-".
    ASSERT_TRUE(c.GetToStream(FakeURL(fake, L"/head with blank"), L"", 0, 10, true, since, &s));
    std::string h = s.DataString();
    std::vector<std::string> lines;
    // Splits on CR LF and stops at the first empty line, the end of the head.
    for (size_t i = 0, j; (j = h.find("\r\n", i)) != std::string::npos && j > i; i = j + 2) lines.push_back(h.substr(i, j - i));
    const std::string host = "Host: 127.0.0.1:" + WideToUtf8(fake);
    std::vector<std::string> expected = {"GET /head%20with%20blank HTTP/1.1", host, "Accept: */*", "Pragma: no-cache",
                                         "Cache-Control: no-cache", "Range: bytes=10-",
                                         "User-Agent: Mozilla/4.0 (compatible; MSIE 6.00; Quorvanel)"};
    // The 3 extra lines are Connection, Accept-Encoding and If-Modified-Since, all checked below.
    ASSERT_GE(lines.size(), expected.size() + 3) << h;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
    size_t k = expected.size();
    if (lines[k].rfind("Cookie: ", 0) == 0) ++k;   // cookies of other tests on this host
    EXPECT_EQ(lines[k], "Connection: Keep-Alive");
    EXPECT_EQ(lines[k + 1], "Accept-Encoding: gzip,deflate");
    std::string ims = "If-Modified-Since:" + WideToUtf8(HttpDateString(since));
    EXPECT_EQ(lines[k + 2], ims) << "no blank after the colon";
    EXPECT_EQ(lines.size(), k + 3);
}

TEST(PeerNginx, LongRequestLineArrivesWhole)
{
    NEED_PEERS();
    // About 10 KB of path and query, blanks included: the server echoes the request URI it got.
    String path = L"/echo/";
    // Parts with blanks up to 6000 characters, then a token padded in 16-character steps to at
    // least 10240. Only blanks are expected to be escaped, as %20; everything else is ASCII and
    // echoed as is.
    for (int i = 0; path.size() < 6000; ++i) path += L"part " + std::to_wstring(i) + L"/";
    path += L"setup.exe?token=";
    while (path.size() < 10240) path += L"0123456789abcdef";
    std::string expected;
    for (wchar_t ch : path) expected += ch == L' ' ? std::string("%20") : std::string(1, (char)ch);
    THTTPClient c;
    c.TimeOut = 5000;
    Fetch f = Get(c, FakeURL(nginx, path));
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(c.StatusCode, 200);
    EXPECT_EQ(f.body.size(), expected.size());
    EXPECT_TRUE(f.body == expected) << f.body.substr(0, 200);
}

TEST(PeerFake, BodyAboveTheLimitIsRefusedInEveryShape)
{
    NEED_PEERS();
    // The limit itself passes and one byte more fails, for length, chunked, close-delimited and
    // gzip bodies.
    constexpr int64_t limit = 100000;
    struct Case {
        const wchar_t *shape;
        int64_t n;
        bool ok;
    } cases[] = {
        {L"plain", limit, true},       {L"plain", limit + 1, false}, {L"chunked", limit, true},
        {L"chunked", limit + 1, false}, {L"close", limit + 1, false}, {L"gzip", limit, true},
        {L"gzip", limit + 1, false},
        // 64 MiB of zeros in about 64 KB: inflating stops at the limit.
        {L"gzip", 64LL << 20, false},
    };
    THTTPClient c;
    c.TimeOut = 5000;
    c.MaxBodySize = limit;
    // For every case, what reaches the stream never exceeds the limit, BodyTooLarge is true
    // exactly for the refused bodies, and no case may come near the time-out.
    for (auto &k : cases) {
        const String url = FakeURL(fake, L"/sized?n=" + std::to_wstring(k.n) + L"&shape=" + k.shape);
        SCOPED_TRACE(WideToUtf8(url));
        DWORD t = GetTickCount();
        Fetch f = Get(c, url);
        EXPECT_EQ(f.ok, k.ok);
        EXPECT_EQ(c.BodyTooLarge(), !k.ok);
        EXPECT_LE((int64_t)f.body.size(), limit);
        if (k.ok) {
            EXPECT_EQ((int64_t)f.body.size(), limit);
        }
        EXPECT_LT(GetTickCount() - t, 3000u);
        EXPECT_EQ(c.LastError, 0);
    }
    // The same client reads an unlimited body afterwards.
    c.MaxBodySize = 0;
    Fetch f = Get(c, FakeURL(fake, L"/sized?n=300000&shape=chunked"));
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.body.size(), 300000u);
}

TEST(PeerNginx, BodiesRangesRedirectsAndCookies)
{
    NEED_PEERS();
    const std::string text = ReadFileBytes(Env(L"HTTP_NGINX_WWW") + L"\\text.txt");
    const std::string data = ReadFileBytes(Env(L"HTTP_NGINX_WWW") + L"\\data.bin");
    ASSERT_GT(text.size(), 100000u);
    ASSERT_EQ(data.size(), 300000u);
    THTTPClient c;
    c.TimeOut = 5000;
    Fetch f = Get(c, FakeURL(nginx, L"/text.txt"));
    EXPECT_TRUE(f.ok);
    EXPECT_TRUE(f.body == text);
    // text.txt comes back chunked, kept alive and with ContentEncoding 2, and f.body still equals
    // the file, so the body is decoded before it is stored.
    EXPECT_EQ(c.ContentEncoding(), 2);
    EXPECT_TRUE(c.IsChunked());
    EXPECT_TRUE(c.IsKeepAlive());
    int timeout = 0, max = 0;
    // The server's keep-alive time-out is 60, and the time left counts down from it, still above
    // 55 right after the response.
    c.KeepAliveParams(timeout, max);
    EXPECT_EQ(timeout, 60);
    EXPECT_GT(c.KeepAliveLeft(), 55);

    f = Get(c, FakeURL(nginx, L"/data.bin"));
    EXPECT_TRUE(f.ok);
    EXPECT_TRUE(f.body == data);
    EXPECT_EQ(c.ContentLength, 300000);

    TStringStream part;
    // Start 1000 with the flag set asks for a range; the server answers 206 with the file from
    // byte 1000.
    EXPECT_TRUE(c.GetToStream(FakeURL(nginx, L"/data.bin"), L"", 0, 1000, true, 0, &part));
    EXPECT_EQ(c.StatusCode, 206);
    EXPECT_TRUE(part.DataString() == data.substr(1000));

    f = Get(c, FakeURL(nginx, L"/redirect"));
    EXPECT_TRUE(f.ok);
    EXPECT_TRUE(f.body == text);

    EXPECT_FALSE(Get(c, FakeURL(nginx, L"/missing-page")).ok);
    EXPECT_EQ(c.StatusCode, 404);
    EXPECT_FALSE(Get(c, FakeURL(nginx, L"/no-such-file")).ok);

    // The cookie set by one response is sent with the next request to the same host.
    EXPECT_TRUE(Get(c, FakeURL(nginx, L"/setcookie")).ok);
    EXPECT_EQ(Get(c, FakeURL(nginx, L"/echocookie")).body, "cookie=sid=abc123");

    // 304 for a date after the file's time; the status stays 304 and no body is read.
    TStringStream none;
    // A date later than the file's time gives 304. The call still returns true, and the stream
    // stays empty because no body is read.
    EXPECT_TRUE(c.GetToStream(FakeURL(nginx, L"/data.bin"), L"", 0, 0, false, EncodeDate(2021, 1, 1), &none));
    EXPECT_EQ(c.StatusCode, 304);
    EXPECT_EQ(none.Size(), 0);
    EXPECT_EQ(Get(c, FakeURL(nginx, L"/update.xml")).body.substr(0, 5), "<?xml");
}

TEST(PeerNginx, ProgressOfALargeBodyIsPacedAndEndsAtTheTotal)
{
    NEED_PEERS();
    struct Recorder : TObject {
        std::vector<std::pair<int64_t, int64_t>> calls;
        void Progress(TObject *, int64_t position, int64_t total) { calls.push_back({position, total}); }
    } rec;
    // 32 MiB, 32 << 20 bytes.
    constexpr int64_t size = 32 << 20;
    THTTPClient c;
    c.TimeOut = 5000;
    c.OnProgress = THTTPProgressEvent(&rec, &Recorder::Progress);
    TMemoryStream body;
    const DWORD start = GetTickCount();
    ASSERT_TRUE(c.GetToStream(FakeURL(nginx, L"/large.bin"), L"", 0, 0, false, 0, &body));
    const DWORD ms = GetTickCount() - start;
    EXPECT_EQ(body.Size(), size);
    ASSERT_FALSE(rec.calls.empty());
    // The last report is exactly (total, total), and positions never go backwards.
    EXPECT_EQ(rec.calls.back(), std::make_pair(size, size));
    for (size_t i = 1; i < rec.calls.size(); ++i) EXPECT_LE(rec.calls[i - 1].first, rec.calls[i].first);
    // Each report may wait for the main thread: the first after the first piece, then at most one
    // per 50 ms, and the last.
    EXPECT_LE(rec.calls.size(), ms / 50 + 3) << ms << " ms";
}

TEST(PeerNginx, KeepAliveReuseShowsInTheServerLog)
{
    NEED_PEERS();
    THTTPClient c;
    c.TimeOut = 5000;
    ASSERT_TRUE(Get(c, FakeURL(nginx, L"/update.xml?first")).ok);
    EXPECT_FALSE(c.Reused);
    ASSERT_TRUE(Get(c, FakeURL(nginx, L"/update.xml?second")).ok);
    EXPECT_TRUE(c.Reused);
    // Without keep-alive the third request still travels on the open connection, as its request
    // count of 3 in the log shows, and the server then closes it.
    c.KeepAlive = false;
    ASSERT_TRUE(Get(c, FakeURL(nginx, L"/update.xml?third")).ok);
    EXPECT_FALSE(c.Connection->Connected()) << "Connection: close ends it";
    ASSERT_TRUE(Get(c, FakeURL(nginx, L"/update.xml?fourth")).ok);
    EXPECT_FALSE(c.Reused);
    // Waits before reading the log so the server has written the four entries.
    Sleep(200);
    std::string log = ReadFileBytes(Env(L"HTTP_NGINX_LOG"));
    auto entry = [&](const char *q) {
        size_t at = log.find(std::string("/update.xml?") + q);
        if (at == std::string::npos) return std::string();
        size_t start = log.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        // The log format puts the connection number, the request count on that connection and the
        // status before the request URI; entry returns that prefix.
        return log.substr(start, at - start);   // "<connection> <requests> <status> "
    };
    std::string first = entry("first"), second = entry("second"), third = entry("third"), fourth = entry("fourth");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.substr(first.find(' ')), " 1 200 ");
    EXPECT_EQ(second.substr(0, second.find(' ')), first.substr(0, first.find(' '))) << "same connection";
    EXPECT_EQ(second.substr(second.find(' ')), " 2 200 ");
    EXPECT_EQ(third.substr(third.find(' ')), " 3 200 ");
    EXPECT_NE(fourth.substr(0, fourth.find(' ')), first.substr(0, first.find(' '))) << "new connection";
}

TEST(PeerNginx, DownloadToFileConditionalAndOnceADay)
{
    NEED_PEERS();
    TTempDir dir;
    const String file = dir / L"data.bin";
    const std::string data = ReadFileBytes(Env(L"HTTP_NGINX_WWW") + L"\\data.bin");
    THTTPClient c;
    c.TimeOut = 5000;
    const String url = FakeURL(nginx, L"/data.bin");
    // Downloads into a missing file; the write time of the file is then set from the Last-Modified
    // header, converted to local time, within 2 seconds.
    ASSERT_TRUE(DownloadToFile(&c, url, L"", 0, 0, false, true, true, file));
    EXPECT_TRUE(ReadFileBytes(file) == data);
    TDateTime cr, acc, wr;
    ASSERT_TRUE(GetFileTimes(file, cr, acc, wr));
    EXPECT_NEAR(wr, EncodeDateTime(2020, 1, 2, 3, 4, 5, 0) + LocalUtcOffset(), 2.0 / 86400) << "Last-Modified";
    // Accessed today: no request at all.
    EXPECT_FALSE(DownloadToFile(&c, url, L"", 0, 0, false, true, true, file));
    // Accessed yesterday: a conditional request, 304, file kept, access time today.
    TDateTime yesterday = Now() - 1;
    SetFileTimes(file, nullptr, &yesterday, nullptr);
    // With the access time moved back a day, the call sends a conditional request and returns true
    // on 304. The file stays as it was and its access time becomes today.
    EXPECT_TRUE(DownloadToFile(&c, url, L"", 0, 0, false, true, true, file));
    EXPECT_EQ(c.StatusCode, 304);
    EXPECT_TRUE(ReadFileBytes(file) == data);
    ASSERT_TRUE(GetFileTimes(file, cr, acc, wr));
    EXPECT_EQ(Trunc(acc), Trunc(Now()));
    // The folder holds only the target, so no temporary file is left behind.
    EXPECT_EQ(dir.Count(), 1) << "no temporary file left";
}

TEST(PeerFake, FailedOrEmptyDownloadKeepsTheOldFile)
{
    NEED_PEERS();
    TTempDir dir;
    const String file = dir / L"setup.exe";
    WriteFileBytes(file, "old installer");
    THTTPClient c;
    c.TimeOut = 2000;
    struct Case {
        const wchar_t *path;
    } cases[] = {{L"/notfound"}, {L"/empty"}, {L"/gzip-corrupt"}, {L"/chunk-truncated"}, {L"/chunk-no-end"}, {L"/stall-body"}};
    // A 404, an empty body, a corrupt gzip body, a broken chunked body and a stalled body each
    // return false. Each leaves the old bytes in place and no extra file in the folder.
    for (auto &k : cases) {
        EXPECT_FALSE(DownloadToFile(&c, FakeURL(fake, k.path), L"", 0, 0, false, false, false, file)) << k.path;
        EXPECT_EQ(ReadFileBytes(file), "old installer") << k.path;
        EXPECT_EQ(dir.Count(), 1) << k.path;
    }
    // A complete body replaces the old file in place, still with one file in the folder.
    EXPECT_TRUE(DownloadToFile(&c, FakeURL(fake, L"/chunked"), L"", 0, 0, false, false, false, file));
    EXPECT_EQ(ReadFileBytes(file), "Wikipedia");
    EXPECT_EQ(dir.Count(), 1);
    // A folder that does not exist gives false, no exception.
    EXPECT_FALSE(DownloadToFile(&c, FakeURL(fake, L"/plain"), L"", 0, 0, false, false, false,
                                dir / L"missing\\x.bin"));
}

TEST(PeerProxy, RequestsThroughSocks5AndHttpConnectProxies)
{
    NEED_PEERS();
    const String socks = Env(L"HTTP_SOCKS_PORT"), http = Env(L"HTTP_PROXY_PORT");
    ASSERT_FALSE(socks.empty());
    ASSERT_FALSE(http.empty());
    const std::string data = ReadFileBytes(Env(L"HTTP_NGINX_WWW") + L"\\data.bin");
    struct Case {
        unsigned char kind;
        String port;
    } cases[] = {{2, socks}, {1, http}};
    for (auto &k : cases) {
        // The proxy settings are process-wide.
        TFSProxyInfo &info = FSProxyInfo();
        info.Kind = k.kind;
        info.Host = L"127.0.0.1";
        info.Port = k.port;
        info.UserName = L"httpuser";
        info.Password = L"httppass";
        bool ok1, ok2;
        std::string body1, body2;
        {
            // The client is made after the settings are filled in and destroyed before they are
            // cleared.
            THTTPClient c;
            c.TimeOut = 5000;
            Fetch f = Get(c, FakeURL(nginx, L"/data.bin"));
            ok1 = f.ok;
            body1 = f.body;
            f = Get(c, FakeURL(fake, L"/chunk-gzip"));
            ok2 = f.ok;
            body2 = f.body;
        }
        // The settings are cleared before any check, so later tests connect directly.
        info = TFSProxyInfo();
        EXPECT_TRUE(ok1) << (int)k.kind;
        EXPECT_TRUE(body1 == data) << (int)k.kind;
        EXPECT_TRUE(ok2) << (int)k.kind;
        EXPECT_EQ(body2, FoxText()) << (int)k.kind;
    }
}

TEST(PeerTls, HttpsThroughSslDllWithReuse)
{
    NEED_PEERS();
    const String tls = Env(L"HTTP_TLS_PORT");
    ASSERT_FALSE(tls.empty());
    // Trusts the test CA read from HTTP_CA_DER.
    TrustedRoot root(Env(L"HTTP_CA_DER"));
    ASSERT_TRUE(root.Ok());
    const std::string data = ReadFileBytes(Env(L"HTTP_NGINX_WWW") + L"\\data.bin");
    const std::string text = ReadFileBytes(Env(L"HTTP_NGINX_WWW") + L"\\text.txt");
    THTTPClient c;
    c.TimeOut = 5000;
    Fetch f = Get(c, L"https://localhost:" + tls + L"/data.bin");
    EXPECT_TRUE(f.ok);
    EXPECT_TRUE(f.body == data);
    // The TLS object exists on the https connection, and the second https request reuses it.
    EXPECT_NE(c.Connection->TLS, nullptr);
    f = Get(c, L"https://localhost:" + tls + L"/text.txt");
    EXPECT_TRUE(f.ok);
    EXPECT_TRUE(f.body == text);
    EXPECT_TRUE(c.Reused);
    // Plain http afterwards does not ride on the TLS setting.
    EXPECT_TRUE(Get(c, FakeURL(nginx, L"/update.xml")).ok);
    // A plain http request afterwards runs with no TLS object on its connection.
    EXPECT_EQ(c.Connection->TLS, nullptr);
    // A name the certificate does not carry is refused.
    EXPECT_FALSE(Get(c, L"https://127.0.0.1:" + tls + L"/data.bin").ok);
}
