/*
 * Exercises TIniFile against files written byte for byte by local helpers, and TRegistry against
 * keys created directly through the Win32 registry API, so the class under test is checked against
 * data it did not produce. Each INI test makes its own temp folder, builds a file, reads and
 * writes through TIniFile, then deletes what it made. The registry test builds a tree under the
 * current user's Software key, reads it through two TRegistry instances and deletes the tree at
 * the end.
 */
#include <gtest/gtest.h>
#include "IniFiles.h"
#include "Registry.h"
#include "Streams.h"
#include <functional>

namespace {

// Combines the process id and GetTickCount64 so that parallel or repeated runs get separate
// folders. The escaped non-ASCII part makes every path exercise wide-character handling.
// ForceDirectories creates any missing parents.
String TempDir()
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    String dir = IncludeTrailingPathDelimiter(tmp) + L"vclcore_ini_\x0438\x043d\x0438_" + IntToStr(GetCurrentProcessId()) +
                 L"_" + IntToStr(GetTickCount64());
    ForceDirectories(dir);
    return dir;
}

// fmCreate creates or truncates the file. The bytes go out unconverted, so a test controls the
// exact content, including any byte order mark.
void WriteRaw(const String &file, const std::string &bytes)
{
    TFileStream f(file, fmCreate);
    f.WriteBuffer(bytes.data(), (int)bytes.size());
}

// Returns the file's bytes as stored, so assertions can look at what TIniFile wrote without going
// through its own parser.
std::string ReadRaw(const String &file)
{
    TStringStream s;
    TMemoryStream m;
    m.LoadFromFile(file);
    return std::string(static_cast<char *>(m.Memory()), (size_t)m.Size());
}

} // namespace

TEST(IniFile, TypedValuesRoundTrip)
{
    const String dir = TempDir();
    const String file = dir + L"\\Config.ini";
    // The entries cover three hex spellings, malformed numbers, an empty value, a negative number,
    // boolean-like text, a float and an unparsable date.
    WriteRaw(file, "[Values]\r\nhex1=0x1F\r\nhex2=0X1f\r\nhex3=$1F\r\nbare=0x\r\nmixed=12abc\r\nempty=\r\n"
                   "neg=-5\r\nbool0=0\r\nbool2=2\r\nboolx=abc\r\nfloat=2.5\r\ndate=garbage\r\n");
    {
        TIniFile ini(file);
        // 0x1F, 0X1f and $1F all read as 31. The rows bare (prefix with no digits), mixed
        // (trailing letters) and empty fall back to the default -7 instead of giving a partial
        // value.
        struct { const wchar_t *key; int value; } ints[] = {
            {L"hex1", 31}, {L"hex2", 31}, {L"hex3", 31}, {L"bare", -7}, {L"mixed", -7}, {L"empty", -7},
            {L"neg", -5}, {L"missing", -7},
        };
        for (auto &c : ints) EXPECT_EQ(ini.ReadInteger(L"Values", c.key, -7), c.value) << WideToUtf8(c.key);
        // 0 reads false and any other integer, such as 2, reads true. Non-numeric text returns the
        // default, whichever it is.
        struct { const wchar_t *key; bool def, value; } bools[] = {
            {L"bool0", true, false}, {L"bool2", false, true}, {L"boolx", true, true}, {L"boolx", false, false},
            {L"missing", true, true},
        };
        for (auto &c : bools) EXPECT_EQ(ini.ReadBool(L"Values", c.key, c.def), c.value) << WideToUtf8(c.key);
        EXPECT_EQ(ini.ReadString(L"Values", L"empty", L"def"), L"");   // present but empty: not the default
        EXPECT_EQ(ini.ReadString(L"Values", L"missing", L"def"), L"def");
        EXPECT_DOUBLE_EQ(ini.ReadFloat(L"Values", L"float", 0), 2.5);
        // An unparsable date yields the default 42.
        EXPECT_DOUBLE_EQ(ini.ReadDateTime(L"Values", L"date", 42), 42);

        const TDateTime stamp = EncodeDateTime(2026, 12, 14, 9, 30, 15, 0), day = EncodeDate(2027, 1, 2);
        ini.WriteDateTime(L"Dates", L"Stamp", stamp);
        ini.WriteDateTime(L"Dates", L"Day", day);
        ini.WriteBool(L"Flags", L"On", true);
        ini.WriteBool(L"Flags", L"Off", false);
        ini.WriteInteger(L"Flags", L"Count", -12);
        // The equals sign and semicolon inside the value must come back unchanged.
        ini.WriteString(L"Flags", L"Text", L"a = b ; c");
        EXPECT_DOUBLE_EQ(ini.ReadDateTime(L"Dates", L"Stamp", 0), stamp);
        EXPECT_DOUBLE_EQ(ini.ReadDateTime(L"Dates", L"Day", 0), day);
        EXPECT_EQ(ini.ReadString(L"Dates", L"Day", L""), DateToStr(day));  // no time part written
        EXPECT_EQ(ini.ReadString(L"Flags", L"Text", L""), L"a = b ; c");
    }
    // The inner block has ended ini's lifetime before the bytes are read. Booleans are stored as 1
    // and 0.
    std::string raw = ReadRaw(file);
    EXPECT_NE(raw.find("On=1"), std::string::npos);
    EXPECT_NE(raw.find("Off=0"), std::string::npos);
    EXPECT_NE(raw.find("Count=-12"), std::string::npos);
    DeleteFile(file);
    RemoveDir(dir);
}

