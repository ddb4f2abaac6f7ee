// The encoded character stream under the XML reader and writer.
#pragma once
#include "XMLIntf.h"
#include "XMLEncoding.h"
#include "Streams.h"
#include <memory>
#include <string>
#include <vector>

namespace fsxml {

enum TXMLOutputFormat : uint8_t { ofNone = 0, ofFlat = 1, ofIndent = 2 };
enum TXMLStreamMode : uint8_t { smRead = 0, smWrite = 1 };

// How WriteText treats a character the code page cannot hold.
enum TXMLUnencodable : uint8_t {
    ueRaise,     // EXMLException 130 (names, comments, processing instructions)
    ueCharRef,   // a character reference (text and attribute values)
    ueCData      // ends the CDATA section, writes a reference and opens a new one
};

struct IXMLTextStream : public virtual IXMLUnknown {
    virtual unsigned GetCodePage() = 0;
    virtual void SetCodePage(unsigned CodePage) = 0;
    virtual TXMLOutputFormat GetOutputFormat() = 0;
    virtual void SetOutputFormat(TXMLOutputFormat Format) = 0;
    virtual void IncreaseIndent() = 0;
    virtual void DecreaseIndent() = 0;
    virtual void BreakAndIndent(bool ForceNextLine) = 0;
    virtual void UndoRead() = 0;
    virtual bool ReadChar(wchar_t &Ch) = 0;
    virtual bool ReadChars(String &Text, int Count) = 0;
    virtual void WriteToBuffer(wchar_t Ch) = 0;
    virtual void GetOutputBuffer(String &Text) = 0;
    virtual int OutputBufferLen() = 0;
    virtual void ClearOutputBuffer() = 0;
    virtual void WriteText(const String &Text) = 0;
};
using IXMLTextStreamPtr = XMLPtr<IXMLTextStream>;

// Where a text stream in write mode puts its bytes.
struct TXMLByteSink {
    virtual ~TXMLByteSink() = default;
    virtual void Write(const char *Data, size_t Size) = 0;
};

// Bytes onto a class-library stream (EWriteError when it takes fewer).
class TXMLStreamSink : public TXMLByteSink {
public:
    explicit TXMLStreamSink(TStream *Stream) : FStream(Stream) {}
    void Write(const char *Data, size_t Size) override;

private:
    TStream *FStream;
};

// The bytes of Stream from its position to its end.
std::string ReadStreamBytes(TStream *Stream);

class TXMLTextStream : public TXMLInterfacedObject, public virtual IXMLTextStream {
public:
    static constexpr int LevelZeroAgain = 2147483647;

    // Read mode over Bytes (BasePos: byte position of Bytes[0] in the source). A byte-order mark
    // chooses the Unicode form and is skipped; otherwise CodePage applies.
    TXMLTextStream(std::string Bytes, unsigned CodePage, int64_t BasePos = 0);
    // Write mode: writes the byte-order mark of a Unicode code page at once (UTF-8 gets one).
    TXMLTextStream(TXMLByteSink *Sink, unsigned CodePage);
    // Over a class-library stream: read mode takes the bytes from its position to its end;
    // write mode truncates it and writes from its start.
    TXMLTextStream(TStream *Stream, unsigned CodePage, TXMLStreamMode Mode);
    ~TXMLTextStream() override;

    unsigned GetCodePage() override { return FCodec->CodePage(); }
    void SetCodePage(unsigned CodePage) override;
    TXMLOutputFormat GetOutputFormat() override { return FOutputFormat; }
    void SetOutputFormat(TXMLOutputFormat Format) override { FOutputFormat = Format; }
    void IncreaseIndent() override;
    void DecreaseIndent() override;
    void BreakAndIndent(bool ForceNextLine) override;
    void UndoRead() override;
    bool ReadChar(wchar_t &Ch) override { return Read(Ch); }
    bool ReadChars(String &Text, int Count) override;
    void WriteToBuffer(wchar_t Ch) override { Put(Ch); }
    void GetOutputBuffer(String &Text) override;
    int OutputBufferLen() override { return static_cast<int>(FTokenLen); }
    void ClearOutputBuffer() override { FTokenLen = 0; }
    void WriteText(const String &Text) override { Write(Text, ueCharRef); }

    // Fast paths used by the reader and writer.
    inline bool Read(wchar_t &Ch)
    {
        if (FUndoPending) return ReadUndone(Ch);
        if (FPos == FLen && !Refill()) return false;
        Ch = FChars[FPos++];
        FPrevChar = Ch;
        FCanUndo = true;
        ++FLinePos;
        if (Ch == L'\n') {
            ++FLine;
            FLinePos = 0;
            FLineStart = ByteAfter(FPos);
        }
        return true;
    }
    inline void Put(wchar_t Ch)
    {
        if (FTokenLen == FToken.size()) FToken.resize(FToken.size() * 2);
        FToken[FTokenLen++] = Ch;
    }
    String TakeToken()
    {
        FPrevToken.assign(FToken.data(), FTokenLen);
        FTokenLen = 0;
        return FPrevToken;
    }
    bool TokenEquals(const String &s) const { return s.size() == FTokenLen && s.compare(0, s.size(), FToken.data(), FTokenLen) == 0; }
    void Write(const String &Text, TXMLUnencodable Mode);
    void Write(const wchar_t *Text, size_t Len, TXMLUnencodable Mode);
    // Pushes buffered bytes (and a final shift sequence) to the sink.
    void Flush();

    int64_t Position() const;
    const String &PreviousToken() const { return FPrevToken; }
    wchar_t PreviousChar() const { return FPrevChar; }
    String CurrentLineText();
    int Line() const { return FLine; }
    int LinePos() const { return FLinePos; }
    int64_t Size() const { return static_cast<int64_t>(FBytes.size()); }
    // A byte-order mark was found at the start.
    bool HadByteOrderMark() const { return FHadBOM; }
    int Indent() const { return FIndent; }

private:
    void InitRead(std::string Bytes, unsigned CodePage, int64_t BasePos);
    void InitWrite(unsigned CodePage);
    bool Refill();
    bool ReadUndone(wchar_t &Ch);
    int64_t ByteAfter(size_t unitCount) const { return FBase + (unitCount ? FOffs[unitCount - 1] : FChunkByte); }

    TXMLStreamMode FMode;
    std::unique_ptr<TXMLCodec> FCodec;
    // read side
    std::string FBytes;
    int64_t FBase = 0;
    size_t FBytePos = 0;      // next byte to decode
    size_t FChunkByte = 0;    // byte offset where the current chunk starts
    std::vector<wchar_t> FChars;
    std::vector<uint32_t> FOffs;
    size_t FPos = 0, FLen = 0;
    bool FHadBOM = false;
    // write side
    TXMLByteSink *FSink = nullptr;
    std::unique_ptr<TXMLByteSink> FOwnSink;
    std::string FOut;
    // shared state
    String FPrevToken;
    std::vector<wchar_t> FToken;
    size_t FTokenLen = 0;
    wchar_t FPrevChar = 0;
    bool FUndoPending = false;
    bool FCanUndo = false;
    int FIndent = -1;
    TXMLOutputFormat FOutputFormat = ofNone;
    int FLinePos = 0;
    int FLine = 0;
    int64_t FLineStart = 0;
};

} // namespace fsxml

using namespace fsxml;
