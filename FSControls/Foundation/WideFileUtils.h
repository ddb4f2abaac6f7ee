// File, path, command-line, shell and version helpers on Unicode strings (wide system calls only).
#pragma once
#include "SysUtils.h"
#include <cstdint>
#include <functional>

// Set once when the library is initialised; both are true on every system the programs run on.
extern bool IsWinNT;          // platform family NT
extern bool IsWinXPOrLater;   // 5.1 or later

// ---- Files ----------------------------------------------------------------------------------

// CreateFileW; INVALID_HANDLE_VALUE on failure.
HANDLE WideCreateFile(const String &name, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                      DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// Creates or truncates with read/write access and no sharing.
HANDLE WideFileCreate(const String &name);
// Opens an existing file; access from mode bits 0-1, sharing from bits 4-7 (fmOpenRead.. fmShareDenyNone).
// Modes outside those tables give INVALID_HANDLE_VALUE (ERROR_INVALID_PARAMETER).
HANDLE WideFileOpen(const String &name, unsigned mode);
// INVALID_FILE_ATTRIBUTES when the path does not exist.
DWORD WideGetFileAttributes(const String &name);
// True for an existing file, false for a directory or a missing path.
bool WideFileExists(const String &name);
// Size of the file; 0 when it is missing or cannot be opened.
int64_t GetFileSize64(const String &name);
// Local times of a file (0 for a time that does not convert); false when missing or a directory.
bool GetFileTimes(const String &name, TDateTime &creation, TDateTime &lastAccess, TDateTime &lastWrite);
// Sets the given local times (null leaves a time unchanged); false when the file cannot be opened.
bool SetFileTimes(const String &name, const TDateTime *creation, const TDateTime *lastAccess,
                  const TDateTime *lastWrite);
// Local date-time to UTC file time; a zero file time when the value cannot be converted.
void DateTimeToFileTime(FILETIME &fileTime, TDateTime value);
// MoveFileExW; an empty new name reaches the system as null.
bool WideMoveFileEx(const String &existingName, const String &newName, DWORD flags);

// ---- Temporary files ------------------------------------------------------------------------

String WideGetTempPath();
// Empty on failure.
String WideGetTempFileName(const String &folder, const String &prefix, UINT unique);

// ---- Paths ----------------------------------------------------------------------------------

// 1-based index of the last character of text found in delimiters; 0 when none.
int WideLastDelimiter(const String &delimiters, const String &text);
String WideChangeFileExt(const String &fileName, const String &extension);
String WideExtractFilePath(const String &fileName);
String WideExtractFileExt(const String &fileName);
// Program folder with one trailing backslash, then fileName.
String GetAppFilePath(const String &fileName);
// folder := program folder + subFolder; result := folder with trailing backslash + fileName.
String GetAppSubFilePath(const String &subFolder, const String &fileName, String &folder);

// ---- Text -----------------------------------------------------------------------------------

// Characters before the terminating zero; 0 for a null pointer.
size_t WideStrLen(const wchar_t *text);
String WideFormat(const String &pattern, TVarRecs args);

// ---- Command line ---------------------------------------------------------------------------

constexpr size_t MaxParamTokenLength = 8192;
// Splits one argument off a command line; returns where collecting stopped.
const wchar_t *NextParamToken(const wchar_t *position, String &token);
// Argument by index; 0 is the program's module file name; empty past the last argument.
String WideParamStr(int index);
// At most 260 characters; empty on failure.
String WideGetModuleFileName(HMODULE module);

// ---- Shell ----------------------------------------------------------------------------------

// Every shell launch goes through this one replaceable function (tests replace it so that nothing
// on the host is started). Null pointers stand for empty strings; returns the system's result.
using TShellExecuteFunc = std::function<int(HWND Owner, const wchar_t *Operation, const wchar_t *File,
                                            const wchar_t *Parameters, const wchar_t *Directory, int ShowCommand)>;
extern TShellExecuteFunc ShellExecuteHook;
// Empty strings reach the system as null; above 32 means success.
int WideShellExecute(HWND owner, const String &operation, const String &file, const String &parameters,
                     const String &directory, int showCommand);

// ---- Version information --------------------------------------------------------------------

DWORD WideGetFileVersionInfoSize(const String &fileName, DWORD &handle);
bool WideGetFileVersionInfo(const String &fileName, DWORD handle, DWORD size, void *buffer);
// Fixed file version: major, minor, release, build from the high to the low 16-bit group; 0 when none.
uint64_t GetFileVersion64(const String &fileName);
