/*
 * Builds flat-colour fixture skins. Items collect parts and parts collect states through chained
 * builders. Write then lays each item's states out as rectangles, paints them into a pixel buffer,
 * and writes that buffer as a PNG or BMP beside XML documents that name each state's rectangle.
 * Write uses the rectangles from Layout both for the pixels and for the Left/Top/Width/Height
 * attributes, so image and XML agree. The PNG writer stores rows in uncompressed zlib blocks and
 * computes its CRC-32 and Adler-32 checksums itself.
 */
#include "FixtureSkin.h"
#include <algorithm>
#include <map>

namespace {

std::string Utf8(const std::wstring &s)
{
    if (s.empty()) return std::string();
    // The first call only measures the UTF-8 length and the second fills a string of exactly that
    // size; empty input returns before either call.
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0, nullptr, nullptr);
    std::string out((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), (int)s.size(), out.data(), n, nullptr, nullptr);
    return out;
}

void WriteBytes(const std::wstring &Path, const std::string &Bytes)
{
    // CREATE_ALWAYS replaces an existing file, so no old trailing bytes survive; empty Bytes
    // leaves an empty file, and a file that cannot be opened is skipped without a report.
    HANDLE h = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD done = 0;
    if (!Bytes.empty()) WriteFile(h, Bytes.data(), (DWORD)Bytes.size(), &done, nullptr);
    CloseHandle(h);
}

// Most significant byte first, the byte order PNG uses for lengths, sizes and checksums:
// 0x12345678 gives 12 34 56 78.
void Put32(std::string &out, uint32_t v)
{
    out += (char)(v >> 24);
    out += (char)(v >> 16);
    out += (char)(v >> 8);
    out += (char)v;
}

