// Drives qsFolio.dll the way the converter does: loaded by path, root object from the class
// factory, plug-ins from a folder, documents, a controller and an event sink.
#include <windows.h>
#include <oleauto.h>
#include <psapi.h>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "EngineInterfaces.h"

namespace {

std::wstring Wide(const std::string &s)
{
    // Two passes: the first asks for the length in UTF-16 units, the second converts into a string
    // of exactly that size; an empty input gives an empty string.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

// Build-tree paths arrive as Unix paths; Wine sees them under Z:.
std::wstring WinPath(const std::string &unixPath)
{
    // "/build/x.dll" becomes "Z:\build\x.dll": the drive is put in front, then every slash is
    // turned.
    std::wstring w = L"Z:" + Wide(unixPath);
    for (auto &c : w)
        if (c == L'/') c = L'\\';
    return w;
}

// The folder constants end in a backslash, so file names are appended to them directly.
const std::wstring kDll = WinPath(ENGINE_DLL);
const std::wstring kPlugins = WinPath(ENGINE_PLUGIN_DIR) + L"\\";
const std::wstring kFixtures = WinPath(ENGINE_FIXTURE_DIR) + L"\\";
const std::wstring kOut = WinPath(ENGINE_OUT_DIR) + L"\\";

struct Bstr {
    BSTR b;
    // The length is passed explicitly, so the BSTR holds exactly the string's characters; a
    // temporary Bstr lives until the end of the call it is passed to.
    explicit Bstr(const std::wstring &s) : b(SysAllocStringLen(s.data(), UINT(s.size()))) {}
    ~Bstr() { SysFreeString(b); }
    operator BSTR() const { return b; }
};

template <class T>
struct Ptr {
    // Owns one COM reference and releases it when reset or destroyed; copying is deleted so a
    // reference is never released twice.
    T *p = nullptr;
    Ptr() = default;
    Ptr(const Ptr &) = delete;
    ~Ptr() { Reset(); }
    void Reset()
    {
        if (p) p->Release();
        p = nullptr;
    }
    // Hands out the raw slot for COM out-parameters; it does not release what it holds, so it is
    // used on empty pointers.
    T **operator&() { return &p; }
    T *operator->() const { return p; }
    operator T *() const { return p; }
};

std::string ReadFile(const std::wstring &path)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream f(std::filesystem::path(path), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteFile(const std::wstring &path, const std::string &data)
{
    std::ofstream f(std::filesystem::path(path), std::ios::binary);
    f << data;
}

std::wstring TempDir(const wchar_t *tag)
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // The process id and a tick count make the name unique per run, so tests never see files left
    // by earlier runs; the trailing backslash lets names be appended.
    std::wstring dir = std::wstring(base) + L"engine-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir + L"\\";
}

bool Exists(const std::wstring &p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

using GetClassObjectFn = HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **);

// The engine as the converter binds it.
struct Engine {
    // The library is loaded once and never freed, so engine objects stay valid for the whole test.
    HMODULE lib = nullptr;
    Ptr<IEnumCtrl> root;
    // Each plug-in's key is stored under its file type and version joined by "|", for example
    // ".pdf|1.7".
    std::map<std::wstring, int32_t> keys;  // "ext|version" -> key
    int32_t count = 0;

    explicit Engine(const std::wstring &plugins = kPlugins)
    {
        // Each step below returns early on failure, leaving root or keys empty; tests check root.p
        // before using the engine.
        lib = LoadLibraryW(kDll.c_str());
        if (!lib) return;
        auto get = reinterpret_cast<GetClassObjectFn>(GetProcAddress(lib, "DllGetClassObject"));
        if (!get) return;
        Ptr<IClassFactory> factory;
        if (FAILED(get(CLSID_QSFolioEngine, IID_IClassFactory, (void **)&factory))) return;
        IUnknown *unk = nullptr;
        if (FAILED(factory->CreateInstance(nullptr, IID_IUnknown, (void **)&unk))) return;
        // The IUnknown from the factory is used directly as the root interface; EngineCom checks
        // that the two pointers are the same.
        root.p = reinterpret_cast<IEnumCtrl *>(unk);  // used without a further query
        // Plug-ins are loaded from the given folder, so a test can pass a folder with fewer
        // descriptions.
        if (FAILED(root->EnumPlugins(Bstr(plugins), &count))) return;
        Ptr<IEnumVARIANT> en;
        root->GetPluginEnum(&en);
        for (int32_t i = 0; i < count; ++i) {
            VARIANT v;
            VariantInit(&v);
            ULONG got = 0;
            // Each Next call yields one VARIANT whose lVal is a plug-in key, asked for its info
            // below.
            en->Next(1, &v, &got);
            TFileObjectInfo info{};
            if (SUCCEEDED(root->GetPluginInfo(v.lVal, &info))) {
                // Two plug-ins with the same type and version would share one entry, which is why
                // a test compares keys.size() with count.
                keys[std::wstring(info.FileType) + L"|" + info.PluginVersion] = v.lVal;
                // The info's strings are freed once the key is stored, since the map holds its own
                // copies.
                FreeFileObjectInfo(info);
            }
        }
    }
    // The caller owns the returned pointer and wraps it in a unique_ptr; it stays empty when no
    // plug-in matches the type and version.
    Ptr<IDocObject> *NewDoc(const std::wstring &ext, const std::wstring &version)
    {
        auto *d = new Ptr<IDocObject>();
        auto it = keys.find(ext + L"|" + version);
        if (it != keys.end()) root->CreateDocObject(it->second, &*d);
        return d;
    }
};

// Records events; optionally runs a reaction inside Notify (as the converter does).
class Sink : public IOperationNotify {
public:
    // Runs on the engine's thread inside Notify, after the event is recorded, so it can call back
    // into the engine the way the converter does.
    std::function<void(int32_t, int32_t, int32_t)> react;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IOperationNotify) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1 and Release never deletes, because each sink lives on the stack of its
    // test and outlives its subscription.
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
    HRESULT STDMETHODCALLTYPE Notify(int32_t type, int32_t *data) override
    {
        {
            std::lock_guard<std::mutex> lock(m);
            // Only the first two values of data are read; every event the tests look at carries at
            // least these.
            events.push_back({type, data[0], data[1]});
        }
        cv.notify_all();
        if (react) react(type, data[0], data[1]);
        return S_OK;
    }
    struct Ev {
        int32_t type, d0, d1;
    };
    std::vector<Ev> Events()
    {
        std::lock_guard<std::mutex> lock(m);
        return events;
    }
    // Counts state events whose second value is code, in a snapshot of all events so far.
    int CountState(int32_t code)
    {
        int n = 0;
        for (auto &e : Events()) n += e.type == kEventState && e.d1 == code;
        return n;
    }
    // Counts cumulatively, so a caller waiting for one more page passes the count it saw before
    // plus one; it answers false on timeout.
    bool WaitState(int32_t code, int count, int ms = 20000)
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            int n = 0;
            for (auto &e : events) n += e.type == kEventState && e.d1 == code;
            return n >= count;
        });
    }
    // Public so tests can see how many references the engine still holds.
    std::atomic<long> refs{1};

