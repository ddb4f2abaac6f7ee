// Helper for the host-side peer checks (run under Wine by peers.py):
//   table OUT                 the character-class table, 65536 bytes
//   decode CP IN OUT          IN's bytes decoded in code page CP, written as UTF-16LE
//   resave IN OUTDIR          IN loaded and written in every output format and encoding
#include "FSxmldom.h"
#include <windows.h>
#include <shellapi.h>
#include <cstdio>

// Command-line helper with three modes chosen by the first argument: writing the library's
// character-class table, decoding a file in a given code page to UTF-16LE, and resaving a loaded
// document in each output format and encoding. ReadFileBytes and WriteFileBytes wrap the Win32
// file calls and throw Exception when a file cannot be opened. main returns 0 on success, 2 for a
// usage or load error, and 1 after printing a caught std::exception.
static std::string ReadFileBytes(const String &name)
{
    std::string out;
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw Exception(L"cannot open " + name);
    char buf[65536];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    CloseHandle(h);
    return out;
}

static void WriteFileBytes(const String &name, const std::string &bytes)
{
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw Exception(L"cannot create " + name);
    DWORD w;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &w, nullptr);
    CloseHandle(h);
}

int main()
{
    int argc = 0;
    // Arguments come from the wide command line, so file names keep non-ASCII characters; argv[0]
    // is the program itself.
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    try {
        String cmd = argc > 1 ? argv[1] : L"";
        if (cmd == L"table" && argc == 3) {
            // The table is written as raw bytes, exactly 65536 of them.
            WriteFileBytes(argv[2], std::string(reinterpret_cast<const char *>(XMLCharClasses.data()), 65536));
            return 0;
        }
        if (cmd == L"decode" && argc == 5) {
            // The code page is parsed with _wtoi, so a non-numeric argument becomes 0.
            String text = XMLDecodeBytes(ReadFileBytes(argv[3]), static_cast<unsigned>(_wtoi(argv[2])));
            // The UTF-16 text is written as its raw two-byte units, little-endian on Windows.
            WriteFileBytes(argv[4], std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2));
            return 0;
        }
        if (cmd == L"resave" && argc == 4) {
            IXMLDocumentPtr d = NewXMLDocument();
            if (!d->LoadFromBytes(ReadFileBytes(argv[2]))) {
                // The line number helps locate the parse error in the input.
                std::fprintf(stderr, "load failed: %ls (line %d)\n", d->GetParseError()->Reason().c_str(),
                             d->GetParseError()->Line());
                return 2;
            }
            String dir = argv[3];
            const wchar_t *formats[] = {L"none", L"flat", L"indent"};
            for (int f = 0; f < 3; ++f) {
                auto fmt = static_cast<TXMLOutputFormat>(f);
                // Each format is saved in code pages 65001 and 1200, then once per listed
                // encoding, with 1200 skipped because it was just written.
                WriteFileBytes(dir + L"\\" + formats[f] + L"-bom8.xml", d->SaveToBytes(fmt, 65001));
                WriteFileBytes(dir + L"\\" + formats[f] + L"-bom16.xml", d->SaveToBytes(fmt, 1200));
                for (const auto &cp : XMLCodePages) {
                    if (cp.CodePage == 1200) continue;
                    // SetEncoding changes the declared encoding while the bytes are still
                    // requested as 65001; the alias also names the file.
                    d->SetEncoding(cp.Alias);
                    WriteFileBytes(dir + L"\\" + formats[f] + L"-" + cp.Alias + L".xml", d->SaveToBytes(fmt, 65001));
                }
                // The encoding is cleared so the next format starts from an empty declaration.
                d->SetEncoding(L"");
                // A node rendered on its own.
                String m = d->GetDocumentElement() ? d->GetDocumentElement()->MarkupText() : String();
                // markup.xml is written again on every format pass with the same content, as UTF-8
                // behind a byte-order mark.
                WriteFileBytes(dir + L"\\markup.xml", "\xEF\xBB\xBF" + [&] {
                    std::string u;
                    // The first call measures the UTF-8 length and the second fills the buffer.
                    int n = WideCharToMultiByte(CP_UTF8, 0, m.data(), (int)m.size(), nullptr, 0, nullptr, nullptr);
                    u.resize(n);
                    WideCharToMultiByte(CP_UTF8, 0, m.data(), (int)m.size(), u.data(), n, nullptr, nullptr);
                    return u;
                }());
            }
            return 0;
        }
        std::fprintf(stderr, "usage: table OUT | decode CP IN OUT | resave IN OUTDIR\n");
        return 2;
    } catch (std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
