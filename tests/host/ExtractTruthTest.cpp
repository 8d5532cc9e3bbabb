// What an extraction says of itself: whether it wrote the whole archive, whether the archive was
// at fault, and the system's error code of a file operation that failed. Hostile shapes (entries
// sharing bytes, data beyond its declared size, another archive than the one expected) are
// refused before anything of them is written.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>

#include "ExtractFixture.h"
#include "payload/ZipArchive.h"

namespace {

using ziptest::Field;
using ziptest::File;
using ziptest::Get16;
using ziptest::Get32;
using ziptest::LayoutOf;
using ziptest::MakeZip;
using ziptest::Patch;
using ziptest::Put16;
using ziptest::Put32;
using Bytes = std::vector<uint8_t>;

// Entry `index` stored with `size` bytes of data from its data's start on, as both its headers
// declare; the CRC-32 no longer matches, which only a read of the data would find.
void ExtendStored(Bytes& zip, int index, uint32_t size) {
    Patch(zip, index, Field::CompressedSize, size);
    Patch(zip, index, Field::UncompressedSize, size);
}

// The central directory of `zip` with its records changed by `change`, the end record made to
// match: what a hostile archive's maker writes.
Bytes WithRecords(const Bytes& zip, const std::function<void(std::vector<Bytes>&)>& change) {
    const auto layout = LayoutOf(zip);
    std::vector<Bytes> records;
    for (size_t i = 0; i < layout.central.size(); ++i) {
        const size_t end = i + 1 < layout.central.size() ? layout.central[i + 1] : layout.endRecord;
        records.emplace_back(zip.begin() + static_cast<std::ptrdiff_t>(layout.central[i]),
                             zip.begin() + static_cast<std::ptrdiff_t>(end));
    }
    change(records);
    Bytes out(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(layout.central[0]));
    for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
    Bytes end(zip.begin() + static_cast<std::ptrdiff_t>(layout.endRecord), zip.end());
    Put16(end, 8, static_cast<uint32_t>(records.size()));
    Put16(end, 10, static_cast<uint32_t>(records.size()));
    Put32(end, 12, static_cast<uint32_t>(out.size() - layout.central[0]));
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

std::vector<ziptest::Entry> Stored(std::vector<ziptest::Entry> entries) {
    for (auto& e : entries) e.method = 0;
    return entries;
}

struct HostileCase {
    const char* what;
    std::function<Bytes()> make;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

class ExtractHostileTest : public ExtractFixture, public testing::WithParamInterface<HostileCase> {};

TEST_P(ExtractHostileTest, IsRefusedBeforeAnythingIsWritten) {
    PutArchive(GetParam().make());
    EXPECT_EQ(Extract(), 0);
    EXPECT_THAT(events, testing::ElementsAre(0));
    EXPECT_TRUE(fs.createdFiles.empty());
    EXPECT_TRUE(damaged);
    EXPECT_FALSE(wholeArchive);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ExtractHostileTest, testing::Values(
    HostileCase{"200 records sharing one local header",
                [] {
                    return WithRecords(MakeZip({File("zeros.bin", std::string(100000, '\0'))}), [](auto& records) {
                        for (int i = 1; i < 200; ++i) records.push_back(records[0]);
                    });
                }},
    HostileCase{"a stored entry quoting the next one's local header",
                [] {
                    Bytes zip = MakeZip(Stored({File("a.txt", "aaaa"), File("b.txt", "bbbb")}));
                    const auto layout = LayoutOf(zip);
                    ExtendStored(zip, 0, static_cast<uint32_t>(layout.local[1] + 10 - layout.dataOf(zip, 0)));
                    return zip;
                }},
    HostileCase{"data reaching into the central directory",
                [] {
                    Bytes zip = MakeZip(Stored({File("a.txt", "aaaa")}));
                    const auto layout = LayoutOf(zip);
                    ExtendStored(zip, 0, static_cast<uint32_t>(layout.central[0] + 5 - layout.dataOf(zip, 0)));
                    return zip;
                }}),
    [](const auto& paramInfo) {
        std::string name = paramInfo.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

using ExtractTruthTest = ExtractFixture;

TEST_F(ExtractTruthTest, WholeArchiveIsSaidSo) {
    PutArchive(ziptest::NumberedFiles(3));
    EXPECT_EQ(Extract(), 1);
    EXPECT_TRUE(wholeArchive);
    EXPECT_FALSE(damaged);
    EXPECT_EQ(systemError, 0u);
}

// An end record that declares fewer entries than its directory holds: the walk stops short of
// the directory's declared end and the entries beyond are never seen.
TEST_F(ExtractTruthTest, DirectoryHoldingMoreRecordsThanDeclaredIsIncomplete) {
    Bytes zip = MakeZip(ziptest::NumberedFiles(3));
    const size_t end = LayoutOf(zip).endRecord;
    Put16(zip, end + 8, 2);
    Put16(zip, end + 10, 2);
    PutArchive(zip);
    EXPECT_EQ(Extract(), 1);
    EXPECT_FALSE(wholeArchive);
    EXPECT_TRUE(damaged);
    EXPECT_FALSE(fs.exists("C:\\out\\f2.txt"));
}

TEST_F(ExtractTruthTest, DirectoryWithBytesAfterItsLastRecordIsIncomplete) {
    Bytes zip = MakeZip(ziptest::NumberedFiles(2));
    const size_t end = LayoutOf(zip).endRecord;
    zip.insert(zip.begin() + static_cast<std::ptrdiff_t>(end), 46, 0);  // room for a record that is not there
    Put32(zip, end + 46 + 12, Get32(zip, end + 46 + 12) + 46);
    PutArchive(zip);
    Extract();
    EXPECT_FALSE(wholeArchive);
}

// The archive cut short after the first file was written: a failing disk, or another program.
// Its entries are larger than the read-ahead window, so the cut is seen.
TEST_F(ExtractTruthTest, ArchiveCutShortAfterTheFirstFileIsNeverWhole) {
    std::vector<ziptest::Entry> entries;
    for (int i = 0; i < 4; ++i) {
        std::string data;
        for (int k = 0; data.size() < 100000; ++k) data += std::to_string(k * 7919 % 10007 + i);
        entries.push_back(File("big" + std::to_string(i) + ".bin", data));
    }
    const Bytes zip = MakeZip(Stored(entries));
    PutArchive(zip);
    const size_t cut = LayoutOf(zip).local[1] + 40;
    answer = [&](int32_t percent) -> std::optional<bool> {
        if (percent == 0) fs.find(Archive)->data.resize(cut);
        return std::nullopt;
    };
    const int32_t result = Extract();
    EXPECT_NE(result, -1);
    EXPECT_FALSE(wholeArchive);
    EXPECT_TRUE(damaged);
    EXPECT_FALSE(fs.exists("C:\\out\\big3.bin"));
}

TEST_F(ExtractTruthTest, OutputStopsAtTheDeclaredSize) {
    Bytes zip = MakeZip({File("zeros.bin", std::string(1 << 20, '\0'))});
    Patch(zip, 0, Field::UncompressedSize, 1000);
    PutArchive(zip);
    EXPECT_EQ(Extract(), 0);
    EXPECT_LE(fs.find("C:\\out\\zeros.bin")->size, 1000u);
    EXPECT_TRUE(damaged);
}

TEST_F(ExtractTruthTest, ArchiveWithTheExpectedDigestIsExtracted) {
    const Bytes zip = MakeZip(ziptest::NumberedFiles(2));
    PutArchive(zip);
    digest = payload::Sha256Of(zip);
    EXPECT_EQ(Extract(), 1);
    EXPECT_TRUE(wholeArchive);
}

TEST_F(ExtractTruthTest, AnotherArchiveThanTheExpectedOneIsRefusedBeforeAnyFile) {
    const Bytes expected = MakeZip(ziptest::NumberedFiles(2));
    PutArchive(MakeZip(ziptest::NumberedFiles(3)));
    digest = payload::Sha256Of(expected);
    EXPECT_EQ(Extract(), 0);
    EXPECT_THAT(events, testing::ElementsAre(0));
    EXPECT_TRUE(fs.createdFiles.empty());
    EXPECT_TRUE(damaged);
}

struct CauseCase {
    const char* what;
    std::function<void(fake::FileSystemFake&)> setUp;
    uint32_t error;
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.what; }

class ExtractCauseTest : public ExtractFixture, public testing::WithParamInterface<CauseCase> {};

TEST_P(ExtractCauseTest, KeepsTheSystemsErrorCode) {
    PutArchive({File("a.txt", std::string(1000, 'a')), File("b.txt", std::string(1000, 'b'))});
    GetParam().setUp(fs);
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(systemError, GetParam().error);
    EXPECT_FALSE(damaged);
    EXPECT_FALSE(wholeArchive);
}

INSTANTIATE_TEST_SUITE_P(Causes, ExtractCauseTest, testing::Values(
    CauseCase{"disk full", [](auto& fs) { fs.spaceLeft = 1500; }, platform::error::DiskFull},
    CauseCase{"file in use",
              [](auto& fs) {
                  fs.addDirectory("C:\\out");
                  fs.addFile("C:\\out\\b.txt", "old");
                  fs.find("C:\\out\\b.txt")->heldOpen = true;
              },
              platform::error::SharingViolation},
    CauseCase{"target folder that may not be written", [](auto& fs) {
                  fs.addDirectory("C:\\out");
                  fs.find("C:\\out")->denyWrites = true;
              },
              platform::error::AccessDenied},
    CauseCase{"target that cannot be created", [](auto& fs) { fs.find("C:\\")->denyWrites = true; },
              platform::error::AccessDenied}),
    [](const auto& paramInfo) {
        std::string name = paramInfo.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(ExtractedSizeTest, SumsTheDeclaredSizesOfAWholeDirectory) {
    const Bytes zip = MakeZip({File("a", std::string(1000, 'a')), ziptest::Directory("d/"), File("d/b", "bb")});
    EXPECT_EQ(payload::ExtractedSizeOf(zip), 1002u);
    Bytes cut = zip;
    Put16(cut, LayoutOf(cut).endRecord + 10, 2);
    Put16(cut, LayoutOf(zip).endRecord + 8, 2);
    EXPECT_EQ(payload::ExtractedSizeOf(cut), std::nullopt);
    EXPECT_EQ(payload::ExtractedSizeOf(Bytes(10, 0)), std::nullopt);
}

}  // namespace
