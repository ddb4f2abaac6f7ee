/*
 * Implements byte streams over system file handles and over a growable heap block, plus a COM
 * IStream wrapper around any TStream. TStream's buffer helpers turn short reads and writes into
 * exceptions, and CopyFrom and the memory-stream loaders move data in chunks through them.
 * THandleStream passes reads, writes and seeks to the file API, and TFileStream opens or creates
 * its handle from a mode word. TMemoryStream keeps FMemory, FSize, FCapacity and FPosition in
 * step, growing capacity in rounded steps when a write passes the end. TStreamAdapter counts its
 * own references and turns stream exceptions into HRESULTs.
 */
#include "Streams.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

// ---- TStream ----------------------------------------------------------------------------------

void TStream::ReadBuffer(void *Buffer, int Count)
{
    // A zero count returns without calling Read; any shorter read, such as one that hits the end
    // of the stream, raises EReadError instead of returning partial data.
    if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError(L"Stream read error");
}

void TStream::WriteBuffer(const void *Buffer, int Count)
{
    if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError(L"Stream write error");
}

int64_t TStream::CopyFrom(TStream *Source, int64_t Count)
{
    // Count 0 means the whole source: it is rewound and Size bytes are copied, whatever its
    // position was.
    if (Count == 0) {
        Source->SetPosition(0);
        Count = Source->Size();
    }
    const int64_t result = Count;
    constexpr int MaxBuf = 0xF000;
    // The buffer holds the smaller of Count and 0xF000 bytes, at least one; with Count 100000 it
    // is 61440 bytes and the loop copies 61440 and then 38560.
    std::unique_ptr<char[]> buf(new char[(size_t)std::min<int64_t>(std::max<int64_t>(Count, 1), MaxBuf)]);
    while (Count > 0) {
        int n = (int)std::min<int64_t>(Count, MaxBuf);
        Source->ReadBuffer(buf.get(), n);
        WriteBuffer(buf.get(), n);
        Count -= n;
    }
    return result;
}

