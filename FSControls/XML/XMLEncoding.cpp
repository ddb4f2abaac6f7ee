/*
 * Converts between encoded bytes and UTF-16 text, with one codec per supported code page.
 * TXMLCodec::Create picks the codec: UTF-8, UTF-16 and UTF-32; EUC-JP and ISO-2022-JP built on a
 * shared JIS table; ISO-8859-1..9 from fixed tables; and any other system code page of at most two
 * bytes per character through the Windows conversion calls. Each Decode writes at most cap units
 * and stops once fewer than two places remain, so a surrogate pair always fits. It records in offs
 * the byte position just past the input behind each unit, and moves pos to where it stopped.
 * Encode appends bytes for units from..to and returns the index of the first unit the code page
 * cannot hold, or to when all fit; malformed input decodes to U+FFFD instead of failing.
 */
#include "XMLEncoding.h"
#include "XMLIntf.h"
#include <windows.h>
#include <vector>

namespace fsxml {

namespace {

// U+FFFD, written for every byte sequence or unit that has no valid character.
constexpr wchar_t Replacement = 0xFFFD;

// Writes v as UTF-16 and returns the unit count; for example 0x1F600 gives 0xF600 after the
// subtraction, so D800+0x3D = D83D and DC00+0x200 = DE00.
inline size_t PutCodePoint(uint32_t v, wchar_t *out)
{
    if (v < 0x10000) {
        out[0] = static_cast<wchar_t>(v);
        return 1;
    }
    v -= 0x10000;
    out[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
    out[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
    return 2;
}

// A surrogate pair at Text[i] (i + 1 < To)?
inline bool PairAt(const wchar_t *t, size_t i, size_t to)
{
    return t[i] >= 0xD800 && t[i] <= 0xDBFF && i + 1 < to && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF;
}

class TUtf8Codec : public TXMLCodec {
public:
    TUtf8Codec() { FCodePage = 65001; }
    // Both units of a pair get the same offset, the byte just past the whole sequence.
    size_t Decode(const uint8_t *b, size_t &pos, size_t end, wchar_t *out, uint32_t *offs, size_t cap) override
    {
        size_t n = 0, p = pos;
        while (n + 2 <= cap && p < end) {
            uint8_t c = b[p];
            if (c < 0x80) {
                out[n] = c;
                offs[n++] = static_cast<uint32_t>(++p);
                continue;
            }
            // Maximal-subpart decoding: each ill-formed subsequence becomes one U+FFFD.
            uint32_t v = 0;
            int need = 0;
            // Allowed range for the first continuation byte; narrowing it after E0, ED, F0 and F4
            // rejects overlong forms, surrogates and values above 0x10FFFF.
            uint8_t lo = 0x80, hi = 0xBF;
            // Bytes 80..C1 and F5..FF keep need at 0, so ok stays false and they become one U+FFFD
            // each, consuming one byte.
            if (c >= 0xC2 && c <= 0xDF) { need = 1; v = c & 0x1F; }
            else if (c >= 0xE0 && c <= 0xEF) { need = 2; v = c & 0x0F; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
            else if (c >= 0xF0 && c <= 0xF4) { need = 3; v = c & 0x07; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
            ++p;
            bool ok = need > 0;
            for (int k = 0; k < need; ++k) {
                // A bad continuation byte is not consumed, so it starts the next character; E0 80
                // gives U+FFFD for E0 alone, then another for 80.
                if (p >= end || b[p] < lo || b[p] > hi) { ok = false; break; }
                v = (v << 6) | (b[p] & 0x3F);
                ++p;
                // Only the first continuation byte has a narrowed range; the rest take 80..BF.
                lo = 0x80; hi = 0xBF;
            }
            // Worked case: E2 82 AC gives v = 2, then 0x82, then 0x20AC, stored as one unit.
            size_t k = ok ? PutCodePoint(v, out + n) : (out[n] = Replacement, 1);
            for (size_t j = 0; j < k; ++j) offs[n + j] = static_cast<uint32_t>(p);
            n += k;
        }
        pos = p;
        return n;
    }
    // Always returns to, because every unit has a UTF-8 form once lone surrogates become U+FFFD.
    size_t Encode(const wchar_t *t, size_t from, size_t to, std::string &out) override
    {
        for (size_t i = from; i < to; ++i) {
            uint32_t v = t[i];
            if (v < 0x80) { out += static_cast<char>(v); continue; }
            // A high surrogate followed by a low one inside the range joins into one code point,
            // and the low unit is skipped.
            if (PairAt(t, i, to)) { v = 0x10000 + ((v - 0xD800) << 10) + (t[i + 1] - 0xDC00); ++i; }
            else if (v >= 0xD800 && v <= 0xDFFF) v = Replacement;  // a lone surrogate has no UTF-8 form
            // Writes the lead byte and any middle bytes here; the last continuation byte is added
            // below. For 0x20AC that gives E2, then 82, then AC.
            if (v < 0x800) {
                out += static_cast<char>(0xC0 | (v >> 6));
            } else if (v < 0x10000) {
                out += static_cast<char>(0xE0 | (v >> 12));
                out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (v >> 18));
                out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
            }
            if (v >= 0x80) out += static_cast<char>(0x80 | (v & 0x3F));
        }
        return to;
    }
};

class TUtf16Codec : public TXMLCodec {
public:
    explicit TUtf16Codec(bool be) : FBigEndian(be) { FCodePage = be ? 1201 : 1200; }
    bool ByteOriented() const override { return false; }
    // Reads one 16-bit unit at p in the codec's byte order; the caller makes sure p + 1 is in
    // range.
    uint32_t Unit(const uint8_t *b, size_t p) const { return FBigEndian ? (b[p] << 8 | b[p + 1]) : (b[p] | b[p + 1] << 8); }
    size_t Decode(const uint8_t *b, size_t &pos, size_t end, wchar_t *out, uint32_t *offs, size_t cap) override
    {
        size_t n = 0, p = pos;
        while (n + 2 <= cap && p < end) {
            // A single leftover byte at the end becomes one U+FFFD and ends the input.
            if (p + 1 >= end) {  // odd trailing byte
                out[n] = Replacement;
                offs[n++] = static_cast<uint32_t>(++p);
                continue;
            }
            uint32_t u = Unit(b, p);
            p += 2;
            // A high surrogate pairs only when a full second unit follows and is a low surrogate;
            // otherwise it is consumed alone.
            if (u >= 0xD800 && u <= 0xDBFF && p + 1 < end) {
                uint32_t u2 = Unit(b, p);
                if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
                    p += 2;
                    out[n] = static_cast<wchar_t>(u);
                    out[n + 1] = static_cast<wchar_t>(u2);
                    offs[n] = offs[n + 1] = static_cast<uint32_t>(p);
                    n += 2;
                    continue;
                }
            }
            // Unpaired surrogates become U+FFFD, so the text never holds a lone surrogate from
            // this decoder.
            out[n] = (u >= 0xD800 && u <= 0xDFFF) ? Replacement : static_cast<wchar_t>(u);
            offs[n++] = static_cast<uint32_t>(p);
        }
        pos = p;
        return n;
    }
    size_t Encode(const wchar_t *t, size_t from, size_t to, std::string &out) override
    {
        // Always writes low byte first, the only order Create allows for writing; surrogate units
        // are copied as they are.
        for (size_t i = from; i < to; ++i) {
            out += static_cast<char>(t[i] & 0xFF);
            out += static_cast<char>(t[i] >> 8);
        }
        return to;
    }

private:
    bool FBigEndian;
};

class TUtf32Codec : public TXMLCodec {
public:
    explicit TUtf32Codec(bool be) : FBigEndian(be) { FCodePage = be ? 12001 : 12000; }
    bool ByteOriented() const override { return false; }
    size_t Decode(const uint8_t *b, size_t &pos, size_t end, wchar_t *out, uint32_t *offs, size_t cap) override
    {
        size_t n = 0, p = pos;
        while (n + 2 <= cap && p < end) {
            // Fewer than four bytes left: all of them are consumed as one U+FFFD.
            if (end - p < 4) {  // truncated unit
                p = end;
                out[n] = Replacement;
                offs[n++] = static_cast<uint32_t>(p);
                continue;
            }
            uint32_t v = FBigEndian ? (uint32_t(b[p]) << 24 | b[p + 1] << 16 | b[p + 2] << 8 | b[p + 3])
                                    : (b[p] | b[p + 1] << 8 | b[p + 2] << 16 | uint32_t(b[p + 3]) << 24);
            p += 4;
            // Values past the Unicode range and surrogate values cannot be code points, so they
            // decode as U+FFFD.
            if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = Replacement;
            size_t k = PutCodePoint(v, out + n);
            for (size_t j = 0; j < k; ++j) offs[n + j] = static_cast<uint32_t>(p);
            n += k;
        }
        pos = p;
        return n;
    }
    size_t Encode(const wchar_t *t, size_t from, size_t to, std::string &out) override
    {
        for (size_t i = from; i < to; ++i) {
            uint32_t v = t[i];
            if (PairAt(t, i, to)) { v = 0x10000 + ((v - 0xD800) << 10) + (t[i + 1] - 0xDC00); ++i; }
            else if (v >= 0xD800 && v <= 0xDFFF) v = Replacement;
            // Each code point is written as four bytes, least significant first.
            for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
        }
        return to;
    }

private:
    bool FBigEndian;
};

// A code page of the system, decoded through its conversion calls; one or two bytes per character.
class TSystemCodec : public TXMLCodec {
public:
    // FLead marks lead bytes, and FSingle holds the character of every other single byte, or
    // U+FFFD when the code page rejects it.
    TSystemCodec(unsigned cp, const CPINFO &info) : FLead{}
    {
        FCodePage = cp;
        // LeadByte holds inclusive ranges as pairs, ended by a zero byte.
        for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
            for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b) FLead[b] = true;
        for (unsigned b = 0; b < 256; ++b) {
            char c = static_cast<char>(b);
            wchar_t w = 0;
            if (!FLead[b] && MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &c, 1, &w, 1) == 1) FSingle[b] = w;
            else FSingle[b] = Replacement;
        }
    }
    size_t Decode(const uint8_t *b, size_t &pos, size_t end, wchar_t *out, uint32_t *offs, size_t cap) override
    {
        size_t n = 0, p = pos;
        while (n + 2 <= cap && p < end) {
            // A lead byte needs a trail byte; a lead byte at the end of the input decodes to
            // U+FFFD.
            uint8_t c = b[p++];
            if (!FLead[c]) {
                out[n] = FSingle[c];
            } else if (p < end) {
                char pair[2] = {static_cast<char>(c), static_cast<char>(b[p])};
                wchar_t w[2];
                // Exactly one character back means the pair is valid, and only then is the trail
                // byte consumed.
                int k = MultiByteToWideChar(FCodePage, MB_ERR_INVALID_CHARS, pair, 2, w, 2);
                if (k == 1) {
                    ++p;
                    out[n] = w[0];
                } else {
                    out[n] = Replacement;  // the trail byte starts the next character
                }
            } else {
                out[n] = Replacement;
            }
            offs[n++] = static_cast<uint32_t>(p);
        }
        pos = p;
        return n;
    }
    size_t Encode(const wchar_t *t, size_t from, size_t to, std::string &out) override
    {
        for (size_t i = from; i < to; ++i) {
            std::string bytes;
            if (!EncodeOne(t[i], bytes)) return i;
            out += bytes;
        }
        return to;
    }

private:
    // Encodes one unit; false when the code page cannot hold it (checked by converting back).
    bool EncodeOne(wchar_t w, std::string &bytes)
    {
        // ASCII that maps to itself skips the cache and the conversion calls.
        if (w < 0x80 && FSingle[w] == w) { bytes.assign(1, static_cast<char>(w)); return true; }
        // Built on first use, with one slot per UTF-16 unit: 0xFFFFFFFF means not yet tried,
        // 0xFFFFFFFE means not representable, bit 0x10000 marks a two-byte result, and any other
        // value is the single byte.
        if (FCache.empty()) FCache.assign(65536, 0xFFFFFFFFu);
        uint32_t &slot = FCache[w];
        if (slot == 0xFFFFFFFFu) {
            // Marked not representable first, so surrogates and failed conversions stay that way
            // without being retried.
            slot = 0xFFFFFFFEu;
            if (w < 0xD800 || w > 0xDFFF) {
                char buf[8];
                BOOL usedDefault = FALSE;
                bool utf7 = false;
                int k = WideCharToMultiByte(FCodePage, WC_NO_BEST_FIT_CHARS, &w, 1, buf, sizeof buf, nullptr,
                                            utf7 ? nullptr : &usedDefault);
                wchar_t back[2];
                // A unit is accepted only when it converts to one or two bytes without the default
                // character and those bytes convert back to the same unit; this rejects lossy
                // mappings.
                if (k >= 1 && k <= 2 && !usedDefault &&
                    MultiByteToWideChar(FCodePage, MB_ERR_INVALID_CHARS, buf, k, back, 2) == 1 && back[0] == w)
                    slot = k == 1 ? uint8_t(buf[0]) : (0x10000u | uint8_t(buf[0]) << 8 | uint8_t(buf[1]));
            }
        }
        if (slot == 0xFFFFFFFEu) return false;
        // Two-byte results store the lead byte in bits 8..15 and the trail byte in bits 0..7.
        if (slot & 0x10000u) {
            bytes.assign(1, static_cast<char>((slot >> 8) & 0xFF));
            bytes += static_cast<char>(slot & 0xFF);
        } else {
            bytes.assign(1, static_cast<char>(slot));
        }
        return true;
    }

    bool FLead[256];
    wchar_t FSingle[256];
    std::vector<uint32_t> FCache;
};

// JIS X 0208 through the system's code page 932: JIS row/cell <-> Shift_JIS is arithmetic.
// Six characters map differently in the JIS standard than in code page 932.
struct TJisFix { uint16_t Sjis; wchar_t Jis; wchar_t Cp932; };
constexpr TJisFix JisFixes[] = {
    {0x8160, 0x301C, 0xFF5E}, {0x8161, 0x2016, 0x2225}, {0x817C, 0x2212, 0xFF0D},
    {0x8191, 0x00A2, 0xFFE0}, {0x8192, 0x00A3, 0xFFE1}, {0x81CA, 0x00AC, 0xFFE2},
};

class TJisTable {
public:
    // Character of a JIS X 0208 pair (0x21..0x7E each), U+FFFD when none.
    wchar_t Decode(uint8_t j1, uint8_t j2)
    {
        if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return Replacement;
        // Two JIS rows share one Shift_JIS lead byte; for example j1 0x30 gives (0x31)/2 + 0x70 =
        // 0x88.
        uint8_t s1 = static_cast<uint8_t>((j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0));
        // Odd rows take trail bytes 40..9E and skip 7F, even rows take 9F..FC; j1 0x30, j2 0x21
        // gives 0x889F, and j1 0x21, j2 0x21 gives 0x8140.
        uint8_t s2 = static_cast<uint8_t>((j1 & 1) ? j2 + (j2 <= 0x5F ? 0x1F : 0x20) : j2 + 0x7E);
        for (const auto &f : JisFixes)
            if (f.Sjis == (s1 << 8 | s2)) return f.Jis;
        // Rows 9-15 and 85-94 are not JIS X 0208 (code page 932 puts vendor characters there).
        if ((j1 >= 0x29 && j1 <= 0x2F) || j1 >= 0x75) return Replacement;
        char pair[2] = {static_cast<char>(s1), static_cast<char>(s2)};
        wchar_t w[2];
        if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, pair, 2, w, 2) != 1) return Replacement;
        return w[0];
    }
    // JIS X 0208 pair of a character (j1 << 8 | j2), 0 when it has none.
    uint16_t Encode(wchar_t w)
    {
        // The code page 932 form of these characters has no JIS pair here, and the JIS form maps
        // to its fixed pair.
        for (const auto &f : JisFixes) {
            if (w == f.Cp932) return 0;
            if (w == f.Jis) return SjisToJis(f.Sjis);
        }
        // ASCII and surrogates have no JIS X 0208 pair here.
        if (w < 0x80 || (w >= 0xD800 && w <= 0xDFFF)) return 0;
        char buf[4];
        BOOL usedDefault = FALSE;
        int k = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &w, 1, buf, sizeof buf, nullptr, &usedDefault);
        if (k != 2 || usedDefault) return 0;
        uint16_t j = SjisToJis(static_cast<uint16_t>(uint8_t(buf[0]) << 8 | uint8_t(buf[1])));
        // Going back through Decode rejects the vendor rows and any character that would not
        // decode to itself.
        if (!j || Decode(j >> 8, j & 0xFF) != w) return 0;
        return j;
    }

