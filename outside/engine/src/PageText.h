// Text of one page, grouped into paragraphs of lines, in reading order.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct TextParagraph {
    std::vector<std::wstring> lines;
};

struct PageText {
    int pageNumber = 0;
    std::vector<TextParagraph> paragraphs;
};

namespace pdf { class Document; }

// Extracts page `index` (0-based). False when the page does not exist; damaged content gives
// what could be read.
bool ExtractPageText(pdf::Document &doc, int index, PageText &out);

enum class OutputKind { Rtf, Docx, Html, Txt, Xls };

// A document written page by page into "<path>.part", which replaces `path` only on Commit.
// Destroyed without a successful Commit, it removes the temporary file.
class OutputWriter {
public:
    // Null when the temporary file cannot be created.
    static std::unique_ptr<OutputWriter> Open(OutputKind kind, const std::wstring &path);
    virtual ~OutputWriter() = default;
    // False once any write has failed.
    virtual bool AddPage(const PageText &page) = 0;
    // Ends the document and moves it into place. False on any write error (nothing is left behind).
    virtual bool Commit() = 0;
};

