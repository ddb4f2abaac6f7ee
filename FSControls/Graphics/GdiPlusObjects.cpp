/*
 * Wraps the GDI+ flat API in owning C++ objects and turns each non-Ok status into a typed
 * exception. StartGdiplus and StopGdiplus share one startup token and flag under a mutex. Images
 * load from files or TStreams; a TStream is presented to GDI+ through TGPStreamAdapter, which acts
 * as both IStream and IImageBytes. GIF, WMF and EMF images keep a copy of their source bytes,
 * which saving writes back verbatim when the target format matches or has no encoder; the calls
 * here that can alter pixels or the palette drop that copy. Saving encodes into a temporary file
 * or a memory stream before the destination is touched.
 */
#include "GdiPlusObjects.h"
#include "GraphicsIO.h"
#include "UnitInit.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

using namespace Gdiplus::DllExports;

// ---- Identifiers ------------------------------------------------------------------------------

namespace {
// Builds GUIDs that share their last three fields and differ only in the first, so the format list
// below needs just the first field each.
constexpr GUID FormatId(unsigned long d1)
{
    return GUID{d1, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
}
}   // namespace

// Image format identifiers; SameGuid compares them against GetRawFormat and codec FormatID values.
const GUID ImageFormatUndefined = FormatId(0xB96B3CA9);
const GUID ImageFormatMemoryBMP = FormatId(0xB96B3CAA);
const GUID ImageFormatBMP = FormatId(0xB96B3CAB);
const GUID ImageFormatEMF = FormatId(0xB96B3CAC);
const GUID ImageFormatWMF = FormatId(0xB96B3CAD);
const GUID ImageFormatJPEG = FormatId(0xB96B3CAE);
const GUID ImageFormatPNG = FormatId(0xB96B3CAF);
const GUID ImageFormatGIF = FormatId(0xB96B3CB0);
const GUID ImageFormatTIFF = FormatId(0xB96B3CB1);
const GUID ImageFormatEXIF = FormatId(0xB96B3CB2);
const GUID ImageFormatIcon = FormatId(0xB96B3CB5);
// Frame dimension identifiers, meant as the dimension argument of GetFrameCount and
// SelectActiveFrame.
const GUID FrameDimensionTime = {0x6AEDBD6D, 0x3FB5, 0x418A, {0x83, 0xA6, 0x7F, 0x45, 0x22, 0x9D, 0xC8, 0x72}};
const GUID FrameDimensionPage = {0x7462DC86, 0x6180, 0x4C7E, {0x8E, 0x3F, 0xEE, 0x73, 0x33, 0xA7, 0xA4, 0x83}};
// Encoder parameter identifiers, usable as the id passed to TGPEncoderParameters::Set.
const GUID EncoderQuality = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};
const GUID EncoderTransformation = {0x8D0EB2D1, 0xA58E, 0x4EA8, {0xAA, 0x14, 0x10, 0x80, 0x74, 0xB7, 0xB6, 0xF9}};
// Interface identifier that TGPStreamAdapter::QueryInterface answers with its IImageBytes side.
const IID IID_IImageBytes = {0x025D1823, 0x6C7D, 0x447B, {0xBB, 0xDB, 0xA3, 0xCB, 0xC3, 0xDF, 0xA2, 0xFC}};