private:
    static uint16_t SjisToJis(uint16_t s)
    {
        unsigned s1 = s >> 8, s2 = s & 0xFF;
        // Lead bytes E0..EF continue right after 9F, so subtracting 0x40 makes the lead range
        // contiguous from 81 to AF.
        if (s1 >= 0xE0) s1 -= 0x40;
        if (s1 < 0x81 || s1 > 0xAF) return 0;
        unsigned j1 = (s1 - 0x81) * 2 + 0x21, j2;
        // Trail bytes from 9F belong to the even row; 0x889F goes back to 0x30 0x21 and 0x8140 to
        // 0x21 0x21.
        if (s2 >= 0x9F) { ++j1; j2 = s2 - 0x7E; }
        else { j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F); }
        if (j2 < 0x21 || j2 > 0x7E) return 0;
        return static_cast<uint16_t>(j1 << 8 | j2);
    }
};

class TEucJpCodec : public TXMLCodec {
public:
    TEucJpCodec() { FCodePage = 51932; }
    size_t Decode(const uint8_t *b, size_t &pos, size_t end, wchar_t *out, uint32_t *offs, size_t cap) override
    {
        size_t n = 0, p = pos;
        while (n + 2 <= cap && p < end) {
            uint8_t c = b[p++];
            wchar_t w = Replacement;
            if (c < 0x80) {
                w = c;
            } else if (c == 0x8E) {  // half-width katakana
                // Half-width katakana: 8E A1..DF maps in order onto U+FF61..U+FF9F; any other
                // second byte leaves U+FFFD and is not consumed.
                if (p < end && b[p] >= 0xA1 && b[p] <= 0xDF) w = static_cast<wchar_t>(0xFF61 + b[p++] - 0xA1);
            } else if (c == 0x8F) {  // JIS X 0212: not held by the system's tables
                // Three-byte sequences are skipped whole and give one U+FFFD.
                if (p + 1 < end && b[p] >= 0xA1 && b[p + 1] >= 0xA1) p += 2;
            } else if (c >= 0xA1 && c <= 0xFE && p < end && b[p] >= 0xA1 && b[p] <= 0xFE) {
                // Both bytes have the high bit set; removing it gives the JIS row and cell.
                w = FJis.Decode(c & 0x7F, b[p++] & 0x7F);
            }
            out[n] = w;
            offs[n++] = static_cast<uint32_t>(p);
        }
        pos = p;
        return n;
    }
    size_t Encode(const wchar_t *t, size_t from, size_t to, std::string &out) override
    {
        for (size_t i = from; i < to; ++i) {
            wchar_t w = t[i];
            if (w < 0x80) { out += static_cast<char>(w); continue; }
            // The reverse of the half-width katakana decoding: FF61..FF9F becomes 8E A1..DF.
            if (w >= 0xFF61 && w <= 0xFF9F) { out += '\x8E'; out += static_cast<char>(w - 0xFF61 + 0xA1); continue; }
            uint16_t j = FJis.Encode(w);
            if (!j) return i;
            // Setting the high bit of row and cell gives the two EUC-JP bytes.
            out += static_cast<char>((j >> 8) | 0x80);
            out += static_cast<char>((j & 0xFF) | 0x80);
        }
        return to;
    }

private:
    TJisTable FJis;
};