private:
    std::mutex m;
    std::condition_variable cv;
    std::vector<Ev> events;
};

// Asks the password question; PageCount starts at -1, so a call that does not fill it in answers
// -1. Open later uses the passwords given here.
int32_t PasswordPages(IDocObject *doc, const std::wstring &file, const std::wstring &user, const std::wstring &owner = L"")
{
    Bstr f(file), o(owner), u(user);
    TPasswdInfo info{f, o, u, -1};
    EXPECT_EQ(S_OK, doc->GetInfo(kInfoPassword, &info));
    return info.PageCount;
}

// The state stays 0 unless the engine fills it in; tests expect 4 for a file that needs a
// password.
int32_t EncryptState(IDocObject *doc, const std::wstring &file)
{
    Bstr f(file);
    TEncrypteInfo info{f, 0};
    EXPECT_EQ(S_OK, doc->GetInfo(kInfoEncrypt, &info));
    return info.EncryptState;
}

// Opens for reading and returns the page count, which is negative when the open fails.
int32_t OpenRead(IDocObject *doc, const std::wstring &file)
{
    int32_t pages = 0;
    EXPECT_EQ(S_OK, doc->Open(Bstr(file), kOpenRead, &pages));
    return pages;
}

// A zlib stream of stored (uncompressed) blocks.
std::string StoredZlib(const std::string &raw)
{
    // A zlib header followed by stored blocks, each with a final-block flag, a 16-bit
    // little-endian length and its complement, then the bytes.
    std::string z("\x78\x01", 2);
    size_t pos = 0;
    // A do loop, so empty input still gets one final block of length 0; 70000 bytes give a block
    // of 65535 with flag 0 and one of 4465 with flag 1.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        z += char(pos + n == raw.size() ? 1 : 0);
        z += char(n & 0xFF);
        z += char(n >> 8);
        z += char(~n & 0xFF);
        z += char((~n >> 8) & 0xFF);
        z.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    // Adler-32 over the raw bytes: for "ab", a goes 98 then 196 and b goes 98 then 294.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // The checksum is written as b<<16|a, most significant byte first, as zlib requires.
    for (int shift = 24; shift >= 0; shift -= 8) z += char((((b << 16) | a) >> shift) & 0xFF);
    return z;
}

size_t PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    // Answers 0 when the counters cannot be read.
    return GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc) ? size_t(pmc.PeakWorkingSetSize) : 0;
}

}  // namespace

// First in this file, while the process's peak working set is still small: a predictor whose rows
// (from /Columns, /Colors, /BitsPerComponent alone) are far longer than the stream must not make
// the engine allocate them.
TEST(EngineDocuments, PredictorRowsLongerThanTheirStreamAreRefused)
{
    // 16 colours of 8 bits in 2^24 columns: 256 MiB a row, over a stream of a few hundred bytes.
    const std::string huge = "/Predictor 12 /Colors 16 /BitsPerComponent 8 /Columns 16777216";
    // One PNG row with the tag "None": the bytes as they are.
    auto pngRow = [](const std::string &bytes) { return StoredZlib(std::string(1, '\0') + bytes); };
    // Builds one stream object whose Length is the data's exact size.
    auto stream = [](int num, const std::string &dict, const std::string &data) {
        return std::to_string(num) + " 0 obj << " + dict + " /Length " + std::to_string(data.size()) + " >> stream\n" + data +
               "\nendstream endobj\n";
    };
    auto text = [](const char *word) { return "BT /F1 12 Tf 72 700 Td (" + std::string(word) + ") Tj ET"; };
    // The objects of a one-page document; the catalog string is 33 characters long.
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>", pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      page = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
                      font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // No cross-reference table: the objects are found by scanning, those in object streams too.
    auto pdf = [](const std::string &objs) { return "%PDF-1.7\n" + objs + "trailer\n<< /Root 1 0 R /Size 10 >>\n%%EOF\n"; };
    // An object without a stream, numbered num.
    auto plain = [](int num, const std::string &body) { return std::to_string(num) + " 0 obj " + body + " endobj\n"; };
    std::string inner = catalog + "\n" + pages + "\n" + page + "\n" + font + "\n";
    // Header of the object stream: pairs of object number and offset into the objects. Object 1
    // starts at 0 and object 2 at 34, past the 33-character catalog and its newline; each later
    // offset adds one more newline.
    std::string offsets = "1 0 2 " + std::to_string(catalog.size() + 1) + " 3 " + std::to_string(catalog.size() + pages.size() + 2) + " 5 " +
                          std::to_string(catalog.size() + pages.size() + page.size() + 3) + " ";
    // Its length is the /Columns of the last case below, so its one row is exactly as long as its
    // stream.
    const std::string good = text("ROWSOFITSOWNSIZE");

    struct Case {
        const char *Name;
        std::string Data;
        int32_t Pages;       // what opening answers
        const char *Word;    // the page's text holds it (nullptr: nothing expected)
        const char *Absent;  // the page's text must not hold it
    };
    // First case: the catalog and page objects sit only in a predictor stream, so without them
    // opening answers kOpenDamaged. Second: the page's content sits behind the predictor, so the
    // page opens but HIDDEN must not be read. Third: one row the size of its own data, which is
    // decoded and read.
    const Case cases[] = {
        {"document objects behind the predictor", pdf(stream(4, "", text("HIDDEN")) +
             stream(9, "/Type /ObjStm /N 4 /First " + std::to_string(offsets.size()) + " /Filter /FlateDecode /DecodeParms << " + huge + " >>",
                    pngRow(offsets + inner))), kOpenDamaged, nullptr, nullptr},
        {"page text behind the predictor", pdf(plain(1, catalog) + plain(2, pages) + plain(3, page) + plain(5, font) +
             stream(4, "/Filter /FlateDecode /DecodeParms << " + huge + " >>", pngRow(text("HIDDEN")))), 1, nullptr, "HIDDEN"},
        {"one row as long as the stream holds", pdf(plain(1, catalog) + plain(2, pages) + plain(3, page) + plain(5, font) +
             stream(4, "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns " + std::to_string(good.size()) + " >>", pngRow(good))),
         1, "ROWSOFITSOWNSIZE", nullptr},
    };

    std::wstring dir = TempDir(L"predictor");
    Engine e;
    std::unique_ptr<Ptr<IDocObject>> in(e.NewDoc(L".pdf", L"1.7")), out(e.NewDoc(L".txt", L"txt1.0"));
    ASSERT_TRUE(in->p && out->p);
    Ptr<IOperationCtrl> ctrl;
    // One controller serves every case; the documents are opened and closed around it for each
    // file.
    ASSERT_EQ(S_OK, e.root->CreateOperationCtrl(in->p, out->p, &ctrl));
    Sink sink;
    int32_t cookie;
    ctrl->Advise(&sink, &cookie);
    // Measured after the engine is set up, so only the growth caused by opening and converting the
    // cases counts.
    const size_t peakBefore = PeakWorkingSet();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::wstring path = dir + Wide(c.Name) + L".pdf";
        WriteFile(path, c.Data);
        int32_t n = 0;
        EXPECT_EQ(S_OK, in->p->Open(Bstr(path), kOpenRead, &n));
        EXPECT_EQ(c.Pages, n);
        // Only a document that opens with one page is converted; the damaged one is only checked
        // for its answer.
        if (n == 1) {
            std::wstring txt = dir + Wide(c.Name) + L".txt";
            int32_t pages = 1;
            out->p->Open(Bstr(txt), kOpenWrite, &pages);
            // The count before the conversion is kept because page-done events from earlier cases
            // stay in the sink.
            int before = sink.CountState(kStatePageDone);
            ctrl->ConvertPages(1, 1);
            ASSERT_TRUE(sink.WaitState(kStatePageDone, before + 1, 60000));
            TFileObjectInfo info{};
            out->p->Finish(&info);
            FreeFileObjectInfo(info);
            out->p->Close();
            std::string t = ReadFile(txt);
            if (c.Word) {
                EXPECT_NE(std::string::npos, t.find(c.Word)) << t;
            }
            if (c.Absent) {
                EXPECT_EQ(std::string::npos, t.find(c.Absent)) << t;
            }
        }
        in->p->Close();
    }
    ctrl->Unadvise(cookie);
    const size_t grown = PeakWorkingSet() - peakBefore;
    // 128 MiB is half of one 256 MiB row, so allocating even a single row of the huge predictor
    // fails this check.
    EXPECT_LT(grown, size_t(128) << 20) << "the peak working set grew by " << (grown >> 20) << " MiB";
}

