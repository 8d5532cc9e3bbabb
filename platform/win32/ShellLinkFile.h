#pragma once
// A shell link as the system saved it. Its location block keeps the target's path in the system's
// ANSI code page only on some systems (wine's, for one), where a path that code page cannot hold
// reads back garbled and the link starts nothing. Its item list keeps the names in UTF-16, and a
// link without a location block is resolved through that list.
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::win32 {

// Whether the system's ANSI code page holds the text exactly.
bool AnsiCodePageHolds(std::wstring_view text);

// The link without its location block, flagged as one that must have none (SLDF_FORCE_NO_LINKINFO);
// as it is when it has none or is not a link the format describes.
std::vector<uint8_t> WithoutLocationBlock(std::vector<uint8_t> link);

}  // namespace platform::win32
