// Which entry names the extraction accepts: one table, each name with the reason it is in it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "payload/EntryNames.h"

namespace {

// name is checked by IsSafeEntryName, safe is the expected verdict, and why doubles as the printed
// name of the case.
struct NameCase {
    std::string name;
    bool safe;
    const char* why;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.why; }

// Treats 0x81 to 0xFE as lead bytes, so the checker takes the byte after one as part of the same
// character, never as a separator, dot, colon or reserved sign.
bool gbkLead(uint8_t byte) { return byte >= 0x81 && byte <= 0xFE; }

class EntryNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(EntryNameTest, IsAcceptedOnlyWhenItStaysInside) {
    // The reason is streamed into any failure, so a failing row is named and not just numbered.
    EXPECT_EQ(payload::IsSafeEntryName(GetParam().name, gbkLead), GetParam().safe) << GetParam().why;
}

// Used in both tables to show that 0x5C after a lead byte is neither split on nor taken as the end
// of a component.
const std::string Gbk5C = "\x81\x5C";  // a double-byte character whose second byte is "\"

// Accepted names are relative, with non-empty components that do not end in a dot or space. They
// are no device names and hold no control or reserved characters. Length counts the whole name:
// 259 bytes pass, 260 fail, and 301 bytes fail even though each component is shorter. Device names
// are refused in any case, with any extension and at any depth, but COM10, LPT and xNUL.txt are no
// devices. After a lead byte, 0x5C and 0x7C are second bytes. A lead byte at the end, before a
// slash or before a dot leaves an unfinished character and is refused.
INSTANTIATE_TEST_SUITE_P(Names, EntryNameTest, testing::Values(
    NameCase{"readme.txt", true, "plain file"},
    NameCase{"bin/", true, "directory entry with its trailing separator"},
    NameCase{"bin\\", true, "directory entry with a backslash"},
    NameCase{"bin/data/file.dat", true, "nested file"},
    NameCase{"bin\\data\\file.dat", true, "backslash separators"},
    NameCase{".config", true, "leading dot in a component"},
    NameCase{"a..b/...c", true, "dots inside components"},
    NameCase{"my file.txt", true, "inner space"},
    NameCase{"CONSOLE.txt", true, "longer than a device name"},
    NameCase{"COM10", true, "COM with two digits is no device"},
    NameCase{"LPT", true, "LPT without digit"},
    NameCase{"xNUL.txt", true, "device name inside a longer name"},
    NameCase{Gbk5C + "/" + Gbk5C + ".txt", true, "second byte 0x5C is no separator"},
    NameCase{"\xC8\xED\xBC\xFE/\xCE\xC4\xBC\xFE.txt", true, "GBK folder and file"},
    NameCase{std::string(259, 'a'), true, "259 bytes"},
    NameCase{"", false, "empty name"},
    NameCase{std::string(260, 'a'), false, "260 bytes"},
    NameCase{std::string(200, 'a') + "/" + std::string(100, 'b'), false, "300 bytes in two components"},
    NameCase{"/", false, "separator alone"},
    NameCase{"/etc/passwd", false, "leading slash"},
    NameCase{"\\Windows\\win.ini", false, "leading backslash"},
    NameCase{"\\\\server\\share\\x", false, "UNC path"},
    NameCase{"\\\\?\\C:\\x", false, "long-path device prefix"},
    NameCase{"\\\\.\\PhysicalDrive0", false, "device namespace"},
    NameCase{"C:\\x.txt", false, "drive with root"},
    NameCase{"C:/x.txt", false, "drive with slash"},
    NameCase{"C:x.txt", false, "drive-relative"},
    NameCase{"z:", false, "drive alone"},
    NameCase{"file.txt:stream", false, "alternate data stream"},
    NameCase{"a/b:c/d", false, "colon in a middle component"},
    NameCase{"a//b", false, "empty component"},
    NameCase{"bin//", false, "empty component before the trailing separator"},
    NameCase{".", false, "dot alone"},
    NameCase{"./a", false, "dot component"},
    NameCase{"a/./b", false, "inner dot component"},
    NameCase{"..", false, "dot-dot alone"},
    NameCase{"../evil.txt", false, "climbs out"},
    NameCase{"a/../../evil.txt", false, "climbs out from inside"},
    NameCase{"a\\..\\..\\evil.txt", false, "climbs out with backslashes"},
    NameCase{"a/..", false, "dot-dot at the end"},
    NameCase{"../", false, "dot-dot directory entry"},
    NameCase{"...", false, "ends in a dot (Windows drops it)"},
    NameCase{"file.", false, "ends in a dot"},
    NameCase{"dir./x", false, "component ends in a dot"},
    NameCase{"file ", false, "ends in a space"},
    NameCase{"dir /x", false, "component ends in a space"},
    NameCase{".. ", false, "dot-dot and a space"},
    NameCase{"CON", false, "console device"},
    NameCase{"con.txt", false, "device with an extension, lower case"},
    NameCase{"Aux.tar.gz", false, "device with two extensions"},
    NameCase{"dir/NUL", false, "device as a later component"},
    NameCase{"PRN/x", false, "device as a folder"},
    NameCase{"NUL .txt", false, "device with spaces before the extension"},
    NameCase{"COM1", false, "serial port"},
    NameCase{"com0.log", false, "serial port 0"},
    NameCase{"LPT9.txt", false, "printer port"},
    NameCase{"CONIN$", false, "console input"},
    NameCase{std::string("a\0b", 3), false, "NUL byte"},
    NameCase{"a\tb", false, "tab"},
    NameCase{"a\x1F" "b", false, "control character 0x1F"},
    NameCase{"a<b.txt", false, "less-than sign"},
    NameCase{"a>b.txt", false, "greater-than sign"},
    NameCase{"say \"hi\".txt", false, "quotation marks"},
    NameCase{"dir/a|b", false, "vertical bar"},
    NameCase{"what?.txt", false, "question mark"},
    NameCase{"*.txt", false, "asterisk"},
    NameCase{"\x81\x7C.txt", true, "second byte 0x7C is no vertical bar"},
    NameCase{"abc\x81", false, "lead byte at the end"},
    NameCase{"\x81/evil", false, "lead byte before a slash"},
    NameCase{".\x81.", false, "lead byte before a dot"}));

// Names added one after the other, as an extraction meets them; the last one clashes with one
// before it, or none does.
struct WrittenCase {
    // Names are added in order and all but the last must be accepted. lastClashes says whether the
    // last must be refused.
    const char* why;
    std::vector<std::pair<std::string, bool>> names;  // name, whether it is a folder
    bool lastClashes;
};

void PrintTo(const WrittenCase& c, std::ostream* os) { *os << c.why; }

class WrittenNamesTest : public testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenNamesTest, RefusesWhatWindowsTakesForANameAddedBefore) {
    const WrittenCase& c = GetParam();
    // WrittenNames remembers what was added, with gbkLead telling it which bytes start a
    // double-byte character.
    payload::WrittenNames written(gbkLead);
    // Every case has at least two names. The earlier ones only set the scene and must not clash
    // among themselves, so ASSERT_TRUE ends the test if one does.
    for (size_t i = 0; i + 1 < c.names.size(); ++i)
        ASSERT_TRUE(written.Add(c.names[i].first, c.names[i].second)) << "name " << i;
    EXPECT_EQ(written.Add(c.names.back().first, c.names.back().second), !c.lastClashes);
}

