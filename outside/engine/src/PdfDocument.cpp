/*
 * Loads a PDF's bytes (mapped on Windows, read whole elsewhere) and finds its cross-reference data
 * by following startxref and the XRefStm/Prev chains. When that fails, Repair scans for "n g obj"
 * headers, object streams and trailers. Fetch turns object numbers into parsed objects through
 * direct offsets or object streams, caching results and stopping cycles with resolving_.
 * DecodeStream decrypts a stream and runs its filter chain. The standard security handler derives
 * a file key from a user or owner password, tried empty at load and later through Authenticate.
 * LoadPages walks the page tree, passing inherited attributes down.
 */
#include "PdfDocument.h"
#ifdef _WIN32
#include <windows.h>
#else
#include <fstream>
#include <sstream>
#endif
#include <algorithm>
#include <cstring>
#include "Crypto.h"
#include "Filters.h"

namespace pdf {

namespace {
// The fixed 32-byte pad of the pre-AES password scheme. Short passwords are extended with it,
// revision 2 and 3/4 checks encrypt or hash it, and TryOwner searches for it to strip padding.
const unsigned char kPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                                0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Unicode for PDFDocEncoding codes 0x80..0xA0, indexed by code minus 0x80. Only the first 33
// entries are given, and only those are read.
const uint16_t kPdfDocHigh[41] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
                                  0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
                                  0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};
// Unicode for PDFDocEncoding codes 0x18..0x1F, indexed by code minus 0x18.
const uint16_t kPdfDocLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};

// Keeps at most 32 bytes and fills the rest from the pad. For example, "abc" gives its 3 bytes
// plus the first 29 pad bytes.
std::string Padded(const std::string &pw)
{
    std::string p = pw.substr(0, 32);
    p.append((const char *)kPad, 32 - p.size());
    return p;
}

// Little-endian bytes of a 32-bit value. For example, -4 (0xFFFFFFFC) gives FC FF FF FF.
std::string Le32(int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
    return s;
}

// Returns the last position at or before `from` where needle starts, looking at most `limit`
// positions back. `from` is first clamped so that the needle fits. Returns npos when hay is
// shorter than needle.
size_t FindBack(std::string_view hay, std::string_view needle, size_t from, size_t limit)
{
    if (hay.size() < needle.size()) return std::string_view::npos;
    size_t start = std::min(from, hay.size() - needle.size());
    size_t stop = start > limit ? start - limit : 0;
    for (size_t i = start + 1; i-- > stop;)
        if (std::memcmp(hay.data() + i, needle.data(), needle.size()) == 0) return i;
    return std::string_view::npos;
}
}  // namespace

uint32_t PdfDocToUnicode(unsigned char c)
{
    // 0xAD has no character in this encoding and maps to U+FFFD. Codes outside the two tables keep
    // their own value.
    if (c >= 0x18 && c <= 0x1F) return kPdfDocLow[c - 0x18];
    if (c >= 0x80 && c <= 0xA0) return kPdfDocHigh[c - 0x80];
    if (c == 0xAD) return 0xFFFD;
    return c;
}

// Decodes a PDF text string in one of three forms: UTF-16BE after an FE FF mark (a trailing odd
// byte is dropped), UTF-8 after an EF BB BF mark, or PDFDocEncoding. The result is UTF-16 in a
// wstring.
std::wstring TextString(std::string_view s)
{
    std::wstring out;
    if (s.size() >= 2 && (unsigned char)s[0] == 0xFE && (unsigned char)s[1] == 0xFF) {
        for (size_t i = 2; i + 1 < s.size(); i += 2) out += wchar_t(((unsigned char)s[i] << 8) | (unsigned char)s[i + 1]);
    } else if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        for (size_t i = 3; i < s.size();) {
            unsigned char c = (unsigned char)s[i];
            // The lead byte sets the sequence length. For C3 A9: len 2, u = 0xC3 & 0x1F = 0x03,
            // then (0x03<<6)|0x29 = 0xE9. A truncated sequence at the end uses only the bytes
            // present, and values above 0x10FFFF are dropped.
            int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            uint32_t u = len == 1 ? c : c & (0x7F >> len);
            for (int k = 1; k < len && i + size_t(k) < s.size(); ++k) u = (u << 6) | ((unsigned char)s[i + size_t(k)] & 0x3F);
            i += size_t(len);
            if (u >= 0x10000 && u <= 0x10FFFF) {
                out += wchar_t(0xD800 + ((u - 0x10000) >> 10));
                out += wchar_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            } else if (u < 0x10000) {
                out += wchar_t(u);
            }
        }
    } else {
        for (unsigned char c : s) out += wchar_t(PdfDocToUnicode(c));
    }
    return out;
}

// Maps UTF-16 text to PDFDocEncoding for password checks. Code units that mean the same in both
// encodings pass through, the rest are looked up in the two tables, and anything else becomes '?'.
std::string ToPdfDocEncoding(const std::wstring &s)
{
    std::string out;
    for (wchar_t w : s) {
        uint32_t u = uint16_t(w);
        if (u < 0x80 || (u > 0xA0 && u <= 0xFF && u != 0xAD)) { out += char(u); continue; }
        char c = '?';
        for (int i = 0; i < 8; ++i)
            if (kPdfDocLow[i] == u) c = char(0x18 + i);
        for (int i = 0; i < 33; ++i)
            if (kPdfDocHigh[i] == u) c = char(0x80 + i);
        out += c;
    }
    return out;
}

// Joins valid surrogate pairs into one code point before encoding. An unpaired surrogate is
// encoded as a three-byte sequence as it stands. For example, U+00E9 gives C3 A9.
std::string ToUtf8(const std::wstring &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t u = uint16_t(s[i]);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < s.size() && uint16_t(s[i + 1]) >= 0xDC00 && uint16_t(s[i + 1]) < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (uint16_t(s[i + 1]) - 0xDC00);
            ++i;
        }
        if (u < 0x80) out += char(u);
        else if (u < 0x800) { out += char(0xC0 | (u >> 6)); out += char(0x80 | (u & 0x3F)); }
        else if (u < 0x10000) { out += char(0xE0 | (u >> 12)); out += char(0x80 | ((u >> 6) & 0x3F)); out += char(0x80 | (u & 0x3F)); }
        else { out += char(0xF0 | (u >> 18)); out += char(0x80 | ((u >> 12) & 0x3F)); out += char(0x80 | ((u >> 6) & 0x3F)); out += char(0x80 | (u & 0x3F)); }
    }
    return out;
}

