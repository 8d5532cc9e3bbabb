/*
 * Reads and edits the binary layout of a saved shell link. It also tests whether the ANSI code
 * page can hold a path, which decides whether the link's location block is dropped.
 * WithoutLocationBlock changes a link only when every offset it reads stays inside the bytes;
 * otherwise it returns the link unchanged.
 */
#include "platform/win32/ShellLinkFile.h"

#include <windows.h>
#include <shlobj.h>

#include <climits>

#include "platform/LittleEndian.h"

namespace platform::win32 {

namespace {

void WriteLittle32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

constexpr size_t HeaderSize = 0x4C;
constexpr size_t FlagsAt = 0x14;
constexpr uint32_t HasItemList = 0x1;    // SLDF_HAS_ID_LIST
constexpr uint32_t HasLocation = 0x2;    // SLDF_HAS_LINK_INFO
static_assert(HasItemList == SLDF_HAS_ID_LIST && HasLocation == SLDF_HAS_LINK_INFO);

}  // namespace

bool AnsiCodePageHolds(std::wstring_view text) {
    // Empty text needs no conversion, and a UTF-8 ANSI code page holds any text.
    if (text.empty() || GetACP() == CP_UTF8) return true;
    // This keeps the length within int for WideCharToMultiByte.
    if (text.size() > INT_MAX / 4) return false;
    const int length = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    const int bytes =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0, nullptr, &usedDefault);
    // With WC_NO_BEST_FIT_CHARS, a look-alike substitution also sets usedDefault and so counts as
    // not held.
    return bytes > 0 && !usedDefault;
}

std::vector<uint8_t> WithoutLocationBlock(std::vector<uint8_t> link) {
    if (link.size() < HeaderSize + 2) return link;
    const uint32_t flags = readLittle32(link, FlagsAt);
    if (!(flags & HasLocation)) return link;
    size_t at = HeaderSize;
    // The item list's 16-bit size excludes its own two bytes. For a size of 0x1A0, the location
    // block starts at 0x4C + 2 + 0x1A0 = 0x20E.
    if (flags & HasItemList) at += 2 + size_t{readLittle16(link, at)};
    if (at + 4 > link.size()) return link;
    const uint32_t blockSize = readLittle32(link, at);
    // The block's size includes its own 4-byte field. A size under 4, or one running past the end,
    // leaves the link untouched.
    if (blockSize < 4 || blockSize > link.size() - at) return link;
    link.erase(link.begin() + static_cast<std::ptrdiff_t>(at), link.begin() + static_cast<std::ptrdiff_t>(at + blockSize));
    WriteLittle32(link, FlagsAt, (flags & ~HasLocation) | SLDF_FORCE_NO_LINKINFO);
    return link;
}

}  // namespace platform::win32
