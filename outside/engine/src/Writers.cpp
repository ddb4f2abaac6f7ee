// Output documents: RTF, Office Open XML (zip through zlib), HTML, plain text, SpreadsheetML.
#include <windows.h>
#include <zlib.h>
#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>
#include "PageText.h"

namespace {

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
        if (c < 0x20 && c != L'\t') continue;
        if (c == 0xFFFE || c == 0xFFFF) continue;
        clean += c;
    }
    std::string u = Utf8(clean), out;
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

std::wstring ParagraphText(const TextParagraph &p)
{
    std::wstring t;
    for (auto &l : p.lines) {
        if (!t.empty()) {
            wchar_t last = t.back();
            bool broken = t.size() >= 2 && iswalpha(t[t.size() - 2]) && !l.empty() && iswlower(l[0]);
            if (last == 0xAD || (last == L'-' && broken)) t.pop_back();  // a word hyphenated at the line end
            else if (last != L' ') t += L' ';
        }
        t += l;
    }
    return t;
}

std::string Rtf(const std::vector<PageText> &pages)
{
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Arial;}}\n\\viewkind4\\f0\\fs22\n";
    bool first = true;
    for (auto &page : pages) {
        if (!first) out += "\\page\n";
        first = false;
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
    }
    out += "}\n";
    return out;
}

std::string Text(const std::vector<PageText> &pages)
{
    std::string out = "\xEF\xBB\xBF";
    bool first = true;
    for (auto &page : pages) {
        if (!first) out += "\f";
        first = false;
        for (auto &para : page.paragraphs) out += Utf8(ParagraphText(para)) + "\r\n\r\n";
    }
    return out;
}

std::string Html(const std::vector<PageText> &pages)
{
    std::string out =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
        "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n<title>Document</title>\n</head>\n<body>\n";
    for (auto &page : pages) {
        out += "<div class=\"page\" id=\"page" + std::to_string(page.pageNumber) + "\">\n";
        for (auto &para : page.paragraphs) out += "<p>" + Xml(ParagraphText(para)) + "</p>\n";
        out += "</div>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}

std::string SpreadsheetMl(const std::vector<PageText> &pages)
{
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n";
    for (auto &page : pages) {
        out += " <Worksheet ss:Name=\"Page " + std::to_string(page.pageNumber) + "\">\n  <Table>\n";
        for (auto &para : page.paragraphs)
            for (auto &l : para.lines) out += "   <Row><Cell><Data ss:Type=\"String\">" + Xml(l) + "</Data></Cell></Row>\n";
        out += "  </Table>\n </Worksheet>\n";
    }
    if (pages.empty()) out += " <Worksheet ss:Name=\"Sheet1\"><Table/></Worksheet>\n";
    out += "</Workbook>\n";
    return out;
}

// ---------------------------------------------------------------- zip
class ZipWriter {
public:
    void Add(const std::string &name, const std::string &data)
    {
        std::string packed;
        z_stream zs{};
        deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        packed.resize(deflateBound(&zs, uLong(data.size())));
        zs.next_in = (Bytef *)data.data();
        zs.avail_in = uInt(data.size());
        zs.next_out = (Bytef *)packed.data();
        zs.avail_out = uInt(packed.size());
        deflate(&zs, Z_FINISH);
        packed.resize(zs.total_out);
        deflateEnd(&zs);
        uint32_t crc = uint32_t(crc32(0, (const Bytef *)data.data(), uInt(data.size())));
        Entry e{name, crc, uint32_t(packed.size()), uint32_t(data.size()), uint32_t(out_.size())};
        Le32(0x04034b50); Le16(20); Le16(0x0800); Le16(8); Le16(0); Le16(0x21);
        Le32(crc); Le32(e.packed); Le32(e.size); Le16(uint16_t(name.size())); Le16(0);
        out_ += name;
        out_ += packed;
        entries_.push_back(e);
    }
    std::string Finish()
    {
        uint32_t start = uint32_t(out_.size());
        for (auto &e : entries_) {
            Le32(0x02014b50); Le16(20); Le16(20); Le16(0x0800); Le16(8); Le16(0); Le16(0x21);
            Le32(e.crc); Le32(e.packed); Le32(e.size); Le16(uint16_t(e.name.size())); Le16(0); Le16(0); Le16(0); Le16(0);
            Le32(0); Le32(e.offset);
            out_ += e.name;
        }
        uint32_t size = uint32_t(out_.size()) - start;
        Le32(0x06054b50); Le16(0); Le16(0); Le16(uint16_t(entries_.size())); Le16(uint16_t(entries_.size()));
        Le32(size); Le32(start); Le16(0);
        return std::move(out_);
    }

private:
    struct Entry {
        std::string name;
        uint32_t crc, packed, size, offset;
    };
    void Le16(uint16_t v) { out_ += char(v & 0xFF); out_ += char(v >> 8); }
    void Le32(uint32_t v) { Le16(uint16_t(v & 0xFFFF)); Le16(uint16_t(v >> 16)); }
    std::string out_;
    std::vector<Entry> entries_;
};

std::string Docx(const std::vector<PageText> &pages)
{
    std::string body;
    bool first = true;
    for (auto &page : pages) {
        if (!first) body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
        first = false;
        for (auto &para : page.paragraphs)
            body += "<w:p><w:r><w:t xml:space=\"preserve\">" + Xml(ParagraphText(para)) + "</w:t></w:r></w:p>\n";
    }
    ZipWriter zip;
    zip.Add("[Content_Types].xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "</Types>");
    zip.Add("_rels/.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
            "</Relationships>");
    zip.Add("word/_rels/document.xml.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>");
    zip.Add("word/document.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>\n" + body +
            "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>"
            "</w:body></w:document>");
    return zip.Finish();
}

}  // namespace

bool WriteOutput(OutputKind kind, const std::wstring &path, const std::vector<PageText> &pages)
{
    std::string bytes;
    switch (kind) {
    case OutputKind::Rtf: bytes = Rtf(pages); break;
    case OutputKind::Docx: bytes = Docx(pages); break;
    case OutputKind::Html: bytes = Html(pages); break;
    case OutputKind::Txt: bytes = Text(pages); break;
    case OutputKind::Xls: bytes = SpreadsheetMl(pages); break;
    }
    std::wstring temp = path + L".part";
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        DWORD want = DWORD(std::min<size_t>(bytes.size() - done, 1u << 24));
        if (!WriteFile(h, bytes.data() + done, want, &wrote, nullptr) || wrote == 0) { ok = false; break; }
        done += wrote;
    }
    ok = FlushFileBuffers(h) && ok;
    CloseHandle(h);
    if (ok) ok = MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}