// ---------------------------------------------------------------- loading

#ifndef _WIN32
Status Document::Load(const std::wstring &path)
{
    // Reads the whole file into memory. LoadBytes then takes ownership so that data_ can point
    // into it.
    std::ifstream f(std::string(path.begin(), path.end()), std::ios::binary);
    if (!f) return Status::NotFound;
    std::stringstream ss;
    ss << f.rdbuf();
    return LoadBytes(ss.str());
}
#else
// The file is mapped, not read: its pages come and go with use, so memory follows the pages
// being converted rather than the size of the document.
Status Document::Load(const std::wstring &path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // The share flags let other processes keep writing, renaming or deleting the file while it is
    // open.
    if (h == INVALID_HANDLE_VALUE) return Status::NotFound;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size) || uint64_t(size.QuadPart) > kMaxFileSize) {
        CloseHandle(h);
        // A failed size query leaves the size at 0 and reports NotFound. A file over kMaxFileSize
        // reports Unsupported.
        return size.QuadPart > 0 ? Status::Unsupported : Status::NotFound;
    }
    if (size.QuadPart == 0) {
        CloseHandle(h);
        // An empty file cannot be mapped, so it goes through LoadBytes and fails there for lack of
        // a header.
        return LoadBytes(std::string());
    }
    HANDLE m = CreateFileMappingW(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
    // Closing the file and mapping handles is fine once the view exists, because the view keeps
    // the mapping alive until UnmapViewOfFile.
    CloseHandle(h);
    const void *base = m ? MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (m) CloseHandle(m);
    if (!base) return Status::Unsupported;
    // Releases any earlier view before data_ starts pointing into the new one.
    Unmap();
    mapped_ = base;
    return Parse(std::string_view(static_cast<const char *>(base), size_t(size.QuadPart)));
}
#endif

Document::~Document()
{
    Unmap();
}

void Document::Unmap()
{
#ifdef _WIN32
    if (mapped_) UnmapViewOfFile(mapped_);
#endif
    mapped_ = nullptr;
}

Status Document::LoadBytes(std::string bytes)
{
    Unmap();
    // data_ views owned_, so owned_ must not change while the document is in use.
    owned_ = std::move(bytes);
    return Parse(owned_);
}

// Points data_ at the bytes, reads the cross references from the last startxref, and verifies
// Root. When either step fails, it rebuilds through Repair. An encrypted file is then set up and
// the empty user password is tried.
Status Document::Parse(std::string_view bytes)
{
    data_ = bytes;
    size_t header = data_.find("%PDF-");
    // The header must start within the first 1024 bytes.
    if (header == std::string_view::npos || header > 1024) return Status::Damaged;
    bool ok = false;
    // Only the last 4 KB (plus the keyword) is searched for startxref.
    size_t sx = FindBack(data_, "startxref", data_.size(), 4096);
    if (sx != std::string_view::npos) {
        Lexer lex(data_, sx + 9);
        Token t = lex.Next();
        if (t.kind == Tok::Int && t.integer > 0 && size_t(t.integer) < data_.size()) {
            std::set<size_t> seen;
            ok = ReadXref(size_t(t.integer), 0, seen);
        }
    }
    if (ok) {
        Object root = Resolve(trailer_.Get("Root"));
        if (!root.IsDict()) ok = false;
    }
    if (!ok) {
        // Objects parsed through a bad table may be wrong, so they are dropped before the rebuild.
        cache_.clear();
        if (!Repair()) return Status::Damaged;
    }
    const Object &enc = trailer_.Get("Encrypt");
    if (!enc.IsNull()) {
        // The encryption dictionary's own strings must never be decrypted, so its number is
        // recorded for ParseIndirect and DecodeStream.
        if (enc.type == Type::Ref) encryptObjNum_ = enc.num;
        decrypting_ = false;
        if (!SetupSecurity()) return Status::Unsupported;
        encrypted_ = true;
        // Objects cached so far were parsed without decryption.
        cache_.clear();
        // Success on the empty password is remembered so that Authenticate does not repeat the
        // costly check.
        emptyUserFailed_ = !TryUser("");
        if (emptyUserFailed_) return Status::NeedPassword;
    }
    return Status::Ok;
}

// Keys already present are never replaced. Because reading starts at the newest section and
// follows Prev backwards, the newest trailer wins. Keys that belong only to xref streams or
// trailer chaining are skipped, so a stream dictionary can serve as a trailer.
void Document::MergeTrailer(const Object &dict)
{
    if (!dict.IsDict()) return;
    if (trailer_.IsNull()) {
        trailer_.type = Type::Dict;
        trailer_.dict = std::make_shared<Dict>();
    }
    for (auto &kv : *dict.dict) {
        if (kv.first == "Prev" || kv.first == "XRefStm" || kv.first == "Filter" || kv.first == "DecodeParms" || kv.first == "W" ||
            kv.first == "Index" || kv.first == "Length" || kv.first == "Type")
            continue;
        if (trailer_.Get(kv.first).IsNull()) trailer_.dict->push_back(kv);
    }
}

bool Document::ReadXref(size_t offset, int depth, std::set<size_t> &seen)
{
    // A bad offset, too deep a chain or an offset already visited ends the chain. This counts as
    // success for any link after the first, and as failure for the first one.
    if (depth > 64 || offset >= data_.size() || !seen.insert(offset).second) return depth > 0;
    Lexer lex(data_, offset);
    Token t = lex.Next();
    if (t.kind == Tok::Keyword && t.text == "xref") return ReadXrefTable(lex.Pos(), depth, seen);
    return ReadXrefStream(offset, depth, seen);
}

