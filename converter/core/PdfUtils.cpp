/*
 * Shared helpers for the converter. At static initialisation this unit sets the program folder,
 * points the lower layers' exception hook at the log and registers the format enumeration's names.
 * StartConverterUtils runs through the unit registration at the log stage. It recomputes the
 * folder, loads the log library once into HeapLog and creates the "Temp" folder. WriteLog and
 * WriteLogException do nothing until HeapLog is set. The remaining functions are independent
 * wrappers over the shell, registry, version resources and message boxes, plus Office detection,
 * output naming and page-range checks.
 */
#include "PdfUtils.h"
#include "AppLink.h"
#include "AppCore.h"
#include "HeapLogIntf.h"
#include "WideFileUtils.h"
#include "StringList.h"
#include "Registry.h"
#include "UnitInit.h"
#include "Rtti.h"
#include <shellapi.h>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Grows the buffer until GetModuleFileNameW returns fewer characters than its size, because a
// return equal to the size means the path was cut off. For example, a 300-character path in a
// 260-character buffer returns 260, so the buffer grows to 520, the next call returns 300 and the
// text is resized to 300. The result is the folder with its trailing delimiter, or empty when the
// call fails.
String ModuleFolder()
{
    String path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), (DWORD)path.size());
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return ExtractFilePath(path);
}

// Any file-system entry (file or folder) of that name.
bool PathTaken(const String &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A string value; empty when the key or value is missing or not text.
String ReadRegString(HKEY root, const String &key, const String &value, REGSAM view = 0)
{
    // Any exception of the registry class becomes an empty string, so callers only need to test
    // for empty.
    try {
        TRegistry reg(KEY_READ | view);
        reg.SetRootKey(root);
        if (!reg.OpenKeyReadOnly(key)) return {};
        return reg.ReadString(value);
    } catch (const Exception &) {
        return {};
    }
}

// There is no try block here, unlike ReadRegString, so an exception from the registry class
// reaches the caller.
bool RegKeyOpens(HKEY root, const String &key, REGSAM view)
{
    TRegistry reg(KEY_READ | view);
    reg.SetRootKey(root);
    return reg.OpenKeyReadOnly(key);
}

String SystemFolder()
{
    wchar_t buf[MAX_PATH + 1] = {};
    // A result of zero, or one not below MAX_PATH, gives an empty string.
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    return n && n < MAX_PATH ? IncludeTrailingPathDelimiter(buf) : String();
}

HWND WINAPI SystemHtmlHelp(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data)
{
    // The viewer's library, by full path from the system folder.
    static HMODULE lib = LoadLibraryExW((SystemFolder() + L"hhctrl.ocx").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // The library handle is static, so it is loaded on the first call only. A failed load is not
    // retried, and every later call returns null.
    if (!lib) return nullptr;
    using THtmlHelpW = HWND(WINAPI *)(HWND, LPCWSTR, UINT, DWORD_PTR);
    auto fn = reinterpret_cast<THtmlHelpW>(reinterpret_cast<void *>(GetProcAddress(lib, "HtmlHelpW")));
    return fn ? fn(caller, file, command, data) : nullptr;
}

// The order must match the TFileFormat enumerators: FileFormatName indexes this array by the
// value, and FormatFromName casts the index back.
const wchar_t *const FormatNames[FileFormatCount] = {L"ffWord", L"ffRTF", L"ffXml", L"ffExcel", L"ffPPT", L"ffTiff",
                                                     L"ffPdf", L"ffHtml", L"ffTxt", L"ffImage", L"ffPWSRemove", L"ffTest"};

// The lower layers' exception log (LogExceptionHook) is this program's log library.
void LogToHeapLog(const String &ClassName, const String &Message) { WriteLogException(ClassName, Message); }
// The comma expression makes the hook assignment run during this unit's static initialisation,
// before any start-up function.
const bool ExceptionLogHooked = (LogExceptionHook = &LogToHeapLog, true);

const bool FileFormatNamesRegistered = RegisterEnumNames<TFileFormat>(
    L"TFileFormat", std::vector<String>(std::begin(FormatNames), std::end(FormatNames)));

}  // namespace

// Set at static initialisation so it is usable before StartConverterUtils, which sets it again.
String ProgramFolder = ModuleFolder();
THeapLogObject *HeapLog = nullptr;
THtmlHelpProc HtmlHelpProc = SystemHtmlHelp;

// ---- Program folder and log ------------------------------------------------------------------

void StartConverterUtils()
{
    ProgramFolder = ModuleFolder();
    // A log object that already exists is kept, so a repeated start does not load the library
    // again.
    if (!HeapLog) HeapLog = LoadHeapLog();
    // The result of ForceDirectories is not checked.
    ForceDirectories(ProgramFolder + L"Temp");
}

// The finaliser clears ProgramFolder but leaves HeapLog and its library as they are.
static TUnitRegistration PdfUtilsUnit(L"PdfUtils", uoLog, StartConverterUtils, [] { ProgramFolder.clear(); });

THeapLogObject *LoadHeapLog(const String &folder)
{
    if (folder.empty()) return nullptr;
    String path = IncludeTrailingPathDelimiter(folder) + L"QS_HeapLog.dll";
    if (!WideFileExists(path)) return nullptr;
    // By full path only, so no other folder of the search order can supply the library.
    HMODULE lib = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!lib) return nullptr;
    auto create = reinterpret_cast<TCreateHeapLogFunc>(reinterpret_cast<void *>(GetProcAddress(lib, "CreateHeapLog")));
    if (!create) {
        FreeLibrary(lib);
        return nullptr;
    }
    THeapLogObject *log = create();
    // The table and both entries must be present, because WriteLog and WriteLogException call them
    // without checking. A null object or any null entry gives null.
    if (!log || !log->Table || !log->Table->WriteLine || !log->Table->WriteException) return nullptr;
    return log;  // the library stays loaded for the process
}

