// A PDF file, mapped into memory: cross references (tables, streams, incremental updates, repair),
// objects (with object streams), the standard security handler and the page tree.
// One thread uses a document at a time.
#pragma once
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>
#include "PdfObject.h"

namespace pdf {

enum class Status { Ok, NotFound, Damaged, Unsupported, NeedPassword, NoPages };

// What the page tree gives a page. The page's own dictionary is fetched again when the page is
// read, so that memory does not grow with the number of pages.
struct PageInfo {
    uint32_t num = 0;   // the page object; 0 when the page is no indirect object
    Object dict;        // only for a page that is no indirect object
    Object resources;   // inherited from the page tree
    int rotate = 0;
    double box[4] = {0, 0, 612, 792};
};

inline constexpr size_t kMaxFileSize = size_t(1) << 30;
inline constexpr size_t kMaxPages = 1u << 20;
// Parsed objects and decoded object streams kept for reuse; more are parsed again when needed.
inline constexpr size_t kCachedObjects = 256;
inline constexpr size_t kKeptObjStms = 16;

class Document {
public:
    Document() = default;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    ~Document();

    // Reads and parses the structure; an encrypted file is authenticated with the empty user
    // password right away. Status NeedPassword: call Authenticate.
    Status Load(const std::wstring &path);
    Status LoadBytes(std::string bytes);
    bool IsEncrypted() const { return encrypted_; }
    bool Authenticated() const { return !encrypted_ || !fileKey_.empty() || authenticatedEmptyKey_; }
    int Revision() const { return sec_.r; }
    // Tries each password as user and as owner password (plus the empty one). True when one opens.
    bool Authenticate(const std::vector<std::wstring> &passwords);
    // Walks the page tree. NoPages for a tree without pages, Damaged when there is no tree.
    Status LoadPages();
    int PageCount() const { return int(pages_.size()); }
    const PageInfo *Page(int index) const { return index >= 0 && index < int(pages_.size()) ? &pages_[index] : nullptr; }
    // The page's dictionary and its resources (its own, else those it inherits).
    Object PageDict(const PageInfo &page) { return page.num ? Resolve(Object::MakeRef(page.num, 0)) : page.dict; }
    Object PageResources(const PageInfo &page, const Object &dict)
    {
        const Object &own = dict.Get("Resources");
        return own.IsNull() ? page.resources : own;
    }

    Object Resolve(const Object &o, int depth = 0);
    Object Fetch(uint32_t num);
    const Object &Trailer() const { return trailer_; }
    // Objects derived from indirect objects (fonts), kept for the document's life.
    std::shared_ptr<void> &Derived(uint32_t num) { return derived_[num]; }
    size_t DerivedCount() const { return derived_.size(); }
    // Working buffers of the text extraction, reused from page to page.
    std::shared_ptr<void> &PageScratch() { return pageScratch_; }
    // A buffer kept with the document for decoding one kind of stream (font programs, maps, forms
    // at each depth): large blocks freed and taken again cost page faults under Wine.
    std::string &Scratch(size_t slot) { return scratch_[slot < kScratchSlots ? slot : kScratchSlots - 1]; }
    static constexpr size_t kScratchSlots = 16;

    // Decrypts and decodes a stream's data. False when a filter is unsupported or the data is damaged.
    bool DecodeStream(const Object &stream, std::string &out);

private:
    struct XrefEntry {
        uint8_t type = 0;  // 1 offset, 2 in object stream
        bool present = false;
        uint32_t index = 0;
        uint64_t offset = 0;
    };
    // Cross references by object number: a plain array for the usual dense numbering, a map for
    // numbers far beyond the count (a damaged or hostile table).
    class XrefTable {
    public:
        size_t count(uint32_t num) const { return Get(num) ? 1 : 0; }
        const XrefEntry *Get(uint32_t num) const
        {
            if (num < dense_.size()) return dense_[num].present ? &dense_[num] : nullptr;
            auto it = sparse_.find(num);
            return it != sparse_.end() ? &it->second : nullptr;
        }
        void Set(uint32_t num, XrefEntry entry)
        {
            XrefEntry &slot = Slot(num);
            slot = entry;
            slot.present = true;
        }
        XrefEntry &Slot(uint32_t num)
        {
            XrefEntry *e;
            if (num < dense_.size() || num < 4 * (present_ + 1024)) {
                if (num >= dense_.size()) dense_.resize(std::max<size_t>(size_t(num) + 1, dense_.size() * 3 / 2));
                e = &dense_[num];
            } else {
                e = &sparse_[num];
            }
            if (!e->present) ++present_;
            e->present = true;
            return *e;
        }
        void clear() { dense_.clear(); dense_.shrink_to_fit(); sparse_.clear(); present_ = 0; }
        template <class F> void ForEach(F f) const
        {
            for (size_t i = 0; i < dense_.size(); ++i)
                if (dense_[i].present) f(uint32_t(i), dense_[i]);
            for (auto &[num, e] : sparse_) f(num, e);
        }