// Named values for the second member of each pair, so the table reads as files and folders.
constexpr bool File = false, Folder = true;

// Names clash when Windows would take them for the same path: ASCII letters match in any case, "/"
// matches "\", and a letter after a double-byte character still matches in any case. A file
// clashes with a folder of its name in either order, or with a folder it would have to be. A
// folder may be named again, and its entry may come after its files. Bytes after a lead byte are
// compared as they are, so \x81\x61 and \x81\x41 differ, and \x81\x5C stays one character even at
// the end of a folder's name.
INSTANTIATE_TEST_SUITE_P(Names, WrittenNamesTest, testing::Values(
    WrittenCase{"two files in two cases", {{"Readme.txt", File}, {"README.TXT", File}}, true},
    WrittenCase{"one file twice", {{"a.txt", File}, {"a.txt", File}}, true},
    WrittenCase{"a file, then a folder of its name", {{"a/b", File}, {"a/b/", Folder}}, true},
    WrittenCase{"a folder, then a file of its name", {{"a/b/", Folder}, {"A/B", File}}, true},
    WrittenCase{"a file, then a file in a folder of its name", {{"lib", File}, {"LIB\\x.dll", File}}, true},
    WrittenCase{"files in a folder, then a file of its name", {{"a/x", File}, {"a/y", File}, {"A", File}}, true},
    WrittenCase{"\"/\" and \"\\\" alike", {{"dir\\x.txt", File}, {"DIR/X.txt", File}}, true},
    WrittenCase{"a letter after a double-byte character", {{Gbk5C + "a", File}, {Gbk5C + "A", File}}, true},
    WrittenCase{"a name ending in a second byte of 0x5C, then a file in it",
                {{"x" + Gbk5C, File}, {"x" + Gbk5C + "/y", File}}, true},
    WrittenCase{"names that differ beyond case", {{"Readme.txt", File}, {"Readme.txt.bak", File}}, false},
    WrittenCase{"a folder named again in another case",
                {{"docs/", Folder}, {"docs/a.txt", File}, {"DOCS/", Folder}, {"Docs/b.txt", File}}, false},
    WrittenCase{"a folder's entry after its files", {{"docs/a.txt", File}, {"docs/", Folder}}, false},
    WrittenCase{"second bytes that read as letters are no letters", {{"\x81\x61.txt", File}, {"\x81\x41.txt", File}},
                false}));

}  // namespace
