// Filers: custom stream properties (DefineProperty), the value stream read and written by their
// procedures, and the process-wide pieces every form reader shares (name-space lock, global
// component lookup, the fixup release of destroyed components).
//
// A class with data its published properties cannot describe declares it:
//
//   void TMyList::DefineProperties(TFiler *Filer)
//   {
//       Filer->DefineProperty(L"Items", MakeMethod(this, &TMyList::ReadItems),
//                             MakeMethod(this, &TMyList::WriteItems), Count() > 0);
//   }
//   void TMyList::ReadItems(TReader *Reader)
//   {
//       Reader->ReadListBegin();
//       while (!Reader->EndOfList()) Add(Reader->ReadString());
//       Reader->ReadListEnd();
//   }
//
// The value stream is this process's own: one value-kind byte, then the value (integers little
// endian, texts as a 32-bit count and then UTF-8 bytes, or UTF-16 units for wide strings).
#pragma once
#include "Events.h"
#include "Object.h"
#include "SyncObjs.h"
#include <string>
#include <vector>

class TStream;
class TReader;
class TWriter;
class TComponent;

// The value kinds of the stream.
enum TValueType : unsigned char {
    vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue, vaBinary,
    vaSet, vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString, vaInt64, vaUTF8String,
    vaDouble
};

using TReaderProc = TMethod<void(TReader *Reader)>;
using TWriterProc = TMethod<void(TWriter *Writer)>;
using TStreamProc = TMethod<void(TStream *Stream)>;

// Events of component readers (Handled: the error is skipped instead of raised).
using TReaderError = TMethod<void(TReader *Reader, const String &Message, bool &Handled)>;
using TFindComponentClassEvent = TMethod<void(TReader *Reader, const String &ClassName, TClass &ComponentClass)>;
using TCreateComponentEvent = TMethod<void(TReader *Reader, TClass ComponentClass, TComponent *&Component)>;
using TSetNameEvent = TMethod<void(TReader *Reader, TComponent *Component, String &Name)>;
using TReferenceNameEvent = TMethod<void(TReader *Reader, String &Name)>;

// Base of readers and writers: the stream, the root being read or written and the custom
// property declarations objects make while they are handled.
class TFiler : public TObject {
    VCL_CLASS(TFiler, TObject)
public:
    explicit TFiler(TStream *Stream = nullptr) : FStream(Stream) {}

    TStream *Stream() const { return FStream; }
    TComponent *Root() const { return FRoot; }
    // Also makes the root the lookup root of component references.
    virtual void SetRoot(TComponent *Value);
    TComponent *LookupRoot() const { return FLookupRoot; }
    void SetLookupRoot(TComponent *Value) { FLookupRoot = Value; }
    // The object of the ancestor level being compared with, or nullptr.
    TPersistent *Ancestor() const { return FAncestor; }
    void SetAncestor(TPersistent *Value) { FAncestor = Value; }
    bool IgnoreChildren() const { return FIgnoreChildren; }
    void SetIgnoreChildren(bool Value) { FIgnoreChildren = Value; }

    // A custom property in the value format; ReadData runs when a reader has a value of that name,
    // WriteData when a writer stores it (HasData: there is something to store).
    virtual void DefineProperty(const String &Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) = 0;
    // A custom property of raw bytes, handed over as a stream positioned at its start.
    virtual void DefineBinaryProperty(const String &Name, TStreamProc ReadData, TStreamProc WriteData, bool HasData) = 0;
    virtual void FlushBuffer() = 0;

protected:
    TStream *FStream;
    TComponent *FRoot = nullptr;
    TComponent *FLookupRoot = nullptr;
    TPersistent *FAncestor = nullptr;
    bool FIgnoreChildren = false;
};

// Reads values from a stream; what a component reads of its own state comes from ReadData.
// A value of another kind than asked raises EReadError "Invalid property value"; the end of the
// stream raises EReadError "Stream read error".
class TReader : public TFiler {
    VCL_CLASS(TReader, TFiler)
public:
    explicit TReader(TStream *Stream) : TFiler(Stream) {}

