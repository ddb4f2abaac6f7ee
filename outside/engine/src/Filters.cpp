/*
 * Decodes PDF stream filters. ApplyFilter picks a decoder by full or abbreviated filter name and
 * runs it on the raw bytes; for Flate and LZW it then undoes the predictor described in the
 * parameter dictionary. The decoders stop near kMaxDecoded and report faults through a damaged
 * flag instead of failing outright, so a stream cut short still yields the bytes decoded before
 * the fault. zlib's own allocations go to the engine heap through ZAlloc and ZFree.
 */
#include "Filters.h"
#include "EngineHeap.h"
#include <zlib.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pdf {

namespace {
// zlib's opaque pointer is ignored; engine_heap::Alloc checks items times size against overflow
// and returns zeroed memory or nullptr.
voidpf ZAlloc(voidpf, uInt items, uInt size) { return engine_heap::Alloc(items, size); }
void ZFree(voidpf, voidpf block) { engine_heap::Free(block); }

// The allocators must be set before inflateInit or inflateInit2 reads them, so the raw-deflate
// retry builds a fresh stream here too.
z_stream NewStream()
{
    z_stream zs{};
    zs.zalloc = ZAlloc;
    zs.zfree = ZFree;
    return zs;
}
}  // namespace

void FlateDecode(std::string_view in, std::string &out, bool *damaged)
{
    // Clearing first means a failed inflateInit leaves empty output, with the damaged flag
    // untouched.
    out.clear();
    z_stream zs = NewStream();
    if (inflateInit(&zs) != Z_OK) return;
    zs.next_in = (Bytef *)in.data();
    zs.avail_in = uInt(in.size());
    // Inflate straight into `out` (a buffer reused from stream to stream), growing it in steps
    // from twice the input, not by clearing a guess of four times the input at once.
    size_t have = 0;
    // For example, a 10,000-byte input starts at 20,000 bytes, a 1,000-byte input at 4,096, and
    // anything over 16 MiB at 32 MiB.
    out.resize(std::max<size_t>(std::min<size_t>(in.size() * 2, size_t(32) << 20), 4096));
    bool bad = false, retried = false;
    for (;;) {
        if (have == out.size()) {
            if (out.size() >= kMaxDecoded) { bad = true; break; }
            // Grows by half the current size, at least 64 KiB, but never past kMaxDecoded + 1, so
            // that running over the limit by even one byte is caught below.
            out.resize(std::min(out.size() + std::max<size_t>(out.size() / 2, 64 << 10), kMaxDecoded + 1));
        }
        zs.next_out = (Bytef *)&out[have];
        // avail_out is a uInt, so one inflate call gets at most 1 GiB of room and the loop
        // supplies more.
        zs.avail_out = uInt(std::min<size_t>(out.size() - have, 1u << 30));
        uInt before = zs.avail_out;
        int rc = inflate(&zs, Z_NO_FLUSH);
        have += before - zs.avail_out;
        if (have > kMaxDecoded) { bad = true; break; }
        if (rc == Z_STREAM_END) break;
        // No progress is possible once the input is used up, so the data ended before its end
        // marker.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) { bad = true; break; }  // truncated
        if (rc != Z_OK) {
            // Raw deflate data without zlib header happens; retry once.
            if (rc == Z_DATA_ERROR && have == 0 && zs.total_in <= 2 && !retried) {
                retried = true;
                inflateEnd(&zs);
                zs = NewStream();
                if (inflateInit2(&zs, -15) != Z_OK) { out.clear(); return; }
                zs.next_in = (Bytef *)in.data();
                zs.avail_in = uInt(in.size());
                continue;
            }
            bad = true;
            break;
        }
    }
    inflateEnd(&zs);
    // Trims the spare capacity, keeping at most one byte beyond the limit.
    out.resize(std::min(have, kMaxDecoded + 1));
    if (damaged) *damaged = bad;
}

