// platform::win32::Win32FileSystem on real files: creation, replacement of what stands under a
// name, links, sharing, deletion while open, attributes, times and devices. GBK names under any
// code page are in CodePageTest.cpp.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <set>
#include <string>

#include "platform/win32/Handles.h"
#include "platform/win32/Win32FileSystem.h"
#include "tests/win/ScratchDir.h"

namespace {

using platform::win32::ownFile;
using platform::win32::UniqueHandle;

using ScratchDir = testing_support::ScratchDir;

void WriteText(const std::string& path, const std::string& text) {
    UniqueHandle file = ownFile(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(file && WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

std::string ReadText(const std::string& path) {
    UniqueHandle file = ownFile(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    char buffer[4096];
    DWORD got = 0;
    if (!file || !ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return "<unreadable>";
    return std::string(buffer, got);
}

platform::Bytes BytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A file without read-only, hidden or system bit; wine reports such a file as "archive".
bool IsPlain(DWORD attributes) {
    return attributes == FILE_ATTRIBUTE_NORMAL || attributes == FILE_ATTRIBUTE_ARCHIVE;
}

// The names a folder holds.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..") names.insert(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

DWORD NamesOfTheFile(const std::string& path) {
    UniqueHandle file = ownFile(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return file && GetFileInformationByHandle(file.get(), &info) ? info.nNumberOfLinks : 0;
}

uint64_t Ticks(const FILETIME& ft) { return static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime; }

class Win32FileSystemTest : public testing::Test {
protected:
    ScratchDir dir;
    platform::win32::Win32FileSystem fs;
};

TEST_F(Win32FileSystemTest, ExistsForFilesAndDirectoriesOnly) {
    WriteText(dir / "file", "x");
    EXPECT_TRUE(fs.exists(dir.path));
    EXPECT_TRUE(fs.exists(dir.path + "\\"));
    EXPECT_TRUE(fs.exists(dir / "file"));
    EXPECT_FALSE(fs.exists(dir / "missing"));
    EXPECT_FALSE(fs.exists(""));
}

// Wine 8 makes no link of its own (CreateSymbolicLinkW reports success and makes nothing, a
// junction cannot be set): links made on the Linux side are tested through extract.exe in the
// end-to-end tests.
TEST_F(Win32FileSystemTest, PlainNamesAreNoLinks) {
    WriteText(dir / "file", "x");
    CreateDirectoryA((dir / "folder").c_str(), nullptr);
    for (const std::string& name : {dir.path, dir.path + "\\", dir / "file", dir / "folder", dir / "folder\\",
                                    dir / "missing", std::string("C:\\"), std::string()})
        EXPECT_FALSE(fs.isLink(name)) << name;
}

TEST_F(Win32FileSystemTest, CreateDirectoryNeedsItsParentAndTellsWhyNot) {
    EXPECT_EQ(fs.createDirectory(dir / "a\\b").error, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(fs.createDirectory(dir / "a\\"));
    EXPECT_EQ(fs.createDirectory(dir / "a").error, static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(fs.createDirectory(dir / "a\\b"));
}

// The codes the installer's messages tell apart, from real files.
TEST_F(Win32FileSystemTest, FailedCreationKeepsTheSystemsErrorCode) {
    WriteText(dir / "held", "x");
    UniqueHandle holder = ownFile(CreateFileA((dir / "held").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    CreateDirectoryA((dir / "folder").c_str(), nullptr);
    const struct {
        std::string path;
        uint32_t error;
    } cases[] = {{dir / "held", platform::error::SharingViolation},
                 {dir / "folder", platform::error::AccessDenied},
                 {dir / "missing\\f", ERROR_PATH_NOT_FOUND}};
    for (const auto& c : cases) {
        const platform::CreatedFile created = fs.createFile(c.path, FILE_ATTRIBUTE_NORMAL);
        EXPECT_FALSE(created.file) << c.path;
        EXPECT_EQ(created.status.error, c.error) << c.path;
    }
}

TEST_F(Win32FileSystemTest, CreatedFileReplacesTheOldOneAndIsNotShared) {
    WriteText(dir / "f", "old and longer");
    auto file = fs.createFile(dir / "f", FILE_ATTRIBUTE_NORMAL).file;
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->write(BytesOf("new")));
    UniqueHandle other = ownFile(CreateFileA((dir / "f").c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(other);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    file.reset();
    EXPECT_EQ(ReadText(dir / "f"), "new");
}

// What stands under the name before a file is created there, and the handle (if any) that
// stays open on it meanwhile.
struct ExistingName {
    const char* what;
    std::function<UniqueHandle(const std::string& name, const std::string& other)> put;
    uint32_t error;  // 0: created
};

void PrintTo(const ExistingName& c, std::ostream* os) { *os << c.what; }

class CreateOverExistingTest : public Win32FileSystemTest, public testing::WithParamInterface<ExistingName> {};

// A file that can be replaced is replaced by a new one under its name: the other name of a
// hard-linked file keeps the old bytes. One that cannot keeps the cause, and its bytes. (A
// read-only file is no case here: wine runs as root and writes it, where Windows refuses it with
// ERROR_ACCESS_DENIED; the extraction's answer to that is tested over the fake.)
TEST_P(CreateOverExistingTest, NameHoldsTheNewFileAndNothingElseChanges) {
    const std::string name = dir / "name", other = dir / "other";
    WriteText(other, "other's bytes");
    UniqueHandle holder = GetParam().put(name, other);
    platform::CreatedFile created = fs.createFile(name, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(created.status.error, GetParam().error);
    if (created.file) {
        EXPECT_TRUE(created.file->write(BytesOf("new")));
    }
    created.file.reset();
    holder.reset();
    EXPECT_EQ(ReadText(name), GetParam().error ? "old" : "new");
    EXPECT_EQ(ReadText(other), "other's bytes");
    if (!GetParam().error) {
        EXPECT_EQ(NamesOfTheFile(name), 1u);
    }
    EXPECT_EQ(NamesIn(dir.path), (std::set<std::string>{"name", "other"})) << "a temporary file stayed";
}

INSTANTIATE_TEST_SUITE_P(Table, CreateOverExistingTest, testing::Values(
    ExistingName{"nothing", [](auto&, auto&) { return UniqueHandle(); }, 0},
    ExistingName{"a plain file",
                 [](auto& name, auto&) {
                     WriteText(name, "old and longer");
                     return UniqueHandle();
                 },
                 0},
    ExistingName{"another name of the other file",
                 [](auto& name, auto& other) {
                     EXPECT_TRUE(CreateHardLinkA(name.c_str(), other.c_str(), nullptr));
                     EXPECT_EQ(NamesOfTheFile(other), 2u);
                     return UniqueHandle();
                 },
                 0},
    ExistingName{"a file in use without sharing",
                 [](auto& name, auto&) {
                     WriteText(name, "old");
                     return ownFile(CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
                 },
                 platform::error::SharingViolation}));

TEST_F(Win32FileSystemTest, NewFileHasTheGivenAttributesAndIsWritableThroughItsHandle) {
    auto file = fs.createFile(dir / "ro", FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE).file;
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->write(BytesOf("data")));
    file.reset();
    EXPECT_EQ(GetFileAttributesA((dir / "ro").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(ReadText(dir / "ro"), "data");
    EXPECT_TRUE(fs.setAttributes(dir / "ro", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(IsPlain(GetFileAttributesA((dir / "ro").c_str())));
}

TEST_F(Win32FileSystemTest, ReadingAtOffsetsUpToTheEnd) {
    WriteText(dir / "r", "0123456789");
    auto file = fs.openForReading(dir / "r").file;
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 10u);
    uint8_t buffer[4] = {};
    EXPECT_EQ(file->readAt(3, buffer), 4u);
    EXPECT_EQ(std::string(buffer, buffer + 4), "3456");
    EXPECT_EQ(file->readAt(8, buffer), 2u);
    EXPECT_EQ(file->readAt(50, buffer), 0u);
    EXPECT_EQ(file->readError(), 0u);
}

// An archive that cannot be opened says why: missing, a folder, or held by another program.
TEST_F(Win32FileSystemTest, OpeningForReadingKeepsTheCauseOfAFailure) {
    WriteText(dir / "held", "data");
    UniqueHandle holder = ownFile(CreateFileA((dir / "held").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                              nullptr));
    ASSERT_TRUE(holder);
    const std::pair<std::string, uint32_t> cases[] = {
        {dir / "missing", ERROR_FILE_NOT_FOUND},
        {dir.path, ERROR_ACCESS_DENIED},
        {dir / "held", ERROR_SHARING_VIOLATION},
    };
    for (const auto& [path, error] : cases) {
        const platform::OpenedFile opened = fs.openForReading(path);
        EXPECT_FALSE(opened.file) << path;
        EXPECT_EQ(opened.status.error, error) << path;
    }
}

TEST_F(Win32FileSystemTest, OpenArchiveMayBeReadAndDeletedButNotWritten) {
    WriteText(dir / "a.zip", "archive");
    auto file = fs.openForReading(dir / "a.zip").file;
    ASSERT_TRUE(file);
    UniqueHandle reader = ownFile(CreateFileA((dir / "a.zip").c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(reader);
    reader.reset();
    UniqueHandle writer = ownFile(CreateFileA((dir / "a.zip").c_str(), GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
    EXPECT_TRUE(DeleteFileA((dir / "a.zip").c_str()));
    uint8_t buffer[7];
    EXPECT_EQ(file->readAt(0, buffer), 7u) << "still readable after the deletion was asked for";
    file.reset();
    EXPECT_EQ(GetFileAttributesA((dir / "a.zip").c_str()), INVALID_FILE_ATTRIBUTES) << "gone with the last handle";
}

TEST_F(Win32FileSystemTest, ADeviceIsNotADiskFile) {
    auto device = fs.createFile("NUL", FILE_ATTRIBUTE_NORMAL).file;
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->isDiskFile());
    auto file = fs.createFile(dir / "disk", FILE_ATTRIBUTE_NORMAL).file;
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isDiskFile());
}

// Linux file systems keep no settable creation time, so wine checks the other two.
TEST_F(Win32FileSystemTest, TimesAreSetExactlyAndZeroLeavesATimeAlone) {
    auto file = fs.createFile(dir / "t", FILE_ATTRIBUTE_NORMAL).file;
    ASSERT_TRUE(file);
    const platform::FileTime access{125963012960000000}, write{132682340960000000}, later{132682340990000000};
    EXPECT_TRUE(file->setTimes(access, access, write));
    EXPECT_TRUE(file->setTimes({}, {}, later));
    file.reset();
    UniqueHandle handle = ownFile(CreateFileA((dir / "t").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME c, a, w;
    ASSERT_TRUE(GetFileTime(handle.get(), &c, &a, &w));
    EXPECT_EQ(Ticks(a), access.ticks);
    EXPECT_EQ(Ticks(w), later.ticks);
}

// The extraction's last step on a file it created read-only, hidden and system: normal
// attributes and the entry's times, set on the open handle.
TEST_F(Win32FileSystemTest, TimesAndAttributesGoOntoTheOpenFile) {
    auto file = fs.createFile(dir / "ro", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM).file;
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(BytesOf("data")));
    const platform::FileTime access{125963012960000000}, write{132682340960000000};
    EXPECT_TRUE(file->setTimesAndAttributes({}, access, write, FILE_ATTRIBUTE_NORMAL));
    file.reset();
    EXPECT_TRUE(IsPlain(GetFileAttributesA((dir / "ro").c_str())));
    {
        // The times first: reading the content may move the access time.
        UniqueHandle handle = ownFile(CreateFileA((dir / "ro").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                  OPEN_EXISTING, 0, nullptr));
        FILETIME c, a, w;
        ASSERT_TRUE(GetFileTime(handle.get(), &c, &a, &w));
        EXPECT_EQ(Ticks(a), access.ticks);
        EXPECT_EQ(Ticks(w), write.ticks);
    }
    EXPECT_EQ(ReadText(dir / "ro"), "data");
}

TEST_F(Win32FileSystemTest, CurrentDirectoryIsTheProcessOne) {
    char current[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_EQ(fs.currentDirectory(), std::string(current, length));
}

}  // namespace
