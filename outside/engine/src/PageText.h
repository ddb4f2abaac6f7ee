// Text of one page, grouped into paragraphs of lines, in reading order.
#pragma once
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

// Writes the pages to `path` through a temporary file in the same folder that replaces `path`
// only when complete. False on any write error (the temporary file is removed).
bool WriteOutput(OutputKind kind, const std::wstring &path, const std::vector<PageText> &pages);
