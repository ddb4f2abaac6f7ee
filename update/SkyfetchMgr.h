// The update answer model, the what's-new HTML and the update manager.
#pragma once
#include "FSxmldom.h"
#include "HttpThreadPool.h"
#include "Object.h"
#include <memory>
#include <vector>

class TUpdateVersionItem : public TObject {
    VCL_CLASS(TUpdateVersionItem, TObject)
public:
    String Version;   // as the server sent it
    String Text;      // one news line per text line
    // Version and Text from the entry's child elements (names ignore case); missing ones give "".
    void LoadFromNode(const IXMLNodePtr &Entry);
};

class TUpdateVersionList;

class TUpdateVersionListEnumerator {
public:
    explicit TUpdateVersionListEnumerator(const TUpdateVersionList *List) : FList(List) {}
    bool MoveNext();
    TUpdateVersionItem *GetCurrent() const;
    // Range-for support.
    TUpdateVersionItem *operator*() const { return GetCurrent(); }
    TUpdateVersionListEnumerator &operator++() { MoveNext(); return *this; }
    bool operator!=(const TUpdateVersionListEnumerator &Other) const { return FIndex != Other.FIndex; }

private:
    friend class TUpdateVersionList;
    const TUpdateVersionList *FList;
    int FIndex = -1;
};

// Owns its items.
class TUpdateVersionList : public TObject {
    VCL_CLASS(TUpdateVersionList, TObject)
public:
    TUpdateVersionItem *Add();
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    TUpdateVersionItem *Items(int Index) const;   // EListError outside the range
    TUpdateVersionListEnumerator GetEnumerator() const { return TUpdateVersionListEnumerator(this); }
    TUpdateVersionListEnumerator begin() const;
    TUpdateVersionListEnumerator end() const;

private:
    std::vector<std::unique_ptr<TUpdateVersionItem>> FItems;
};

class TUpdateResponse : public TObject {
    VCL_CLASS(TUpdateResponse, TObject)
public:
    String ExeUrl;                  // empty: no newer version
    TUpdateVersionList Items;       // answer order; the first is the latest version

    // Nothing for a missing element (false, values kept). An element without a WhatNews child is
    // no update answer (a captive portal's page, say): the response is cleared and false returned.
    bool LoadFromNode(const IXMLNodePtr &DocumentElement);
    // Parses answer bytes; false (and cleared) when they are no XML or no update answer.
    bool LoadFromXML(const std::string &Bytes);
    void Clear();
    String LatestVersion() const;
    // One block per item: "Version:" label, the version and the escaped news lines.
    String WhatsNewHtml() const;
};

// The caller's check handler: status 1 with a parsed answer, 2 for any failure.
using TUpdateCheckEvent = TMethod<void(TObject *Task, unsigned char Status, TUpdateResponse *Response)>;

// Runs the update protocol: fetches the answer and downloads the installer through the worker pool.
// Handlers run on the main thread; all methods are called there.
class TSkyfetchMgr : public TObject {
    VCL_CLASS(TSkyfetchMgr, TObject)
public:
    TSkyfetchMgr();
    ~TSkyfetchMgr() override;

    TUpdateResponse *Response;
    THttpGet *HttpGetter;
    TUpdateCheckEvent CheckHandler;
    THttpFileDoneEvent DownloadDoneHandler;
    THTTPProgressEvent DownloadProgressHandler;
    // Why the last installer download was rejected (empty after a success).
    String LastDownloadError;
    // The file whose signer an installer must share; empty means the running program.
    String SignerReference;

    // Cancels this manager's transfers and queues a fetch of the answer.
    bool CheckForUpdate(const String &URL, const TUpdateCheckEvent &Handler);
    // Done handler of the answer fetch. A fetch that failed, or an answer that is no update answer,
    // clears Response and reaches the check handler as status 2.
    void CheckDone(TObject *Task, unsigned char Status, const IXMLDocumentPtr &Document);
    // Downloads Response.ExeUrl into a fresh folder under the temporary folder, named from the URL's
    // path. The done handler gets status 1 only for an installer whose signature verified; one that
    // fails is deleted and reported as 2 (LastDownloadError says why). False, with nothing queued,
    // when ExeUrl is empty or no folder could be made.
    bool DownloadUpdate(const THttpFileDoneEvent &DoneHandler, const THTTPProgressEvent &ProgressHandler);
    void CancelAll();

private:
    void DownloadFinished(TObject *Task, unsigned char Status, const String &FileName);
};
