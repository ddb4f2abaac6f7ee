// Headless harness of the driver tests: a message-only window recording the posted messages, a
// log capture, message boxes recorded, a small project, scratch folders and PDF files.
#pragma once
#include "TestFiles.h"
#include <windows.h>
#include "AppCore.h"
#include "ConvertClass.h"
#include "HeapLogIntf.h"
#include "PageList.h"
#include "StringList.h"
#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// One window message as the recorder stores it: the message id with its two parameters, compared
// field by field so that a test can look for an exact message.
struct TPosted {
    UINT Msg;
    WPARAM W;
    LPARAM L;
    bool operator==(const TPosted &o) const { return Msg == o.Msg && W == o.W && L == o.L; }
};

// These builders make the messages a test expects to find with TRecorder::Has; Button carries its
// flag in wParam and always a zero lParam.
inline TPosted Progress(int i, int p) { return {WM_CONVERT_PROGRESS, (WPARAM)i, (LPARAM)p}; }
inline TPosted Error(int i, int code) { return {WM_CONVERT_ERROR, (WPARAM)i, (LPARAM)code}; }
inline TPosted Done(int i, int l) { return {WM_CONVERT_DONE, (WPARAM)i, (LPARAM)l}; }
inline TPosted Button(int on) { return {WM_CONVERT_BUTTON, (WPARAM)on, 0}; }

// Renders a message list for failure output. For example {Progress(0,50), Done(0,1)} gives
// "P(0,50) D(0,1) ", and an id outside the four known ones prints as "?" followed by its number.
inline std::string Describe(const std::vector<TPosted> &v)
{
    std::ostringstream s;
    for (auto &m : v) {
        switch (m.Msg) {
        case WM_CONVERT_PROGRESS: s << "P(" << m.W << "," << m.L << ") "; break;
        case WM_CONVERT_ERROR: s << "E(" << m.W << "," << m.L << ") "; break;
        case WM_CONVERT_DONE: s << "D(" << m.W << "," << m.L << ") "; break;
        case WM_CONVERT_BUTTON: s << "B(" << m.W << ") "; break;
        default: s << "?" << m.Msg << " "; break;
        }
    }
    return s.str();
}

// The target window: a message-only window on the test's (main) thread.
class TRecorder {
public:
    // Registers the window class on first use, then creates the window and stores this object's
    // address in its user data, where Proc reads it back.
    TRecorder()
    {
        // Registration happens once per process; later recorders reuse the class by name.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &TRecorder::Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"DriverTestTarget";
            RegisterClassW(&wc);
            registered = true;
        }
        // HWND_MESSAGE makes the window message-only: it is never shown, yet it can receive posted
        // messages on the creating thread.
        Wnd = CreateWindowExW(0, L"DriverTestTarget", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Messages that reach Proc before this call find no user data and are dropped without
        // being recorded.
        SetWindowLongPtrW(Wnd, GWLP_USERDATA, (LONG_PTR)this);
    }
    ~TRecorder() { DestroyWindow(Wnd); }

    // Dispatches messages and queued main-thread calls until pred holds or the time is up.
    bool PumpUntil(const std::function<bool()> &pred, int timeoutMs = 20000)
    {
        // The deadline is fixed once, so time spent dispatching and running queued calls counts
        // against the timeout.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            MSG msg;
            // Every pending message is dispatched before the predicate is looked at, so a batch of
            // posts that arrived together is recorded as a whole.
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            // Queued main-thread calls run after the messages and before the predicate, so a
            // condition set by either kind of work is seen in the same round.
            CheckSynchronize();
            // The predicate is checked before the deadline, so even a timeout of zero pumps once
            // and can still succeed.
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            // A short sleep between rounds keeps the loop from spinning while worker threads post.
            Sleep(2);
        }
    }
    void PumpFor(int ms)
    {
        // A predicate that is never true turns PumpUntil into a plain wait of ms milliseconds that
        // keeps dispatching.
        PumpUntil([] { return false; }, ms);
    }
    bool WaitDone(int timeoutMs = 30000)
    {
        // The default timeout is longer than PumpUntil's own, since it waits for a whole batch to
        // finish.
        return PumpUntil([&] { return Finished(); }, timeoutMs);
    }
    // A WM_CONVERT_DONE with lParam above 0 was received.
    bool Finished() const
    {
        // A done message whose lParam is 0 or below does not count, so Done(i, 0) alone never ends
        // WaitDone.
        for (auto &m : Messages)
            if (m.Msg == WM_CONVERT_DONE && m.L > 0) return true;
        return false;
    }
    // Matches all three fields exactly; a progress of the right item with another percentage is
    // not a match.
    bool Has(const TPosted &p) const
    {
        for (auto &m : Messages)
            if (m == p) return true;
        return false;
    }
    // Every recorded message in arrival order; only Proc appends to it, on the thread that pumps.
    std::vector<TPosted> Messages;
    // Called after each recorded message, so a test can react at a chosen point, for example by
    // stopping the driver.
    std::function<void(const TPosted &)> OnMessage;
    HWND Wnd = nullptr;