class TIso2022JpCodec : public TXMLCodec {
public:
    TIso2022JpCodec() { FCodePage = 50220; }
    // FMode is the decoder's shift state and FOutMode the encoder's; both are members, so the
    // state carries across calls on the same codec.
    enum Mode { mAscii, mRoman, mJis, mKana };
    size_t Decode(const uint8_t *b, size_t &pos, size_t end, wchar_t *out, uint32_t *offs, size_t cap) override
    {
        size_t n = 0, p = pos;
        while (n + 2 <= cap && p < end) {
            uint8_t c = b[p++];
            // A recognised escape switches FMode and consumes three bytes; any other ESC consumes
            // only itself and gives U+FFFD.
            if (c == 0x1B) {
                // ESC ( B, ESC ( J, ESC ( I, ESC $ @, ESC $ B switch sets and produce nothing.
                if (p + 1 < end && b[p] == '(' && (b[p + 1] == 'B' || b[p + 1] == 'J' || b[p + 1] == 'I')) {
                    FMode = b[p + 1] == 'B' ? mAscii : b[p + 1] == 'J' ? mRoman : mKana;
                    p += 2;
                    continue;
                }
                if (p + 1 < end && b[p] == '$' && (b[p + 1] == '@' || b[p + 1] == 'B')) {
                    FMode = mJis;
                    p += 2;
                    continue;
                }
                out[n] = Replacement;
            } else if (c >= 0x80) {
                out[n] = Replacement;
            } else if (c < 0x21 || c == 0x7F) {
                // Control characters, space and DEL pass through in every mode.
                out[n] = c;
            } else if (FMode == mJis) {
                // In JIS mode two bytes form one character; a lone last byte gives U+FFFD.
                out[n] = p < end ? FJis.Decode(c, b[p]) : Replacement;
                if (p < end) ++p;
            } else if (FMode == mKana) {
                // Kana mode maps 21..5F onto U+FF61..U+FF9F.
                out[n] = c <= 0x5F ? static_cast<wchar_t>(0xFF61 + c - 0x21) : Replacement;
            } else if (FMode == mRoman && (c == 0x5C || c == 0x7E)) {
                out[n] = c == 0x5C ? 0x00A5 : 0x203E;
            } else {
                out[n] = c;
            }
            offs[n++] = static_cast<uint32_t>(p);
        }
        pos = p;
        return n;
    }
    size_t Encode(const wchar_t *t, size_t from, size_t to, std::string &out) override
    {
        for (size_t i = from; i < to; ++i) {
            wchar_t w = t[i];
            if (w < 0x80) {
                // Switches back to ASCII only when needed, so each run of ASCII or JIS characters
                // gets a single escape.
                if (FOutMode != mAscii) { out += "\x1B(B"; FOutMode = mAscii; }
                out += static_cast<char>(w);
                continue;
            }
            uint16_t j = FJis.Encode(w);
            if (!j) return i;
            if (FOutMode != mJis) { out += "\x1B$B"; FOutMode = mJis; }
            out += static_cast<char>(j >> 8);
            out += static_cast<char>(j & 0xFF);
        }
        return to;
    }
    // Appends ESC ( B when the output ends in JIS mode, so the encoded text ends in ASCII.
    void Finish(std::string &out) override
    {
        if (FOutMode != mAscii) { out += "\x1B(B"; FOutMode = mAscii; }
    }

private:
    Mode FMode = mAscii, FOutMode = mAscii;
    TJisTable FJis;
};