TEST(EngineCom, FactoryRootPluginsAndRegistration)
{
    HMODULE lib = LoadLibraryW(kDll.c_str());
    ASSERT_NE(nullptr, lib) << "cannot load the engine";
    auto get = reinterpret_cast<GetClassObjectFn>(GetProcAddress(lib, "DllGetClassObject"));
    ASSERT_NE(nullptr, get);
    void *none = nullptr;
    // A class id the library does not serve, here an interface id, must be refused with
    // CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, get(IID_IEnumCtrl, IID_IClassFactory, &none));

    Engine e;
    ASSERT_NE(nullptr, e.root.p);
    // The IUnknown pointer is the IEnumCtrl pointer.
    IEnumCtrl *viaQuery = nullptr;
    ASSERT_EQ(S_OK, e.root->QueryInterface(IID_IEnumCtrl, (void **)&viaQuery));
    EXPECT_EQ(static_cast<void *>(viaQuery), static_cast<void *>(e.root.p));
    viaQuery->Release();

    // Every counted plug-in gave a distinct type and version, so none was listed twice or lost.
    EXPECT_EQ(size_t(e.count), e.keys.size()) << "the enumerator yields exactly the counted, distinct plug-ins";
    // Key 0 is never handed out; the CreateDocObject call below checks that it is refused.
    for (auto &k : e.keys) EXPECT_NE(0, k.second);
    for (const wchar_t *k : {L".pdf|1.7", L".doc|rtf1.7", L".docx|word2007", L".docx|word2010", L".html|html4.0", L".txt|txt1.0", L".xls|excel2003"})
        EXPECT_TRUE(e.keys.count(k)) << k;
    Ptr<IDocObject> bad;
    EXPECT_TRUE(FAILED(e.root->CreateDocObject(0, &bad)));

    // A plug-in folder without the RTF description has no rtf1.7 plug-in.
    std::wstring dir = TempDir(L"plugins");
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((kPlugins + L"*.plugin").c_str(), &fd);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    do {
        // Every plug-in description except the RTF one is copied, so the second engine should list
        // exactly one plug-in less.
        if (std::wstring(fd.cFileName) != L"rtf17.plugin") CopyFileW((kPlugins + fd.cFileName).c_str(), (dir + fd.cFileName).c_str(), FALSE);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    Engine fewer(dir);
    EXPECT_EQ(e.count - 1, fewer.count);
    EXPECT_FALSE(fewer.keys.count(L".doc|rtf1.7"));
    EXPECT_TRUE(fewer.keys.count(L".pdf|1.7"));

    auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE *)()>(GetProcAddress(lib, "DllRegisterServer"));
    auto unreg = reinterpret_cast<HRESULT(STDAPICALLTYPE *)()>(GetProcAddress(lib, "DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg && GetProcAddress(lib, "DllCanUnloadNow"));
    ASSERT_EQ(S_OK, reg());
    wchar_t value[MAX_PATH] = {};
    // RegQueryValueW takes the buffer size in bytes, which sizeof of the wide array gives.
    LONG size = sizeof value;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueW(HKEY_CLASSES_ROOT, L"CLSID\\{0E2071A3-84F8-4202-97DE-4EF8F1A47013}\\InprocServer32", value, &size));
    EXPECT_NE(nullptr, wcsstr(value, L"qsFolio.dll"));
    EXPECT_EQ(S_OK, unreg());
    HKEY key;
    // After unregistering, the class key must be gone.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{0E2071A3-84F8-4202-97DE-4EF8F1A47013}", 0, KEY_READ, &key));
}

// Page counts and password answers against qpdf's, recorded when the corpus was made.
TEST(EngineDocuments, AnswersMatchQpdf)
{
    Engine e;
    ASSERT_NE(nullptr, e.root.p);
    std::unique_ptr<Ptr<IDocObject>> checker(e.NewDoc(L".pdf", L"1.7")), input(e.NewDoc(L".pdf", L"1.7"));
    ASSERT_TRUE(checker->p && input->p);
    std::ifstream list(std::filesystem::path(kFixtures + L"expected.txt"));
    ASSERT_TRUE(list.good());
    std::map<std::string, int> emptyPasswordPages;
    struct Row {
        std::string name, pw;
        // One line of expected.txt: file name, password, expected page count, and whether the file
        // needs a password, separated by tabs.
        int pages, needs;
    };
    std::vector<Row> rows;
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream ls(line);
        Row r;
        std::getline(ls, r.name, '\t');
        std::getline(ls, r.pw, '\t');
        ls >> r.pages >> r.needs;
        // Blank lines leave the name empty and are skipped.
        if (r.name.empty()) continue;
        rows.push_back(r);
        // The page count the file gives with the empty password, looked up below for rows with a
        // wrong password.
        if (r.pw.empty()) emptyPasswordPages[r.name] = r.pages;
    }
    ASSERT_GT(rows.size(), 50u);
    for (auto &r : rows) {
        SCOPED_TRACE(r.name + " / " + r.pw);
        std::wstring file = kFixtures + Wide(r.name);
        // qpdf rejects a wrong password even where the empty one opens; the engine tries the empty one by itself.
        int expected = r.pages;
        // The lookup adds 0 for files without an empty-password row, and 0 never replaces the
        // expected count.
        if (expected < 0 && emptyPasswordPages[r.name] > 0) expected = emptyPasswordPages[r.name];
        // The engine answers 4 for a file that needs a password and 0 for any other.
        EXPECT_EQ(r.needs ? 4 : 0, EncryptState(checker->p, file));
        EXPECT_EQ(expected, PasswordPages(checker->p, file, Wide(r.pw)));
        // Open uses the passwords of the last GetInfo 103 on the same document.
        PasswordPages(input->p, file, Wide(r.pw));
        int32_t opened = OpenRead(input->p, file);
        // A file that opens must give the same count; one that needs a password and got a wrong
        // one answers -1; any other failure answers below -1.
        if (expected > 0) EXPECT_EQ(expected, opened);
        else if (r.needs) EXPECT_EQ(-1, opened);
        else EXPECT_LT(opened, -1);
        EXPECT_EQ(S_OK, input->p->Close());
    }
    // The owner password given as owner password opens too; Close with nothing open succeeds.
    EXPECT_EQ(3, PasswordPages(checker->p, kFixtures + L"aes-256.pdf", L"", L"ownerpw"));
    EXPECT_EQ(3, PasswordPages(checker->p, kFixtures + L"rc4-40.pdf", L"", L"ownerpw"));
    // Closing twice in a row checks that Close with nothing open also answers S_OK.
    EXPECT_EQ(S_OK, input->p->Close());
    EXPECT_EQ(S_OK, input->p->Close());
}

