// The extraction component on real files under wine: replacement of existing files, attributes,
// times, files held open, double-byte and drive-root targets, hostile names, and the archive
// copy that the end handler deletes.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "payload/DosTime.h"
#include "payload/ZipExtractor.h"
#include "platform/win32/Handles.h"
#include "platform/win32/Win32FileSystem.h"
#include "tests/host/ZipTestArchive.h"
#include "tests/win/ScratchDir.h"

namespace {

using platform::win32::ownFile;
using platform::win32::UniqueHandle;
using ziptest::File;

using ScratchDir = testing_support::ScratchDir;

// Everything below a folder, as paths relative to it.
void Collect(const std::string& root, const std::string& prefix, std::set<std::string>& into) {
    WIN32_FIND_DATAA found;
    // The pattern is root\prefix*, so prefix must be empty or end in a backslash. A folder that
    // does not exist or cannot be searched adds nothing.
    HANDLE search = FindFirstFileA((root + "\\" + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        // Every listing holds . and .., and recursing into them would walk back up the tree.
        if (name == "." || name == "..") continue;
        // Paths are stored relative to root, and folders are listed as well as what they hold,
        // e.g. "out" and "out\f1.txt".
        into.insert(prefix + name);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Collect(root, prefix + name + "\\", into);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// A snapshot of every name below root as a sorted set, so a test compares the whole tree at once
// and any extra file shows up as a difference.
std::set<std::string> Tree(const std::string& root) {
    std::set<std::string> paths;
    Collect(root, "", paths);
    return paths;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // CREATE_ALWAYS truncates a file that already exists, and share mode 0 keeps everyone else out
    // only while the bytes are written.
    UniqueHandle file = ownFile(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

std::optional<std::string> ReadText(const std::string& path) {
    // A file that is missing, cannot be opened or cannot be read gives nullopt, which equals no
    // text, so an expectation tells absence apart from wrong content. FILE_SHARE_READ also makes
    // the open fail while another handle holds the file without read sharing.
    UniqueHandle file = ownFile(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return std::nullopt;
    // One ReadFile of at most 64 KiB, and the string is cut to the count actually read.
    std::string text(65536, '\0');
    DWORD got = 0;
    if (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) return std::nullopt;
    text.resize(got);
    return text;
}

// No read-only, hidden or system bit left; wine reports such a file as "archive".
bool IsPlain(DWORD attributes) {
    return attributes == FILE_ATTRIBUTE_NORMAL || attributes == FILE_ATTRIBUTE_ARCHIVE;
}

// FILETIME splits a 64-bit count of 100-nanosecond intervals into two halves. Joining them lets
// times be compared as integers.
uint64_t Ticks(const FILETIME& ft) { return static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime; }

struct Times {
    uint64_t creation = 0, access = 0, write = 0;
};

// A field stays zero when the file could not be opened, because the FILETIMEs start zeroed.
Times TimesOf(const std::string& path) {
    UniqueHandle file = ownFile(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME c{}, a{}, w{};
    if (file) GetFileTime(file.get(), &c, &a, &w);
    return {Ticks(c), Ticks(a), Ticks(w)};
}

uint64_t SystemTicks(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    // The fields are year, month, day of week, day, hour, minute, second and milliseconds, and the
    // day of week stays 0. The time is taken as UTC with no local-time shift.
    SYSTEMTIME utc{year, month, 0, day, hour, minute, second, 0};
    FILETIME ft{};
    SystemTimeToFileTime(&utc, &ft);
    return Ticks(ft);
}

class ExtractOnDiskTest : public testing::Test {
protected:
    ScratchDir dir;
    platform::win32::Win32FileSystem fs;
    std::vector<int32_t> events;
    // Optional hook a test sets to see each percent and choose the callback's answer. While it is
    // unset, every call answers nullopt.
    std::function<std::optional<bool>(int32_t)> answer;

    // Always writes dir\a.zip, which is why a.zip appears in every expected tree.
    std::string PutArchive(const std::vector<ziptest::Entry>& entries) {
        const auto zip = ziptest::MakeZip(entries);
        const std::string path = dir / "a.zip";
        WriteBytes(path, std::string(zip.begin(), zip.end()));
        return path;
    }

    // A fresh extractor is made for each call, but events is a member, so calls within one test
    // append to the same list.
    int32_t Extract(const std::string& archive, const std::string& target) {
        payload::ZipExtractor extractor(fs, [this](int32_t percent) -> std::optional<bool> {
            events.push_back(percent);
            return answer ? answer(percent) : std::nullopt;
        });
        return extractor.Extract(archive, target);
    }
};

TEST_F(ExtractOnDiskTest, PayloadShapedArchiveExtractsWithItsEvents) {
    auto entries = ziptest::NumberedFiles(7);
    entries.push_back(ziptest::Directory("data/"));
    entries.push_back(File("data/core.dat", "core"));
    const std::string archive = PutArchive(entries);
    // 1 is the result the extraction gives when the archive was found and every entry was written.
    EXPECT_EQ(Extract(archive, dir / "out"), 1);
    // Nine entries give the opening 0, then one event per entry at the whole percent done,
    // k*100/9: 11, 22 and so on up to 88, and 100 for the ninth.
    EXPECT_EQ(events, (std::vector<int32_t>{0, 11, 22, 33, 44, 55, 66, 77, 88, 100}));
    EXPECT_EQ(ReadText(dir / "out\\data\\core.dat"), "core");
    EXPECT_EQ(ReadText(dir / "out\\f6.txt"), "file 6");
}

TEST_F(ExtractOnDiskTest, MissingArchiveGivesMinusOne) {
    // -1 marks an archive that cannot be found. Only the opening event comes, with no closing 100.
    EXPECT_EQ(Extract(dir / "none.zip", dir / "out"), -1);
    EXPECT_EQ(events, std::vector<int32_t>{0});
}

class ExtractReplaceOnDiskTest : public ExtractOnDiskTest, public testing::WithParamInterface<DWORD> {};

TEST_P(ExtractReplaceOnDiskTest, ExistingFileIsReplacedAndEveryFileEndsPlain) {
    CreateDirectoryA((dir / "out").c_str(), nullptr);
    // This content is longer than "new", so a file written over in place without truncation would
    // keep a tail and fail the comparison below.
    WriteBytes(dir / "out\\old.txt", "old content that is longer");
    ASSERT_TRUE(SetFileAttributesA((dir / "out\\old.txt").c_str(), GetParam()));
    // Confirms wine kept the attribute. Without it the case would not test replacing a protected
    // file.
    ASSERT_EQ(GetFileAttributesA((dir / "out\\old.txt").c_str()) & GetParam(), GetParam());
    ziptest::Entry all = File("all.txt", "all bits");
    // The entry carries every DOS attribute bit, yet the extracted file must still end without
    // them.
    all.external = ziptest::DosReadOnly | ziptest::DosHidden | ziptest::DosSystem | ziptest::DosArchive;
    ziptest::Entry unixReadOnly = File("unix.txt", "r--r--r--");
    unixReadOnly.external = 0x81240000;
    const std::string archive = PutArchive({File("old.txt", "new"), all, unixReadOnly});
    EXPECT_EQ(Extract(archive, dir / "out"), 1);
    EXPECT_EQ(ReadText(dir / "out\\old.txt"), "new");
    // Each file must end plain, whether it replaced a protected one, carried DOS bits, or carried
    // the Unix-style value.
    for (const char* name : {"old.txt", "all.txt", "unix.txt"})
        EXPECT_TRUE(IsPlain(GetFileAttributesA((dir / "out\\" + name).c_str()))) << name;
}

INSTANTIATE_TEST_SUITE_P(Attributes, ExtractReplaceOnDiskTest,
                         testing::Values(FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                                         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

// Linux file systems keep no settable creation time, so wine shows the other two.
TEST_F(ExtractOnDiskTest, TimesComeFromTheDosFieldsTakenAsUtc) {
    ziptest::Entry entry = File("dos.txt", "d");
    // 29 February 2004 is a valid leap day, and 58 is even, so the two-second resolution of the
    // DOS field stores the stamp exactly.
    entry.dosDateTime = ziptest::DosDateTime(2004, 2, 29, 23, 59, 58);
    EXPECT_EQ(Extract(PutArchive({entry}), dir / "out"), 1);
    FILETIME system{};
    // The stamp holds its date in the high 16 bits and its time in the low 16 bits. The system's
    // own conversion of them gives the expected ticks.
    ASSERT_TRUE(DosDateTimeToFileTime(static_cast<WORD>(entry.dosDateTime >> 16),
                                      static_cast<WORD>(entry.dosDateTime & 0xFFFF), &system));
    const Times times = TimesOf(dir / "out\\dos.txt");
    EXPECT_EQ(times.write, Ticks(system));
    EXPECT_EQ(times.access, Ticks(system));
    // The same stamp built as a UTC system time shows that no time-zone shift was applied.
    EXPECT_EQ(times.write, SystemTicks(2004, 2, 29, 23, 59, 58));
}

TEST_F(ExtractOnDiskTest, TimesComeFromTheUtRecord) {
    ziptest::Entry entry = File("ut.txt", "u");
    // Going by the expectations, the first value is the write time and the second the access time,
    // in seconds from 1970. 1000000000 falls on 2001-09-09 01:46:40, and -86400 one day before
    // 1970. The third is not checked.
    entry.localExtra = ziptest::UtRecord(7, {1000000000, -86400, 1200000000});
    EXPECT_EQ(Extract(PutArchive({entry}), dir / "out"), 1);
    const Times times = TimesOf(dir / "out\\ut.txt");
    EXPECT_EQ(times.write, SystemTicks(2001, 9, 9, 1, 46, 40));
    EXPECT_EQ(times.access, SystemTicks(1969, 12, 31, 0, 0, 0));
}

TEST_F(ExtractOnDiskTest, InvalidDosStampLeavesTheTimeOfWriting) {
    ziptest::Entry entry = File("bad.txt", "b");
    // Month 13, day 40, hour 25 and minute 61 are all out of range, so no file time can come from
    // this stamp.
    entry.dosDateTime = ziptest::DosDateTime(2000, 13, 40, 25, 61, 0);
    FILETIME before{}, after{};
    GetSystemTimeAsFileTime(&before);
    EXPECT_EQ(Extract(PutArchive({entry}), dir / "out"), 1);
    GetSystemTimeAsFileTime(&after);
    // second is 10,000,000 ticks of 100 ns. The two-second slack on either side allows for coarse
    // file-time resolution.
    const uint64_t write = TimesOf(dir / "out\\bad.txt").write, second = 10000000;
    // The slack is added to the file time instead of subtracted from before, so the unsigned
    // arithmetic cannot wrap below zero.
    EXPECT_GE(write + 2 * second, Ticks(before));
    EXPECT_LE(write, Ticks(after) + 2 * second);
}

TEST_F(ExtractOnDiskTest, FileHeldOpenWithoutSharingFailsAfterTheEarlierEvents) {
    CreateDirectoryA((dir / "out").c_str(), nullptr);
    WriteBytes(dir / "out\\f2.txt", "busy");
    // Share mode 0 and a handle kept to the end of the test stop the extractor from opening
    // f2.txt.
    UniqueHandle busy = ownFile(CreateFileA((dir / "out\\f2.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(busy);
    // 0 reports an extraction that failed on an archive that was found.
    EXPECT_EQ(Extract(PutArchive(ziptest::NumberedFiles(3)), dir / "out"), 0);
    // With three entries the events are 0 at the start, 33 after f1.txt, then 100 once f2.txt
    // fails, so the closing event comes on failure too.
    EXPECT_EQ(events, (std::vector<int32_t>{0, 33, 100}));
    // What was written before the failure stays on disk.
    EXPECT_EQ(ReadText(dir / "out\\f1.txt"), "file 1");
}

// The system's reason for a failure is kept, and only an archive at fault is called damaged:
// an archive held by another program, and a file whose path is longer than the system takes.
struct CauseCase {
    const char* name;
    uint32_t systemError;
};

class ExtractCauseOnDiskTest : public ExtractOnDiskTest, public testing::WithParamInterface<CauseCase> {};

TEST_P(ExtractCauseOnDiskTest, IsKeptAndNotCalledDamage) {
    UniqueHandle holder;
    std::string archive;
    // Share mode 0 on the archive keeps the extractor from opening it.
    if (GetParam().systemError == ERROR_SHARING_VIOLATION) {
        archive = PutArchive(ziptest::NumberedFiles(2));
        holder = ownFile(CreateFileA(archive.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
    } else {
        // A 120-character folder and a 104-character file name, added to the scratch path and out,
        // together pass MAX_PATH.
        archive = PutArchive({ziptest::Directory(std::string(120, 'd') + "/"),
                              File(std::string(120, 'd') + "/" + std::string(100, 'f') + ".txt", "long")});
    }
    // An empty callback is accepted. This case reads only the result and the two cause queries.
    payload::ZipExtractor extractor(fs, {});
    EXPECT_EQ(extractor.Extract(archive, dir / "out"), 0);
    // The code the system gave is passed on unchanged.
    EXPECT_EQ(extractor.SystemError(), GetParam().systemError);
    EXPECT_FALSE(extractor.ArchiveDamaged());
}

INSTANTIATE_TEST_SUITE_P(Causes, ExtractCauseOnDiskTest,
                         testing::Values(CauseCase{"ArchiveHeldByAnotherProgram", ERROR_SHARING_VIOLATION},
                                         CauseCase{"PathLongerThanTheSystemTakes", ERROR_FILENAME_EXCED_RANGE}),
                         [](const auto& cause) { return std::string(cause.param.name); });

// 0x81 0x5C is one GBK character whose second byte is "\".
TEST_F(ExtractOnDiskTest, TargetWithADoubleByteCharacterEndingIn5C) {
    const std::string target = dir / "\x81\x5C\\d\x81\x5C";
    EXPECT_EQ(Extract(PutArchive({File("a.txt", "x")}), target), 1);
    // The whole tree matches only if each 0x81 0x5C pair stayed inside one name. Splitting at the
    // 5C byte would make folders named by the lead byte alone.
    EXPECT_EQ(Tree(dir.path), (std::set<std::string>{"a.zip", "\x81\x5C", "\x81\x5C\\d\x81\x5C",
                                                      "\x81\x5C\\d\x81\x5C\\a.txt"}));
}

// The root of drive C: of the test's own wine prefix, with names of this run only.
TEST_F(ExtractOnDiskTest, DriveRootAsTarget) {
    const std::string unique = "extract-root-" + std::to_string(GetCurrentProcessId());
    const std::string archive =
        PutArchive({ziptest::Directory(unique + "/"), File(unique + "/a.txt", "x"), File(unique + ".txt", "y")});
    // The target is the bare drive root, which already ends in a backslash.
    EXPECT_EQ(Extract(archive, "C:\\"), 1);
    EXPECT_EQ(ReadText("C:\\" + unique + "\\a.txt"), "x");
    EXPECT_EQ(ReadText("C:\\" + unique + ".txt"), "y");
    // Cleanup still runs after a failed EXPECT above, because EXPECT does not end the test.
    ScratchDir::Remove("C:\\" + unique);
    DeleteFileA(("C:\\" + unique + ".txt").c_str());
}

TEST_F(ExtractOnDiskTest, EndHandlerCanDeleteTheArchiveCopyThatNobodyCanWrite) {
    const std::string archive = PutArchive(ziptest::NumberedFiles(2));
    bool writable = true, deleted = false;
    // Runs inside the extractor's callback, so each check sees the archive while the extractor
    // still has it open.
    answer = [&](int32_t percent) -> std::optional<bool> {
        if (percent == 0) {
            // The temporary handle closes at once, and only whether the open worked is kept. The
            // test expects no writer to get in while the extractor reads the archive.
            writable = static_cast<bool>(ownFile(CreateFileA(archive.c_str(), GENERIC_WRITE,
                                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                             nullptr, OPEN_EXISTING, 0, nullptr)));
        }
        // At 100 the extractor still holds the archive, so deletion must be allowed alongside its
        // handle.
        if (percent == 100) deleted = DeleteFileA(archive.c_str()) != FALSE;
        return std::nullopt;
    };
    EXPECT_EQ(Extract(archive, dir / "out"), 1);
    EXPECT_FALSE(writable);
    EXPECT_TRUE(deleted);
    // Once Extract has returned, the file is gone from the folder.
    EXPECT_EQ(GetFileAttributesA(archive.c_str()), INVALID_FILE_ATTRIBUTES);
}

class ExtractHostileOnDiskTest : public ExtractOnDiskTest, public testing::WithParamInterface<std::string> {};

TEST_P(ExtractHostileOnDiskTest, NothingLandsOutsideTheTarget) {
    const std::string& name = GetParam();
    CreateDirectoryA((dir / "base").c_str(), nullptr);
    CreateDirectoryA((dir / "cwd").c_str(), nullptr);
    // The current folder is moved into cwd, so any name resolved against it instead of the target
    // lands there and shows in the tree.
    char saved[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, saved);
    SetCurrentDirectoryA((dir / "cwd").c_str());
    ziptest::Entry hostile = File(name, "evil");
    // A name that ends in a separator becomes a directory entry.
    if (name.back() == '/' || name.back() == '\\') hostile = ziptest::Directory(name);
    // good.txt before the hostile entry and after.txt behind it show where extraction stops:
    // good.txt is written and after.txt never is.
    const std::string archive = PutArchive({File("good.txt", "good"), hostile, File("after.txt", "after")});
    const int32_t result = Extract(archive, dir / "base\\target");
    // Restored before any expectation, so later tests get the process's current folder back
    // whatever the result.
    SetCurrentDirectoryA(saved);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(events, (std::vector<int32_t>{0, 100}));
    // A name climbing one or two levels would show up here, e.g. ../evil.txt at base\evil.txt or
    // ../../evil.txt in the scratch folder.
    EXPECT_EQ(Tree(dir.path), (std::set<std::string>{"a.zip", "base", "base\\target", "base\\target\\good.txt", "cwd"}));
    // ../../../evil.txt reaches the scratch folder's parent and rooted names reach C:\. Both lie
    // outside Tree's view, so they are checked and removed by name, which keeps a leaked file from
    // failing later runs.
    for (const std::string& outside : {std::string("C:\\evil-root.txt"), dir.parent + "evil.txt"}) {
        EXPECT_EQ(GetFileAttributesA(outside.c_str()), INVALID_FILE_ATTRIBUTES) << outside;
        DeleteFileA(outside.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ExtractHostileOnDiskTest, testing::Values(
    "../evil.txt", "../../evil.txt", "../../../evil.txt", "..\\..\\evil.txt", "sub/../../evil.txt", "..\\..\\evildir\\",
    "/evil-root.txt", "\\evil-root.txt", "C:evil.txt", "C:\\evil-root.txt", "C:/evil-root.txt",
    "\\\\?\\C:\\evil-root.txt", "\\\\.\\C:\\evil-root.txt", "good.txt:evil", "CON", "NUL.txt", "evil.txt.",
    "evil.txt ", "a//evil.txt"));

}  // namespace
