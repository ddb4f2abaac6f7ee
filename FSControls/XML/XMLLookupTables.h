// Character rules of the XML layer: character classes, encoding aliases, named character
// references, escaping and line-break conversions.
#pragma once
#include "SysUtils.h"
#include <array>
#include <cstdint>

namespace fsxml {

// Class bits of one 16-bit character.
enum : uint8_t {
    xcBaseChar = 1, xcCombining = 2, xcDigit = 4, xcIdeographic = 8,
    xcLetter = 16, xcExtender = 32, xcChar = 64, xcNameChar = 128
};

struct TCharClassRun { uint8_t Class; int16_t Length; };
extern const std::array<uint8_t, 65536> XMLCharClasses;

inline uint8_t XMLCharClass(wchar_t c) { return XMLCharClasses[static_cast<uint16_t>(c)]; }
inline bool IsXMLChar(wchar_t c) { return XMLCharClass(c) & xcChar; }
inline bool IsXMLNameChar(wchar_t c) { return XMLCharClass(c) & xcNameChar; }
inline bool IsXMLLetter(wchar_t c) { return XMLCharClass(c) & xcLetter; }
inline bool IsXMLWhiteSpace(wchar_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }
// First character of an element or attribute name.
inline bool IsXMLNameStart(wchar_t c) { return c == L'_' || IsXMLLetter(c); }
// First character of an entity name or a processing-instruction target.
inline bool IsXMLNameStartPI(wchar_t c) { return c == L'_' || c == L':' || IsXMLLetter(c); }
// Production Char over full code points (supplementary characters included).
inline bool IsXMLCodePoint(uint32_t v) { return v < 0x10000 ? IsXMLChar(static_cast<wchar_t>(v)) : v < 0x110000; }

struct TCodePage { uint16_t CodePage; const wchar_t *Alias; };
extern const TCodePage XMLCodePages[23];
// Code page of an encoding alias, compared ignoring case; false when unknown.
bool FindCodePage(const String &Alias, unsigned &CodePage);
// The alias of a code page (first in the table), empty when none.
String CodePageAlias(unsigned CodePage);

struct TCharRef { wchar_t Char; const wchar_t *Name; };
extern const TCharRef XMLCharRefs[101];
// Character of a named reference; names are case-sensitive.
bool FindEntity(const String &Name, wchar_t &Ch);

// Escapes & < > " (and ' when EscapeApos); each line break (CR LF, CR or LF) becomes "&#10;".
String XMLEscapeText(const String &Text, bool EscapeApos);
// CR LF and lone CR become LF.
String NormalizeLineBreaks(const String &Text);
// Every LF becomes CR LF.
String ExpandLineBreaks(const String &Text);
// Strips TAB, LF, CR and space at both ends, nothing else.
String XMLTrim(const String &Text);
// For a processing instruction "xml" (any case): the code page its encoding pseudo-attribute names.
bool DeclarationCodePage(const String &Target, const String &Data, unsigned &CodePage);

} // namespace fsxml

using namespace fsxml;