// The standard table-driven CRC-32 that PNG chunks carry, over data from index from to the end;
// the 256-entry table is built on the first call.
uint32_t Crc32(const std::string &data, size_t from)
{
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        made = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < data.size(); ++i) c = table[(c ^ (uint8_t)data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void Chunk(std::string &png, const char *type, const std::string &body)
{
    Put32(png, (uint32_t)body.size());
    // The checksum covers the type and body but not the length field, hence start is taken after
    // Put32.
    const size_t start = png.size();
    png.append(type, 4);
    png += body;
    Put32(png, Crc32(png, start));
}

// A zlib stream of stored (uncompressed) blocks.
std::string StoredZlib(const std::string &raw)
{
    // Two zlib header bytes, then stored blocks: a final-flag byte, the length n as two
    // little-endian bytes and its ones' complement, then n raw bytes.
    std::string z("\x78\x01", 2);
    size_t pos = 0;
    // The do-while emits one empty final block when raw is empty, so the stream always has a
    // block.
    do {
        // At most 65535 bytes per block: 70000 raw bytes give a block of 65535 and a final one of
        // 4465.
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z += (char)(last ? 1 : 0);
        z += (char)(n & 0xFF);
        z += (char)(n >> 8);
        z += (char)(~n & 0xFF);
        z += (char)((~n >> 8) & 0xFF);
        z.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the uncompressed bytes, appended big-endian after the last block; reducing by
    // 65521 at every byte keeps both sums in range.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);
    return z;
}

std::wstring XmlColor(TFixtureSkin::TColorRef c)
{
    wchar_t buf[16];
    // clRed (0x000000FF) gives $000000FF.
    swprintf(buf, 16, L"$%08X", (unsigned)c);
    return buf;
}

} // namespace

// ---- Parts and items --------------------------------------------------------------------------

TFixtureSkin::Part &TFixtureSkin::Part::Colors(std::initializer_list<TColorRef> List)
{
    // The new states have width and height 0, so they take the part's size at layout time, even if
    // Size is called afterwards.
    for (TColorRef c : List) AddState(c);
    return *this;
}

TFixtureSkin::Part &TFixtureSkin::Part::AddState(TColorRef Color, int W, int H)
{
    State s;
    s.Color = Color;
    s.Width = W;
    s.Height = H;
    States.push_back(s);
    return *this;
}

TFixtureSkin::Part &TFixtureSkin::Part::Marker(TColorRef Color)
{
    // Only states already added get the marker; states added later keep NoColor.
    for (State &s : States) s.Marker = Color;
    return *this;
}

TFixtureSkin::Part &TFixtureSkin::Part::Margins(int All)
{
    const std::wstring n = std::to_wstring(All);
    // Each existing state gets the same Margins element; states added later get none.
    for (State &s : States)
        s.Children += L"<Margins Left=\"" + n + L"\" Top=\"" + n + L"\" Right=\"" + n + L"\" Bottom=\"" + n + L"\"/>";
    return *this;
}

TFixtureSkin::Part &TFixtureSkin::Part::ColorText()
{
    for (State &s : States)
        if (s.Color != NoColor) s.Children += L"<Color>" + XmlColor(s.Color) + L"</Color>";
    return *this;
}

TFixtureSkin::Part &TFixtureSkin::Part::StateAttr(const std::wstring &Text)
{
    // Works on the last state only and does nothing without states, so it belongs right after the
    // AddState or Colors it refines.
    if (!States.empty()) States.back().Attrs += L" " + Text;
    return *this;
}

TFixtureSkin::Part &TFixtureSkin::Part::StateChild(const std::wstring &Xml)
{
    if (!States.empty()) States.back().Children += Xml;
    return *this;
}

TFixtureSkin::Part &TFixtureSkin::Part::AddPart(int Id)
{
    // Lets a chain such as AddPart(0).Colors(...).AddPart(1) add sibling parts; Owner is set by
    // Item::AddPart.
    return Owner->AddPart(Id);
}

TFixtureSkin::Part &TFixtureSkin::Item::AddPart(int Id)
{
    // Parts is a deque, so references returned earlier stay valid as parts are added, which
    // chained builder calls rely on.
    Parts.emplace_back();
    Part &p = Parts.back();
    p.Id = Id;
    p.Owner = this;
    return p;
}

// ---- Writing ----------------------------------------------------------------------------------

TFixtureSkin::TFixtureSkin(std::wstring Folder) : FFolder(std::move(Folder))
{
    // The trailing backslash lets every path be formed as FFolder + name; an existing folder is
    // kept as it is.
    if (!FFolder.empty() && FFolder.back() != L'\\') FFolder += L'\\';
    CreateDirectoryW(FFolder.c_str(), nullptr);
}

TFixtureSkin::Item &TFixtureSkin::AddItem(const std::wstring &Name, const std::wstring &Document)
{
    // FItems is a deque, so the returned reference and each part's Owner pointer stay valid when
    // more items are added.
    FItems.emplace_back();
    Item &i = FItems.back();
    i.Name = Name;
    i.Document = Document;
    return i;
}

uint32_t TFixtureSkin::Argb(TColorRef Color)
{
    const uint32_t c = (uint32_t)Color;
    // Swaps the red and blue bytes of $00BBGGRR and sets alpha to 255: clRed 0x000000FF becomes
    // 0xFFFF0000.
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

std::vector<std::vector<RECT>> TFixtureSkin::Layout(const Item &I)
{
    // A part of size 20x10 with four size-0 states gives lefts 0, 20, 40, 60 at top 0; the next
    // part starts at top 10, the tallest state of that row. Blank parts are laid out too, so
    // rects[p][s] matches Parts[p].States[s].
    std::vector<std::vector<RECT>> rects;
    int top = 0;
    for (const Part &p : I.Parts) {
        std::vector<RECT> row;
        int left = 0, height = 0;
        for (const State &s : p.States) {
            const int w = s.Width ? s.Width : p.Width, h = s.Height ? s.Height : p.Height;
            row.push_back(RECT{left, top, left + w, top + h});
            left += w;
            height = std::max(height, h);
        }
        rects.push_back(row);
        top += height;
    }
    return rects;
}

void TFixtureSkin::Write()
{
    std::map<std::wstring, std::wstring> documents;   // name -> items
    std::vector<std::wstring> order;
    for (const Item &item : FItems) {
        const std::wstring image = !item.Image.empty() ? item.Image : item.Name + (item.BmpImage ? L".bmp" : L".png");
        const auto rects = Layout(item);
        // Starting at 1 gives an item without states a 1x1 image rather than an empty one.
        int width = 1, height = 1;
        for (const auto &row : rects)
            for (const RECT &r : row) {
                width = std::max(width, (int)r.right);
                height = std::max(height, (int)r.bottom);
            }
        // PNG background is 0, fully transparent; BMP has no alpha, so its background is
        // clFuchsia.
        std::vector<uint32_t> pixels((size_t)width * height, item.BmpImage ? Argb(0xFF00FF) : 0u);

        std::wstring xml = L"  <Item name=\"" + item.Name + L"\"" + item.Attrs + L">\n    <Graphic Name=\"" + image + L"\"/>\n";
        for (size_t p = 0; p < item.Parts.size(); ++p) {
            const Part &part = item.Parts[p];
            // A blank part paints nothing, yet its states still took room in the layout.
            if (part.Blank) {
                xml += L"    <Part/>\n";
                continue;
            }
            xml += L"    <Part";
            if (part.Id >= 0) xml += L" id=\"" + std::to_wstring(part.Id) + L"\"";
            xml += part.Attrs + L">\n";
            for (size_t s = 0; s < part.States.size(); ++s) {
                const State &st = part.States[s];
                const RECT &r = rects[p][s];
                // NoColor leaves the background; the marker is drawn after the fill so it
                // overwrites the top-left pixel, and only in a non-empty rectangle.
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x)
                        if (st.Color != NoColor) pixels[(size_t)y * width + x] = Argb(st.Color);
                if (st.Marker != NoColor && r.right > r.left && r.bottom > r.top)
                    pixels[(size_t)r.top * width + r.left] = Argb(st.Marker);
                xml += L"      <State Left=\"" + std::to_wstring(r.left) + L"\" Top=\"" + std::to_wstring(r.top) +
                       L"\" Width=\"" + std::to_wstring(r.right - r.left) + L"\" Height=\"" +
                       std::to_wstring(r.bottom - r.top) + L"\"" + st.Attrs + L">";
                xml += st.Children + L"</State>\n";
            }
            xml += part.Children + L"    </Part>\n";
        }
        xml += item.Children + L"  </Item>\n";
        // The order vector keeps documents in first-use order; the map alone would sort them by
        // name.
        if (!documents.count(item.Document)) order.push_back(item.Document);
        documents[item.Document] += xml;
        if (item.BmpImage)
            WriteBmp24(FFolder + image, width, height, pixels);
        else
            WritePng(FFolder + image, width, height, pixels);
    }
    // Documents are written after all items because one document's items may be spread through
    // FItems.
    for (const std::wstring &doc : order)
        WriteDocument(doc, Utf8(L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Skin>\n" + documents[doc] + L"</Skin>\n"));
}

void TFixtureSkin::WriteDocument(const std::wstring &Name, const std::string &Xml) const
{
    // Any dot counts as an extension, so a name such as Skin.v2 gets no .xml.
    const bool hasExt = Name.find(L'.') != std::wstring::npos;
    WriteBytes(FFolder + Name + (hasExt ? L"" : L".xml"), Xml);
}

void TFixtureSkin::WriteSolidImage(const std::wstring &Name, int Width, int Height, TColorRef Color) const
{
    std::vector<uint32_t> pixels((size_t)Width * Height, Argb(Color));
    // The .bmp suffix is matched in any case; every other name gets a PNG, whatever its extension.
    const bool bmp = Name.size() > 4 && _wcsicmp(Name.c_str() + Name.size() - 4, L".bmp") == 0;
    if (bmp)
        WriteBmp24(FFolder + Name, Width, Height, pixels);
    else
        WritePng(FFolder + Name, Width, Height, pixels);
}

void TFixtureSkin::WritePng(const std::wstring &Path, int Width, int Height, const std::vector<uint32_t> &Pixels)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    Put32(header, (uint32_t)Width);
    Put32(header, (uint32_t)Height);
    header += std::string("\x08\x06\x00\x00\x00", 5);   // 8 bits, RGBA
    Chunk(png, "IHDR", header);
    std::string raw;
    // Each row is a filter byte 0 and Width pixels reordered from $AARRGGBB to R, G, B, A: width
    // 80 gives 321 bytes per row.
    raw.reserve((size_t)Height * (Width * 4 + 1));
    for (int y = 0; y < Height; ++y) {
        raw += '\0';   // no filter
        for (int x = 0; x < Width; ++x) {
            const uint32_t p = Pixels[(size_t)y * Width + x];
            raw += (char)(p >> 16);
            raw += (char)(p >> 8);
            raw += (char)p;
            raw += (char)(p >> 24);
        }
    }
    Chunk(png, "IDAT", StoredZlib(raw));
    Chunk(png, "IEND", std::string());
    WriteBytes(Path, png);
}

void TFixtureSkin::WriteBmp24(const std::wstring &Path, int Width, int Height, const std::vector<uint32_t> &Pixels)
{
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and takes 16.
    const int rowBytes = (Width * 3 + 3) & ~3;
    const uint32_t size = 54 + (uint32_t)rowBytes * Height;
    // A 14-byte file header and a 40-byte info header; offset 10 holds where pixels start, 26 the
    // single plane, 28 the 24 bits per pixel.
    std::string bmp(54, '\0');
    auto le32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = (char)(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    le32(2, size);
    le32(10, 54);
    le32(14, 40);
    le32(18, (uint32_t)Width);
    le32(22, (uint32_t)Height);
    bmp[26] = 1;
    bmp[28] = 24;
    le32(34, (uint32_t)rowBytes * Height);
    // A positive height means bottom-up rows, so the last pixel row is written first, each pixel
    // as B, G, R with alpha dropped.
    for (int y = Height - 1; y >= 0; --y) {
        std::string row((size_t)rowBytes, '\0');
        for (int x = 0; x < Width; ++x) {
            const uint32_t p = Pixels[(size_t)y * Width + x];
            row[(size_t)x * 3] = (char)p;
            row[(size_t)x * 3 + 1] = (char)(p >> 8);
            row[(size_t)x * 3 + 2] = (char)(p >> 16);
        }
        bmp += row;
    }
    WriteBytes(Path, bmp);
}