// Reads subsections of "first count" followed by count entries of "offset gen n|f" until the
// trailer keyword. It then merges the trailer and follows XRefStm and Prev.
bool Document::ReadXrefTable(size_t pos, int depth, std::set<size_t> &seen)
{
    Lexer lex(data_, pos);
    for (;;) {
        Token a = lex.Next();
        if (a.kind == Tok::Keyword && a.text == "trailer") break;
        if (a.kind != Tok::Int) return false;
        Token b = lex.Next();
        if (b.kind != Tok::Int || a.integer < 0 || b.integer < 0) return false;
        // Each entry needs at least 17 bytes. With 1700 bytes left, a count above 101 is rejected.
        if (uint64_t(b.integer) > (data_.size() - lex.Pos()) / 17 + 1) return false;
        for (int64_t i = 0; i < b.integer; ++i) {
            Token off = lex.Next(), gen = lex.Next(), kind = lex.Next();
            if (off.kind != Tok::Int || gen.kind != Tok::Int || kind.kind != Tok::Keyword) return false;
            uint64_t num = uint64_t(a.integer + i);
            if (num > 0x7FFFFFFF) return false;
            // Newer sections are read first, so an object number already known keeps its newer
            // entry.
            if (xref_.count(uint32_t(num))) continue;
            XrefEntry e;
            if (kind.text == "n" && off.integer > 0) {
                e.type = 1;
                e.offset = uint64_t(off.integer);
            }
            // A free or zero-offset entry is stored as type 0. It still blocks older sections from
            // supplying that number.
            xref_.Set(uint32_t(num), e);
        }
    }
    Object trailer;
    if (!ParseObject(lex, trailer, true) || trailer.type != Type::Dict) return false;
    MergeTrailer(trailer);
    const Object &stm = trailer.Get("XRefStm");
    // Hybrid files: the cross-reference stream fills numbers the table did not. Its failure is
    // ignored, but a failing Prev fails the whole read.
    if (stm.type == Type::Int && stm.integer > 0) ReadXref(size_t(stm.integer), depth + 1, seen);
    const Object &prev = trailer.Get("Prev");
    if (prev.type == Type::Int && prev.integer > 0 && size_t(prev.integer) < data_.size())
        if (!ReadXref(size_t(prev.integer), depth + 1, seen)) return false;
    return true;
}

bool Document::ReadXrefStream(size_t offset, int depth, std::set<size_t> &seen)
{
    Object stm;
    // Parsed without string decryption, and DecodeStream also skips decryption for XRef streams.
    if (!ParseIndirect(offset, 0, stm, false) || stm.type != Type::Stream || !stm.Get("Type").IsName("XRef")) return false;
    std::string body;
    if (!DecodeStream(stm, body)) return false;
    const Object &w = stm.Get("W");
    if (w.Size() != 3) return false;
    int wid[3];
    for (int i = 0; i < 3; ++i) {
        wid[i] = int(w.At(i).Int(-1));
        if (wid[i] < 0 || wid[i] > 8) return false;
    }
    // Fields are big-endian, each 0..8 bytes wide. With W [1 2 1], the record 01 00 1A 00 means
    // type 1 at offset 0x1A.
    size_t rec = size_t(wid[0] + wid[1] + wid[2]);
    if (rec == 0) return false;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    const Object &index = stm.Get("Index");
    if (index.type == Type::Array) {
        for (size_t i = 0; i + 1 < index.Size(); i += 2) ranges.emplace_back(index.At(i).Int(), index.At(i + 1).Int());
    } else {
        // Without Index, the stream covers objects 0 through Size-1.
        ranges.emplace_back(0, stm.Get("Size").Int());
    }
    size_t pos = 0;
    for (auto &r : ranges) {
        if (r.first < 0 || r.second < 0) return false;
        for (int64_t i = 0; i < r.second && pos + rec <= body.size(); ++i) {
            uint64_t f[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                for (int j = 0; j < wid[k]; ++j) f[k] = (f[k] << 8) | (unsigned char)body[pos++];
            }
            // A zero-width type field means every entry is type 1.
            if (wid[0] == 0) f[0] = 1;
            uint64_t num = uint64_t(r.first + i);
            if (num > 0x7FFFFFFF) break;
            if (xref_.count(uint32_t(num))) continue;
            XrefEntry e;
            if (f[0] == 1 && f[1] > 0) { e.type = 1; e.offset = f[1]; }
            else if (f[0] == 2 && f[1] <= 0x7FFFFFFF) { e.type = 2; e.offset = f[1]; e.index = uint32_t(f[2]); }
            xref_.Set(uint32_t(num), e);
        }
    }
    MergeTrailer(stm);
    const Object &prev = stm.Get("Prev");
    if (prev.type == Type::Int && prev.integer > 0 && size_t(prev.integer) < data_.size())
        if (!ReadXref(size_t(prev.integer), depth + 1, seen)) return false;
    return true;
}

