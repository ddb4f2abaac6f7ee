// The COM server: class factory, root object, document objects and conversion controllers.
#include <windows.h>
#include <oleauto.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "EngineInterfaces.h"
#include "PageText.h"
#include "PdfDocument.h"

namespace {

// Set in DllMain; DllRegisterServer uses it to find this DLL's own path.
HMODULE gModule = nullptr;
// Count of live COM objects plus outstanding factory references; DllCanUnloadNow refuses while it
// is nonzero.
std::atomic<long> gObjects{0};
// Net LockServer calls; DllCanUnloadNow also refuses while this is nonzero.
std::atomic<long> gLocks{0};

// {5B0C7E52-3F64-4C1D-9A43-7D2E61B0F1A5}: hands out the implementation behind an IDocObject.
const GUID IID_DocObjectImpl = {0x5B0C7E52, 0x3F64, 0x4C1D, {0x9A, 0x43, 0x7D, 0x2E, 0x61, 0xB0, 0xF1, 0xA5}};

// PdfInput is the only input kind; every other kind names an output format.
enum class PluginKind { PdfInput, Rtf, Docx, Html, Txt, Xls };

struct PluginDesc {
    std::wstring name, fileType, version;
    PluginKind kind = PluginKind::PdfInput;
    // The handle clients use to choose a plug-in: 1-based in the order EnumPlugins accepted the
    // descriptions, and 0 never matches.
    int32_t key = 0;
    bool IsInput() const { return kind == PluginKind::PdfInput; }
};

BSTR MakeBstr(const std::wstring &s) { return SysAllocStringLen(s.data(), UINT(s.size())); }
// A null BSTR becomes an empty string.
std::wstring FromBstr(BSTR b) { return b ? std::wstring(b, wcslen(b)) : std::wstring(); }

void FillInfo(const PluginDesc &d, TFileObjectInfo *info)
{
    info->PluginName = MakeBstr(d.name);
    info->FileType = MakeBstr(d.fileType);
    info->PluginVersion = MakeBstr(d.version);
    // Reserved1 carries the plug-in key; Reserved2 is 1 for an input plug-in and 2 for an output
    // plug-in.
    info->Reserved1 = d.key;
    info->Reserved2 = d.IsInput() ? 1 : 2;
}

// Reference counting and the dispatch methods nobody calls by name.
template <class I>
class ComBase : public I {
public:
    // Every object counts toward gObjects from construction to destruction.
    ComBase() { ++gObjects; }
    virtual ~ComBase() { --gObjects; }
    ComBase(const ComBase &) = delete;
    ComBase &operator=(const ComBase &) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The object deletes itself when the last reference goes; the count returned after that is
        // only a number.
        long r = --refs_;
        if (r == 0) delete this;
        return ULONG(r);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override
    {
        if (!n) return E_POINTER;
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **t) override
    {
        if (t) *t = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return DISP_E_UNKNOWNNAME; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

protected:
    // Answers for IUnknown, IDispatch and the interface's own IID with the same pointer, adding a
    // reference.
    HRESULT QueryBase(REFIID riid, const IID &own, void **ppv)
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == own) {
            *ppv = static_cast<I *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

private:
    // Starts at 1, so a newly made object already holds the one reference its creator hands out.
    std::atomic<long> refs_{1};
};

template <class T>
struct ComPtr {
    T *p = nullptr;
    ComPtr() = default;
    // Adopts an existing reference without calling AddRef; the destructor releases it.
    explicit ComPtr(T *q) : p(q) {}
    ComPtr(const ComPtr &o) : p(o.p) { if (p) p->AddRef(); }
    ComPtr &operator=(const ComPtr &o)
    {
        // AddRef comes before Release, so assigning a pointer to itself never frees the object
        // first.
        if (o.p) o.p->AddRef();
        if (p) p->Release();
        p = o.p;
        return *this;
    }
    ~ComPtr() { if (p) p->Release(); }
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

class OperationCtrl;

// What tells a file apart from its earlier self: size and times, none of them read from its content.
struct FileStamp {
    bool ok = false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Reads size and times without opening the file; ok is false when the lookup fails.
    static FileStamp Of(const std::wstring &path)
    {
        FileStamp s;
        s.ok = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &s.data) != FALSE;
        return s;
    }
    bool operator==(const FileStamp &o) const
    {
        auto same = [](const FILETIME &a, const FILETIME &b) { return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime; };
        // Two stamps compare equal only when both lookups succeeded, so a file that cannot be
        // queried never matches, not even itself.
        return ok && o.ok && data.nFileSizeLow == o.data.nFileSizeLow && data.nFileSizeHigh == o.data.nFileSizeHigh &&
               same(data.ftLastWriteTime, o.data.ftLastWriteTime) && same(data.ftCreationTime, o.data.ftCreationTime);
    }
};

// ---------------------------------------------------------------- document object
OutputKind KindOf(const PluginDesc &d)
{
    switch (d.kind) {
    case PluginKind::Docx: return OutputKind::Docx;
    case PluginKind::Html: return OutputKind::Html;
    case PluginKind::Txt: return OutputKind::Txt;
    case PluginKind::Xls: return OutputKind::Xls;
    // Rtf and the input kind both fall to Rtf; Open never writes with an input plug-in.
    default: return OutputKind::Rtf;
    }
}

class DocObject : public ComBase<IDocObject> {
public:
    explicit DocObject(PluginDesc d) : desc_(std::move(d)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        // The private IID returns the DocObject pointer itself, which lets CreateOperationCtrl
        // accept only objects made by this module.
        if (ppv && riid == IID_DocObjectImpl) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return QueryBase(riid, IID_IDocObject, ppv);
    }