    TValueType ReadValue();
    // The next value kind without consuming it.
    TValueType NextValue();
    bool EndOfList() { return NextValue() == vaNull; }
    void ReadListBegin();
    void ReadListEnd();
    void CheckValue(TValueType Value);

    int ReadInteger();          // any integer kind that fits 32 bits
    int64_t ReadInt64();        // any integer kind
    double ReadFloat();         // any float or integer kind
    float ReadSingle();
    double ReadDouble();
    double ReadCurrency();      // the stored value has four decimals
    double ReadDate();          // days since 1899-12-30
    String ReadString();        // any text kind
    String ReadIdent();         // identifiers, and False, True, nil, Null as their names
    bool ReadBoolean();
    wchar_t ReadChar();         // a text of one character
    std::vector<String> ReadSet();  // the member names of a set value
    std::string ReadBinary();
    // Skips one value of any kind (lists and collections whole).
    void SkipValue();

    // The components new children belong to while state is read.
    TComponent *Owner() const { return FOwner; }
    void SetOwner(TComponent *Value) { FOwner = Value; }
    TComponent *Parent() const { return FParent; }
    void SetParent(TComponent *Value) { FParent = Value; }

    // Reads Instance's own properties and children; TComponent::ReadState ends here. A reader of
    // plain values has no component data: EReadError "Invalid stream format".
    virtual void ReadData(TComponent *Instance);

    // A value stream holds no named properties: declarations are ignored.
    void DefineProperty(const String &, TReaderProc, TWriterProc, bool) override {}
    void DefineBinaryProperty(const String &, TStreamProc, TStreamProc, bool) override {}
    void FlushBuffer() override {}

private:
    void Read(void *Buffer, int Count);
    std::string ReadBytes();
    int64_t ReadIntValue(TValueType Kind);
    double ReadFloatValue(TValueType Kind);
    String ReadTextValue(TValueType Kind);

    TComponent *FOwner = nullptr;
    TComponent *FParent = nullptr;
};

// Writes values to a stream in the reader's format.
class TWriter : public TFiler {
    VCL_CLASS(TWriter, TFiler)
public:
    explicit TWriter(TStream *Stream) : TFiler(Stream) {}

    void WriteValue(TValueType Value);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    void WriteInteger(int64_t Value);   // the smallest integer kind that holds it
    void WriteInt64(int64_t Value);
    void WriteFloat(double Value);      // extended kind
    void WriteSingle(float Value);
    void WriteDouble(double Value);
    void WriteCurrency(double Value);   // rounded to four decimals
    void WriteDate(double Value);
    void WriteString(const String &Value);
    // False, True, nil and Null (ignoring case) become their own value kinds.
    void WriteIdent(const String &Ident);
    void WriteBoolean(bool Value) { WriteValue(Value ? vaTrue : vaFalse); }
    void WriteChar(wchar_t Value) { WriteString(String(1, Value)); }
    void WriteSet(const std::vector<String> &Names);
    void WriteBinary(const void *Data, int Count);
    void WriteEmptyCollection();

    void DefineProperty(const String &, TReaderProc, TWriterProc, bool) override {}
    void DefineBinaryProperty(const String &, TStreamProc, TStreamProc, bool) override {}
    void FlushBuffer() override {}

private:
    void Write(const void *Buffer, int Count);
    void WriteBytes(const std::string &Bytes);
};

// ---- Process-wide -------------------------------------------------------------------------------

// The class library's name-space lock: readers of form data hold it for writing while they create
// and name components; it may be taken again by the same thread.
TMultiReadExclusiveWriteSynchronizer &GlobalNameSpace();

// A global component (a form or data module) by name ignoring case, asking every registered
// lookup (the forms unit registers one over the screen's forms); nullptr when none knows it.
using TFindGlobalComponent = TComponent *(*)(const String &Name);
void RegisterFindGlobalComponentProc(TFindGlobalComponent Proc);
void UnregisterFindGlobalComponentProc(TFindGlobalComponent Proc);
TComponent *FindGlobalComponent(const String &Name);

// Called by TComponent's destructor for a component marked csFixups: the form reader drops every
// pending reference fixup whose instance or root the component is.
using TRemoveFixupsFunc = void (*)(TComponent *Component);
extern TRemoveFixupsFunc RemoveFixupsHook;
