// extract ARCHIVE TARGET: extracts a ZIP archive into a folder with the installer's own extraction
// and file system, and tells whether the installer would complete an installation from it.
//
// Prints "progress N" for each event the extraction raises, then "result R complete" or
// "result R incomplete" (R: 1 success, 0 failure, -1 archive missing). Exit code 0 only when the
// installation would complete, 1 otherwise, 2 on bad arguments.
#include <cstdio>
#include <optional>

#include "app/Installer.h"
#include "platform/win32/Win32FileSystem.h"

int main(int argc, char** argv) {
    if (argc != 3 || !argv[1][0] || !argv[2][0]) {
        std::fputs("usage: extract ARCHIVE TARGET\n", stderr);
        return 2;
    }
    platform::win32::Win32FileSystem files;
    const auto printProgress = [](int32_t percent) -> std::optional<bool> {
        std::printf("progress %d\n", static_cast<int>(percent));
        std::fflush(stdout);
        return std::nullopt;
    };
    const app::ExtractionReport report = app::ExtractArchiveFile(files, argv[1], argv[2], printProgress);
    std::printf("result %d %s\n", static_cast<int>(report.result), report.complete ? "complete" : "incomplete");
    return report.complete ? 0 : 1;
}
