// SSL.dll: a TLS client over Windows SChannel (SSPI) behind a table of 17 C entry points.
// Entries used by the programs: 0 init, 3 client method, 6/7 new/free context, 8/9 new/free channel,
// 10 attach socket, 11 handshake, 12 write, 13 read, 14 shut down, 16 peek.
// Additions of our own in otherwise unused slots (callers use them only when present):
//   4 pending(channel): decrypted bytes readable now, without blocking (-1: ended, a read returns at once);
//   5 set time-out(channel, milliseconds): bound of the handshake and of each wait for more bytes;
//   15 set host name(channel, UTF-8 text): server name sent (SNI) and checked against the certificate.
// The server's certificate chain is always checked against the system's trusted roots and the host
// name, because SChannel itself is told to leave validation to us (and under Wine would accept
// anything). Wine's SSL chain policy passes a chain that ends in no trusted root, so the chain's own
// trust status is checked as well. Only TLS 1.2 is offered: its record types are in the clear,
// which is how a close_notify that Wine decrypts to nothing is told from an empty data record.
// Set NET_SSL_TRACE in the environment for handshake and certificate diagnostics on stderr.
#define SECURITY_WIN32
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include "SslTrace.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

int gMethodMarker = 0;

struct SslContext {
    CredHandle Cred{};
};

struct SslChannel {
    SslContext *Ctx = nullptr;
    SOCKET Sock = INVALID_SOCKET;
    CtxtHandle Ctxt{};
    bool HasCtxt = false;
    bool Up = false;        // handshake finished and certificate accepted
    bool Eof = false;       // close_notify or connection end seen
    bool Failed = false;    // fatal error; every later call fails
    bool ShutDown = false;
    std::wstring Host;
    DWORD TimeOutMs = 30000;
    SecPkgContext_StreamSizes Sizes{};
    std::vector<char> Raw;      // received bytes not yet decrypted
    std::vector<char> Plain;    // decrypted bytes not yet consumed
    size_t PlainPos = 0;

    size_t PlainLeft() const { return Plain.size() - PlainPos; }
};

constexpr size_t kMaxRaw = 1 << 20;

// Diagnostics on stderr when NET_SSL_TRACE is set.
void Trace(const char *what, long code)
{
    static const bool on = GetEnvironmentVariableA("NET_SSL_TRACE", nullptr, 0) > 0;
    if (on) {
        char buf[160];
        const size_t n = FormatTraceLine(buf, sizeof buf, what, code);
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), buf, (DWORD)n, &written, nullptr);
    }
}


// Waits until the socket is readable; 1 ready, 0 timed out, -1 error.
int WaitReadable(SOCKET s, DWORD ms)
{
    fd_set rd;
    FD_ZERO(&rd);
    FD_SET(s, &rd);
    fd_set ex;
    FD_ZERO(&ex);
    FD_SET(s, &ex);
    timeval tv{(long)(ms / 1000), (long)((ms % 1000) * 1000)};
    int r = select(0, &rd, nullptr, &ex, &tv);
    if (r == SOCKET_ERROR) return -1;
    if (r == 0) return 0;
    return 1;
}

bool SendAll(SOCKET s, const char *p, size_t n)
{
    while (n > 0) {
        int chunk = n > 0x10000 ? 0x10000 : (int)n;
        int r = send(s, p, chunk, 0);
        if (r <= 0) return false;
        p += r;
        n -= (size_t)r;
    }
    return true;
}

// Receives more bytes into Raw, waiting at most ms. 1 got bytes, 0 peer closed, -1 error or time-out.
int RecvMore(SslChannel *ch, DWORD ms)
{
    if (ch->Raw.size() >= kMaxRaw) return -1;
    int w = WaitReadable(ch->Sock, ms);
    if (w <= 0) {
        if (w == 0) WSASetLastError(WSAETIMEDOUT);
        return -1;
    }
    char buf[16384];
    int r = recv(ch->Sock, buf, sizeof buf, 0);
    if (r == 0) return 0;
    if (r < 0) return -1;
    ch->Raw.insert(ch->Raw.end(), buf, buf + r);
    return 1;
}

DWORD RemainingMs(ULONGLONG deadline)
{
    ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : (DWORD)(deadline - now);
}

