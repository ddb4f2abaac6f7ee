/*
 * Loads an update-check XML reply, with an ExeUrl and a WhatNews list whose entries hold Version
 * and Text, into TUpdateResponse and renders the news as HTML. TSkyfetchMgr fetches that reply
 * asynchronously through THttpGet and passes the filled or cleared Response to the check handler.
 * DownloadUpdate relies on an earlier successful check for ExeUrl. It saves the installer into a
 * new unique folder, verifies the signature when the download completes, and deletes the file on
 * any failure before calling the done handler.
 */
#include "SkyfetchMgr.h"
#include "Lists.h"
#include "StringList.h"
#include "UpdateTexts.h"
#include "InstallerCheck.h"
#include "WideFileUtils.h"
#include "XMLLookupTables.h"

namespace {
String ChildElementText(const IXMLNodePtr &Parent, const String &Name)
{
    IXMLNodePtr child = ChildElement(Parent, Name);
    return child ? child->GetText() : String();
}
} // namespace

void TUpdateVersionItem::LoadFromNode(const IXMLNodePtr &Entry)
{
    Version = ChildElementText(Entry, L"Version");
    Text = ChildElementText(Entry, L"Text");
}

bool TUpdateVersionListEnumerator::MoveNext()
{
    // On an empty list the index goes straight to Count(), which is 0, the same index end() uses,
    // so begin() equals end().
    if (FIndex < FList->Count() - 1) {
        ++FIndex;
        return true;
    }
    FIndex = FList->Count();   // past the end, so range-for stops
    return false;
}

TUpdateVersionItem *TUpdateVersionListEnumerator::GetCurrent() const { return FList->Items(FIndex); }

TUpdateVersionItem *TUpdateVersionList::Add()
{
    FItems.push_back(std::make_unique<TUpdateVersionItem>());
    return FItems.back().get();
}

TUpdateVersionItem *TUpdateVersionList::Items(int Index) const
{
    // Out-of-range access throws EListError rather than returning null.
    if (Index < 0 || Index >= Count()) throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    return FItems[Index].get();
}

TUpdateVersionListEnumerator TUpdateVersionList::begin() const
{
    TUpdateVersionListEnumerator e(this);
    e.MoveNext();
    return e;
}

TUpdateVersionListEnumerator TUpdateVersionList::end() const
{
    TUpdateVersionListEnumerator e(this);
    e.FIndex = Count();
    return e;
}

bool TUpdateResponse::LoadFromNode(const IXMLNodePtr &DocumentElement)
{
    if (!DocumentElement) return false;
    IXMLNodePtr whatNews = ChildElement(DocumentElement, L"WhatNews");
    // A reply without WhatNews is treated as invalid and leaves the response empty.
    if (!whatNews) {
        Clear();
        return false;
    }
    ExeUrl = ChildElementText(DocumentElement, L"ExeUrl");
    Items.Clear();
    IXMLNodeListPtr entries = whatNews->GetChildNodes();
    for (int i = 0, n = entries ? entries->ItemCount() : 0; i < n; ++i) {
        IXMLNodePtr entry = entries->GetItem(i);
        // Only element children become entries; text and comment nodes between them are skipped.
        if (entry && entry->GetNodeType() == ntElement) Items.Add()->LoadFromNode(entry);
    }
    return true;
}

bool TUpdateResponse::LoadFromXML(const std::string &Bytes)
{
    try {
        // Parse errors thrown as Exception are caught, so any failure ends in an empty response
        // and false.
        IXMLDocumentPtr doc = CreateXMLDocFromXML(Bytes);
        IXMLElementPtr root = doc ? doc->GetDocumentElement() : IXMLElementPtr();
        if (root && LoadFromNode(IXMLNodePtr(root.get()))) return true;
    } catch (const Exception &) {
    }
    Clear();
    return false;
}

void TUpdateResponse::Clear()
{
    ExeUrl.clear();
    Items.Clear();
}

// The first entry is taken as the latest; an empty list gives an empty string.
String TUpdateResponse::LatestVersion() const { return Items.Count() > 0 ? Items.Items(0)->Version : String(); }