// A file changed between the encryption question and the page count is counted as it is then,
// never from what the first question read.
TEST(EngineDocuments, ACheckedFileChangedBeforeItsPageCountIsReadAgain)
{
    Engine e;
    ASSERT_NE(nullptr, e.root.p);
    std::unique_ptr<Ptr<IDocObject>> checker(e.NewDoc(L".pdf", L"1.7"));
    ASSERT_TRUE(checker->p);
    std::wstring dir = TempDir(L"changed");
    // The new content is written over the old from its start and is never shorter: a file being
    // read cannot be cut shorter or replaced.
    struct Case {
        // Each case names the file copied in before the encryption question, the file written over
        // it before the page count, and the two answers expected.
        const wchar_t *before, *after;
        int32_t encrypted, pages;
    } cases[] = {
        {L"simple.pdf", L"plain.pdf", 0, 3},
        {L"aes-256.pdf", L"perms-only.pdf", 4, 3},  // locked, then one of the same size that opens
        {L"simple.pdf", L"garbage.pdf", 0, -1},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        std::wstring file = dir + L"checked" + std::to_wstring(n++) + L".pdf";
        ASSERT_TRUE(CopyFileW((kFixtures + c.before).c_str(), file.c_str(), FALSE));
        std::string next = ReadFile(kFixtures + c.after);
        EXPECT_EQ(c.encrypted, EncryptState(checker->p, file));
        // OPEN_EXISTING does not truncate, so the new content is written over the old from its
        // first byte, which is why it is never shorter; the sharing flags let a handle the engine
        // still holds stay open.
        HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << GetLastError();
        DWORD written = 0;
        BOOL wrote = ::WriteFile(h, next.data(), DWORD(next.size()), &written, nullptr);
        CloseHandle(h);
        // Every byte has to be written, or the page count would be taken from a mix of both files.
        ASSERT_TRUE(wrote && written == next.size());
        EXPECT_EQ(c.pages, PasswordPages(checker->p, file, L""));
    }
    // Unchanged, the same questions in a row give the file's own answers.
    EXPECT_EQ(0, EncryptState(checker->p, kFixtures + L"groff.pdf"));
    EXPECT_EQ(2, PasswordPages(checker->p, kFixtures + L"groff.pdf", L""));
    EXPECT_EQ(4, EncryptState(checker->p, kFixtures + L"aes-256.pdf"));
    EXPECT_EQ(3, PasswordPages(checker->p, kFixtures + L"aes-256.pdf", L"userpw"));
}

namespace {
struct Conversion {
    // Declared first, so the engine is destroyed last, after the documents and the controller it
    // made.
    Engine e;
    std::unique_ptr<Ptr<IDocObject>> in, out;
    Ptr<IOperationCtrl> ctrl;
    Sink sink;
    int32_t cookie = 0;
    int32_t pages = 0;

    // Opens the source with the empty password, opens the target for the page count found, builds
    // a controller and subscribes the sink; any failure leaves ctrl empty, which tests check.
    Conversion(const std::wstring &source, const std::wstring &target, const std::wstring &ext = L".doc", const std::wstring &ver = L"rtf1.7")
    {
        in.reset(e.NewDoc(L".pdf", L"1.7"));
        out.reset(e.NewDoc(ext, ver));
        if (!in->p || !out->p) return;
        // The password question comes first because Open uses the passwords of the last such
        // question on the same document.
        PasswordPages(in->p, source, L"");
        pages = OpenRead(in->p, source);
        int32_t n = pages;
        // n is passed by address and the output may change it, so pages keeps the count the source
        // reported.
        out->p->Open(Bstr(target), kOpenWrite, &n);
        e.root->CreateOperationCtrl(in->p, out->p, &ctrl);
        if (ctrl.p) ctrl->Advise(&sink, &cookie);
    }
    ~Conversion()
    {
        // Unsubscribes and releases the controller before the members are destroyed, so the engine
        // is no longer holding the sink when it goes.
        if (ctrl.p) ctrl->Unadvise(cookie);
        ctrl.Reset();
    }
};
}  // namespace

TEST(EngineConversion, EventOrderForAPageAndOutputOnFinish)
{
    std::wstring dir = TempDir(L"events");
    std::wstring target = dir + L"plain.doc";
    Conversion c(kFixtures + L"plain.pdf", target);
    ASSERT_TRUE(c.ctrl.p);
    ASSERT_EQ(3, c.pages);
    // Unadvise with a cookie that was never given out still answers S_OK.
    EXPECT_EQ(S_OK, c.ctrl->Unadvise(12345)) << "an unknown cookie is fine";
    ASSERT_EQ(S_OK, c.ctrl->ConvertPages(1, 1));
    ASSERT_TRUE(c.sink.WaitState(kStatePageDone, 1));
    auto ev = c.sink.Events();
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(kEventState, ev.back().type);
    int last = -1;
    // Every event before the last is a progress event, never going down and never above 100; the
    // last one must be the state event.
    for (size_t i = 0; i + 1 < ev.size(); ++i) {
        EXPECT_EQ(kEventProgress, ev[i].type);
        EXPECT_GE(ev[i].d0, last);
        EXPECT_LE(ev[i].d0, 100);
        last = ev[i].d0;
    }
    // The progress of a finished page ends at 100.
    EXPECT_EQ(100, last);
    EXPECT_FALSE(Exists(target)) << "nothing under the real name before Finish";
    TFileObjectInfo info{};
    ASSERT_EQ(S_OK, c.out->p->Finish(&info));  // synchronous
    FreeFileObjectInfo(info);
    EXPECT_EQ(S_OK, c.out->p->Close());
    std::string rtf = ReadFile(target);
    EXPECT_EQ(0u, rtf.find("{\\rtf1"));
    EXPECT_NE(std::string::npos, rtf.find("Alpha bravo charlie"));
    // Finish moved the output under its name, so no .part file remains.
    EXPECT_FALSE(Exists(target + L".part"));
}