THeapLogObject *LoadHeapLog() { return LoadHeapLog(ProgramFolder); }

void WriteLog(const String &line)
{
    if (HeapLog) HeapLog->Table->WriteLine(HeapLog, line.c_str());
}

void WriteLogException(const String &className, const String &message)
{
    if (HeapLog) HeapLog->Table->WriteException(HeapLog, className.c_str(), message.c_str());
}

void WriteLogException(const std::exception &e)
{
    if (!HeapLog) return;
    // The class library's exceptions keep their class name and message. Any other std::exception
    // is logged under "std::exception" with what() converted from UTF-8.
    if (auto *ex = dynamic_cast<const Exception *>(&e))
        WriteLogException(ex->ClassName(), ex->Message());
    else
        WriteLogException(L"std::exception", Utf8ToWide(e.what()));
}

// ---- Text and files --------------------------------------------------------------------------

String FormatSizeText(int64_t size)
{
    // A negative size is shown as 0 KB.
    if (size < 0) size = 0;
    // Sizes below 1 MiB are shown in KB, rounded up: 1 byte gives 1 KB, 1024 gives 1 KB and 1025
    // gives 2 KB. Below 1 GiB the size is shown in MB with two decimals, so 1,572,864 gives "1.50
    // MB".
    if (size < 0x100000) return Format(L"%.0d  KB", {(size + 1023) / 1024});
    if (size < 0x40000000) return Format(L"%.2f  MB", {(double)size / 1048576.0});
    return Format(L"%.2f  GB", {(double)size / 1073741824.0});
}

String FormatFileSize(const String &path) { return FormatSizeText(GetFileSize64(path)); }

String GetMyDocumentsDir()
{
    // When the value is missing, the empty string passes through IncludeSlash unchanged, so
    // callers get empty.
    return IncludeSlash(ReadRegString(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                      L"Personal"));
}

