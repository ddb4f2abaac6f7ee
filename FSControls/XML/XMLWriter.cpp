// The writer: every node kind writes its own markup to the text stream.
#include "FSxmldom.h"
#include "WideFileUtils.h"
#include "FSClasses.h"
#include <windows.h>

namespace fsxml {

namespace {

// Collects every byte written to it in memory; MarkupText and SaveToBytes read Bytes once the text
// stream writing into it has been flushed.
class TStringSink : public TXMLByteSink {
public:
    void Write(const char *Data, size_t Size) override { Bytes.append(Data, Size); }
    std::string Bytes;
};

// "--" cannot stand inside a comment, nor '-' at its end: a blank separates such dashes.
String SafeCommentText(const String &v)
{
    String out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        out += v[i];
        // A blank follows any dash that is followed by another dash or ends the text, so "a--b-"
        // becomes "a- -b- ".
        if (v[i] == L'-' && (i + 1 == v.size() || v[i + 1] == L'-')) out += L' ';
    }
    return out;
}

// "?>" would end a processing instruction early.
String SafePIData(const String &v)
{
    String out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        out += v[i];
        // Only a '?' directly followed by '>' gets the blank, so "a?>b" is written as "a? >b" and
        // a lone '?' stays as it is.
        if (v[i] == L'?' && i + 1 < v.size() && v[i + 1] == L'>') out += L' ';
    }
    return out;
}

} // namespace

// A node kind without markup of its own writes only its children.
void TXMLNode::Write(TXMLTextStream &S)
{
    WriteChildren(S);
}

void TXMLNode::WriteChildren(TXMLTextStream &S)
{
    // A childless node leaves the indent level untouched; otherwise every child is written one
    // level deeper.
    if (!ChildCount()) return;
    S.IncreaseIndent();
    for (size_t i = 0; i < ChildCount(); ++i) Child(i)->Write(S);
    S.DecreaseIndent();
}

void TXMLNode::WriteMarkup(const IXMLTextStreamPtr &Stream)
{
    // Only a TXMLTextStream can be written to; a null stream or any other implementation raises
    // EXMLException.
    auto *s = Stream ? dynamic_cast<TXMLTextStream *>(Stream.get()) : nullptr;
    if (!s) throw EXMLException(L"Unsupported text stream");
    Write(*s);
}

String TXMLNode::MarkupText()
{
    TStringSink sink;
    {
        // Code page 1200 is UTF-16 little-endian, so the bytes can be turned back into text below;
        // the inner block flushes and releases the stream before the sink is read.
        XMLPtr<TXMLTextStream> s(new TXMLTextStream(&sink, 1200));
        s->SetOutputFormat(ofNone);
        Write(*s);
        s->Flush();
    }
    String out;
    const std::string &b = sink.Bytes;
    // The first two bytes are skipped and each following pair is joined low byte first, so bytes
    // 41 00 give L'A'. A last odd byte is dropped.
    for (size_t i = 2; i + 1 < b.size(); i += 2)
        out += static_cast<wchar_t>(uint8_t(b[i]) | uint8_t(b[i + 1]) << 8);
    return out;
}

void TXMLDocument::Write(TXMLTextStream &S)
{
    if (!ChildCount()) return;
    S.IncreaseIndent();
    for (size_t i = 0; i < ChildCount(); ++i) {
        // Top-level nodes are separated by a break, with none before the first.
        if (i > 0) S.BreakAndIndent(true);
        Child(i)->Write(S);
    }
    S.DecreaseIndent();
}

void TXMLElement::Write(TXMLTextStream &S)
{
    S.BreakAndIndent(false);
    S.Write(L"<", 1, ueRaise);
    S.Write(GetNodeName(), ueRaise);
    for (auto &a : Attrs()) a->Write(S);
    // When the element wraps another node, that node supplies the children.
    TXMLNode *self = Wrapped() ? Wrapped() : this;
    bool textElement = IsTextElement();
    // The tag is closed at once when there are no children, or when a text element's first child
    // has empty text, so such an element comes out as <a/>.
    if (self->ChildCount() && !(textElement && self->Child(0)->GetText().empty())) {
        S.Write(L">", 1, ueRaise);
        self->WriteChildren(S);
        // A text element's end tag follows its text directly, so no break or indent is added
        // inside the text.
        if (!textElement) S.BreakAndIndent(false);
        S.Write(L"</", 2, ueRaise);
        S.Write(GetNodeName(), ueRaise);
        S.Write(L">", 1, ueRaise);
    } else {
        // With ofIndent a blank goes before the slash, giving <a /> rather than <a/>.
        if (S.GetOutputFormat() == ofIndent) S.Write(L" />", 3, ueRaise);
        else S.Write(L"/>", 2, ueRaise);
    }
}