// Rebuilds the cross references by scanning the file for "n g obj" and trailers.
bool Document::Repair()
{
    repaired_ = true;
    xref_.clear();
    cache_.clear();
    trailer_ = Object();
    std::vector<Object> trailers;
    size_t pos = 0;
    // Accepts "obj" only as a whole keyword. It then walks back over spaces, a 1–5 digit
    // generation, spaces, and a 1–10 digit number that starts the file or follows whitespace or a
    // delimiter. For "12 0 obj", object 12 gets the offset of the "1". "endobj" fails because no
    // digits precede it.
    while ((pos = data_.find("obj", pos)) != std::string_view::npos) {
        size_t at = pos;
        pos += 3;
        if (pos < data_.size() && !Lexer::IsSpace(data_[pos]) && !Lexer::IsDelim(data_[pos])) continue;
        size_t i = at;
        while (i > 0 && Lexer::IsSpace(data_[i - 1])) --i;
        size_t genEnd = i;
        while (i > 0 && isdigit((unsigned char)data_[i - 1])) --i;
        if (i == genEnd || genEnd - i > 5) continue;
        size_t genStart = i;
        while (i > 0 && Lexer::IsSpace(data_[i - 1])) --i;
        if (i == genStart) continue;
        size_t numEnd = i;
        while (i > 0 && isdigit((unsigned char)data_[i - 1])) --i;
        if (i == numEnd || numEnd - i > 10) continue;
        if (i > 0 && !Lexer::IsSpace(data_[i - 1]) && !Lexer::IsDelim(data_[i - 1])) continue;
        uint64_t num = std::strtoull(std::string(data_.substr(i, numEnd - i)).c_str(), nullptr, 10);
        if (num == 0 || num > 0x7FFFFFFF) continue;
        XrefEntry e;
        e.type = 1;
        e.offset = i;
        xref_.Set(uint32_t(num), e);
    }
    pos = 0;
    // Every trailer keyword followed by a dictionary is collected, in file order.
    while ((pos = data_.find("trailer", pos)) != std::string_view::npos) {
        Lexer lex(data_, pos + 7);
        Object t;
        if (ParseObject(lex, t, true) && t.type == Type::Dict) trailers.push_back(t);
        pos += 7;
    }
    // Objects inside object streams, and xref-stream dictionaries as trailers.
    std::vector<std::pair<uint32_t, XrefEntry>> top;
    // A copy is taken because the loop adds entries to xref_.
    xref_.ForEach([&](uint32_t num, const XrefEntry &e) { top.emplace_back(num, e); });
    for (auto &[num, e] : top) {
        Object o;
        if (!ParseIndirect(size_t(e.offset), num, o, false) || o.type != Type::Stream) continue;
        if (o.Get("Type").IsName("XRef")) trailers.push_back(o);
        // Objects found in object streams become type 2 entries, unless the number already has a
        // direct offset.
        if (o.Get("Type").IsName("ObjStm")) {
            std::string body;
            if (!DecodeStream(o, body)) continue;
            Lexer lex(body);
            int64_t n = o.Get("N").Int();
            for (int64_t k = 0; k < n && k < 1000000; ++k) {
                Token a = lex.Next(), b = lex.Next();
                if (a.kind != Tok::Int || b.kind != Tok::Int) break;
                if (a.integer <= 0 || a.integer > 0x7FFFFFFF) continue;
                uint32_t inner = uint32_t(a.integer);
                if (xref_.count(inner)) continue;
                XrefEntry ie;
                ie.type = 2;
                ie.offset = num;
                ie.index = uint32_t(k);
                xref_.Set(inner, ie);
            }
        }
    }
    // Trailers are tried in reverse file order, so the last one whose Root resolves to a
    // dictionary is merged.
    for (auto it = trailers.rbegin(); it != trailers.rend(); ++it) {
        Object d = *it;
        // A cross-reference stream's dictionary is retyped so that it passes MergeTrailer's
        // dictionary check.
        if (d.type == Type::Stream) d.type = Type::Dict;
        if (!d.Get("Root").IsNull() && Resolve(d.Get("Root")).IsDict()) {
            MergeTrailer(d);
            break;
        }
    }
    // With no usable trailer, the first object of Type Catalog becomes Root. Encrypt and ID are
    // copied from trailers in file order, up to and including the first one with Encrypt.
    if (trailer_.Get("Root").IsNull()) {
        std::vector<uint32_t> nums;
        xref_.ForEach([&](uint32_t num, const XrefEntry &) { nums.push_back(num); });
        for (uint32_t num : nums) {
            Object o = Fetch(num);
            if (o.type == Type::Dict && o.Get("Type").IsName("Catalog")) {
                trailer_ = Object();
                trailer_.type = Type::Dict;
                trailer_.dict = std::make_shared<Dict>();
                trailer_.dict->emplace_back("Root", Object::MakeRef(num, 0));
                for (auto &t : trailers) {
                    if (!t.Get("Encrypt").IsNull()) trailer_.dict->emplace_back("Encrypt", t.Get("Encrypt"));
                    if (!t.Get("ID").IsNull()) trailer_.dict->emplace_back("ID", t.Get("ID"));
                    if (!t.Get("Encrypt").IsNull()) break;
                }
                break;
            }
        }
    }
    return Resolve(trailer_.Get("Root")).IsDict();
}

// Parses "n g obj" and its value at offset. A nonzero expectNum must match n; zero accepts any
// number. A dictionary followed by "stream" becomes a stream whose body bounds come from Length,
// or from a search for endstream when Length is wrong.
bool Document::ParseIndirect(size_t offset, uint32_t expectNum, Object &out, bool decrypt)
{
    if (offset >= data_.size()) return false;
    Lexer lex(data_, offset);
    Token n = lex.Next(), g = lex.Next(), k = lex.Next();
    if (n.kind != Tok::Int || g.kind != Tok::Int || k.kind != Tok::Keyword || k.text != "obj") return false;
    if (expectNum && n.integer != int64_t(expectNum)) return false;
    uint32_t num = uint32_t(n.integer), gen = uint32_t(g.integer & 0xFFFF);
    if (!ParseObject(lex, out, true)) {
        // "n g obj endobj" and similar: an empty object is null.
        out = Object();
        return true;
    }
    if (out.type == Type::Dict) {
        size_t save = lex.Pos();
        Token s = lex.Next();
        if (s.kind == Tok::Keyword && s.text == "stream") {
            size_t p = lex.Pos();
            // The body starts after an optional CR and an optional LF following the keyword.
            if (p < data_.size() && data_[p] == '\r') ++p;
            if (p < data_.size() && data_[p] == '\n') ++p;
            int64_t len = -1;
            const Object &lo = out.Get("Length");
            if (lo.type == Type::Int) len = lo.integer;
            else if (lo.type == Type::Ref && lo.num != num && !resolving_.count(lo.num)) len = Fetch(lo.num).Int(-1);
            bool good = len >= 0 && uint64_t(len) <= data_.size() - p;
            if (good) {
                size_t e = p + size_t(len);
                Lexer check(data_, e);
                Token endTok = check.Next();
                // A prefix match also accepts endstream glued to the following text, such as
                // "endstreamendobj".
                good = endTok.kind == Tok::Keyword && endTok.text.rfind("endstream", 0) == 0;
            }
            if (!good) {
                // Without a trustworthy Length, the body runs to the next endstream, or to the end
                // of the file, minus one trailing CR, LF or CRLF.
                size_t e = data_.find("endstream", p);
                if (e == std::string_view::npos) e = data_.size();
                size_t stop = e;
                if (stop > p && data_[stop - 1] == '\n') --stop;
                if (stop > p && data_[stop - 1] == '\r') --stop;
                len = int64_t(stop - p);
            }
            out.type = Type::Stream;
            out.data = data_.substr(p, size_t(len));
            out.num = num;
            out.gen = gen;
        } else {
            lex.SetPos(save);
        }
    }
    // Strings are decrypted here, while stream bodies are decrypted later in DecodeStream.
    if (decrypt && encrypted_ && num != encryptObjNum_) DecryptStrings(out, num, gen, 0);
    // The stream keeps its object and generation numbers because DecodeStream derives its
    // decryption key from them.
    if (out.type == Type::Stream) { out.num = num; out.gen = gen; }
    return true;
}