// ISO-8859-1..9 from the standard's own tables, so decoding does not depend on the system's copies.
constexpr uint16_t Iso8859High[9][96] = {
#include "XMLIso8859.inc"
};

class TIso8859Codec : public TXMLCodec {
public:
    // Code pages 28591..28599 choose rows 0..8 of Iso8859High, which holds bytes A0..FF.
    explicit TIso8859Codec(unsigned cp) : FTable(Iso8859High[cp - 28591]) { FCodePage = cp; }
    size_t Decode(const uint8_t *b, size_t &pos, size_t end, wchar_t *out, uint32_t *offs, size_t cap) override
    {
        size_t n = 0, p = pos;
        while (n + 2 <= cap && p < end) {
            uint8_t c = b[p++];
            // Bytes below A0 equal their code point; higher bytes are looked up in the row.
            out[n] = c < 0xA0 ? c : static_cast<wchar_t>(FTable[c - 0xA0]);
            offs[n++] = static_cast<uint32_t>(p);
        }
        pos = p;
        return n;
    }
    size_t Encode(const wchar_t *t, size_t from, size_t to, std::string &out) override
    {
        for (size_t i = from; i < to; ++i) {
            wchar_t w = t[i];
            if (w < 0xA0) { out += static_cast<char>(w); continue; }
            int k = 0;
            while (k < 96 && (FTable[k] != w || w == 0xFFFD)) ++k;
            if (k == 96) return i;
            out += static_cast<char>(0xA0 + k);
        }
        return to;
    }

private:
    const uint16_t *FTable;
};

} // namespace

