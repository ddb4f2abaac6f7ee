/*
 * Tests the wide-character path, command-line, file, time, temp-name, shell and version helpers
 * against the real system. kPathCases drives extension and folder extraction from one table.
 * AllTokens walks NextParamToken over a line until it gets an empty token, and RunParamEcho starts
 * the separate versioned echo program to see WideParamStr inside a real process. File tests work
 * in a scratch folder. Tests that touch shared state, namely the pending-rename registry value and
 * ShellExecuteHook, put it back before they end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cmath>
#include <vector>
#include "DateUtils.h"
#include "FoundationTestUtils.h"
#include "WideFileUtils.h"
#include <winioctl.h>

namespace {

struct PathCase {
    const wchar_t *Name;
    const wchar_t *ChangedToTxt;   // WideChangeFileExt(Name, ".txt")
    const wchar_t *Ext;
    const wchar_t *Path;
};

// Each row gives a name and what the three helpers should return. A dot counts only after the last
// backslash or colon, so C:\dir.x\file has no extension and C:.hidden has the extension .hidden.
const PathCase kPathCases[] = {
    {L"C:\\dir.x\\file", L"C:\\dir.x\\file.txt", L"", L"C:\\dir.x\\"},
    {L"a.b.c", L"a.b.txt", L".c", L""},
    {L"name.", L"name.txt", L".", L""},
    {L"C:file.doc", L"C:file.txt", L".doc", L"C:"},
    {L"C:.hidden", L"C:.txt", L".hidden", L"C:"},
    {L"\\\\server\\share\\x.pdf", L"\\\\server\\share\\x.txt", L".pdf", L"\\\\server\\share\\"},
    {L"", L".txt", L"", L""},
};

TEST(WidePaths, ExtensionAndPathFollowTheLastDelimiter)
{
    for (const auto &c : kPathCases) {
        SCOPED_TRACE(WideToUtf8(c.Name));
        EXPECT_EQ(WideChangeFileExt(c.Name, L".txt"), c.ChangedToTxt);
        EXPECT_EQ(WideExtractFileExt(c.Name), c.Ext);
        EXPECT_EQ(WideExtractFilePath(c.Name), c.Path);
    }
    EXPECT_EQ(WideChangeFileExt(L"a.b.c", L".d"), L"a.b.d");
    // Positions are 1-based: in C:\a\b the last backslash is the fifth character, and 0 means no
    // delimiter was found.
    EXPECT_EQ(WideLastDelimiter(L"\\:", L"C:\\a\\b"), 5);
    EXPECT_EQ(WideLastDelimiter(L"\\:", L"abc"), 0);
}

TEST(WidePaths, AppPathsHaveOneBackslashBeforeTheName)
{
    String exe = WideGetModuleFileName(nullptr);
    ASSERT_FALSE(exe.empty());
    String folder = WideExtractFilePath(exe);
    // The module's folder already ends in a backslash, so the name is appended directly.
    EXPECT_EQ(GetAppFilePath(L"x.ini"), folder + L"x.ini");
    String sub;
    EXPECT_EQ(GetAppSubFilePath(L"Skin", L"Controls.xml", sub), folder + L"Skin\\Controls.xml");
    EXPECT_EQ(sub, folder + L"Skin");
    // A trailing backslash on the subfolder is not doubled.
    EXPECT_EQ(GetAppSubFilePath(L"Skin\\", L"a", sub), folder + L"Skin\\a");
    EXPECT_EQ(WideParamStr(0), exe);
}

TEST(WideText, StrLenAndFormat)
{
    EXPECT_EQ(WideStrLen(nullptr), 0u);
    EXPECT_EQ(WideStrLen(L""), 0u);
    // Counting stops at the first zero character.
    EXPECT_EQ(WideStrLen(L"abc\0def"), 3u);
    // Arguments are an initializer list of mixed strings and integers, matched in order to the
    // format specifiers.
    EXPECT_EQ(WideFormat(L"%s=%d", {L"x", 5}), L"x=5");
    EXPECT_TRUE(IsWinNT);
    EXPECT_TRUE(IsWinXPOrLater);
}

std::vector<String> AllTokens(const String &line)
{
    std::vector<String> out;
    const wchar_t *p = line.c_str();
    // guard caps the walk at 20 tokens, so a parser that never advances cannot hang the test.
    for (int guard = 0; guard < 20; ++guard) {
        String t;
        const wchar_t *next = NextParamToken(p, t);
        // An empty token must appear only with next at the terminator, so an empty quoted pair
        // mid-line has to be skipped rather than returned.
        if (t.empty()) {
            EXPECT_EQ(*next, 0) << "an empty token only at the end";
            break;
        }
        // Each call must consume at least one character, or the loop would see the same token
        // again.
        EXPECT_GT(next, p);
        out.push_back(t);
        p = next;
    }
    return out;
}

TEST(CommandLine, TokensFollowTheQuoteAndBlankRules)
{
    // Quotes may open and close mid-token and are dropped, so a"b c"d becomes ab cd; in the /DIR
    // case a backslash before the closing quote is kept as it stands.
    struct Case {
        const wchar_t *Line;
        std::vector<String> Tokens;
    } cases[] = {
        {L"\"C:\\Program Files\\app.exe\"  \"\" -x", {L"C:\\Program Files\\app.exe", L"-x"}},
        {L"a\"b c\"d  e", {L"ab cd", L"e"}},
        {L"x\"\"y", {L"xy"}},
        {L"  \t\r\n", {}},
        {L"\"\"\"\" \"\"z", {L"z"}},
        {L"\"unterminated quote", {L"unterminated quote"}},
        {L"/DIR=\"C:\\a b\\\" next", {L"/DIR=C:\\a b\\", L"next"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.Line));
        EXPECT_EQ(AllTokens(c.Line), c.Tokens);
    }
}

TEST(CommandLine, LongArgumentsAreCutAt8192Characters)
{
    // 9000 characters split into 8192 and then 808; token 0 is prog.
    String plain(9000, L'a');
    auto tokens = AllTokens(L"prog " + plain);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1], String(8192, L'a'));
    EXPECT_EQ(tokens[2], String(808, L'a'));

    // A quoted part is cut at the limit too; the rest becomes the next token.
    String quoted = L"\"" + String(9000, L'q') + L" r\"";
    // 9000 q plus the r give 9001, so only the blank and the two quotes belong to no token; beyond
    // the 8192 cap, the test leaves open how the rest splits.
    tokens = AllTokens(quoted);
    ASSERT_GE(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].size(), 8192u);
    for (const auto &t : tokens) EXPECT_LE(t.size(), 8192u);
    size_t total = 0;
    for (const auto &t : tokens) total += t.size();
    EXPECT_EQ(total, 9001u);   // every character but the blank and the quotes
}

// Runs the small program with a given command line; returns WideParamStr(0..3) as it saw them.
std::vector<std::string> RunParamEcho(const ScratchDir &dir, const String &arguments, const String &typedName)
{
    // The echo program is looked for next to the test program.
    String exe = GetAppFilePath(L"foundation_versioned.exe");
    String out = dir.File(L"params.txt");
    // Removing the old output first means a run that writes nothing yields no lines, not stale
    // ones.
    DeleteFileW(out.c_str());
    // The child inherits this variable and writes its lines to that file.
    SetEnvironmentVariableW(L"FOUND_PARAM_OUT", out.c_str());
    // The typed name is the first word the child sees, separate from the real executable path
    // passed as the first argument.
    String cmd = typedName + L" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    std::vector<std::string> lines;
    // cmd.data() gives a writable buffer, which CreateProcessW requires for the command line.
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "cannot start " << WideToUtf8(exe);
        return lines;
    }
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    // In the echo program, exit code 2 means the variable was missing and 3 means the output file
    // could not be created.
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::string text = ReadBytes(out);
    size_t start = 0, nl;
    // Splits on newlines; the child ends every line with one, so a trailing fragment is not
    // expected.
    while ((nl = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

TEST(CommandLine, ParamStrOfARealProcess)
{
    ScratchDir dir;
    String exe = GetAppFilePath(L"foundation_versioned.exe");
    // The empty quoted pair is skipped, so -x lands at index 1 and indices 2 and 3 are empty.
    auto lines = RunParamEcho(dir, L" \"\" -x", L"\"C:\\Some Folder\\typed name.exe\"");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], WideToUtf8(exe));   // index 0 is the module, not the name as typed
    EXPECT_EQ(lines[1], "-x");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "");

    // The over-long argument takes two indices, which pushes the quoted one to index 3.
    lines = RunParamEcho(dir, String(9000, L'b') + L" \"last one\"", L"prog");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], std::string(8192, 'b'));
    EXPECT_EQ(lines[2], std::string(808, 'b'));
    EXPECT_EQ(lines[3], "last one");
}

TEST(WideFiles, ExistsOnlyForFiles)
{
    ScratchDir dir;
    // A non-ASCII name exercises the wide file calls.
    String file = dir.Write(L"f\u00e9\u4e2d.txt", "x");
    EXPECT_TRUE(WideFileExists(file));
    // A folder exists but is not a file.
    EXPECT_FALSE(WideFileExists(dir.Path));
    EXPECT_FALSE(WideFileExists(dir.File(L"missing.txt")));
    EXPECT_EQ(WideGetFileAttributes(dir.File(L"missing.txt")), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(WideGetFileAttributes(dir.Path) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(WideFiles, OpenModesGiveAccessAndSharing)
{
    ScratchDir dir;
    String file = dir.Write(L"modes.bin", "abc");

    HANDLE created = WideFileCreate(dir.File(L"new.bin"));
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    // Created without sharing: a second open fails.
    EXPECT_EQ(WideFileOpen(dir.File(L"new.bin"), 0x40), INVALID_HANDLE_VALUE);
    CloseHandle(created);

    // The low digit is the access (0 read, 1 write, 2 read/write) and the next one the sharing (2
    // deny write, 4 deny none), as the cases below pair them.
    HANDLE denyWrite = WideFileOpen(file, 0x20);   // read, deny write
    ASSERT_NE(denyWrite, INVALID_HANDLE_VALUE);
    char buf[3];
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(denyWrite, buf, 3, &n, nullptr));
    EXPECT_EQ(n, 3u);
    EXPECT_FALSE(WriteFile(denyWrite, "z", 1, &n, nullptr));   // opened for reading only
    HANDLE reader = WideFileOpen(file, 0x40);                  // read, deny none: allowed
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    // Denied because the deny-write handle is still open, even though this open itself shares
    // everything.
    EXPECT_EQ(WideFileOpen(file, 0x41), INVALID_HANDLE_VALUE);  // writing is denied
    CloseHandle(reader);
    CloseHandle(denyWrite);

    HANDLE writer = WideFileOpen(file, 0x42);   // read/write, deny none
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WriteFile(writer, "z", 1, &n, nullptr));
    CloseHandle(writer);

    EXPECT_EQ(WideFileOpen(dir.File(L"missing"), 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(WideFileOpen(file, 3), INVALID_HANDLE_VALUE);      // access 3 is not a mode
    EXPECT_EQ(WideFileOpen(file, 0x50), INVALID_HANDLE_VALUE);   // nor sharing 5
}

TEST(WideFiles, SizeOfMissingSmallAndSparseFileOver4GiB)
{
    ScratchDir dir;
    // A missing file and a folder both report 0, not an error.
    EXPECT_EQ(GetFileSize64(dir.File(L"missing")), 0);
    EXPECT_EQ(GetFileSize64(dir.Write(L"small", "12345")), 5);
    EXPECT_EQ(GetFileSize64(dir.Path), 0);

    // 5 GiB plus 123 bytes needs more than 32 bits, so this checks that the high half of the size
    // is combined.
    const int64_t big = (5LL << 30) + 123;
    String name = dir.File(L"sparse.bin");
    HANDLE h = WideFileCreate(name);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD ret = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ret, nullptr);   // a hint; the host keeps it sparse
    LARGE_INTEGER pos;
    pos.QuadPart = big;
    ASSERT_TRUE(SetFilePointerEx(h, pos, nullptr, FILE_BEGIN));
    // Moving the end past the data makes the file that long without writing the bytes.
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
    EXPECT_EQ(GetFileSize64(name), big);
    // Deleted at once so the scratch folder does not keep a multi-gigabyte file.
    DeleteFileW(name.c_str());
}

int64_t UtcEpochSeconds(TDateTime local)
{
    FILETIME ft;
    DateTimeToFileTime(ft, local);
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // File time counts 100-ns ticks from 1601. Dividing by 10,000,000 gives seconds, and
    // subtracting 11644473600, the seconds from 1601 to 1970, gives Unix epoch seconds.
    return (int64_t)(u.QuadPart / 10000000ULL) - 11644473600LL;
}

TEST(WideFiles, TimesSetAndReadBackMatchWhatTheHostSees)
{
    ScratchDir dir;
    String file = dir.Write(L"times.txt", "t");
    const TDateTime access = EncodeDateTime(2020, 2, 29, 23, 59, 58, 0);
    const TDateTime write = EncodeDateTime(2019, 7, 14, 8, 30, 15, 0);
    // Creation time is passed null, so only access and write change.
    ASSERT_TRUE(SetFileTimes(file, nullptr, &access, &write));

    TDateTime c = -1, a = -1, w = -1;
    ASSERT_TRUE(GetFileTimes(file, c, a, w));
    // The tolerance is one millisecond expressed in days.
    EXPECT_NEAR(a, access, 1.0 / 86400000.0);
    EXPECT_NEAR(w, write, 1.0 / 86400000.0);

    // The host's own view of the file: the C runtime's stat goes to the host file system.
    struct _stat64 st {};
    ASSERT_EQ(_wstat64(file.c_str(), &st), 0);
    // stat reports UTC epoch seconds, so matching the converted local times shows the stored
    // stamps are the intended instants.
    EXPECT_EQ((int64_t)st.st_mtime, UtcEpochSeconds(write));
    EXPECT_EQ((int64_t)st.st_atime, UtcEpochSeconds(access));
    // In this zone-pinned run local time is UTC: 2019-07-14 08:30:15 UTC.
    TIME_ZONE_INFORMATION tz;
    // Checked only when no daylight rule applies and the bias is zero, which is when local time
    // equals UTC.
    if (GetTimeZoneInformation(&tz) == TIME_ZONE_ID_UNKNOWN && tz.Bias == 0) {
        EXPECT_EQ((int64_t)st.st_mtime, 1563093015LL);
    }

    // All three null: succeeds and changes nothing.
    ASSERT_TRUE(SetFileTimes(file, nullptr, nullptr, nullptr));
    TDateTime c2, a2, w2;
    ASSERT_TRUE(GetFileTimes(file, c2, a2, w2));
    // Exact equality, because a call with only nulls must not touch any stamp.
    EXPECT_EQ(a2, a);
    EXPECT_EQ(w2, w);
    EXPECT_EQ(c2, c);
}

TEST(WideFiles, FreshFileHasTheCurrentWriteTime)
{
    ScratchDir dir;
    TDateTime before = Now();
    String file = dir.Write(L"fresh.txt", "now");
    TDateTime c, a, w;
    ASSERT_TRUE(GetFileTimes(file, c, a, w));
    // The difference in days times 86400 gives seconds, which must be under 60.
    EXPECT_LT(std::fabs(w - before) * 86400.0, 60.0);
    EXPECT_GT(c, 0.0);
}

TEST(WideFiles, TimesOfMissingFilesDirectoriesAndWildcards)
{
    ScratchDir dir;
    dir.Write(L"one.txt", "1");
    TDateTime c = 7, a = 7, w = 7;
    EXPECT_FALSE(GetFileTimes(dir.File(L"missing.txt"), c, a, w));
    // Removing the trailing delimiter names the folder itself, and folders are refused.
    EXPECT_FALSE(GetFileTimes(ExcludeTrailingPathDelimiter(dir.Path), c, a, w));
    // A wildcard is not expanded to the matching file.
    EXPECT_FALSE(GetFileTimes(dir.File(L"*.txt"), c, a, w));
    EXPECT_FALSE(SetFileTimes(dir.File(L"missing.txt"), &c, &a, &w));
}

TEST(WideFiles, DateTimeToFileTimeGivesZeroForWhatCannotConvert)
{
    FILETIME ft{1, 1};
    DateTimeToFileTime(ft, EncodeDate(1500, 1, 1));   // before the first file time (1601)
    // Input that cannot be converted sets both halves to zero, overwriting the {1,1} sentinel.
    EXPECT_EQ(ft.dwLowDateTime | ft.dwHighDateTime, 0u);
    ft = {1, 1};
    DateTimeToFileTime(ft, std::nan(""));
    EXPECT_EQ(ft.dwLowDateTime | ft.dwHighDateTime, 0u);
    ft = {1, 1};
    // 1e12 days lies beyond the file-time range.
    DateTimeToFileTime(ft, 1e12);
    EXPECT_EQ(ft.dwLowDateTime | ft.dwHighDateTime, 0u);

    // The zero date, 30 December 1899, is a valid file time.
    DateTimeToFileTime(ft, 0.0);
    SYSTEMTIME zero;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &zero));
    EXPECT_EQ(zero.wYear, 1899);
    EXPECT_EQ(zero.wMonth, 12);

    // Converting local time to file time and back through the current zone must give the same
    // wall-clock time.
    TDateTime local = EncodeDateTime(2001, 9, 9, 1, 46, 40, 0);
    DateTimeToFileTime(ft, local);
    SYSTEMTIME st, back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &st, &back));
    EXPECT_EQ(back.wYear, 2001);
    EXPECT_EQ(back.wHour, 1);
    EXPECT_EQ(back.wSecond, 40);
}

TEST(WideFiles, MoveAndDelayedDeleteWithAnEmptyTarget)
{
    ScratchDir dir;
    String a = dir.Write(L"a.txt", "a");
    EXPECT_TRUE(WideMoveFileEx(a, dir.File(L"b.txt"), 0));
    EXPECT_TRUE(WideFileExists(dir.File(L"b.txt")));
    EXPECT_FALSE(WideFileExists(a));
    EXPECT_FALSE(WideMoveFileEx(dir.File(L"missing"), dir.File(L"c.txt"), 0));

    // An empty target with delay-until-reboot registers a deletion: the target slot is empty.
    String victim = dir.Write(L"delete-at-reboot.txt", "v");
    // Registers a delete at restart in the Session Manager value read below; writing that key
    // needs rights under HKEY_LOCAL_MACHINE.
    ASSERT_TRUE(WideMoveFileEx(victim, L"", MOVEFILE_DELAY_UNTIL_REBOOT));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // Two extra zero characters keep the walk terminated even if the stored data lacks its final
    // terminators.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, 0);
    ASSERT_EQ(RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type,
                               reinterpret_cast<BYTE *>(data.data()), &size),
              ERROR_SUCCESS);
    // Pairs of zero-terminated names: source, then target (empty for a deletion).
    bool found = false;
    // end comes from the size the second query returned.
    const wchar_t *p = data.data(), *end = data.data() + size / sizeof(wchar_t);
    std::vector<wchar_t> kept;
    while (p < end && *p) {
        String src = p;
        p += src.size() + 1;
        // Guards the read when the data ends right after a source name.
        String dst = p < end ? p : L"";
        p += dst.size() + 1;
        // Entries are matched by suffix, ignoring case, because the system may store the source
        // with a prefix in front of the path.
        bool mine = src.size() >= victim.size() && _wcsicmp(src.c_str() + src.size() - victim.size(), victim.c_str()) == 0;
        if (mine) {
            found = true;
            EXPECT_TRUE(dst.empty()) << WideToUtf8(dst);
        } else {
            // Every other pair is copied back unchanged.
            kept.insert(kept.end(), src.begin(), src.end());
            kept.push_back(0);
            kept.insert(kept.end(), dst.begin(), dst.end());
            kept.push_back(0);
        }
    }
    EXPECT_TRUE(found);
    // Leave the shared prefix as it was.
    if (kept.empty()) {
        // If this test's entry was the only one, the whole value is removed.
        RegDeleteValueW(key, L"PendingFileRenameOperations");
    } else {
        // An extra zero ends the multi-string list.
        kept.push_back(0);
        RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ, reinterpret_cast<BYTE *>(kept.data()),
                       (DWORD)(kept.size() * sizeof(wchar_t)));
    }
    RegCloseKey(key);
    // The file stays until a restart, and this test has now also removed its registration.
    EXPECT_TRUE(WideFileExists(victim));
}

TEST(WideTemp, TempPathAndUniqueNames)
{
    String temp = WideGetTempPath();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), L'\\');
    EXPECT_NE(WideGetFileAttributes(temp) & FILE_ATTRIBUTE_DIRECTORY, 0u);

    ScratchDir dir;
    // Unique number 0 lets the system pick a number and create the file.
    String name = WideGetTempFileName(ExcludeTrailingPathDelimiter(dir.Path), L"upd", 0);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.rfind(dir.Path + L"upd", 0), 0u) << WideToUtf8(name);
    EXPECT_TRUE(WideFileExists(name));   // unique number 0 creates the file
    // The given number 0x1F appears in hex in the name.
    String fixed = WideGetTempFileName(dir.Path, L"abc", 0x1F);
    EXPECT_TRUE(SameText(fixed, dir.Path + L"abc1F.tmp")) << WideToUtf8(fixed);
    EXPECT_FALSE(WideFileExists(fixed));  // a given number only makes the name
    // A folder that does not exist gives an empty string.
    EXPECT_EQ(WideGetTempFileName(dir.File(L"no\\such\\folder"), L"x", 0), L"");
}

// Records the last call the hook saw, including which pointer arguments arrived null.
struct ShellCall {
    int Calls = 0;
    bool OpNull = false, FileNull = false, ParamsNull = false, DirNull = false;
    String Op, File, Params;
    int Show = -1;
};

TEST(WideShell, EmptyStringsReachTheSystemAsNull)
{
    ShellCall call;
    auto saved = ShellExecuteHook;
    // The hook replaces the system call, so nothing is launched; returning 42 shows that its
    // result passes through.
    ShellExecuteHook = [&](HWND, const wchar_t *op, const wchar_t *file, const wchar_t *params, const wchar_t *dir,
                           int show) {
        ++call.Calls;
        call.OpNull = !op;
        call.FileNull = !file;
        call.ParamsNull = !params;
        call.DirNull = !dir;
        call.Op = op ? op : L"";
        call.File = file ? file : L"";
        call.Params = params ? params : L"";
        call.Show = show;
        return 42;
    };
    int r = WideShellExecute(nullptr, L"open", L"C:\\setup.exe", L"/SILENT /DIR=\"C:\\x\\\"", L"", SW_SHOWNORMAL);
    EXPECT_EQ(r, 42);
    EXPECT_EQ(call.Calls, 1);
    EXPECT_EQ(call.Op, L"open");
    EXPECT_EQ(call.File, L"C:\\setup.exe");
    EXPECT_EQ(call.Params, L"/SILENT /DIR=\"C:\\x\\\"");
    EXPECT_TRUE(call.DirNull);
    EXPECT_FALSE(call.ParamsNull);
    EXPECT_EQ(call.Show, SW_SHOWNORMAL);

    // An empty operation and empty parameters arrive as null, while the non-empty file name stays
    // a string.
    WideShellExecute(nullptr, L"", L"x", L"", L"", SW_HIDE);
    EXPECT_TRUE(call.OpNull);
    EXPECT_TRUE(call.ParamsNull);
    EXPECT_FALSE(call.FileNull);
    ShellExecuteHook = saved;
}

TEST(WideVersion, VersionOfTheSmallProgramAndOfFilesWithoutOne)
{
    String exe = GetAppFilePath(L"foundation_versioned.exe");
    ASSERT_TRUE(WideFileExists(exe));
    // The four 16-bit version fields are packed highest first into 64 bits.
    EXPECT_EQ(GetFileVersion64(exe), (3ULL << 48) | (14ULL << 32) | (159ULL << 16) | 2653ULL);
    DWORD handle = 0;
    EXPECT_GT(WideGetFileVersionInfoSize(exe, handle), 0u);

    ScratchDir dir;
    EXPECT_EQ(GetFileVersion64(dir.Write(L"plain.txt", "no version here")), 0u);
    EXPECT_EQ(GetFileVersion64(dir.File(L"missing.exe")), 0u);
    // A file without a version resource, a missing file and the test program itself all give 0.
    EXPECT_EQ(GetFileVersion64(WideGetModuleFileName(nullptr)), 0u);   // the test program has none
}

} // namespace
