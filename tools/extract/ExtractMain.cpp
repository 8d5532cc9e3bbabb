// extract ARCHIVE TARGET: extracts a ZIP archive into a folder with the installer's own extraction
// and file system, and tells whether the installer would complete an installation from it.
//
// Prints "progress N" for each event the extraction raises, then "result R complete" or
// "result R incomplete" (R: 1 success, 0 failure, -1 archive missing). Exit code 0 only when the
// installation would complete, 1 otherwise, 2 on bad arguments. The arguments are taken in
// UTF-16, whatever the system's code page, and held in GBK as the installer holds its paths; one
// that GBK cannot hold is a bad argument.
#include <cstdio>
#include <optional>
#include <string>

#include "app/Installer.h"
#include "platform/win32/Gbk.h"
#include "platform/win32/Win32FileSystem.h"

int wmain(int argc, wchar_t** argv) {
    const std::optional<std::string> archive = argc == 3 ? platform::win32::GbkFromWide(argv[1]) : std::nullopt;
    const std::optional<std::string> target = argc == 3 ? platform::win32::GbkFromWide(argv[2]) : std::nullopt;
    if (!archive || !target || archive->empty() || target->empty()) {
        std::fputs("usage: extract ARCHIVE TARGET (paths GBK can hold)\n", stderr);
        return 2;
    }
    platform::win32::Win32FileSystem files;
    const auto printProgress = [](int32_t percent) -> std::optional<bool> {
        std::printf("progress %d\n", static_cast<int>(percent));
        std::fflush(stdout);
        return std::nullopt;
    };
    const app::ExtractionReport report = app::ExtractArchiveFile(files, *archive, *target, printProgress);
    std::printf("result %d %s\n", static_cast<int>(report.result), report.complete ? "complete" : "incomplete");
    return report.complete ? 0 : 1;
}
