/*
 * Moves bytes between memory, the class library's streams and files. Read and Write split large
 * transfers into chunks of at most INT_MAX / 2 bytes so each count fits an int, and ReadRest
 * builds on Read. NewMemoryStream, CaptureBytes and ReadFileBytes wrap these for whole buffers.
 * WriteFileReplacing bypasses the streams and uses the platform's file calls through a temporary
 * file.
 */
#include "GraphicsIO.h"
#include "Streams.h"
#include <climits>
#include <cstring>

namespace gfxio {

size_t Read(TStream *s, void *buf, size_t count)
{
    size_t done = 0;
    auto *p = static_cast<uint8_t *>(buf);
    while (done < count) {
        // Each pass asks for at most INT_MAX / 2 bytes, so a request of 3 GB takes three or more
        // passes.
        int chunk = int(std::min<size_t>(count - done, size_t(INT_MAX / 2)));
        int got = s->Read(p + done, chunk);
        // A zero or negative result ends the loop, so the total can be less than count at the end
        // of the stream.
        if (got <= 0) break;
        done += size_t(got);
    }
    return done;
}

void Write(TStream *s, const void *buf, size_t count)
{
    size_t done = 0;
    auto *p = static_cast<const uint8_t *>(buf);
    while (done < count) {
        // Same chunking as Read, but every chunk goes out whole through WriteBuffer, so done
        // reaches count unless WriteBuffer throws.
        int chunk = int(std::min<size_t>(count - done, size_t(INT_MAX / 2)));
        s->WriteBuffer(p + done, chunk);
        done += size_t(chunk);
    }
}

int64_t Position(TStream *s) { return s->Position(); }
void SetPosition(TStream *s, int64_t pos) { s->SetPosition(pos); }
int64_t Size(TStream *s) { return s->Size(); }
void SetSize(TStream *s, int64_t size) { s->SetSize(size); }

std::string ReadRest(TStream *s)
{
    // Bytes left are Size minus Position; a position at or past the end yields an empty string.
    int64_t rest = s->Size() - s->Position();
    std::string bytes;
    if (rest <= 0) return bytes;
    bytes.resize(size_t(rest));
    // Shrinks to what Read actually delivered, in case the stream yields fewer bytes than Size
    // promised.
    bytes.resize(Read(s, bytes.data(), bytes.size()));
    return bytes;
}

void TStreamDeleter::operator()(TStream *s) const
{
    // Lets TStreamPtr free streams through FreeObject instead of a plain delete.
    FreeObject(s);
}

TStreamPtr NewMemoryStream(const std::string &bytes)
{
    TStreamPtr m(new TMemoryStream);
    if (!bytes.empty()) {
        Write(m.get(), bytes.data(), bytes.size());
        // Rewinds after filling, so the caller reads the bytes from the start.
        m->SetPosition(0);
    }
    return m;
}

IStream *NewStreamAdapter(TStream *s)
{
    // With soReference the adapter does not own s, so s must outlive the adapter.
    return TStreamAdapter::Create(s, soReference);
}

TStreamPtr OpenRead(const String &fileName)
{
    return TStreamPtr(new TFileStream(fileName, fmOpenRead | fmShareDenyWrite));
}

std::string CaptureBytes(const std::function<void(TStream *)> &writer)
{
    TMemoryStream m;
    writer(&m);
    // Copies exactly Size bytes out of the memory stream's buffer before m is destroyed on return.
    return std::string(static_cast<const char *>(m.Memory()), size_t(m.Size()));
}

void WriteFileReplacing(const String &fileName, const std::string &bytes)
{
    auto fail = [&](DWORD err) {
        throw EFCreateError(L"Cannot create file \"" + fileName + L"\". " + SysErrorMessage(err));
    };
    String dir = ExtractFilePath(ExpandFileName(fileName));
    wchar_t tmp[MAX_PATH + 1] = {};
    // With a unique value of 0, GetTempFileNameW creates an empty, uniquely named file in the
    // target's directory, or in the current one when the name has no path, so the final move stays
    // beside the target.
    if (!GetTempFileNameW(dir.empty() ? L"." : dir.c_str(), L"gfx", 0, tmp)) fail(GetLastError());
    HANDLE h = CreateFileW(tmp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        ::DeleteFileW(tmp);
        fail(err);
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // WriteFile takes a DWORD count, so the bytes go in pieces of at most 1 GiB; a short write
        // counts as failure.
        DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 30)), written = 0;
        ok = WriteFile(h, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    // The first error wins: a failed close counts only if all writes succeeded, and the move is
    // tried only when both did.
    DWORD err = ok ? 0 : GetLastError();
    if (!CloseHandle(h) && ok) {
        ok = false;
        err = GetLastError();
    }
    if (ok && !MoveFileExW(tmp, fileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        ok = false;
        err = GetLastError();
    }
    if (!ok) {
        ::DeleteFileW(tmp);
        // ERROR_WRITE_FAULT stands in when no system code was recorded, as after a short write
        // that WriteFile reported as success.
        fail(err ? err : ERROR_WRITE_FAULT);
    }
}

std::string ReadFileBytes(const String &fileName)
{
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    // The stream opens at position 0, so ReadRest returns the whole file.
    return ReadRest(&f);
}

}   // namespace gfxio
