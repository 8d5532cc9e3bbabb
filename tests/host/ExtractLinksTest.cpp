// Links to elsewhere on the way to what the extraction writes: a folder link above the target,
// the target itself, at a directory entry or between the target and a file stops the extraction
// before anything is made below it; a file link at an entry's name is replaced; each folder is
// asked about once.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>

#include "ExtractFixture.h"

namespace {

using testing::ElementsAre;
using ziptest::Directory;
using ziptest::File;

void AddFolderLink(fake::FileSystemFake& fs, const std::string& path) {
    fs.addDirectory(path);
    fs.find(path)->link = true;
}

struct LinkCase {
    const char* what;
    std::function<void(fake::FileSystemFake&)> setUp;
    std::vector<ziptest::Entry> entries;
    std::string target;
    std::vector<std::string> createdFiles;  // all the files the extraction created
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.what; }

class ExtractStopsAtLinkTest : public ExtractFixture, public testing::WithParamInterface<LinkCase> {};

TEST_P(ExtractStopsAtLinkTest, FailsWithTheLinkErrorAndMakesNothingBelowIt) {
    GetParam().setUp(fs);
    PutArchive(GetParam().entries);
    EXPECT_EQ(Extract(GetParam().target), 0);
    EXPECT_EQ(systemError, platform::error::StoppedOnLink);
    EXPECT_FALSE(damaged);
    EXPECT_THAT(fs.createdFiles, testing::ElementsAreArray(GetParam().createdFiles));
    for (const std::string& folder : fs.createdDirectories)
        EXPECT_EQ(folder.find("link\\"), std::string::npos) << "made below the link: " << folder;
}

const std::vector<ziptest::Entry> Payload = {File("a.txt", "a"), Directory("data/"), File("data/b.txt", "b")};

INSTANTIATE_TEST_SUITE_P(Table, ExtractStopsAtLinkTest, testing::Values(
    LinkCase{"folder above a missing target", [](auto& fs) { AddFolderLink(fs, "C:\\link"); }, Payload,
             "C:\\link\\company\\product", {}},
    LinkCase{"folder above an existing target",
             [](auto& fs) {
                 AddFolderLink(fs, "C:\\link");
                 fs.addDirectory("C:\\link\\product");
             },
             Payload, "C:\\link\\product", {}},
    LinkCase{"the target itself",
             [](auto& fs) {
                 fs.addDirectory("C:\\out");
                 AddFolderLink(fs, "C:\\out\\link");
             },
             Payload, "C:\\out\\link\\", {}},
    LinkCase{"folder at a directory entry",
             [](auto& fs) {
                 fs.addDirectory("C:\\out");
                 AddFolderLink(fs, "C:\\out\\link");
             },
             {File("a.txt", "a"), Directory("link/"), File("link/b.txt", "b")}, "C:\\out", {"C:\\out\\a.txt"}},
    LinkCase{"folder above a directory entry",
             [](auto& fs) {
                 fs.addDirectory("C:\\out");
                 AddFolderLink(fs, "C:\\out\\link");
             },
             {Directory("link/sub/"), File("link/sub/b.txt", "b")}, "C:\\out", {}},
    LinkCase{"folder between the target and a file, without its directory entry",
             [](auto& fs) {
                 fs.addDirectory("C:\\out");
                 fs.addDirectory("C:\\out\\plain");
                 AddFolderLink(fs, "C:\\out\\plain\\link");
             },
             {File("a.txt", "a"), File("plain/link/b.txt", "b")}, "C:\\out", {"C:\\out\\a.txt"}}));

using ExtractLinkTest = ExtractFixture;

TEST_F(ExtractLinkTest, FileLinkAtAnEntrysNameIsReplacedByTheNewFile) {
    fs.addDirectory("C:\\out");
    fs.addFile("C:\\out\\a.txt", "elsewhere");
    fs.find("C:\\out\\a.txt")->link = true;
    PutArchive({File("a.txt", "new")});
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(ContentOf("C:\\out\\a.txt"), "new");
    EXPECT_FALSE(fs.find("C:\\out\\a.txt")->link);
}

TEST_F(ExtractLinkTest, LinkNoEntryPassesThroughDoesNotStopTheExtraction) {
    fs.addDirectory("C:\\out");
    AddFolderLink(fs, "C:\\out\\other");
    PutArchive(Payload);
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(ContentOf("C:\\out\\data\\b.txt"), "b");
}

// Wine shows the root of its Z: drive, the Linux "/", as a reparse point without a tag.
TEST_F(ExtractLinkTest, DriveRootShownAsALinkIsNoLink) {
    fs.find("D:\\")->link = true;
    PutArchive(Payload);
    EXPECT_EQ(Extract("D:\\out"), 1);
    EXPECT_EQ(ContentOf("D:\\out\\data\\b.txt"), "b");
}

// Each existing folder costs one question; the target's folders below the drive's root are asked
// about before anything else, the ones below the target only when they were there already.
TEST_F(ExtractLinkTest, EachExistingFolderIsAskedAboutOnce) {
    fs.addDirectory("C:\\out");
    fs.addDirectory("C:\\out\\a");
    fs.addDirectory("C:\\out\\a\\b");
    PutArchive({Directory("a/"), File("a/1", "1"), Directory("a/b/"), File("a/b/2", "2"), File("a/b/3", "3"),
                File("a/4", "4"), Directory("a/b/c/"), File("a/b/c/5", "5")});
    EXPECT_EQ(Extract(), 1);
    EXPECT_THAT(fs.linkQuestions, ElementsAre("C:\\out", "C:\\out\\a", "C:\\out\\a\\b"));
}

TEST_F(ExtractLinkTest, FreshInstallAsksAboutNoFolderBelowTheTarget) {
    PutArchive({Directory("a/"), File("a/1", "1"), Directory("a/b/"), File("a/b/2", "2")});
    EXPECT_EQ(Extract("C:\\new\\product"), 1);
    EXPECT_THAT(fs.linkQuestions, ElementsAre("C:\\new", "C:\\new\\product"));
    EXPECT_EQ(ContentOf("C:\\new\\product\\a\\b\\2"), "2");
}

TEST_F(ExtractLinkTest, FoldersOfFilesWithoutDirectoryEntriesAreAskedAboutOnce) {
    fs.addDirectory("C:\\out");
    fs.addDirectory("C:\\out\\a");
    PutArchive({File("a/1", "1"), File("a/2", "2"), File("a/3", "3")});
    EXPECT_EQ(Extract(), 1);
    EXPECT_THAT(fs.linkQuestions, ElementsAre("C:\\out", "C:\\out\\a"));
}

}  // namespace