String IncludeSlash(const String &path)
{
    // A blank or whitespace-only path is returned as it is, with no slash added.
    if (Trim(path).empty()) return path;
    wchar_t last = path.back();
    if (last == L'\\' || last == L'/') return path;
    return path + L"\\";
}

bool IsValidPath(const String &path)
{
    String drive = ExtractFileDrive(path);
    if (drive.empty() || !DirectoryExists(IncludeTrailingPathDelimiter(drive))) return false;
    // Checking starts at index 2, just after a drive letter's colon. For example, "C:\a?b" fails
    // at the '?'.
    for (size_t i = 2; i < path.size(); ++i) {
        switch (path[i]) {
        case L'"': case L'*': case L':': case L'<': case L'>': case L'?': case L'|':
            return false;
        default:
            break;
        }
    }
    return true;
}

bool DeleteFolder(const String &filePath)
{
    // Takes the folder of the file path, without its trailing delimiter: "C:\Out\Doc\x.pdf" gives
    // "C:\Out\Doc".
    String folder = ExcludeTrailingPathDelimiter(ExtractFilePath(filePath));
    String drive = ExtractFileDrive(folder);
    // Never a drive root or a share: only a folder below one.
    if (folder.empty() || drive.empty() || folder.size() <= drive.size() + 1) return false;
    String from = folder;
    from.push_back(L'\0');  // the list of sources ends with an extra zero
    SHFILEOPSTRUCTW op{};
    op.hwnd = ApplicationWindow();
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // The flags send the folder to the recycle bin with no progress, confirmation or error
    // dialogs.
    op.fFlags = FOF_ALLOWUNDO | FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    // Success needs both a zero result and no aborted operation.
    return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

void GetDroppedFiles(HDROP drop, TStrings &list)
{
    list.BeginUpdate();
    list.Clear();
    // Index 0xFFFFFFFF asks DragQueryFileW for the number of dropped files.
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        wchar_t name[1025] = {};
        // Names longer than 1024 characters are cut to fit the buffer. An entry that returns zero
        // characters is skipped.
        if (DragQueryFileW(drop, i, name, 1025)) list.Add(name);
    }
    list.EndUpdate();
}

String GetVersionString(const String &path, const String &name)
{
    DWORD handle = 0;
    DWORD size = WideGetFileVersionInfoSize(path, handle);
    // Size zero means the file has no version resource.
    if (!size) return {};
    std::vector<BYTE> block(size);
    if (!WideGetFileVersionInfo(path, handle, size, block.data())) return {};
    WORD *trans = nullptr;
    UINT len = 0;
    // Translation entries are pairs of WORDs (language, code page). A length below 4 bytes means
    // there is no full pair.
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&trans), &len) || !trans ||
        len < 4)
        return {};
    wchar_t sub[64];
    // Only the first pair is used, written as eight hex digits: language 0x0409 with code page
    // 1200 gives "\StringFileInfo\040904b0\".
    wsprintfW(sub, L"\\StringFileInfo\\%04x%04x\\", trans[0], trans[1]);
    wchar_t *value = nullptr;
    if (!VerQueryValueW(block.data(), (String(sub) + name).c_str(), reinterpret_cast<void **>(&value), &len) || !value ||
        !len)
        return {};
    // The length is in characters. wcsnlen keeps the copy within it and drops a terminating zero.
    return String(value, wcsnlen(value, len));
}

String GetShortFileVersion(const String &path) { return GetVersionString(path, L"FileVersion").substr(0, 5); }

String GetShortPath(const String &path)
{
    wchar_t buf[MAX_PATH] = {};
    DWORD n = GetShortPathNameW(path.c_str(), buf, MAX_PATH);
    // On success n is the length without the terminator. When the buffer is too short, n is the
    // size needed. Zero (for example, no such path) or a short buffer both fall back to the path
    // as given.
    return n && n < MAX_PATH ? String(buf, n) : path;
}

