// The reader: every node kind reads its own syntax from the text stream.
#include "FSxmldom.h"
#include "WideFileUtils.h"
#include "FSClasses.h"
#include <windows.h>

namespace fsxml {

namespace {

// Writes a code point into the token buffer as UTF-16; above the BMP it becomes a surrogate pair,
// e.g. 0x1F600 gives 0xD83D then 0xDE00.
void PutCodePoint(TXMLTextStream &S, uint32_t v)
{
    if (v < 0x10000) {
        S.Put(static_cast<wchar_t>(v));
    } else {
        v -= 0x10000;
        S.Put(static_cast<wchar_t>(0xD800 + (v >> 10)));
        S.Put(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
    }
}

// Every parse failure raised through here carries the xeInvalidChar kind; only Message, an index
// into the parse message table, tells them apart.
[[noreturn]] void Fail(int Message, TVarRecs Args = {})
{
    throw EXMLException(xeInvalidChar, Message, Args);
}

} // namespace

// A reference after '&': the code point it names (a space when the input ends inside it).
uint32_t ReadCharReference(TXMLTextStream &S)
{
    wchar_t c;
    // Each end-of-input exit here and below gives a space instead of failing, so a reference cut
    // off by the end of the text still yields a character.
    if (!S.Read(c)) return 32;
    if (IsXMLWhiteSpace(c)) Fail(24);
    if (c == L'#') {
        if (!S.Read(c)) return 32;
        bool hex = false;
        uint32_t v = 0;
        // After '#', an 'x' starts hex with v still 0, and a decimal digit seeds v; "&#65;" reads
        // '6' here, then '5' gives 65.
        if (c == L'x') hex = true;
        else if (c >= L'0' && c <= L'9') v = c - L'0';
        else if (IsXMLWhiteSpace(c)) Fail(24);
        else Fail(19);
        for (;;) {
            if (!S.Read(c)) return 32;
            if (c == L';') break;
            uint32_t d;
            if (c >= L'0' && c <= L'9') d = c - L'0';
            else if (hex && c >= L'a' && c <= L'f') d = c - L'a' + 10;
            else if (hex && c >= L'A' && c <= L'F') d = c - L'A' + 10;
            else if (IsXMLWhiteSpace(c)) Fail(24);
            else Fail(hex ? 35 : 34);
            v = v * (hex ? 16 : 10) + d;
            // Checked per digit, so a long reference cannot wrap around.
            if (v >= 0x110000) Fail(36);
        }
        // This also rejects code points that are in range but not allowed in XML, including an
        // empty "&#x;" that leaves v at 0.
        if (!IsXMLCodePoint(v)) Fail(36);
        return v;
    }
    if (!IsXMLNameStartPI(c)) Fail(9);
    String name(1, c);
    for (;;) {
        if (!S.Read(c)) return 32;
        if (c == L';') break;
        if (!IsXMLNameChar(c)) Fail(18);
        name += c;
    }
    wchar_t ch;
    // Named references resolve through FindEntity to a single UTF-16 unit.
    if (!FindEntity(name, ch)) Fail(91, {name});
    return ch;
}

void TXMLDocument::ReadNodes(TXMLNode *Parent, TXMLTextStream &S)
{
    wchar_t c;
    for (;;) {
        // Running out of input at any point ends the level quietly, so unclosed elements are
        // accepted as they stand.
        if (!S.Read(c)) return;
        // White space between nodes is skipped here, before any text node sees it.
        if (IsXMLWhiteSpace(c)) continue;
        if (c != L'<') {
            // The non-'<' character is pushed back so the text node reads it as its first
            // character.
            S.UndoRead();
            TXMLText *t = NewText();
            Parent->AddChildFast(t);
            t->ReadMarkup(Parent, S);
            continue;
        }
        do {
            // White space after '<' is allowed before the markup kind is chosen.
            if (!S.Read(c)) return;
        } while (IsXMLWhiteSpace(c));
        if (c == L'!') {
            if (!S.Read(c)) return;
            if (c == L'-') {
                // Formerly a plain exception that escaped the load; now a parse error.
                if (!S.Read(c) || c != L'-') Fail(8);
                auto *n = new TXMLComment(this);
                Parent->AddChildFast(n);
                n->ReadMarkup(Parent, S);
            } else if (c == L'D') {
                String word;
                if (!S.ReadChars(word, 6)) Fail(56);
                if (word != L"OCTYPE") Fail(59);
                // The six characters just read went through Read, not Put; the clear keeps any
                // earlier token data out of the new node.
                S.ClearOutputBuffer();
                auto *n = new TXMLDocumentType(this);
                Parent->AddChildFast(n);
                n->ReadMarkup(Parent, S);
                // When several DOCTYPE nodes appear, FDocType ends up pointing at the last one
                // read.
                FDocType = IXMLDocumentTypePtr(n);
            } else if (c == L'[') {
                String word;
                if (!S.ReadChars(word, 6)) Fail(58);
                if (word != L"CDATA[") Fail(59);
                S.ClearOutputBuffer();
                auto *n = new TXMLCDATASection(this);
                Parent->AddChildFast(n);
                n->ReadMarkup(Parent, S);
            } else {
                // An unknown declaration used to swallow the rest of the document silently.
                Fail(59);
            }
        } else if (c == L'/') {
            S.ClearOutputBuffer();
            for (;;) {
                if (!S.Read(c)) return;
                if (c == L'>') break;
                S.Put(c);
            }
            // At the top level every end tag is out of place.
            if (Parent != this && S.TokenEquals(Parent->Name())) {
                S.ClearOutputBuffer();
                // Returning here hands control back to the element's ReadMarkup, which closes its
                // depth count.
                return;
            }
            String tag = S.TakeToken();
            throw EXMLException(xeHierarchy, 67, {tag, Parent->GetNodeName()});
        } else if (c == L'?') {
            auto *n = new TXMLProcessingInstruction(this, String(), String());
            Parent->AddChildFast(n);
            n->ReadMarkup(Parent, S);
        } else {
            if (!IsXMLNameStart(c)) Fail(9);
            S.ClearOutputBuffer();
            // The first name character is put into the token buffer here, and the element goes on
            // collecting its name from there.
            S.Put(c);
            TXMLElement *e = NewElement(String());
            Parent->AddChildFast(e);
            e->ReadMarkup(Parent, S);
        }
    }
}

void TXMLElement::ReadMarkup(TXMLNode *, TXMLTextStream &S)
{
    wchar_t c;
    // Name collects the tag name, InTag reads attributes until '/' or '>', and AfterSlash expects
    // the '>' of an empty element.
    enum { Name, InTag, AfterSlash } state = Name;
    for (;;) {
        if (!S.Read(c)) {
            // A start tag cut off by the end of input still gets its name.
            if (state == Name) FNodeName = S.TakeToken();
            return;
        }
        switch (state) {
        case Name:
            if (IsXMLWhiteSpace(c) || c == L'/' || c == L'>') {
                FNodeName = S.TakeToken();
                if (c == L'/') state = AfterSlash;
                else if (c == L'>') goto content;
                else state = InTag;
            } else {
                if (!IsXMLNameChar(c)) Fail(10);
                S.Put(c);
            }
            break;
        case InTag:
            if (IsXMLWhiteSpace(c)) break;
            if (c == L'/') { state = AfterSlash; break; }
            if (c == L'>') goto content;
            if (!IsXMLNameStart(c)) Fail(9);
            {
                S.ClearOutputBuffer();
                S.Put(c);
                // The attribute is added to the element before it reads itself, so it is already a
                // member when a later read fails.
                TXMLAttr *a = FOwnerDocument->NewAttribute(String());
                if (FAttrItems.empty()) FAttrItems.reserve(4);
                FAttrItems.emplace_back(a);
                a->ReadMarkup(this, S);
            }
            break;
        case AfterSlash:
            // An empty element returns here without touching the depth count or reading content.
            if (c == L'>') return;
            if (IsXMLWhiteSpace(c)) Fail(24);
            Fail(15);
        }
    }
content:
    TXMLDocument *doc = FOwnerDocument;
    // The count is not undone when an exception passes through; LoadFromBuffer sets FDepth to 0
    // before each load.
    if (++doc->FDepth > XMLMaxDepth)
        // A code of its own (not 0), so a failed load never reads as success.
        throw EXMLException(xeHierarchy, 120, {Format(L"elements nested more than %d levels deep", {XMLMaxDepth})});
    // ReadNodes returns on the matching end tag or at the end of input.
    doc->ReadNodes(this, S);
    --doc->FDepth;
}

void TXMLAttr::ReadMarkup(TXMLNode *, TXMLTextStream &S)
{
    wchar_t c, quote = 0;
    enum { Name, BeforeEquals, BeforeValue, Value } state = Name;
    while (S.Read(c)) {
        switch (state) {
        case Name:
            if (IsXMLWhiteSpace(c) || c == L'=') {
                FNodeName = S.TakeToken();
                state = c == L'=' ? BeforeValue : BeforeEquals;
            } else {
                if (!IsXMLNameChar(c)) Fail(10);
                S.Put(c);
            }
            break;
        case BeforeEquals:
            if (IsXMLWhiteSpace(c)) break;
            if (c != L'=') Fail(4);
            state = BeforeValue;
            break;
        case BeforeValue:
            if (IsXMLWhiteSpace(c)) break;
            if (c != L'\'' && c != L'"') Fail(7);
            quote = c;
            // The buffer is cleared at the opening quote; the name was already taken, so it holds
            // only the value from here on.
            S.ClearOutputBuffer();
            state = Value;
            break;
        case Value:
            // Only the quote character that opened the value closes it, so the other quote may
            // appear inside it.
            if (c == quote) {
                FNodeValue = S.TakeToken();
                return;
            }
            if (c == L'&') PutCodePoint(S, ReadCharReference(S));
            else if (c == L'<') Fail(11);
            else S.Put(c);
            break;
        }
    }
    // If the input ends before the closing quote, the value stays unset; an attribute cut off
    // within its name still gets that name.
    if (state == Name) FNodeName = S.TakeToken();
}

void TXMLText::ReadMarkup(TXMLNode *Parent, TXMLTextStream &S)
{
    S.ClearOutputBuffer();
    wchar_t c;
    for (;;) {
        if (!S.Read(c)) {
            // The input ended before '<': the collected text is dropped.
            S.ClearOutputBuffer();
            return;
        }
        if (c == L'<') {
            S.UndoRead();
            break;
        }
        if (c == L'&') PutCodePoint(S, ReadCharReference(S));
        else S.Put(c);
    }
    String text = S.TakeToken();
    TXMLDocument *doc = FOwnerDocument;
    // Trimming depends on the owner document's setting; a node with no owner document is always
    // trimmed.
    if (!doc || !doc->PreserveWhiteSpace()) text = XMLTrim(text);
    if (text.empty()) {
        // The node removes itself; ReadNodes made it the parent's last child just before calling
        // this.
        Parent->RemoveLastChildFast();
        return;
    }
    // As SetNodeValue stores text: line breaks normalised.
    if (text.find(L'\r') != String::npos) text = NormalizeLineBreaks(text);
    FNodeValue = std::move(text);
}

void TXMLCDATASection::ReadMarkup(TXMLNode *, TXMLTextStream &S)
{
    String v;
    wchar_t c;
    for (;;) {
        if (!S.Read(c)) Fail(58);
        v += c;
        size_t n = v.size();
        // The section ends at the first "]]>"; e.g. "a]]>" leaves v at 4 units and resize(1) keeps
        // "a".
        if (c == L'>' && n >= 3 && v[n - 2] == L']' && v[n - 3] == L']') {
            v.resize(n - 3);
            break;
        }
    }
    SetNodeValue(v);
}

void TXMLComment::ReadMarkup(TXMLNode *, TXMLTextStream &S)
{
    String v;
    wchar_t c;
    for (;;) {
        if (!S.Read(c)) Fail(55);
        if (c != L'-') {
            v += c;
            continue;
        }
        wchar_t d;
        if (!S.Read(d)) Fail(55);
        if (d == L'-') break;
        // A single '-' is kept with the character after it, so "a-b" is stored whole.
        v += c;
        v += d;
    }
    // Everything after "--" up to '>' is dropped.
    do {
        if (!S.Read(c)) Fail(55);
    } while (c != L'>');
    SetNodeValue(v);
}

void TXMLProcessingInstruction::ReadMarkup(TXMLNode *, TXMLTextStream &S)
{
    wchar_t c;
    if (!S.Read(c)) Fail(51);
    if (!IsXMLNameStartPI(c)) Fail(9);
    String target(1, c);
    for (;;) {
        if (!S.Read(c)) Fail(51);
        // The target must be followed by white space; any other character that is not a name
        // character fails.
        if (IsXMLWhiteSpace(c)) break;
        if (!IsXMLNameChar(c)) Fail(10);
        target += c;
    }
    do {
        if (!S.Read(c)) Fail(51);
    } while (IsXMLWhiteSpace(c));
    String data;
    for (;;) {
        if (c == L'?') {
            wchar_t d;
            if (!S.Read(d)) Fail(51);
            if (d == L'>') break;
            data += c;
            c = d;
            continue;
        }
        if (!IsXMLChar(c)) Fail(10);
        data += c;
        if (!S.Read(c)) Fail(51);
    }
    FNodeName = target;
    FData = data;
    unsigned cp;
    if (DeclarationCodePage(target, data, cp)) {
        // A byte-order mark is authoritative, and a declaration read one byte per unit cannot
        // introduce UTF-16 or UTF-32; only switches between byte-oriented encodings happen.
        if (!S.HadByteOrderMark() && cp != 1200 && cp != 12000) {
            auto probe = TXMLCodec::Create(S.GetCodePage(), false);
            // SetCodePage goes on decoding in the new code page from the byte after the last
            // character read.
            if (probe->ByteOriented()) S.SetCodePage(cp);
        }
    }
}

void TXMLDocumentType::ReadMarkup(TXMLNode *, TXMLTextStream &S)
{
    wchar_t c;
    do {
        if (!S.Read(c)) Fail(56);
    } while (IsXMLWhiteSpace(c));
    String v;
    int depth = 0;
    for (;;) {
        // Quoted strings are copied whole, so '[', ']' and '>' inside them affect neither the
        // depth nor the end.
        if (c == L'\'' || c == L'"') {
            wchar_t q = c;
            v += c;
            do {
                if (!S.Read(c)) Fail(56);
                v += c;
            } while (c != q);
        } else if (c == L'>' && depth <= 0) {
            break;
        } else {
            if (c == L'[') ++depth;
            else if (c == L']') --depth;
            v += c;
        }
        if (!S.Read(c)) Fail(56);
    }
    SetNodeValue(v);
}

bool TXMLDocument::LoadFromBuffer(std::string Bytes, int64_t BasePos)
{
    // A successful load must not report an earlier failure.
    FParseError->Reset();
    while (ChildCount()) RemoveLastChildFast();
    XMLPtr<TXMLTextStream> s;
    try {
        // 65001 is only the default: a byte-order mark chooses the form, and an encoding
        // declaration can switch it later.
        s = new TXMLTextStream(std::move(Bytes), 65001, BasePos);
        FDepth = 0;
        ReadNodes(this, *s);
    } catch (EXMLException &e) {
        TXMLParseError &pe = *FParseError;
        pe.FErrorCode = e.MessageIndex;
        // s is null when the stream constructor itself threw, and then only the code, reason and
        // URL are filled in.
        if (s) {
            pe.FFilePos = static_cast<int>(s->Position());
            // The stream counts lines from 0 and the parse error from 1.
            pe.FLine = s->Line() + 1;
            pe.FLinePos = s->LinePos();
            pe.FSrcText = s->CurrentLineText();
            // When the line text is empty, the last token and then the last character read stand
            // in as the source text.
            if (pe.FSrcText.empty()) pe.FSrcText = s->PreviousToken();
            if (pe.FSrcText.empty() && s->PreviousChar()) pe.FSrcText = String(1, s->PreviousChar());
        }
        // Message index 0 means the exception's own message text; other codes take their text from
        // the parse message table.
        pe.FReason = e.MessageIndex == 0 ? e.Message() : String(XMLParseMessages[e.MessageIndex]);
        pe.FURL = FURL;
        // FURL only lasts for one load and is cleared on every way out.
        FURL.clear();
        return false;
    } catch (...) {
        FURL.clear();
        // Only parse errors become a false result; any other exception propagates.
        throw;
    }
    FURL.clear();
    return true;
}

bool TXMLDocument::LoadFromBytes(const std::string &Bytes)
{
    return LoadFromBuffer(Bytes, 0);
}

bool TXMLDocument::LoadXML(const String &XML)
{
    // Written as UTF-16LE behind an FF FE mark, so the stream reads it as 1200 whatever code page
    // is passed; 'A' (0x41) becomes the bytes 0x41, 0x00.
    std::string bytes("\xFF\xFE", 2);
    bytes.reserve(2 + XML.size() * 2);
    for (wchar_t c : XML) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return LoadFromBuffer(std::move(bytes), 0);
}

bool TXMLDocument::LoadFromStream(TStream *Stream)
{
    int64_t base = Stream->Position();
    // The stream's start position becomes BasePos, so reported error positions count from the
    // start of the stream.
    return LoadFromBuffer(ReadStreamBytes(Stream), base < 0 ? 0 : base);
}

bool TXMLDocument::Load(const String &FileName)
{
    // Set before the file is read so LoadFromBuffer can copy it into the parse error.
    FURL = FileName;
    std::string bytes;
    try {
        TWideFileStream file(FileName, fmShareDenyWrite);
        bytes = ReadStreamBytes(&file);
    } catch (...) {
        FURL.clear();
        throw;
    }
    return LoadFromBuffer(std::move(bytes), 0);
}

IXMLDocumentPtr CreateXMLDocFromFile(const String &FileName)
{
    // A null result means only that the file does not exist; after a failed parse the document is
    // still returned, and its parse error holds the reason.
    if (!WideFileExists(FileName)) return nullptr;
    IXMLDocumentPtr doc = NewXMLDocument();
    doc->Load(FileName);
    return doc;
}

} // namespace fsxml
