// HTTP response bodies: identity, close-delimited and chunked; gzip and deflate through zlib; file download.
#include "HTTPClient.h"
#include "WideFileUtils.h"
#include <zlib.h>
#include <algorithm>
#include <vector>

namespace {

constexpr int InflateBufferSize = 32768;
// Bodies of answers nobody reads are drained up to this size on a kept-alive connection, else it is closed.
constexpr int64_t MaxDiscardBytes = 1 << 20;

// Counts and drops what is written.
class TDiscardStream : public TStream {
public:
    int Read(void *, int) override { return 0; }
    int Write(const void *, int Count) override { FSize += Count; return Count; }
    int64_t Seek(int64_t, TSeekOrigin) override { return FSize; }
    int64_t FSize = 0;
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

// Inflates from the source's position; Consumed receives the compressed bytes used, Crc and OutSize
// the CRC-32 and length of what was written. True when the end of the compressed data was reached.
bool InflateCore(TStream *Source, TStream *Target, int WindowBits, int64_t *Consumed, uint32_t *Crc,
                 uint64_t *OutSize)
{
    z_stream zs{};
    int rc = inflateInit2_(&zs, WindowBits, "1.2.3", (int)sizeof(z_stream));
    if (rc != Z_OK) throw EZLibError(String(L"ZLib error: ") + AnsiToWide(ZLibText(rc)));
    std::vector<unsigned char> in(InflateBufferSize), out(InflateBufferSize);
    uint32_t crc = crc32(0, nullptr, 0);
    uint64_t total = 0;
    int64_t used = 0;
    bool done = false, failed = false;
    while (!done && !failed) {
        int n = Source->Read(in.data(), (int)in.size());
        if (n <= 0) break;
        zs.next_in = in.data();
        zs.avail_in = (uInt)n;
        for (;;) {
            zs.next_out = out.data();
            zs.avail_out = (uInt)out.size();
            uInt inBefore = zs.avail_in;
            rc = inflate(&zs, Z_NO_FLUSH);
            size_t produced = out.size() - zs.avail_out;
            if (produced) {
                Target->WriteBuffer(out.data(), (int)produced);
                crc = crc32(crc, out.data(), (uInt)produced);
                total += produced;
            }
            if (rc == Z_STREAM_END) {
                done = true;
                break;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                OutputDebugStringA("ZLibDecompress Error");
                failed = true;
                break;
            }
            if (inBefore == zs.avail_in && produced == 0) break;
            if (zs.avail_in == 0 && zs.avail_out != 0) break;
        }
        used += n - (int64_t)zs.avail_in;
    }
    if (inflateEnd(&zs) != Z_OK) OutputDebugStringA("ZLibDecompress Error");
    if (Consumed) *Consumed = used;
    if (Crc) *Crc = crc;
    if (OutSize) *OutSize = total;
    return done && !failed;
}

uint32_t Le32(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

} // namespace

// ---- Body readers -----------------------------------------------------------------------------

void THTTPClient::DoProgress()
{
    if (OnProgress && ContentLength >= Position) OnProgress(this, Position, ContentLength);
}

int64_t THTTPClient::ReadBody(TStream *Target)
{
    Position = 0;
    FBodyComplete = false;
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
    const int encoding = ContentEncoding();
    TMemoryStream packed;
    TStream *dst = encoding ? &packed : Target;
    int64_t received = 0;
    bool complete;
    if (IsChunked()) {
        complete = ReadChunkedBody(dst, received);
    } else {
        complete = ReadPlainBody(dst);
        received = Position;
    }
    if (encoding && complete) {
        packed.SetPosition(0);
        complete = encoding == 1 ? DecodeDeflateBody(&packed, Target) : DecodeGzipBody(&packed, Target);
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

bool THTTPClient::ReadPlainBody(TStream *Target)
{
    const bool hasLength = HasContentLength();
    if (hasLength && ContentLength <= 0) return true;
    std::vector<char> buf(BufferSize > 0 ? BufferSize : 8192);
    while (WaitForData()) {
        int want = (int)buf.size();
        if (hasLength) want = (int)std::min<int64_t>(want, ContentLength - Position);
        int n = Connection->ReceiveBuf(buf.data(), want);
        if (n <= 0) break;
        Target->WriteBuffer(buf.data(), n);
        Position += n;
        DoProgress();
        if (hasLength && Position >= ContentLength) break;
    }
    return hasLength ? Position >= ContentLength : !Aborted;
}

bool THTTPClient::ReadChunkedBody(TStream *Target, int64_t &Received)
{
    Received = 0;
    for (;;) {
        int64_t size = 0;
        if (!ReadChunkSize(size)) return false;
        if (size == 0) break;
        ContentLength += size;
        if (!ReadChunkData(Target, size)) return false;
        Received += size;
    }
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
    DWORD tick = GetTickCount();
    int previous = -1;
    unsigned char buf[52];
    while (WaitForData()) {
        int n = Connection->PeekBuf(buf, 51);
        if (n <= 0) return false;
        if (n == previous) {
            if ((int)(GetTickCount() - tick) > TimeOut) {
                LastError = 2;
                return false;
            }
        } else {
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
        if (n >= 51) return false;
        Sleep(1);
    }
    return false;
}

bool THTTPClient::ReadChunkData(TStream *Target, int64_t Size)
{
    std::vector<char> buf(BufferSize > 0 ? BufferSize : 8192);
    int64_t got = 0;
    while (got < Size && WaitForData()) {
        int n = Connection->ReceiveBuf(buf.data(), (int)std::min<int64_t>((int64_t)buf.size(), Size - got));
        if (n <= 0) break;
        Target->WriteBuffer(buf.data(), n);
        got += n;
        Position += n;
        DoProgress();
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
    return InflateCore(Source, Target, WindowBits, nullptr, nullptr, nullptr);
}

bool DecodeDeflateBody(TStream *Source, TStream *Target)
{
    unsigned char h[2];
    int64_t start = Source->Position();
    if (Source->Read(h, 2) != 2) return false;
    // Only the zlib format (RFC 1950) is decoded; its Adler-32 is checked by zlib.
    if ((h[0] * 256 + h[1]) % 31 != 0 || (h[0] & 0x0F) != 8) return false;
    Source->SetPosition(start);
    return InflateStream(Source, Target, 15);
}

int64_t SkipGzipHeader(TStream *Source)
{
    unsigned char h[10];
    if (Source->Read(h, 10) != 10 || h[0] != 0x1F || h[1] != 0x8B || h[2] != 8) return -1;
    const unsigned char flags = h[3];
    if (flags & 4) {
        unsigned char len[2];
        if (Source->Read(len, 2) != 2) return -1;
        int64_t skip = len[0] | (len[1] << 8);
        if (Source->Position() + skip > Source->Size()) return -1;
        Source->Seek(skip, soCurrent);
    }
    for (int bit : {8, 16}) {
        if (!(flags & bit)) continue;
        unsigned char c = 1;
        do {
            if (Source->Read(&c, 1) != 1) return -1;
        } while (c != 0);
    }
    if (flags & 2) {
        unsigned char crc[2];
        if (Source->Read(crc, 2) != 2) return -1;
    }
    return Source->Position();
}

bool DecodeGzipBody(TStream *Source, TStream *Target)
{
    int64_t start = SkipGzipHeader(Source);
    if (start < 0) return false;
    int64_t consumed = 0;
    uint32_t crc = 0;
    uint64_t size = 0;
    if (!InflateCore(Source, Target, -15, &consumed, &crc, &size)) return false;
    // Member trailer: CRC-32 and length of the uncompressed data.
    unsigned char trailer[8];
    Source->SetPosition(start + consumed);
    if (Source->Read(trailer, 8) != 8) return false;
    return Le32(trailer) == crc && Le32(trailer + 4) == (uint32_t)size;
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
    bool written = false;
    if (Conditional || OnceADay) {
        TDateTime since = 0, creation, access, write;
        bool exists = GetFileTimes(FileName, creation, access, write);
        if (exists) {
            if (Trunc(access) == Trunc(Now())) return false;
            since = write;
        }
        TMemoryStream data;
        if (!Client->GetToStream(URL, PostText, RangeLength, RangeStart, RangeFlag, since, &data)) return false;
        if (data.Size() > 0) {
            String temp = TempNameBeside(FileName);
            if (temp.empty()) return false;
            try {
                TFileStream f(temp, fmCreate);
                data.SaveToStream(&f);
            } catch (const EStreamError &) {
                DeleteFile(temp);
                return false;
            }
            if (!ReplaceWith(temp, FileName)) return false;
            written = true;
        } else if (Client->StatusCode != 304 || !exists) {
            return false;   // an empty answer is no download
        }
    } else {
        String temp = TempNameBeside(FileName);
        if (temp.empty()) return false;
        bool ok = false;
        int64_t size = 0;
        try {
            TFileStream f(temp, fmCreate);
            ok = Client->GetToStream(URL, PostText, RangeLength, RangeStart, RangeFlag, 0, &f);
            size = f.Size();
        } catch (const EStreamError &) {
            ok = false;
        }
        if (!ok || size == 0) {
            DeleteFile(temp);
            return false;
        }
        if (!ReplaceWith(temp, FileName)) return false;
        written = true;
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
