/*
 * TStrings builds every list operation (adding, moving, exchanging, name=value access, the text
 * and delimited forms, filing, and loading and saving files) on a few storage primitives that a
 * subclass supplies. TStringList supplies them over a vector of string/object pairs, keeps that
 * vector ordered while sorted, and can free the objects it holds. Bulk operations bracket their
 * work in BeginUpdate/EndUpdate; only the outermost pair reaches SetUpdateState, which TStringList
 * turns into one OnChanging before and one OnChange after, while single edits inside the bracket
 * stay silent. Loading decodes bytes by byte-order mark and records the encoding, so a later save
 * can reuse it.
 */
#include "StringList.h"
#include "Filer.h"
#include "Streams.h"
#include <algorithm>
#include <numeric>

// ---- TStrings ---------------------------------------------------------------------------------

void TStrings::Error(const wchar_t *Msg, int Data)
{
    throw EStringListError(Format(Msg, {Data}));
}

// Rebuilds the item by Delete and InsertObject, so a subclass without its own Put still works; the
// object is read first and carried into the new item.
void TStrings::Put(int Index, const String &S)
{
    TObject *obj = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, obj);
}

int TStrings::Add(const String &S)
{
    int index = Count();
    Insert(index, S);
    return index;
}

// The object goes to the index that Add reports, so an Add override that places the string
// elsewhere still pairs the object with it.
int TStrings::AddObject(const String &S, TObject *AObject)
{
    int index = Add(S);
    PutObject(index, AObject);
    return index;
}

// A null source is ignored; the catch ends the update before rethrowing, so the update count stays
// balanced and listeners still get the closing notice.
void TStrings::AddStrings(TStrings *Strings)
{
    if (!Strings) return;
    BeginUpdate();
    try {
        for (int i = 0; i < Strings->Count(); ++i) AddObject(Strings->Get(i), Strings->GetObject(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::InsertObject(int Index, const String &S, TObject *AObject)
{
    Insert(Index, S);
    PutObject(Index, AObject);
}

int TStrings::CompareStrings(const String &S1, const String &S2) const { return AnsiCompareText(S1, S2); }

// Linear scan with CompareStrings, so it is case-insensitive in the base; returns the first match
// or -1.
int TStrings::IndexOf(const String &S) const
{
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), S) == 0) return i;
    return -1;
}

// Text before the first separator: "a=b=c" gives "a", and a line with no separator gives an empty
// name.
String TStrings::ExtractName(const String &S) const
{
    size_t p = S.find(NameValueSeparator);
    return p == String::npos ? String() : S.substr(0, p);
}

// A line without a separator never matches, not even an empty Name.
int TStrings::IndexOfName(const String &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        String s = Get(i);
        size_t p = s.find(NameValueSeparator);
        if (p != String::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
    }
    return -1;
}

int TStrings::IndexOfObject(TObject *AObject) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == AObject) return i;
    return -1;
}

