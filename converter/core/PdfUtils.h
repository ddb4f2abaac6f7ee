// The converter's free functions: program folder, logging, sizes, folders, opening things,
// message boxes, Office detection, output naming and page-range checks.
#pragma once
#include "SysUtils.h"
#include <shellapi.h>
#include <cstdint>

class TStrings;

// Document formats; the names are what "Config.ini" stores.
enum TFileFormat : uint8_t { ffWord, ffRTF, ffXml, ffExcel, ffPPT, ffTiff, ffPdf, ffHtml, ffTxt, ffImage, ffPWSRemove, ffTest };
constexpr int FileFormatCount = ffTest + 1;

// ---- Program folder and log ----------------------------------------------------------------

// Folder of the running program with a trailing "\".
extern String ProgramFolder;
struct THeapLogObject;
// The log library's object; null when "QS_HeapLog.dll" or its export is missing.
extern THeapLogObject *HeapLog;

// Start-up of the utilities: program folder, log library, "Temp" folder. Runs before the settings.
void StartConverterUtils();
// Loads "QS_HeapLog.dll" from the given folder (never through the library search); null when it is
// missing or lacks "CreateHeapLog". The library stays loaded.
THeapLogObject *LoadHeapLog(const String &folder);
THeapLogObject *LoadHeapLog();  // from ProgramFolder
// One line to the log; nothing without a log object.
void WriteLog(const String &line);
// The exception being handled, by class name and message; nothing without a log object.
void WriteLogException(const String &className, const String &message);
void WriteLogException(const std::exception &e);

// ---- Text and files ------------------------------------------------------------------------

// "%.0d  KB" (rounded up), "%.2f  MB" or "%.2f  GB" of the file's size.
String FormatFileSize(const String &path);
String FormatSizeText(int64_t size);
// "Personal" of the user's shell folders, with a trailing "\"; empty when not set.
String GetMyDocumentsDir();
// Path with a trailing "\" unless empty or ending in "\" or "/".
String IncludeSlash(const String &path);
// The drive part exists and no character from the third on is one of " * : < > ? |.
bool IsValidPath(const String &path);
// Deletes the folder holding filePath to the recycle bin, silently. Refuses a drive root or an
// empty folder part; false then or when the shell fails.
bool DeleteFolder(const String &filePath);
// Empties list and adds every dropped file name in drop order.
void GetDroppedFiles(HDROP drop, TStrings &list);
// A value of the file's version strings (first translation); empty when missing.
String GetVersionString(const String &path, const String &name);
// First five characters of "FileVersion".
String GetShortFileVersion(const String &path);
// 8.3 form of a path; the path itself when the system has none.
String GetShortPath(const String &path);
// Registers a COM server silently with the system's registration tool; the result is ignored.
void RegisterComServer(const String &path);
bool IsWinNT6();

// ---- Opening things ------------------------------------------------------------------------

// Path of the default browser from HKCR\HTTP\shell\open\command; empty unless it starts quoted.
String GetDefaultBrowser();
bool OpenURL(const String &url);
void OpenFolder(const String &folder);
void OpenDocument(const String &path);
void ShowHelp(const String &topic);

// The HTML Help viewer entry; tests replace it so nothing is started.
using THtmlHelpProc = HWND(WINAPI *)(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data);
extern THtmlHelpProc HtmlHelpProc;

// ---- Message boxes -------------------------------------------------------------------------

// Buttons 2 OK/Cancel, 3 Yes/No, 4 Yes/No/Cancel, else OK; Icon 2 question, 3 error, 4 warning,
// else information; DefaultButton 2..4, else the first. Returns the Windows result code.
int ShowMessageBox(const String &text, int buttons = 1, int icon = 1, int defaultButton = 1);
// The message box of the application: owner and monitor handling, other windows disabled; shown
// through the class library's one replaceable message-box function.
int AppMessageBox(const String &text, const String &caption, UINT flags);

// ---- Office and formats --------------------------------------------------------------------

bool IsWordInstalled(const String &version);
bool IsPowerPointInstalled(const String &version);
bool IsExcelInstalled(const String &version);
String GetWordExt();
String GetExcelExt();
// True when ext is the extension Excel output takes here (GetExcelExt).
bool IsExcelOutputExt(const String &ext);
String GetPptExt();
String GetFormatExt(TFileFormat format);
// Enumeration name ("ffWord"); FormatFromName gives ffPdf for an unknown name.
String FileFormatName(TFileFormat format);
TFileFormat FormatFromName(const String &name);

// ---- Output names and page ranges ----------------------------------------------------------

// Output path for source with extension ext (folder outputs for ".html" and the Excel extension),
// numbered "(i)" past existing files and folders.
String MakeOutputName(const String &source, const String &folder, const String &ext, bool useFolder);
// "All", or rising page numbers between 1 and pageCount separated by "," and single "-".
bool IsValidPageRange(const String &text, int pageCount);
// Whole decimal number without sign; -1 when the text is none or too large for 32 bits.
int PageNumberOf(const String &piece);
