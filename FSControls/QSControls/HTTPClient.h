// Blocking HTTP/1.x client over one kept-alive TCP/TLS connection, its body readers and the file download.
#pragma once
#include "FSSockets.h"
#include "StringList.h"
#include "Streams.h"
#include <cstdint>
#include <vector>

class THTTPClient;

// Progress of a body: bytes so far and the expected total (0 when unknown).
using THTTPProgressEvent = TMethod<void(TObject *Sender, int64_t Position, int64_t Total)>;

// One part of a request body: a form field, an optional file name and a stream the caller owns.
struct TMultiPartFormData {
    String FieldName;
    String FileName;
    TStream *Data = nullptr;
};

// Response header kinds.
enum THTTPHeaderKind {
    hkStatus = 0, hkConnection, hkContentLength, hkContentRange, hkTransferEncoding, hkDate,
    hkContentEncoding, hkKeepAlive, hkLastModified
};

// Splits a URL; host-and-port as written, path with the query ("/" when empty). Always true.
bool ParseURL(const String &URL, String &HostAndPort, String &Path, String &Port, String &Host, String &FilePart);

class THTTPClient : public TObject {
    VCL_CLASS(THTTPClient, TObject)
public:
    THTTPClient();
    ~THTTPClient() override;

    TFSTCPClient *Connection = nullptr;
    String Referer;
    String Accept = L"*/*";
    String UserAgent = L"Mozilla/4.0 (compatible; MSIE 6.00; Quorvanel)";
    String FilePart;
    int TimeOut = 60000;
    int64_t Position = 0;
    int64_t ContentLength = 0;
    THTTPProgressEvent OnProgress;
    std::atomic<bool> Aborted{false};
    int StatusCode = 0;
    // 2 after a wait for data timed out on an open connection during the current request.
    unsigned char LastError = 0;
    TStringList *HeaderLines = nullptr;
    // Bytes per read of a body and per piece of a sent body.
    int BufferSize = 256 * 1024;
    int HttpMinorVersion = 1;
    bool AutoReferer = false;
    bool KeepAlive = true;
    bool Reused = false;
    bool AcceptEncoding = true;
    // Largest body accepted, counted after decoding; a larger one fails the request as soon as
    // its Content-Length or its bytes show it. 0: no limit.
    int64_t MaxBodySize = 0;

    // Redirects followed in one request before it fails.
    static constexpr int MaxRedirects = 10;
    // Repeats of an unconditional request answered with 304 before it fails.
    static constexpr int Max304Repeats = 2;

    bool Connect(const String &Host, const String &Port);
    bool OpenURL(const String &URL, const std::vector<TMultiPartFormData> &Parts, bool Head, int64_t RangeLength,
                 int64_t RangeStart, bool RangeFlag, TDateTime IfModifiedSince, int BodyMode);
    bool SendRequest(const String &HostHeader, const String &Path, bool Head, int64_t RangeLength, int64_t RangeStart,
                     bool RangeFlag, TDateTime IfModifiedSince, int BodyMode,
                     const std::vector<TMultiPartFormData> &Parts);
    // GET (or HEAD), or POST of the text as a form body when it is not empty.
    bool Request(const String &URL, const String &PostText, bool Head = false, int64_t RangeLength = 0,
                 int64_t RangeStart = 0, bool RangeFlag = false, TDateTime IfModifiedSince = 0);
    // Request and body. False on any failure: a bad status, a short or unterminated body, a
    // compressed body that does not decode. What arrived stays in Target.
    bool GetToStream(const String &URL, const String &PostText, int64_t RangeLength, int64_t RangeStart,
                     bool RangeFlag, TDateTime IfModifiedSince, TStream *Target);

    String HeaderField(int Kind);
    int HeaderInt(int Kind, int Default);
    String FindHeader(const String &Name, wchar_t Separator);
    bool IsChunked();
    bool IsKeepAlive();
    int ContentEncoding();   // 0 none, 1 deflate, 2 gzip
    void KeepAliveParams(int &Timeout, int &Max);
    int KeepAliveLeft();     // seconds the server still keeps the connection
    TDateTime LastModified();

    bool WaitForData();
    // Cuts the current request short; callable from another thread.
    void Abort();
    void ResetResponse();
    void StoreCookies(const String &Host);
    bool ReadHeaders();

    // Body (returns the bytes received before decoding).
    int64_t ReadBody(TStream *Target);
    void DoProgress();
    // True after ReadBody when the body was complete and decoded.
    bool BodyComplete() const { return FBodyComplete; }
    // True after ReadBody when the body was refused for exceeding MaxBodySize.
    bool BodyTooLarge() const { return FBodyTooLarge; }

private:
    friend class THTTPBodyReader;
    void IgnoreError(TObject *Sender, int Code);
    bool SendBody(const std::vector<TMultiPartFormData> &Parts, int BodyMode);
    bool SendAndRead(const AnsiString &Head, const std::vector<TMultiPartFormData> &Parts, int BodyMode);
    // Reads or drops the body of an answer that is not handed to the caller.
    void DiscardBody();
    bool ReadPlainBody(TStream *Target);
    bool ReadChunkedBody(TStream *Target, int64_t &Received);
    bool ReadChunkSize(int64_t &Size);
    bool ReadChunkData(TStream *Target, int64_t Size);
    bool HasContentLength();
    // DoProgress after ProgressStep bytes, then at most once per ProgressInterval, and at the end.
    void ReportProgress(bool Final);
    char *ReadBuffer(int &Size);

    String FLastHostHeader;
    int FRedirects = 0;
    int F304Repeats = 0;
    bool FBodyComplete = false;
    bool FBodyTooLarge = false;
    bool FHeadRequest = false;
    int64_t FProgressAt = 0;
    DWORD FProgressTick = 0;
    std::vector<char> FReadBuffer;
};

// Parses a chunk-size line from peeked bytes: true with the size and the bytes to consume.
bool ParseChunkSize(const unsigned char *Bytes, int Count, int64_t &Size, int &Consume);

// Decoders: true when the whole compressed body decoded and checked out.
bool DecodeDeflateBody(TStream *Source, TStream *Target);
// Position after the gzip member header, or -1 when the header is not a gzip header.
int64_t SkipGzipHeader(TStream *Source);
bool DecodeGzipBody(TStream *Source, TStream *Target);
// Inflates from the source's position: WindowBits as zlib's inflateInit2 (15 zlib, -15 raw).
// Raises EZLibError when the stream cannot be set up; true when the end of the data was reached.
bool InflateStream(TStream *Source, TStream *Target, int WindowBits = 15);

VCL_DECLARE_EXCEPTION(EZLibError, Exception)

// Downloads URL into FileName, written under a temporary name beside it and renamed when complete.
// With either flag a conditional request from the file's times; the once-a-day rule answers false
// without a request when the file was already fetched today. False also for an empty answer or
// when no file results.
bool DownloadToFile(THTTPClient *Client, const String &URL, const String &PostText, int64_t RangeLength,
                    int64_t RangeStart, bool RangeFlag, bool Conditional, bool OnceADay, const String &FileName);