void RegisterComServer(const String &path)
{
    // The tool from the system folder by full path; the server's path quoted as one argument.
    String tool = SystemFolder() + L"regsvr32.exe";
    // The result of WideShellExecute is not checked, so registration failures are not reported.
    WideShellExecute(nullptr, L"open", tool, L"/s \"" + GetShortPath(path) + L"\"", L"", SW_HIDE);
}

bool IsWinNT6()
{
    using TRtlGetVersion = LONG(WINAPI *)(OSVERSIONINFOW *);
    // Looked up once from ntdll. RtlGetVersion reports the running system's version without the
    // compatibility adjustments GetVersionEx applies.
    static const auto fn = reinterpret_cast<TRtlGetVersion>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!fn || fn(&info) != 0) return false;
    // Only major version 6 gives true; a system reporting 10 gives false.
    return info.dwMajorVersion == 6;
}

// ---- Opening things --------------------------------------------------------------------------

String GetDefaultBrowser()
{
    String cmd = ReadRegString(HKEY_CLASSES_ROOT, L"HTTP\\shell\\open\\command", L"");
    // Expects the form "\"path\" arguments": "\"C:\B\b.exe\" -- \"%1\"" gives "C:\B\b.exe". An
    // unquoted command, or one with nothing after the closing quote, gives empty.
    if (cmd.empty() || cmd[0] != L'"') return {};
    size_t end = cmd.find(L"\" ");
    if (end == String::npos) return {};
    return cmd.substr(1, end - 1);
}

bool OpenURL(const String &url)
{
    if (url.empty()) return false;
    // One quoted argument, so the text cannot add switches of its own to the browser.
    String arg = url;
    // One outer quote pair is removed, inner quotes become %22 and the whole is quoted again. "\"a
    // b\"" gives "\"a b\"", and x"y gives "\"x%22y\"".
    if (arg.size() >= 2 && arg.front() == L'"' && arg.back() == L'"') arg = arg.substr(1, arg.size() - 2);
    arg = L"\"" + StringReplace(arg, L"\"", L"%22", rfReplaceAll) + L"\"";
    String browser = GetDefaultBrowser();
    // The registered browser is used only when its file exists. Otherwise IEXPLORE.EXE is started
    // by name through the shell.
    if (!browser.empty() && WideFileExists(browser))
        return WideShellExecute(ApplicationWindow(), L"", browser, arg, L"", SW_SHOWNORMAL) > 31;
    return WideShellExecute(ApplicationWindow(), L"", L"IEXPLORE.EXE", arg, L"", SW_SHOWNORMAL) > 32;
}

void OpenFolder(const String &folder)
{
    // Falls back to My Documents, which is itself empty when not set.
    String dir = DirectoryExists(folder) ? folder : GetMyDocumentsDir();
    WideShellExecute(ApplicationWindow(), L"Open", dir, L"", dir, SW_SHOWMAXIMIZED);
}

void OpenDocument(const String &path)
{
    String ext = ExtractFileExt(path);
    if (SameText(ext, L".html")) {
        // HTML files go through OpenURL so they open in the browser. OpenURL strips these quotes
        // and adds its own.
        OpenURL(L"\"" + path + L"\"");
        return;
    }
    int r = WideShellExecute(ApplicationWindow(), L"Open", path, L"", L"", SW_SHOWMAXIMIZED);
    // Shell results of 32 or less are errors. Only PDF files get a second attempt, with
    // acrord32.exe started by name.
    if (r <= 32 && SameText(ext, L".pdf"))
        WideShellExecute(ApplicationWindow(), L"Open", L"acrord32.exe", L"\"" + path + L"\"", L"", SW_SHOWMAXIMIZED);
}

