// Streams of the class library: TStream, handle and file streams, memory streams, and a COM
// IStream adapter over any TStream.
#pragma once
#include "Object.h"
#include <objidl.h>
#include <atomic>

enum TSeekOrigin { soBeginning, soCurrent, soEnd };
constexpr TSeekOrigin soFromBeginning = soBeginning, soFromCurrent = soCurrent, soFromEnd = soEnd;

// File modes: access in the low two bits, sharing in bits 4-7; fmCreate creates or truncates.
constexpr unsigned short fmOpenRead = 0x0000, fmOpenWrite = 0x0001, fmOpenReadWrite = 0x0002,
                         fmShareCompat = 0x0000, fmShareExclusive = 0x0010, fmShareDenyWrite = 0x0020,
                         fmShareDenyRead = 0x0030, fmShareDenyNone = 0x0040, fmCreate = 0xFFFF;

class TStream : public TObject {
    VCL_CLASS(TStream, TObject)
public:
    // Bytes actually transferred; 0 at the end or on failure.
    virtual int Read(void *Buffer, int Count) = 0;
    virtual int Write(const void *Buffer, int Count) = 0;
    // New position from the origin; the base answers -1 when it cannot seek.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    // All or nothing: EReadError "Stream read error" / EWriteError "Stream write error".
    void ReadBuffer(void *Buffer, int Count);
    void WriteBuffer(const void *Buffer, int Count);
    // Copies Count bytes from Source's position; Count 0 copies the whole Source from its start.
    int64_t CopyFrom(TStream *Source, int64_t Count);

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t NewSize);  // the base cannot change its size: EStreamError
};

// A stream over a Windows file handle it does not close.
class THandleStream : public TStream {
    VCL_CLASS(THandleStream, TStream)
public:
    explicit THandleStream(HANDLE AHandle) : FHandle(AHandle) {}
    int Read(void *Buffer, int Count) override;
    int Write(const void *Buffer, int Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;  // raises EStreamError with the system's text on failure
    HANDLE Handle() const { return FHandle; }

protected:
    THandleStream() = default;
    HANDLE FHandle = INVALID_HANDLE_VALUE;
};

// A file on a Unicode path, opened with a file mode. Raises EFCreateError
// "Cannot create file "%s". %s" or EFOpenError "Cannot open file "%s". %s".
class TFileStream : public THandleStream {
    VCL_CLASS(TFileStream, THandleStream)
public:
    TFileStream(const String &AFileName, unsigned short Mode);
    ~TFileStream() override;
    const String &FileName() const { return FFileName; }

private:
    String FFileName;
};

// Reads, seeks and sizes over a memory block that a subclass provides with SetPointer.
class TCustomMemoryStream : public TStream {
    VCL_CLASS(TCustomMemoryStream, TStream)
public:
    int Read(void *Buffer, int Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return FSize; }
    void SaveToStream(TStream *Stream);
    void SaveToFile(const String &FileName);
    void *Memory() const { return FMemory; }

protected:
    void SetPointer(void *Ptr, int64_t ASize) { FMemory = Ptr; FSize = ASize; }
    void *FMemory = nullptr;
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

// A growable stream in memory (Memory changes when it grows).
class TMemoryStream : public TCustomMemoryStream {
    VCL_CLASS(TMemoryStream, TCustomMemoryStream)
public:
    TMemoryStream() = default;
    ~TMemoryStream() override;
    int Write(const void *Buffer, int Count) override;
    void SetSize(int64_t NewSize) override;
    void Clear();
    void LoadFromStream(TStream *Stream);   // the whole stream from its start
    void LoadFromFile(const String &FileName);
    int64_t Capacity() const { return FCapacity; }
    void SetCapacity(int64_t NewCapacity);

private:
    int64_t FCapacity = 0;
};

// A memory stream over a byte string.
class TStringStream : public TMemoryStream {
    VCL_CLASS(TStringStream, TMemoryStream)
public:
    explicit TStringStream(const std::string &AString = {});
    std::string DataString() const;
    std::string ReadString(int Count);      // up to Count bytes from the position
    void WriteString(const std::string &S);
};

enum TStreamOwnership { soReference, soOwned };

// COM IStream over a TStream (reference counted; frees the stream at the end when soOwned).
class TStreamAdapter : public IStream {
public:
    // A new adapter holding one reference for the caller.
    static IStream *Create(TStream *Stream, TStreamOwnership Ownership = soReference);
    TStream *Stream() const { return FStream; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Read(void *pv, ULONG cb, ULONG *pcbRead) override;
    HRESULT STDMETHODCALLTYPE Write(const void *pv, ULONG cb, ULONG *pcbWritten) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER *plibNewPosition) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream *pstm, ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead, ULARGE_INTEGER *pcbWritten) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG *pstatstg, DWORD grfStatFlag) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream **ppstm) override;

protected:
    TStreamAdapter(TStream *Stream, TStreamOwnership Ownership) : FStream(Stream), FOwnership(Ownership) {}
    virtual ~TStreamAdapter();

private:
    TStream *FStream;
    TStreamOwnership FOwnership;
    std::atomic<ULONG> FRefCount{1};
};
