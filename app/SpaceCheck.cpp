/*
 * Checks, before anything is written, whether the install drive can hold the product's files and,
 * when the temporary-files drive cannot take it, the archive copy as well, and words any shortage
 * for the user. FindSpaceShortage takes the drives from the paths through DriveOf and their free
 * space through FreeBytes, and its result feeds SpaceShortageText.
 */
#include "app/SpaceCheck.h"

#include <cctype>

#include "app/StartupRules.h"

namespace app {

namespace {

std::optional<uint64_t> FreeBytes(platform::System& system, const std::string& directory) {
    int64_t freeToCaller = 0, total = 0, totalFree = 0;
    if (!system.diskFreeSpace(directory, freeToCaller, total, totalFree) || freeToCaller < 0) return std::nullopt;
    return static_cast<uint64_t>(freeToCaller);
}

// "D:" for a path that begins with a drive letter; empty otherwise.
std::string DriveOf(const std::string& path) {
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) return {};
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])))) + ":";
}

}  // namespace

std::optional<SpaceShortage> FindSpaceShortage(platform::System& system, const std::string& installDir,
                                               const std::string& tempDir, uint64_t copyBytes, uint64_t filesBytes) {
    const std::string installDrive = DriveOf(installDir);
    if (installDrive.empty()) return std::nullopt;
    // With no temporary-files directory, or one on the install drive, the copy is counted against
    // the install drive.
    const bool copyOnInstallDrive = tempDir.empty() || DriveOf(tempDir) == installDrive;
    bool copyFitsInTemp = false;
    if (!copyOnInstallDrive) {
        const auto tempFree = FreeBytes(system, tempDir);
        // An unknown free space in the temporary-files directory counts as room for the copy.
        copyFitsInTemp = !tempFree || *tempFree >= copyBytes;
    }
    // With 500 MB of files and a 200 MB copy that does not fit in the temporary-files directory,
    // the install drive must have 700 MB free.
    const uint64_t needed = filesBytes + (copyFitsInTemp ? 0 : copyBytes);
    const auto installFree = FreeBytes(system, installDrive + "\\");
    if (!installFree || *installFree >= needed) return std::nullopt;
    const auto megabytes = static_cast<uint64_t>(Megabyte);
    // A need of 2.5 Megabyte is reported as 3, and 2.9 Megabyte free as 2, so the message never
    // understates the gap.
    return SpaceShortage{installDrive, static_cast<int64_t>((needed + megabytes - 1) / megabytes),
                         static_cast<int64_t>(*installFree / megabytes)};
}

std::string SpaceShortageText(const SpaceShortage& shortage) {
    return "磁盘空间不足！安装需要 " + std::to_string(shortage.requiredMegabytes) + " MB，" + shortage.drive +
           " 盘只有 " + std::to_string(shortage.freeMegabytes) + " MB 可用。\r\n请选择其他安装位置后，再点击安装。";
}

}  // namespace app
