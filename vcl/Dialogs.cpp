/*
 * Shows the system Open dialog and folder-browse dialog modally. TOpenDialog::Execute turns its
 * properties into an OPENFILENAMEW and calls through GetOpenFileNameHook, retrying with a larger
 * name buffer when the system reports it too small. On success it writes the chosen paths, filter
 * index and read-only state back. SelectDirectory builds a BROWSEINFOW, seeds the start folder
 * through BrowseCallback, calls BrowseForFolderHook and turns the returned item list into a path.
 * Both bracket the modal call with Application's ModalStarted/ModalFinished, also when the call
 * throws, and take DefaultOwner's window when no owner is given.
 */
#include "Dialogs.h"
#include "Forms.h"
#include <algorithm>

// Default hook: the system call, with the extended error read at once so a later call cannot
// overwrite it; a plain cancel gives false with Error 0.
std::function<bool(OPENFILENAMEW &, DWORD &)> GetOpenFileNameHook = [](OPENFILENAMEW &Ofn, DWORD &Error) {
    const bool ok = GetOpenFileNameW(&Ofn) != FALSE;
    Error = ok ? 0 : CommDlgExtendedError();
    return ok;
};

std::function<PIDLIST_ABSOLUTE(BROWSEINFOW &)> BrowseForFolderHook = [](BROWSEINFOW &Info) {
    return SHBrowseForFolderW(&Info);
};

namespace {

// Runs during static initialization, so TOpenDialog is registered as soon as the module loads; the
// flag itself is not read.
const bool kRegistered = [] {
    RegisterClasses({TOpenDialog::StaticClass()});
    return true;
}();

// Room for 200 paths of MAX_PATH characters and their folder.
constexpr size_t kInitialNameBuffer = 200 * (MAX_PATH + 1) + MAX_PATH + 2;

// The active form's window, else the main form's; nullptr without an Application, which the
// dialogs pass on as no owner.
HWND DefaultOwner()
{
    if (!Application) return nullptr;
    if (HWND h = Application->ActiveFormHandle()) return h;
    return Application->MainFormHandle();
}

// Entry i of the table is the flag for TOpenOption(i), so the table must follow the enum's order.
// Entry 16 (ofOldStyleDialog) is 0 because that option works by leaving OFN_EXPLORER out below.
DWORD OptionFlags(TOpenOptions Options)
{
    static const DWORD flags[] = {
        OFN_READONLY,        OFN_OVERWRITEPROMPT,   OFN_HIDEREADONLY,      OFN_NOCHANGEDIR,
        OFN_SHOWHELP,        OFN_NOVALIDATE,        OFN_ALLOWMULTISELECT,  OFN_EXTENSIONDIFFERENT,
        OFN_PATHMUSTEXIST,   OFN_FILEMUSTEXIST,     OFN_CREATEPROMPT,      OFN_SHAREAWARE,
        OFN_NOREADONLYRETURN, OFN_NOTESTFILECREATE, OFN_NONETWORKBUTTON,   OFN_NOLONGNAMES,
        0,                   OFN_NODEREFERENCELINKS, OFN_ENABLEINCLUDENOTIFY, OFN_ENABLESIZING,
        OFN_DONTADDTORECENT, OFN_FORCESHOWHIDDEN};
    DWORD r = 0;
    for (int i = 0; i < int(sizeof(flags) / sizeof(flags[0])); ++i)
        if (Options.Contains(TOpenOption(i))) r |= flags[i];
    if (!Options.Contains(ofOldStyleDialog)) r |= OFN_EXPLORER;
    return r;
}

// The names the dialog returned: one full path, or a folder followed by names (NUL separated,
// ending in two NULs).
std::vector<String> ParseNames(const wchar_t *Buffer, size_t Size)
{
    // Splits at NULs until an empty string or Size. Example: "C:\Dir\0a.txt\0b.txt\0\0" gives
    // C:\Dir\a.txt and C:\Dir\b.txt; "C:\x.txt\0\0" comes back as its one full path; a buffer
    // starting with NUL gives no names.
    std::vector<String> parts;
    size_t i = 0;
    while (i < Size && Buffer[i]) {
        const size_t start = i;
        while (i < Size && Buffer[i]) ++i;
        parts.emplace_back(Buffer + start, i - start);
        ++i;
    }
    if (parts.size() <= 1) return parts;
    String folder = parts[0];
    // A folder that already ends in a backslash gets no second one.
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    std::vector<String> files;
    for (size_t k = 1; k < parts.size(); ++k) files.push_back(folder + parts[k]);
    return files;
}

} // namespace

