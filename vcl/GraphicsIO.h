// Byte input and output of the drawing layer over the class library's streams and files.
#pragma once
#include "SysUtils.h"
#include <memory>
#include <string>
#include <functional>

class TStream;
class TMemoryStream;
struct IStream;

namespace gfxio {

// Bytes actually read (fewer at the end of the stream).
size_t Read(TStream *s, void *buf, size_t count);
// Writes all bytes or raises EWriteError.
void Write(TStream *s, const void *buf, size_t count);
int64_t Position(TStream *s);
void SetPosition(TStream *s, int64_t pos);
int64_t Size(TStream *s);
// Everything from the position to the end.
std::string ReadRest(TStream *s);

struct TStreamDeleter {
    void operator()(TStream *s) const;
};
using TStreamPtr = std::unique_ptr<TStream, TStreamDeleter>;

void SetSize(TStream *s, int64_t size);
// A memory stream holding the bytes, positioned at 0.
TStreamPtr NewMemoryStream(const std::string &bytes);
// The class library's IStream adapter over the stream, by reference; one reference for the caller.
IStream *NewStreamAdapter(TStream *s);
// A file stream for reading (deny-write sharing); raises EFOpenError.
TStreamPtr OpenRead(const String &fileName);
// Runs the writer on a memory stream and returns what it wrote.
std::string CaptureBytes(const std::function<void(TStream *)> &writer);

// Writes the bytes to a new temporary file beside the target, then moves it over the target;
// on any failure the target is untouched and the temporary file is removed (EFCreateError).
void WriteFileReplacing(const String &fileName, const std::string &bytes);
// The whole file (EFOpenError when it cannot be read).
std::string ReadFileBytes(const String &fileName);

}   // namespace gfxio
