// HTTP response bodies: identity, close-delimited and chunked; gzip and deflate inflated as they arrive; file download.
#include "HTTPClient.h"
#include "WideFileUtils.h"
#include <zlib.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int InflateBufferSize = 32768;
// Bodies of answers nobody reads are drained up to this size on a kept-alive connection, else it is closed.
constexpr int64_t MaxDiscardBytes = 1 << 20;
// Body bytes reach the target in blocks of this size (a file gets few large writes).
constexpr int StageSize = 256 * 1024;
// Progress is reported after this many bytes, then at most once per interval (each report may
// wait for the main thread), and at the end of the body.
constexpr int64_t ProgressStep = 256 * 1024;
constexpr DWORD ProgressInterval = 50;

// Counts and drops what is written.
class TDiscardStream : public TStream {
public:
    int Read(void *, int) override { return 0; }
    int Write(const void *, int Count) override { FSize += Count; return Count; }
    int64_t Seek(int64_t, TSeekOrigin) override { return FSize; }
    int64_t FSize = 0;
};

// Collects small writes and hands them on in large blocks.
class TBlockWriter : public TStream {
public:
    explicit TBlockWriter(TStream *Target) : FTarget(Target) {}
    ~TBlockWriter() override
    {
        try {
            Flush();
        } catch (...) {
        }
    }
    int Read(void *, int) override { return 0; }
    int Write(const void *Buffer, int Count) override
    {
        if (Count <= 0) return 0;
        if (FUsed == 0 && Count >= StageSize) {
            FTarget->WriteBuffer(Buffer, Count);
            return Count;
        }
        if (FStage.empty()) FStage.resize(StageSize);
        for (const char *p = static_cast<const char *>(Buffer), *end = p + Count; p < end;) {
            size_t n = std::min<size_t>(end - p, FStage.size() - FUsed);
            std::memcpy(FStage.data() + FUsed, p, n);
            FUsed += n;
            p += n;
            if (FUsed == FStage.size()) Flush();
        }
        return Count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    void Flush()
    {
        if (FUsed == 0) return;
        size_t n = FUsed;
        FUsed = 0;
        FTarget->WriteBuffer(FStage.data(), (int)n);
    }

private:
    TStream *FTarget;
    std::vector<char> FStage;
    size_t FUsed = 0;
};

// Raised by TLimitedWriter when a body grows past its bound; ends the reading at once.
struct EBodyTooLarge {};

// Passes up to Limit bytes on to the target; a write that would go past them raises EBodyTooLarge.
class TLimitedWriter : public TStream {
public:
    TLimitedWriter(TStream *Target, int64_t Limit) : FTarget(Target), FLimit(Limit) {}
    int Read(void *, int) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return FWritten; }
    int Write(const void *Buffer, int Count) override
    {
        if (Count <= 0) return 0;
        if (Count > FLimit - FWritten) throw EBodyTooLarge();
        FTarget->WriteBuffer(Buffer, Count);
        FWritten += Count;
        return Count;
    }

private:
    TStream *FTarget;
    int64_t FLimit;
    int64_t FWritten = 0;
};

const char *ZLibText(int code)
{
    switch (code) {
    case Z_MEM_ERROR: return "insufficient memory";
    case Z_VERSION_ERROR: return "incompatible version";
    case Z_STREAM_ERROR: return "stream error";
    case Z_DATA_ERROR: return "data error";
    case Z_BUF_ERROR: return "buffer error";
    default: return "error";
    }
}