TEST(IniFile, SectionsKeysAndErasure)
{
    const String dir = TempDir();
    const String file = dir + L"\\s.ini";
    WriteRaw(file, "[First]\r\nzeta=1\r\nAlpha=2\r\nmid=3\r\n[Second]\r\nx=y\r\n[Empty]\r\n");
    TIniFile ini(file);
    TStringList list;
    // Sections come back in file order, and Empty is listed although it has no keys.
    ini.ReadSections(&list);
    EXPECT_EQ(list.CommaText(), L"First,Second,Empty");
    // The section name matches regardless of case.
    ini.ReadSection(L"first", &list);
    EXPECT_EQ(list.CommaText(), L"zeta,Alpha,mid");  // file order
    ini.ReadSectionValues(L"First", &list);
    EXPECT_EQ(list.CommaText(), L"zeta=1,Alpha=2,mid=3");
    // Key lookups also ignore case.
    EXPECT_TRUE(ini.ValueExists(L"First", L"ALPHA"));
    EXPECT_FALSE(ini.ValueExists(L"First", L"beta"));
    EXPECT_TRUE(ini.SectionExists(L"Second"));
    EXPECT_FALSE(ini.SectionExists(L"Nowhere"));
    ini.DeleteKey(L"First", L"mid");
    EXPECT_FALSE(ini.ValueExists(L"First", L"mid"));
    // EraseSection removes the header together with its keys, so the section no longer appears.
    ini.EraseSection(L"Second");
    ini.ReadSections(&list);
    EXPECT_EQ(list.IndexOf(L"Second"), -1);
    // A long value is not cut.
    const String longValue(5000, L'v');
    ini.WriteString(L"First", L"long", longValue);
    EXPECT_EQ(ini.ReadString(L"First", L"long", L""), longValue);
    ini.UpdateFile();
    DeleteFile(file);
    RemoveDir(dir);
}

TEST(IniFile, UnicodeFileKeepsUnicodeValues)
{
    const String dir = TempDir();
    // The file name itself contains escaped non-ASCII characters.
    const String file = dir + L"\\\x6587\x4ef6.ini";
    // The file starts with a UTF-16LE byte order mark and holds only the header [S] in UTF-16LE.
    // Writing into such a file must keep characters outside the ANSI code page.
    WriteRaw(file, std::string("\xFF\xFE[\0S\0]\0\r\0\n\0", 14));
    TIniFile ini(file);
    const String value = L"\x041f\x0440\x0438\x0432\x0435\x0442 \x6587\x5b57";
    ini.WriteString(L"S", L"Name", value);
    EXPECT_EQ(ini.ReadString(L"S", L"Name", L""), value);
    DeleteFile(file);
    RemoveDir(dir);
}

TEST(IniFile, WriteIntoMissingFolderRaises)
{
    const String dir = TempDir();
    // The parent folder does not exist, so reads fall back to their defaults.
    const String file = dir + L"\\no such folder\\x.ini";
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString(L"A", L"B", L"fallback"), L"fallback");
    EXPECT_EQ(ini.ReadInteger(L"A", L"B", 9), 9);
    try {
        ini.WriteString(L"A", L"B", L"C");
        FAIL() << "no exception";
    } catch (const EIniFileException &e) {
        // The message names the full target path.
        EXPECT_EQ(e.Message(), L"Unable to write to " + file);
    }
    EXPECT_THROW(ini.WriteBool(L"A", L"B", true), EIniFileException);
    EXPECT_THROW(ini.WriteDateTime(L"A", L"B", Now()), EIniFileException);
    // The failed writes must not have created the missing folder.
    EXPECT_FALSE(DirectoryExists(ExtractFileDir(file)));
    RemoveDir(dir);
}

