// The extraction as the installer runs it: the component's result, except that a walk which
// left entries out behind an unreadable one is a failure.
#include <gtest/gtest.h>

#include "app/Installer.h"
#include "payload/fuzz/FileSystemFake.h"
#include "tests/host/ZipTestArchive.h"

namespace {

// One archive of four numbered files, optionally with one entry damaged. expected is the
// component's result, and only its value 1 counts as a complete extraction.
struct ArchiveCase {
    const char* what;
    int damagedEntry;  // -1: none; else its method is made unreadable
    int32_t expected;
};

// Lets gtest print the case by its description rather than as the raw bytes of the struct.
void PrintTo(const ArchiveCase& c, std::ostream* os) { *os << c.what; }

class ArchiveExtractionTest : public testing::TestWithParam<ArchiveCase> {};

// The progress callback records every percentage and never answers, so the extraction runs to its
// own end. The last event tells how far the walk got: a damaged first entry leaves it at 0. A
// damaged later entry still lets it reach 100, yet complete is false because entries were left
// out.
TEST_P(ArchiveExtractionTest, CountsEntriesLeftOutAsAFailure) {
    fake::FileSystemFake fs;
    auto zip = ziptest::MakeZip(ziptest::NumberedFiles(4));
    // Only the chosen entry's method is rewritten, so for entries 2 and 3 the walk still reaches
    // 100, as the last check expects.
    if (GetParam().damagedEntry >= 0) ziptest::Patch(zip, GetParam().damagedEntry, ziptest::Field::Method, 12);
    fs.addFile("C:\\a.zip", std::string(zip.begin(), zip.end()));
    std::vector<int32_t> events;
    const app::ExtractionReport report =
        app::ExtractArchiveFile(fs, "C:\\a.zip", "C:\\out", [&](int32_t p) -> std::optional<bool> {
            events.push_back(p);
            return std::nullopt;
        });
    EXPECT_EQ(report.complete, GetParam().expected == 1);
    EXPECT_EQ(events.back(), GetParam().damagedEntry == 0 ? 0 : 100);
}

// Entries 0, 2 and 3 put the damage at the start, in the middle and at the end. Only the undamaged
// archive expects 1.
INSTANTIATE_TEST_SUITE_P(Cases, ArchiveExtractionTest, testing::Values(
    ArchiveCase{"whole archive", -1, 1},
    ArchiveCase{"entry 2 unreadable", 2, 0},
    ArchiveCase{"last entry unreadable", 3, 0},
    ArchiveCase{"first entry unreadable", 0, 0}),
    [](const auto& paramInfo) {
        // gtest allows only letters, digits and underscores in parameter names, so spaces become
        // underscores: "entry 2 unreadable" becomes entry_2_unreadable.
        std::string name = paramInfo.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// The installer's copy is read through the reader it hands out, never opened again by its name.
class CopyReadThrough : public platform::ScratchFile {
public:
    // path() names a file the fake does not hold, while reader() opens the bytes held under
    // bytesAt_. An extraction that reopened the copy by its path would find nothing there.
    CopyReadThrough(fake::FileSystemFake& fs, std::string bytesAt) : fs_(fs), bytesAt_(std::move(bytesAt)) {}
    const std::string& path() const override { return path_; }
    std::unique_ptr<platform::InputFile> reader() override { return fs_.openForReading(bytesAt_).file; }

private:
    fake::FileSystemFake& fs_;
    std::string bytesAt_;
    std::string path_ = "C:\\Temp\\tool.zip";  // nothing lies there
};

// The digest is taken of the very bytes behind the reader. A result of 1 with complete set shows
// both that the reader was used and that the digest check passed.
TEST(ArchiveExtraction, ReadsTheCopyThroughItsReader) {
    fake::FileSystemFake fs;
    const auto zip = ziptest::MakeZip(ziptest::NumberedFiles(3));
    fs.addFile("C:\\held\\bytes.zip", std::string(zip.begin(), zip.end()));
    CopyReadThrough copy(fs, "C:\\held\\bytes.zip");
    const app::ExtractionReport report = app::ArchiveExtraction(fs)(
        copy, "C:\\out", payload::Sha256Of(zip), [](int32_t) -> std::optional<bool> { return std::nullopt; });
    EXPECT_EQ(report.result, 1);
    EXPECT_TRUE(report.complete);
}

// The system's reason reaches the report, and an archive is only called damaged when its bytes
// are at fault.
TEST(ArchiveExtraction, AnArchiveHeldByAnotherProgramIsInUseNotDamaged) {
    fake::FileSystemFake fs;
    const auto zip = ziptest::MakeZip(ziptest::NumberedFiles(2));
    fs.addFile("C:\\a.zip", std::string(zip.begin(), zip.end()));
    // heldOpen makes the fake refuse to open the archive. The report must show this as
    // SharingViolation while damagedArchive stays false.
    fs.find("C:\\a.zip")->heldOpen = true;
    const app::ExtractionReport report =
        app::ExtractArchiveFile(fs, "C:\\a.zip", "C:\\out", [](int32_t) -> std::optional<bool> { return std::nullopt; });
    EXPECT_EQ(report.result, 0);
    EXPECT_EQ(report.systemError, platform::error::SharingViolation);
    EXPECT_FALSE(report.damagedArchive);
}

// A copy whose reads fail with the system's code from the `failFrom`th read on.
class FailingCopy : public platform::ScratchFile {
public:
    // failFrom counts reads from 1. A value of 1 fails the very first read, and a value above the
    // number of reads the extraction makes never fails.
    FailingCopy(std::vector<uint8_t> bytes, int failFrom) : bytes_(std::move(bytes)), failFrom_(failFrom) {}
    const std::string& path() const override { return path_; }
    std::unique_ptr<platform::InputFile> reader() override { return std::make_unique<Reader>(*this); }

private:
    class Reader : public platform::InputFile {
    public:
        explicit Reader(FailingCopy& copy) : copy_(copy) {}
        std::optional<uint64_t> size() override { return copy_.bytes_.size(); }
        std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> buffer) override {
            // reads_ rises on every call, so once it reaches failFrom every later read fails too,
            // each before any byte is copied.
            if (++reads_ >= copy_.failFrom_) {
                error_ = 1117;  // ERROR_IO_DEVICE
                return std::nullopt;
            }
            // A read at or past the end gives 0 bytes. Otherwise n is the smaller of the buffer
            // and what remains: with 100 bytes left and a 4096-byte buffer, 100 bytes are copied.
            if (offset >= copy_.bytes_.size()) return 0;
            const size_t n = std::min<uint64_t>(buffer.size(), copy_.bytes_.size() - offset);
            std::copy_n(copy_.bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer.begin());
            return n;
        }
        // Stays 0 until a read has failed, which the case expecting no system error relies on.
        uint32_t readError() const override { return error_; }

    private:
        FailingCopy& copy_;
        int reads_ = 0;
        uint32_t error_ = 0;
    };

    std::vector<uint8_t> bytes_;
    int failFrom_;
    std::string path_ = "C:\\Temp\\tool.zip";
};

// failFrom feeds FailingCopy and wrongDigest flips one bit of the required digest. systemError and
// damaged are what the report must say.
struct ReadCase {
    const char* what;
    int failFrom;
    bool wrongDigest;
    uint32_t systemError;
    bool damaged;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class CopyReadTest : public testing::TestWithParam<ReadCase> {};

// Whatever stops the extraction, result is 0 and complete is false. No file f0.txt appears under
// the target, so a failed read or digest leaves no entry written.
TEST_P(CopyReadTest, KeepsTheCauseOfAFailedRead) {
    fake::FileSystemFake fs;
    const auto zip = ziptest::MakeZip(ziptest::NumberedFiles(3));
    auto digest = payload::Sha256Of(zip);
    // Flipping the lowest bit of the first byte is enough for the required digest to differ from
    // the archive's.
    if (GetParam().wrongDigest) digest[0] ^= 1;
    FailingCopy copy(zip, GetParam().failFrom);
    const app::ExtractionReport report = app::ArchiveExtraction(fs)(
        copy, "C:\\out", digest, [](int32_t) -> std::optional<bool> { return std::nullopt; });
    EXPECT_EQ(report.result, 0);
    EXPECT_FALSE(report.complete);
    EXPECT_EQ(report.systemError, GetParam().systemError);
    EXPECT_EQ(report.damagedArchive, GetParam().damaged);
    EXPECT_FALSE(fs.find("C:\\out\\f0.txt")) << "an entry was written";
}

// A failed read, whether the first or the third, reports its code 1117 and is not damage. When
// reads never fail in practice, only a differing digest marks the archive damaged, with no system
// error.
INSTANTIATE_TEST_SUITE_P(Cases, CopyReadTest, testing::Values(
    ReadCase{"first read fails", 1, false, 1117, false},
    ReadCase{"a read of the digest fails", 3, false, 1117, false},
    ReadCase{"all read but not the build's bytes", 1000000, true, 0, true}),
    [](const auto& paramInfo) {
        std::string name = paramInfo.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        // The apostrophe in "build's" must be replaced as well for the name to be accepted.
        std::replace(name.begin(), name.end(), '\'', '_');
        return name;
    });

}  // namespace
