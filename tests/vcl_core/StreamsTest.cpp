/*
 * Exercises the stream classes against real files and memory. It checks TFileStream share, create
 * and truncate rules and its error types on a non-ASCII file name, TMemoryStream growth, gaps,
 * truncation and copying, and TStreamAdapter serving COM IStream calls over a stream it may own.
 * File work happens in a fresh directory from TempDir, which is emptied and removed at the end.
 * Each block closes its streams by scope before the next open, because a handle left open would
 * change the share outcome of the next step.
 */
#include <gtest/gtest.h>
#include "Streams.h"
#include <cstring>
#include <memory>
#include <string>

namespace {

// Names the directory after the process id and tick count so separate test processes do not share
// files, and creates it before returning.
String TempDir()
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    String dir = IncludeTrailingPathDelimiter(tmp) + L"vclcore_streams_" + IntToStr(GetCurrentProcessId()) + L"_" +
                 IntToStr(GetTickCount64());
    ForceDirectories(dir);
    return dir;
}

// Memory stream that records its own destruction in a caller's bool, so a test can see whether an
// owner deleted it; the bool must outlive the stream.
class TTrackedStream : public TMemoryStream {
public:
    explicit TTrackedStream(bool &freed) : FFreed(freed) {}
    ~TTrackedStream() override { FFreed = true; }

private:
    bool &FFreed;
};

} // namespace