TEST(Registry, ReadsWhatTheTestWroteUnderCurrentUser)
{
    const String base = L"Software\\VclCoreTest_" + IntToStr(GetCurrentProcessId());
    HKEY key;
    // Creating Sub\Deeper also creates base and Sub. The handle is closed and base is opened again
    // to receive the values.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (base + L"\\Sub\\Deeper").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, base.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const String text = L"C:\\Program Files\\\x041f\x0430\x043f\x043a\x0430";
    // REG_SZ data size is in bytes and includes the terminating null: (length + 1) * 2.
    RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()), DWORD((text.size() + 1) * 2));
    // An empty name sets the key's default value. The 16 bytes are seven characters plus the null,
    // at two bytes each.
    RegSetValueExW(key, L"", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"default"), 16);
    // The high bit is set, so ReadInteger must return the same bits as a negative int.
    DWORD number = 0x80000001;
    RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), 4);
    RegSetValueExW(key, L"Blob", 0, REG_BINARY, reinterpret_cast<const BYTE *>("abc"), 3);
    // Other becomes a second subkey of base, so GetKeyNames sees two names. key now holds Other's
    // handle, which is what gets closed next.
    RegCreateKeyExW(key, L"Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(key);

    {
        TRegistry reg;
        EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
        EXPECT_TRUE(reg.KeyExists(base + L"\\Sub\\Deeper"));
        EXPECT_FALSE(reg.KeyExists(base + L"\\Nope"));
        EXPECT_FALSE(reg.OpenKey(base + L"\\Nope", false));
        // A leading backslash opens from the root key, and CurrentPath stores the path without it.
        ASSERT_TRUE(reg.OpenKeyReadOnly(L"\\" + base));
        EXPECT_EQ(reg.CurrentPath(), base);
        EXPECT_EQ(reg.ReadString(L"Path"), text);
        EXPECT_EQ(reg.ReadString(L""), L"default");
        // A missing value reads as an empty string here, whereas ReadInteger on a missing value
        // raises (see the table below).
        EXPECT_EQ(reg.ReadString(L"Missing"), L"");
        EXPECT_EQ(reg.ReadInteger(L"Number"), (int)0x80000001);
        // Value names are matched regardless of case.
        EXPECT_TRUE(reg.ValueExists(L"PATH"));
        EXPECT_FALSE(reg.ValueExists(L"Missing"));
        EXPECT_EQ(reg.GetDataType(L"Blob"), rdBinary);
        EXPECT_EQ(reg.GetDataSize(L"Blob"), 3);
        // Each operation must raise ERegistryException with exactly this text. A call that returns
        // normally is recorded as a failure.
        struct { std::function<void()> op; const wchar_t *msg; } errors[] = {
            {[&] { reg.ReadString(L"Number"); }, L"Invalid data type for 'Number'"},
            {[&] { reg.ReadInteger(L"Path"); }, L"Invalid data type for 'Path'"},
            {[&] { reg.ReadInteger(L"Missing"); }, L"Failed to get data for 'Missing'"},
        };
        for (auto &e : errors) {
            try {
                e.op();
                ADD_FAILURE() << WideToUtf8(e.msg);
            } catch (const ERegistryException &x) {
                EXPECT_EQ(x.Message(), e.msg);
            }
        }
        TStringList names;
        // The tests do not rely on enumeration order, hence the Sort before comparing.
        reg.GetKeyNames(&names);
        names.Sort();
        EXPECT_EQ(names.CommaText(), L"Other,Sub");
        reg.GetValueNames(&names);
        names.Sort();
        // After sorting, the default value's empty name comes first.
        EXPECT_EQ(names.CommaText(), L",Blob,Number,Path");  // the default value has an empty name
        EXPECT_TRUE(reg.HasSubKeys());
        // Relative open from the current key.
        ASSERT_TRUE(reg.OpenKey(L"Sub", false));
        EXPECT_EQ(reg.CurrentPath(), base + L"\\Sub");
        EXPECT_TRUE(reg.OpenKeyReadOnly(L"Deeper"));
        EXPECT_EQ(reg.CurrentPath(), base + L"\\Sub\\Deeper");
        EXPECT_FALSE(reg.HasSubKeys());
        reg.CloseKey();
        EXPECT_EQ(reg.CurrentKey(), nullptr);
        // The constructor takes the access mask. With KEY_WOW64_64KEY added, the key and value
        // written above must still be found.
        TRegistry wow(KEY_READ | KEY_WOW64_64KEY);
        EXPECT_TRUE(wow.OpenKeyReadOnly(base));
        EXPECT_EQ(wow.ReadInteger(L"Number"), (int)0x80000001);
    }
    // Removes base together with all its subkeys and values.
    RegDeleteTreeW(HKEY_CURRENT_USER, base.c_str());
}
