/*
 * Implements the value stream, where each value is a kind byte followed by its payload copied as
 * raw memory. TReader methods consume the kind with ReadValue and hand it to private payload
 * readers, which also convert between compatible kinds. NextValue and CheckValue step back one
 * byte by seeking, so reading needs a seekable stream. TWriter emits the forms TReader accepts.
 * Also holds the name-space lock singleton, the mutex-guarded list of global component lookups and
 * the fixup hook pointer.
 */
#include "Filer.h"
#include "Components.h"
#include "Streams.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Shared by every kind mismatch, so all of them raise the same EReadError.
[[noreturn]] void InvalidValue() { throw EReadError(L"Invalid property value"); }

bool IsIntKind(TValueType k) { return k == vaInt8 || k == vaInt16 || k == vaInt32 || k == vaInt64; }

} // namespace

// ---- TFiler -------------------------------------------------------------------------------------

void TFiler::SetRoot(TComponent *Value)
{
    FRoot = Value;
    FLookupRoot = Value;
}

// ---- TReader ------------------------------------------------------------------------------------

void TReader::Read(void *Buffer, int Count)
{
    if (!FStream) throw EReadError(L"Stream read error");
    FStream->ReadBuffer(Buffer, Count);
}

TValueType TReader::ReadValue()
{
    unsigned char v = 0;
    Read(&v, 1);
    // vaDouble is the last enumerator. Rejecting larger bytes before the cast keeps every switch
    // on a known kind.
    if (v > vaDouble) throw EReadError(L"Invalid stream format");
    return static_cast<TValueType>(v);
}

TValueType TReader::NextValue()
{
    TValueType v = ReadValue();
    FStream->Seek(-1, soCurrent);
    return v;
}

void TReader::CheckValue(TValueType Value)
{
    if (ReadValue() != Value) {
        // Backing up and skipping the whole value leaves the stream after it before the error
        // propagates.
        FStream->Seek(-1, soCurrent);
        SkipValue();
        InvalidValue();
    }
}

void TReader::ReadListBegin() { CheckValue(vaList); }
void TReader::ReadListEnd() { CheckValue(vaNull); }

std::string TReader::ReadBytes()
{
    int32_t n = 0;
    Read(&n, 4);
    // The count is checked against the remaining bytes before allocating. A corrupt count of 1000
    // with 10 bytes left throws instead of allocating.
    if (n < 0 || n > FStream->Size() - FStream->Position()) throw EReadError(L"Stream read error");
    std::string s((size_t)n, '\0');
    Read(s.data(), n);
    return s;
}

int64_t TReader::ReadIntValue(TValueType Kind)
{
    switch (Kind) {
    // Payloads are read signed and widened to int64, so vaInt8 holding 0xFF yields -1.
    case vaInt8: { int8_t v; Read(&v, 1); return v; }
    case vaInt16: { int16_t v; Read(&v, 2); return v; }
    case vaInt32: { int32_t v; Read(&v, 4); return v; }
    case vaInt64: { int64_t v; Read(&v, 8); return v; }
    default: InvalidValue();
    }
}

double TReader::ReadFloatValue(TValueType Kind)
{
    switch (Kind) {
    case vaExtended:
    case vaDouble:
    case vaDate: { double v; Read(&v, 8); return v; }
    case vaSingle: { float v; Read(&v, 4); return v; }
    // Currency is stored as an integer scaled by 10000: 12345 reads as 1.2345.
    case vaCurrency: { int64_t v; Read(&v, 8); return (double)v / 10000.0; }
    // Integer kinds are accepted as floats; any other kind throws inside ReadIntValue.
    default: return (double)ReadIntValue(Kind);
    }
}

String TReader::ReadTextValue(TValueType Kind)
{
    switch (Kind) {
    case vaString:
    case vaLString:
    case vaUTF8String:
    case vaIdent: return Utf8ToWide(ReadBytes());
    case vaWString: {
        int32_t n = 0;
        Read(&n, 4);
        // The count is in UTF-16 units, so the byte size n*2 is compared in 64 bits.
        if (n < 0 || (int64_t)n * 2 > FStream->Size() - FStream->Position()) throw EReadError(L"Stream read error");
        String s((size_t)n, L'\0');
        Read(s.data(), n * 2);
        return s;
    }
    default: InvalidValue();
    }
}

int TReader::ReadInteger()
{
    const TValueType k = ReadValue();
    const int64_t v = ReadIntValue(k);
    // A vaInt64 holding 2147483648 is rejected rather than truncated.
    if (v < INT32_MIN || v > INT32_MAX) InvalidValue();
    return (int)v;
}

int64_t TReader::ReadInt64() { return ReadIntValue(ReadValue()); }
double TReader::ReadFloat() { return ReadFloatValue(ReadValue()); }
float TReader::ReadSingle() { return (float)ReadFloatValue(ReadValue()); }
double TReader::ReadDouble() { return ReadFloatValue(ReadValue()); }