    HRESULT STDMETHODCALLTYPE Finish(TFileObjectInfo *info) override;
    HRESULT STDMETHODCALLTYPE Open(BSTR path, int32_t mode, int32_t *pages) override;
    HRESULT STDMETHODCALLTYPE Close() override
    {
        std::lock_guard<std::mutex> lock(m_);
        checked_ = {};
        // A worker that already holds the document through ReadDocument keeps it alive until it
        // has finished with it.
        doc_.reset();
        writeOpen_ = false;
        // Dropping the writer here discards any output that Finish has not committed.
        writer_.reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInfo(int32_t id, void *rec) override;

    // Used by the controller's worker.
    std::shared_ptr<pdf::Document> ReadDocument()
    {
        std::lock_guard<std::mutex> lock(m_);
        // Returns a shared copy, so the document outlives a Close that runs during extraction.
        return doc_;
    }
    // Appends a page to the output; false the first time writing fails (later pages are dropped).
    bool AddPage(const PageText &page)
    {
        std::lock_guard<std::mutex> lock(m_);
        // Returns false when no output is open, so the controller reports a write error for the
        // page.
        if (!writeOpen_) return false;
        // After a failure, later pages are silently accepted and dropped; only the failing page
        // returns false.
        if (!writeFailed_) {
            bool ok = false;
            try {
                ok = writer_ && writer_->AddPage(page);
            } catch (...) {
            }
            if (!ok) {
                writeFailed_ = true;
                // Marks the failure as reported, because the controller emits the write error when
                // this returns false; Finish then does not report it a second time.
                failReported_ = true;
                return false;
            }
        }
        return true;
    }
    void SetErrorSink(std::weak_ptr<struct CtrlCore> core)
    {
        std::lock_guard<std::mutex> lock(m_);
        // Kept weak because CtrlCore holds strong references to both DocObjects; a strong link
        // back would keep both alive forever.
        errorSink_ = std::move(core);
    }
    const PluginDesc &Desc() const { return desc_; }

private:
    // Opens a file with the passwords of the last GetInfo 103. Returns the page count or a code.
    // Parsed: the file already parsed (with that status), else it is loaded here.
    int32_t LoadDocument(const std::wstring &path, std::shared_ptr<pdf::Document> &out, bool &needPassword,
                         std::shared_ptr<pdf::Document> parsed = nullptr, pdf::Status parsedStatus = pdf::Status::Ok);

    // The file GetInfo 101 parsed, taken by the GetInfo 103 that follows it on the same, unchanged
    // file (adding a file asks both in a row); any other call lets it go.
    struct Checked {
        std::wstring path;
        FileStamp stamp;
        std::shared_ptr<pdf::Document> doc;
        pdf::Status status = pdf::Status::Ok;
    };

    PluginDesc desc_;
    std::mutex m_;
    Checked checked_;
    std::shared_ptr<pdf::Document> doc_;
    std::wstring ownerPassword_, userPassword_;
    // Set by Open in write mode and cleared by Finish and Close; AddPage and Finish act only while
    // it is set.
    bool writeOpen_ = false;
    std::wstring outPath_;
    int32_t outPages_ = 0;
    std::unique_ptr<OutputWriter> writer_;  // the output being written, page by page
    bool writeFailed_ = false, failReported_ = false;
    std::weak_ptr<struct CtrlCore> errorSink_;
};

// ---------------------------------------------------------------- controller
struct Command {
    // Stop is queued by OperationCtrl::Stop so the worker clears stopRequested and reports the
    // stop in queue order.
    enum Kind { Convert, Stop } kind = Convert;
    int32_t from = 0, to = 0;
};

struct CtrlCore {
    std::mutex m;
    std::condition_variable cv;
    std::deque<Command> queue;
    bool quit = false, paused = false, stopRequested = false;
    // Pairs of cookie and sink; each sink holds one reference, released by Unadvise or by the
    // destructor.
    std::vector<std::pair<int32_t, IOperationNotify *>> sinks;
    int32_t nextCookie = 1;
    // Strong references, so both documents outlive the control object that created the core.
    ComPtr<DocObject> in, out;

