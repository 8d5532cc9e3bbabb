// How entries become files and folders: paths, replacement of existing files, attributes,
// times and the size of each write.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "ExtractFixture.h"
#include "payload/DosTime.h"

namespace {

namespace attr = platform::attr;
using testing::ElementsAre;
using ziptest::Directory;
using ziptest::File;

// The parameter is the attribute set the file already has before extraction.
class ExtractReplaceTest : public ExtractFixture, public testing::WithParamInterface<uint32_t> {};

// A file that is read-only, hidden or system, or all of them plus archive, is still replaced with
// the new content. It is left with Normal attributes, so none of its old attributes survive.
TEST_P(ExtractReplaceTest, ExistingFileIsReplacedAndEndsNormal) {
    fs.addDirectory("C:\\out");
    fs.addFile("C:\\out\\a.txt", "old content", GetParam());
    PutArchive({File("a.txt", "new")});
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(ContentOf("C:\\out\\a.txt"), "new");
    EXPECT_EQ(fs.find("C:\\out\\a.txt")->attributes, attr::Normal);
}

INSTANTIATE_TEST_SUITE_P(Attributes, ExtractReplaceTest,
                         testing::Values(attr::Normal, attr::ReadOnly, attr::Hidden, attr::System,
                                         attr::ReadOnly | attr::Hidden | attr::System | attr::Archive));

// The parameter is the external attribute field written into the entry.
class ExtractAttributeTest : public ExtractFixture, public testing::WithParamInterface<uint32_t> {};

TEST_P(ExtractAttributeTest, EveryFileEndsNormalWhateverTheArchiveSays) {
    ziptest::Entry entry = File("a.txt", "x");
    entry.external = GetParam();
    PutArchive({entry});
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(fs.find("C:\\out\\a.txt")->attributes, attr::Normal);
}

// The values run from zero to ones with high bits set, and one includes ziptest::DosHidden. None
// of them shows up on the created file.
INSTANTIATE_TEST_SUITE_P(External, ExtractAttributeTest,
                         testing::Values(0u, 0x27u, 0x81240000u, 0x81A40000u | ziptest::DosHidden));

using ExtractWriteTest = ExtractFixture;

// 40000 bytes are written as 16384 + 16384 + 7232: full chunks while that much remains, then the
// rest in one write.
TEST_F(ExtractWriteTest, DataIsWrittenIn16384ByteChunks) {
    PutArchive({File("big.bin", std::string(40000, 'z'))});
    EXPECT_EQ(Extract(), 1);
    EXPECT_THAT(fs.writeSizes, ElementsAre(16384, 16384, 7232));
}

// The DOS stamp falls on a leap day and gives the same time for write, access and creation. The UT
// record's three values set write, access and creation in that order, and -86400 shows that a time
// before 1970 is taken.
TEST_F(ExtractWriteTest, TimesComeFromTheDosStampOrTheUtRecord) {
    ziptest::Entry dos = File("dos.txt", "d");
    dos.dosDateTime = ziptest::DosDateTime(2004, 2, 29, 23, 59, 58);
    ziptest::Entry ut = File("ut.txt", "u");
    ut.localExtra = ziptest::UtRecord(7, {1000000000, -86400, 1200000000});
    PutArchive({dos, ut});
    EXPECT_EQ(Extract(), 1);
    // The 32-bit stamp is split into its high 16 bits as the date and its low 16 bits as the time,
    // the order FileTimeFromDos takes them in.
    const auto dosTime = *payload::FileTimeFromDos(static_cast<uint16_t>(dos.dosDateTime >> 16), static_cast<uint16_t>(dos.dosDateTime & 0xFFFF));
    const fake::FakeNode& d = *fs.find("C:\\out\\dos.txt");
    EXPECT_EQ(d.write, dosTime);
    EXPECT_EQ(d.access, dosTime);
    EXPECT_EQ(d.creation, dosTime);
    const fake::FakeNode& u = *fs.find("C:\\out\\ut.txt");
    EXPECT_EQ(u.write, payload::FileTimeFromUnixSeconds(1000000000));
    EXPECT_EQ(u.access, payload::FileTimeFromUnixSeconds(-86400));
    EXPECT_EQ(u.creation, payload::FileTimeFromUnixSeconds(1200000000));
}

// 30 February is no date, so the stamp is ignored and the fake's write time stays at 0 ticks,
// never set. The file is still extracted with result 1.
TEST_F(ExtractWriteTest, InvalidDosStampLeavesTheSystemTimes) {
    ziptest::Entry entry = File("a.txt", "x");
    entry.dosDateTime = ziptest::DosDateTime(2000, 2, 30, 10, 0, 0);
    PutArchive({entry});
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(fs.find("C:\\out\\a.txt")->write.ticks, 0u);
}

// A node marked as a device still takes the data with result 1, but its write time stays unset.
TEST_F(ExtractWriteTest, NoTimesAreSetOnADevice) {
    fs.addDirectory("C:\\out");
    fs.addFile("C:\\out\\port", "");
    fs.find("C:\\out\\port")->device = true;
    PutArchive({File("port", "bytes")});
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(fs.find("C:\\out\\port")->write.ticks, 0u);
}

TEST_F(ExtractWriteTest, DirectoryEntriesBecomeFolders) {
    PutArchive({Directory("a/"), Directory("a/b/"), File("a/b/c.txt", "c")});
    EXPECT_EQ(Extract(), 1);
    EXPECT_TRUE(fs.find("C:\\out\\a\\b")->directory);
    EXPECT_EQ(ContentOf("C:\\out\\a\\b\\c.txt"), "c");
}

// The entry bin has no trailing slash, and its external attribute value is all that marks it a
// folder. bin/tool then lands inside a folder bin.
TEST_F(ExtractWriteTest, UnixDirectoryEntryWithoutTrailingSlash) {
    ziptest::Entry folder = Directory("bin");
    folder.external = 0x41ED0000;
    PutArchive({folder, File("bin/tool", "t")});
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(ContentOf("C:\\out\\bin\\tool"), "t");
}

using ExtractPathTest = ExtractFixture;

// Each missing folder from below the drive root to the target is created in order, each recorded
// with a trailing backslash.
TEST_F(ExtractPathTest, TargetAndItsParentsAreCreated) {
    PutArchive({File("a.txt", "x")});
    EXPECT_EQ(Extract("C:\\one\\two\\three"), 1);
    EXPECT_THAT(fs.createdDirectories, ElementsAre("C:\\one\\", "C:\\one\\two\\", "C:\\one\\two\\three\\"));
    EXPECT_EQ(ContentOf("C:\\one\\two\\three\\a.txt"), "x");
}

TEST_F(ExtractPathTest, DriveRootGetsNoSecondSeparator) {
    PutArchive({File("a.txt", "x")});
    EXPECT_EQ(Extract("D:\\"), 1);
    EXPECT_THAT(fs.createdFiles, ElementsAre("D:\\a.txt"));
}

// An empty target gives the path \a.txt, which the fake resolves on its current drive, C:.
TEST_F(ExtractPathTest, EmptyTargetMeansTheRootOfTheCurrentDrive) {
    PutArchive({File("a.txt", "x")});
    EXPECT_EQ(Extract(""), 1);
    EXPECT_THAT(fs.createdFiles, ElementsAre("\\a.txt"));
    EXPECT_EQ(ContentOf("C:\\a.txt"), "x");
}

// 0x81 0x5C is one GBK character whose second byte is "\".
TEST_F(ExtractPathTest, DoubleByteCharacterEndingIn5CIsNoSeparator) {
    PutArchive({File("a.txt", "x")});
    // Split byte by byte, the target would break inside both characters. With 0x81 taken as a lead
    // byte, only two folders are made: the first character's folder, and below it d followed by
    // the same character.
    EXPECT_EQ(Extract("C:\\\x81\x5C\\d\x81\x5C"), 1);
    EXPECT_THAT(fs.createdDirectories,
                ElementsAre("C:\\\x81\x5C\\", "C:\\\x81\x5C\\d\x81\x5C\\"));
    EXPECT_THAT(fs.createdFiles, ElementsAre("C:\\\x81\x5C\\d\x81\x5C\\a.txt"));
}

TEST_F(ExtractPathTest, ForwardSlashesInNamesBecomeBackslashes) {
    PutArchive({Directory("d/"), File("d/a.txt", "x")});
    EXPECT_EQ(Extract(), 1);
    EXPECT_THAT(fs.createdFiles, ElementsAre("C:\\out\\d\\a.txt"));
}

// The fake's current directory is C:\work, so out resolves to C:\work\out and the entry's folders
// sub and deep are made below it.
TEST_F(ExtractPathTest, RelativeTargetGetsFoldersUnderTheCurrentDirectory) {
    PutArchive({File("sub/deep/a.txt", "x")});
    EXPECT_EQ(Extract("out"), 1);
    EXPECT_EQ(ContentOf("C:\\work\\out\\sub\\deep\\a.txt"), "x");
}

// A target that climbs with .. fails with 0, and the entry's folder sub is not made under C:\out.
TEST_F(ExtractPathTest, RelativeTargetThatClimbsGetsNoFolders) {
    PutArchive({File("sub/a.txt", "x")});
    EXPECT_EQ(Extract("..\\out"), 0);
    EXPECT_TRUE(fs.exists("C:\\out"));
    EXPECT_FALSE(fs.exists("C:\\out\\sub"));
}

}  // namespace
