// Reading entry information through the unzip interface.
#include <gtest/gtest.h>

#include "payload/fuzz/FileSystemFake.h"
#include "ZipTestArchive.h"
#include "payload/DosTime.h"
#include "payload/ZipArchive.h"

namespace {

namespace attr = platform::attr;

// Each test builds its archive in memory with ziptest::MakeZip, stores it in the fake file system
// and opens it through payload::ZipArchive, so `fs` also counts the archive's reads.
class ZipArchiveTest : public testing::Test {
protected:
    fake::FileSystemFake fs;

    std::unique_ptr<payload::ZipArchive> Open(const std::vector<ziptest::Entry>& entries) {
        const auto zip = ziptest::MakeZip(entries);
        // The archive bytes are copied into a std::string to become the content of a fake file at
        // a fixed path, which each Open call writes again.
        fs.addFile("C:\\a.zip", std::string(zip.begin(), zip.end()));
        // The result can be null when the archive cannot be opened, so every test asserts on it
        // before use.
        return payload::ZipArchive::Open(fs.openForReading("C:\\a.zip").file);
    }
};

TEST_F(ZipArchiveTest, EntryInformationComesFromBothHeaders) {
    ziptest::Entry entry = ziptest::File("dir/name.txt", std::string(3000, 'q'));
    entry.external = 0x21;
    // MakeZip puts this extra field only in the local header; flag 1 with one value carries just a
    // modification time, so the write time comes from it while the access time falls back to the
    // DOS stamp.
    entry.localExtra = ziptest::UtRecord(1, {1234567890});
    // The entry sits at index 1, so reading it must step past the entry before it.
    auto archive = Open({ziptest::File("first", "1"), entry});
    ASSERT_TRUE(archive);
    const payload::ZipEntryInfo* info = archive->ReadEntry(1);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->index, 1);
    EXPECT_EQ(info->name, "dir/name.txt");
    EXPECT_EQ(info->attributes, attr::Normal | attr::Archive | attr::ReadOnly);
    EXPECT_EQ(info->uncompressedSize, 3000u);
    EXPECT_LT(info->compressedSize, 3000u);
    EXPECT_FALSE(info->encrypted);
    EXPECT_EQ(info->writeTime, payload::FileTimeFromUnixSeconds(1234567890));
    // DefaultDosTime holds the DOS date in its upper 16 bits and the DOS time in its lower 16.
    EXPECT_EQ(info->accessTime, payload::FileTimeFromDos(ziptest::DefaultDosTime >> 16, ziptest::DefaultDosTime & 0xFFFF));
}

TEST_F(ZipArchiveTest, TheEntryReadLastIsKept) {
    auto archive = Open(ziptest::NumberedFiles(3));
    ASSERT_TRUE(archive && archive->ReadEntry(1));
    // The read count is taken after the first read, so any file access by the second ReadEntry(1)
    // shows up as a difference.
    const int reads = fs.reads;
    const payload::ZipEntryInfo* again = archive->ReadEntry(1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name, "f1.txt");
    EXPECT_EQ(fs.reads, reads) << "the archive was read again";
}

TEST_F(ZipArchiveTest, AnEarlierEntryIsReachedFromTheFirst) {
    auto archive = Open(ziptest::NumberedFiles(3));
    // Reading entry 2 first makes the read of entry 0 go backwards, and entry 2 is then read
    // again.
    ASSERT_TRUE(archive && archive->ReadEntry(2));
    const payload::ZipEntryInfo* first = archive->ReadEntry(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "f0.txt");
    EXPECT_EQ(archive->ReadEntry(2)->name, "f2.txt");
}

TEST_F(ZipArchiveTest, CountingStopsAtTheEndAndReadingBeyondFails) {
    auto archive = Open(ziptest::NumberedFiles(5));
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->CountEntries(), 5);
    // An index equal to the count and a negative index both give null.
    EXPECT_FALSE(archive->ReadEntry(5));
    EXPECT_FALSE(archive->ReadEntry(-1));
    EXPECT_EQ(archive->ReadEntry(4)->name, "f4.txt");
}

TEST_F(ZipArchiveTest, DataOfAnEntryReadAfterAnother) {
    auto archive = Open({ziptest::File("a", "alpha"), ziptest::File("b", "beta")});
    ASSERT_TRUE(archive);
    // The information is copied by value before ReadEntry(0), so it stays that of entry 1 whatever
    // the next read does to the returned object.
    const payload::ZipEntryInfo b = *archive->ReadEntry(1);
    ASSERT_TRUE(archive->ReadEntry(0));
    std::string data;
    // The sink returns true for each chunk to accept it, and the chunks are joined in order.
    EXPECT_TRUE(archive->ReadData(b, [&](platform::Bytes chunk) {
        data.append(chunk.begin(), chunk.end());
        return true;
    }));
    EXPECT_EQ(data, "beta");
}

TEST_F(ZipArchiveTest, ASinkThatRefusesFailsTheRead) {
    auto archive = Open({ziptest::File("a", "alpha")});
    ASSERT_TRUE(archive);
    const payload::ZipEntryInfo a = *archive->ReadEntry(0);
    // A sink that returns false for its chunk makes ReadData report failure.
    EXPECT_FALSE(archive->ReadData(a, [](platform::Bytes) { return false; }));
}

}  // namespace
