// Output documents: RTF, Office Open XML (zip through zlib), HTML, plain text, SpreadsheetML.
#include <windows.h>
#include <zlib.h>
#include <algorithm>
#include <memory>
#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>
#include "PageText.h"

namespace {

// Converts UTF-16 to UTF-8 by joining a valid high/low surrogate pair into one code point, so D83D
// DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes. A surrogate without
// its partner becomes U+FFFD, and U+00E9 becomes C3 A9.
std::string Utf8(const std::wstring &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t u = uint16_t(s[i]);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < s.size() && uint16_t(s[i + 1]) >= 0xDC00 && uint16_t(s[i + 1]) < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (uint16_t(s[i + 1]) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
        }
        if (u < 0x80) out += char(u);
        else if (u < 0x800) { out += char(0xC0 | (u >> 6)); out += char(0x80 | (u & 0x3F)); }
        else if (u < 0x10000) { out += char(0xE0 | (u >> 12)); out += char(0x80 | ((u >> 6) & 0x3F)); out += char(0x80 | (u & 0x3F)); }
        else { out += char(0xF0 | (u >> 18)); out += char(0x80 | ((u >> 12) & 0x3F)); out += char(0x80 | ((u >> 6) & 0x3F)); out += char(0x80 | (u & 0x3F)); }
    }
    return out;
}

