// Page selections and the engine plug-in table of the converter's project.
#pragma once
#include "PdfUtils.h"

class TStrings;

// Most pages a PDF document can hold: each page is an indirect object, and a document has at most
// 8,388,607 of those. Page counts and ranges are capped there so a hostile count cannot build a
// list of billions of pages.
constexpr int MaxDocumentPages = 8388607;

// Page selection text to page numbers (decimal texts) in conversion order. "All" lists 1 to
// totalPage (nothing when it is unknown, -1); otherwise the numbers between "," and "-" in order,
// ranges expanded (never past totalPage when known, nor past MaxDocumentPages); a piece that is
// no number becomes -1.
void ParsePageScore(const String &text, int totalPage, TStrings &pages);

// One row of the plug-in table: extension with its dot and the engine plug-in's version name.
struct TFileAttr {
    int Row;
    const wchar_t *Ext;
    const wchar_t *VersionName;
};
constexpr int FileAttrCount = 19;
extern const TFileAttr FileAttrs[FileAttrCount];

// The plug-in row for a format by the Office versions installed now; -1 when there is none.
int GetFileAttr(TFileFormat format);
