/*
 * Carries XML text in one of two modes fixed at construction. In read mode the whole input is held
 * as bytes and decoded in chunks of up to 16384 units, with each unit's byte end kept in FOffs, so
 * positions, line starts and the current line text can be rebuilt for error reports. Read hands
 * out one unit at a time with a single level of undo, and Put and TakeToken gather tokens in a
 * shared buffer. In write mode Write encodes into FOut, turns characters the code page cannot hold
 * into references or errors, and passes FOut to the sink at 64 KiB, on Flush and on destruction.
 */
#include "XMLTextStream.h"
#include "XMLLookupTables.h"

namespace fsxml {

namespace {
constexpr size_t ChunkUnits = 16384;
}

TXMLTextStream::TXMLTextStream(std::string Bytes, unsigned CodePage, int64_t BasePos) : FMode(smRead), FToken(256)
{
    InitRead(std::move(Bytes), CodePage, BasePos);
}

void TXMLTextStream::InitRead(std::string Bytes, unsigned CodePage, int64_t BasePos)
{
    FBytes = std::move(Bytes);
    FBase = BasePos;
    const auto *b = reinterpret_cast<const uint8_t *>(FBytes.data());
    size_t n = FBytes.size();
    size_t skip = 0;
    // The four-byte UTF-32LE mark starts with the same FF FE as UTF-16LE, so it must be tested
    // first.
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) { CodePage = 12000; skip = 4; }
    else if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) { CodePage = 12001; skip = 4; }
    else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) { CodePage = 1200; skip = 2; }
    else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) { CodePage = 1201; skip = 2; }
    else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) { CodePage = 65001; skip = 3; }
    FHadBOM = skip > 0;
    FBytePos = FChunkByte = skip;
    // FLineStart is an absolute position, including BasePos, like the values ByteAfter returns.
    FLineStart = FBase + static_cast<int64_t>(skip);
    FCodec = TXMLCodec::Create(CodePage, false);
    FChars.resize(ChunkUnits);
    FOffs.resize(ChunkUnits);
}

void TXMLTextStream::InitWrite(unsigned CodePage)
{
    FCodec = TXMLCodec::Create(CodePage, true);
    // Only UTF-8, UTF-16LE and UTF-32LE get a mark; the big-endian forms and other code pages
    // start with no mark.
    switch (FCodec->CodePage()) {
    case 65001: FOut = "\xEF\xBB\xBF"; break;
    case 1200: FOut = "\xFF\xFE"; break;
    case 12000: FOut.assign("\xFF\xFE\0\0", 4); break;
    default: break;
    }
}

TXMLTextStream::TXMLTextStream(TXMLByteSink *Sink, unsigned CodePage) : FMode(smWrite), FSink(Sink), FToken(256)
{
    InitWrite(CodePage);
}

TXMLTextStream::TXMLTextStream(TStream *Stream, unsigned CodePage, TXMLStreamMode Mode) : FMode(Mode), FToken(256)
{
    if (Mode == smRead) {
        int64_t base = Stream->Position();
        InitRead(ReadStreamBytes(Stream), CodePage, base < 0 ? 0 : base);
    } else {
        InitWrite(CodePage);
        Stream->SetSize(0);
        Stream->SetPosition(0);
        FOwnSink = std::make_unique<TXMLStreamSink>(Stream);
        FSink = FOwnSink.get();
    }
}

void TXMLStreamSink::Write(const char *Data, size_t Size)
{
    while (Size) {
        // WriteBuffer takes an int count, so large buffers go out in slices of at most 1 GiB.
        int chunk = static_cast<int>(std::min<size_t>(Size, 1u << 30));
        FStream->WriteBuffer(Data, chunk);
        Data += chunk;
        Size -= chunk;
    }
}

std::string ReadStreamBytes(TStream *Stream)
{
    std::string bytes;
    int64_t size = Stream->Size(), pos = Stream->Position();
    // The reserve is only a size hint; reading goes on until Read returns 0 or less, whatever Size
    // reported.
    if (size > pos && pos >= 0) bytes.reserve(static_cast<size_t>(size - pos));
    char buf[65536];
    for (;;) {
        int got = Stream->Read(buf, sizeof buf);
        if (got <= 0) break;
        bytes.append(buf, got);
    }
    return bytes;
}

TXMLTextStream::~TXMLTextStream()
{
    if (FMode == smWrite && !FOut.empty()) {
        // Bytes still in FOut go out without the codec's Finish, which only Flush calls;
        // exceptions are swallowed because a destructor must not throw.
        try { if (FSink) FSink->Write(FOut.data(), FOut.size()); } catch (...) {}
    }
}

void TXMLTextStream::Flush()
{
    if (FMode != smWrite) return;
    FCodec->Finish(FOut);
    if (FSink && !FOut.empty()) FSink->Write(FOut.data(), FOut.size());
    FOut.clear();
}

bool TXMLTextStream::Refill()
{
    if (FMode != smRead || FBytePos >= FBytes.size()) return false;
    // The new chunk starts at the byte end of the old chunk's last unit, which keeps ByteAfter(0)
    // right for the chunk now loaded.
    FChunkByte = FLen ? FOffs[FLen - 1] : FBytePos;
    FLen = FCodec->Decode(reinterpret_cast<const uint8_t *>(FBytes.data()), FBytePos, FBytes.size(), FChars.data(),
                          FOffs.data(), FChars.size());
    FPos = 0;
    return FLen > 0;
}