std::unique_ptr<TXMLCodec> TXMLCodec::Create(unsigned cp, bool writing)
{
    // Code page 0 means the system's ANSI code page.
    if (cp == 0) cp = GetACP();
    switch (cp) {
    case 65001: return std::make_unique<TUtf8Codec>();
    case 1200: return std::make_unique<TUtf16Codec>(false);
    case 12000: return std::make_unique<TUtf32Codec>(false);
    case 1201:
    case 12001:
        // Big-endian UTF-16 and UTF-32 can be decoded but never written.
        if (writing) throw EStreamError(L"Writing in reversed byte order is not supported");
        return cp == 1201 ? std::unique_ptr<TXMLCodec>(std::make_unique<TUtf16Codec>(true))
                          : std::unique_ptr<TXMLCodec>(std::make_unique<TUtf32Codec>(true));
    case 51932: return std::make_unique<TEucJpCodec>();
    case 50220: return std::make_unique<TIso2022JpCodec>();
    default:
        if (cp >= 28591 && cp <= 28599) return std::make_unique<TIso8859Codec>(cp);
        break;
    }
    CPINFO info{};
    // Any other code page must be known to the system and use at most two bytes per character,
    // which is all TSystemCodec handles.
    if (cp == 1200 || cp == 65000 || !GetCPInfo(cp, &info) || info.MaxCharSize > 2)
        throw EXMLException(0, 68);
    return std::make_unique<TSystemCodec>(cp, info);
}

String XMLDecodeBytes(const std::string &Bytes, unsigned CodePage)
{
    auto codec = TXMLCodec::Create(CodePage, false);
    String out;
    std::vector<wchar_t> buf(4096);
    std::vector<uint32_t> offs(4096);
    size_t pos = 0;
    const auto *b = reinterpret_cast<const uint8_t *>(Bytes.data());
    // Each Decode call consumes at least one byte while room for two units remains, so the loop
    // always ends; the bytes are decoded in blocks of at most 4096 units.
    while (pos < Bytes.size()) {
        size_t n = codec->Decode(b, pos, Bytes.size(), buf.data(), offs.data(), buf.size());
        out.append(buf.data(), n);
    }
    return out;
}

} // namespace fsxml
