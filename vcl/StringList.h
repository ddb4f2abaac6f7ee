// String lists of the class library: TStrings (abstract) and TStringList.
#pragma once
#include "Object.h"
#include "Events.h"
#include <vector>

class TStream;
class TReader;
class TWriter;

enum TDuplicates { dupIgnore, dupAccept, dupError };
// Text encodings of LoadFrom*/SaveTo*: teDefault means "by byte-order mark, else ANSI" on load.
enum TTextEncoding { teDefault, teAnsi, teUTF8, teUnicode, teBigEndianUnicode };

class TStrings : public TPersistent {
    VCL_CLASS(TStrings, TPersistent)
public:
    // Storage, supplied by the subclass.
    virtual int Count() const = 0;
    virtual String Get(int Index) const = 0;
    virtual void Put(int Index, const String &S);
    virtual TObject *GetObject(int Index) const { (void)Index; return nullptr; }
    virtual void PutObject(int Index, TObject *AObject) { (void)Index; (void)AObject; }
    virtual void Insert(int Index, const String &S) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;

    virtual int Add(const String &S);
    virtual int AddObject(const String &S, TObject *AObject);
    void Append(const String &S) { Add(S); }
    void AddStrings(TStrings *Strings);
    virtual void InsertObject(int Index, const String &S, TObject *AObject);
    virtual int IndexOf(const String &S) const;
    int IndexOfName(const String &Name) const;
    int IndexOfObject(TObject *AObject) const;
    virtual void Exchange(int Index1, int Index2);
    virtual void Move(int CurIndex, int NewIndex);
    bool Equals(TStrings *Strings) const;
    void Assign(TPersistent *Source) override;
    // The lines as the custom property "Strings" (a list of strings).
    void DefineProperties(TFiler *Filer) override;

    String Strings(int Index) const { return Get(Index); }
    void SetString(int Index, const String &S) { Put(Index, S); }
    String operator[](int Index) const { return Get(Index); }
    TObject *Objects(int Index) const { return GetObject(Index); }
    void SetObject(int Index, TObject *AObject) { PutObject(Index, AObject); }
    // "name=value" lines (NameValueSeparator); a line without separator has an empty name.
    String Names(int Index) const;
    String ValueFromIndex(int Index) const;
    String Values(const String &Name) const;
    void SetValue(const String &Name, const String &Value);  // empty value deletes the line

    // Every line followed by LineBreak; setting splits at CR, LF and CRLF.
    String Text() const;
    virtual void SetText(const String &Value);
    // Delimiter-separated, quoting items with blanks, delimiters or quotes.
    String DelimitedText() const;
    void SetDelimitedText(const String &Value);
    String CommaText() const;
    void SetCommaText(const String &Value);

    wchar_t Delimiter = L',';
    wchar_t QuoteChar = L'"';
    wchar_t NameValueSeparator = L'=';
    bool StrictDelimiter = false;
    String LineBreak = L"\r\n";

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // Load: byte-order mark decides (UTF-8, UTF-16 LE/BE), else the given encoding or ANSI.
    // Save: the given encoding, else the one loaded with, else ANSI when every character
    // survives it and UTF-8 with a mark otherwise.
    virtual void LoadFromFile(const String &FileName, TTextEncoding Encoding = teDefault);
    virtual void LoadFromStream(TStream *Stream, TTextEncoding Encoding = teDefault);
    virtual void SaveToFile(const String &FileName, TTextEncoding Encoding = teDefault) const;
    virtual void SaveToStream(TStream *Stream, TTextEncoding Encoding = teDefault) const;
    TTextEncoding Encoding() const { return FEncoding; }

protected:
    virtual void SetUpdateState(bool Updating) { (void)Updating; }
    // Case-insensitive by the user's locale unless a subclass says otherwise.
    virtual int CompareStrings(const String &S1, const String &S2) const;
    [[noreturn]] static void Error(const wchar_t *Msg, int Data);
    String ExtractName(const String &S) const;
    TTextEncoding FEncoding = teDefault;

private:
    void ReadData(TReader *Reader);
    void WriteData(TWriter *Writer);
    int FUpdateCount = 0;
};

class TStringList;
using TStringListSortCompare = int (*)(TStringList *List, int Index1, int Index2);

class TStringList : public TStrings {
    VCL_CLASS(TStringList, TStrings)
public:
    TStringList() = default;
    explicit TStringList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects) {}
    ~TStringList() override;

    int Count() const override { return (int)FList.size(); }
    String Get(int Index) const override;
    void Put(int Index, const String &S) override;   // raises on a sorted list
    TObject *GetObject(int Index) const override;
    void PutObject(int Index, TObject *AObject) override;
    void Insert(int Index, const String &S) override;
    void InsertObject(int Index, const String &S, TObject *AObject) override;
    void Delete(int Index) override;
    void Clear() override;
    int Add(const String &S) override;
    int AddObject(const String &S, TObject *AObject) override;
    int IndexOf(const String &S) const override;
    void Exchange(int Index1, int Index2) override;

    // Binary search of a sorted list: true when found; Index gets the match (the first of equal
    // strings with dupAccept) or the insertion point.
    virtual bool Find(const String &S, int &Index) const;
    virtual void Sort();
    virtual void CustomSort(TStringListSortCompare Compare);  // stable

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool Updating) override;
    int CompareStrings(const String &S1, const String &S2) const override;
    virtual void Changed();
    virtual void Changing();
    virtual void InsertItem(int Index, const String &S, TObject *AObject);

private:
    struct TStringItem {
        String FString;
        TObject *FObject = nullptr;
    };
    std::vector<TStringItem> FList;
    bool FSorted = false;
    bool FCaseSensitive = false;
    bool FOwnsObjects = false;
    TDuplicates FDuplicates = dupIgnore;
};
