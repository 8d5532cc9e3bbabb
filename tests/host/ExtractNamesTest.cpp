// Hostile entry names end to end: the entry fails and nothing appears outside the target.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <set>

#include "ExtractFixture.h"

namespace {

class ExtractNamesTest : public ExtractFixture, public testing::WithParamInterface<std::string> {};

std::set<std::string> Paths(const fake::FileSystemFake& fs) {
    std::set<std::string> paths;
    for (const auto& [path, node] : fs.nodes) paths.insert(path);
    return paths;
}

TEST_P(ExtractNamesTest, EntryFailsAndNothingLandsOutside) {
    const std::string& name = GetParam();
    fs.cwd = "C:\\base\\target";  // drive-relative names would land here
    fs.addDirectory("C:\\base");
    ziptest::Entry hostile = ziptest::File(name, "evil");
    if (name.back() == '/' || name.back() == '\\') hostile = ziptest::Directory(name);
    PutArchive({ziptest::File("good.txt", "good"), hostile, ziptest::File("after.txt", "after")});
    std::set<std::string> expected = Paths(fs);
    expected.insert({"C:\\base\\target", "C:\\base\\target\\good.txt"});

    EXPECT_EQ(Extract("C:\\base\\target"), 0);
    EXPECT_THAT(events, testing::ElementsAre(0, 100));
    EXPECT_EQ(Paths(fs), expected);
    EXPECT_EQ(ContentOf("C:\\base\\target\\good.txt"), "good");
}

INSTANTIATE_TEST_SUITE_P(Hostile, ExtractNamesTest, testing::Values(
    "../evil.txt", "..\\evil.txt", "sub/../../evil.txt", "./../evil.txt", "../", "..\\..\\evil\\",
    "/evil.txt", "\\evil.txt", "C:\\evil.txt", "C:/evil.txt", "C:evil.txt", "D:evil.txt",
    "\\\\?\\C:\\evil.txt", "\\\\server\\share\\evil.txt", "good.txt:evil", "CON", "nul.txt", "dir/AUX",
    "evil.txt.", "evil.txt ", "a//evil.txt", std::string(300, 'e')));

// Names flagged as UTF-8 (general-purpose bit 11) are held in GBK, as every name is; one that has
// no exact GBK form fails instead of being written garbled. Unflagged names are written as stored.
struct Utf8Case {
    const char* what;
    std::string stored;
    bool flagged;
    std::optional<std::string> written;  // under C:\out; empty: the entry fails
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.what; }

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class ExtractUtf8NamesTest : public ExtractFixture, public testing::WithParamInterface<Utf8Case> {};

TEST_P(ExtractUtf8NamesTest, FlaggedNamesAreConvertedOrRefused) {
    const Utf8Case& c = GetParam();
    PutArchive({ziptest::File("first.txt", "1"), ziptest::File(c.stored, "named"), ziptest::File("last.txt", "3")});
    std::vector<uint8_t> zip(fs.find(Archive)->data.begin(), fs.find(Archive)->data.end());
    if (c.flagged) ziptest::Patch(zip, 1, ziptest::Field::Flag, 0x0800);
    PutArchive(zip);

    if (c.written) {
        EXPECT_EQ(Extract(), 1);
        EXPECT_EQ(ContentOf(std::string(Target) + "\\" + *c.written), "named");
        EXPECT_EQ(ContentOf(std::string(Target) + "\\last.txt"), "3");
    } else {
        EXPECT_EQ(Extract(), 0);
        EXPECT_THAT(events, testing::ElementsAre(0, 100));
        EXPECT_EQ(ContentOf(std::string(Target) + "\\last.txt"), std::nullopt);
    }
    std::set<std::string> expected = {"C:\\", "C:\\work", "D:\\", "C:\\a.zip", "C:\\out", "C:\\out\\first.txt"};
    if (c.written) expected.insert({std::string(Target) + "\\" + *c.written, "C:\\out\\last.txt"});
    EXPECT_EQ(Paths(fs), expected) << "a file landed under a name it was not meant to have";
}

// The plain literals are GBK (the build's execution character set), the u8 ones UTF-8.
INSTANTIATE_TEST_SUITE_P(Names, ExtractUtf8NamesTest, testing::Values(
    Utf8Case{"flagged Chinese", Utf8(u8"世界.txt"), true, "世界.txt"},
    Utf8Case{"flagged, a GBK trail byte of backslash", Utf8(u8"乗车.txt"), true, "乗车.txt"},
    Utf8Case{"flagged ASCII", "plain.txt", true, "plain.txt"},
    Utf8Case{"flagged, no GBK form", Utf8(u8"笑\U0001F600.txt"), true, std::nullopt},
    Utf8Case{"flagged, not UTF-8", "世界.txt", true, std::nullopt},
    Utf8Case{"unflagged GBK stays as stored", "世界.txt", false, "世界.txt"},
    Utf8Case{"unflagged UTF-8 stays as stored", Utf8(u8"世界.txt"), false, Utf8(u8"世界.txt")}));

}  // namespace