uint32_t Le32(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// Size of the gzip member header (RFC 1952) at the start of the bytes: 0 while more bytes are
// needed, -1 when they are no gzip header.
int64_t GzipHeaderSize(const unsigned char *p, size_t n)
{
    static const unsigned char magic[3] = {0x1F, 0x8B, 8};
    for (size_t i = 0; i < 3 && i < n; ++i)
        if (p[i] != magic[i]) return -1;
    if (n < 10) return 0;
    const unsigned char flags = p[3];
    size_t pos = 10;
    if (flags & 4) {   // FEXTRA
        if (n < pos + 2) return 0;
        pos += 2 + (p[pos] | (p[pos + 1] << 8));
        if (n < pos) return 0;
    }
    for (int bit : {8, 16}) {   // FNAME, FCOMMENT
        if (!(flags & bit)) continue;
        const void *zero = std::memchr(p + pos, 0, n - pos);
        if (!zero) return 0;
        pos = (size_t)(static_cast<const unsigned char *>(zero) - p) + 1;
    }
    if (flags & 2) {   // FHCRC
        pos += 2;
        if (n < pos) return 0;
    }
    return (int64_t)pos;
}

// Inflates what is written to it into the target as it arrives. Zlib checks the zlib header
// (deflate bodies, RFC 1950; zlib checks the Adler-32), Gzip reads the member header and checks the
// CRC-32 and length of the trailer, Raw inflates with the given window bits and no checks.
class TInflateSink : public TStream {
public:
    enum TMode { Zlib, Gzip, Raw };

    // OutSize: the inflated bytes reach the target in blocks of up to this size.
    TInflateSink(TStream *Target, TMode Mode, int WindowBits = 15, int OutSize = InflateBufferSize)
        : FTarget(Target), FMode(Mode), FOut(OutSize)
    {
        if (Mode == Raw) Start(WindowBits);
    }
    ~TInflateSink() override
    {
        try {
            Flush();
        } catch (...) {
        }
        if (FStarted && inflateEnd(&FZ) != Z_OK) OutputDebugStringA("ZLibDecompress Error");
    }
    // Writes what was inflated so far.
    void Flush()
    {
        if (FUsed == 0) return;
        size_t n = FUsed;
        FUsed = 0;
        FTarget->WriteBuffer(FOut.data(), (int)n);
    }
    int Read(void *, int) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    int Write(const void *Buffer, int Count) override
    {
        if (Count > 0) Feed(static_cast<const unsigned char *>(Buffer), (size_t)Count);
        return Count;
    }
    bool Ended() const { return FState == sEnded || FState == sFailed; }
    // True when the compressed data ended and checked out.
    bool Finish()
    {
        Flush();
        if (FState != sEnded) return false;
        if (FMode != Gzip) return true;
        if (FTrailer.size() < 8) return false;
        const unsigned char *t = reinterpret_cast<const unsigned char *>(FTrailer.data());
        return Le32(t) == FCrc && Le32(t + 4) == (uint32_t)FSize;
    }

private:
    enum TState { sHeader, sData, sEnded, sFailed };

    void Start(int WindowBits)
    {
        int rc = inflateInit2_(&FZ, WindowBits, "1.2.3", (int)sizeof(z_stream));
        if (rc != Z_OK) throw EZLibError(String(L"ZLib error: ") + AnsiToWide(ZLibText(rc)));
        FStarted = true;
        FState = sData;
    }

    void Feed(const unsigned char *p, size_t n)
    {
        if (FState == sHeader) {
            FHead.append(reinterpret_cast<const char *>(p), n);
            const auto *h = reinterpret_cast<const unsigned char *>(FHead.data());
            int64_t size;
            if (FMode == Zlib) {
                if (FHead.size() < 2) return;
                // Only the zlib format is decoded: a raw deflate body decodes to nothing.
                size = (h[0] * 256 + h[1]) % 31 == 0 && (h[0] & 0x0F) == 8 ? 0 : -1;
            } else {
                size = GzipHeaderSize(h, FHead.size());
                if (size == 0) return;
            }
            if (size < 0) {
                FState = sFailed;
                return;
            }
            Start(FMode == Zlib ? 15 : -15);
            std::string rest = FHead.substr((size_t)size);
            FHead.clear();
            Inflate(reinterpret_cast<const unsigned char *>(rest.data()), rest.size());
            return;
        }
        if (FState == sData) {
            Inflate(p, n);
        } else if (FState == sEnded && FMode == Gzip && FTrailer.size() < 8) {
            FTrailer.append(reinterpret_cast<const char *>(p), std::min<size_t>(n, 8 - FTrailer.size()));
        }
    }

    void Inflate(const unsigned char *p, size_t n)
    {
        FZ.next_in = const_cast<Bytef *>(p);
        FZ.avail_in = (uInt)n;
        for (;;) {
            FZ.next_out = FOut.data() + FUsed;
            FZ.avail_out = (uInt)(FOut.size() - FUsed);
            int rc = inflate(&FZ, Z_NO_FLUSH);
            const bool full = FZ.avail_out == 0;
            size_t produced = FOut.size() - FUsed - FZ.avail_out;
            if (produced) {
                FCrc = crc32(FCrc, FOut.data() + FUsed, (uInt)produced);
                FSize += produced;
                FUsed += produced;
                if (FUsed == FOut.size()) Flush();
            }
            if (rc == Z_STREAM_END) {
                FState = sEnded;
                // What follows the compressed data: the gzip trailer.
                Feed(FZ.next_in, FZ.avail_in);
                return;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                OutputDebugStringA("ZLibDecompress Error");
                FState = sFailed;
                return;
            }
            if (!full) return;   // the input is used up
        }
    }

    TStream *FTarget;
    TMode FMode;
    TState FState = sHeader;
    z_stream FZ{};
    bool FStarted = false;
    std::vector<unsigned char> FOut;
    size_t FUsed = 0;
    std::string FHead, FTrailer;
    uint32_t FCrc = crc32(0, nullptr, 0);
    uint64_t FSize = 0;
};

// Copies the source from its position into the sink until it ends or the sink is done.
bool PumpInto(TStream *Source, TInflateSink &Sink)
{
    std::vector<unsigned char> in(InflateBufferSize);
    while (!Sink.Ended()) {
        int n = Source->Read(in.data(), (int)in.size());
        if (n <= 0) break;
        Sink.Write(in.data(), n);
    }
    return Sink.Finish();
}

} // namespace