// Codes are read most significant bit first, starting 9 bits wide and growing to 12; code 256
// resets the table and width, 257 ends the data.
std::string LzwDecode(std::string_view in, bool earlyChange, bool *damaged)
{
    std::string out;
    std::vector<std::string> table;
    auto reset = [&] {
        table.clear();
        for (int i = 0; i < 256; ++i) table.emplace_back(1, char(i));
        table.emplace_back();  // 256 clear
        table.emplace_back();  // 257 end
    };
    reset();
    int bits = 9;
    uint32_t buffer = 0;
    int have = 0;
    size_t pos = 0;
    int prev = -1;
    for (;;) {
        while (have < bits && pos < in.size()) {
            buffer = (buffer << 8) | (unsigned char)in[pos++];
            have += 8;
        }
        if (have < bits) break;
        int code = int((buffer >> (have - bits)) & ((1u << bits) - 1));
        have -= bits;
        if (code == 256) { reset(); bits = 9; prev = -1; continue; }
        if (code == 257) break;
        std::string entry;
        if (code < int(table.size())) {
            entry = table[code];
            if (prev >= 0 && table.size() < 4096) table.push_back(table[prev] + entry[0]);
        } else if (code == int(table.size()) && prev >= 0) {
            entry = table[prev] + table[prev][0];
            if (table.size() < 4096) table.push_back(entry);
        } else {
            if (damaged) *damaged = true;
            break;
        }
        out += entry;
        if (out.size() > kMaxDecoded) { if (damaged) *damaged = true; break; }
        prev = code;
        // With earlyChange the width grows one code sooner: 9 bits become 10 once the table holds
        // 511 entries, instead of 512.
        size_t next = table.size() + (earlyChange ? 1 : 0);
        if (next > 511 && bits == 9) bits = 10;
        if (next > 1023 && bits == 10) bits = 11;
        if (next > 2047 && bits == 11) bits = 12;
    }
    return out;
}

// Skips every non-hex character, whitespace included, and stops at '>'. An odd final digit counts
// as followed by 0, so "ABC>" gives the bytes 0xAB and 0xC0.
std::string AsciiHexDecode(std::string_view in)
{
    std::string out;
    int hi = -1;
    for (unsigned char c : in) {
        if (c == '>') break;
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (hi < 0) hi = v;
        else { out += char(hi * 16 + v); hi = -1; }
    }
    if (hi >= 0) out += char(hi * 16);
    return out;
}

// Each five base-85 digits become four bytes, high byte first; 'z' stands for four zero bytes only
// between groups.
std::string Ascii85Decode(std::string_view in, bool *damaged)
{
    std::string out;
    uint32_t tuple = 0;
    int n = 0;
    size_t i = 0;
    if (in.size() >= 2 && in[0] == '<' && in[1] == '~') i = 2;
    for (; i < in.size(); ++i) {
        unsigned char c = in[i];
        if (c == '~') break;
        if (Lexer::IsSpace(c)) continue;
        if (c == 'z' && n == 0) { out.append(4, '\0'); continue; }
        if (c < '!' || c > 'u') { if (damaged) *damaged = true; break; }
        tuple = tuple * 85 + (c - '!');
        if (++n == 5) {
            for (int k = 3; k >= 0; --k) out += char((tuple >> (8 * k)) & 0xFF);
            tuple = 0;
            n = 0;
        }
    }
    // A partial group of n digits is padded with 'u' digits (value 84) and yields n - 1 bytes, so
    // three digits give two bytes and a lone digit gives none.
    if (n > 1) {
        for (int k = n; k < 5; ++k) tuple = tuple * 85 + 84;
        for (int k = 0; k < n - 1; ++k) out += char((tuple >> (8 * (3 - k))) & 0xFF);
    }
    return out;
}

// A length byte L below 128 copies the next L + 1 bytes, one above 128 repeats the next byte 257 -
// L times, and 128 ends the data; for example 0xFE followed by 'x' gives "xxx".
std::string RunLengthDecode(std::string_view in)
{
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        int len = (unsigned char)in[i++];
        if (len == 128) break;
        if (len < 128) {
            size_t take = std::min<size_t>(len + 1, in.size() - i);
            out.append(in.substr(i, take));
            i += take;
        } else if (i < in.size()) {
            out.append(257 - len, in[i++]);
        }
        if (out.size() > kMaxDecoded) break;
    }
    return out;
}