String TUpdateResponse::WhatsNewHtml() const
{
    String result;
    String label = UpdateText(INF_UpdateVersion);
    for (TUpdateVersionItem *item : Items) {
        TStringList lines;
        lines.SetText(item->Text);
        String entries;
        // Blank lines are dropped. Text "Fix A\r\n\r\nFix B" yields "<li>Fix A</li><li>Fix
        // B</li>".
        for (int i = 0; i < lines.Count(); ++i) {
            String line = lines.Get(i);
            if (!line.empty()) entries += Format(L"<li>%s</li>", {XMLEscapeText(line, true)});
        }
        // The server's version label is escaped like the news lines.
        result += Format(L"<b>%s %s</b>\r\n<b><br>What's new:<br></b>\r\n<ul>%s</ul>",
                         {label, XMLEscapeText(item->Version, true), entries});
    }
    return result;
}

TSkyfetchMgr::TSkyfetchMgr() : Response(new TUpdateResponse), HttpGetter(new THttpGet) {}

TSkyfetchMgr::~TSkyfetchMgr()
{
    // Requests owned by this manager are cancelled before HttpGetter and Response are deleted,
    // since CheckDone and DownloadFinished use them.
    THttpGet::CancelOwner(this);
    delete HttpGetter;
    delete Response;
}

bool TSkyfetchMgr::CheckForUpdate(const String &URL, const TUpdateCheckEvent &Handler)
{
    // Cancels any earlier check, so only the newest request calls CheckHandler.
    THttpGet::CancelOwner(this);
    CheckHandler = Handler;
    return THttpGet::GetXML(URL, String(), MakeMethod(this, &TSkyfetchMgr::CheckDone));
}

void TSkyfetchMgr::CheckDone(TObject *Task, unsigned char Status, const IXMLDocumentPtr &Document)
{
    bool loaded = false;
    if (Status == 1) {
        try {
            IXMLElementPtr root = Document ? Document->GetDocumentElement() : IXMLElementPtr();
            loaded = root && Response->LoadFromNode(IXMLNodePtr(root.get()));
        } catch (const Exception &) {
            loaded = false;
        }
    }
    // Any load failure is reported as status 2 with an empty Response, so the handler never sees
    // partial data.
    if (!loaded) {
        Response->Clear();
        Status = 2;
    }
    if (CheckHandler) CheckHandler(Task, Status, Response);
}

bool TSkyfetchMgr::DownloadUpdate(const THttpFileDoneEvent &DoneHandler, const THTTPProgressEvent &ProgressHandler)
{
    LastDownloadError.clear();
    // Returns false without setting LastDownloadError when no check has supplied an ExeUrl.
    if (Response->ExeUrl.empty()) return false;
    String folder = CreateUniqueDownloadFolder();
    if (folder.empty()) {
        LastDownloadError = L"no download folder could be created";
        return false;
    }
    String target = folder + InstallerFileNameFromUrl(Response->ExeUrl);
    DownloadDoneHandler = DoneHandler;
    DownloadProgressHandler = ProgressHandler;
    return THttpGet::GetFile(Response->ExeUrl, String(), this, MakeMethod(this, &TSkyfetchMgr::DownloadFinished),
                             ProgressHandler, target);
}

void TSkyfetchMgr::DownloadFinished(TObject *Task, unsigned char Status, const String &FileName)
{
    String error;
    if (Status == 1) {
        String reference = SignerReference.empty() ? WideGetModuleFileName(nullptr) : SignerReference;
        // SignerReference, when set, replaces the running program as the signer to match. A
        // rejected file is already deleted when the handler gets status 2.
        if (!CheckDownloadedInstallerAgainst(FileName, reference, error)) {
            LastDownloadError = L"The downloaded installer was rejected: " + error;
            Status = 2;
        }
    } else {
        // Nothing of a failed download stays behind.
        DeleteFileW(FileName.c_str());
        RemoveDirectoryW(WideExtractFilePath(FileName).c_str());
        // Status 3 is reported as a timeout; every other non-success status is a generic failure.
        LastDownloadError = Status == 3 ? L"The download timed out." : L"The download failed.";
    }
    if (DownloadDoneHandler) DownloadDoneHandler(Task, Status, FileName);
}

void TSkyfetchMgr::CancelAll()
{
    THttpGet::CancelOwner(this);
    // The handlers are cancelled as well as the owner's requests, in addition to CancelOwner.
    THttpGet::Cancel(DownloadDoneHandler);
    THttpGet::Cancel(DownloadProgressHandler);
}