// Finds object num in object stream stmNum. The index of each stream, object numbers with offsets
// already shifted by First, is kept for good. Decoded bodies are kept for at most kKeptObjStms
// streams.
bool Document::LoadFromObjStm(uint32_t stmNum, uint32_t index, uint32_t num, Object &out)
{
    // The offsets of every object stream stay known; only a few decoded bodies are kept.
    std::shared_ptr<std::string> body;
    auto d = objStmData_.find(stmNum);
    if (d != objStmData_.end()) body = d->second;
    auto it = objStmIndex_.find(stmNum);
    if (it == objStmIndex_.end() || !body) {
        Object stm = Fetch(stmNum);
        body = std::make_shared<std::string>();
        bool decoded = stm.type == Type::Stream && DecodeStream(stm, *body);
        if (it == objStmIndex_.end()) {
            std::vector<std::pair<uint32_t, size_t>> idx;
            int64_t n = stm.Get("N").Int(), first = stm.Get("First").Int();
            if (decoded && n >= 0 && first >= 0 && size_t(first) <= body->size()) {
                Lexer lex(*body);
                for (int64_t k = 0; k < n && k < 1000000; ++k) {
                    Token a = lex.Next(), b = lex.Next();
                    if (a.kind != Tok::Int || b.kind != Tok::Int || a.integer < 0 || b.integer < 0) break;
                    idx.emplace_back(uint32_t(a.integer), size_t(first) + size_t(b.integer));
                }
            }
            it = objStmIndex_.emplace(stmNum, std::move(idx)).first;
        }
        // Evicts the first entry in the map's order to make room.
        if (objStmData_.size() >= kKeptObjStms) objStmData_.erase(objStmData_.begin());
        objStmData_[stmNum] = body;
    }
    const auto &idx = it->second;
    size_t at = std::string_view::npos;
    // Tries the slot the cross reference named, then falls back to searching the whole index for
    // the number.
    if (index < idx.size() && idx[index].first == num) at = idx[index].second;
    else
        for (auto &p : idx)
            if (p.first == num) { at = p.second; break; }
    if (at == std::string_view::npos || at >= body->size()) return false;
    Lexer lex(*body, at);
    return ParseObject(lex, out, true);
}

// Returns the object numbered num, or null when it is free, missing, unparseable or already being
// fetched. At most 256 nested fetches are allowed. Results, including nulls, are cached, so a
// failed lookup is not scanned again until the cache is cleared.
Object Document::Fetch(uint32_t num)
{
    auto c = cache_.find(num);
    if (c != cache_.end()) return c->second;
    if (resolving_.count(num) || resolving_.size() > 256) return Object();
    const XrefEntry *found = xref_.Get(num);
    if (!found || found->type == 0) return Object();
    const XrefEntry entry = *found;
    resolving_.insert(num);
    Object out;
    bool ok = false;
    if (entry.type == 1) {
        ok = ParseIndirect(size_t(entry.offset), num, out, true);
    } else if (entry.type == 2 && entry.offset != num) {
        ok = LoadFromObjStm(uint32_t(entry.offset), entry.index, num, out);
    }
    resolving_.erase(num);
    if (!ok) {
        out = Object();
        if (!repaired_) {
            // A wrong offset: look the object up by scanning, without dropping the good entries.
            size_t pos = 0;
            std::string needle = std::to_string(num) + " ";
            size_t found = std::string_view::npos;
            while ((pos = data_.find(needle, pos)) != std::string_view::npos) {
                if (pos == 0 || Lexer::IsSpace(data_[pos - 1])) {
                    Lexer lex(data_, pos);
                    Token a = lex.Next(), b = lex.Next(), k = lex.Next();
                    // The search keeps going, so the last "num g obj" in the file is used.
                    if (a.kind == Tok::Int && b.kind == Tok::Int && k.kind == Tok::Keyword && k.text == "obj") found = pos;
                }
                pos += needle.size();
            }
            if (found != std::string_view::npos) {
                resolving_.insert(num);
                if (!ParseIndirect(found, num, out, true)) out = Object();
                resolving_.erase(num);
            }
        }
    }
    // The whole cache is dropped at once when it grows past kCachedObjects.
    if (cache_.size() > kCachedObjects) cache_.clear();  // parsed again when needed
    cache_[num] = out;
    return out;
}

Object Document::Resolve(const Object &o, int depth)
{
    if (o.type != Type::Ref) return o;
    // Gives up after 16 chained references and returns null.
    if (depth > 16) return Object();
    return Resolve(Fetch(o.num), depth + 1);
}