void TXMLTextStream::SetCodePage(unsigned CodePage)
{
    if (FCodec && FCodec->CodePage() == CodePage) return;
    auto codec = TXMLCodec::Create(CodePage, FMode == smWrite);
    if (FMode == smRead) {
        // Decoding restarts at the byte after the last character handed out.
        size_t next = FPos ? FOffs[FPos - 1] : FChunkByte;
        FBytePos = FChunkByte = next;
        FPos = FLen = 0;
    } else {
        // The old codec finishes first, so any shift state it holds ends up in FOut before the new
        // encoding takes over.
        FCodec->Finish(FOut);
    }
    FCodec = std::move(codec);
}

bool TXMLTextStream::ReadUndone(wchar_t &Ch)
{
    FUndoPending = false;
    // A second undo with no read in between throws here; the undone character is handed back
    // without counting lines or columns again.
    if (!FCanUndo) throw EXMLException(0, 23, {L"Only one undo level is supported"});
    FCanUndo = false;
    Ch = FPrevChar;
    return true;
}

void TXMLTextStream::UndoRead()
{
    FUndoPending = true;
}

bool TXMLTextStream::ReadChars(String &Text, int Count)
{
    Text.clear();
    wchar_t c;
    for (int i = 0; i < Count; ++i) {
        if (!Read(c)) return false;
        Text += c;
    }
    return true;
}

void TXMLTextStream::GetOutputBuffer(String &Text)
{
    Text = TakeToken();
}

void TXMLTextStream::IncreaseIndent()
{
    // Starting from -1, the first increase gives 0 and no indent; a decrease from 1 gives
    // LevelZeroAgain, and the next increase counts from 0 again, giving 1.
    if (FIndent == LevelZeroAgain) FIndent = 0;
    ++FIndent;
}

void TXMLTextStream::DecreaseIndent()
{
    FIndent = FIndent == 1 ? LevelZeroAgain : FIndent - 1;
}

void TXMLTextStream::BreakAndIndent(bool ForceNextLine)
{
    if (FOutputFormat == ofNone) return;
    // LevelZeroAgain is above 0, so back at the outer level a line break is still written, but no
    // spaces.
    if (FIndent > 0 || ForceNextLine) Write(L"\r\n", 2, ueRaise);
    if (FOutputFormat == ofIndent && FIndent != LevelZeroAgain && FIndent >= 1) {
        String spaces(static_cast<size_t>(FIndent) * 2, L' ');
        Write(spaces, ueRaise);
    }
}

void TXMLTextStream::Write(const String &Text, TXMLUnencodable Mode)
{
    Write(Text.data(), Text.size(), Mode);
}

void TXMLTextStream::Write(const wchar_t *Text, size_t Len, TXMLUnencodable Mode)
{
    size_t i = 0;
    while (i < Len) {
        i = FCodec->Encode(Text, i, Len, FOut);
        if (i >= Len) break;
        // Text[i] cannot be held by the code page.
        uint32_t v = Text[i];
        size_t used = 1;
        // A complete surrogate pair is handled as one code point, and both units are used up.
        if (v >= 0xD800 && v <= 0xDBFF && i + 1 < Len && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
            v = 0x10000 + ((v - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
            used = 2;
        }
        // A lone surrogate always raises, whatever the mode, because no reference can stand for
        // it.
        if (Mode == ueRaise || (v >= 0xD800 && v <= 0xDFFF)) {
            String name = CodePageAlias(FCodec->CodePage());
            if (name.empty()) name = std::to_wstring(FCodec->CodePage());
            throw EXMLException(0, 130, {name});
        }
        wchar_t ref[24];
        // U+1F600 gives "&#128512;"; in CDATA mode the section is closed around the reference and
        // opened again.
        swprintf(ref, 24, Mode == ueCData ? L"]]>&#%u;<![CDATA[" : L"&#%u;", v);
        String r(ref);
        FCodec->Encode(r.data(), 0, r.size(), FOut);
        i += used;
    }
    if (FOut.size() >= 65536 && FSink) {
        FSink->Write(FOut.data(), FOut.size());
        FOut.clear();
    }
}

int64_t TXMLTextStream::Position() const
{
    int64_t p = ByteAfter(FPos);
    // While an undo is pending, the position steps back one byte so the undone character counts as
    // unread.
    return FUndoPending ? p - 1 : p;
}

String TXMLTextStream::CurrentLineText()
{
    if (FMode != smRead || FLinePos <= 0) return {};
    size_t start = static_cast<size_t>(FLineStart - FBase);
    if (start >= FBytes.size()) return {};
    // A fresh codec decodes the current line again from its first byte, so the stream's own
    // decoding state is not disturbed.
    auto codec = TXMLCodec::Create(FCodec->CodePage(), false);
    String out;
    std::vector<wchar_t> buf(ChunkUnits);
    std::vector<uint32_t> offs(ChunkUnits);
    size_t pos = start, want = static_cast<size_t>(FLinePos);
    while (out.size() < want && pos < FBytes.size()) {
        size_t n = codec->Decode(reinterpret_cast<const uint8_t *>(FBytes.data()), pos, FBytes.size(), buf.data(),
                                 offs.data(), std::min(buf.size(), want - out.size() + 2));
        out.append(buf.data(), std::min(n, want - out.size()));
    }
    return out;
}

} // namespace fsxml