// Pages go to "<target>.part" as they finish; only Finish puts the document under its name.
TEST(EngineConversion, AnUnfinishedOrUnwritableOutputLeavesNothingBehind)
{
    std::wstring dir = TempDir(L"unfinished");
    std::wstring target = dir + L"u.docx";
    {
        Conversion c(kFixtures + L"plain.pdf", target, L".docx", L"word2007");
        ASSERT_TRUE(c.ctrl.p);
        c.ctrl->ConvertPages(1, 3);
        ASSERT_TRUE(c.sink.WaitState(kStatePageDone, 3));
        EXPECT_TRUE(Exists(target + L".part"));
        EXPECT_FALSE(Exists(target));
        // Close without Finish removes the .part file and never creates the target.
        EXPECT_EQ(S_OK, c.out->p->Close());
        EXPECT_FALSE(Exists(target + L".part"));
        EXPECT_FALSE(Exists(target));
    }
    // A folder that does not exist: one write error for the file, however many pages follow.
    std::wstring lost = dir + L"no-such-folder\\lost.doc";
    Conversion c(kFixtures + L"plain.pdf", lost);
    ASSERT_TRUE(c.ctrl.p);
    c.ctrl->ConvertPages(1, 3);
    ASSERT_TRUE(c.sink.WaitState(kStatePageDone, 3));
    TFileObjectInfo info{};
    EXPECT_EQ(S_OK, c.out->p->Finish(&info));
    FreeFileObjectInfo(info);
    int writeErrors = 0;
    // Three pages went to a folder that does not exist, yet only one write error is sent for the
    // file.
    for (auto &e : c.sink.Events())
        if (e.type == kEventError && e.d1 == kErrorWrite) ++writeErrors;
    EXPECT_EQ(1, writeErrors);
    EXPECT_FALSE(Exists(lost));
    EXPECT_FALSE(Exists(lost + L".part"));
}

TEST(EngineConversion, PauseHoldsThePageUntilResume)
{
    std::wstring dir = TempDir(L"pause");
    Conversion c(kFixtures + L"plain.pdf", dir + L"p.doc");
    ASSERT_TRUE(c.ctrl.p);
    c.ctrl->Pause();
    // Paused before the request, so page 2 is queued but not converted.
    c.ctrl->ConvertPages(2, 2);
    // 700 ms without a page done shows the pause holds; the second wait then gives the resumed
    // page up to the default 20 s.
    EXPECT_FALSE(c.sink.WaitState(kStatePageDone, 1, 700));
    c.ctrl->Resume();
    EXPECT_TRUE(c.sink.WaitState(kStatePageDone, 1));
}

TEST(EngineConversion, StopSendsOneConfirmationAndNoLaterPage)
{
    std::wstring dir = TempDir(L"stop");
    Conversion c(kFixtures + L"plain.pdf", dir + L"s.doc");
    ASSERT_TRUE(c.ctrl.p);
    // Pausing first keeps the three pages from finishing before Stop arrives.
    c.ctrl->Pause();
    c.ctrl->ConvertPages(1, 3);
    Sleep(200);
    c.ctrl->Stop();
    ASSERT_TRUE(c.sink.WaitState(kStateStopped, 1));
    // The extra wait gives a late page-done event time to arrive, so its absence below means
    // something.
    Sleep(500);
    auto ev = c.sink.Events();
    EXPECT_EQ(1, c.sink.CountState(kStateStopped));
    EXPECT_EQ(0, c.sink.CountState(kStatePageDone));
    // The stop confirmation is the last event; nothing follows it.
    EXPECT_EQ(kStateStopped, ev.back().d1);
    // Stop while idle is confirmed too, and converting goes on afterwards.
    c.ctrl->Stop();
    // The second Stop, sent while idle, gives the second confirmation.
    ASSERT_TRUE(c.sink.WaitState(kStateStopped, 2));
    c.ctrl->ConvertPages(3, 3);
    EXPECT_TRUE(c.sink.WaitState(kStatePageDone, 1));
}

// The converter's whole chain runs inside Notify: next page, Finish, Close, the next file's GetInfo/Open.
TEST(EngineConversion, CallingBackFromNotifyDoesNotDeadlock)
{
    std::wstring dir = TempDir(L"chain");
    std::wstring first = dir + L"one.doc", second = dir + L"two.doc";
    Conversion c(kFixtures + L"plain.pdf", first);
    ASSERT_TRUE(c.ctrl.p);
    // Atomic because they are changed inside Notify on the engine's thread and read there again on
    // each event.
    std::atomic<int> page{1}, file{0};
    // A manual-reset event, unsignalled, that the reaction sets once the second file is done.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    c.sink.react = [&](int32_t type, int32_t, int32_t code) {
        if (type != kEventState || code != kStatePageDone) return;
        // Pages 2 and 3 are requested from inside the notification for the page before.
        if (page < 3) {
            int next = ++page;
            c.ctrl->ConvertPages(next, next);
            return;
        }
        TFileObjectInfo info{};
        c.out->p->Finish(&info);
        FreeFileObjectInfo(info);
        c.out->p->Close();
        c.in->p->Close();
        // The first time here the second file is opened on the same documents and controller; file
        // then becomes 1, so the next time the chain ends.
        if (file++ == 0) {
            std::wstring src = kFixtures + L"aes-128.pdf";
            // The encrypted source is opened with its user password, which Open then uses.
            PasswordPages(c.in->p, src, L"userpw");
            int32_t n = OpenRead(c.in->p, src);
            c.out->p->Open(Bstr(second), kOpenWrite, &n);
            page = 1;
            c.ctrl->ConvertPages(1, 1);
        } else {
            // Unsubscribing from inside Notify is part of what must not deadlock.
            c.ctrl->Unadvise(c.cookie);
            SetEvent(done);
        }
    };
    // Second file has 3 pages: convert them all.
    c.ctrl->ConvertPages(1, 1);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done, 30000));
    CloseHandle(done);
    EXPECT_NE(std::string::npos, ReadFile(first).find("Spring arrived"));
    EXPECT_NE(std::string::npos, ReadFile(second).find("Marmalade"));
}