void ShowHelp(const String &topic)
{
    // A "User Guide.pdf" in the program folder takes precedence over the HTML Help topic.
    String guide = ProgramFolder + L"User Guide.pdf";
    if (WideFileExists(guide)) {
        OpenDocument(guide);
        return;
    }
    // The HTML Help command for showing the table of contents, with the value htmlhelp.h gives it.
    constexpr UINT HH_DISPLAY_TOC = 1;
    HtmlHelpProc(ApplicationWindow(), topic.c_str(), HH_DISPLAY_TOC, 0);
}

// ---- Message boxes ---------------------------------------------------------------------------

int ShowMessageBox(const String &text, int buttons, int icon, int defaultButton)
{
    // Every box is topmost. For example, CheckOutputDir's call with 3, 2, 1 gives MB_YESNO |
    // MB_ICONQUESTION | MB_DEFBUTTON1.
    UINT flags = MB_TOPMOST;
    switch (buttons) {
    case 2: flags |= MB_OKCANCEL; break;
    case 3: flags |= MB_YESNO; break;
    case 4: flags |= MB_YESNOCANCEL; break;
    default: flags |= MB_OK; break;
    }
    switch (icon) {
    case 2: flags |= MB_ICONQUESTION; break;
    case 3: flags |= MB_ICONERROR; break;
    case 4: flags |= MB_ICONWARNING; break;
    default: flags |= MB_ICONINFORMATION; break;
    }
    switch (defaultButton) {
    case 2: flags |= MB_DEFBUTTON2; break;
    case 3: flags |= MB_DEFBUTTON3; break;
    case 4: flags |= MB_DEFBUTTON4; break;
    default: flags |= MB_DEFBUTTON1; break;
    }
    return AppMessageBox(text, ApplicationTitle(), flags);
}

namespace {
// Keep is the window left enabled. Windows records only the windows this code disabled, so only
// those are re-enabled later.
struct TDisabledWindows {
    HWND Keep;
    std::vector<HWND> Windows;
};

BOOL CALLBACK DisableOne(HWND wnd, LPARAM param)
{
    auto *d = reinterpret_cast<TDisabledWindows *>(param);
    // Hidden windows and windows that are already disabled are not touched, so windows disabled
    // beforehand stay disabled afterwards.
    if (wnd != d->Keep && IsWindowVisible(wnd) && IsWindowEnabled(wnd)) {
        EnableWindow(wnd, FALSE);
        d->Windows.push_back(wnd);
    }
    return TRUE;
}
}  // namespace

int AppMessageBox(const String &text, const String &caption, UINT flags)
{
    HWND owner = ApplicationWindow();
    HWND active = GetActiveWindow();
    HWND focus = GetFocus();
    // Right-to-left reading is added only when the system has Middle East support enabled and the
    // application is right-to-left.
    if (GetSystemMetrics(SM_MIDEASTENABLED) && ApplicationRightToLeft()) flags |= MB_RTLREADING;

    // Box on the monitor of the active window: the owner is moved there for the time of the box.
    RECT saved{};
    bool moved = false;
    // The owner is moved only when a separate active window exists and lies on a different monitor
    // than the owner.
    if (owner && active && active != owner) {
        HMONITOR activeMon = MonitorFromWindow(active, MONITOR_DEFAULTTONEAREST);
        if (activeMon != MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST) && GetWindowRect(owner, &saved)) {
            MONITORINFO mi{};
            mi.cbSize = sizeof(mi);
            if (GetMonitorInfoW(activeMon, &mi)) {
                int w = saved.right - saved.left, h = saved.bottom - saved.top;
                // Centres the owner in the work area. A work area from 0 to 1920 with an 800-wide
                // owner gives x = (1920 - 800) / 2 = 560.
                int x = mi.rcWork.left + ((mi.rcWork.right - mi.rcWork.left) - w) / 2;
                int y = mi.rcWork.top + ((mi.rcWork.bottom - mi.rcWork.top) - h) / 2;
                moved = SetWindowPos(owner, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
            }
        }
    }

    TDisabledWindows disabled{owner, {}};
    // Disables the thread's top-level windows other than the owner, so only the box and its owner
    // take input while the box is shown.
    EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&disabled));
    int result = ShowMessageBoxVia(owner, text, caption, flags);
    // Windows are re-enabled in reverse order. IsWindow skips any window destroyed while the box
    // was open.
    for (auto it = disabled.Windows.rbegin(); it != disabled.Windows.rend(); ++it)
        if (IsWindow(*it)) EnableWindow(*it, TRUE);

    // The owner's old position is restored only if it was actually moved and still exists.
    if (moved && IsWindow(owner))
        SetWindowPos(owner, nullptr, saved.left, saved.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Activation and focus are restored because disabling windows and showing the box change them.
    if (active && IsWindow(active)) SetActiveWindow(active);
    if (focus && IsWindow(focus)) SetFocus(focus);
    return result;
}

