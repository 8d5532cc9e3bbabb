#pragma once
// Whether the drives an installation writes to have room for it, asked before anything is written.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/System.h"

namespace app {

struct SpaceShortage {
    std::string drive;  // as the message names it, "D:"
    int64_t requiredMegabytes = 0;  // rounded up
    int64_t freeMegabytes = 0;      // rounded down
};

// The archive copy (copyBytes) goes to the temporary-files directory, or to the install drive's
// root when it does not fit there; the product's files (filesBytes) go to the install drive.
// Gives the drive that is short, if one is. A drive whose free space cannot be had is taken to
// have room: the writes themselves then tell.
std::optional<SpaceShortage> FindSpaceShortage(platform::System& system, const std::string& installDir,
                                               const std::string& tempDir, uint64_t copyBytes, uint64_t filesBytes);

// The message that tells the user of the shortage, in GBK.
std::string SpaceShortageText(const SpaceShortage& shortage);

}  // namespace app