double TReader::ReadCurrency()
{
    const TValueType k = ReadValue();
    // Single and date kinds are not accepted as currency.
    if (k != vaCurrency && !IsIntKind(k) && k != vaExtended && k != vaDouble) InvalidValue();
    return ReadFloatValue(k);
}

double TReader::ReadDate()
{
    const TValueType k = ReadValue();
    if (k != vaDate && !IsIntKind(k) && k != vaExtended && k != vaDouble) InvalidValue();
    return ReadFloatValue(k);
}

String TReader::ReadString()
{
    const TValueType k = ReadValue();
    // Identifiers are kept out of ReadString, so True written by WriteIdent cannot be read back as
    // text.
    if (k == vaIdent) InvalidValue();
    return ReadTextValue(k);
}

String TReader::ReadIdent()
{
    switch (TValueType k = ReadValue()) {
    case vaIdent: return ReadTextValue(k);
    // Keyword kinds map back to the names WriteIdent folded into them.
    case vaFalse: return L"False";
    case vaTrue: return L"True";
    case vaNil: return L"nil";
    case vaNull: return L"Null";
    default: InvalidValue();
    }
}

bool TReader::ReadBoolean()
{
    const TValueType k = ReadValue();
    if (k != vaTrue && k != vaFalse) InvalidValue();
    return k == vaTrue;
}

wchar_t TReader::ReadChar()
{
    const String s = ReadString();
    // Exactly one UTF-16 unit; an empty text or a longer one throws.
    if (s.size() != 1) InvalidValue();
    return s[0];
}

std::vector<String> TReader::ReadSet()
{
    CheckValue(vaSet);
    std::vector<String> names;
    for (;;) {
        // An empty name ends the set; WriteSet never writes empty names, so the terminator is
        // unambiguous.
        String n = Utf8ToWide(ReadBytes());
        if (n.empty()) break;
        names.push_back(std::move(n));
    }
    return names;
}

std::string TReader::ReadBinary()
{
    CheckValue(vaBinary);
    return ReadBytes();
}

void TReader::SkipValue()
{
    switch (TValueType k = ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    // Keyword kinds have no payload, so the kind byte alone is the value.
    case vaNil: break;
    case vaList:
        while (!EndOfList()) SkipValue();
        ReadListEnd();
        break;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64: ReadIntValue(k); break;
    case vaExtended:
    case vaDouble:
    case vaDate:
    case vaSingle:
    case vaCurrency: ReadFloatValue(k); break;
    case vaString:
    case vaLString:
    case vaUTF8String:
    case vaIdent:
    case vaWString: ReadTextValue(k); break;
    case vaBinary: ReadBytes(); break;
    case vaSet:
        while (!ReadBytes().empty()) {
        }
        break;
    case vaCollection:
        // Items: an optional index, then a list of name and value pairs.
        while (!EndOfList()) {
            // An item may be preceded by an integer index, so the kind is peeked before reading
            // it.
            if (IsIntKind(NextValue())) ReadInt64();
            ReadListBegin();
            while (!EndOfList()) {
                // Inside an item, each property is a length-prefixed name followed by any value.
                ReadBytes();
                SkipValue();
            }
            ReadListEnd();
        }
        ReadListEnd();
        break;
    }
}

void TReader::ReadData(TComponent *Instance)
{
    (void)Instance;
    // A plain value reader has no component format, so any attempt to read component data fails.
    throw EReadError(L"Invalid stream format");
}

// ---- TWriter ------------------------------------------------------------------------------------

void TWriter::Write(const void *Buffer, int Count)
{
    if (!FStream) throw EWriteError(L"Stream write error");
    FStream->WriteBuffer(Buffer, Count);
}

void TWriter::WriteBytes(const std::string &Bytes)
{
    const int32_t n = (int32_t)Bytes.size();
    Write(&n, 4);
    Write(Bytes.data(), n);
}

void TWriter::WriteValue(TValueType Value)
{
    const unsigned char v = Value;
    Write(&v, 1);
}

void TWriter::WriteInteger(int64_t Value)
{
    // The smallest kind that holds the value: 100 takes vaInt8, 1000 vaInt16, 100000 vaInt32 and
    // 2^40 vaInt64. The reader sign-extends each back.
    if (Value >= INT8_MIN && Value <= INT8_MAX) {
        WriteValue(vaInt8);
        const int8_t v = (int8_t)Value;
        Write(&v, 1);
    } else if (Value >= INT16_MIN && Value <= INT16_MAX) {
        WriteValue(vaInt16);
        const int16_t v = (int16_t)Value;
        Write(&v, 2);
    } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
        WriteValue(vaInt32);
        const int32_t v = (int32_t)Value;
        Write(&v, 4);
    } else {
        WriteInt64(Value);
    }
}