// Decodes a stream into out: decryption first, then each filter in order. It returns false for a
// non-stream, for a filter entry that is not a name, or when any filter fails.
bool Document::DecodeStream(const Object &stream, std::string &out)
{
    if (stream.type != Type::Stream || !stream.data.data()) return false;
    std::string_view src = stream.data;
    // Nested calls (an object stream read while resolving this one's filters) get buffers of their own.
    struct Depth {
        int &d;
        explicit Depth(int &v) : d(v) { ++d; }
        ~Depth() { --d; }
    } depth(decodeDepth_);
    std::string localDecrypted, localOther;
    // Only the outermost decode uses the member buffers. Nested decodes use locals, so they cannot
    // overwrite buffers an outer decode still reads.
    std::string &decrypted = decodeDepth_ == 1 ? decryptBuf_ : localDecrypted;
    std::string &other = decodeDepth_ == 1 ? filterBuf_ : localOther;
    bool isXref = stream.Get("Type").IsName("XRef");
    // Cross-reference streams, the encryption dictionary and streams without an object number are
    // not decrypted.
    if (encrypted_ && !isXref && stream.num != encryptObjNum_ && stream.num != 0) {
        bool identity = false;
        const Object &filters = stream.Get("Filter");
        if (filters.IsName("Crypt") || (filters.type == Type::Array && filters.Size() && filters.At(0).IsName("Crypt"))) {
            Object parms = Resolve(stream.Get("DecodeParms"));
            if (parms.type == Type::Array) parms = Resolve(parms.At(0));
            // A leading Crypt filter with no Name or Identity means the body is stored in the
            // clear.
            identity = parms.Get("Name").IsNull() || parms.Get("Name").IsName("Identity");
        }
        if (!identity) {
            decrypted.assign(src);
            decrypted = DecryptData(decrypted, stream.num, stream.gen, false);
            src = decrypted;
        }
    }
    Object filter = Resolve(stream.Get("Filter"));
    Object parms = Resolve(stream.Get("DecodeParms"));
    // The abbreviated keys DP and F are used when the full keys are missing.
    if (parms.IsNull()) parms = Resolve(stream.Get("DP"));
    if (filter.IsNull()) filter = Resolve(stream.Get("F"));
    std::vector<std::pair<std::string, Object>> chain;
    if (filter.type == Type::Name) {
        chain.emplace_back(filter.str, parms.type == Type::Array ? Resolve(parms.At(0)) : parms);
    } else if (filter.type == Type::Array) {
        // At most 16 filters are applied. With an array of filters, each one takes the parameters
        // at the same index.
        for (size_t i = 0; i < filter.Size() && i < 16; ++i) {
            Object f = Resolve(filter.At(i));
            if (f.type != Type::Name) return false;
            chain.emplace_back(f.str, parms.type == Type::Array ? Resolve(parms.At(i)) : Object());
        }
    }
    if (chain.empty()) {
        out.assign(src);
        return true;
    }
    // Two buffers take turns, the last filter writing into `out` (whose capacity is reused).
    bool toOut = chain.size() % 2 == 1;
    for (auto &[name, p] : chain) {
        std::string &dst = toOut ? out : other;
        if (ApplyFilter(name, p, src, dst) != FilterResult::Ok) return false;
        src = dst;
        toOut = !toOut;
    }
    return true;
}

// ---------------------------------------------------------------- security handler

bool Document::SetupSecurity()
{
    // Reads the standard handler's dictionary into sec_ and derives the key length in bytes.
    // Revision 2 always uses 5 bytes; otherwise, out-of-range lengths fall back to 16. Returns
    // false for other handlers, revisions outside 2..6, or O/U/OE/UE strings too short for the
    // revision.
    Object enc = Resolve(trailer_.Get("Encrypt"));
    if (!enc.IsDict() || !enc.Get("Filter").IsName("Standard")) return false;
    sec_.v = int(enc.Get("V").Int(0));
    sec_.r = int(enc.Get("R").Int(0));
    sec_.lengthBytes = int(enc.Get("Length").Int(40) / 8);
    sec_.o = enc.Get("O").str;
    sec_.u = enc.Get("U").str;
    sec_.oe = enc.Get("OE").str;
    sec_.ue = enc.Get("UE").str;
    sec_.p = int32_t(enc.Get("P").Int(0));
    const Object &em = enc.Get("EncryptMetadata");
    // Metadata counts as encrypted unless EncryptMetadata is an explicit false.
    sec_.encryptMetadata = em.type != Type::Bool || em.boolean;
    Object id = Resolve(trailer_.Get("ID"));
    sec_.id0 = id.type == Type::Array ? Resolve(id.At(0)).str : std::string();
    if (sec_.r < 2 || sec_.r > 6) return false;
    if (sec_.r == 2) sec_.lengthBytes = 5;
    if (sec_.lengthBytes < 5 || sec_.lengthBytes > 16) sec_.lengthBytes = sec_.r == 2 ? 5 : 16;
    sec_.stm = sec_.str = Security::Rc4;
    if (sec_.v >= 4) {
        Object cf = Resolve(enc.Get("CF"));
        auto method = [&](const Object &name) {
            // Within this V >= 4 branch, a missing name or Identity means no encryption.
            if (name.IsNull() || name.IsName("Identity")) return name.IsNull() && sec_.v < 4 ? Security::Rc4 : Security::None;
            Object f = Resolve(cf.Get(name.str));
            Object cfm = Resolve(f.Get("CFM"));
            if (cfm.IsName("AESV2")) return Security::Aes128;
            if (cfm.IsName("AESV3")) return Security::Aes256;
            if (cfm.IsName("None")) return Security::None;
            // A crypt filter's Length above 16 is read as bits, otherwise as bytes, and then
            // clamped to 5..16. Values 128, 16 and 40 give 16, 16 and 5 bytes.
            if (f.Get("Length").Int(0) > 0) sec_.lengthBytes = int(std::min<int64_t>(16, std::max<int64_t>(5, f.Get("Length").Int() > 16 ? f.Get("Length").Int() / 8 : f.Get("Length").Int())));
            return Security::Rc4;
        };
        sec_.stm = method(Resolve(enc.Get("StmF")));
        sec_.str = method(Resolve(enc.Get("StrF")));
    }
    if (sec_.r >= 5) {
        if (sec_.o.size() < 48 || sec_.u.size() < 48 || sec_.oe.size() < 32 || sec_.ue.size() < 32) return false;
    } else if (sec_.o.size() < 32 || sec_.u.size() < 32) {
        return false;
    }
    return true;
}