namespace {
// Compares bytewise against a value-initialized GUID; SaveTo uses it to spot the zero-filled codec
// record that FindEncoder returns when nothing matches.
bool IsZeroGuid(const GUID &g)
{
    static const GUID zero{};
    return std::memcmp(&g, &zero, sizeof(GUID)) == 0;
}
// Bytewise equality over the whole GUID, so every field must match.
bool SameGuid(const GUID &a, const GUID &b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
}   // namespace

// ---- Status rule ------------------------------------------------------------------------------

void GdiplusStatusToException(GpStatus status)
{
    // Ok returns silently: nothing is logged and nothing is thrown.
    if (status == Gdiplus::Ok) return;
    struct TEntry {
        const wchar_t *Message;
        int Kind;   // 0 External, 1 Argument, 2 OutOfMemory, 3 InvalidOperation, 4 NotImplemented, 5 FileNotFound, 6 Overflow
    };
    // Indexed by the numeric status; each entry gives the message and the exception kind. For
    // example, status 2 selects "GdiplusInvalidParameter" with kind 1, so an ArgumentException
    // carrying 2 is thrown.
    static const TEntry table[] = {
        {L"", 0},
        {L"GdiplusGenericError", 0},
        {L"GdiplusInvalidParameter", 1},
        {L"GdiplusOutOfMemory", 2},
        {L"GdiplusObjectBusy", 3},
        {L"GdiplusInsufficientBuffer", 2},
        {L"GdiplusNotImplemented", 4},
        {L"GdiplusGenericError", 0},
        {L"GdiplusWrongState", 3},
        {L"GdiplusAborted", 0},
        {L"GdiplusFileNotFound", 5},
        {L"GdiplusOverflow", 6},
        {L"GdiplusAccessDenied", 0},
        {L"GdiplusUnknownImageFormat", 1},
        {L"GdiplusFontFamilyNotFound", 1},
        {L"GdiplusFontStyleNotFound", 1},
        {L"GdiplusNotTrueTypeFont_NoName", 1},
        {L"GdiplusUnsupportedGdiplusVersion", 0},
        {L"GdiplusNotInitialized", 0},
        {L"GdiplusPropertyNotFoundError", 1},
        {L"GdiplusPropertyNotSupportedError", 1},
    };
    const int s = int(status);
    // Only statuses 1 to 20 index the table; anything else, such as 21 or a negative value,
    // becomes "GdiplusUnknown" with kind 0 and ends as an ExternalException.
    const TEntry e = s > 0 && s < int(std::size(table)) ? table[s] : TEntry{L"GdiplusUnknown", 0};
    // The line is sent to the debugger before the throw, so the status is visible even when a
    // caller catches the exception.
    String line = L"GDIPlus Exception: " + IntToStr(s) + L" - " + e.Message;
    OutputDebugStringW(line.c_str());
    // Every path below throws, so this function never returns for a non-Ok status; the numeric
    // status travels with the message.
    switch (e.Kind) {
    case 1: throw ArgumentException(e.Message, s);
    case 2: throw OutOfMemoryException(e.Message, s);
    case 3: throw InvalidOperationException(e.Message, s);
    case 4: throw NotImplementedException(e.Message, s);
    case 5: throw FileNotFoundException(e.Message, s);
    case 6: throw OverflowException(e.Message, s);
    default: throw ExternalException(e.Message, s);
    }
}

// ---- Start-up ---------------------------------------------------------------------------------

namespace {
// Lock, token and flag are read and written only under GStartLock, so start, stop and query calls
// from different threads are serialized.
std::mutex GStartLock;
ULONG_PTR GToken = 0;
bool GStarted = false;
}   // namespace

// Optional callback that StopGdiplus runs before shutting GDI+ down; it stays null unless set
// elsewhere.
void (*GdiplusStopAnimationHook)() = nullptr;

// Idempotent: a second call after success returns at once. A failed start leaves the flag false
// and the token 0, so a later call tries again.
void StartGdiplus()
{
    std::lock_guard<std::mutex> lock(GStartLock);
    if (GStarted) return;
    Gdiplus::GdiplusStartupInput input;
    // Requests version 1 and leaves the background thread and external codecs enabled.
    input.GdiplusVersion = 1;
    input.DebugEventCallback = nullptr;
    input.SuppressBackgroundThread = FALSE;
    input.SuppressExternalCodecs = FALSE;
    GpStatus st = Gdiplus::GdiplusStartup(&GToken, &input, nullptr);
    GStarted = st == Gdiplus::Ok;
    if (!GStarted) GToken = 0;
}

// Can be called when start-up never succeeded: the token is then 0 and GdiplusShutdown is skipped.
void StopGdiplus()
{
    std::lock_guard<std::mutex> lock(GStartLock);
    // The flag is cleared first, so a GdiplusStarted call that runs after the lock is released
    // reports false.
    GStarted = false;
    try {
        // Any exception from the hook is swallowed, so shutdown still follows.
        if (GdiplusStopAnimationHook) GdiplusStopAnimationHook();
    } catch (...) {
    }
    if (GToken) {
        Gdiplus::GdiplusShutdown(GToken);
        GToken = 0;
    }
}

bool GdiplusStarted()
{
    std::lock_guard<std::mutex> lock(GStartLock);
    return GStarted;
}

// Registers StartGdiplus and StopGdiplus as the start and stop routines of the unit named
// "GdiPlus" with uoGdiPlus.
static TUnitRegistration GdiPlusUnit(L"GdiPlus", uoGdiPlus, &StartGdiplus, &StopGdiplus);

// ---- Value helpers ----------------------------------------------------------------------------

TGPPointF MakePoint(float x, float y) { return TGPPointF{x, y}; }
// Converts edges to a size: TRect(10, 20, 110, 70) becomes {10, 20, 100, 50}.
TGPRect MakeRect(const TRect &r) { return TGPRect{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top}; }
TGPRect MakeRect(int x, int y, int width, int height) { return TGPRect{x, y, width, height}; }
// The reverse conversion: {10, 20, 100, 50} gives right 110 and bottom 70.
TRect MakeRect(const TGPRect &r) { return TRect(r.X, r.Y, r.X + r.Width, r.Y + r.Height); }
// A COLORREF has no alpha, so the result is always fully opaque (alpha 255).
ARGB ArgbFromColorRef(COLORREF c) { return ArgbColor(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
// Alpha is dropped; red comes from bits 16 to 23, green from 8 to 15, blue from 0 to 7. For
// example, 0x80FF8040 becomes RGB(255, 128, 64).
COLORREF ColorRefFromArgb(ARGB c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// ---- Encoders ---------------------------------------------------------------------------------

std::vector<TGPImageCodecInfo> ListEncoders()
{
    std::vector<TGPImageCodecInfo> result;
    UINT count = 0, size = 0;
    // A failed size query or an empty encoder list gives an empty vector rather than an exception.
    if (GdipGetImageEncodersSize(&count, &size) != Gdiplus::Ok || !count || !size) return result;
    // GDI+ fills a single buffer with the records followed by the strings they point into, so it
    // must be sized in bytes, not in records.
    std::vector<uint8_t> buf(size);
    auto *codecs = reinterpret_cast<TGPImageCodecInfo *>(buf.data());
    if (GdipGetImageEncoders(count, size, codecs) != Gdiplus::Ok) return result;
    result.assign(codecs, codecs + count);
    for (auto &c : result) {
        // The strings pointed into the released buffer.
        c.CodecName = c.DllName = c.FormatDescription = c.FilenameExtension = c.MimeType = nullptr;
        c.SigPattern = c.SigMask = nullptr;
    }
    return result;
}

// Linear search on FormatID. With no match it returns a zero-filled record whose FormatID and
// Clsid are both zero, and SaveTo treats that as "no encoder".
TGPImageCodecInfo FindEncoder(const GUID &format)
{
    for (const auto &c : ListEncoders())
        if (SameGuid(c.FormatID, format)) return c;
    TGPImageCodecInfo none;
    std::memset(&none, 0, sizeof(none));
    return none;
}

// Grows the list on demand; slots skipped over are value-initialized by resize. Setting the same
// index again overwrites the earlier id and value.
void TGPEncoderParameters::Set(size_t index, const GUID &id, LONG value)
{
    if (index >= FItems.size()) FItems.resize(index + 1);
    FItems[index] = TItem{id, value, true};
}

// Rebuilds FBlock on every call, so the returned pointer stays valid only until the next Block
// call or until this object is destroyed.
const Gdiplus::EncoderParameters *TGPEncoderParameters::Block() const
{
    // Count, then the platform's records, each pointing at its 32-bit value cell.
    const size_t head = offsetof(Gdiplus::EncoderParameters, Parameter);
    const size_t records = FItems.size() * sizeof(TGPEncoderParameter);
    const size_t cells = FItems.size() * sizeof(LONG);
    // Layout: the Count header, then one platform record per item, then one LONG value cell per
    // item. With 3 items, the cells start at head plus 3 record sizes.
    FBlock.assign(head + records + cells + 32, 0);
    auto *block = reinterpret_cast<Gdiplus::EncoderParameters *>(FBlock.data());
    auto *cell = reinterpret_cast<LONG *>(FBlock.data() + head + records);
    UINT n = 0;
    for (size_t i = 0; i < FItems.size(); ++i) {
        // Unused slots are skipped and the records are packed. With only slots 0 and 2 set, Count
        // is 2 and the records sit at positions 0 and 1.
        if (!FItems[i].Used) continue;
        cell[n] = FItems[i].Value;
        TGPEncoderParameter &p = block->Parameter[n];
        p.Guid = FItems[i].Id;
        p.NumberOfValues = 1;
        p.Type = Gdiplus::EncoderParameterValueTypeLong;
        // Each record points at its cell inside the same buffer, so the block stays self-contained
        // as long as FBlock is not reassigned.
        p.Value = &cell[n];
        ++n;
    }
    block->Count = n;
    return block;
}

// ---- Stream adapters --------------------------------------------------------------------------

TGPStreamAdapter::TGPStreamAdapter(TStream *stream, bool ownsStream)
    : FStream(stream), FOwnership(ownsStream ? 1 : 0), FBasePosition(gfxio::Position(stream))
{
}

// The wrapped stream is destroyed only when the adapter was built with ownsStream true.
TGPStreamAdapter::~TGPStreamAdapter()
{
    if (FOwnership == 1) gfxio::TStreamDeleter()(FStream);
}

// IUnknown, IStream and ISequentialStream all map to the IStream side. Any other id nulls *ppv and
// fails.
HRESULT TGPStreamAdapter::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStream) || IsEqualIID(riid, IID_ISequentialStream)) {
        *ppv = static_cast<IStream *>(this);
    } else if (IsEqualIID(riid, IID_IImageBytes)) {
        *ppv = static_cast<IImageBytes *>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Each successful lookup adds a reference, which the caller must Release.
    AddRef();
    return S_OK;
}

ULONG TGPStreamAdapter::AddRef() { return ULONG(InterlockedIncrement(&FRefCount)); }

// Returns the decremented value held in a local, which stays readable after the object is deleted
// at zero.
ULONG TGPStreamAdapter::Release()
{
    LONG n = InterlockedDecrement(&FRefCount);
    if (n == 0) delete this;
    return ULONG(n);
}

// A short read at the end of the stream still returns S_OK with the smaller count. An exception
// becomes S_FALSE.
HRESULT TGPStreamAdapter::Read(void *pv, ULONG cb, ULONG *pcbRead)
{
    if (!pv) return STG_E_INVALIDPOINTER;
    try {
        size_t n = gfxio::Read(FStream, pv, cb);
        if (pcbRead) *pcbRead = ULONG(n);
        return S_OK;
    } catch (...) {
        return S_FALSE;
    }
}

// On success the full cb is reported as written. Any exception maps to STG_E_CANTSAVE.
HRESULT TGPStreamAdapter::Write(const void *pv, ULONG cb, ULONG *pcbWritten)
{
    if (!pv) return STG_E_INVALIDPOINTER;
    try {
        gfxio::Write(FStream, pv, cb);
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    } catch (...) {
        return STG_E_CANTSAVE;
    }
}

// Positions seen by GDI+ are relative to FBasePosition, the stream position when the adapter was
// built. With base 100, SEEK_SET 20 moves to absolute 120 and reports 20. SEEK_CUR is relative to
// the current position, and SEEK_END to the stream size.
HRESULT TGPStreamAdapter::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPos)
{
    try {
        int64_t target;
        switch (origin) {
        case STREAM_SEEK_SET: target = FBasePosition + move.QuadPart; break;
        case STREAM_SEEK_CUR: target = gfxio::Position(FStream) + move.QuadPart; break;
        case STREAM_SEEK_END: target = gfxio::Size(FStream) + move.QuadPart; break;
        default: return STG_E_INVALIDFUNCTION;
        }
        gfxio::SetPosition(FStream, target);
        if (newPos) newPos->QuadPart = ULONGLONG(gfxio::Position(FStream) - FBasePosition);
        return S_OK;
    } catch (...) {
        return STG_E_INVALIDPOINTER;
    }
}

// The requested size is relative to the base: with base 100, newSize 50 asks for an absolute size
// of 150. It fails if the stream ends at any other size.
HRESULT TGPStreamAdapter::SetSize(ULARGE_INTEGER newSize)
{
    try {
        int64_t want = FBasePosition + int64_t(newSize.QuadPart);
        gfxio::SetSize(FStream, want);
        return gfxio::Size(FStream) == want ? S_OK : E_FAIL;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Copies in chunks of at most 1 MiB; for cb of 3.5 MiB it reads 1, 1, 1 and then 0.5 MiB. It stops
// early with S_OK at the end of the stream, and with E_FAIL when fewer bytes are written than were
// read. A null target writes nothing, so the first chunk fails. A cb of 0 skips the loop.
HRESULT TGPStreamAdapter::CopyTo(IStream *target, ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead, ULARGE_INTEGER *pcbWritten)
{
    try {
        const uint64_t chunk = 1048576;
        std::vector<uint8_t> buf(size_t(std::min<uint64_t>(cb.QuadPart, chunk)));
        uint64_t left = cb.QuadPart, totalRead = 0, totalWritten = 0;
        HRESULT hr = S_OK;
        while (left > 0) {
            size_t want = size_t(std::min<uint64_t>(left, buf.size()));
            size_t got = gfxio::Read(FStream, buf.data(), want);
            if (got == 0) break;
            totalRead += got;
            ULONG written = 0;
            if (target) target->Write(buf.data(), ULONG(got), &written);
            totalWritten += written;
            if (written < got) {
                hr = E_FAIL;
                break;
            }
            left -= got;
        }
        if (pcbRead) pcbRead->QuadPart = totalRead;
        if (pcbWritten) pcbWritten->QuadPart = totalWritten;
        return hr;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Writes go straight to the TStream, so there is nothing to commit. Revert and region locking are
// refused.
HRESULT TGPStreamAdapter::Commit(DWORD) { return S_OK; }
HRESULT TGPStreamAdapter::Revert() { return STG_E_REVERTED; }
HRESULT TGPStreamAdapter::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }
HRESULT TGPStreamAdapter::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

// Only the type and the size past the base are filled in. The memset leaves pwcsName null, so the
// caller has nothing to free.
HRESULT TGPStreamAdapter::Stat(STATSTG *stat, DWORD)
{
    if (!stat) return STG_E_INVALIDPOINTER;
    try {
        std::memset(stat, 0, sizeof(*stat));
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = ULONGLONG(gfxio::Size(FStream) - FBasePosition);
        stat->grfLocksSupported = LOCK_WRITE;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Cloning is not supported; *result is still nulled so the caller never sees garbage.
HRESULT TGPStreamAdapter::Clone(IStream **result)
{
    if (result) *result = nullptr;
    return E_NOTIMPL;
}

// Reports the size of the whole stream, not the size past the base.
HRESULT TGPStreamAdapter::CountOfBytes(UINT *pcb)
{
    if (!pcb) return E_POINTER;
    try {
        *pcb = UINT(gfxio::Size(FStream));
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Copies cb bytes from absolute offset ulOffset into a new buffer and restores the stream position
// afterwards. A cb of 0 still allocates one byte so the pointer is non-null. A short read frees
// the buffer and fails. The caller hands the buffer back through UnlockBytes.
HRESULT TGPStreamAdapter::LockBytes(UINT cb, ULONG ulOffset, const VOID **ppvBytes)
{
    if (!ppvBytes) return E_POINTER;
    *ppvBytes = nullptr;
    try {
        auto *buf = new uint8_t[cb ? cb : 1]();
        int64_t saved = gfxio::Position(FStream);
        gfxio::SetPosition(FStream, ulOffset);
        size_t got = gfxio::Read(FStream, buf, cb);
        gfxio::SetPosition(FStream, saved);
        if (got < cb) {
            delete[] buf;
            return E_FAIL;
        }
        *ppvBytes = buf;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Frees the buffer allocated by LockBytes.
HRESULT TGPStreamAdapter::UnlockBytes(const VOID *pvBytes, UINT, ULONG)
{
    delete[] static_cast<const uint8_t *>(pvBytes);
    return S_OK;
}

// Reads the bytes into memory so that GDI+ never reads the caller's stream directly. The source
// stream is left advanced past the bytes consumed, which lets FromStream and the bitmap
// constructor measure them. The caller releases the returned adapter, as FromStream does.
IStream *MakeImageSourceStream(TStream *stream, int64_t count)
{
    // A count of 0 means "the rest of the stream": with size 500 and position 200, 300 bytes are
    // read.
    if (count == 0) count = gfxio::Size(stream) - gfxio::Position(stream);
    if (count < 0) count = 0;
    std::string bytes(size_t(count), '\0');
    size_t got = gfxio::Read(stream, bytes.data(), bytes.size());
    // A short read shrinks the copy to the bytes actually obtained.
    bytes.resize(got);
    gfxio::TStreamPtr mem = gfxio::NewMemoryStream(bytes);
    // The adapter owns the memory stream, so releasing the adapter frees the copy.
    return new TGPStreamAdapter(mem.release(), true);
}

IStream *MakeSaveTargetStream(TStream *stream)
{
    return gfxio::NewStreamAdapter(stream);
}

// ---- Base -------------------------------------------------------------------------------------

namespace {
// Each block remembers which allocator made it (GDI+ refuses before start-up).
constexpr size_t HeaderSize = 16;
// The two tag values only tell the allocators apart. operator new writes one of them into the
// first word of the header.
constexpr uint32_t FromGdiplus = 0x47445021, FromHeap = 0x48454150;
}   // namespace

// Prefers GdipAlloc and falls back to malloc when that returns null. The object starts HeaderSize
// bytes after the block, past the tag.
void *TGdiplusBase::operator new(size_t size)
{
    void *p = GdipAlloc(size + HeaderSize);
    uint32_t tag = FromGdiplus;
    if (!p) {
        p = std::malloc(size + HeaderSize);
        tag = FromHeap;
        if (!p) throw std::bad_alloc();
    }
    *static_cast<uint32_t *>(p) = tag;
    return static_cast<uint8_t *>(p) + HeaderSize;
}

// Steps back over the header and reads the tag to choose the matching free, so each block goes
// back to the allocator that made it.
void TGdiplusBase::operator delete(void *p)
{
    if (!p) return;
    void *block = static_cast<uint8_t *>(p) - HeaderSize;
    if (*static_cast<uint32_t *>(block) == FromGdiplus)
        GdipFree(block);
    else
        std::free(block);
}

// Records the failing status and then throws through GdiplusStatusToException, so the return is
// reached only with Ok.
GpStatus TGdiplusBase::Check(GpStatus status)
{
    if (status != Gdiplus::Ok) {
        FLastStatus = status;
        GdiplusStatusToException(status);
    }
    return status;
}

// ---- Image ------------------------------------------------------------------------------------

TGPImage::~TGPImage()
{
    // A native image that is not owned is left alone, so wrappers over borrowed handles never
    // dispose them.
    if (FNativeImage && FOwnsNative) GdipDisposeImage(FNativeImage);
    FNativeImage = nullptr;
}

namespace {
// Wraps a loaded native image by its type; raises for anything but bitmaps and metafiles.
TGPImage *WrapByType(GpImage *native)
{
    Gdiplus::ImageType type = Gdiplus::ImageTypeUnknown;
    // The status is ignored: if the query fails, the type stays ImageTypeUnknown and the image is
    // rejected below.
    GdipGetImageType(native, &type);
    if (type == Gdiplus::ImageTypeBitmap) return new TGPBitmap(native, true);
    if (type == Gdiplus::ImageTypeMetafile) return new TGPMetafile(native, true);
    // The native image is disposed before the throw so it does not leak.
    GdipDisposeImage(native);
    throw ArgumentException(L"InvalidImage", int(Gdiplus::InvalidParameter));
}
}   // namespace

TGPImage *TGPImage::FromFile(const String &fileName, bool useICM)
{
    GpImage *native = nullptr;
    GpStatus st = useICM ? GdipLoadImageFromFileICM(fileName.c_str(), &native) : GdipLoadImageFromFile(fileName.c_str(), &native);
    // Throws before anything is wrapped when loading fails, so no native image is left behind.
    GdiplusStatusToException(st);
    TGPImage *img = WrapByType(native);
    try {
        // If keeping the source copy throws, the fresh wrapper is freed before the exception is
        // rethrown.
        img->KeepSourceCopy(&fileName, nullptr, 0, 0);
    } catch (...) {
        img->Free();
        throw;
    }
    return img;
}

TGPImage *TGPImage::FromStream(TStream *stream, int64_t count, bool useICM)
{
    // start and end bracket exactly the bytes that MakeImageSourceStream consumed, and
    // KeepSourceCopy reads back that same range.
    const int64_t start = gfxio::Position(stream);
    IStream *src = MakeImageSourceStream(stream, count);
    const int64_t end = gfxio::Position(stream);
    GpImage *native = nullptr;
    GpStatus st = useICM ? GdipLoadImageFromStreamICM(src, &native) : GdipLoadImageFromStream(src, &native);
    // This reference to the adapter is dropped right after the load attempt, whether or not it
    // succeeded.
    src->Release();
    GdiplusStatusToException(st);
    TGPImage *img = WrapByType(native);
    try {
        img->KeepSourceCopy(nullptr, stream, start, end - start);
    } catch (...) {
        img->Free();
        throw;
    }
    return img;
}

void TGPImage::KeepSourceCopy(const String *fileName, TStream *stream, int64_t start, int64_t count)
{
    GUID raw = GetRawFormat();
    // Only GIF, WMF and EMF keep a copy; for other formats the function returns before FSourceCopy
    // is touched.
    if (!SameGuid(raw, ImageFormatGIF) && !SameGuid(raw, ImageFormatWMF) && !SameGuid(raw, ImageFormatEMF)) return;
    FSourceCopy.clear();
    if (stream) {
        // The bytes the image was loaded from; the stream's position is restored.
        const int64_t saved = gfxio::Position(stream);
        gfxio::SetPosition(stream, start);
        // A negative count is clamped to 0, and the following resize trims the copy to the bytes
        // actually read.
        FSourceCopy.resize(size_t(std::max<int64_t>(count, 0)));
        FSourceCopy.resize(gfxio::Read(stream, FSourceCopy.data(), FSourceCopy.size()));
        gfxio::SetPosition(stream, saved);
    } else if (fileName) {
        // A file source is re-read in full.
        FSourceCopy = gfxio::ReadFileBytes(*fileName);
    }
}

GpStatus TGPImage::SaveTo(const String *fileName, TStream *stream, const TGPImageCodecInfo &codec,
                          const TGPEncoderParameters *params)
{
    // The kept bytes are written verbatim when the codec's FormatID is zero (no encoder found) or
    // equals the image's raw format. For example, an EMF saved with a format that has no encoder
    // gets its original bytes.
    if (!FSourceCopy.empty() && (IsZeroGuid(codec.FormatID) || SameGuid(codec.FormatID, GetRawFormat()))) {
        if (fileName)
            gfxio::WriteFileReplacing(*fileName, FSourceCopy);
        else
            gfxio::Write(stream, FSourceCopy.data(), FSourceCopy.size());
        return Gdiplus::Ok;
    }
    // No encoder for the format: fail before anything is written.
    if (IsZeroGuid(codec.Clsid)) return Check(Gdiplus::UnknownImageFormat);
    // A parameter block is built only when params holds items; otherwise GDI+ gets null and uses
    // the encoder defaults.
    const Gdiplus::EncoderParameters *block = params && params->Count() ? params->Block() : nullptr;
    if (fileName) {
        // Encode into a temporary file beside the target, then move it into place.
        String dir = ExtractFilePath(ExpandFileName(*fileName));
        wchar_t tmp[MAX_PATH + 1] = {};
        // An empty directory falls back to the current directory.
        if (!GetTempFileNameW(dir.empty() ? L"." : dir.c_str(), L"gp", 0, tmp))
            throw EFCreateError(L"Cannot create file \"" + *fileName + L"\". " + SysErrorMessage(GetLastError()));
        GpStatus st = GdipSaveImageToFile(FNativeImage, tmp, &codec.Clsid, block);
        // A failed encode deletes the temporary file, and Check then throws, so the target file is
        // never touched.
        if (st != Gdiplus::Ok) {
            ::DeleteFileW(tmp);
            return Check(st);
        }
        // Replaces any existing file; MOVEFILE_COPY_ALLOWED lets the move fall back to copy and
        // delete if needed.
        if (!MoveFileExW(tmp, fileName->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
            // The error code is captured before DeleteFileW can overwrite it.
            DWORD err = GetLastError();
            ::DeleteFileW(tmp);
            throw EFCreateError(L"Cannot create file \"" + *fileName + L"\". " + SysErrorMessage(err));
        }
        return Gdiplus::Ok;
    }
    // Encode into memory; the caller's stream receives the bytes only on success.
    gfxio::TStreamPtr mem = gfxio::NewMemoryStream(std::string());
    IStream *target = MakeSaveTargetStream(mem.get());
    GpStatus st = GdipSaveImageToStream(FNativeImage, target, &codec.Clsid, block);
    target->Release();
    // Throws on failure before anything reaches the caller's stream.
    Check(st);
    // Rewinds so ReadRest returns every encoded byte from the start.
    gfxio::SetPosition(mem.get(), 0);
    std::string bytes = gfxio::ReadRest(mem.get());
    // The bytes are appended at the caller's current stream position.
    gfxio::Write(stream, bytes.data(), bytes.size());
    return Gdiplus::Ok;
}

GpStatus TGPImage::Save(const String &fileName, const TGPImageCodecInfo &codec, const TGPEncoderParameters *params)
{
    return SaveTo(&fileName, nullptr, codec, params);
}

GpStatus TGPImage::Save(TStream *stream, const TGPImageCodecInfo &codec, const TGPEncoderParameters *params)
{
    return SaveTo(nullptr, stream, codec, params);
}

// An unknown format yields the zero-filled codec, so SaveTo either writes the source copy or fails
// with UnknownImageFormat.
GpStatus TGPImage::Save(const String &fileName, const GUID &format, const TGPEncoderParameters *params)
{
    return SaveTo(&fileName, nullptr, FindEncoder(format), params);
}

GpStatus TGPImage::Save(TStream *stream, const GUID &format, const TGPEncoderParameters *params)
{
    return SaveTo(nullptr, stream, FindEncoder(format), params);
}

// Like the getters below, a failing status throws through Check, so the 0 default is never
// returned on error.
UINT TGPImage::GetWidth()
{
    UINT v = 0;
    Check(GdipGetImageWidth(FNativeImage, &v));
    return v;
}

UINT TGPImage::GetHeight()
{
    UINT v = 0;
    Check(GdipGetImageHeight(FNativeImage, &v));
    return v;
}

float TGPImage::GetHorizontalResolution()
{
    Gdiplus::REAL v = 0;
    Check(GdipGetImageHorizontalResolution(FNativeImage, &v));
    return v;
}

float TGPImage::GetVerticalResolution()
{
    Gdiplus::REAL v = 0;
    Check(GdipGetImageVerticalResolution(FNativeImage, &v));
    return v;
}

UINT TGPImage::GetFlags()
{
    UINT v = 0;
    Check(GdipGetImageFlags(FNativeImage, &v));
    return v;
}

// KeepSourceCopy, SaveTo and MakeTransparent use this to decide format-specific behaviour.
GUID TGPImage::GetRawFormat()
{
    GUID g{};
    Check(GdipGetImageRawFormat(FNativeImage, &g));
    return g;
}

TGPPixelFormat TGPImage::GetPixelFormat()
{
    TGPPixelFormat v = 0;
    Check(GdipGetImagePixelFormat(FNativeImage, &v));
    return v;
}

Gdiplus::ImageType TGPImage::GetType()
{
    Gdiplus::ImageType v = Gdiplus::ImageTypeUnknown;
    Check(GdipGetImageType(FNativeImage, &v));
    return v;
}

// The float bounds are truncated toward zero: a width of 10.7 becomes 10. The reported unit is
// ignored.
TGPRect TGPImage::GetBounds()
{
    Gdiplus::RectF r;
    Gdiplus::Unit unit = Gdiplus::UnitPixel;
    Check(GdipGetImageBounds(FNativeImage, &r, &unit));
    return TGPRect{INT(r.X), INT(r.Y), INT(r.Width), INT(r.Height)};
}

TGPColorPalette TGPImage::GetPalette()
{
    INT size = 0;
    Check(GdipGetImagePaletteSize(FNativeImage, &size));
    TGPColorPalette result;
    // A size too small to hold even the palette header gives an empty palette with no exception.
    if (size < INT(sizeof(Gdiplus::ColorPalette) - sizeof(ARGB))) return result;
    // One extra ARGB of room beyond the reported size.
    std::vector<uint8_t> buf(size_t(size) + sizeof(ARGB));
    auto *pal = reinterpret_cast<Gdiplus::ColorPalette *>(buf.data());
    Check(GdipGetImagePalette(FNativeImage, pal, size));
    result.Flags = pal->Flags;
    // Count is clamped to the entries that fit in the reported size: with room for 16 entries, at
    // most 16 are copied even if Count claims more.
    UINT n = std::min<UINT>(pal->Count, UINT((size - offsetof(Gdiplus::ColorPalette, Entries)) / sizeof(ARGB)));
    result.Entries.assign(pal->Entries, pal->Entries + n);
    return result;
}

void TGPImage::SetPalette(const TGPColorPalette &palette)
{
    // Room for at least one entry, because the header declares a one-element array; Count may
    // still be 0.
    std::vector<uint8_t> buf(offsetof(Gdiplus::ColorPalette, Entries) + std::max<size_t>(1, palette.Entries.size()) * sizeof(ARGB));
    auto *pal = reinterpret_cast<Gdiplus::ColorPalette *>(buf.data());
    pal->Flags = palette.Flags;
    pal->Count = UINT(palette.Entries.size());
    std::copy(palette.Entries.begin(), palette.Entries.end(), pal->Entries);
    Check(GdipSetImagePalette(FNativeImage, pal));
    // After a palette change the kept bytes no longer match the image, so later saves re-encode.
    DropSourceCopy();
}

UINT TGPImage::GetFrameDimensionsCount()
{
    UINT v = 0;
    Check(GdipImageGetFrameDimensionsCount(FNativeImage, &v));
    return v;
}

std::vector<GUID> TGPImage::GetFrameDimensionsList()
{
    // The list is sized from the count, and an empty list skips the native call.
    std::vector<GUID> ids(GetFrameDimensionsCount());
    if (!ids.empty()) Check(GdipImageGetFrameDimensionsList(FNativeImage, ids.data(), UINT(ids.size())));
    return ids;
}

UINT TGPImage::GetFrameCount(const GUID &dimension)
{
    UINT v = 0;
    Check(GdipImageGetFrameCount(FNativeImage, &dimension, &v));
    return v;
}

void TGPImage::SelectActiveFrame(const GUID &dimension, UINT index)
{
    Check(GdipImageSelectActiveFrame(FNativeImage, &dimension, index));
}

void TGPImage::GetPropertyItem(PROPID id, TGPPropertyItem &item)
{
    // The item is reset first, so a missing property or an undersized report leaves an empty item
    // without an exception.
    item = TGPPropertyItem();
    UINT size = 0;
    if (GdipGetPropertyItemSize(FNativeImage, id, &size) != Gdiplus::Ok || size < sizeof(Gdiplus::PropertyItem)) return;
    std::vector<uint8_t> buf(size);
    auto *p = reinterpret_cast<Gdiplus::PropertyItem *>(buf.data());
    Check(GdipGetPropertyItem(FNativeImage, id, size, p));
    item.Id = p->id;
    item.Length = p->length;
    item.Type = p->type;
    if (p->value && p->length) {
        // The value lies inside the buffer; never read past it.
        const uint8_t *v = static_cast<const uint8_t *>(p->value);
        // A value pointer outside the buffer leaves Value empty and sets Length to 0.
        if (v >= buf.data() && v + p->length <= buf.data() + buf.size())
            item.Value.assign(reinterpret_cast<const char *>(v), p->length);
        else
            item.Length = 0;
    }
}

// ---- Bitmap -----------------------------------------------------------------------------------

TGPBitmap::TGPBitmap(const String &fileName, bool useICM)
{
    GpBitmap *native = nullptr;
    // Check throws before FNativeImage is set, so a failed load leaves no handle.
    Check(useICM ? GdipCreateBitmapFromFileICM(fileName.c_str(), &native) : GdipCreateBitmapFromFile(fileName.c_str(), &native));
    FNativeImage = native;
    KeepSourceCopy(&fileName, nullptr, 0, 0);
}

TGPBitmap::TGPBitmap(TStream *stream, int64_t count, bool useICM)
{
    const int64_t start = gfxio::Position(stream);
    IStream *src = MakeImageSourceStream(stream, count);
    const int64_t end = gfxio::Position(stream);
    GpBitmap *native = nullptr;
    GpStatus st = useICM ? GdipCreateBitmapFromStreamICM(src, &native) : GdipCreateBitmapFromStream(src, &native);
    src->Release();
    Check(st);
    FNativeImage = native;
    // Same source-copy rule as FromStream: only GIF, WMF and EMF keep the consumed bytes.
    KeepSourceCopy(nullptr, stream, start, end - start);
}

TGPBitmap::TGPBitmap(int width, int height, TGPPixelFormat format)
{
    GpBitmap *native = nullptr;
    // A stride of 0 and null scan0 make GDI+ allocate and own the pixel memory.
    Check(GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &native));
    FNativeImage = native;
}

TGPBitmap::TGPBitmap(HBITMAP bitmap, HPALETTE palette)
{
    GpBitmap *native = nullptr;
    Check(GdipCreateBitmapFromHBITMAP(bitmap, palette, &native));
    FNativeImage = native;
}

// Every successful lock must be paired with UnlockBits on the same data.
void TGPBitmap::LockBits(const TGPRect &rect, UINT flags, TGPPixelFormat format, TGPBitmapData &data)
{
    Gdiplus::Rect r(rect.X, rect.Y, rect.Width, rect.Height);
    Check(GdipBitmapLockBits(NativeBitmap(), &r, flags, format, &data));
    // Write access can change pixels, so the kept source bytes are dropped once the lock succeeds.
    if (flags & Gdiplus::ImageLockModeWrite) DropSourceCopy();
}

void TGPBitmap::UnlockBits(TGPBitmapData &data)
{
    Check(GdipBitmapUnlockBits(NativeBitmap(), &data));
}

void TGPBitmap::MakeTransparent(ARGB color)
{
    // Icons are refused with InvalidOperationException.
    if (SameGuid(GetRawFormat(), ImageFormatIcon))
        throw InvalidOperationException(L"CantMakeIconTransparent", int(Gdiplus::InvalidParameter));
    TGPRect b = GetBounds();
    // The image is redrawn into a 32bpp ARGB copy of the same size.
    TOwned<TGPBitmap> copy(new TGPBitmap(b.Width, b.Height, PixelFormat32bppARGB));
    {
        TOwned<TGPGraphics> g(new TGPGraphics(copy.get()));
        // Cleared to a fully transparent colour, so pixels removed by the key stay transparent.
        g->Clear(0x00FFFFFF);
        TOwned<TGPImageAttributes> attr(new TGPImageAttributes);
        // Low and high are the same colour, so only pixels of exactly that colour are keyed out.
        attr->SetColorKey(color, color);
        g->DrawImage(this, MakeRect(0, 0, b.Width, b.Height), 0, 0, b.Width, b.Height, Gdiplus::UnitPixel, attr.get());
    }
    // Handles and ownership flags are swapped, so the copy's destructor disposes the old native
    // image. The inner scope has already destroyed the graphics context on the copy.
    std::swap(FNativeImage, copy->FNativeImage);
    std::swap(FOwnsNative, copy->FOwnsNative);
    DropSourceCopy();
}

// ---- Attributes, brushes, pens, paths ---------------------------------------------------------

TGPImageAttributes::TGPImageAttributes()
{
    Check(GdipCreateImageAttributes(&FNative));
}

TGPImageAttributes::~TGPImageAttributes()
{
    if (FNative) GdipDisposeImageAttributes(FNative);
}

void TGPImageAttributes::SetColorMatrix(const Gdiplus::ColorMatrix &matrix, Gdiplus::ColorMatrixFlags flags,
                                        Gdiplus::ColorAdjustType type)
{
    // TRUE turns the matrix on for the given adjust type; no grayscale matrix is passed.
    Check(GdipSetImageAttributesColorMatrix(FNative, type, TRUE, &matrix, nullptr, flags));
}

void TGPImageAttributes::SetColorKey(ARGB low, ARGB high, Gdiplus::ColorAdjustType type)
{
    // Pixels whose colour lies between low and high, inclusive, become transparent when drawn.
    Check(GdipSetImageAttributesColorKeys(FNative, type, TRUE, low, high));
}

TGPBrush::~TGPBrush()
{
    if (FNative) GdipDeleteBrush(FNative);
}

TGPBrush *TGPBrush::Clone()
{
    GpBrush *copy = nullptr;
    Check(GdipCloneBrush(FNative, &copy));
    // The new wrapper takes the cloned handle and the destructor deletes it; the original brush is
    // unchanged.
    return new TGPBrush(copy);
}

TGPSolidBrush::TGPSolidBrush(ARGB color)
{
    Gdiplus::GpSolidFill *b = nullptr;
    Check(GdipCreateSolidFill(color, &b));
    FNative = b;
}

TGPLinearGradientBrush::TGPLinearGradientBrush(const TGPRect &rect, ARGB color1, ARGB color2, float angle, bool isAngleScalable)
{
    Gdiplus::GpLineGradient *b = nullptr;
    Gdiplus::Rect r(rect.X, rect.Y, rect.Width, rect.Height);
    // The gradient tiles outside the rectangle (WrapModeTile).
    Check(GdipCreateLineBrushFromRectWithAngleI(&r, color1, color2, angle, isAngleScalable ? TRUE : FALSE,
                                                Gdiplus::WrapModeTile, &b));
    FNative = b;
}

TGPPen::TGPPen(ARGB color, float width)
{
    // The width is measured in world units.
    Check(GdipCreatePen1(color, width, Gdiplus::UnitWorld, &FNative));
}

TGPPen::~TGPPen()
{
    if (FNative) GdipDeletePen(FNative);
}

TGPGraphicsPath::TGPGraphicsPath(Gdiplus::FillMode mode)
{
    // The fill mode decides how overlapping figures are filled.
    Check(GdipCreatePath(mode, &FNative));
}

TGPGraphicsPath::~TGPGraphicsPath()
{
    if (FNative) GdipDeletePath(FNative);
}

void TGPGraphicsPath::StartFigure() { Check(GdipStartPathFigure(FNative)); }
void TGPGraphicsPath::AddLine(const TGPPointF &a, const TGPPointF &b) { AddLine(a.X, a.Y, b.X, b.Y); }
void TGPGraphicsPath::AddLine(float x1, float y1, float x2, float y2) { Check(GdipAddPathLine(FNative, x1, y1, x2, y2)); }
void TGPGraphicsPath::AddArc(float x, float y, float width, float height, float startAngle, float sweepAngle)
{
    Check(GdipAddPathArc(FNative, x, y, width, height, startAngle, sweepAngle));
}

// ---- Graphics ---------------------------------------------------------------------------------

TGPGraphics::TGPGraphics(HDC dc)
{
    Check(GdipCreateFromHDC(dc, &FNative));
}

TGPGraphics::TGPGraphics(TGPImage *image)
{
    // A null image or a null native handle returns without creating a context.
    if (!image || !image->NativeImage()) return;
    Check(GdipGetImageGraphicsContext(image->NativeImage(), &FNative));
    // Drawing through this context can change the pixels, so the image's kept source bytes are
    // dropped.
    image->DropSourceCopy();
}

TGPGraphics::~TGPGraphics()
{
    if (FNative) GdipDeleteGraphics(FNative);
}

void TGPGraphics::SetInterpolationMode(Gdiplus::InterpolationMode mode) { Check(GdipSetInterpolationMode(FNative, mode)); }
void TGPGraphics::SetSmoothingMode(Gdiplus::SmoothingMode mode) { Check(GdipSetSmoothingMode(FNative, mode)); }
void TGPGraphics::SetPixelOffsetMode(Gdiplus::PixelOffsetMode mode) { Check(GdipSetPixelOffsetMode(FNative, mode)); }
void TGPGraphics::SetPageUnit(Gdiplus::Unit unit) { Check(GdipSetPageUnit(FNative, unit)); }
void TGPGraphics::Clear(ARGB color) { Check(GdipGraphicsClear(FNative, color)); }
void TGPGraphics::DrawPath(TGPPen *pen, TGPGraphicsPath *path) { Check(GdipDrawPath(FNative, pen->NativePen(), path->NativePath())); }
void TGPGraphics::FillPath(TGPBrush *brush, TGPGraphicsPath *path) { Check(GdipFillPath(FNative, brush->NativeBrush(), path->NativePath())); }

void TGPGraphics::DrawImage(TGPImage *image, const TGPRect &dest)
{
    // A null image is passed on as a null handle, and any failing status is raised by Check.
    Check(GdipDrawImageRectI(FNative, image ? image->NativeImage() : nullptr, dest.X, dest.Y, dest.Width, dest.Height));
}

void TGPGraphics::DrawImage(TGPImage *image, const TGPRect &dest, int srcX, int srcY, int srcWidth, int srcHeight,
                            Gdiplus::Unit srcUnit, TGPImageAttributes *attributes)
{
    // The source rectangle is measured in srcUnit; the attributes are optional and are passed as
    // null when absent.
    Check(GdipDrawImageRectRectI(FNative, image ? image->NativeImage() : nullptr, dest.X, dest.Y, dest.Width, dest.Height,
                                 srcX, srcY, srcWidth, srcHeight, srcUnit,
                                 attributes ? attributes->NativeAttributes() : nullptr, nullptr, nullptr));
}