// ---- Body readers -----------------------------------------------------------------------------

void THTTPClient::DoProgress()
{
    if (OnProgress && ContentLength >= Position) OnProgress(this, Position, ContentLength);
}

void THTTPClient::ReportProgress(bool Final)
{
    if (!Final) {
        if (Position - FProgressAt < ProgressStep) return;
        const DWORD now = GetTickCount();
        if (FProgressAt > 0 && now - FProgressTick < ProgressInterval) return;
        FProgressTick = now;
    }
    FProgressAt = Position;
    DoProgress();
}

int64_t THTTPClient::ReadBody(TStream *Target)
{
    Position = 0;
    FProgressAt = 0;
    FBodyComplete = false;
    FBodyTooLarge = false;
    if (StatusCode == 304) {
        if (OnProgress) OnProgress(this, 100, 100);
        FBodyComplete = true;
        return 0;
    }
    if (FHeadRequest) {
        FBodyComplete = true;
        if (!IsKeepAlive()) Abort();
        return 0;
    }
    if (MaxBodySize > 0 && HasContentLength() && ContentLength > MaxBodySize) {
        FBodyTooLarge = true;
        Abort();
        return 0;
    }
    std::unique_ptr<TLimitedWriter> limited;
    if (MaxBodySize > 0) {
        limited = std::make_unique<TLimitedWriter>(Target, MaxBodySize);
        Target = limited.get();
    }
    // A compressed body is inflated as it arrives, so memory stays the same whatever its size.
    const int encoding = ContentEncoding();
    int64_t received = 0;
    bool complete = false;
    try {
        TBlockWriter staged(Target);
        std::unique_ptr<TInflateSink> inflater;
        if (encoding)
            inflater = std::make_unique<TInflateSink>(Target, encoding == 1 ? TInflateSink::Zlib : TInflateSink::Gzip,
                                                      15, StageSize);
        TStream *dst = inflater ? static_cast<TStream *>(inflater.get()) : &staged;
        if (IsChunked()) {
            complete = ReadChunkedBody(dst, received);
        } else {
            complete = ReadPlainBody(dst);
            received = Position;
        }
        if (inflater && !inflater->Finish()) complete = false;
        staged.Flush();
    } catch (const EBodyTooLarge &) {
        FBodyTooLarge = true;
        complete = false;
        received = Position;
    }
    // A body that did not end cleanly leaves the connection in an unknown state.
    if (!IsKeepAlive() || !complete) Abort();
    FBodyComplete = complete;
    return received;
}