// XML text: escapes markup characters and drops characters XML 1.0 forbids.
std::string Xml(const std::wstring &s)
{
    std::wstring clean;
    for (wchar_t c : s) {
        // Newline and carriage return are dropped here too, along with the other control
        // characters; only tab survives.
        if (c < 0x20 && c != L'\t') continue;
        if (c == 0xFFFE || c == 0xFFFF) continue;
        clean += c;
    }
    std::string u = Utf8(clean), out;
    // Escaping runs on the UTF-8 bytes, which is sound because every byte of a multibyte sequence
    // is 0x80 or above and cannot match a markup character.
    for (char c : u) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Joins a paragraph's lines into one string. "exam-" followed by "ple" becomes "example", because
// 'm' is a letter and 'p' is lowercase. "well-" followed by "Known" fails that test and becomes
// "well- Known". A trailing soft hyphen (0xAD) is always removed, with no space added.
std::wstring ParagraphText(const TextParagraph &p)
{
    std::wstring t;
    for (auto &l : p.lines) {
        if (!t.empty()) {
            wchar_t last = t.back();
            // Needs at least two characters so that t[t.size() - 2] is the letter before the
            // hyphen.
            bool broken = t.size() >= 2 && iswalpha(t[t.size() - 2]) && !l.empty() && iswlower(l[0]);
            if (last == 0xAD || (last == L'-' && broken)) t.pop_back();  // a word hyphenated at the line end
            else if (last != L' ') t += L' ';
        }
        t += l;
    }
    return t;
}

// ---------------------------------------------------------------- temporary file
class TempFile {
public:
    // Commit clears temp_ after the move, so this cleanup never deletes the finished file.
    ~TempFile() { Discard(); }

    bool Create(const std::wstring &path)
    {
        path_ = path;
        temp_ = path + L".part";
        h_ = CreateFileW(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        return h_ != INVALID_HANDLE_VALUE;
    }
    // Output is gathered in memory and written once the buffer reaches 1 MiB. written_ counts
    // every byte handed in, flushed or not, so Position is the logical file offset.
    void Write(std::string_view bytes)
    {
        buf_.append(bytes);
        written_ += bytes.size();
        if (buf_.size() >= (1u << 20)) Flush();
    }
    uint64_t Position() const { return written_; }
    // Overwrites bytes already written (they must have been flushed or still be buffered).
    void Patch(uint64_t at, std::string_view bytes)
    {
        // Bytes before this offset are already on disk. A patch that starts inside the buffer is
        // edited in memory; otherwise the code seeks back, writes, and returns to the end so that
        // later appends continue in the right place.
        uint64_t flushed = written_ - buf_.size();
        if (at >= flushed) {
            buf_.replace(size_t(at - flushed), bytes.size(), bytes);
            return;
        }
        Flush();
        LARGE_INTEGER pos, end;
        pos.QuadPart = LONGLONG(at);
        end.QuadPart = LONGLONG(written_);
        if (!SetFilePointerEx(h_, pos, nullptr, FILE_BEGIN)) { ok_ = false; return; }
        WriteRaw(bytes);
        if (!SetFilePointerEx(h_, end, nullptr, FILE_BEGIN)) ok_ = false;
    }
    bool Ok() const { return ok_; }
    void Fail() { ok_ = false; }
    // Flushes, closes and moves the file into place. False (and the file removed) on any error.
    bool Commit()
    {
        Flush();
        if (h_ == INVALID_HANDLE_VALUE) return false;
        // The temporary file is flushed to disk before the rename, so the replaced target holds
        // complete data.
        ok_ = FlushFileBuffers(h_) && ok_;
        CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        if (ok_) ok_ = MoveFileExW(temp_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (!ok_) DeleteFileW(temp_.c_str());
        temp_.clear();
        return ok_;
    }
    void Discard()
    {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        if (!temp_.empty()) DeleteFileW(temp_.c_str());
        temp_.clear();
    }

private:
    void Flush()
    {
        if (h_ == INVALID_HANDLE_VALUE || buf_.empty()) return;
        WriteRaw(buf_);
        buf_.clear();
    }
    void WriteRaw(std::string_view bytes)
    {
        size_t done = 0;
        while (ok_ && done < bytes.size()) {
            DWORD wrote = 0;
            // Writes are split into chunks of at most 16 MiB so each size fits the DWORD count
            // WriteFile takes.
            DWORD want = DWORD(std::min<size_t>(bytes.size() - done, 1u << 24));
            // A call that writes zero bytes counts as failure; otherwise the loop would never end.
            if (!WriteFile(h_, bytes.data() + done, want, &wrote, nullptr) || wrote == 0) ok_ = false;
            done += wrote;
        }
    }

    std::wstring path_, temp_;
    HANDLE h_ = INVALID_HANDLE_VALUE;
    std::string buf_;
    uint64_t written_ = 0;
    bool ok_ = true;
};

// ---------------------------------------------------------------- formats
class FormatWriter : public OutputWriter {
public:
    bool Begin(const std::wstring &path)
    {
        if (!file_.Create(path)) return false;
        Head();
        return file_.Ok();
    }
    bool AddPage(const PageText &page) override
    {
        if (!file_.Ok()) return false;
        Page(page);
        ++pages_;
        return file_.Ok();
    }
    bool Commit() override
    {
        // After an earlier failure the trailer is skipped and the temporary file is removed.
        if (!file_.Ok()) {
            file_.Discard();
            return false;
        }
        Tail();
        return file_.Commit();
    }

protected:
    virtual void Head() = 0;
    virtual void Page(const PageText &page) = 0;
    virtual void Tail() = 0;
    void Put(std::string_view s) { file_.Write(s); }

    TempFile file_;
    size_t pages_ = 0;
};

class RtfWriter : public FormatWriter {
    void Head() override { Put("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Arial;}}\n\\viewkind4\\f0\\fs22\n"); }
    void Page(const PageText &page) override
    {
        std::string out;
        if (pages_) out += "\\page\n";
        for (auto &para : page.paragraphs) {
            out += "\\pard ";
            std::wstring t = ParagraphText(para);
            for (size_t i = 0; i < t.size(); ++i) {
                wchar_t c = t[i];
                if (c == L'\\' || c == L'{' || c == L'}') { out += '\\'; out += char(c); }
                else if (c == L'\t') out += "\\tab ";
                else if (c < 0x20) continue;
                else if (c < 0x80) out += char(c);
                else out += "\\u" + std::to_string(int(int16_t(c))) + "?";
            }
            out += "\\par\n";
        }
        Put(out);
    }
    void Tail() override { Put("}\n"); }
};

class TextWriter : public FormatWriter {
    // Starts the file with the UTF-8 byte order mark. Pages are separated by a form feed, and each
    // paragraph ends with a blank CRLF line.
    void Head() override { Put("\xEF\xBB\xBF"); }
    void Page(const PageText &page) override
    {
        std::string out;
        if (pages_) out += "\f";
        for (auto &para : page.paragraphs) out += Utf8(ParagraphText(para)) + "\r\n\r\n";
        Put(out);
    }
    void Tail() override {}
};

class HtmlWriter : public FormatWriter {
    void Head() override
    {
        Put("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
            "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n<title>Document</title>\n</head>\n<body>\n");
    }
    void Page(const PageText &page) override
    {
        // The page number becomes the div's id, so every page can be the target of a fragment
        // link.
        std::string out = "<div class=\"page\" id=\"page" + std::to_string(page.pageNumber) + "\">\n";
        for (auto &para : page.paragraphs) out += "<p>" + Xml(ParagraphText(para)) + "</p>\n";
        out += "</div>\n";
        Put(out);
    }
    void Tail() override { Put("</body>\n</html>\n"); }
};

class SpreadsheetWriter : public FormatWriter {
    void Head() override
    {
        Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
            "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n");
    }
    void Page(const PageText &page) override
    {
        std::string out = " <Worksheet ss:Name=\"Page " + std::to_string(page.pageNumber) + "\">\n  <Table>\n";
        // Lines are not joined here: each line of a paragraph becomes its own row, holding a
        // single string cell.
        for (auto &para : page.paragraphs)
            for (auto &l : para.lines) out += "   <Row><Cell><Data ss:Type=\"String\">" + Xml(l) + "</Data></Cell></Row>\n";
        out += "  </Table>\n </Worksheet>\n";
        Put(out);
    }
    void Tail() override
    {
        // With no pages added, one empty sheet is written so the Workbook element still holds a
        // Worksheet.
        if (!pages_) Put(" <Worksheet ss:Name=\"Sheet1\"><Table/></Worksheet>\n");
        Put("</Workbook>\n");
    }
};

// ---------------------------------------------------------------- zip
// Entries are deflated as they are written; a streamed entry's sizes and checksum are filled
// into its local header when it ends.
class ZipOut {
public:
    explicit ZipOut(TempFile &file) : file_(file) {}
    ~ZipOut()
    {
        if (open_) deflateEnd(&zs_);
    }

    void Add(const std::string &name, std::string_view data)
    {
        BeginEntry(name);
        Write(data);
        EndEntry();
    }
    void BeginEntry(const std::string &name)
    {
        // The entry's local header starts at the current logical offset. EndEntry patches the
        // header relative to this offset, and the central directory points to it.
        cur_ = Entry{name, 0, 0, 0, file_.Position()};
        std::string h;
        // Fields: signature, version needed 20, general flag 0x0800 (names are UTF-8), method 8
        // (deflate), then fixed time and date values.
        Le32(h, 0x04034b50); Le16(h, 20); Le16(h, 0x0800); Le16(h, 8); Le16(h, 0); Le16(h, 0x21);
        // The CRC, compressed size and uncompressed size start at 4+2+2+2+2+2 = 14 bytes into the
        // header, and they are zero until EndEntry patches them.
        Le32(h, 0); Le32(h, 0); Le32(h, 0); Le16(h, uint16_t(name.size())); Le16(h, 0);
        h += name;
        file_.Write(h);
        zs_ = z_stream{};
        // A window of -15 makes zlib produce raw deflate data with no zlib header or trailer,
        // which is the form zip stores.
        open_ = deflateInit2(&zs_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        if (!open_) file_.Fail();
        crc_ = crc32(0, nullptr, 0);
        size_ = packed_ = 0;
    }
    void Write(std::string_view data)
    {
        if (!open_) return;
        crc_ = crc32(crc_, (const Bytef *)data.data(), uInt(data.size()));
        size_ += data.size();
        zs_.next_in = (Bytef *)data.data();
        zs_.avail_in = uInt(data.size());
        // With Z_NO_FLUSH, zlib takes all the input as long as output room is left, so data does
        // not have to outlive this call.
        Pump(Z_NO_FLUSH);
    }
    void EndEntry()
    {
        if (!open_) return;
        zs_.next_in = nullptr;
        zs_.avail_in = 0;
        Pump(Z_FINISH);
        deflateEnd(&zs_);
        open_ = false;
        // Every size field is 32 bits; a larger entry marks the whole output as failed instead of
        // writing truncated values.
        if (size_ > 0xFFFFFFFFull || packed_ > 0xFFFFFFFFull) file_.Fail();  // no zip64
        cur_.crc = uint32_t(crc_);
        cur_.packed = uint32_t(packed_);
        cur_.size = uint32_t(size_);
        std::string fix;
        Le32(fix, cur_.crc); Le32(fix, cur_.packed); Le32(fix, cur_.size);
        file_.Patch(cur_.offset + 14, fix);
        entries_.push_back(cur_);
    }
    void Finish()
    {
        uint64_t start = file_.Position();
        std::string cd;
        for (auto &e : entries_) {
            // Central directory record: version made by and version needed, the same flags, method
            // and time/date as the local header, the final CRC and sizes, name length, zero extra
            // and comment lengths, disk number and attributes, then the local header offset.
            Le32(cd, 0x02014b50); Le16(cd, 20); Le16(cd, 20); Le16(cd, 0x0800); Le16(cd, 8); Le16(cd, 0); Le16(cd, 0x21);
            Le32(cd, e.crc); Le32(cd, e.packed); Le32(cd, e.size); Le16(cd, uint16_t(e.name.size())); Le16(cd, 0); Le16(cd, 0); Le16(cd, 0); Le16(cd, 0);
            Le32(cd, 0); Le32(cd, uint32_t(e.offset));
            cd += e.name;
        }
        // Measured before the end record is appended, so it covers only the directory entries.
        uint32_t cdSize = uint32_t(cd.size());
        if (start + cd.size() > 0xFFFFFFFFull) file_.Fail();
        // The end record gives the entry count twice (this disk and total), the directory size,
        // and its starting offset.
        Le32(cd, 0x06054b50); Le16(cd, 0); Le16(cd, 0); Le16(cd, uint16_t(entries_.size())); Le16(cd, uint16_t(entries_.size()));
        Le32(cd, cdSize); Le32(cd, uint32_t(start)); Le16(cd, 0);
        file_.Write(cd);
    }

private:
    struct Entry {
        std::string name;
        uint32_t crc, packed, size;
        uint64_t offset;
    };
    void Pump(int flush)
    {
        char buf[65536];
        for (;;) {
            zs_.next_out = (Bytef *)buf;
            zs_.avail_out = sizeof buf;
            int rc = deflate(&zs_, flush);
            if (rc == Z_STREAM_ERROR) { file_.Fail(); return; }
            size_t got = sizeof buf - zs_.avail_out;
            packed_ += got;
            file_.Write(std::string_view(buf, got));
            // With Z_NO_FLUSH, a buffer left partly empty means zlib has nothing more to give out
            // now. With Z_FINISH the loop runs until the stream reports its end.
            if (flush == Z_FINISH ? rc == Z_STREAM_END : zs_.avail_out != 0) return;
        }
    }
    static void Le16(std::string &s, uint16_t v) { s += char(v & 0xFF); s += char(v >> 8); }
    static void Le32(std::string &s, uint32_t v) { Le16(s, uint16_t(v & 0xFFFF)); Le16(s, uint16_t(v >> 16)); }

    TempFile &file_;
    z_stream zs_{};
    bool open_ = false;
    uLong crc_ = 0;
    uint64_t size_ = 0, packed_ = 0;
    Entry cur_{};
    std::vector<Entry> entries_;
};

// The three fixed package parts are stored whole in Head, and word/document.xml is left open. Each
// page is then streamed into that entry, and Tail closes the body, ends the entry and writes the
// directory.
class DocxWriter : public FormatWriter {
public:
    // file_ belongs to the base class and is built before zip_, so zip_ may hold a reference to
    // it.
    DocxWriter() : zip_(file_) {}

private:
    void Head() override
    {
        zip_.Add("[Content_Types].xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                 "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                 "</Types>");
        zip_.Add("_rels/.rels",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
                 "</Relationships>");
        zip_.Add("word/_rels/document.xml.rels",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>");
        zip_.BeginEntry("word/document.xml");
        zip_.Write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>\n");
    }
    void Page(const PageText &page) override
    {
        std::string out;
        // A paragraph holding only a page break goes before each page except the first.
        if (pages_) out += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
        for (auto &para : page.paragraphs)
            out += "<w:p><w:r><w:t xml:space=\"preserve\">" + Xml(ParagraphText(para)) + "</w:t></w:r></w:p>\n";
        zip_.Write(out);
    }
    void Tail() override
    {
        // Sizes are in twentieths of a point: 12240 by 15840 is an 8.5 by 11 inch page, and each
        // 1440 margin is one inch.
        zip_.Write("<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>"
                   "</w:body></w:document>");
        zip_.EndEntry();
        zip_.Finish();
    }

    ZipOut zip_;
};

}  // namespace

// Returns nullptr for a kind not listed here, or when the file cannot be created or its header
// cannot be written. In that case the writer is destroyed, and its TempFile deletes the partial
// ".part" file.
std::unique_ptr<OutputWriter> OutputWriter::Open(OutputKind kind, const std::wstring &path)
{
    std::unique_ptr<FormatWriter> w;
    switch (kind) {
    case OutputKind::Rtf: w = std::make_unique<RtfWriter>(); break;
    case OutputKind::Docx: w = std::make_unique<DocxWriter>(); break;
    case OutputKind::Html: w = std::make_unique<HtmlWriter>(); break;
    case OutputKind::Txt: w = std::make_unique<TextWriter>(); break;
    case OutputKind::Xls: w = std::make_unique<SpreadsheetWriter>(); break;
    }
    if (!w || !w->Begin(path)) return nullptr;
    return w;
}