TEST(EngineConversion, ReleasingTheControllerEndsItsWorker)
{
    std::wstring dir = TempDir(L"release");
    auto c = std::make_unique<Conversion>(kFixtures + L"plain.pdf", dir + L"r.doc");
    ASSERT_TRUE(c->ctrl.p);
    c->ctrl->Pause();
    c->ctrl->ConvertPages(1, 3);
    // Paused with three pages queued, the worker is waiting when the conversion is destroyed.
    auto start = GetTickCount64();
    c.reset();
    // Destroying the conversion releases the controller; its worker must end within five seconds
    // rather than wait on the pause.
    EXPECT_LT(GetTickCount64() - start, 5000u);
}

// Converts every page of `source` into `target` through the engine, as the converter does.
static void ConvertWhole(const std::wstring &source, const wchar_t *ext, const wchar_t *ver, const std::wstring &target)
{
    // Deleting the target first means the final Exists check proves this run wrote it.
    DeleteFileW(target.c_str());
    Engine e;
    std::unique_ptr<Ptr<IDocObject>> in(e.NewDoc(L".pdf", L"1.7")), out(e.NewDoc(ext, ver));
    ASSERT_TRUE(in->p && out->p);
    // Every source is asked with "userpw", so the encrypted fixtures that use it open as well.
    PasswordPages(in->p, source, L"userpw");
    int32_t n = OpenRead(in->p, source);
    ASSERT_GT(n, 0);
    int32_t pages = n;
    ASSERT_EQ(S_OK, out->p->Open(Bstr(target), kOpenWrite, &pages));
    Ptr<IOperationCtrl> ctrl;
    ASSERT_EQ(S_OK, e.root->CreateOperationCtrl(in->p, out->p, &ctrl));
    Sink sink;
    int32_t cookie;
    ctrl->Advise(&sink, &cookie);
    ctrl->ConvertPages(1, n);
    // Waits for one page-done event per page, n in all, before finishing.
    ASSERT_TRUE(sink.WaitState(kStatePageDone, n));
    TFileObjectInfo info{};
    out->p->Finish(&info);
    FreeFileObjectInfo(info);
    out->p->Close();
    in->p->Close();
    ctrl->Unadvise(cookie);
    EXPECT_TRUE(Exists(target));
}