int64_t TStream::Size()
{
    // Size seeks to the end and back, so it returns whatever Seek reports for the end and leaves
    // the position where it was.
    int64_t pos = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::SetSize(int64_t NewSize)
{
    (void)NewSize;
    // The base class cannot resize; streams that can override this.
    throw EStreamError(L"Stream size cannot be changed");
}

// ---- THandleStream / TFileStream --------------------------------------------------------------

int THandleStream::Read(void *Buffer, int Count)
{
    DWORD n = 0;
    // A failed call and a non-positive Count both return 0, which ReadBuffer treats as a short
    // read.
    if (Count <= 0 || !ReadFile(FHandle, Buffer, (DWORD)Count, &n, nullptr)) return 0;
    return (int)n;
}

int THandleStream::Write(const void *Buffer, int Count)
{
    DWORD n = 0;
    if (Count <= 0 || !WriteFile(FHandle, Buffer, (DWORD)Count, &n, nullptr)) return 0;
    return (int)n;
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    LARGE_INTEGER d, r;
    d.QuadPart = Offset;
    // Origin goes straight through as the move method, so this relies on TSeekOrigin's values
    // matching FILE_BEGIN, FILE_CURRENT and FILE_END; failure returns -1.
    if (!SetFilePointerEx(FHandle, d, &r, (DWORD)Origin)) return -1;
    return r.QuadPart;
}

void THandleStream::SetSize(int64_t NewSize)
{
    // The file pointer is moved to NewSize and the file is cut or extended there, so the pointer
    // stays at NewSize afterwards.
    Seek(NewSize, soBeginning);
    if (!SetEndOfFile(FHandle)) throw EStreamError(SysErrorMessage(GetLastError()));
}

TFileStream::TFileStream(const String &AFileName, unsigned short Mode) : FFileName(AFileName)
{
    // fmCreate always creates or truncates the file, with read and write access and no sharing.
    if (Mode == fmCreate) {
        FHandle = CreateFileW(AFileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (FHandle == INVALID_HANDLE_VALUE) {
            DWORD e = GetLastError();
            throw EFCreateError(Format(L"Cannot create file \"%s\". %s", {ExpandFileName(AFileName), SysErrorMessage(e)}));
        }
        return;
    }
    // The low two bits pick the access (0 read, 1 write, 2 both, 3 none and so rejected); bits 4
    // to 7 pick the share index, so Mode 0x22 opens for read and write sharing reads.
    static const DWORD access[4] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, 0};
    static const DWORD share[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    DWORD a = access[Mode & 3];
    unsigned s = (Mode & 0xF0) >> 4;
    FHandle = INVALID_HANDLE_VALUE;
    if (a && s <= 4)
        FHandle = CreateFileW(AFileName.c_str(), a, share[s], nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    else
        SetLastError(ERROR_INVALID_PARAMETER);
    if (FHandle == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        throw EFOpenError(Format(L"Cannot open file \"%s\". %s", {ExpandFileName(AFileName), SysErrorMessage(e)}));
    }
}

TFileStream::~TFileStream()
{
    if (FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr) CloseHandle(FHandle);
}

// ---- Memory streams ---------------------------------------------------------------------------

int TCustomMemoryStream::Read(void *Buffer, int Count)
{
    // Reads stop at FSize; a position past the end or below zero reads nothing.
    if (Count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
    int64_t n = std::min<int64_t>(Count, FSize - FPosition);
    std::memcpy(Buffer, static_cast<const char *>(FMemory) + FPosition, (size_t)n);
    FPosition += n;
    return (int)n;
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    switch (Origin) {
    // Seek does not clamp, so the position may lie past the end or below zero.
    case soBeginning: FPosition = Offset; break;
    case soCurrent: FPosition += Offset; break;
    case soEnd: FPosition = FSize + Offset; break;
    }
    return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream *Stream)
{
    int64_t left = FSize, at = 0;
    while (left > 0) {
        // WriteBuffer takes an int count, so the block goes out in pieces of at most 1 GiB.
        int n = (int)std::min<int64_t>(left, 1 << 30);
        Stream->WriteBuffer(static_cast<const char *>(FMemory) + at, n);
        at += n;
        left -= n;
    }
}

void TCustomMemoryStream::SaveToFile(const String &FileName)
{
    // fmCreate truncates an existing file before the bytes are written.
    TFileStream f(FileName, fmCreate);
    SaveToStream(&f);
}

TMemoryStream::~TMemoryStream()
{
    std::free(FMemory);
}

void TMemoryStream::SetCapacity(int64_t NewCapacity)
{
    if (NewCapacity == FCapacity) return;
    // A capacity of zero or less frees the block and hands null and zero to SetPointer.
    if (NewCapacity <= 0) {
        std::free(FMemory);
        SetPointer(nullptr, 0);
        FCapacity = 0;
        return;
    }
    // Requests above half the size_t range fail before realloc is tried.
    if ((uint64_t)NewCapacity > (uint64_t)std::numeric_limits<size_t>::max() / 2)
        throw EOutOfMemory(L"Out of memory while expanding memory stream");
    void *p = std::realloc(FMemory, (size_t)NewCapacity);
    if (!p) throw EOutOfMemory(L"Out of memory while expanding memory stream");
    FMemory = p;
    FCapacity = NewCapacity;
    // Shrinking the block below the data trims the size to match.
    if (FSize > FCapacity) FSize = FCapacity;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    if (NewSize < 0) NewSize = 0;
    int64_t old = FPosition;
    // Growing past capacity or going to zero reallocates; shrinking to a positive size keeps the
    // block.
    if (NewSize > FCapacity || NewSize == 0) {
        // 8 KiB steps as the class library grows, plus a quarter for large streams.
        int64_t cap = NewSize == 0 ? 0 : (NewSize + 0x1FFF) & ~int64_t(0x1FFF);
        // Above 64 KiB the block grows by at least a quarter: with capacity 131072 and NewSize
        // 140000 the rounded 147456 becomes 163840.
        if (NewSize > FCapacity && FCapacity > 0x10000) cap = std::max(cap, FCapacity + FCapacity / 4);
        SetCapacity(cap);
    }
    FSize = NewSize;
    // A position beyond the new size moves to the new end.
    if (old > NewSize) Seek(0, soEnd);
}

int TMemoryStream::Write(const void *Buffer, int Count)
{
    // Nothing is written from a negative position or for a non-positive count.
    if (FPosition < 0 || Count <= 0) return 0;
    int64_t end = FPosition + Count;
    if (end > FSize) {
        if (end > FCapacity) {
            int64_t cap = (end + 0x1FFF) & ~int64_t(0x1FFF);
            if (FCapacity > 0x10000) cap = std::max(cap, FCapacity + FCapacity / 4);
            SetCapacity(cap);
        }
        // Writing past the end zero-fills the gap: with FSize 10, FPosition 15 and Count 5, bytes
        // 10 to 14 become zero and FSize becomes 20.
        if (FPosition > FSize) std::memset(static_cast<char *>(FMemory) + FSize, 0, (size_t)(FPosition - FSize));
        FSize = end;
    }
    std::memcpy(static_cast<char *>(FMemory) + FPosition, Buffer, (size_t)Count);
    FPosition = end;
    return Count;
}

void TMemoryStream::Clear()
{
    SetCapacity(0);
    FSize = 0;
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream *Stream)
{
    // The source is rewound and read to its end; afterwards this stream holds exactly its bytes
    // with the position at 0.
    Stream->SetPosition(0);
    int64_t count = Stream->Size();
    SetSize(count);
    int64_t at = 0;
    while (at < count) {
        int n = (int)std::min<int64_t>(count - at, 1 << 30);
        Stream->ReadBuffer(static_cast<char *>(FMemory) + at, n);
        at += n;
    }
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const String &FileName)
{
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&f);
}

TStringStream::TStringStream(const std::string &AString)
{
    // The bytes are written and then rewound so that reads start at the first byte; an empty
    // string allocates nothing.
    if (!AString.empty()) {
        WriteBuffer(AString.data(), (int)AString.size());
        SetPosition(0);
    }
}

std::string TStringStream::DataString() const
{
    return FSize > 0 ? std::string(static_cast<const char *>(FMemory), (size_t)FSize) : std::string();
}

std::string TStringStream::ReadString(int Count)
{
    // The count is clamped to the bytes left, so a negative count or a position past the end
    // yields an empty string.
    int64_t n = std::max<int64_t>(0, std::min<int64_t>(Count, FSize - FPosition));
    std::string s(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0) Read(s.data(), (int)n);
    return s;
}

void TStringStream::WriteString(const std::string &S)
{
    if (!S.empty()) WriteBuffer(S.data(), (int)S.size());
}

// ---- TStreamAdapter ---------------------------------------------------------------------------

IStream *TStreamAdapter::Create(TStream *Stream, TStreamOwnership Ownership)
{
    return new TStreamAdapter(Stream, Ownership);
}

TStreamAdapter::~TStreamAdapter()
{
    // The wrapped stream is freed with the adapter only when it was handed over as soOwned.
    if (FOwnership == soOwned) FreeObject(FStream);
}

HRESULT TStreamAdapter::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv) return E_POINTER;
    // All three interfaces answer with the same pointer, since IStream derives from
    // ISequentialStream and IUnknown.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStream) || IsEqualIID(riid, IID_ISequentialStream)) {
        *ppv = static_cast<IStream *>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG TStreamAdapter::AddRef() { return ++FRefCount; }

ULONG TStreamAdapter::Release()
{
    ULONG n = --FRefCount;
    // The count is read before the delete, so the returned value never touches freed memory.
    if (n == 0) delete this;
    return n;
}

HRESULT TStreamAdapter::Read(void *pv, ULONG cb, ULONG *pcbRead)
{
    try {
        if (!pv) return STG_E_INVALIDPOINTER;
        ULONG total = 0;
        while (total < cb) {
            // The loop repeats because the stream may return fewer bytes than asked; the first
            // zero ends it.
            int n = FStream->Read(static_cast<char *>(pv) + total, (int)std::min<ULONG>(cb - total, 1u << 30));
            if (n <= 0) break;
            total += (ULONG)n;
        }
        if (pcbRead) *pcbRead = total;
        return S_OK;  // a short read means the end, as with the system's memory streams
    } catch (...) {
        if (pcbRead) *pcbRead = 0;
        // An exception from the stream reports zero bytes read and S_FALSE.
        return S_FALSE;
    }
}

HRESULT TStreamAdapter::Write(const void *pv, ULONG cb, ULONG *pcbWritten)
{
    try {
        if (!pv) return STG_E_INVALIDPOINTER;
        ULONG total = 0;
        while (total < cb) {
            int n = FStream->Write(static_cast<const char *>(pv) + total, (int)std::min<ULONG>(cb - total, 1u << 30));
            if (n <= 0) break;
            total += (ULONG)n;
        }
        if (pcbWritten) *pcbWritten = total;
        // A short write reports the bytes actually written along with STG_E_MEDIUMFULL.
        return total == cb ? S_OK : STG_E_MEDIUMFULL;
    } catch (...) {
        if (pcbWritten) *pcbWritten = 0;
        return STG_E_CANTSAVE;
    }
}

HRESULT TStreamAdapter::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER *plibNewPosition)
{
    // Origins past STREAM_SEEK_END are refused before the cast to TSeekOrigin.
    if (dwOrigin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    try {
        int64_t pos = FStream->Seek(dlibMove.QuadPart, (TSeekOrigin)dwOrigin);
        // A negative position covers THandleStream's -1 on failure and a memory stream seeked
        // below zero.
        if (pos < 0) return STG_E_INVALIDFUNCTION;
        if (plibNewPosition) plibNewPosition->QuadPart = (ULONGLONG)pos;
        return S_OK;
    } catch (...) {
        return STG_E_INVALIDPOINTER;
    }
}

HRESULT TStreamAdapter::SetSize(ULARGE_INTEGER libNewSize)
{
    try {
        FStream->SetSize((int64_t)libNewSize.QuadPart);
        // Success is confirmed by reading Size back; the base TStream throws, which becomes
        // E_UNEXPECTED.
        return FStream->Size() == (int64_t)libNewSize.QuadPart ? S_OK : E_FAIL;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TStreamAdapter::CopyTo(IStream *pstm, ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead, ULARGE_INTEGER *pcbWritten)
{
    if (!pstm) return STG_E_INVALIDPOINTER;
    ULONGLONG read = 0, written = 0;
    HRESULT hr = S_OK;
    try {
        // Each 32 KiB chunk is read and written in turn; the loop stops at the source's end, a
        // failed write or a short write, and both counts are reported in every case.
        char buf[0x8000];
        ULONGLONG left = cb.QuadPart;
        while (left > 0) {
            int n = FStream->Read(buf, (int)std::min<ULONGLONG>(left, sizeof buf));
            if (n <= 0) break;
            read += (ULONGLONG)n;
            left -= (ULONGLONG)n;
            ULONG w = 0;
            hr = pstm->Write(buf, (ULONG)n, &w);
            written += w;
            if (FAILED(hr)) break;
            if (w != (ULONG)n) { hr = STG_E_MEDIUMFULL; break; }
        }
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    if (pcbRead) pcbRead->QuadPart = read;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
}

// Changes go straight to the stream, so there is nothing to commit or revert, and no region
// locking is offered.
HRESULT TStreamAdapter::Commit(DWORD) { return S_OK; }
HRESULT TStreamAdapter::Revert() { return STG_E_REVERTED; }
HRESULT TStreamAdapter::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }
HRESULT TStreamAdapter::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT TStreamAdapter::Stat(STATSTG *pstatstg, DWORD)
{
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    try {
        // Only type, size and mode are filled in; pwcsName stays null, so the caller has no name
        // to free.
        std::memset(pstatstg, 0, sizeof *pstatstg);
        pstatstg->type = STGTY_STREAM;
        pstatstg->cbSize.QuadPart = (ULONGLONG)FStream->Size();
        pstatstg->grfMode = STGM_READWRITE;
        pstatstg->grfLocksSupported = 0;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TStreamAdapter::Clone(IStream **ppstm)
{
    // Cloning is not offered; the out pointer is cleared so the caller never sees garbage.
    if (ppstm) *ppstm = nullptr;
    return E_NOTIMPL;
}