// File key for revisions 2–4: MD5 over the padded password, the first 32 bytes of O, P in
// little-endian, and the first ID. Revision 4 with unencrypted metadata adds four 0xFF bytes. The
// digest is cut to the key length, and for revision 3 and up it is rehashed 50 more times, each
// time cut again.
std::string Document::ComputeKeyR4(const std::string &pw) const
{
    std::string in = Padded(pw) + sec_.o.substr(0, 32) + Le32(sec_.p) + sec_.id0;
    if (sec_.r >= 4 && !sec_.encryptMetadata) in += std::string(4, '\xFF');
    std::string key = crypto::Md5(in).substr(0, size_t(sec_.lengthBytes));
    if (sec_.r >= 3)
        for (int i = 0; i < 50; ++i) key = crypto::Md5(key).substr(0, size_t(sec_.lengthBytes));
    return key;
}

// Revision 5 uses a single SHA-256 of password, salt and udata. Revision 6 then iterates: 64
// copies of (password + k + udata) are AES-CBC encrypted with k's first 16 bytes as key and the
// next 16 as IV. The first 16 output bytes, summed mod 3, pick SHA-256, 384 or 512 for the next k.
// There are at least 64 rounds; the loop stops once the last output byte is at most round−31, or
// after about 2000 rounds.
std::string Document::HashR6(const std::string &pw, std::string_view salt, std::string_view udata) const
{
    std::string k = crypto::Sha256(pw + std::string(salt) + std::string(udata));
    if (sec_.r == 5) return k;
    for (int round = 0;; ++round) {
        std::string k1;
        std::string unit = pw + k + std::string(udata);
        k1.reserve(unit.size() * 64);
        // 64 copies make the length a multiple of 64, so the no-padding AES call always gets whole
        // blocks.
        for (int i = 0; i < 64; ++i) k1 += unit;
        std::string e = crypto::AesCbcEncryptNoPad(std::string_view(k).substr(0, 16), std::string_view(k).substr(16, 16), k1);
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i) sum += (unsigned char)e[i];
        switch (sum % 3) {
        case 0: k = crypto::Sha256(e); break;
        case 1: k = crypto::Sha384(e); break;
        default: k = crypto::Sha512(e); break;
        }
        if (round >= 63 && (unsigned char)e.back() <= unsigned(round + 1 - 32)) break;
        if (round > 2000) break;
    }
    return k.substr(0, 32);
}

bool Document::TryUser(const std::string &pwIn)
{
    if (sec_.r >= 5) {
        std::string pw = pwIn.substr(0, 127);
        std::string_view u(sec_.u);
        // For revisions 5 and 6, U holds a 32-byte hash, an 8-byte validation salt and an 8-byte
        // key salt. Passwords are cut to 127 bytes.
        if (HashR6(pw, u.substr(32, 8), {}) != u.substr(0, 32)) return false;
        std::string ik = HashR6(pw, u.substr(40, 8), {});
        // The key-salt hash decrypts UE with a zero IV into the 32-byte file key.
        fileKey_ = crypto::AesCbcDecrypt(ik, std::string_view(sec_.ue).substr(0, 32), false, std::string(16, '\0'));
        cache_.clear();
        return fileKey_.size() == 32;
    }
    std::string key = ComputeKeyR4(pwIn);
    bool match;
    if (sec_.r == 2) {
        // Revision 2: the password is right when RC4 of the pad under the derived key equals U.
        match = crypto::Rc4(key, std::string((const char *)kPad, 32)) == sec_.u.substr(0, 32);
    } else {
        // Revisions 3 and 4: MD5 of pad and ID is encrypted 20 times, with the key XORed by 0,
        // then 1..19. Only the first 16 bytes of U are compared.
        std::string h = crypto::Md5(std::string((const char *)kPad, 32) + sec_.id0);
        std::string x = crypto::Rc4(key, h);
        for (int i = 1; i <= 19; ++i) {
            std::string k2 = key;
            for (auto &c : k2) c = char(c ^ i);
            x = crypto::Rc4(k2, x);
        }
        match = x.substr(0, 16) == sec_.u.substr(0, 16);
    }
    if (match) {
        fileKey_ = key;
        authenticatedEmptyKey_ = key.empty();
        // Objects cached so far were decrypted with no key or a different one.
        cache_.clear();
    }
    return match;
}

bool Document::TryOwner(const std::string &pwIn)
{
    if (sec_.r >= 5) {
        std::string pw = pwIn.substr(0, 127);
        std::string_view o(sec_.o), u48 = std::string_view(sec_.u).substr(0, 48);
        if (HashR6(pw, o.substr(32, 8), u48) != o.substr(0, 32)) return false;
        std::string ik = HashR6(pw, o.substr(40, 8), u48);
        fileKey_ = crypto::AesCbcDecrypt(ik, std::string_view(sec_.oe).substr(0, 32), false, std::string(16, '\0'));
        cache_.clear();
        return fileKey_.size() == 32;
    }
    // Revisions 2–4 derive an RC4 key from the padded owner password: 50 extra MD5 rounds for
    // revision 3 and up, then cut to the key length.
    std::string key = crypto::Md5(Padded(pwIn));
    if (sec_.r >= 3)
        for (int i = 0; i < 50; ++i) key = crypto::Md5(key);
    key.resize(size_t(sec_.lengthBytes));
    std::string user = sec_.o.substr(0, 32);
    if (sec_.r == 2) {
        user = crypto::Rc4(key, user);
    } else {
        // Undoes the 20 encryption passes in reverse order, with the key XORed by 19 down to 0.
        for (int i = 19; i >= 0; --i) {
            std::string k2 = key;
            for (auto &c : k2) c = char(c ^ i);
            user = crypto::Rc4(k2, user);
        }
    }
    // The decrypted value is the padded user password.
    size_t len = 32;
    // Cuts at the first offset where the rest equals the start of the pad. A user password "ab"
    // gives cut 2. At cut 32 nothing is compared, so the full 32 bytes are used.
    for (size_t cut = 0; cut <= 32; ++cut)
        if (std::memcmp(user.data() + cut, kPad, 32 - cut) == 0) { len = cut; break; }
    return TryUser(user.substr(0, len));
}

