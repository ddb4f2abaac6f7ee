/*
 * Maps a file format to its row in FileAttrs, picking the Word, Excel and PowerPoint rows by which
 * versions are installed. Also turns a page-selection text into the list of page numbers to
 * convert.
 */
#include "PageList.h"
#include "StringList.h"
#include <algorithm>
#include <vector>

const TFileAttr FileAttrs[FileAttrCount] = {
    {0, L".doc", L"word2002"},   {1, L".doc", L"word2003"},    {2, L".docx", L"word2007"},  {3, L".docx", L"word2010"},
    {4, L".ppt", L"ppt2002"},    {5, L".ppt", L"ppt2003"},     {6, L".pptx", L"ppt2007"},   {7, L".pptx", L"ppt2010"},
    {8, L".txt", L"txt1.0"},     {9, L".html", L"html4.0"},    {10, L".pdf", L"1.7"},       {11, L".doc", L"rtf1.7"},
    {12, L".pdf", L"page1.7"},   {13, L".xls", L"excel2002"},  {14, L".xls", L"excel2003"}, {15, L".xlsx", L"excel2007"},
    {16, L".xlsx", L"excel2010"}, {17, L".xml", L"xml1.0"},    {18, L".pdf", L"V1.0.0.0"},
};

int GetFileAttr(TFileFormat format)
{
    // Versions are tried in ascending order and the first installed one wins. With Word keys 11.0
    // and 14.0 both installed the result is row 1 (.doc, word2003); with no Word installed it is
    // row 11.
    switch (format) {
    case ffWord:
        if (IsWordInstalled(L"10.0")) return 0;
        if (IsWordInstalled(L"11.0")) return 1;
        if (IsWordInstalled(L"12.0")) return 2;
        if (IsWordInstalled(L"14.0")) return 3;
        return 11;
    case ffRTF: return 11;
    case ffXml: return 17;
    case ffPdf: return 10;
    case ffHtml: return 9;
    case ffTxt: return 8;
    case ffPWSRemove: return 12;
    case ffTest: return 18;
    case ffExcel:
        if (IsExcelInstalled(L"11.0")) return 14;
        if (IsExcelInstalled(L"12.0")) return 15;
        if (IsExcelInstalled(L"14.0")) return 16;
        return 14;
    case ffPPT:
        if (IsPowerPointInstalled(L"10.0")) return 4;
        if (IsPowerPointInstalled(L"11.0")) return 5;
        if (IsPowerPointInstalled(L"12.0")) return 6;
        if (IsPowerPointInstalled(L"14.0")) return 7;
        return -1;
    default:
        return -1;
    }
}

void ParsePageScore(const String &text, int totalPage, TStrings &pages)
{
    pages.BeginUpdate();
    pages.Clear();
    // Pages are capped at MaxDocumentPages, or at totalPage when that is known and smaller.
    int cap = totalPage > 0 ? std::min(totalPage, MaxDocumentPages) : MaxDocumentPages;
    if (SameText(text, L"All")) {
        // "All" lists pages 1 through cap only when totalPage is known; otherwise the list stays
        // empty.
        if (totalPage > 0)
            for (int p = 1; p <= cap; ++p) pages.Add(IntToStr(p));
        pages.EndUpdate();
        return;
    }
    std::vector<int> numbers;
    std::vector<wchar_t> separators;
    size_t start = 0;
    // Splits the text at each comma or hyphen. The pass at i == size reads the final segment, so
    // numbers always holds one more element than separators.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != L',' && text[i] != L'-') continue;
        numbers.push_back(PageNumberOf(Trim(text.substr(start, i - start))));
        if (i < text.size()) separators.push_back(text[i]);
        start = i + 1;
    }
    for (size_t i = 1; i < numbers.size(); ++i) {
        if (separators[i - 1] == L',') {
            pages.Add(IntToStr(numbers[i - 1]));
        } else {
            // Example: "2-4,7" gives numbers 2, 4 and 7. The hyphen adds 2 and 3 and leaves its
            // upper end to the next step, the comma adds 4, and the final Add appends 7, giving 2,
            // 3, 4, 7.
            int last = std::min(numbers[i] - 1, cap);
            for (int p = numbers[i - 1]; p <= last; ++p) pages.Add(IntToStr(p));
        }
    }
    pages.Add(IntToStr(numbers.back()));
    pages.EndUpdate();
}