void THTTPClient::DiscardBody()
{
    if (FHeadRequest || StatusCode == 304 || StatusCode == 204 || (StatusCode >= 100 && StatusCode < 200)) return;
    if (!Connection->Connected()) return;
    THTTPProgressEvent progress = OnProgress;
    OnProgress = nullptr;
    int64_t savedPos = Position, savedLen = ContentLength;
    bool drained = false;
    if (IsKeepAlive()) {
        TDiscardStream sink;
        if (IsChunked()) {
            int64_t received = 0;
            ContentLength = 0;
            drained = ReadChunkedBody(&sink, received);
        } else if (HasContentLength()) {
            ContentLength = HeaderInt(hkContentLength, 0);
            Position = 0;
            drained = ContentLength <= MaxDiscardBytes && ReadPlainBody(&sink);
        }
    }
    if (!drained) Connection->Close();
    OnProgress = progress;
    Position = savedPos;
    ContentLength = savedLen;
}

char *THTTPClient::ReadBuffer(int &Size)
{
    const size_t want = (size_t)(BufferSize > 0 ? BufferSize : 8192);
    if (FReadBuffer.size() != want) FReadBuffer.assign(want, 0);
    Size = (int)want;
    return FReadBuffer.data();
}

bool THTTPClient::ReadPlainBody(TStream *Target)
{
    const bool hasLength = HasContentLength();
    if (hasLength && ContentLength <= 0) return true;
    int size = 0;
    char *buf = ReadBuffer(size);
    while (WaitForData()) {
        int want = size;
        if (hasLength) want = (int)std::min<int64_t>(want, ContentLength - Position);
        int n = Connection->ReceiveBuf(buf, want);
        if (n <= 0) break;
        Target->WriteBuffer(buf, n);
        Position += n;
        ReportProgress(false);
        if (hasLength && Position >= ContentLength) break;
    }
    ReportProgress(true);
    return hasLength ? Position >= ContentLength : !Aborted;
}

bool THTTPClient::ReadChunkedBody(TStream *Target, int64_t &Received)
{
    Received = 0;
    for (;;) {
        int64_t size = 0;
        // A body that ends without its closing chunk of size 0 is cut short, however many whole
        // chunks came before.
        if (!ReadChunkSize(size)) return false;
        if (size == 0) break;
        ContentLength += size;
        if (!ReadChunkData(Target, size)) return false;
        Received += size;
    }
    ReportProgress(true);
    // Trailer fields up to the empty line, so the next answer starts clean.
    AnsiString line;
    for (int i = 0; i < 100; ++i) {
        if (!Connection->ReadLn(line, TimeOut)) return false;
        if (line.empty()) return true;
    }
    return false;
}

bool THTTPClient::ReadChunkSize(int64_t &Size)
{
    if (!WaitForData()) return false;
    unsigned char buf[52];
    DWORD tick = GetTickCount();
    int previous = -1;
    for (;;) {
        const int n = Connection->PeekBuf(buf, 51);
        if (n <= 0) return false;
        if (n != previous) {
            previous = n;
            tick = GetTickCount();
        }
        int consume = 0;
        if (ParseChunkSize(buf, n, Size, consume)) {
            while (consume > 0) {
                int got = Connection->ReceiveBuf(buf, consume);
                if (got <= 0) return false;
                consume -= got;
            }
            return true;
        }
        if (n >= 51) return false;   // no size line within 51 bytes
        // Part of the size line is here: wait for the rest, TimeOut after the last byte came.
        const int spent = (int)(GetTickCount() - tick);
        if (spent >= TimeOut || !Connection->WaitForMore(TimeOut - spent)) {
            if (Connection->Connected() && !Aborted) LastError = 2;
            return false;
        }
        if (Connection->ReceiveMore() <= 0) return false;   // the data ended or failed
    }
}

bool THTTPClient::ReadChunkData(TStream *Target, int64_t Size)
{
    int size = 0;
    char *buf = ReadBuffer(size);
    int64_t got = 0;
    while (got < Size && WaitForData()) {
        int n = Connection->ReceiveBuf(buf, (int)std::min<int64_t>((int64_t)size, Size - got));
        if (n <= 0) break;
        Target->WriteBuffer(buf, n);
        got += n;
        Position += n;
        ReportProgress(false);
    }
    if (got != Size) return false;
    // The chunk's CR LF when it is already there; one that comes later is skipped with the next size line.
    char crlf[2];
    if (Connection->WaitForData(0) && Connection->PeekBuf(crlf, 2) == 2 && crlf[0] == '\r' && crlf[1] == '\n')
        Connection->ReceiveBuf(crlf, 2);
    return true;
}