private:
    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM w, LPARAM l)
    {
        // Only ids from WM_CONVERT_PROGRESS up to WM_CONVERT_BUTTON are recorded; anything else
        // goes to the default procedure.
        if (msg >= WM_CONVERT_PROGRESS && msg <= WM_CONVERT_BUTTON) {
            auto *self = reinterpret_cast<TRecorder *>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
            if (self) {
                TPosted p{msg, w, l};
                self->Messages.push_back(p);
                if (self->OnMessage) self->OnMessage(p);
            }
            // These messages are consumed here even when no recorder is attached yet.
            return 0;
        }
        return DefWindowProcW(wnd, msg, w, l);
    }
};

// Captures the log lines through a log object of our own.
class TLogCapture {
public:
    TLogCapture()
    {
        // The function table is static because the log object keeps only a pointer to it, and
        // every capture shares the same callbacks.
        static const THeapLogTable table = {&GetVersion, &GetLogFileName, &WriteLine, &Flush, &WriteException};
        FObject.Table = &table;
        // The current capture is published before the global log is swapped, so a line written
        // right after the swap already finds a place to go.
        Current() = this;
        // The previous log object is kept and restored in the destructor, so captures nest in the
        // order they are destroyed.
        FSaved = HeapLog;
        HeapLog = &FObject;
    }
    ~TLogCapture()
    {
        // The global log is restored first and the capture cleared afterwards, so no line can
        // reach a capture that is already being destroyed.
        HeapLog = FSaved;
        Current() = nullptr;
    }
    // Returns a copy taken under the lock, so the queries below walk a stable list while other
    // threads keep appending.
    std::vector<std::wstring> Lines()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FLines;
    }
    bool Contains(const std::wstring &line)
    {
        for (auto &l : Lines())
            if (l == line) return true;
        return false;
    }
    // rfind with position 0 only matches at the start, which makes it a prefix test.
    bool ContainsPrefix(const std::wstring &prefix)
    {
        for (auto &l : Lines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Counts the lines starting with prefix, not the exact matches.
    int Count(const std::wstring &prefix)
    {
        int n = 0;
        for (auto &l : Lines())
            if (l.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    // Index of the first line equal to line at or after from; -1 when none.
    int IndexOf(const std::wstring &line, int from = 0)
    {
        // Works on one snapshot, so indexes from separate calls can refer to lists of different
        // lengths when lines keep arriving.
        auto lines = Lines();
        for (int i = from; i < (int)lines.size(); ++i)
            if (lines[i] == line) return i;
        return -1;
    }
    std::string Dump()
    {
        std::string s;
        // Converts each line to UTF-8 and ends each with a newline, for use in assertion messages.
        for (auto &l : Lines()) s += WideToUtf8(l) + "\n";
        return s;
    }

private:
    // The callbacks get only the log object, which they ignore, so they find the capture through
    // this one process-wide pointer; that allows one live capture at a time.
    static TLogCapture *&Current()
    {
        static TLogCapture *current = nullptr;
        return current;
    }
    // Reports version 1 and no log file name, so nothing is written to disk while capturing.
    static int WINAPI GetVersion(THeapLogObject *) { return 1; }
    static int WINAPI GetLogFileName(THeapLogObject *, wchar_t *, int) { return 0; }
    // A null line is stored as an empty string, so the line count still matches the number of
    // writes.
    static void WINAPI WriteLine(THeapLogObject *, const wchar_t *line)
    {
        if (auto *c = Current()) {
            std::lock_guard<std::mutex> lock(c->FLock);
            c->FLines.push_back(line ? line : L"");
        }
    }
    static void WINAPI Flush(THeapLogObject *) {}
    // An exception becomes one line "EXCEPTION <class>: <message>", with a missing part left
    // empty, so tests can match it by prefix like any other line.
    static void WINAPI WriteException(THeapLogObject *, const wchar_t *cls, const wchar_t *msg)
    {
        if (auto *c = Current()) {
            std::lock_guard<std::mutex> lock(c->FLock);
            c->FLines.push_back(std::wstring(L"EXCEPTION ") + (cls ? cls : L"") + L": " + (msg ? msg : L""));
        }
    }
    // The log object handed to the code under test; its Table is set in the constructor before it
    // becomes the global log.
    THeapLogObject FObject{};
    THeapLogObject *FSaved = nullptr;
    // Guards FLines, which is appended to from any thread that logs and read by the test thread.
    std::mutex FLock;
    std::vector<std::wstring> FLines;
};

// Message boxes recorded with the thread that showed them; none ever blocks.
class TBoxCapture {
public:
    // One recorded box: its text and the id of the thread that asked for it, so a test can tell
    // boxes shown from the main thread from those shown by a worker.
    struct TBox {
        std::wstring Text;
        DWORD Thread;
    };
    TBoxCapture()
    {
        // The previous hook is kept so the destructor can put it back.
        FSaved = MessageBoxHook;
        // The hook captures this object, so it has to stay installed only as long as the capture
        // lives; the destructor takes it out.
        MessageBoxHook = [this](HWND, const String &text, const String &, unsigned) {
            std::lock_guard<std::mutex> lock(FLock);
            FBoxes.push_back({text, GetCurrentThreadId()});
            // IDOK is answered at once, so code waiting on a box's answer goes on as if the user
            // had confirmed.
            return IDOK;
        };
    }
    ~TBoxCapture() { MessageBoxHook = FSaved; }
    std::vector<TBox> Boxes()
    {
        std::lock_guard<std::mutex> lock(FLock);
        // A copy under the lock, for the same reason as TLogCapture::Lines.
        return FBoxes;
    }

private:
    TMessageBoxFunc FSaved;
    std::mutex FLock;
    std::vector<TBox> FBoxes;
};

// One list entry as the project keeps it.
class TTestEntry : public IConvertEntry {
public:
    String GetSource() const override { return Source; }
    String GetOutFile() const override { return OutFile; }
    void SetOutFile(const String &v) override { OutFile = v; }
    int GetTotalPage() const override { return TotalPage; }
    // A total of -1 also drops the parsed page list, so no pages from an earlier count stay
    // behind.
    void SetTotalPage(int v) override
    {
        TotalPage = v;
        if (v == -1) Pages.Clear();
    }
    void StorePageScore(const String &v) override
    {
        // Storing the same selection again changes nothing, not even the status.
        if (v == PageScore) return;
        PageScore = v;
        // The selection is parsed against the current TotalPage, which therefore has to be set
        // before it.
        ParsePageScore(v, TotalPage, Pages);
        // A new selection puts the entry back to fsNew, so it is converted again.
        Status = fsNew;
    }
    // Parses the stored selection again, for when TotalPage changed after it was stored.
    void ReparsePageList() override { ParsePageScore(PageScore, TotalPage, Pages); }
    TStrings *GetPageList() override { return &Pages; }
    TFileStatus GetFileStatus() const override { return Status; }
    void SetFileStatus(TFileStatus v) override { Status = v; }
    bool GetUserPass() const override { return UserPass; }
    void SetUserPass(bool v) override { UserPass = v; }
    // No owner password is ever kept, so this always answers an empty string.
    String GetOwerPasswd() const override { return L""; }
    String GetUserPassword() const override { return UserPassword; }
    bool GetPasswdRight() const override { return PasswdRight; }
    void SetPasswdRight(bool v) override { PasswdRight = v; }

    // Plain fields that tests set directly; the overrides above only read and write them.
    String Source, OutFile, PageScore, UserPassword;
    int TotalPage = 0;
    TStringList Pages;
    TFileStatus Status = fsNew;
    bool UserPass = false, PasswdRight = false;
};

class TTestProject : public IConvertProject {
public:
    // Output defaults to Word; the input side is fixed to PDF by the getters below.
    explicit TTestProject(TFileFormat out = ffWord) : Out(out) {}
    int FileCount() const override { return (int)Entries.size(); }
    // An index outside 0..FileCount()-1 gives nullptr instead of failing.
    IConvertEntry *GetFileInfo(int i) override { return i >= 0 && i < FileCount() ? Entries[i].get() : nullptr; }
    TFileFormat GetInFormat() const override { return ffPdf; }
    String GetInExtName() const override { return FileAttrs[GetFileAttr(ffPdf)].Ext; }
    String GetInVersionName() const override { return FileAttrs[GetFileAttr(ffPdf)].VersionName; }
    TFileFormat GetOutFormat() const override { return Out; }
    // GetFileAttr answers below 0 for an unknown format; both output getters then answer an empty
    // string instead of indexing FileAttrs.
    String GetOutExtName() const override { return GetFileAttr(Out) < 0 ? L"" : FileAttrs[GetFileAttr(Out)].Ext; }
    String GetOutVersionName() const override { return GetFileAttr(Out) < 0 ? L"" : FileAttrs[GetFileAttr(Out)].VersionName; }

    // An entry as the window adds it: source, page selection "All" (after the check), output path.
    TTestEntry *Add(const String &source, const String &outFile, int totalPage = 0)
    {
        // The total is set before the "All" selection is stored, so the selection is parsed
        // against the right page count.
        auto e = std::make_unique<TTestEntry>();
        e->Source = source;
        e->TotalPage = totalPage;
        e->StorePageScore(L"All");
        // The output path is set last, directly, since StorePageScore does not touch it.
        e->OutFile = outFile;
        Entries.push_back(std::move(e));
        return Entries.back().get();
    }
    TFileFormat Out;
    std::vector<std::unique_ptr<TTestEntry>> Entries;
};

// A driver that counts its hooks.
class TTestConvert : public TConvert {
public:
    using TConvert::TConvert;
    // Each counter counts the calls of one driver hook; Stopped keeps the argument of every
    // ConvertStopped call in order.
    int Missing = 0, Started = 0, Ready = 0;
    std::vector<String> Stopped;

protected:
    void EngineMissing() override { ++Missing; }
    void BatchStarted() override { ++Started; }
    void ControllerReady() override { ++Ready; }
    void ConvertStopped(const String &p) override { Stopped.push_back(p); }
};


// True for any existing path, file or folder alike.
inline bool Exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A plain PDF of the given number of pages, one line of text on each ("Page N of the sample").
inline std::string MakePdf(int pages)
{
    // Objects are numbered in order of creation: 1 catalog, 2 page tree, 3 font, then for page i
    // (from 0) the page at 4+2i and its content at 5+2i; with 2 pages the kids are 4 and 6 and the
    // contents 5 and 7.
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    // Records each object's byte offset before appending it; its number is the count of offsets
    // recorded so far, so numbering and the xref stay in step.
    auto obj = [&](const std::string &body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    obj("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // The kid numbers are computed here from the same 4+2i rule the loop below creates the pages
    // with.
    for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    obj("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pages; ++i) {
        obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
            std::to_string(5 + 2 * i) + " 0 R >>");
        // The Length below is the text's own size, so the stream holds exactly this line.
        std::string text = "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i + 1) + " of the sample) Tj ET";
        obj("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    size_t xref = out.size();
    // The xref has one entry more than there are objects, since entry 0 is the free head of the
    // list.
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        // Each entry is ten digits of offset, generation 00000 and "n", 20 bytes in all as the
        // xref format needs.
        snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    // startxref gives the xref's offset, taken before the xref was appended.
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A build-tree path as Wine sees it.
inline std::wstring HostPath(const std::string &unixPath)
{
    // Each byte of the path becomes one wide character of the same value, after the "Z:" drive and
    // with slashes turned into backslashes; "/a/b" gives "Z:\a\b".
    std::wstring p = L"Z:";
    for (char c : unixPath) p += c == '/' ? L'\\' : (wchar_t)(unsigned char)c;
    return p;
}