void TXMLAttr::Write(TXMLTextStream &S)
{
    S.Write(L" ", 1, ueRaise);
    S.Write(GetNodeName(), ueRaise);
    S.Write(L"=\"", 2, ueRaise);
    // The value is escaped with false as the second argument, unlike element text, and written
    // with ueCharRef, while the fixed markup around it uses ueRaise.
    S.Write(XMLEscapeText(GetNodeValue(), false), ueCharRef);
    S.Write(L"\"", 1, ueRaise);
}

void TXMLText::Write(TXMLTextStream &S)
{
    S.Write(XMLEscapeText(ExpandLineBreaks(GetNodeValue()), true), ueCharRef);
}

void TXMLCDATASection::Write(TXMLTextStream &S)
{
    S.BreakAndIndent(true);
    S.Write(L"<![CDATA[", 9, ueRaise);
    S.Write(GetNodeValue(), ueCData);
    S.Write(L"]]>", 3, ueRaise);
}

void TXMLComment::Write(TXMLTextStream &S)
{
    S.BreakAndIndent(true);
    S.Write(L"<!--", 4, ueRaise);
    S.Write(SafeCommentText(ExpandLineBreaks(GetNodeValue())), ueRaise);
    S.Write(L"-->", 3, ueRaise);
}

void TXMLProcessingInstruction::Write(TXMLTextStream &S)
{
    S.BreakAndIndent(false);
    S.Write(L"<?", 2, ueRaise);
    S.Write(GetNodeName(), ueRaise);
    S.Write(L" ", 1, ueRaise);
    S.Write(SafePIData(FData), ueRaise);
    S.Write(L"?>", 2, ueRaise);
}

void TXMLDocumentType::Write(TXMLTextStream &S)
{
    S.BreakAndIndent(false);
    S.Write(L"<!DOCTYPE ", 10, ueRaise);
    S.Write(GetNodeValue(), ueRaise);
    S.Write(L">", 1, ueRaise);
}

void TXMLDocument::SaveToSink(TXMLByteSink &Sink, TXMLOutputFormat OutputFormat, unsigned CodePage)
{
    unsigned declared;
    // An encoding declared in the document that FindCodePage knows overrides the CodePage
    // argument.
    if (FindCodePage(GetEncoding(), declared)) CodePage = declared;
    XMLPtr<TXMLTextStream> s(new TXMLTextStream(&Sink, CodePage));
    s->SetOutputFormat(OutputFormat);
    Write(*s);
    s->Flush();
}

std::string TXMLDocument::SaveToBytes(TXMLOutputFormat OutputFormat, unsigned CodePage)
{
    TStringSink sink;
    SaveToSink(sink, OutputFormat, CodePage);
    return std::move(sink.Bytes);
}

void TXMLDocument::SaveToStream(TStream *Stream, TXMLOutputFormat OutputFormat, unsigned CodePage)
{
    unsigned declared;
    if (FindCodePage(GetEncoding(), declared)) CodePage = declared;
    // Unlike SaveToSink, the text stream writes straight to the caller's stream.
    XMLPtr<TXMLTextStream> s(new TXMLTextStream(Stream, CodePage, smWrite));
    s->SetOutputFormat(OutputFormat);
    Write(*s);
    s->Flush();
}

void TXMLDocument::Save(const String &FileName, TXMLOutputFormat OutputFormat, unsigned CodePage)
{
    // The whole text is made first and written beside the target, which it then replaces, so a
    // failure part-way leaves the old file as it was.
    std::string bytes = SaveToBytes(OutputFormat, CodePage);
    String folder = WideExtractFilePath(FileName);
    // A bare file name puts the temporary file in the current folder, so it always lies in the
    // target's folder and the move below replaces the target there.
    if (folder.empty()) folder = L".\\";
    // An empty name means no temporary file could be made; the OS error is reported with the full
    // target path.
    String temp = WideGetTempFileName(folder, L"xml", 0);
    if (temp.empty()) {
        DWORD err = GetLastError();
        throw EFCreateError(Format(L"Cannot create file \"%s\". %s", {ExpandFileName(FileName), SysErrorMessage(err)}));
    }
    try {
        {
            // The inner block closes the temporary file before it is moved, and FlushFileBuffers
            // first forces its bytes to disk.
            TWideFileStream file(temp, fmCreate);
            TXMLStreamSink(&file).Write(bytes.data(), bytes.size());
            if (!FlushFileBuffers(file.Handle())) RaiseLastOSError();
        }
        // MOVEFILE_WRITE_THROUGH makes the call return only once the move is done on disk.
        if (!WideMoveFileEx(temp, FileName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            DWORD err = GetLastError();
            throw EFCreateError(Format(L"Cannot create file \"%s\". %s", {ExpandFileName(FileName), SysErrorMessage(err)}));
        }
    } catch (...) {
        // The temporary file is removed on any failure, including a failed move, and the exception
        // goes on unchanged.
        DeleteFileW(temp.c_str());
        throw;
    }
}

} // namespace fsxml