    private:
        std::vector<XrefEntry> dense_;
        std::unordered_map<uint32_t, XrefEntry> sparse_;
        size_t present_ = 0;
    };
    bool ReadXref(size_t offset, int depth, std::set<size_t> &seen);
    bool ReadXrefTable(size_t offset, int depth, std::set<size_t> &seen);
    bool ReadXrefStream(size_t offset, int depth, std::set<size_t> &seen);
    void MergeTrailer(const Object &dict);
    bool Repair();
    bool ParseIndirect(size_t offset, uint32_t expectNum, Object &out, bool decrypt);
    bool LoadFromObjStm(uint32_t stmNum, uint32_t index, uint32_t num, Object &out);
    void DecryptStrings(Object &o, uint32_t num, uint32_t gen, int depth);
    std::string DecryptData(const std::string &data, uint32_t num, uint32_t gen, bool isString);
    bool SetupSecurity();
    bool TryUser(const std::string &pw);
    bool TryOwner(const std::string &pw);
    std::string ComputeKeyR4(const std::string &pw) const;
    std::string HashR6(const std::string &pw, std::string_view salt, std::string_view udata) const;
    void WalkPages(const Object &node, const Object &resources, int rotate, const double *box, int depth, std::set<uint32_t> &visited);

    Status Parse(std::string_view bytes);
    void Unmap();

    std::string_view data_;      // the file's bytes: a mapped view or owned_
    const void *mapped_ = nullptr;
    std::string owned_;
    XrefTable xref_;
    Object trailer_;
    bool repaired_ = false;
    std::unordered_map<uint32_t, Object> cache_;
    std::set<uint32_t> resolving_;
    std::map<uint32_t, std::vector<std::pair<uint32_t, size_t>>> objStmIndex_;
    std::map<uint32_t, std::shared_ptr<std::string>> objStmData_;
    std::vector<PageInfo> pages_;
    std::unordered_map<uint32_t, std::shared_ptr<void>> derived_;
    std::shared_ptr<void> pageScratch_;
    std::string scratch_[kScratchSlots];
    std::string decryptBuf_, filterBuf_;  // DecodeStream's own, used by the outermost call only
    int decodeDepth_ = 0;

    struct Security {
        int v = 0, r = 0, lengthBytes = 5;
        std::string o, u, oe, ue;
        int32_t p = 0;
        bool encryptMetadata = true;
        std::string id0;
        enum Method { None, Rc4, Aes128, Aes256 } stm = Rc4, str = Rc4;
    } sec_;
    bool encrypted_ = false;
    bool authenticatedEmptyKey_ = false;
    bool emptyUserFailed_ = false;
    uint32_t encryptObjNum_ = 0;
    std::string fileKey_;
    bool decrypting_ = false;
};

// PDFDocEncoding of a password (characters without a code become '?').
std::string ToPdfDocEncoding(const std::wstring &s);
std::string ToUtf8(const std::wstring &s);
// Unicode of one PDFDocEncoding byte.
uint32_t PdfDocToUnicode(unsigned char c);
// A text string: UTF-16BE after its byte order mark, UTF-8 after its mark, else PDFDocEncoding.
std::wstring TextString(std::string_view s);

}  // namespace pdf