bool VerifyServerCertificate(SslChannel *ch)
{
    PCCERT_CONTEXT cert = nullptr;
    if (QueryContextAttributesW(&ch->Ctxt, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert) != SEC_E_OK || !cert)
        return false;
    bool ok = false;
    LPSTR usages[] = {(LPSTR)szOID_PKIX_KP_SERVER_AUTH, (LPSTR)szOID_SERVER_GATED_CRYPTO,
                      (LPSTR)szOID_SGC_NETSCAPE};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    para.RequestedUsage.Usage.cUsageIdentifier = 3;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para, 0, nullptr, &chain) && chain) {
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA extra{};
        extra.cbSize = sizeof extra;
        extra.dwAuthType = AUTHTYPE_SERVER;
        extra.pwszServerName = ch->Host.empty() ? nullptr : const_cast<wchar_t *>(ch->Host.c_str());
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &extra;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof status;
        if (CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
            ok = status.dwError == 0;
        Trace("chain policy", (long)status.dwError);
        Trace("chain trust", (long)chain->TrustStatus.dwErrorStatus);
        // Untrusted roots and partial chains must fail even where the policy is lenient.
        if (ok && (chain->TrustStatus.dwErrorStatus &
                   (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_NOT_SIGNATURE_VALID |
                    CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_REVOKED)))
            ok = false;
        CertFreeCertificateChain(chain);
    }
    CertFreeCertificateContext(cert);
    return ok;
}

// Runs InitializeSecurityContext until the context is complete. Raw may hold bytes already.
bool Handshake(SslChannel *ch, bool initial)
{
    ULONGLONG deadline = GetTickCount64() + ch->TimeOutMs;
    DWORD req = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                ISC_REQ_MANUAL_CRED_VALIDATION;
    SEC_WCHAR *target = ch->Host.empty() ? nullptr : const_cast<SEC_WCHAR *>(ch->Host.c_str());
    bool first = initial;
    for (;;) {
        SecBuffer inBufs[2];
        SecBufferDesc inDesc{SECBUFFER_VERSION, 2, inBufs};
        inBufs[0] = {(unsigned long)ch->Raw.size(), SECBUFFER_TOKEN, ch->Raw.empty() ? nullptr : ch->Raw.data()};
        inBufs[1] = {0, SECBUFFER_EMPTY, nullptr};
        SecBuffer outBufs[1] = {{0, SECBUFFER_TOKEN, nullptr}};
        SecBufferDesc outDesc{SECBUFFER_VERSION, 1, outBufs};
        DWORD attrs = 0;
        SECURITY_STATUS st;
        bool usedInput = !first;
        if (first) {
            st = InitializeSecurityContextW(&ch->Ctx->Cred, nullptr, target, req, 0, 0, nullptr, 0, &ch->Ctxt,
                                            &outDesc, &attrs, nullptr);
            if (st == SEC_I_CONTINUE_NEEDED || st == SEC_E_OK || st == SEC_I_INCOMPLETE_CREDENTIALS)
                ch->HasCtxt = true;
            first = false;
        } else {
            st = InitializeSecurityContextW(&ch->Ctx->Cred, &ch->Ctxt, target, req, 0, 0, &inDesc, 0, nullptr,
                                            &outDesc, &attrs, nullptr);
        }
        if (outBufs[0].cbBuffer && outBufs[0].pvBuffer) {
            bool sent = SendAll(ch->Sock, (const char *)outBufs[0].pvBuffer, outBufs[0].cbBuffer);
            FreeContextBuffer(outBufs[0].pvBuffer);
            if (!sent) return false;
        }
        if (st == SEC_E_INCOMPLETE_MESSAGE) {
            if (RecvMore(ch, RemainingMs(deadline)) <= 0) return false;
            continue;
        }
        if (st == SEC_E_OK || st == SEC_I_CONTINUE_NEEDED) {
            // Keep bytes the call did not consume (the start of the next message).
            if (usedInput) {
                if (inBufs[1].BufferType == SECBUFFER_EXTRA && inBufs[1].cbBuffer > 0 &&
                    inBufs[1].cbBuffer <= ch->Raw.size()) {
                    std::vector<char> rest(ch->Raw.end() - inBufs[1].cbBuffer, ch->Raw.end());
                    ch->Raw.swap(rest);
                } else if (!ch->Raw.empty()) {
                    ch->Raw.clear();
                }
            }
            if (st == SEC_E_OK) return true;
            if (ch->Raw.empty() && RecvMore(ch, RemainingMs(deadline)) <= 0) return false;
            continue;
        }
        if (st == SEC_I_INCOMPLETE_CREDENTIALS) continue;  // no client certificate: go on without
        Trace("handshake", st);
        return false;
    }
}

