// extract_archives ARCHIVE TARGET [ARCHIVE TARGET ...]: extracts each archive into its target
// with the installer's extraction component and prints one line per archive: the result and
// whether every entry was reached. Exits with 0 when every archive gave 1 and was reached whole.
#include <cstdio>

#include "payload/ZipExtractor.h"
#include "platform/win32/Win32FileSystem.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) return 2;
    platform::win32::Win32FileSystem files;
    int failures = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        payload::ZipExtractor extractor(files, nullptr);
        const int result = extractor.Extract(argv[i], argv[i + 1]);
        const bool whole = extractor.ExtractedWholeArchive();
        std::printf("%s: %d%s\n", argv[i], result, whole ? "" : " (not every entry reached)");
        if (result != 1 || !whole) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
