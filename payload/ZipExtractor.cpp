#include "payload/ZipExtractor.h"

#include <array>
#include <memory>
#include <set>

#include "payload/EntryNames.h"
#include "payload/PathText.h"
#include "payload/ZipArchive.h"
#include "platform/LittleEndian.h"

namespace payload {

namespace {

namespace attr = platform::attr;

constexpr uint32_t LocalHeaderSignature = 0x04034B50;

// The file must begin with a local header, and the signed value at offset 24 (the upper half of
// the first entry's size and its name length) must be at least 1.
bool PassesSignatureTest(platform::InputFile& file) {
    std::array<uint8_t, 32> head{};
    const auto got = file.readAt(0, head);
    if (!got || *got != head.size()) return false;
    return platform::readLittle32(head, 0) == LocalHeaderSignature &&
           static_cast<int32_t>(platform::readLittle32(head, 24)) >= 1;
}

int32_t Percent(int32_t current, int32_t total) {
    if (total == 0) return 0;
    return static_cast<int32_t>(static_cast<double>(current) / static_cast<double>(total) * 100.0);
}

// The state of one Extract call; the archive stays open until the run goes.
class ExtractionRun {
public:
    ExtractionRun(platform::FileSystem& fs, const ProgressHandler& progress,
                  const std::optional<Sha256Digest>& requiredDigest)
        : fs_(fs), progress_(progress), requiredDigest_(requiredDigest), isLead_(LeadBytesOf(fs)), written_(isLead_) {}

    // `opening` is why `archive` is empty, when it is.
    int32_t Walk(std::unique_ptr<platform::InputFile> archive, const std::string& targetDir, platform::Status opening);
    void EndNotification() {
        current_ = total_;
        Raise();
    }
    bool StopRequested() const { return stopRequested_; }
    ZipExtractor::Outcome Outcome(int32_t result) const {
        ZipExtractor::Outcome outcome = outcome_;
        outcome.wholeArchive = result == 1 && walkedEveryEntry_ && wholeDirectory_;
        return outcome;
    }

private:
    int32_t ExtractEntries(const std::string& targetDir);
    bool ProcessEntry(const ZipEntryInfo& entry, const std::string& targetDir);
    bool WriteEntry(const ZipEntryInfo& entry, const std::string& outputPath);
    bool PassFolders(const std::string& path, bool makeMissing);
    bool MakeFolder(const std::string& folder);
    bool NotALink(const std::string& folder);
    platform::CreatedFile CreateReplacing(const std::string& outputPath, uint32_t attributes);
    void CreateRelativeFolders(const std::string& outputPath);
    void Raise();
    // Record why the run failed: the archive, or a file operation with the system's code.
    int32_t Damaged() {
        outcome_.damaged = true;
        return 0;
    }
    // A read of the archive that failed: the system's reason where it gave one, else the
    // archive's bytes were not what they claim.
    int32_t ReadFailed(uint32_t readError) {
        if (readError == 0) return Damaged();
        outcome_.systemError = readError;
        return 0;
    }
    int32_t ReadFailed(const platform::InputFile& file) { return ReadFailed(file.readError()); }
    bool Succeeded(platform::Status status) {
        if (!status) outcome_.systemError = status.error;
        return static_cast<bool>(status);
    }

