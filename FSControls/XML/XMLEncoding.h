// Byte <-> UTF-16 conversion for the XML text stream: Unicode forms, the system's ANSI and
// double-byte code pages, and our own ISO-2022-JP (50220) and EUC-JP (51932).
#pragma once
#include "SysUtils.h"
#include <cstdint>
#include <memory>
#include <string>

namespace fsxml {

class TXMLCodec {
public:
    virtual ~TXMLCodec() = default;
    unsigned CodePage() const { return FCodePage; }
    // Decodes characters from Bytes[Pos, End) into Out (room for Cap units, Cap >= 2); EndOffs[i]
    // receives the byte offset just after the character that unit i belongs to. Invalid input
    // becomes U+FFFD. Returns the units written; Pos moves past the bytes consumed.
    virtual size_t Decode(const uint8_t *Bytes, size_t &Pos, size_t End, wchar_t *Out, uint32_t *EndOffs, size_t Cap) = 0;
    // Encodes Text[From, To) onto Out; stops at the first character this code page cannot hold
    // and returns its index (To when all went).
    virtual size_t Encode(const wchar_t *Text, size_t From, size_t To, std::string &Out) = 0;
    // Bytes that end the output (a shift back to ASCII).
    virtual void Finish(std::string &Out) { (void)Out; }
    // One byte per unit of 8 bits or wider? False for UTF-16 and UTF-32.
    virtual bool ByteOriented() const { return true; }

    // The codec of a code page (0 = the system's ANSI code page). Raises EXMLException 68
    // when the system has no such code page; Writing refuses reversed UTF-16/UTF-32.
    static std::unique_ptr<TXMLCodec> Create(unsigned CodePage, bool Writing);

protected:
    unsigned FCodePage = 0;
};

// Whole-buffer helpers used by tests and tools.
String XMLDecodeBytes(const std::string &Bytes, unsigned CodePage);

} // namespace fsxml

using namespace fsxml;
