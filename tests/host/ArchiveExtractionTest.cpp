// The extraction as the installer runs it: the component's result, except that a walk which
// left entries out behind an unreadable one is a failure.
#include <gtest/gtest.h>

#include "app/Installer.h"
#include "payload/fuzz/FileSystemFake.h"
#include "tests/host/ZipTestArchive.h"

namespace {

struct ArchiveCase {
    const char* what;
    int damagedEntry;  // -1: none; else its method is made unreadable
    int32_t expected;
};

void PrintTo(const ArchiveCase& c, std::ostream* os) { *os << c.what; }

class ArchiveExtractionTest : public testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveExtractionTest, CountsEntriesLeftOutAsAFailure) {
    fake::FileSystemFake fs;
    auto zip = ziptest::MakeZip(ziptest::NumberedFiles(4));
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

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveExtractionTest, testing::Values(
    ArchiveCase{"whole archive", -1, 1},
    ArchiveCase{"entry 2 unreadable", 2, 0},
    ArchiveCase{"last entry unreadable", 3, 0},
    ArchiveCase{"first entry unreadable", 0, 0}),
    [](const auto& paramInfo) {
        std::string name = paramInfo.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// The installer's copy is read through the reader it hands out, never opened again by its name.
class CopyReadThrough : public platform::ScratchFile {
public:
    CopyReadThrough(fake::FileSystemFake& fs, std::string bytesAt) : fs_(fs), bytesAt_(std::move(bytesAt)) {}
    const std::string& path() const override { return path_; }
    std::unique_ptr<platform::InputFile> reader() override { return fs_.openForReading(bytesAt_); }

private:
    fake::FileSystemFake& fs_;
    std::string bytesAt_;
    std::string path_ = "C:\\Temp\\tool.zip";  // nothing lies there
};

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

}  // namespace