bool ParseChunkSize(const unsigned char *Bytes, int Count, int64_t &Size, int &Consume)
{
    int i = 0;
    while (i < Count && (Bytes[i] == '\r' || Bytes[i] == '\n')) ++i;
    while (i < Count) {
        int j = i;
        while (j + 1 < Count && !(Bytes[j] == '\r' && Bytes[j + 1] == '\n')) ++j;
        if (j + 1 >= Count) return false;
        std::string line((const char *)Bytes + i, j - i);
        size_t cut = line.find(';');
        if (cut == std::string::npos) cut = line.find(' ');
        if (cut != std::string::npos) line.erase(cut);
        bool valid = !line.empty() && line.size() <= 13;
        int64_t v = 0;
        for (char c : line) {
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) {
                valid = false;
                break;
            }
            v = v * 16 + d;
        }
        if (valid) {
            Size = v;
            Consume = j + 2;
            return true;
        }
        i = j + 2;
    }
    return false;
}

// ---- Decoders ---------------------------------------------------------------------------------

bool InflateStream(TStream *Source, TStream *Target, int WindowBits)
{
    TInflateSink sink(Target, TInflateSink::Raw, WindowBits);
    return PumpInto(Source, sink);
}

bool DecodeDeflateBody(TStream *Source, TStream *Target)
{
    TInflateSink sink(Target, TInflateSink::Zlib);
    return PumpInto(Source, sink);
}

int64_t SkipGzipHeader(TStream *Source)
{
    std::string head;
    unsigned char c;
    for (;;) {
        int64_t size = GzipHeaderSize(reinterpret_cast<const unsigned char *>(head.data()), head.size());
        if (size < 0) return -1;
        if (size > 0) return Source->Position();
        if (Source->Read(&c, 1) != 1) return -1;
        head += (char)c;
    }
}

bool DecodeGzipBody(TStream *Source, TStream *Target)
{
    TInflateSink sink(Target, TInflateSink::Gzip);
    return PumpInto(Source, sink);
}

// ---- DownloadToFile ---------------------------------------------------------------------------

namespace {

String TempNameBeside(const String &fileName)
{
    String folder = ExtractFilePath(fileName);
    if (folder.empty()) folder = L".\\";
    return WideGetTempFileName(folder, L"dl", 0);
}

bool ReplaceWith(const String &temp, const String &fileName)
{
    if (WideMoveFileEx(temp, fileName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return true;
    DeleteFile(temp);
    return false;
}

} // namespace

bool DownloadToFile(THTTPClient *Client, const String &URL, const String &PostText, int64_t RangeLength,
                    int64_t RangeStart, bool RangeFlag, bool Conditional, bool OnceADay, const String &FileName)
{
    const bool conditional = Conditional || OnceADay;
    TDateTime since = 0;
    bool exists = false;
    if (conditional) {
        TDateTime creation, access, write;
        exists = GetFileTimes(FileName, creation, access, write);
        if (exists) {
            if (Trunc(access) == Trunc(Now())) return false;
            since = write;
        }
    }
    // The body goes straight into a file beside the target, which replaces it only when complete.
    String temp = TempNameBeside(FileName);
    if (temp.empty()) return false;
    bool ok = false;
    int64_t size = 0;
    try {
        TFileStream f(temp, fmCreate);
        ok = Client->GetToStream(URL, PostText, RangeLength, RangeStart, RangeFlag, since, &f);
        size = f.Size();
    } catch (const EStreamError &) {
        ok = false;
    }
    bool written = false;
    if (ok && size > 0) {
        if (!ReplaceWith(temp, FileName)) return false;
        written = true;
    } else {
        DeleteFile(temp);
        // An empty answer is no download; a 304 keeps the file the request was made for.
        if (!ok || !conditional || Client->StatusCode != 304 || !exists) return false;
    }
    if (written) {
        TDateTime modified = Client->LastModified();
        if (modified != 0) SetFileTimes(FileName, nullptr, nullptr, &modified);
    } else {
        TDateTime now = Now();
        SetFileTimes(FileName, nullptr, &now, nullptr);
    }
    return WideFileExists(FileName);
}