    platform::FileSystem& fs_;
    const ProgressHandler& progress_;
    const std::optional<Sha256Digest>& requiredDigest_;
    LeadByteTest isLead_;
    WrittenNames written_;
    bool stopRequested_ = false;
    bool wholeDirectory_ = false;
    bool walkedEveryEntry_ = false;
    ZipExtractor::Outcome outcome_;
    int32_t total_ = 0;
    int32_t current_ = 0;
    std::unique_ptr<ZipArchive> archive_;
    std::string openDirectory_;  // current directory when the archive was opened
    size_t targetLength_ = 0;    // the target and its separator, at the start of every output path
    std::set<std::string> passedFolders_;  // below the target: made, or found no link
};

int32_t ExtractionRun::Walk(std::unique_ptr<platform::InputFile> archive, const std::string& targetDir,
                            platform::Status opening) {
    // A link on the way would take everything made below it elsewhere.
    if (!Succeeded(CheckNoLinkAlong(fs_, targetDir))) return 0;
    if (!fs_.exists(targetDir) && !Succeeded(CreateDirectoryPath(fs_, targetDir))) return 0;
    targetLength_ = JoinPath(targetDir, "", isLead_).size();
    // An archive that cannot be opened (held by another program, say) is not a damaged one.
    if (!archive) return Succeeded(opening) ? Damaged() : 0;
    if (!PassesSignatureTest(*archive)) return ReadFailed(*archive);
    archive_ = ZipArchive::Open(std::move(archive));
    if (!archive_) return 0;
    openDirectory_ = fs_.currentDirectory();
    // Checked through the open handle, so the bytes checked are the bytes extracted.
    if (requiredDigest_) {
        const std::optional<Sha256Digest> digest = archive_->Digest();
        if (!digest) return ReadFailed(archive_->ReadError());
        if (*digest != *requiredDigest_) return Damaged();
    }
    const auto count = archive_->CountEntries();
    if (!count) return Damaged();
    // Entries that share bytes could make far more output than the archive holds; none of
    // them is written, and the end notification carries 0 as for a directory that cannot be read.
    if (archive_->EntriesOverlap(*count)) return Damaged();
    total_ = *count;
    wholeDirectory_ = archive_->IsWholeDirectory(total_);
    if (!wholeDirectory_) outcome_.damaged = true;
    return ExtractEntries(targetDir);
}

int32_t ExtractionRun::ExtractEntries(const std::string& targetDir) {
    for (int32_t i = 0; i < total_; ++i) {
        const ZipEntryInfo* entry = archive_->ReadEntry(i);
        if (!entry) {
            outcome_.damaged = true;  // counted before, unreadable now
            return 1;
        }
        if (!ProcessEntry(*entry, targetDir)) return 0;
        current_ = i;
        Raise();
        if (stopRequested_) return 1;
    }
    walkedEveryEntry_ = true;
    return 1;
}

// An entry whose name could reach outside the target, has no exact form in GBK, would land on a
// file or folder written before, or whose data is encrypted, fails before anything is done for it.
bool ExtractionRun::ProcessEntry(const ZipEntryInfo& entry, const std::string& targetDir) {
    const std::optional<std::string> name = entry.utf8Name ? fs_.gbkFromUtf8(entry.name) : entry.name;
    if (!name || !IsSafeEntryName(*name, isLead_) || entry.encrypted) return Damaged();
    const bool folder = (entry.attributes & attr::Directory) != 0;
    if (!written_.Add(*name, folder)) return Damaged();
    const std::string outputPath = OutputPath(targetDir, *name, isLead_);
    if (folder) return PassFolders(JoinPath(outputPath, "", isLead_), true);
    return WriteEntry(entry, outputPath);
}

// The folders between the target and the end of the path, top down: each one is passed once,
// made when it is missing and asked to make, and failing when it is a link.
bool ExtractionRun::PassFolders(const std::string& path, bool makeMissing) {
    for (const std::string& folder : FoldersAfter(path, targetLength_, isLead_)) {
        if (passedFolders_.contains(folder)) continue;
        if (!(makeMissing ? MakeFolder(folder) : NotALink(folder))) return false;
        passedFolders_.insert(folder);
    }
    return true;
}

// Made first, so that a fresh install asks nothing more; only a folder that was there already
// is looked at.
bool ExtractionRun::MakeFolder(const std::string& folder) {
    const platform::Status made = fs_.createDirectory(folder);
    if (made) return true;
    if (made.error != platform::error::AlreadyExists && !fs_.exists(folder)) return Succeeded(made);
    return NotALink(folder);
}

bool ExtractionRun::NotALink(const std::string& folder) {
    if (!fs_.isLink(folder)) return true;
    return Succeeded({platform::error::StoppedOnLink});
}

// The file is created with the entry's attributes and ends with normal ones. Times and attributes
// go onto the open handle: one system call instead of a second lookup of the name.
bool ExtractionRun::WriteEntry(const ZipEntryInfo& entry, const std::string& outputPath) {
    if (!PassFolders(outputPath, false)) return false;
    CreateRelativeFolders(outputPath);
    platform::CreatedFile created = CreateReplacing(outputPath, entry.attributes);
    if (!Succeeded(created.status) || !created.file) return false;
    platform::Status written;
    const bool read = archive_->ReadData(entry, [&](platform::Bytes chunk) {
        written = created.file->write(chunk);
        return static_cast<bool>(written);
    });
    if (!Succeeded(written)) return false;
    if (!read) {
        ReadFailed(archive_->ReadError());
        return false;
    }
    if (created.file->isDiskFile()) {
        created.file->setTimesAndAttributes(entry.creationTime, entry.accessTime, entry.writeTime, attr::Normal);
        return true;
    }
    created.file.reset();
    fs_.setAttributes(outputPath, attr::Normal);
    return true;
}

// A read-only, hidden or system file refuses to be replaced until it is made normal; a name
// that is free, the usual case, needs no attribute call at all.
platform::CreatedFile ExtractionRun::CreateReplacing(const std::string& outputPath, uint32_t attributes) {
    platform::CreatedFile created = fs_.createFile(outputPath, attributes);
    if (created.file || !fs_.setAttributes(outputPath, attr::Normal)) return created;
    return fs_.createFile(outputPath, attributes);
}

// Only a relative output path gets its folders here, under the directory that was current when
// the archive was opened; failures show when the file is created.
void ExtractionRun::CreateRelativeFolders(const std::string& outputPath) {
    for (const std::string& level : RelativeFolderLevels(outputPath, isLead_))
        fs_.createDirectory(JoinPath(openDirectory_, level, isLead_));
}

void ExtractionRun::Raise() {
    const std::optional<bool> answer = progress_ ? progress_(Percent(current_, total_)) : std::nullopt;
    if (answer == false) stopRequested_ = true;
}

}  // namespace

ZipExtractor::ZipExtractor(platform::FileSystem& fs, ProgressHandler progress)
    : fs_(fs), progress_(std::move(progress)) {}

int32_t ZipExtractor::Extract(const std::string& archivePath, const std::string& targetDir) {
    return Run([&](ExtractionRun& run) {
        if (!fs_.exists(archivePath)) return -1;
        platform::OpenedFile opened = fs_.openForReading(archivePath);
        return run.Walk(std::move(opened.file), targetDir, opened.status);
    });
}

int32_t ZipExtractor::Extract(std::unique_ptr<platform::InputFile> archive, const std::string& targetDir) {
    return Run([&](ExtractionRun& run) { return run.Walk(std::move(archive), targetDir, {}); });
}

template <typename Walk>
int32_t ZipExtractor::Run(Walk walk) {
    ExtractionRun run(fs_, progress_, requiredDigest_);
    const int32_t result = walk(run);
    outcome_ = run.Outcome(result);
    if (run.StopRequested()) return 1;
    // The archive is still open while the end notification's handler runs.
    run.EndNotification();
    return result;
}

}  // namespace payload