// Decrypts complete records from Raw into Plain without touching the socket.
// Returns 1 progress made, 0 need more bytes, -1 fatal; sets Eof on close_notify.
int DecryptBuffered(SslChannel *ch)
{
    if (ch->Raw.empty()) return 0;
    unsigned char recordType = (unsigned char)ch->Raw[0];
    SecBuffer bufs[4];
    bufs[0] = {(unsigned long)ch->Raw.size(), SECBUFFER_DATA, ch->Raw.data()};
    bufs[1] = {0, SECBUFFER_EMPTY, nullptr};
    bufs[2] = {0, SECBUFFER_EMPTY, nullptr};
    bufs[3] = {0, SECBUFFER_EMPTY, nullptr};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, bufs};
    SECURITY_STATUS st = DecryptMessage(&ch->Ctxt, &desc, 0, nullptr);
    if (st == SEC_E_INCOMPLETE_MESSAGE) return 0;
    if (st != SEC_E_OK && st != SEC_I_CONTEXT_EXPIRED && st != SEC_I_RENEGOTIATE) return -1;
    std::vector<char> data;
    std::vector<char> extra;
    for (auto &b : bufs) {
        if (b.BufferType == SECBUFFER_DATA && b.cbBuffer)
            data.assign((char *)b.pvBuffer, (char *)b.pvBuffer + b.cbBuffer);
        else if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer)
            extra.assign((char *)b.pvBuffer, (char *)b.pvBuffer + b.cbBuffer);
    }
    if (ch->PlainPos == ch->Plain.size()) {
        ch->Plain.clear();
        ch->PlainPos = 0;
    }
    ch->Plain.insert(ch->Plain.end(), data.begin(), data.end());
    ch->Raw.swap(extra);
    if (st == SEC_I_CONTEXT_EXPIRED) {
        ch->Eof = true;
        return 1;
    }
    if (st == SEC_I_RENEGOTIATE) {
        if (!Handshake(ch, false)) return -1;
        return 1;
    }
    // Under Wine an alert record (close_notify) decrypts to nothing instead of CONTEXT_EXPIRED.
    if (data.empty() && recordType == 21) ch->Eof = true;
    return 1;
}

// Makes at least one decrypted byte available (or Eof). 1 data, 0 end, -1 error.
int Fill(SslChannel *ch)
{
    while (ch->PlainLeft() == 0) {
        if (ch->Eof) return 0;
        int d = DecryptBuffered(ch);
        if (d < 0) {
            ch->Failed = true;
            return -1;
        }
        if (d > 0) continue;
        int r = RecvMore(ch, ch->TimeOutMs);
        if (r == 0) {
            ch->Eof = true;
            return 0;
        }
        if (r < 0) return -1;
    }
    return 1;
}

bool Usable(SslChannel *ch) { return ch && ch->Up && !ch->Failed; }

// ---- Entry points -----------------------------------------------------------------------------

int __cdecl SslInit() { return 1; }

void *__cdecl SslClientMethod() { return &gMethodMarker; }

void *__cdecl SslNewContext(void *method)
{
    if (method != &gMethodMarker) return nullptr;
    auto *ctx = new (std::nothrow) SslContext;
    if (!ctx) return nullptr;
    SCHANNEL_CRED cred{};
    cred.dwVersion = SCHANNEL_CRED_VERSION;
    cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    SECURITY_STATUS st = AcquireCredentialsHandleW(nullptr, const_cast<SEC_WCHAR *>(UNISP_NAME_W),
                                                   SECPKG_CRED_OUTBOUND, nullptr, &cred, nullptr, nullptr,
                                                   &ctx->Cred, &expiry);
    if (st != SEC_E_OK) {
        delete ctx;
        return nullptr;
    }
    return ctx;
}