// True when the file is not encrypted or some password opens it. Revisions 5 and 6 try each
// non-empty password as UTF-8. Older revisions try PDFDocEncoding and, when it differs, UTF-8.
// Each form is tried as a user password, then as an owner password.
bool Document::Authenticate(const std::vector<std::wstring> &passwords)
{
    if (!encrypted_) return true;
    // Loading tried the empty user password already (a costly hash for revisions 5 and 6).
    if (!emptyUserFailed_ && TryUser("")) return true;
    for (auto &w : passwords) {
        if (w.empty()) continue;
        std::vector<std::string> forms;
        if (sec_.r >= 5) {
            forms.push_back(ToUtf8(w));
        } else {
            forms.push_back(ToPdfDocEncoding(w));
            std::string u8 = ToUtf8(w);
            if (u8 != forms[0]) forms.push_back(u8);
        }
        for (auto &f : forms)
            if (TryUser(f) || TryOwner(f)) return true;
    }
    return false;
}

// AES-256 uses the file key directly. RC4 and AES-128 use a per-object key: MD5 of the file key,
// the three low bytes of num, the two low bytes of gen, and "sAlT" for AES, cut to the key length
// plus 5 and at most 16. A 5-byte file key gives a 10-byte object key.
std::string Document::DecryptData(const std::string &data, uint32_t num, uint32_t gen, bool isString)
{
    Security::Method m = isString ? sec_.str : sec_.stm;
    if (m == Security::None || fileKey_.empty()) return data;
    if (m == Security::Aes256) return crypto::AesCbcDecrypt(fileKey_, data, true);
    std::string k = fileKey_;
    k += char(num & 0xFF);
    k += char((num >> 8) & 0xFF);
    k += char((num >> 16) & 0xFF);
    k += char(gen & 0xFF);
    k += char((gen >> 8) & 0xFF);
    if (m == Security::Aes128) k += "sAlT";
    std::string ok = crypto::Md5(k).substr(0, std::min<size_t>(fileKey_.size() + 5, 16));
    if (m == Security::Aes128) return crypto::AesCbcDecrypt(ok, data, true);
    return crypto::Rc4(ok, data);
}

// Decrypts every string reachable from o, through arrays and dictionaries, including a stream's
// dictionary, up to kMaxDepth levels.
void Document::DecryptStrings(Object &o, uint32_t num, uint32_t gen, int depth)
{
    if (depth > kMaxDepth) return;
    switch (o.type) {
    case Type::String:
        o.str = DecryptData(o.str, num, gen, true);
        break;
    case Type::Array:
        for (auto &i : *o.array) DecryptStrings(i, num, gen, depth + 1);
        break;
    case Type::Dict:
    case Type::Stream:
        for (auto &kv : *o.dict) DecryptStrings(kv.second, num, gen, depth + 1);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- page tree

Status Document::LoadPages()
{
    // Rebuilds pages_ from the catalog's Pages tree. Returns NoPages when the tree yields no leaf.
    pages_.clear();
    Object root = Resolve(trailer_.Get("Root"));
    if (!root.IsDict()) return Status::Damaged;
    const Object &pagesRef = root.Get("Pages");
    Object pages = Resolve(pagesRef);
    if (!pages.IsDict()) return Status::Damaged;
    std::set<uint32_t> visited;
    // The default media box is 612 by 792 points, used when no node up the tree gives one.
    double box[4] = {0, 0, 612, 792};
    WalkPages(pagesRef, Object(), 0, box, 0, visited);
    return pages_.empty() ? Status::NoPages : Status::Ok;
}

// Walks the tree depth first. Resources, Rotate and MediaBox pass down to children unless a node
// sets its own. visited stops reference loops, and kMaxPages caps the count.
void Document::WalkPages(const Object &nodeRef, const Object &resources, int rotate, const double *box, int depth, std::set<uint32_t> &visited)
{
    if (depth > kMaxDepth || pages_.size() >= kMaxPages) return;
    if (nodeRef.type == Type::Ref && !visited.insert(nodeRef.num).second) return;
    Object node = Resolve(nodeRef);
    if (!node.IsDict()) return;
    Object res = node.Get("Resources").IsNull() ? resources : node.Get("Resources");
    const Object &rot = node.Get("Rotate");
    if (rot.IsNumber()) rotate = int(rot.Int());
    double b[4] = {box[0], box[1], box[2], box[3]};
    Object mb = Resolve(node.Get("MediaBox"));
    if (mb.type == Type::Array && mb.Size() == 4)
        for (int i = 0; i < 4; ++i) b[i] = Resolve(mb.At(i)).Number(b[i]);
    Object kids = Resolve(node.Get("Kids"));
    const Object &type = node.Get("Type");
    // A node is an inner node when its Type is Pages, or when it has a Kids array and is not typed
    // Page.
    if (type.IsName("Pages") || (kids.type == Type::Array && !type.IsName("Page"))) {
        for (size_t i = 0; i < kids.Size() && pages_.size() < kMaxPages; ++i) WalkPages(kids.At(i), res, rotate, b, depth + 1, visited);
        return;
    }
    PageInfo p;
    // A page reached by reference is stored by number, and a direct page dictionary is stored
    // whole.
    if (nodeRef.type == Type::Ref) p.num = nodeRef.num;
    else p.dict = node;
    // Inherited resources are stored only for a page without its own.
    if (node.Get("Resources").IsNull()) p.resources = resources;
    // Normalizes rotation into 0..359. For example, -90 becomes 270.
    p.rotate = ((rotate % 360) + 360) % 360;
    std::memcpy(p.box, b, sizeof b);
    pages_.push_back(std::move(p));
}

}  // namespace pdf