// Converts every PDF in a fixture folder to text in the same folder under the output folder.
static void ConvertFolder(const wchar_t *sub)
{
    std::wstring corpus = kFixtures + sub + L"\\", target = kOut + sub + L"\\";
    // The folder is created without its trailing backslash.
    CreateDirectoryW(target.substr(0, target.size() - 1).c_str(), nullptr);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((corpus + L"*.pdf").c_str(), &fd);
    // No match means the fixture folder is empty or missing, and the test goes on with nothing
    // converted.
    if (h == INVALID_HANDLE_VALUE) return;  // the machine has none of these (no documentation PDFs, no LibreOffice)
    do {
        std::wstring name = fd.cFileName;
        SCOPED_TRACE(name);
        // A fresh engine for each file, so one document cannot affect the probe of the next.
        Engine e;
        std::unique_ptr<Ptr<IDocObject>> probe(e.NewDoc(L".pdf", L"1.7"));
        // continue in a do loop still runs the while condition, so the search moves on to the next
        // file.
        if (OpenRead(probe->p, corpus + name) <= 0) continue;  // a PDF without pages or that needs a password
        probe->p->Close();
        // ".pdf" is cut from the name and ".txt" put in its place.
        ConvertWhole(corpus + name, L".txt", L"txt1.0", target + name.substr(0, name.size() - 4) + L".txt");
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

// Every output plug-in over a multi-page file; the peer check reads these back with real tools.
TEST(EngineConversion, WritesEveryOutputFormat)
{
    CreateDirectoryW(kOut.substr(0, kOut.size() - 1).c_str(), nullptr);
    struct Case {
        const wchar_t *source, *ext, *ver, *target;
    } cases[] = {
        {L"plain.pdf", L".doc", L"rtf1.7", L"plain.doc"},       {L"plain.pdf", L".docx", L"word2007", L"plain.docx"},
        {L"plain.pdf", L".html", L"html4.0", L"plain.html"},    {L"plain.pdf", L".txt", L"txt1.0", L"plain.txt"},
        {L"plain.pdf", L".xls", L"excel2003", L"plain.xls"},    {L"columns.pdf", L".txt", L"txt1.0", L"columns.txt"},
        {L"groff.pdf", L".txt", L"txt1.0", L"groff.txt"},       {L"objstm.pdf", L".txt", L"txt1.0", L"objstm.txt"},
        {L"groff.pdf", L".docx", L"word2010", L"groff.docx"},   {L"aes-256.pdf", L".doc", L"rtf1.7", L"aes-256.doc"},
        {L"cyrillic-cjk.pdf", L".txt", L"txt1.0", L"cyrillic-cjk.txt"}, {L"cyrillic-cjk.pdf", L".docx", L"word2007", L"cyrillic-cjk.docx"},
        {L"cyrillic-cjk.pdf", L".doc", L"rtf1.7", L"cyrillic-cjk.doc"},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.target);
        ConvertWhole(kFixtures + k.source, k.ext, k.ver, kOut + k.target);
    }
    std::string txt = ReadFile(kOut + L"columns.txt");
    // Both columns must be in the text, and the left one first.
    size_t left = txt.find("until it reaches the end."), right = txt.find("Right column follows after");
    ASSERT_NE(std::string::npos, left);
    ASSERT_NE(std::string::npos, right);
    EXPECT_LT(left, right) << "the left column is read first";
    std::string cjk = ReadFile(kOut + L"cyrillic-cjk.txt");
    EXPECT_NE(std::string::npos, cjk.find("\xD0\xA8\xD0\xB8\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB0\xD1\x8F")) << "Cyrillic kept";
    EXPECT_NE(std::string::npos, cjk.find("\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C")) << "CJK kept";
    std::string rtf = ReadFile(kOut + L"cyrillic-cjk.doc");
    EXPECT_NE(std::string::npos, rtf.find("\\u1064?")) << "non-ASCII text as Unicode escapes";
}

// Accents drawn as glyphs of their own join their letters; text drawn twice (fake bold) reads once.
// Documentation PDFs of the machine's packages go to text for the peer check.
TEST(EngineConversion, AccentsOverprintAndRealDocuments)
{
    CreateDirectoryW(kOut.substr(0, kOut.size() - 1).c_str(), nullptr);
    ConvertWhole(kFixtures + L"accents.pdf", L".txt", L"txt1.0", kOut + L"accents.txt");
    std::string t = ReadFile(kOut + L"accents.txt");
    EXPECT_NE(std::string::npos, t.find("M\xC3\xB6ller wrote this.")) << t;
    // The overprinted line must be found once; searching again after its first character must find
    // no second copy.
    size_t first = t.find("Overprinted words stay single.");
    ASSERT_NE(std::string::npos, first) << t;
    EXPECT_EQ(std::string::npos, t.find("Overprinted", first + 1)) << t;

    ConvertFolder(L"debian");
}

// Documents from a word processor and CJK text in predefined CMaps, for the peer check.
TEST(EngineConversion, WordProcessorAndCjkDocuments)
{
    CreateDirectoryW(kOut.substr(0, kOut.size() - 1).c_str(), nullptr);
    ConvertFolder(L"writer");
    ConvertFolder(L"cjk");
    // The Japanese fixture's text must hold the expected characters after the RKSJ marker.
    std::string cjk = ReadFile(kOut + L"cjk\\cjk-japan1.txt");
    EXPECT_NE(std::string::npos, cjk.find("RKSJ \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E")) << "90ms-RKSJ-H read through the built-in tables";
}

// A simple font whose ToUnicode map gives code 32 a letter, in one block of more than a hundred
// entries; word spacing still applies to byte 32. Glyphs inside an ActualText span read as its text.
TEST(EngineConversion, ToUnicodeDecidesEveryCodeAndActualTextReplacesGlyphs)
{
    std::string map, widths;
    // Code 32 maps to the first letter, 33 to the second and so on, ten codes in all; every other
    // code from 1 to 139 maps to 0x4E00 plus the code.
    const std::string letters = "ANCHOR-P1 ";  // codes 32, 33, ...
    for (int c = 1; c < 140; ++c) {
        int u = c >= 32 && c < 32 + int(letters.size()) ? letters[size_t(c - 32)] : 0x4E00 + c;
        char line[32];
        // Each line maps one code, for example c 32 gives "<20> <0041>" and c 1 gives "<01>
        // <4E01>"; the 139 lines match the count given in beginbfchar.
        snprintf(line, sizeof line, "<%02X> <%04X>\n", c, u);
        map += line;
        // One width of 500 for each of the codes 1 to 139, matching FirstChar and LastChar.
        widths += "500 ";
    }
    std::string tounicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange <00> <FF> endcodespacerange\n"
                            "139 beginbfchar\n" + map + "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
    auto code = [&](const std::string &text) {
        std::string hex = "<";
        for (char ch : text) {
            char b[4];
            // Each character is coded by its first place in letters plus 32, so "AN" becomes
            // "<2021>".
            snprintf(b, sizeof b, "%02X", unsigned(32 + letters.find(ch)));
            hex += b;
        }
        return hex + ">";
    };
    // "ANCHOR-PARA1" with Tw 0; then Tw 8 stretches byte 32 ("A") on the second line: "A NCHOR".
    std::string content = "BT /F1 12 Tf 72 700 Td " + code("ANCHOR-PARA1") + " Tj ET\n"
                          "BT /F1 12 Tf 8 Tw 72 680 Td " + code("ANCHOR") + " Tj ET\n"
                          "BT /F1 12 Tf 72 660 Td /Span <</ActualText <FEFFD55CAD6DC5B4>>> BDC " + code("PP") + " Tj EMC ET\n";
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /BAAAAA+Sample /FirstChar 1 /LastChar 139 /Widths [" + widths +
            "] /FontDescriptor 7 0 R /ToUnicode 6 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Length " + std::to_string(tounicode.size()) + " >>\nstream\n" + tounicode + "\nendstream",
        "<< /Type /FontDescriptor /FontName /BAAAAA+Sample /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    // Objects are numbered from 1 in list order, as the references inside them expect, and each
    // offset is taken just before its object.
    for (size_t i = 0; i < objs.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    // Same xref layout as MakePdf: one free entry, then one 20-byte entry per object.
    pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char e[24];
        snprintf(e, sizeof e, "%010zu 00000 n \n", o);
        pdf += e;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::wstring dir = TempDir(L"tounicode");
    WriteFile(dir + L"map.pdf", pdf);
    ConvertWhole(dir + L"map.pdf", L".txt", L"txt1.0", dir + L"map.txt");
    std::string t = ReadFile(dir + L"map.txt");
    EXPECT_NE(std::string::npos, t.find("ANCHOR-PARA1")) << t;
    // Word spacing acts on byte 32, which this font maps to "A", so the second line reads "A
    // NCHOR".
    EXPECT_NE(std::string::npos, t.find("A NCHOR")) << t;
    EXPECT_NE(std::string::npos, t.find("\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4")) << t;
    // Glyphs inside the ActualText span give way to its text, so "PP" must not appear.
    EXPECT_EQ(std::string::npos, t.find("PP")) << t;
}

// Damaged and hostile files: each is refused or read, never a crash or hang.
TEST(EngineDocuments, HostileInputsAreRefusedOrRead)
{
    std::wstring dir = TempDir(L"hostile");
    std::vector<std::pair<std::string, std::string>> files;
    for (const char *src : {"plain.pdf", "objstm.pdf", "aes-256.pdf", "incremental.pdf", "rc4-128.pdf"}) {
        std::string data = ReadFile(kFixtures + Wide(src));
        // Each fixture is cut to 1/25, 2/25 and so on up to 24/25 of its size; a 2500-byte file
        // gives 100, 200 up to 2400 bytes.
        for (int i = 1; i <= 24; ++i) files.emplace_back(std::string("cut-") + src + std::to_string(i), data.substr(0, data.size() * size_t(i) / 25));
        std::string flipped = data;
        // From byte 97 on, every 211th byte is flipped by XOR with 0x5A.
        for (size_t p = 97; p < flipped.size(); p += 211) flipped[p] = char(flipped[p] ^ 0x5A);
        files.emplace_back(std::string("flip-") + src, flipped);
    }
    auto doc = [](const std::string &objs, const std::string &trailer = "<< /Root 1 0 R /Size 9 >>") {
        return "%PDF-1.7\n" + objs + "trailer\n" + trailer + "\n%%EOF\n";
    };
    const std::string page = "3 0 obj << /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /X 6 0 R >> >> >> endobj\n"
                             "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n";
    // The page tree lists itself among its own kids, and another node points back to it.
    files.emplace_back("kids-loop", doc("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [2 0 R 7 0 R] /Count 2 >> endobj\n"
                                        "7 0 obj << /Type /Pages /Kids [2 0 R] >> endobj\n"));
    files.emplace_back("ref-chain-loop", doc("1 0 obj 2 0 R endobj\n2 0 obj 1 0 R endobj\n"));
    // The content stream's Length refers to its own object, and form X draws itself.
    files.emplace_back("length-self", doc("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n" + page +
                                          "4 0 obj << /Length 4 0 R >> stream\nBT /F1 9 Tf (hi) Tj ET\nendstream endobj\n"
                                          "6 0 obj << /Subtype /Form /Length 9 >> stream\n/X Do q Q\nendstream endobj\n"));
    // Both the page count and the stream length are far beyond 32 bits.
    files.emplace_back("huge-length", doc("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 99999999999 >> endobj\n" + page +
                                          "4 0 obj << /Length 99999999999999 /Filter /FlateDecode >> stream\nxyz\nendstream endobj\n"));
    // Arrays nested 200000 deep, then dictionaries 100000 characters deep.
    files.emplace_back("deep-array", doc("1 0 obj << /Type /Catalog /Pages " + std::string(200000, '[') + " >> endobj\n"));
    files.emplace_back("deep-dict", doc("1 0 obj " + std::string(100000, '<') + " endobj\n"));
    std::string deepContent = std::string(50000, 'q') + " BT /F1 12 Tf " + std::string(20000, '[') + " (x) Tj ET";
    // The q characters are turned into spaces, so this part is 50000 spaces before 20000 opening
    // brackets.
    for (auto &ch : deepContent)
        if (ch == 'q') ch = ' ';
    std::string qs;
    // 20000 saved graphics states that are never restored, each with its own transform.
    for (int i = 0; i < 20000; ++i) qs += "q 1 0 0 1 1 1 cm ";
    files.emplace_back("content-bombs", doc("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n" + page +
                                            "4 0 obj << /Length " + std::to_string(qs.size() + deepContent.size() + 1) + " >> stream\n" + qs + deepContent +
                                            "\nendstream endobj\n6 0 obj << /Subtype /Form /Resources << /XObject << /X 6 0 R >> >> /Length 4 >> stream\n/X Do\nendstream endobj\n"));
    // The same letter 300 000 times in one column: no overprint among them, and no quadratic
    // search for one either (that took minutes).
    std::string column = "BT /F1 1 Tf 0 300000 Td ";
    // Each "e" is drawn one unit below the one before.
    for (int i = 0; i < 300000; ++i) column += "(e) Tj 0 -1 Td ";
    column += "ET";
    files.emplace_back("glyph-column", doc("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n" + page +
                                           "4 0 obj << /Length " + std::to_string(column.size()) + " >> stream\n" + column + "\nendstream endobj\n"));
    // CMaps that lie: ranges over the whole code space, codes longer than four bytes, a range
    // backwards, predefined CMaps fed bytes that are no characters, vertical widths of the wrong shape.
    std::string bomb = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /NoSuch-H usecmap\n"
                       "2 begincodespacerange <0000000000> <FFFFFFFFFF> <00> <FF> endcodespacerange\n"
                       "3 begincidrange <00000000> <FFFFFFFF> 0 <FF> <00> 5 <10> <20> endcidrange\n"
                       "2 beginbfrange <0000> <FFFF> <0041> <00> <FF> [<0042> /C (x)] endbfrange\n"
                       "1 beginbfchar <01> endbfchar endcmap\n";
    std::string shows = "BT /F1 12 Tf 72 700 Td <00FF10FFFFFFFF20> Tj /F2 12 Tf <D800D800DC00FFFF41> Tj /F3 12 Tf <81FE7F8080FF> Tj "
                        "/F4 12 Tf <F0908080C0AF41> Tj ET";
    files.emplace_back("cmap-bombs", doc("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 8 0 R /F3 9 0 R /F4 12 0 R >> >> >> endobj\n"
        "4 0 obj << /Length " + std::to_string(shows.size()) + " >> stream\n" + shows + "\nendstream endobj\n"
        "5 0 obj << /Type /Font /Subtype /Type0 /Encoding 6 0 R /ToUnicode 6 0 R /DescendantFonts [7 0 R] >> endobj\n"
        "6 0 obj << /Length " + std::to_string(bomb.size()) + " >> stream\n" + bomb + "\nendstream endobj\n"
        "7 0 obj << /Type /Font /Subtype /CIDFontType2 /W [0 [1 2 3] 5 4 /x 9] /W2 [1 [2] 3 1 -5 0 0] /DW2 [1] "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >> endobj\n"
        "8 0 obj << /Type /Font /Subtype /Type0 /Encoding /UniJIS-UTF16-V /DescendantFonts [7 0 R] >> endobj\n"
        "9 0 obj << /Type /Font /Subtype /Type0 /Encoding /GBK-EUC-H /DescendantFonts [10 0 R] >> endobj\n"
        "10 0 obj << /Type /Font /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Nonsense) >> >> endobj\n"
        "12 0 obj << /Type /Font /Subtype /Type0 /Encoding /UniJIS-UTF8-H /DescendantFonts [7 0 R] >> endobj\n"));
    // An xref whose /Prev and startxref both give offset 9.
    files.emplace_back("xref-prev-loop", "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\nxref\n0 1\n0000000000 65535 f \ntrailer << /Size 2 /Prev 9 /Root 1 0 R >>\nstartxref\n9\n%%EOF\n");
    // Object count and first offset at the largest 32-bit value, over a stream of seven bytes.
    files.emplace_back("objstm-huge-n", doc("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n8 0 obj << /Type /ObjStm /N 2147483647 /First 2147483647 /Length 7 >> stream\n2 0 3 5\nendstream endobj\n"));
    // An encryption dictionary without the values it needs.
    files.emplace_back("encrypt-junk", doc("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n9 0 obj << /Filter /Standard /V 5 /R 6 /O (x) /U (y) >> endobj\n",
                                           "<< /Root 1 0 R /Encrypt 9 0 R /ID [(a) (b)] >>"));
    files.emplace_back("empty", "");
    files.emplace_back("header-only", "%PDF-1.7\n");

    // One engine, one pair of documents and one controller serve every hostile file in turn.
    Engine e;
    std::unique_ptr<Ptr<IDocObject>> in(e.NewDoc(L".pdf", L"1.7")), out(e.NewDoc(L".txt", L"txt1.0"));
    ASSERT_TRUE(in->p && out->p);
    Ptr<IOperationCtrl> ctrl;
    ASSERT_EQ(S_OK, e.root->CreateOperationCtrl(in->p, out->p, &ctrl));
    Sink sink;
    int32_t cookie;
    ctrl->Advise(&sink, &cookie);
    int converted = 0;
    for (auto &[name, data] : files) {
        SCOPED_TRACE(name);
        std::wstring path = dir + Wide(name) + L".pdf";
        WriteFile(path, data);
        // The encryption question comes first as in the converter; only its not crashing is
        // checked.
        EncryptState(in->p, path);
        int32_t count = PasswordPages(in->p, path, L"userpw");
        int32_t n = OpenRead(in->p, path);
        // An open never answers 0, whatever the file; it gives a page count or a negative code.
        EXPECT_NE(0, n);
        // When the password question gave a page count, Open must give the same one.
        if (count > 0) {
            EXPECT_EQ(count, n);
        }
        if (n > 0) {
            int32_t pages = n;
            out->p->Open(Bstr(dir + Wide(name) + L".txt"), kOpenWrite, &pages);
            int before = sink.CountState(kStatePageDone);
            // At most three pages are converted, so long documents do not slow the test.
            ctrl->ConvertPages(1, std::min(n, 3));
            ++converted;
            ASSERT_TRUE(sink.WaitState(kStatePageDone, before + std::min(n, 3), 60000));
            TFileObjectInfo info{};
            out->p->Finish(&info);
            FreeFileObjectInfo(info);
            out->p->Close();
        }
        in->p->Close();
    }
    // More than ten of these files must have been converted, so the test does not pass merely by
    // refusing every file.
    EXPECT_GT(converted, 10);
    ctrl->Unadvise(cookie);
}