void TStrings::Exchange(int Index1, int Index2)
{
    BeginUpdate();
    try {
        TObject *o = GetObject(Index1);
        String s = Get(Index1);
        Put(Index1, Get(Index2));
        PutObject(Index1, GetObject(Index2));
        Put(Index2, s);
        PutObject(Index2, o);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// NewIndex counts after the removal: Move(0, 2) on [a, b, c] deletes a to give [b, c], then
// inserts it at 2, giving [b, c, a]. The object slot is cleared before Delete so that an owning
// subclass does not free the object being moved.
void TStrings::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex) return;
    BeginUpdate();
    try {
        String s = Get(CurIndex);
        TObject *o = GetObject(CurIndex);
        PutObject(CurIndex, nullptr);
        Delete(CurIndex);
        InsertObject(NewIndex, s, o);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Compares the strings exactly with !=, ignoring objects and CompareStrings.
bool TStrings::Equals(TStrings *Strings) const
{
    if (!Strings || Strings->Count() != Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != Strings->Get(i)) return false;
    return true;
}

// Self-assignment returns early because Clear would otherwise empty the source before it is
// copied; the delimiter, quote, separator and line-break settings travel with the lines.
void TStrings::Assign(TPersistent *Source)
{
    if (auto *src = dynamic_cast<TStrings *>(Source)) {
        if (src == this) return;
        BeginUpdate();
        try {
            Clear();
            Delimiter = src->Delimiter;
            QuoteChar = src->QuoteChar;
            NameValueSeparator = src->NameValueSeparator;
            StrictDelimiter = src->StrictDelimiter;
            LineBreak = src->LineBreak;
            AddStrings(src);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    TPersistent::Assign(Source);
}

// Count() > 0 is passed as the flag telling the filer whether there is data, so an empty list
// writes no "Strings" property.
void TStrings::DefineProperties(TFiler *Filer)
{
    Filer->DefineProperty(L"Strings", MakeMethod(this, &TStrings::ReadData), MakeMethod(this, &TStrings::WriteData),
                          Count() > 0);
}

// Replaces the current lines with each string up to the end-of-list marker, in stored order.
void TStrings::ReadData(TReader *Reader)
{
    Reader->ReadListBegin();
    BeginUpdate();
    try {
        Clear();
        while (!Reader->EndOfList()) Add(Reader->ReadString());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    Reader->ReadListEnd();
}

void TStrings::WriteData(TWriter *Writer)
{
    Writer->WriteListBegin();
    for (int i = 0; i < Count(); ++i) Writer->WriteString(Get(i));
    Writer->WriteListEnd();
}

String TStrings::Names(int Index) const { return ExtractName(Get(Index)); }

// Everything after the first separator: "a=b=c" gives "b=c"; no separator gives an empty string.
String TStrings::ValueFromIndex(int Index) const
{
    String s = Get(Index);
    size_t p = s.find(NameValueSeparator);
    return p == String::npos ? String() : s.substr(p + 1);
}

String TStrings::Values(const String &Name) const
{
    int i = IndexOfName(Name);
    return i < 0 ? String() : ValueFromIndex(i);
}

// An empty Value deletes the matching line (or does nothing if there is none); otherwise the line
// is replaced in place or "Name=Value" is appended.
void TStrings::SetValue(const String &Name, const String &Value)
{
    int i = IndexOfName(Name);
    if (!Value.empty()) {
        String line = Name + NameValueSeparator + Value;
        if (i < 0) Add(line);
        else Put(i, line);
    } else if (i >= 0) {
        Delete(i);
    }
}

// Every line, including the last, is followed by LineBreak: [a, b] gives "a\r\nb\r\n", and an
// empty list gives an empty string.
String TStrings::Text() const
{
    String r;
    for (int i = 0; i < Count(); ++i) {
        r += Get(i);
        r += LineBreak;
    }
    return r;
}

// CR, LF and CRLF each end one line, and a trailing break adds no empty line: "a\r\n" gives [a],
// while "a\n\nb" gives [a, "", b].
void TStrings::SetText(const String &Value)
{
    BeginUpdate();
    try {
        Clear();
        size_t i = 0, n = Value.size();
        while (i < n) {
            size_t start = i;
            while (i < n && Value[i] != L'\r' && Value[i] != L'\n') ++i;
            Add(Value.substr(start, i - start));
            if (i < n && Value[i] == L'\r') ++i;
            if (i < n && Value[i] == L'\n') ++i;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// A lone empty item is written as two quote characters so that it reads back as one item rather
// than none; other empty items stay bare, so [, x] gives ",x".
String TStrings::DelimitedText() const
{
    const int n = Count();
    if (n == 1 && Get(0).empty()) return String(2, QuoteChar);
    String r;
    for (int i = 0; i < n; ++i) {
        String s = Get(i);
        bool quote = false;
        for (wchar_t c : s) {
            // Without StrictDelimiter, any control character or space forces quotes, because the
            // parser would otherwise split or trim at it; [a b, c] gives "\"a b\",c".
            if (c == QuoteChar || c == Delimiter || (!StrictDelimiter && c <= L' ' && c != 0)) {
                quote = true;
                break;
            }
        }
        if (i > 0) r += Delimiter;
        r += quote ? AnsiQuotedStr(s, QuoteChar) : s;
    }
    return r;
}

// Without StrictDelimiter, blanks are trimmed around items and also end an unquoted item, so "a b"
// gives [a, b]; with it, only the delimiter splits.
void TStrings::SetDelimitedText(const String &Value)
{
    auto blank = [](wchar_t c) { return c >= 1 && c <= L' '; };
    BeginUpdate();
    try {
        Clear();
        size_t p = 0, n = Value.size();
        if (!StrictDelimiter)
            while (p < n && blank(Value[p])) ++p;
        while (p < n) {
            String s;
            if (Value[p] == QuoteChar) {
                // Quoted: doubled quotes stand for one; runs to the closing quote or the end.
                ++p;
                while (p < n) {
                    if (Value[p] == QuoteChar) {
                        if (p + 1 < n && Value[p + 1] == QuoteChar) {
                            s += QuoteChar;
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    s += Value[p++];
                }
            } else {
                size_t start = p;
                while (p < n && (StrictDelimiter || Value[p] > L' ') && Value[p] != Delimiter) ++p;
                s = Value.substr(start, p - start);
            }
            Add(s);
            if (!StrictDelimiter)
                while (p < n && blank(Value[p])) ++p;
            if (p < n && Value[p] == Delimiter) {
                // The loop stops at the end of the text, so a delimiter in the last position adds
                // its empty item here: "a," gives [a, ""].
                if (p + 1 == n) Add(String());
                do {
                    ++p;
                } while (!StrictDelimiter && p < n && blank(Value[p]));
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The settings are switched on the const object through const_cast and restored afterwards, so
// callers see no change in Delimiter, QuoteChar or StrictDelimiter.
String TStrings::CommaText() const
{
    auto *self = const_cast<TStrings *>(this);
    wchar_t d = Delimiter, q = QuoteChar;
    bool strict = StrictDelimiter;
    self->Delimiter = L',';
    self->QuoteChar = L'"';
    self->StrictDelimiter = false;
    String r = DelimitedText();
    self->Delimiter = d;
    self->QuoteChar = q;
    self->StrictDelimiter = strict;
    return r;
}

// The caller's settings are restored on both the normal and the exception path, so a failed parse
// does not leave the list in comma mode.
void TStrings::SetCommaText(const String &Value)
{
    wchar_t d = Delimiter, q = QuoteChar;
    bool strict = StrictDelimiter;
    Delimiter = L',';
    QuoteChar = L'"';
    StrictDelimiter = false;
    try {
        SetDelimitedText(Value);
    } catch (...) {
        Delimiter = d; QuoteChar = q; StrictDelimiter = strict;
        throw;
    }
    Delimiter = d;
    QuoteChar = q;
    StrictDelimiter = strict;
}

// SetUpdateState(true) runs while the count is still 0, so TStringList's Changing check passes and
// OnChanging fires once; nested calls only count.
void TStrings::BeginUpdate()
{
    if (FUpdateCount == 0) SetUpdateState(true);
    ++FUpdateCount;
}

// An unmatched EndUpdate is ignored, so the count never goes negative; the count drops to 0 before
// SetUpdateState(false), which lets OnChange fire.
void TStrings::EndUpdate()
{
    if (FUpdateCount <= 0) return;
    if (--FUpdateCount == 0) SetUpdateState(false);
}

namespace {

// A byte-order mark overrides wanted and is stripped; found reports the encoding actually used,
// with teDefault falling back to ANSI. An odd trailing byte of UTF-16 is dropped, so three bytes
// after the mark yield one character.
String DecodeText(const std::string &bytes, TTextEncoding wanted, TTextEncoding &found)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    size_t n = bytes.size();
    auto utf16 = [&](size_t from, bool bigEndian) {
        String s;
        s.reserve((n - from) / 2);
        for (size_t i = from; i + 1 < n; i += 2)
            s += bigEndian ? wchar_t((b[i] << 8) | b[i + 1]) : wchar_t(b[i] | (b[i + 1] << 8));
        return s;
    };
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        found = teUTF8;
        return Utf8ToWide(bytes.substr(3));
    }
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        found = teUnicode;
        return utf16(2, false);
    }
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        found = teBigEndianUnicode;
        return utf16(2, true);
    }
    found = wanted == teDefault ? teAnsi : wanted;
    switch (found) {
    case teUTF8: return Utf8ToWide(bytes);
    case teUnicode: return utf16(0, false);
    case teBigEndianUnicode: return utf16(0, true);
    default: return AnsiToWide(bytes);
    }
}

// UTF-8 and both UTF-16 orders start with a byte-order mark; ANSI output has none. Each wchar_t
// becomes two bytes in the chosen order.
std::string EncodeText(const String &text, TTextEncoding enc)
{
    std::string out;
    auto utf16 = [&](bool bigEndian) {
        out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (wchar_t c : text) {
            char lo = char(c & 0xFF), hi = char((c >> 8) & 0xFF);
            out += bigEndian ? hi : lo;
            out += bigEndian ? lo : hi;
        }
    };
    switch (enc) {
    case teUTF8: out = "\xEF\xBB\xBF" + WideToUtf8(text); break;
    case teUnicode: utf16(false); break;
    case teBigEndianUnicode: utf16(true); break;
    default: out = WideToAnsi(text); break;
    }
    return out;
}

// Asks the system ANSI conversion, with best-fit mapping turned off, whether any character would
// be replaced; empty text counts as keepable.
bool AnsiKeeps(const String &text)
{
    if (text.empty()) return true;
    BOOL lost = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), (int)text.size(), nullptr, 0, nullptr, &lost);
    return n > 0 && !lost;
}

} // namespace

// Reads from the current position to the end, treating a negative remainder as empty; the
// 0x7FFFFFFF limit exists because ReadBuffer takes an int count.
void TStrings::LoadFromStream(TStream *Stream, TTextEncoding Encoding)
{
    int64_t size = Stream->Size() - Stream->Position();
    if (size < 0) size = 0;
    if (size > 0x7FFFFFFF) throw EStreamError(L"Stream too large");
    std::string bytes((size_t)size, '\0');
    if (size > 0) Stream->ReadBuffer(bytes.data(), (int)size);
    TTextEncoding found = teDefault;
    String text = DecodeText(bytes, Encoding, found);
    FEncoding = found;
    SetText(text);
}

// Opened read-only while denying other writers; the file closes when f leaves scope, even on an
// exception.
void TStrings::LoadFromFile(const String &FileName, TTextEncoding Encoding)
{
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&f, Encoding);
}

// Encoding precedence: the argument, then the one recorded at load, then ANSI when nothing is
// lost, else UTF-8 with a mark.
void TStrings::SaveToStream(TStream *Stream, TTextEncoding Encoding) const
{
    String text = Text();
    TTextEncoding enc = Encoding != teDefault ? Encoding : FEncoding;
    if (enc == teDefault) enc = AnsiKeeps(text) ? teAnsi : teUTF8;
    std::string bytes = EncodeText(text, enc);
    if (bytes.size() > 0x7FFFFFFF) throw EStreamError(L"Stream too large");
    Stream->WriteBuffer(bytes.data(), (int)bytes.size());
}

void TStrings::SaveToFile(const String &FileName, TTextEncoding Encoding) const
{
    // fmCreate creates the file or truncates an existing one.
    TFileStream f(FileName, fmCreate);
    SaveToStream(&f, Encoding);
}

// ---- TStringList ------------------------------------------------------------------------------

TStringList::~TStringList()
{
    // The handlers are dropped before owned objects are freed; each slot is nulled as its object
    // goes.
    OnChange = nullptr;
    OnChanging = nullptr;
    if (FOwnsObjects)
        for (auto &item : FList) FreeObject(std::exchange(item.FObject, nullptr));
}

void TStringList::Changed()
{
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing()
{
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool Updating)
{
    if (Updating) Changing();
    else Changed();
}

int TStringList::CompareStrings(const String &S1, const String &S2) const
{
    return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

String TStringList::Get(int Index) const
{
    if (Index < 0 || Index >= Count()) Error(L"List index out of bounds (%d)", Index);
    return FList[(size_t)Index].FString;
}

TObject *TStringList::GetObject(int Index) const
{
    if (Index < 0 || Index >= Count()) Error(L"List index out of bounds (%d)", Index);
    return FList[(size_t)Index].FObject;
}

// A sorted list refuses, since a new string could break the order that Find relies on.
void TStringList::Put(int Index, const String &S)
{
    if (FSorted) Error(L"Operation not allowed on sorted list", 0);
    if (Index < 0 || Index >= Count()) Error(L"List index out of bounds (%d)", Index);
    Changing();
    FList[(size_t)Index].FString = S;
    Changed();
}

// Allowed on a sorted list, since objects do not affect order; with ownership, the replaced object
// is freed unless the same object is set again.
void TStringList::PutObject(int Index, TObject *AObject)
{
    if (Index < 0 || Index >= Count()) Error(L"List index out of bounds (%d)", Index);
    Changing();
    TObject *old = std::exchange(FList[(size_t)Index].FObject, AObject);
    if (FOwnsObjects && old != AObject) FreeObject(old);
    Changed();
}

// Does no checks; callers validate Index or take it from Find.
void TStringList::InsertItem(int Index, const String &S, TObject *AObject)
{
    Changing();
    FList.insert(FList.begin() + Index, TStringItem{S, AObject});
    Changed();
}

void TStringList::Insert(int Index, const String &S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const String &S, TObject *AObject)
{
    if (FSorted) Error(L"Operation not allowed on sorted list", 0);
    // Index may equal Count, which appends.
    if (Index < 0 || Index > Count()) Error(L"List index out of bounds (%d)", Index);
    InsertItem(Index, S, AObject);
}

int TStringList::Add(const String &S) { return AddObject(S, nullptr); }

// Unsorted lists append. Sorted lists insert at the point Find gives; with dupAccept that is
// before the equal strings, so adding b to [a, b, b, c] inserts at 1.
int TStringList::AddObject(const String &S, TObject *AObject)
{
    int index;
    if (!FSorted) {
        index = Count();
    } else if (Find(S, index)) {
        switch (FDuplicates) {
        // The existing index is returned and AObject is not stored.
        case dupIgnore: return index;
        case dupError: Error(L"String list does not allow duplicates", 0);
        default: break;
        }
    }
    InsertItem(index, S, AObject);
    return index;
}

// The object is taken before erase and freed after it, so the vector never holds a freed pointer.
void TStringList::Delete(int Index)
{
    if (Index < 0 || Index >= Count()) Error(L"List index out of bounds (%d)", Index);
    Changing();
    TObject *obj = FList[(size_t)Index].FObject;
    FList.erase(FList.begin() + Index);
    if (FOwnsObjects) FreeObject(obj);
    Changed();
}

// The items are swapped out first, so the list is already empty while owned objects are freed; an
// empty list returns without any notification.
void TStringList::Clear()
{
    if (FList.empty()) return;
    Changing();
    std::vector<TStringItem> old;
    old.swap(FList);
    if (FOwnsObjects)
        for (auto &item : old) FreeObject(item.FObject);
    Changed();
}

// Swaps string and object together under one notification pair, without the Put/PutObject route of
// the base class.
void TStringList::Exchange(int Index1, int Index2)
{
    if (Index1 < 0 || Index1 >= Count()) Error(L"List index out of bounds (%d)", Index1);
    if (Index2 < 0 || Index2 >= Count()) Error(L"List index out of bounds (%d)", Index2);
    Changing();
    std::swap(FList[(size_t)Index1], FList[(size_t)Index2]);
    Changed();
}

// Lower-bound binary search that assumes the CompareStrings order. Finding b in [a, c]: i=0 gives
// l=1, i=1 gives h=0, so Index=1 and the result is false. Without dupAccept it stops at the first
// equal item it meets.
bool TStringList::Find(const String &S, int &Index) const
{
    bool result = false;
    int l = 0, h = Count() - 1;
    while (l <= h) {
        int i = (l + h) >> 1;
        int c = CompareStrings(FList[(size_t)i].FString, S);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                result = true;
                if (FDuplicates != dupAccept) l = i;
            }
        }
    }
    Index = l;
    return result;
}

int TStringList::IndexOf(const String &S) const
{
    if (!FSorted) return TStrings::IndexOf(S);
    int index;
    return Find(S, index) ? index : -1;
}

void TStringList::CustomSort(TStringListSortCompare Compare)
{
    // Returns without changes on a sorted list, so SetSorted must sort before raising FSorted.
    if (FSorted || Count() <= 1 || !Compare) return;
    Changing();
    // Sort a permutation while the list stays untouched (the compare reads it by index).
    std::vector<int> order((size_t)Count());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(this, a, b) < 0; });
    std::vector<TStringItem> sorted;
    sorted.reserve(FList.size());
    for (int i : order) sorted.push_back(std::move(FList[(size_t)i]));
    FList.swap(sorted);
    Changed();
}

void TStringList::Sort()
{
    CustomSort([](TStringList *list, int a, int b) {
        return list->CompareStrings(list->FList[(size_t)a].FString, list->FList[(size_t)b].FString);
    });
}

// Sorting comes before the flag is set because CustomSort refuses once FSorted is true; turning
// the flag off keeps the current order.
void TStringList::SetSorted(bool Value)
{
    if (FSorted == Value) return;
    if (Value) Sort();
    FSorted = Value;
}

// A sorted list is re-sorted by clearing and then setting FSorted, since the order under the old
// comparison may not hold under the new one.
void TStringList::SetCaseSensitive(bool Value)
{
    if (FCaseSensitive == Value) return;
    FCaseSensitive = Value;
    if (FSorted) {
        FSorted = false;
        SetSorted(true);
    }
}
