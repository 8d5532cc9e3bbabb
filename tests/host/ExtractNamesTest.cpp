// Hostile entry names end to end: the entry fails and nothing appears outside the target.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <set>
#include <string>
#include <vector>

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

// Entries that Windows takes for one name (it tells no ASCII capitals from small letters, nor
// "/" from "\\"): the later one is not written over or into the earlier one, and the extraction
// fails as for a damaged archive. The fake file system tells cases apart, so a second file
// written under another case would show as a path of its own.
struct SameNameCase {
    const char* what;
    std::vector<ziptest::Entry> entries;  // the last one clashes
    std::string kept;                     // a file of the entries before, under C:\out, that keeps its data
    std::string absent;                   // a path under C:\out that must not appear; empty: none
};

void PrintTo(const SameNameCase& c, std::ostream* os) { *os << c.what; }

class ExtractSameNameTest : public ExtractFixture, public testing::WithParamInterface<SameNameCase> {};

TEST_P(ExtractSameNameTest, LaterEntryFailsAsDamaged) {
    const SameNameCase& c = GetParam();
    std::vector<ziptest::Entry> entries = c.entries;
    entries.push_back(ziptest::File("after.txt", "after"));
    PutArchive(entries);

    EXPECT_EQ(Extract(), 0);
    EXPECT_TRUE(damaged);
    EXPECT_EQ(ContentOf(std::string(Target) + "\\" + c.kept), "first");
    if (!c.absent.empty()) {
        EXPECT_EQ(fs.find(std::string(Target) + "\\" + c.absent), nullptr);
    }
    EXPECT_EQ(ContentOf(std::string(Target) + "\\after.txt"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ExtractSameNameTest, testing::Values(
    SameNameCase{"two files in two cases", {ziptest::File("Readme.txt", "first"), ziptest::File("README.TXT", "second")},
                 "Readme.txt", "README.TXT"},
    SameNameCase{"one file twice", {ziptest::File("a.txt", "first"), ziptest::File("a.txt", "second")}, "a.txt", ""},
    SameNameCase{"full-width letters in two cases",
                 {ziptest::File("ｒｅａｄｍｅ.txt", "first"), ziptest::File("ＲＥＡＤＭＥ.txt", "second")}, "ｒｅａｄｍｅ.txt",
                 "ＲＥＡＤＭＥ.txt"},
    SameNameCase{"Greek letters in two cases", {ziptest::File("αω.txt", "first"), ziptest::File("ΑΩ.txt", "second")},
                 "αω.txt", "ΑΩ.txt"},
    SameNameCase{"Cyrillic letters in two cases", {ziptest::File("аяё.txt", "first"), ziptest::File("АЯЁ.txt", "second")},
                 "аяё.txt", "АЯЁ.txt"},
    SameNameCase{"a file, then a folder of its name", {ziptest::File("a", "first"), ziptest::Directory("A/")}, "a",
                 "A"},
    SameNameCase{"a file, then a file in a folder of its name",
                 {ziptest::File("lib", "first"), ziptest::File("LIB\\x.dll", "second")}, "lib", "LIB"},
    SameNameCase{"a folder and a file in it, then a file of its name",
                 {ziptest::Directory("d/"), ziptest::File("d/x.txt", "first"), ziptest::File("D", "second")},
                 "d\\x.txt", "D"}));

}  // namespace