    ~CtrlCore()
    {
        for (auto &s : sinks) s.second->Release();
    }

    // Calls every sink with no lock held, so a sink may call back into the engine.
    void Emit(int32_t type, int32_t d0, int32_t d1)
    {
        std::vector<IOperationNotify *> copy;
        {
            std::lock_guard<std::mutex> lock(m);
            for (auto &s : sinks) {
                // Each copied sink gets its own reference, so an Unadvise from inside Notify
                // cannot free a sink that is still in the list being called.
                s.second->AddRef();
                copy.push_back(s.second);
            }
        }
        for (auto *s : copy) {
            int32_t data[2] = {d0, d1};
            try {
                // Exceptions thrown by a sink are swallowed so they never cross the COM boundary
                // or stop the other sinks.
                s->Notify(type, data);
            } catch (...) {
            }
            s->Release();
        }
    }

    void Run();
    void ConvertOne(int32_t page);
};

void CtrlCore::ConvertOne(int32_t page)
{
    // Page numbers are 1-based; ExtractPageText takes index page - 1, so page 1 is index 0.
    Emit(kEventProgress, 0, 0);
    PageText text;
    text.pageNumber = page;
    bool readOk = false;
    // When there is no input document the text stays empty and readOk stays false, so the page is
    // reported as a read error.
    if (auto doc = in ? in->ReadDocument() : nullptr) {
        try {
            readOk = ExtractPageText(*doc, page - 1, text);
        } catch (...) {
            readOk = false;
        }
    }
    {
        // A completing page waits while paused; a stop drops it.
        std::unique_lock<std::mutex> lock(m);
        // Extraction runs even while paused; only the write waits. Stop and quit both wake this
        // wait, because Stop also clears paused.
        cv.wait(lock, [&] { return !paused || stopRequested || quit; });
        if (stopRequested || quit) return;
    }
    // The page is written even when extraction failed, as whatever text was gathered.
    bool writeOk = out && out->AddPage(text);
    // A read error takes precedence; a page with both a read and a write failure reports only the
    // read error.
    if (!readOk) Emit(kEventError, 0, kErrorRead);
    else if (!writeOk) Emit(kEventError, 0, kErrorWrite);
    Emit(kEventProgress, 100, 0);
    {
        std::lock_guard<std::mutex> lock(m);
        // A stop that arrives during the write suppresses the page-done event, though the page has
        // already been written.
        if (stopRequested || quit) return;
    }
    Emit(kEventState, 0, kStatePageDone);
}

void CtrlCore::Run()
{
    for (;;) {
        Command cmd;
        {
            std::unique_lock<std::mutex> lock(m);
            // Quit is checked before the queue, so commands still queued at shutdown are
            // abandoned.
            cv.wait(lock, [&] { return quit || !queue.empty(); });
            if (quit) return;
            cmd = queue.front();
            queue.pop_front();
        }
        if (cmd.kind == Command::Stop) {
            {
                std::lock_guard<std::mutex> lock(m);
                // stopRequested stays set until this command is reached, so every Convert ahead of
                // it ends at its next page.
                stopRequested = false;
            }
            Emit(kEventState, 0, kStateStopped);
            continue;
        }
        for (int32_t page = cmd.from; page <= cmd.to; ++page) {
            {
                std::lock_guard<std::mutex> lock(m);
                // The stop flag is checked before each page; a page already started runs on until
                // its pause check.
                if (stopRequested || quit) break;
            }
            ConvertOne(page);
        }
    }
}

class OperationCtrl : public ComBase<IOperationCtrl> {
public:
    // Both documents register this core as their error sink, so Finish can report a failed commit
    // to this controller's sinks.
    OperationCtrl(ComPtr<DocObject> in, ComPtr<DocObject> out) : core_(std::make_shared<CtrlCore>())
    {
        core_->in = in;
        core_->out = out;
        if (out) out->SetErrorSink(core_);
        if (in) in->SetErrorSink(core_);
        auto core = core_;
        // The thread holds its own copy of the core, so the core outlives this object if the
        // thread ends later.
        worker_ = std::thread([core] { core->Run(); });
    }
    ~OperationCtrl() override
    {
        {
            std::lock_guard<std::mutex> lock(core_->m);
            core_->quit = true;
        }
        core_->cv.notify_all();
        // The last Release can come from a sink called on the worker thread itself, and joining
        // there would deadlock, so the thread is detached; it returns at its next quit check and
        // its own copy of the core keeps the state valid.
        if (worker_.get_id() == std::this_thread::get_id()) worker_.detach();
        else worker_.join();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override { return QueryBase(riid, IID_IOperationCtrl, ppv); }

    HRESULT STDMETHODCALLTYPE Advise(IOperationNotify *sink, int32_t *cookie) override
    {
        if (!sink || !cookie) return E_POINTER;
        // The reference taken here belongs to the sinks list.
        sink->AddRef();
        std::lock_guard<std::mutex> lock(core_->m);
        *cookie = core_->nextCookie++;
        core_->sinks.emplace_back(*cookie, sink);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(int32_t cookie) override
    {
        IOperationNotify *gone = nullptr;
        {
            std::lock_guard<std::mutex> lock(core_->m);
            auto &s = core_->sinks;
            auto it = std::find_if(s.begin(), s.end(), [&](auto &p) { return p.first == cookie; });
            if (it != s.end()) {
                gone = it->second;
                s.erase(it);
            }
        }
        // An unknown cookie changes nothing and still returns S_OK; the release happens outside
        // the lock in case it calls back into the engine.
        if (gone) gone->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConvertPages(int32_t fromPage, int32_t toPage) override
    {
        // A reversed range is accepted; 10..3 converts pages 3 to 10.
        if (fromPage > toPage) std::swap(fromPage, toPage);
        // Caps the span at 1000000 pages beyond the start; (5, 2000000) becomes 5..1000005.
        if (toPage - fromPage > 1000000) toPage = fromPage + 1000000;
        {
            std::lock_guard<std::mutex> lock(core_->m);
            core_->queue.push_back({Command::Convert, fromPage, toPage});
        }
        core_->cv.notify_all();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Pause() override
    {
        std::lock_guard<std::mutex> lock(core_->m);
        // Needs no notify, because no waiter waits for paused to become true.
        core_->paused = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Resume() override
    {
        {
            std::lock_guard<std::mutex> lock(core_->m);
            core_->paused = false;
        }
        core_->cv.notify_all();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        {
            std::lock_guard<std::mutex> lock(core_->m);
            // Discards the pending ranges; the Stop command then marks the end of the stop for the
            // worker.
            core_->queue.clear();
            core_->queue.push_back({Command::Stop, 0, 0});
            core_->stopRequested = true;
            // Unpausing lets a page held in ConvertOne wake and see the stop.
            core_->paused = false;
        }
        core_->cv.notify_all();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved1() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved2() override { return E_NOTIMPL; }

private:
    std::shared_ptr<CtrlCore> core_;
    std::thread worker_;
};

// ---------------------------------------------------------------- document object methods
int32_t DocObject::LoadDocument(const std::wstring &path, std::shared_ptr<pdf::Document> &out, bool &needPassword,
                                std::shared_ptr<pdf::Document> parsed, pdf::Status parsedStatus)
{
    needPassword = false;
    // A document already parsed is reused together with its status instead of being loaded again.
    auto doc = parsed ? parsed : std::make_shared<pdf::Document>();
    pdf::Status st;
    try {
        st = parsed ? parsedStatus : doc->Load(path);
        if (st == pdf::Status::NeedPassword) {
            std::vector<std::wstring> pw;
            {
                std::lock_guard<std::mutex> lock(m_);
                // The passwords are copied under the lock, then checked without it.
                pw = {userPassword_, ownerPassword_};
            }
            needPassword = true;
            // A wrong password returns -1 and leaves out unchanged.
            if (!doc->Authenticate(pw)) return -1;
            st = pdf::Status::Ok;
        }
        if (st == pdf::Status::Ok) st = doc->LoadPages();
    } catch (...) {
        st = pdf::Status::Damaged;
    }
    switch (st) {
    // out is set only on success; every failure returns a negative code, or a page count of 0
    // never reaches here.
    case pdf::Status::Ok: out = doc; return doc->PageCount();
    case pdf::Status::NotFound: return kOpenNotFound;
    case pdf::Status::Unsupported: return kOpenUnsupported;
    case pdf::Status::NoPages: return kOpenNoPages;
    default: return kOpenDamaged;
    }
}

HRESULT DocObject::Open(BSTR path, int32_t mode, int32_t *pages)
{
    if (!pages) return E_POINTER;
    std::wstring p = FromBstr(path);
    if (mode == kOpenRead) {
        if (!desc_.IsInput()) return E_INVALIDARG;
        {
            std::lock_guard<std::mutex> lock(m_);
            // Any call other than the GetInfo 103 that follows a 101 drops the parse kept by the
            // 101.
            checked_ = {};
        }
        std::shared_ptr<pdf::Document> doc;
        bool needPassword;
        int32_t r = LoadDocument(p, doc, needPassword);
        std::lock_guard<std::mutex> lock(m_);
        // A failed load also replaces any earlier document with null; the result goes through
        // *pages and the call still returns S_OK.
        doc_ = doc;
        *pages = r;
        return S_OK;
    }
    if (mode == kOpenWrite) {
        if (desc_.IsInput()) return E_INVALIDARG;
        if (p.empty()) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_);
        outPath_ = p;
        // In write mode *pages is read as input, not written.
        outPages_ = *pages;
        writer_.reset();
        try {
            writer_ = OutputWriter::Open(KindOf(desc_), p);
        } catch (...) {
        }
        // A writer that fails to open marks the output failed but not reported, so AddPage drops
        // pages quietly and Finish emits one write error.
        writeFailed_ = !writer_;
        failReported_ = false;
        writeOpen_ = true;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT DocObject::GetInfo(int32_t id, void *rec)
{
    if (!rec) return E_POINTER;
    if (!desc_.IsInput()) return E_NOTIMPL;
    if (id == kInfoEncrypt) {
        auto *r = static_cast<TEncrypteInfo *>(rec);
        Checked c;
        c.path = FromBstr(r->FileName);
        // Taken before the file is read: a change while it is parsed makes the two differ.
        c.stamp = FileStamp::Of(c.path);
        c.doc = std::make_shared<pdf::Document>();
        try {
            c.status = c.doc->Load(c.path);
        } catch (...) {
            c.status = pdf::Status::Damaged;
        }
        // 4 means the file needs a password; every other result, including a failure, reports 0.
        r->EncryptState = c.status == pdf::Status::NeedPassword ? 4 : 0;
        // A failed parse is not kept, so a following 103 loads the file again.
        if (c.status != pdf::Status::Ok && c.status != pdf::Status::NeedPassword) c = {};
        std::lock_guard<std::mutex> lock(m_);
        checked_ = std::move(c);
        return S_OK;
    }
    if (id == kInfoPassword) {
        auto *r = static_cast<TPasswdInfo *>(rec);
        std::wstring path = FromBstr(r->FileName);
        Checked c;
        {
            std::lock_guard<std::mutex> lock(m_);
            ownerPassword_ = FromBstr(r->OwnerPassword);
            userPassword_ = FromBstr(r->UserPassword);
            // The kept parse is taken in every case, so it is used at most once.
            c = std::move(checked_);
            checked_ = {};
        }
        // The parse is reused only for the same path with an unchanged size and times.
        if (c.doc && (c.path != path || !(c.stamp == FileStamp::Of(path)))) c = {};
        std::shared_ptr<pdf::Document> doc;
        bool needPassword;
        int32_t n = LoadDocument(path, doc, needPassword, c.doc, c.status);
        // Zero pages and every error code are both reported as -1. The document loaded here is not
        // kept; Open loads the file again.
        r->PageCount = n > 0 ? n : -1;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT DocObject::Finish(TFileObjectInfo *info)
{
    std::unique_ptr<OutputWriter> writer;
    bool active, failed, reported;
    std::weak_ptr<CtrlCore> sink;
    {
        std::lock_guard<std::mutex> lock(m_);
        active = writeOpen_;
        // The writer is moved out under the lock so Commit runs without holding m_.
        writer.swap(writer_);
        failed = writeFailed_;
        reported = failReported_;
        writeOpen_ = false;
        sink = errorSink_;
    }
    // Info is filled even when no output was open.
    if (info) FillInfo(desc_, info);
    if (!active) return S_OK;
    bool ok = false;
    // Commit runs only when no page failed and the writer exists.
    if (!failed && writer) {
        try {
            ok = writer->Commit();
        } catch (...) {
            ok = false;
        }
    }
    writer.reset();  // removes the temporary file when it was not committed
    // A failure is emitted once: not when AddPage already reported it, and not when the controller
    // is gone.
    if (!ok && !reported)
        if (auto core = sink.lock()) core->Emit(kEventError, 0, kErrorWrite);
    return S_OK;
}

// ---------------------------------------------------------------- plug-in enumerator
class KeyEnum : public IEnumVARIANT {
public:
    // Not based on ComBase, because IEnumVARIANT is not a dispatch interface.
    explicit KeyEnum(std::vector<int32_t> keys, size_t pos = 0) : keys_(std::move(keys)), pos_(pos) { ++gObjects; }
    virtual ~KeyEnum() { --gObjects; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IEnumVARIANT) {
            *ppv = static_cast<IEnumVARIANT *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        long r = --refs_;
        if (!r) delete this;
        return ULONG(r);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT *rgVar, ULONG *fetched) override
    {
        if (!rgVar) return E_POINTER;
        ULONG n = 0;
        while (n < celt && pos_ < keys_.size()) {
            VariantInit(&rgVar[n]);
            rgVar[n].vt = VT_I4;
            rgVar[n].lVal = keys_[pos_++];
            ++n;
        }
        if (fetched) *fetched = n;
        // Returns S_FALSE when fewer than celt keys were left, with *fetched holding the count
        // actually returned.
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override
    {
        size_t left = keys_.size() - pos_;
        // Skipping past the end clamps at the end and returns S_FALSE.
        pos_ += std::min<size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        pos_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT **out) override
    {
        if (!out) return E_POINTER;
        *out = new KeyEnum(keys_, pos_);
        return S_OK;
    }

private:
    std::atomic<long> refs_{1};
    std::vector<int32_t> keys_;
    size_t pos_;
};

bool KindFromName(const std::wstring &s, PluginKind &k)
{
    static const std::pair<const wchar_t *, PluginKind> kinds[] = {{L"pdf", PluginKind::PdfInput}, {L"rtf", PluginKind::Rtf},
                                                                  {L"docx", PluginKind::Docx},     {L"html", PluginKind::Html},
                                                                  {L"txt", PluginKind::Txt},       {L"xls", PluginKind::Xls}};
    for (auto &p : kinds)
        if (_wcsicmp(p.first, s.c_str()) == 0) {
            k = p.second;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- root object
class EnumCtrl : public ComBase<IEnumCtrl> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override { return QueryBase(riid, IID_IEnumCtrl, ppv); }

    // Reads the plug-in descriptions ("*.plugin", ini format, section [Plugin]) in the folder.
    HRESULT STDMETHODCALLTYPE EnumPlugins(BSTR folder, int32_t *count) override
    {
        if (!count) return E_POINTER;
        std::wstring dir = FromBstr(folder);
        // Appends a separator so the pattern and the file names join onto the folder.
        if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
        std::vector<std::wstring> files;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((dir + L"*.plugin").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(fd.cFileName);
            } while (FindNextFileW(h, &fd) && files.size() < 1000);
            FindClose(h);
        }
        // Sorting fixes the key order by file name, independent of directory order.
        std::sort(files.begin(), files.end());
        std::vector<PluginDesc> found;
        for (auto &f : files) {
            std::wstring path = dir + f;
            auto read = [&](const wchar_t *key) {
                // Values longer than 259 characters are truncated by the 260-character buffer.
                wchar_t buf[260] = {};
                GetPrivateProfileStringW(L"Plugin", key, L"", buf, 260, path.c_str());
                return std::wstring(buf);
            };
            PluginDesc d;
            d.name = read(L"Name");
            d.fileType = read(L"FileType");
            d.version = read(L"Version");
            // A description without a file type, a version or a known kind is skipped and uses no
            // key.
            if (d.fileType.empty() || d.version.empty() || !KindFromName(read(L"Kind"), d.kind)) continue;
            // Keys count only accepted files; for a.plugin, a bad b.plugin and c.plugin, the keys
            // are 1 and 2.
            d.key = int32_t(found.size() + 1);
            found.push_back(d);
        }
        std::lock_guard<std::mutex> lock(m_);
        // Each call replaces the earlier list, so keys from an earlier enumeration may now name
        // other plug-ins.
        plugins_ = std::move(found);
        *count = int32_t(plugins_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPluginEnum(IEnumVARIANT **out) override
    {
        if (!out) return E_POINTER;
        std::vector<int32_t> keys;
        {
            std::lock_guard<std::mutex> lock(m_);
            // The enumerator holds a snapshot of the keys; a later EnumPlugins does not change it.
            for (auto &p : plugins_) keys.push_back(p.key);
        }
        *out = new KeyEnum(std::move(keys));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPluginInfo(int32_t key, TFileObjectInfo *info) override
    {
        if (!info) return E_POINTER;
        PluginDesc d;
        if (!Find(key, d)) return E_INVALIDARG;
        FillInfo(d, info);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateDocObject(int32_t key, IDocObject **doc) override
    {
        if (!doc) return E_POINTER;
        *doc = nullptr;
        PluginDesc d;
        if (!Find(key, d)) return E_INVALIDARG;
        *doc = new DocObject(d);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateOperationCtrl(IDocObject *inDoc, IDocObject *outDoc, IOperationCtrl **ctrl) override
    {
        if (!ctrl) return E_POINTER;
        *ctrl = nullptr;
        ComPtr<DocObject> in, out;
        // The private IID accepts only this module's DocObjects; the reference QueryInterface adds
        // is adopted by the ComPtr.
        if (!inDoc || FAILED(inDoc->QueryInterface(IID_DocObjectImpl, (void **)&in.p))) return E_INVALIDARG;
        if (!outDoc || FAILED(outDoc->QueryInterface(IID_DocObjectImpl, (void **)&out.p))) return E_INVALIDARG;
        try {
            *ctrl = new OperationCtrl(in, out);
        } catch (...) {
            // Thread creation failure also lands here, because std::thread throws when it cannot
            // start.
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

private:
    bool Find(int32_t key, PluginDesc &d)
    {
        std::lock_guard<std::mutex> lock(m_);
        for (auto &p : plugins_)
            if (p.key == key && key != 0) {
                d = p;
                return true;
            }
        return false;
    }
    std::mutex m_;
    std::vector<PluginDesc> plugins_;
};

// ---------------------------------------------------------------- class factory
class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        // The factory is a static object that is never deleted; its references only count toward
        // gObjects so the DLL stays loaded while they are held.
        ++gObjects;
        return 2;
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        --gObjects;
        return 1;
    }
    // For IID_IUnknown the root object's IEnumCtrl pointer is returned (the client uses it as such).
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        EnumCtrl *root = new (std::nothrow) EnumCtrl();
        if (!root) return E_OUTOFMEMORY;
        // The root starts with one reference and QueryInterface adds a second for the caller;
        // releasing the first deletes the root when QueryInterface failed.
        HRESULT hr = root->QueryInterface(riid, ppv);
        root->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        // Each LockServer(TRUE) must be matched by a FALSE before the DLL can unload.
        if (lock) ++gLocks;
        else --gLocks;
        return S_OK;
    }
};

// The single factory every DllGetClassObject call hands out.
Factory gFactory;

const wchar_t kClsidKey[] = L"Software\\Classes\\CLSID\\{0E2071A3-84F8-4202-97DE-4EF8F1A47013}";

bool WriteRegistration(HKEY root, const std::wstring &path)
{
    HKEY key;
    std::wstring sub = std::wstring(kClsidKey) + L"\\InprocServer32";
    if (RegCreateKeyExW(root, sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) return false;
    static const wchar_t model[] = L"Both";
    // The stored size includes the terminating null, as REG_SZ expects.
    bool ok = RegSetValueExW(key, nullptr, 0, REG_SZ, (const BYTE *)path.c_str(), DWORD((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
              RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, (const BYTE *)model, sizeof model) == ERROR_SUCCESS;
    RegCloseKey(key);
    HKEY top;
    // The display name is written on a best-effort basis; its failure does not change the result.
    if (RegOpenKeyExW(root, kClsidKey, 0, KEY_WRITE, &top) == ERROR_SUCCESS) {
        static const wchar_t name[] = L"qsFolio conversion engine";
        RegSetValueExW(top, nullptr, 0, REG_SZ, (const BYTE *)name, sizeof name);
        RegCloseKey(top);
    }
    return ok;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // Kept for GetModuleFileNameW in DllRegisterServer; thread attach and detach calls are not
        // needed.
        gModule = inst;
        DisableThreadLibraryCalls(inst);
    }
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void **ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Serves only the engine's one class.
    if (clsid != CLSID_QSFolioEngine) return CLASS_E_CLASSNOTAVAILABLE;
    return gFactory.QueryInterface(riid, ppv);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // Unloading is allowed only when no object, factory reference or server lock remains.
    return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE;
}

// Registers per machine when allowed, else for the current user.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer()
{
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(gModule, path, DWORD(std::size(path)));
    // Fails when the path cannot be read or may be truncated, since a filled buffer leaves no room
    // for the terminator.
    if (n == 0 || n >= std::size(path)) return HRESULT(0x80040201L);  // SELFREG_E_CLASS
    if (WriteRegistration(HKEY_LOCAL_MACHINE, path) || WriteRegistration(HKEY_CURRENT_USER, path)) return S_OK;
    return HRESULT(0x80040201L);  // SELFREG_E_CLASS
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    // Removes both registrations and ignores the results, so unregistering always reports success.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClsidKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kClsidKey);
    return S_OK;
}