TEST(FileStream, ShareModesOnUnicodeName)
{
    const String dir = TempDir();
    const String file = dir + L"\\\x041e\x0442\x0447\x0451\x0442 \x6587\x4ef6.bin";
    {
        TFileStream f(file, fmCreate);
        f.WriteBuffer("hello", 5);
        EXPECT_EQ(f.FileName(), file);
    }
    struct { unsigned short first, second; bool secondOpens; } cases[] = {
        {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
        {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
        {fmOpenReadWrite | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
        {fmOpenWrite | fmShareDenyRead, fmOpenWrite | fmShareDenyRead, true},
        {fmOpenRead | fmShareCompat, fmOpenRead | fmShareDenyNone, false},
        {fmOpenReadWrite | fmShareDenyNone, fmCreate, false},
    };
    // The first handle stays open for the whole iteration, while the second is opened and closed
    // inside the try; a refused fmCreate must raise EFCreateError and any other refused open
    // EFOpenError.
    for (auto &c : cases) {
        TFileStream first(file, c.first);
        bool opened = true;
        try {
            TFileStream second(file, c.second);
        } catch (const EFileStreamError &e) {
            opened = false;
            const String prefix = c.second == fmCreate ? L"Cannot create file \"" : L"Cannot open file \"";
            // Only the first prefix-plus-name characters are compared, so any text that follows
            // the quoted name does not matter.
            EXPECT_EQ(e.Message().substr(0, prefix.size() + file.size()), prefix + file);
            if (c.second == fmCreate) EXPECT_TRUE(dynamic_cast<const EFCreateError *>(&e));
            else EXPECT_TRUE(dynamic_cast<const EFOpenError *>(&e));
        }
        EXPECT_EQ(opened, c.secondOpens) << std::hex << c.first << " then " << c.second;
    }
    {
        TFileStream f(file, fmOpenRead);
        EXPECT_EQ(f.Size(), 5);
    }
    // The temporary is destroyed at the end of the statement, so its handle is closed before the
    // read-write open below.
    TFileStream(file, fmCreate).WriteBuffer("", 0);  // truncates
    {
        TFileStream f(file, fmOpenReadWrite);
        EXPECT_EQ(f.Size(), 0);
        f.WriteBuffer("abcdef", 6);
        // 64-bit positions
        const int64_t farPos = int64_t(5) << 30;
        // 5 << 30 is 5368709120, past 4 GiB, so a position kept in 32 bits would not come back
        // equal; seeking beyond the end leaves Size at 6.
        EXPECT_EQ(f.Seek(farPos, soBeginning), farPos);
        EXPECT_EQ(f.Position(), farPos);
        EXPECT_EQ(f.Size(), 6);
        f.SetPosition(2);
        char buf[8] = {};
        // From position 2 only 4 of the 8 requested bytes exist, and Read returns that short
        // count; ReadBuffer below raises instead when it asks for 3 bytes and only 2 remain.
        EXPECT_EQ(f.Read(buf, 8), 4);
        EXPECT_STREQ(buf, "cdef");
        f.SetPosition(4);
        EXPECT_THROW(f.ReadBuffer(buf, 3), EReadError);
        f.SetSize(3);
        EXPECT_EQ(f.Size(), 3);
    }
    {
        TFileStream ro(file, fmOpenRead);
        EXPECT_THROW(ro.WriteBuffer("x", 1), EWriteError);
    }
    // The intermediate directory does not exist, so both opening and creating fail, each with its
    // own exception class.
    EXPECT_THROW(TFileStream(dir + L"\\missing\\x.bin", fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(dir + L"\\missing\\x.bin", fmCreate), EFCreateError);
    DeleteFile(file);
    RemoveDir(dir);
}

TEST(MemoryStream, GrowsSeeksAndShrinks)
{
    TMemoryStream m;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        std::string chunk = std::to_string(i) + ";";
        m.WriteBuffer(chunk.data(), (int)chunk.size());
        expected += chunk;
    }
    ASSERT_EQ(m.Size(), (int64_t)expected.size());
    EXPECT_GE(m.Capacity(), m.Size());
    EXPECT_EQ(std::string(static_cast<char *>(m.Memory()), expected.size()), expected);
    // Writing past the end fills the gap with zeros.
    m.Seek(10, soEnd);
    m.WriteBuffer("Z", 1);
    EXPECT_EQ(m.Size(), (int64_t)expected.size() + 11);
    EXPECT_EQ(static_cast<char *>(m.Memory())[expected.size() + 5], 0);
    // Reading at and past the end.
    char c;
    EXPECT_EQ(m.Read(&c, 1), 0);
    m.Seek(-1, soCurrent);
    EXPECT_EQ(m.Read(&c, 1), 1);
    EXPECT_EQ(c, 'Z');
    EXPECT_THROW(m.ReadBuffer(&c, 1), EReadError);
    // The position sat at the end, so cutting the size to 4 pulls it back to 4.
    m.SetSize(4);
    EXPECT_EQ(m.Position(), 4);
    m.SetPosition(0);
    char head[5] = {};
    m.ReadBuffer(head, 4);
    EXPECT_STREQ(head, "0;1;");
    // Whole copies in both directions.
    TMemoryStream copy;
    // With a count of 0, CopyFrom copies the whole source from its start and returns the byte
    // count, here 4.
    EXPECT_EQ(copy.CopyFrom(&m, 0), 4);
    EXPECT_EQ(copy.Size(), 4);
    m.SetPosition(2);
    TStringStream part;
    // A nonzero count copies from the source's current position, bytes 2 and 3; the source is then
    // at its end, so asking for one more byte raises.
    part.CopyFrom(&m, 2);
    EXPECT_EQ(part.DataString(), "1;");
    EXPECT_THROW(part.CopyFrom(&m, 1), EReadError);
    m.Clear();
    EXPECT_EQ(m.Size(), 0);
    EXPECT_EQ(m.Memory(), nullptr);

    const String dir = TempDir();
    // The explicit length keeps the bytes after the embedded NUL, so the file round trip checks
    // that both sides go by size and not by terminator.
    TStringStream s(std::string("bytes\0kept", 10));
    s.SaveToFile(dir + L"\\m.bin");
    TMemoryStream back;
    back.LoadFromFile(dir + L"\\m.bin");
    EXPECT_EQ(std::string(static_cast<char *>(back.Memory()), (size_t)back.Size()), std::string("bytes\0kept", 10));
    DeleteFile(dir + L"\\m.bin");
    RemoveDir(dir);
}

TEST(StreamAdapter, ServesIStreamAndFreesOwnedStream)
{
    bool freed = false;
    auto *inner = new TTrackedStream(freed);
    inner->WriteBuffer("0123456789", 10);
    inner->SetPosition(0);
    IStream *s = TStreamAdapter::Create(inner, soOwned);
    char buf[16] = {};
    ULONG n = 0;
    EXPECT_EQ(s->Read(buf, 4, &n), S_OK);
    EXPECT_EQ(n, 4u);
    EXPECT_STREQ(buf, "0123");
    LARGE_INTEGER move;
    move.QuadPart = -2;
    ULARGE_INTEGER pos;
    // Moving -2 from the end of the 10-byte stream gives 8; origin 7 is none of the three seek
    // origins and is refused.
    EXPECT_EQ(s->Seek(move, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 8u);
    EXPECT_EQ(s->Seek(move, 7, &pos), STG_E_INVALIDFUNCTION);
    // Writing at position 8 overwrites the last two bytes, so the size stays 10.
    EXPECT_EQ(s->Write("XY", 2, &n), S_OK);
    STATSTG st;
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 10u);
    EXPECT_EQ(st.type, (DWORD)STGTY_STREAM);

    // Copy into a system stream and read it back there.
    IStream *sys = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &sys), S_OK);
    move.QuadPart = 0;
    s->Seek(move, STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER all, r, w;
    // An all-ones count asks CopyTo for everything from the current position, here all 10 bytes
    // after the seek to 0.
    all.QuadPart = ~0ull;
    EXPECT_EQ(s->CopyTo(sys, all, &r, &w), S_OK);
    EXPECT_EQ(w.QuadPart, 10u);
    sys->Seek(move, STREAM_SEEK_SET, nullptr);
    std::memset(buf, 0, sizeof buf);
    sys->Read(buf, 16, &n);
    EXPECT_EQ(n, 10u);
    EXPECT_STREQ(buf, "01234567XY");
    sys->Release();

    IUnknown *unk = nullptr;
    // QueryInterface adds a reference, so the first Release leaves 1 and the adapter alive; the
    // last Release destroys it and, since it was created soOwned, the inner stream with it.
    ASSERT_EQ(s->QueryInterface(IID_IUnknown, (void **)&unk), S_OK);
    EXPECT_EQ(s->Release(), 1u);
    EXPECT_FALSE(freed);
    unk->Release();
    EXPECT_TRUE(freed);

    TMemoryStream kept;
    // Without an ownership argument, releasing the adapter leaves the stack-allocated stream in
    // place.
    IStream *byRef = TStreamAdapter::Create(&kept);
    byRef->Write("q", 1, nullptr);
    byRef->Release();
    EXPECT_EQ(kept.Size(), 1);  // still alive: not owned
}