void __cdecl SslFreeContext(void *p)
{
    auto *ctx = static_cast<SslContext *>(p);
    if (!ctx) return;
    FreeCredentialsHandle(&ctx->Cred);
    delete ctx;
}

void *__cdecl SslNewChannel(void *p)
{
    auto *ctx = static_cast<SslContext *>(p);
    if (!ctx) return nullptr;
    auto *ch = new (std::nothrow) SslChannel;
    if (ch) ch->Ctx = ctx;
    return ch;
}

void __cdecl SslFreeChannel(void *p)
{
    auto *ch = static_cast<SslChannel *>(p);
    if (!ch) return;
    if (ch->HasCtxt) DeleteSecurityContext(&ch->Ctxt);
    delete ch;
}

int __cdecl SslSetSocket(void *p, UINT_PTR sock)
{
    auto *ch = static_cast<SslChannel *>(p);
    if (!ch) return 0;
    ch->Sock = (SOCKET)sock;
    return 1;
}

// 1 when the channel is up and the server's certificate is trusted for the host name; else 0 or -1.
int __cdecl SslConnect(void *p)
{
    auto *ch = static_cast<SslChannel *>(p);
    if (!ch || ch->Sock == INVALID_SOCKET || ch->HasCtxt) return -1;
    if (!Handshake(ch, true)) {
        ch->Failed = true;
        return -1;
    }
    if (!VerifyServerCertificate(ch)) {
        ch->Failed = true;
        return 0;
    }
    if (QueryContextAttributesW(&ch->Ctxt, SECPKG_ATTR_STREAM_SIZES, &ch->Sizes) != SEC_E_OK) {
        ch->Failed = true;
        return -1;
    }
    ch->Up = true;
    return 1;
}

int __cdecl SslWrite(void *p, const void *buf, int count)
{
    auto *ch = static_cast<SslChannel *>(p);
    if (!Usable(ch) || count < 0) return -1;
    const char *src = static_cast<const char *>(buf);
    int done = 0;
    std::vector<char> msg;
    while (done < count) {
        DWORD chunk = (DWORD)(count - done);
        if (chunk > ch->Sizes.cbMaximumMessage) chunk = ch->Sizes.cbMaximumMessage;
        msg.resize(ch->Sizes.cbHeader + chunk + ch->Sizes.cbTrailer);
        std::memcpy(msg.data() + ch->Sizes.cbHeader, src + done, chunk);
        SecBuffer bufs[4];
        bufs[0] = {ch->Sizes.cbHeader, SECBUFFER_STREAM_HEADER, msg.data()};
        bufs[1] = {chunk, SECBUFFER_DATA, msg.data() + ch->Sizes.cbHeader};
        bufs[2] = {ch->Sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, msg.data() + ch->Sizes.cbHeader + chunk};
        bufs[3] = {0, SECBUFFER_EMPTY, nullptr};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, bufs};
        if (EncryptMessage(&ch->Ctxt, 0, &desc, 0) != SEC_E_OK) {
            ch->Failed = true;
            return -1;
        }
        if (!SendAll(ch->Sock, msg.data(), bufs[0].cbBuffer + bufs[1].cbBuffer + bufs[2].cbBuffer))
            return done > 0 ? done : -1;
        done += (int)chunk;
    }
    return done;
}

int ReadOrPeek(void *p, void *buf, int count, bool consume)
{
    auto *ch = static_cast<SslChannel *>(p);
    if (!Usable(ch) || count < 0) return -1;
    if (count == 0) return 0;
    int f = Fill(ch);
    if (f <= 0) return f;
    // Top up without waiting: records already received and bytes already on the socket, so that
    // a peek sees what follows the end of one record (a line end split over two records).
    while (ch->PlainLeft() < (size_t)count && !ch->Eof) {
        int d = DecryptBuffered(ch);
        if (d < 0) {
            ch->Failed = true;
            break;
        }
        if (d > 0) continue;
        int r = RecvMore(ch, 0);
        if (r == 0) ch->Eof = true;
        if (r <= 0) break;
    }
    size_t n = ch->PlainLeft();
    if (n > (size_t)count) n = (size_t)count;
    std::memcpy(buf, ch->Plain.data() + ch->PlainPos, n);
    if (consume) ch->PlainPos += n;
    return (int)n;
}

