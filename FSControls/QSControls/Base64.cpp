/*
 * Turns text into Base64. Each character is first reduced to one byte when all characters fit in 8
 * bits, or the whole text is converted to UTF-8 otherwise. Each group of three bytes then becomes
 * four alphabet characters, and a short final group is padded with "=" unless padding is omitted.
 */
#include "Base64.h"

AnsiString Base64Bytes(const String &text)
{
    for (wchar_t c : text)
        if (c > 255) return WideToUtf8(text);
    AnsiString out;
    out.reserve(text.size());
    for (wchar_t c : text) out.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    return out;
}

AnsiString Base64EncodeBytes(const AnsiString &bytes, bool omitPadding)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    AnsiString out;
    // Four characters per started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    // One leftover byte gives two characters plus "==", two give three plus "=". For example "M"
    // (0x4D) gives indices 19 and 16, so "TQ==".
    size_t rest = bytes.size() - i;
    if (rest == 1) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        if (!omitPadding) out += "==";
    } else if (rest == 2) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        if (!omitPadding) out += '=';
    }
    return out;
}

String Base64Encode(const String &text, bool omitPadding)
{
    AnsiString enc = Base64EncodeBytes(Base64Bytes(text), omitPadding);
    // The output is plain ASCII, so each byte widens to the same character.
    return String(enc.begin(), enc.end());
}
