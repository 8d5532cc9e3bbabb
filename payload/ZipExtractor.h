#pragma once
// The ZIP extraction component: unpacks an archive file into a directory and reports its
// progress as a percentage after each entry and once at the end.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "payload/Sha256.h"

namespace payload {

// Called synchronously with each percentage. An answer of false asks the extraction to stop
// after the entry just reported; true or no answer lets it go on.
using ProgressHandler = std::function<std::optional<bool>(int32_t percent)>;

class ZipExtractor {
public:
    ZipExtractor(platform::FileSystem& fs, ProgressHandler progress);

    // 1 on success (also when the walk ends at an unreadable entry or a handler asked to stop),
    // 0 on failure, -1 when nothing exists at archivePath.
    int32_t Extract(const std::string& archivePath, const std::string& targetDir);
    // The same for an archive opened already, read through `archive` only; an empty one counts
    // as an archive that could not be opened.
    int32_t Extract(std::unique_ptr<platform::InputFile> archive, const std::string& targetDir);

    // When set, the archive is read whole through the handle the extraction keeps open (which
    // nobody may write) and must have this digest; otherwise the call fails before any entry is
    // written.
    void RequireDigest(const Sha256Digest& digest) { requiredDigest_ = digest; }

    // Whether the last Extract wrote every entry of the archive: every entry the end of the
    // central directory declares was read and extracted, and the directory holds no more. A
    // walk that ends at an unreadable entry still gives 1, but leaves the rest of the archive out.
    bool ExtractedWholeArchive() const { return outcome_.wholeArchive; }
    // Whether the archive itself was at fault: its structure or data damaged, hostile entries or
    // names, or not the archive the digest names.
    bool ArchiveDamaged() const { return outcome_.damaged; }
    // The system's error code of the file operation that failed the last Extract; 0 when none did.
    // StoppedOnLink: a folder of the target, or one between it and an entry, is a link to
    // elsewhere, and nothing was written below it.
    uint32_t SystemError() const { return outcome_.systemError; }

    struct Outcome {
        bool wholeArchive = false;
        bool damaged = false;
        uint32_t systemError = 0;
    };

private:
    // One extraction: the walk `walk` gives over a fresh run, then the end notification.
    template <typename Walk>
    int32_t Run(Walk walk);

    platform::FileSystem& fs_;
    ProgressHandler progress_;
    std::optional<Sha256Digest> requiredDigest_;
    Outcome outcome_;
};

}  // namespace payload
