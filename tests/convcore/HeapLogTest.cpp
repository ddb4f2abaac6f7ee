/*
 * Tests the loadable log library: loading from a folder that holds a copy of it, the UTF-8
 * Log\Log.txt with a byte order mark that it writes, rolling an oversized log to Log.old.txt, one
 * shared object per library, and logging with no object that does nothing. TLogScope sets the
 * global HeapLog for one test and restores the previous value, so a test's log object does not
 * reach later tests.
 */
#include "PdfUtils.h"
#include "HeapLogIntf.h"
#include "TestUtil.h"
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// Copies the log library into a folder of its own, as beside an installed program.
std::wstring InstallLibrary(const TTempDir &dir)
{
    std::wstring dll = dir / L"QS_HeapLog.dll";
    // Overwrites any file of the same name. The loaders below are given the folder, not the file's
    // path.
    CopyFileW(HostPath(HEAPLOG_DLL).c_str(), dll.c_str(), FALSE);
    return dll;
}

std::vector<std::string> LinesOf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // Splits only on CRLF, and a final CRLF adds no empty line: "a\r\n\r\nb\r\n" gives "a",
        // "", "b".
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool EndsWith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Makes a log object current for one test and puts the previous one back.
struct TLogScope {
    explicit TLogScope(THeapLogObject *log) : Saved(HeapLog) { HeapLog = log; }
    ~TLogScope() { HeapLog = Saved; }
    THeapLogObject *Saved;
};
}  // namespace

TEST(HeapLog, MissingOrBrokenLibraryLogsNothing)
{
    TTempDir empty, broken;
    EXPECT_EQ(LoadHeapLog(empty.Path), nullptr);
    WriteFileBytes(broken / L"QS_HeapLog.dll", "not a library");
    EXPECT_EQ(LoadHeapLog(broken.Path), nullptr);
    EXPECT_EQ(LoadHeapLog(L""), nullptr);
    // Without a log object the calls write nothing anywhere and raise nothing.
    TLogScope none(nullptr);
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    // The cwd's Log folder may already exist from other tests, so only a change in its presence is
    // checked, not its absence.
    const bool logBefore = GetFileAttributesW((std::wstring(cwd) + L"\\Log").c_str()) != INVALID_FILE_ATTRIBUTES;
    EXPECT_NO_THROW(WriteLog(L"goes nowhere"));
    EXPECT_NO_THROW(WriteLogException(L"EAbort", L"nothing"));
    for (const TTempDir *d : {&empty, &broken})
        EXPECT_EQ(GetFileAttributesW((*d / L"Log").c_str()), INVALID_FILE_ATTRIBUTES) << "a Log folder appeared";
    EXPECT_EQ(GetFileAttributesW((std::wstring(cwd) + L"\\Log").c_str()) != INVALID_FILE_ATTRIBUTES, logBefore);
}

TEST(HeapLog, WritesReadableLines)
{
    TTempDir dir;
    InstallLibrary(dir);
    THeapLogObject *log = LoadHeapLog(dir.Path);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->Table->GetVersion(log), HeapLogTableVersion);
    wchar_t name[MAX_PATH];
    ASSERT_GT(log->Table->GetLogFileName(log, name, MAX_PATH), 0);
    EXPECT_EQ(std::wstring(name), dir / L"Log\\Log.txt");

    TLogScope scope(log);
    WriteLog(L"Start Convert");
    // An empty message gives an empty line with no date, as lines[1] shows, while lines with text
    // start with a date and two spaces.
    WriteLog(L"");
    WriteLog(L"Gr\u00fc\u00dfe\r\nnext");
    WriteLogException(EConvertError(L"'x' is not a valid integer value"));
    // Null arguments must not crash. WriteLine(nullptr) gives the empty lines[4], and
    // WriteException(nullptr, nullptr) gives the "(unknown)" exception line.
    log->Table->WriteLine(log, nullptr);
    log->Table->WriteException(log, nullptr, nullptr);

    std::string text = ReadFileBytes(dir / L"Log\\Log.txt");
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    auto lines = LinesOf(text.substr(3));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(EndsWith(lines[0], "  Start Convert")) << lines[0];
    EXPECT_EQ(lines[0].substr(0, 2), "20");  // a date first
    EXPECT_EQ(lines[1], "");
    // The CRLF inside the message becomes two spaces, keeping the entry on one line; the German
    // text is stored as UTF-8.
    EXPECT_TRUE(EndsWith(lines[2], "Gr\xC3\xBC\xC3\x9F" "e  next")) << lines[2];
    EXPECT_TRUE(EndsWith(lines[3], "Exception EConvertError: 'x' is not a valid integer value")) << lines[3];
    EXPECT_EQ(lines[4], "");
    EXPECT_TRUE(EndsWith(lines[5], "Exception (unknown): ")) << lines[5];
}

TEST(HeapLog, OneObjectPerLibrary)
{
    TTempDir dir;
    InstallLibrary(dir);
    THeapLogObject *a = LoadHeapLog(dir.Path);
    THeapLogObject *b = LoadHeapLog(dir.Path);
    ASSERT_NE(a, nullptr);
    // Loading the same folder twice returns the same object, not a second one.
    EXPECT_EQ(a, b);
}

TEST(HeapLog, LargeLogStartsAfresh)
{
    TTempDir dir;
    InstallLibrary(dir);
    CreateDirectoryW((dir / L"Log").c_str(), nullptr);
    // The existing log is 10 bytes over 4 MiB, which is enough to trigger the roll.
    WriteFileBytes(dir / L"Log\\Log.txt", std::string(4 * 1024 * 1024 + 10, 'a'));
    THeapLogObject *log = LoadHeapLog(dir.Path);
    ASSERT_NE(log, nullptr);
    TLogScope scope(log);
    WriteLog(L"after the roll");
    // The old log moves to Log.old.txt whole, byte for byte, and the new Log.txt starts with its
    // own byte order mark.
    EXPECT_EQ(ReadFileBytes(dir / L"Log\\Log.old.txt").size(), 4u * 1024 * 1024 + 10);
    std::string text = ReadFileBytes(dir / L"Log\\Log.txt");
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_TRUE(EndsWith(text, "  after the roll\r\n")) << text;
}

// Layers below the converter log through the class library's hook: it reaches this log library.
TEST(HeapLog, ExceptionsHandledBelowTheConverterReachTheLog)
{
    TTempDir dir;
    InstallLibrary(dir);
    THeapLogObject *log = LoadHeapLog(dir.Path);
    ASSERT_NE(log, nullptr);
    TLogScope scope(log);
    try {
        throw std::runtime_error("read past the end");
    } catch (...) {
        // Called inside the catch, so the exception in flight is the one that gets logged,
        // reported as std::exception with its what() text.
        LogHandledException();
    }
    LogException(L"EReadError", L"Error reading A.Data: no list");
    std::string text = ReadFileBytes(dir / L"Log\\Log.txt");
    EXPECT_NE(text.find("Exception std::exception: read past the end\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Exception EReadError: Error reading A.Data: no list\r\n"), std::string::npos) << text;
}
