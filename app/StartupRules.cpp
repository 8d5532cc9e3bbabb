/*
 * Start-up helpers: drive space in megabytes and the drive proposed for installing, the lookup of
 * a brand row by its code, the check of a 1-based list index, and the text of a fatal runtime
 * error.
 */
#include "app/StartupRules.h"

namespace app {

namespace {

int64_t truncate(double value) { return static_cast<int64_t>(value); }

int64_t megabytes(int64_t bytes) { return truncate(static_cast<double>(bytes) / static_cast<double>(Megabyte)); }

// Below this many free megabytes drive D: is not proposed.
constexpr int64_t LeastFreeOnDriveD = 1000;

}  // namespace

bool DiskSpaceMegabytes(platform::System& system, const std::string& drive, int64_t& usedMegabytes,
                        int64_t& freeMegabytes, int64_t& totalMegabytes) {
    // The query fills the caller's free, total and total-free bytes in place.
    bool ok = system.diskFreeSpace(drive, usedMegabytes, totalMegabytes, freeMegabytes);
    // usedMegabytes was given the bytes free to the caller, so used is total minus those; all
    // three then truncate to whole megabytes, whether or not the query succeeded.
    usedMegabytes = truncate(static_cast<double>(totalMegabytes) - static_cast<double>(usedMegabytes));
    usedMegabytes = megabytes(usedMegabytes);
    freeMegabytes = megabytes(freeMegabytes);
    totalMegabytes = megabytes(totalMegabytes);
    return ok;
}

std::string ChooseInstallDrive(int64_t freeMegabytes) { return freeMegabytes < LeastFreeOnDriveD ? "C:\\" : "D:\\"; }

const BrandRow* FindBrand(int code) {
    for (const BrandRow& row : BrandTable()) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

std::optional<IndexError> CheckIndex(int32_t index, size_t count) {
    int64_t zeroBased = static_cast<int64_t>(index) - 1;
    // Going through int64_t keeps index 0 and negative indexes from wrapping: index 0 gives code
    // 4, and index 4 with a count of 3 gives code 1.
    if (zeroBased < 0) return IndexError{4, "数组成员引用下标必须大于等于1"};
    if (static_cast<uint64_t>(zeroBased) >= count) return IndexError{1, "数组成员引用下标超出定义范围"};
    return std::nullopt;
}

std::string FatalErrorText(int code, const std::string& message) {
    std::string text = "运行时出错!\r\n\r\n";
    // Code 0 and an empty message each leave out their line.
    if (code != 0) text += "错误代码：" + std::to_string(code) + "\r\n\r\n";
    if (!message.empty()) text += "错误信息：" + message + "\r\n";
    return text;
}

}  // namespace app
