// Packed predefined CJK CMaps and CID-to-Unicode tables, generated at build time by
// tools/cjk_cmaps.py (zlib-compressed varint streams, decoded by CMaps.cpp).
#pragma once

namespace pdf {

struct PackedCMap {
    const char *name;
    const char *collection;  // "GB1", "CNS1", "Japan1", "Korea1", "KR"
    int unicode;             // codes are Unicode: 1 UTF-16, 2 UTF-8, 3 UTF-32; 0 not
    int wmode;
    int base;                // index of the CMap this one builds on, -1 none
    const unsigned char *data;
    unsigned size, rawSize;
};

struct PackedCollection {
    const char *ordering;
    const unsigned char *data;
    unsigned size, rawSize;
};

extern const PackedCMap kPackedCMaps[];  // sorted by name
extern const int kPackedCMapCount;
extern const PackedCollection kPackedCollections[];
extern const int kPackedCollectionCount;

}  // namespace pdf