// ---- Office and formats ----------------------------------------------------------------------

namespace {
// The application's key under the version opens and its install root holds the program file.
// The 32-bit registry view is asked first (where 32-bit Office registers), then the native one.
bool OfficeAppInstalled(const String &version, const String &app, const String &exe)
{
    String key = L"Software\\Microsoft\\Office\\" + version + L"\\" + app;
    for (REGSAM view : {(REGSAM)KEY_WOW64_32KEY, (REGSAM)KEY_WOW64_64KEY}) {
        if (!RegKeyOpens(HKEY_LOCAL_MACHINE, key, view)) continue;
        // Reads the install root in the same registry view as the key that opened.
        String root = ReadRegString(HKEY_LOCAL_MACHINE, key + L"\\InstallRoot", L"Path", view);
        // An empty install root would look for the program in the current folder.
        if (!root.empty() && WideFileExists(root + exe)) return true;
    }
    return false;
}
}  // namespace

bool IsWordInstalled(const String &version) { return OfficeAppInstalled(version, L"Word", L"Winword.exe"); }
bool IsPowerPointInstalled(const String &version) { return OfficeAppInstalled(version, L"PowerPoint", L"PowerPNT.exe"); }
bool IsExcelInstalled(const String &version) { return OfficeAppInstalled(version, L"Excel", L"Excel.exe"); }

String GetWordExt()
{
    // Versions 10.0 and 11.0 are checked first and give ".doc". Versions 12.0 and 14.0 give
    // ".docx". Neither gives empty.
    if (IsWordInstalled(L"10.0") || IsWordInstalled(L"11.0")) return L".doc";
    if (IsWordInstalled(L"12.0") || IsWordInstalled(L"14.0")) return L".docx";
    return {};
}

String GetExcelExt()
{
    // Unlike Word and PowerPoint, the result is ".xls" even when no Excel version is found.
    if (IsExcelInstalled(L"11.0")) return L".xls";
    if (IsExcelInstalled(L"12.0") || IsExcelInstalled(L"14.0")) return L".xlsx";
    return L".xls";
}

bool IsExcelOutputExt(const String &ext)
{
    // Only the two names Excel's extension can take ask the registry.
    return (SameText(ext, L".xls") || SameText(ext, L".xlsx")) && SameText(ext, GetExcelExt());
}

String GetPptExt()
{
    if (IsPowerPointInstalled(L"10.0") || IsPowerPointInstalled(L"11.0")) return L".ppt";
    if (IsPowerPointInstalled(L"12.0") || IsPowerPointInstalled(L"14.0")) return L".pptx";
    return {};
}

String GetFormatExt(TFileFormat format)
{
    // Word and PowerPoint give empty when no matching version is installed. ffImage, ffPWSRemove
    // and ffTest also give empty.
    switch (format) {
    case ffWord: return GetWordExt();
    case ffRTF: return L".rtf";
    case ffXml: return L".xml";
    case ffExcel: return GetExcelExt();
    case ffPPT: return GetPptExt();
    case ffTiff: return L".tiff";
    case ffPdf: return L".pdf";
    case ffHtml: return L".html";
    case ffTxt: return L".txt";
    default: return {};
    }
}

