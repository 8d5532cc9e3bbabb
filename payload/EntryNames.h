#pragma once
// Which stored entry names may be joined to the target directory, and which of them Windows
// would take for one.
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "payload/PathText.h"

namespace payload {

// Names are at most this many bytes long.
inline constexpr size_t MaxEntryNameLength = 259;

// True when the name stays inside whatever directory it is joined to and names an ordinary
// file or folder there: relative, made of non-empty components other than "." and "..", none
// a device name or ending in "." or space, no control character and none of <>:"|?*, every
// double-byte character complete, and shorter than 260 bytes. One trailing "/" or "\" (a
// directory entry) is allowed.
bool IsSafeEntryName(std::string_view name, const LeadByteTest& isLead);

// The names an extraction has written, as Windows compares them: ASCII letters of either case
// alike (the bytes of a double-byte character stay as they are), "/" and "\" alike, no final
// separator. Each entry's name is added before it is written.
class WrittenNames {
public:
    explicit WrittenNames(LeadByteTest isLead) : isLead_(std::move(isLead)) {}

    // False when Windows would take the name for one added before, or a folder above it for a
    // file added before: a file of the same name, or a file and a folder of one name. A folder
    // may come again.
    bool Add(std::string_view safeName, bool folder);

private:
    bool AddFoldersAbove(const std::string& key, size_t lastSeparator);

    LeadByteTest isLead_;
    std::unordered_map<std::string, bool> isFolder_;  // by compared name
    std::string lastParent_;  // the folder whose levels were added last: its entries come together
};

}  // namespace payload