void TCommonDialog::Publish(TClassPublisher &p)
{
    p.Property(L"HelpContext", &TCommonDialog::HelpContext, &TCommonDialog::SetHelpContext);
    p.Property(L"OnClose", &TCommonDialog::OnClose, &TCommonDialog::OnClose);
    p.Property(L"OnShow", &TCommonDialog::OnShow, &TCommonDialog::OnShow);
}

bool TCommonDialog::Execute() { return Execute(DefaultOwner()); }

TOpenDialog::TOpenDialog(TComponent *AOwner) : TCommonDialog(AOwner), FFiles(new TStringList) {}

TOpenDialog::~TOpenDialog() { delete FFiles; }

void TOpenDialog::Publish(TClassPublisher &p)
{
    p.Property(L"DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt);
    p.Property(L"FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName);
    p.Property(L"Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter);
    p.Property(L"FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex);
    p.Property(L"InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir);
    p.Property(L"Options", &TOpenDialog::Options, &TOpenDialog::SetOptions);
    p.Property(L"Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
}

bool TOpenDialog::Execute(HWND ParentWnd)
{
    // The API wants the pairs separated by NULs and ending in two NULs: "Text|*.txt" becomes
    // "Text\0*.txt\0\0". An empty filter is passed as nullptr.
    String filter = FFilter;
    std::replace(filter.begin(), filter.end(), L'|', L'\0');
    if (!filter.empty()) filter.append(2, L'\0');
    String ext = FDefaultExt;
    // The API takes the extension without its dot, so ".pdf" and "pdf" both become "pdf".
    if (!ext.empty() && ext[0] == L'.') ext.erase(0, 1);
    // The buffer starts with the current FileName as the initial name and is at least two
    // characters longer, so that name stays NUL-terminated.
    std::vector<wchar_t> names(std::max(kInitialNameBuffer, FFileName.size() + 2), L'\0');
    std::copy(FFileName.begin(), FFileName.end(), names.begin());

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = ParentWnd;
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    // A negative index is clamped to 0.
    ofn.nFilterIndex = DWORD(std::max(0, FFilterIndex));
    ofn.lpstrInitialDir = FInitialDir.empty() ? nullptr : FInitialDir.c_str();
    ofn.lpstrTitle = FTitle.empty() ? nullptr : FTitle.c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    ofn.Flags = OptionFlags(FOptions);

    OnShow(this);
    bool ok = false;
    if (Application) Application->ModalStarted();
    try {
        // Up to four tries; only FNERR_BUFFERTOOSMALL retries. The failed call wrote the needed
        // size over the buffer's start, so the buffer is rebuilt with FileName copied back in.
        for (int attempt = 0; attempt < 4; ++attempt) {
            ofn.lpstrFile = names.data();
            ofn.nMaxFile = DWORD(names.size());
            DWORD error = 0;
            ok = GetOpenFileNameHook && GetOpenFileNameHook(ofn, error);
            if (ok || error != FNERR_BUFFERTOOSMALL) break;
            // The first two bytes hold the size the selection needs (in characters); it may be
            // cut to 16 bits, so the buffer at least doubles.
            const size_t needed = size_t(*reinterpret_cast<const WORD *>(names.data())) + 2;
            // Example: from 52462 characters, a reported 30000 still grows the buffer to 104924,
            // since a size over 65535 cannot be reported whole.
            names.assign(std::max(needed, names.size() * 2), L'\0');
            std::copy(FFileName.begin(), FFileName.end(), names.begin());
        }
    } catch (...) {
        // ModalFinished must pair with ModalStarted even when a hook throws; the exception then
        // reaches the caller without OnClose.
        if (Application) Application->ModalFinished();
        throw;
    }
    if (Application) Application->ModalFinished();
    if (ok) {
        // A cancel leaves Files, FileName, FilterIndex and Options as they were; OnClose still
        // runs.
        const std::vector<String> files = ParseNames(names.data(), names.size());
        FFiles->Clear();
        for (const String &f : files) FFiles->Add(f);
        FFileName = files.empty() ? String() : files.front();
        FFilterIndex = int(ofn.nFilterIndex);
        // The read-only checkbox state comes back in ofn.Flags and replaces ofReadOnly.
        FOptions.Exclude(ofReadOnly);
        if (ofn.Flags & OFN_READONLY) FOptions.Include(ofReadOnly);
    }
    OnClose(this);
    return ok;
}

// ---- SelectDirectory ------------------------------------------------------------------------------

namespace {

int CALLBACK BrowseCallback(HWND Wnd, UINT Msg, LPARAM, LPARAM Data)
{
    // Data is the address of SelectDirectory's local start string, which lives until the modal
    // call returns; an empty one leaves the dialog's own selection.
    if (Msg == BFFM_INITIALIZED && Data) {
        const auto *start = reinterpret_cast<const String *>(Data);
        if (!start->empty()) SendMessageW(Wnd, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->c_str()));
    }
    return 0;
}

} // namespace

bool SelectDirectory(const String &Caption, const String &Root, String &Directory, TSelectDirExtOpts Options,
                     TWinControl *Parent)
{
    // OleUninitialize runs below only when this call succeeded, which includes the
    // already-initialized result, keeping the calls balanced.
    const HRESULT ole = OleInitialize(nullptr);   // the new dialog style needs it
    PIDLIST_ABSOLUTE root = nullptr;
    // If Root cannot be parsed, root stays nullptr and the tree starts at the desktop.
    if (!Root.empty()) SHParseDisplayName(Root.c_str(), nullptr, &root, 0, nullptr);
    String start;
    // Directory seeds the selection only when it names an existing folder; a missing path or a
    // file is ignored.
    const DWORD attr = Directory.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Directory.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) start = Directory;
    wchar_t display[MAX_PATH] = {};
    BROWSEINFOW bi{};
    bi.hwndOwner = Parent ? Parent->Handle() : DefaultOwner();
    bi.pidlRoot = root;
    bi.pszDisplayName = display;
    bi.lpszTitle = Caption.c_str();
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    if (Options.Contains(sdNewUI)) {
        bi.ulFlags |= BIF_NEWDIALOGSTYLE;
        if (!Options.Contains(sdNewFolder)) bi.ulFlags |= BIF_NONEWFOLDERBUTTON;
    }
    if (Options.Contains(sdShowEdit)) bi.ulFlags |= BIF_EDITBOX;
    if (Options.Contains(sdShowShares)) bi.ulFlags |= BIF_SHAREABLE;
    if (Options.Contains(sdShowFiles)) bi.ulFlags |= BIF_BROWSEINCLUDEFILES;
    if (Options.Contains(sdValidateDir)) bi.ulFlags |= BIF_VALIDATE;
    bi.lpfn = &BrowseCallback;
    bi.lParam = reinterpret_cast<LPARAM>(&start);

    PIDLIST_ABSOLUTE chosen = nullptr;
    if (Application) Application->ModalStarted();
    try {
        chosen = BrowseForFolderHook ? BrowseForFolderHook(bi) : nullptr;
    } catch (...) {
        if (Application) Application->ModalFinished();
        if (root) CoTaskMemFree(root);
        if (SUCCEEDED(ole)) OleUninitialize();
        throw;
    }
    if (Application) Application->ModalFinished();
    bool ok = false;
    if (chosen) {
        // The long-path call is tried first, then the MAX_PATH call on the same buffer. Only a
        // found path sets Directory; otherwise Directory keeps its value and the result is false.
        std::vector<wchar_t> path(32768, L'\0');
        if (SHGetPathFromIDListEx(chosen, path.data(), DWORD(path.size()), GPFIDL_DEFAULT) ||
            SHGetPathFromIDListW(chosen, path.data())) {
            Directory = path.data();
            ok = true;
        }
        CoTaskMemFree(chosen);
    }
    if (root) CoTaskMemFree(root);
    if (SUCCEEDED(ole)) OleUninitialize();
    return ok;
}