String FileFormatName(TFileFormat format)
{
    // TFileFormat is unsigned, so only the upper bound needs checking.
    return format < FileFormatCount ? FormatNames[format] : String();
}

TFileFormat FormatFromName(const String &name)
{
    // Names are compared without regard to case.
    for (int i = 0; i < FileFormatCount; ++i)
        if (SameText(name, FormatNames[i])) return static_cast<TFileFormat>(i);
    // Any unknown or empty name gives ffPdf.
    return ffPdf;
}

// ---- Output names and page ranges ------------------------------------------------------------

String MakeOutputName(const String &source, const String &folder, const String &ext, bool useFolder)
{
    // The output goes either into the given folder under the source's file name, or beside the
    // source.
    String base = useFolder && !folder.empty() ? IncludeSlash(folder) + ExtractFileName(source) : source;
    String stem = ChangeFileExt(base, L"");
    int i = 1;
    // Existing entries of either kind are stepped over: a folder of the output's name blocks a
    // file as much as a file (the source itself, say) blocks a folder.
    if (ext != L".html" && !IsExcelOutputExt(ext)) {
        String result = ChangeFileExt(base, ext);
        while (PathTaken(result) && i < INT_MAX) {
            result = stem + L"(" + IntToStr(i) + L")" + ext;
            ++i;
        }
        return result;
    }
    // Folder outputs are numbered instead. ".html" gives "D:\a\Report\index.html" or
    // "D:\a\Report(1)\index.html". The Excel extension gives "...\Report\Sheet.xlsx".
    String first = Trim(stem);
    String dir = first;
    while (PathTaken(dir) && i < INT_MAX) {
        dir = first + L"(" + IntToStr(i) + L")";
        ++i;
    }
    return ext == L".html" ? dir + L"\\index.html" : dir + L"\\Sheet" + ext;
}

int PageNumberOf(const String &piece)
{
    // More than 10 digits cannot fit in 32 bits. An empty piece is also -1.
    if (piece.empty() || piece.size() > 10) return -1;
    int64_t n = 0;
    for (wchar_t c : piece) {
        if (c < L'0' || c > L'9') return -1;
        n = n * 10 + (c - L'0');
    }
    // Ten digits can reach 9,999,999,999, which a 64-bit value holds. Anything above 2,147,483,647
    // gives -1.
    return n > INT_MAX ? -1 : (int)n;
}

bool IsValidPageRange(const String &text, int pageCount)
{
    if (SameText(text, L"All")) return true;
    // previous holds the last accepted number, so values must rise strictly and duplicates fail.
    // dashes counts "-" since the last ",". For "1-3,5" with 10 pages: 1, then 3, then 5 gives
    // true. "1-3-5" fails at the second dash, "3,2" fails because 2 is not above 3, and empty text
    // fails as one empty piece.
    int previous = 0, dashes = 0;
    size_t start = 0;
    // Running to i == size handles the last piece after the final separator.
    for (size_t i = 0; i <= text.size(); ++i) {
        bool end = i == text.size();
        if (!end && text[i] != L',' && text[i] != L'-') continue;
        // Each piece is trimmed, so "1 - 3" is accepted. An empty piece, as in "1,,2" or a
        // trailing ",", gives -1 and fails.
        int n = PageNumberOf(Trim(text.substr(start, i - start)));
        if (n < 1 || n <= previous || n > pageCount) return false;
        previous = n;
        if (!end) {
            if (text[i] == L',') {
                dashes = 0;
            } else if (++dashes > 1) {
                return false;
            }
        }
        start = i + 1;
    }
    return true;
}
