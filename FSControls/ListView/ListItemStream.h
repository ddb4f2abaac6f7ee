// The row blocks of a list view's form data: "ItemData" (written and read) and the older "Data"
// (read only). Integers are little endian; Data is the pointer's low 32 bits (form data holds no
// live pointers; rows keep their real pointers across window re-creation without these bytes).
#pragma once
#include "SysUtils.h"
#include <cstdint>
#include <string>
#include <vector>

namespace listdata {

struct TStreamRow {
    int ImageIndex = -1;
    int StateIndex = -1;
    int OverlayIndex = -1;
    int GroupID = -1;
    int UserValue = 0;
    bool ShowCheckBox = true;
    bool Checked = false;
    uint32_t Data = 0;
    String Caption;
    std::vector<String> SubItems;
    std::vector<int> SubItemImages;   // one per sub-item; -1 where the block holds none
};

// "ItemData": version 1, the size field (32 per row plus the text bytes plus 3 per sub-item), the
// row count, the rows (31-byte header, texts cut to 255 UTF-16 units), the 16-bit sub-item images.
std::string EncodeItemData(const std::vector<TStreamRow> &Rows);
// False (Rows empty) for another version or a block too short for its header. Rows are read by
// walking the bytes: a count or length that passes the end stops the reading there.
bool DecodeItemData(const std::string &Bytes, std::vector<TStreamRow> &Rows);
// "Data": texts as length-prefixed single-byte strings of the system code page.
bool DecodeOldData(const std::string &Bytes, std::vector<TStreamRow> &Rows);

} // namespace listdata