// Predictor 2 adds neighbouring bytes in place, and only for 8-bit components; any other value
// above 1 takes the PNG path, where each row starts with a filter tag byte. Returns false for
// out-of-range parameters.
bool ApplyPredictor(const Object &parms, std::string &data)
{
    int64_t pred = parms.Get("Predictor").Int(1);
    if (pred <= 1) return true;
    int64_t colors = parms.Get("Colors").Int(1), bpc = parms.Get("BitsPerComponent").Int(8), columns = parms.Get("Columns").Int(1);
    if (colors < 1 || colors > 32 || bpc < 1 || bpc > 16 || columns < 1 || columns > (1 << 24)) return false;
    // For example, Colors 3, BitsPerComponent 8 and Columns 100 give 3 bytes per pixel and rows of
    // 300 bytes.
    size_t bpp = size_t((colors * bpc + 7) / 8);
    size_t rowLen = size_t((colors * bpc * columns + 7) / 8);
    if (data.empty()) return true;
    // The row length comes from the dictionary alone: a PNG row (its tag byte and its bytes) longer
    // than the whole stream is a damaged dictionary, not a reason to allocate gigabytes.
    if (pred != 2 && rowLen >= data.size()) return false;
    if (pred == 2) {
        if (bpc != 8) return true;
        // Each byte adds the one a pixel to its left; a trailing partial row is left as it is.
        for (size_t r = 0; r + rowLen <= data.size(); r += rowLen)
            for (size_t i = bpp; i < rowLen; ++i) data[r + i] = char(data[r + i] + data[r + i - bpp]);
        return true;
    }
    std::string out;
    out.reserve(data.size());
    std::vector<unsigned char> prev(rowLen, 0), cur(rowLen);
    size_t pos = 0;
    while (pos < data.size()) {
        int type = (unsigned char)data[pos++];
        size_t take = std::min(rowLen, data.size() - pos);
        // A short final row is zero-padded for the arithmetic, but only its real bytes are
        // appended.
        std::memset(cur.data(), 0, rowLen);
        std::memcpy(cur.data(), data.data() + pos, take);
        pos += take;
        for (size_t i = 0; i < rowLen; ++i) {
            // a is the byte to the left, b the one above, c the one above-left, each zero outside
            // the image; an unknown tag leaves the row unchanged.
            unsigned a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
            switch (type) {
            case 1: cur[i] = (unsigned char)(cur[i] + a); break;
            case 2: cur[i] = (unsigned char)(cur[i] + b); break;
            case 3: cur[i] = (unsigned char)(cur[i] + (a + b) / 2); break;
            case 4: {
                int p = int(a) + int(b) - int(c);
                int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
                // Paeth: of a, b and c, takes the one closest to a + b - c, with ties going to a,
                // then b.
                unsigned pr = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                cur[i] = (unsigned char)(cur[i] + pr);
                break;
            }
            default: break;
            }
        }
        out.append((const char *)cur.data(), take);
        prev = cur;
    }
    data.swap(out);
    return true;
}

// Unknown names return Unsupported and leave out untouched. A predictor failure, or damage that
// left no output, returns Damaged.
FilterResult ApplyFilter(const std::string &name, const Object &parms, std::string_view in, std::string &out)
{
    bool damaged = false;
    if (name == "FlateDecode" || name == "Fl") {
        FlateDecode(in, out, &damaged);
        if (!ApplyPredictor(parms, out)) return FilterResult::Damaged;
    } else if (name == "LZWDecode" || name == "LZW") {
        // EarlyChange defaults to 1 when the dictionary omits it.
        out = LzwDecode(in, parms.Get("EarlyChange").Int(1) != 0, &damaged);
        if (!ApplyPredictor(parms, out)) return FilterResult::Damaged;
    } else if (name == "ASCIIHexDecode" || name == "AHx") {
        out = AsciiHexDecode(in);
    } else if (name == "ASCII85Decode" || name == "A85") {
        out = Ascii85Decode(in, &damaged);
    } else if (name == "RunLengthDecode" || name == "RL") {
        out = RunLengthDecode(in);
    } else if (name == "Crypt") {
        out.assign(in);  // the document's own crypt filter already applied
    } else {
        return FilterResult::Unsupported;
    }
    // A stream that stopped early still gives what it holds.
    return damaged && out.empty() ? FilterResult::Damaged : FilterResult::Ok;
}

}  // namespace pdf
