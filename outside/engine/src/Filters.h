// Stream filters. Output is capped; damaged input decodes as far as it goes.
#pragma once
#include <string>
#include <string_view>
#include "PdfObject.h"

namespace pdf {

inline constexpr size_t kMaxDecoded = size_t(256) << 20;

enum class FilterResult { Ok, Unsupported, Damaged };

// Applies one named filter with its (already resolved) parameters dictionary.
FilterResult ApplyFilter(const std::string &name, const Object &parms, std::string_view in, std::string &out);

// Inflates into `out` (replacing its contents, reusing its capacity).
void FlateDecode(std::string_view in, std::string &out, bool *damaged = nullptr);
std::string LzwDecode(std::string_view in, bool earlyChange, bool *damaged = nullptr);
std::string AsciiHexDecode(std::string_view in);
std::string Ascii85Decode(std::string_view in, bool *damaged = nullptr);
std::string RunLengthDecode(std::string_view in);
bool ApplyPredictor(const Object &parms, std::string &data);

}  // namespace pdf