int __cdecl SslRead(void *p, void *buf, int count) { return ReadOrPeek(p, buf, count, true); }
int __cdecl SslPeek(void *p, void *buf, int count) { return ReadOrPeek(p, buf, count, false); }

// Decrypted bytes that can be read now without waiting (complete records already received count);
// -1 when the channel has ended or failed, so that a read returns at once.
int __cdecl SslPending(void *p)
{
    auto *ch = static_cast<SslChannel *>(p);
    if (!ch || !ch->Up) return 0;
    while (ch->PlainLeft() == 0 && !ch->Eof && !ch->Failed) {
        int d = DecryptBuffered(ch);
        if (d < 0) ch->Failed = true;
        if (d <= 0) break;
    }
    size_t n = ch->PlainLeft();
    if (n == 0) return ch->Eof || ch->Failed ? -1 : 0;
    return n > 0x7fffffff ? 0x7fffffff : (int)n;
}

int __cdecl SslSetTimeOut(void *p, int ms)
{
    auto *ch = static_cast<SslChannel *>(p);
    if (!ch) return 0;
    ch->TimeOutMs = ms > 0 ? (DWORD)ms : 30000;
    return 1;
}

int __cdecl SslSetHostName(void *p, const char *host)
{
    auto *ch = static_cast<SslChannel *>(p);
    if (!ch || ch->HasCtxt) return 0;
    ch->Host.clear();
    if (host && *host) {
        int n = MultiByteToWideChar(CP_UTF8, 0, host, -1, nullptr, 0);
        if (n > 1) {
            ch->Host.resize((size_t)n - 1);
            MultiByteToWideChar(CP_UTF8, 0, host, -1, ch->Host.data(), n);
        }
    }
    return 1;
}

// Sends close_notify when the channel is up; never waits for the peer's answer.
int __cdecl SslShutdown(void *p)
{
    auto *ch = static_cast<SslChannel *>(p);
    if (!ch || !ch->HasCtxt || !ch->Up || ch->ShutDown) return 0;
    ch->ShutDown = true;
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer tok{sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc tokDesc{SECBUFFER_VERSION, 1, &tok};
    if (ApplyControlToken(&ch->Ctxt, &tokDesc) != SEC_E_OK) return 0;
    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    DWORD attrs = 0;
    DWORD req = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;
    SECURITY_STATUS st = InitializeSecurityContextW(&ch->Ctx->Cred, &ch->Ctxt, nullptr, req, 0, 0, nullptr, 0,
                                                    nullptr, &outDesc, &attrs, nullptr);
    if (out.pvBuffer) {
        if ((st == SEC_E_OK || st == SEC_I_CONTEXT_EXPIRED) && out.cbBuffer) {
            // Best effort: a peer that is gone must not block us.
            fd_set wr;
            FD_ZERO(&wr);
            FD_SET(ch->Sock, &wr);
            timeval tv{0, 200000};
            if (select(0, nullptr, &wr, nullptr, &tv) == 1) send(ch->Sock, (const char *)out.pvBuffer, (int)out.cbBuffer, 0);
        }
        FreeContextBuffer(out.pvBuffer);
    }
    return 1;
}

} // namespace

// Fills the 17 entries; called with the address of the first one.
extern "C" __declspec(dllexport) void __stdcall CreateSSLInterface(void **table)
{
    if (!table) return;
    for (int i = 0; i < 17; ++i) table[i] = nullptr;
    table[0] = (void *)&SslInit;
    table[3] = (void *)&SslClientMethod;
    table[4] = (void *)&SslPending;
    table[5] = (void *)&SslSetTimeOut;
    table[6] = (void *)&SslNewContext;
    table[7] = (void *)&SslFreeContext;
    table[8] = (void *)&SslNewChannel;
    table[9] = (void *)&SslFreeChannel;
    table[10] = (void *)&SslSetSocket;
    table[11] = (void *)&SslConnect;
    table[12] = (void *)&SslWrite;
    table[13] = (void *)&SslRead;
    table[14] = (void *)&SslShutdown;
    table[15] = (void *)&SslSetHostName;
    table[16] = (void *)&SslPeek;
}
