// Base64 (RFC 4648 alphabet) of 8-bit text, used for Basic authorisation.
#pragma once
#include "SysUtils.h"

// Bytes of the text: one byte per character when every character is below 256, else UTF-8.
AnsiString Base64Bytes(const String &text);
// Encodes the text's bytes; omitPadding leaves out the closing "=" characters.
String Base64Encode(const String &text, bool omitPadding = false);
AnsiString Base64EncodeBytes(const AnsiString &bytes, bool omitPadding = false);