void TWriter::WriteInt64(int64_t Value)
{
    WriteValue(vaInt64);
    Write(&Value, 8);
}

void TWriter::WriteFloat(double Value)
{
    // Tagged vaExtended but stored as an 8-byte double, which is what ReadFloatValue reads for
    // that kind.
    WriteValue(vaExtended);
    Write(&Value, 8);
}

void TWriter::WriteSingle(float Value)
{
    WriteValue(vaSingle);
    Write(&Value, 4);
}

void TWriter::WriteDouble(double Value)
{
    WriteValue(vaDouble);
    Write(&Value, 8);
}

void TWriter::WriteCurrency(double Value)
{
    WriteValue(vaCurrency);
    // Scaled and rounded: 1.23456 becomes 12345.6, then 12346, which reads back as 1.2346.
    const int64_t v = (int64_t)std::llround(Value * 10000.0);
    Write(&v, 8);
}

void TWriter::WriteDate(double Value)
{
    WriteValue(vaDate);
    Write(&Value, 8);
}

void TWriter::WriteString(const String &Value)
{
    WriteValue(vaWString);
    const int32_t n = (int32_t)Value.size();
    Write(&n, 4);
    // Writes n UTF-16 units, matching the n*2 bytes ReadTextValue reads for vaWString.
    Write(Value.data(), n * 2);
}

void TWriter::WriteIdent(const String &Ident)
{
    // Matching ignores case: "TRUE" is written as vaTrue and reads back through ReadIdent as
    // "True".
    if (SameText(Ident, L"False"))
        WriteValue(vaFalse);
    else if (SameText(Ident, L"True"))
        WriteValue(vaTrue);
    else if (SameText(Ident, L"nil"))
        WriteValue(vaNil);
    else if (SameText(Ident, L"Null"))
        WriteValue(vaNull);
    else {
        WriteValue(vaIdent);
        WriteBytes(WideToUtf8(Ident));
    }
}

void TWriter::WriteSet(const std::vector<String> &Names)
{
    WriteValue(vaSet);
    for (const String &n : Names)
        if (!n.empty()) WriteBytes(WideToUtf8(n));
    WriteBytes({});
}

void TWriter::WriteBinary(const void *Data, int Count)
{
    WriteValue(vaBinary);
    const int32_t n = Count;
    Write(&n, 4);
    // Same count-then-bytes layout as ReadBytes, so ReadBinary and SkipValue read it.
    Write(Data, Count);
}

void TWriter::WriteEmptyCollection()
{
    WriteValue(vaCollection);
    // A collection with no items is just its end marker, which is the shape SkipValue expects.
    WriteValue(vaNull);
}

// ---- Process-wide -------------------------------------------------------------------------------

TMultiReadExclusiveWriteSynchronizer &GlobalNameSpace()
{
    // Allocated on the heap and never deleted, so it stays usable during static destruction.
    static auto *sync = new TMultiReadExclusiveWriteSynchronizer;   // outlives every unit's shut-down
    return *sync;
}

namespace {
struct TGlobalLookups {
    std::mutex Lock;
    std::vector<TFindGlobalComponent> Procs;
};
TGlobalLookups &GlobalLookups()
{
    static auto *l = new TGlobalLookups;
    return *l;
}
} // namespace

void RegisterFindGlobalComponentProc(TFindGlobalComponent Proc)
{
    auto &g = GlobalLookups();
    std::lock_guard<std::mutex> lock(g.Lock);
    // Null procedures and duplicates are ignored. Registration order is the order
    // FindGlobalComponent asks them in.
    if (Proc && std::find(g.Procs.begin(), g.Procs.end(), Proc) == g.Procs.end()) g.Procs.push_back(Proc);
}

void UnregisterFindGlobalComponentProc(TFindGlobalComponent Proc)
{
    auto &g = GlobalLookups();
    std::lock_guard<std::mutex> lock(g.Lock);
    // Removes every occurrence; an unregistered procedure is a no-op.
    g.Procs.erase(std::remove(g.Procs.begin(), g.Procs.end(), Proc), g.Procs.end());
}

TComponent *FindGlobalComponent(const String &Name)
{
    std::vector<TFindGlobalComponent> procs;
    {
        auto &g = GlobalLookups();
        std::lock_guard<std::mutex> lock(g.Lock);
        // Lookups run on a copy, outside the lock, so a lookup may register or unregister without
        // deadlocking. The first non-null answer wins.
        procs = g.Procs;
    }
    for (TFindGlobalComponent p : procs)
        if (TComponent *c = p(Name)) return c;
    return nullptr;
}

TRemoveFixupsFunc RemoveFixupsHook = nullptr;
