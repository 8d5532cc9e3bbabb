// The real operating-system services behind the installer logic, on real files and objects.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "platform/win32/Gbk.h"
#include "platform/win32/ProgramStart.h"
#include "platform/win32/Win32System.h"
#include "tests/win/ScratchDir.h"
#include "tests/win/UserFolders.h"

namespace {

using platform::win32::Win32System;
using testing_support::ScratchDir;

// Reads the whole file as bytes. A file that cannot be opened reads as empty, which WaitForReport
// relies on.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

platform::Bytes BytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Keeps COM initialized on this thread for the scope, as the shell-link and desktop-shell calls
// below need.
class ComApartment {
public:
    ComApartment() { CoInitialize(nullptr); }
    ~ComApartment() { CoUninitialize(); }
};

// Reads the whole size in one call from offset 0. A failed read or a short count gives
// "(unreadable)", which no expected content equals.
std::string ReadThrough(platform::InputFile& file) {
    std::string bytes(static_cast<size_t>(file.size().value_or(0)), '\0');
    const auto got = file.readAt(0, {reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()});
    return got && *got == bytes.size() ? bytes : std::string("(unreadable)");
}

// True for files and folders alike.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The user's tool.zip and a folder of that name stay as they are: the copy takes the next name.
TEST(Win32System, ScratchFileIsANewFileUnderAFreeName) {
    ScratchDir dir("system-test");
    Win32System system;
    // The user's file takes the wanted name and a folder takes the next one, so the copy must go
    // to the third name, tool-3.zip.
    std::ofstream(dir / "tool.zip", std::ios::binary) << "mine";
    ASSERT_TRUE(CreateDirectoryA((dir / "tool-2.zip").c_str(), nullptr));
    // dir / "" yields the folder followed by a backslash.
    auto copy = system.writeScratchFile(dir / "", "tool.zip", BytesOf("PK\x03\x04 payload"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->path(), dir / "tool-3.zip");
    EXPECT_EQ(ReadAll(dir / "tool.zip"), "mine");
    auto reader = copy->reader();
    ASSERT_TRUE(reader);
    EXPECT_EQ(ReadThrough(*reader), "PK\x03\x04 payload");
}

// While the copy lives others may read it, but nobody may write, rename or delete it; when it
// goes, the file goes, also while a reader still holds it.
TEST(Win32System, ScratchFileIsKeptFromOthersAndGoesWithItsObject) {
    ScratchDir dir("system-test");
    Win32System system;
    auto copy = system.writeScratchFile(dir / "", "tool.zip", BytesOf("data"));
    ASSERT_TRUE(copy);
    const std::string path = copy->path();
    // A reader that shares everything, as a virus scanner's does, gets in.
    HANDLE scanner = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(scanner, INVALID_HANDLE_VALUE) << "others may read it";
    if (scanner != INVALID_HANDLE_VALUE) CloseHandle(scanner);
    // Even when it offers full sharing, a writer is refused, and so are the deletion and the
    // renaming below.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "another writer got in";
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(MoveFileA(path.c_str(), (dir / "moved.zip").c_str()));
    // The reader is taken before the copy is released. The file must outlive its object while that
    // handle remains and go with the last one.
    auto reader = copy->reader();
    copy.reset();
    EXPECT_EQ(ReadThrough(*reader), "data");
    reader.reset();
    EXPECT_FALSE(Exists(path)) << "the copy stayed behind";
}

TEST(Win32System, TwoScratchFilesInOneFolderEachHaveTheirOwn) {
    ScratchDir dir("system-test");
    Win32System system;
    auto first = system.writeScratchFile(dir / "", "tool.zip", BytesOf("first"));
    auto second = system.writeScratchFile(dir / "", "tool.zip", BytesOf("second"));
    ASSERT_TRUE(first && second);
    // The second copy takes another free name instead of the first one's, and each keeps its own
    // bytes.
    EXPECT_NE(first->path(), second->path());
    EXPECT_EQ(ReadThrough(*first->reader()), "first");
    EXPECT_EQ(ReadThrough(*second->reader()), "second");
}

TEST(Win32System, ScratchFileFailsWhereNoFileCanBe) {
    ScratchDir dir("system-test");
    Win32System system;
    // An empty folder and a folder that does not exist both fail, and the missing folder is not
    // created on the way.
    EXPECT_FALSE(system.writeScratchFile("", "tool.zip", BytesOf("data")));
    EXPECT_FALSE(system.writeScratchFile(dir / "missing\\", "tool.zip", BytesOf("data")));
    EXPECT_FALSE(Exists(dir / "missing"));
}

TEST(Win32System, FoldersEndInABackslash) {
    Win32System system;
    // Both folders come back ending in a backslash, so a name can be appended directly, as desktop
    // + "Quorvane" does below.
    std::string temp = system.tempDirectory();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '\\');
    std::string desktop = system.desktopDirectory();
    ASSERT_FALSE(desktop.empty());
    EXPECT_EQ(desktop.back(), '\\');
    EXPECT_NE(GetFileAttributesA(desktop.c_str()), INVALID_FILE_ATTRIBUTES);
}

// 錦 is E5 5C in GBK: its second byte is a backslash's byte, yet the folder does not end in one.
TEST(Win32System, DesktopFolderEndingInA5CTrailByteGetsItsBackslash) {
    ScratchDir dir("system-test");
    const std::string folder = dir / "Desk錦";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // The expectations below need the desktop to resolve to this folder while desktopThere lives.
    testing_support::DesktopFolderAt desktopThere(platform::win32::WideFromGbk(folder));
    ComApartment com;
    Win32System system;
    const std::string desktop = system.desktopDirectory();
    // A check that looked only at the last byte would see 5C and add no backslash, yet the
    // expected value has one.
    EXPECT_EQ(desktop, folder + "\\");
    // The shortcut is named without .lnk, and the check below expects createShortcut to add it.
    ASSERT_TRUE(system.createShortcut(desktop + "Quorvane", "C:\\x.exe", "C:\\"));
    EXPECT_NE(GetFileAttributesA((folder + "\\Quorvane.lnk").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the shortcut is not inside the desktop folder";
}

TEST(Win32System, DiskFreeSpaceFillsTheCallersValuesOnlyOnSuccess) {
    Win32System system;
    int64_t caller = 0, total = 0, free = 0;
    // "c:" names the drive without a trailing backslash.
    ASSERT_TRUE(system.diskFreeSpace("c:", caller, total, free));
    EXPECT_GT(total, 0);
    EXPECT_LE(free, total);
    int64_t keptCaller = 7, keptTotal = 8, keptFree = 9;
    // A failing call must leave the caller's values as they were.
    EXPECT_FALSE(system.diskFreeSpace("q:", keptCaller, keptTotal, keptFree)) << "drive Q: should not exist";
    EXPECT_EQ(keptFree, 9);
}

TEST(Win32System, ProcessNamesIncludeThisProgram) {
    Win32System system;
    auto names = system.processNames();
    ASSERT_TRUE(names);
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // Only the file name after the last backslash is compared, without regard to case.
    std::string name = strrchr(self, '\\') + 1;
    bool found = false;
    for (const auto& n : *names) found = found || _stricmp(n.c_str(), name.c_str()) == 0;
    EXPECT_TRUE(found) << name << " is not among " << names->size() << " processes";
}

TEST(Win32System, ShortcutReadsBackWithItsTargetFolderAndShowCommand) {
    ScratchDir dir("system-test");
    ComApartment com;
    Win32System system;
    // A target and a folder with non-ASCII names, read back through the ANSI shell-link interface.
    const std::string target = "D:\\Tovrask软件\\Quorvane\\Quorvane.exe";
    ASSERT_TRUE(system.createShortcut(dir / "Quorvane", target, "D:\\Tovrask软件\\Quorvane"));
    const std::string link = dir / "Quorvane.lnk";
    ASSERT_NE(GetFileAttributesA(link.c_str()), INVALID_FILE_ATTRIBUTES) << "no .lnk file";

    IShellLinkA* shellLink = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                           reinterpret_cast<void**>(&shellLink))));
    IPersistFile* file = nullptr;
    ASSERT_TRUE(SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    wchar_t wide[MAX_PATH];
    // IPersistFile::Load takes a wide path, so the ANSI name is converted with the same ANSI code
    // page the A functions use.
    MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
    ASSERT_TRUE(SUCCEEDED(file->Load(wide, STGM_READ)));
    char path[MAX_PATH] = {}, folder[MAX_PATH] = {};
    shellLink->GetPath(path, MAX_PATH, nullptr, 0);
    shellLink->GetWorkingDirectory(folder, MAX_PATH);
    file->Release();
    shellLink->Release();
    EXPECT_STREQ(path, target.c_str());
    EXPECT_STREQ(folder, "D:\\Tovrask软件\\Quorvane");
    // The show command is read from the file's header: wine's loader does not give it back.
    const std::string bytes = ReadAll(link);
    // The size check keeps bytes[0x3C] inside the file, and only that byte is compared with
    // SW_SHOW.
    ASSERT_GE(bytes.size(), 0x40u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0x3C]), SW_SHOW);
}

TEST(Win32System, ShortcutInAMissingFolderFails) {
    ComApartment com;
    Win32System system;
    // The folder does not exist, so no .lnk can be written.
    EXPECT_FALSE(system.createShortcut("C:\\no\\such\\folder\\Quorvane", "C:\\x.exe", "C:\\"));
}

// Reads the report that report_start writes once it runs; empty when it does not within 30 s.
std::string WaitForReport(const std::string& program) {
    // The report sits beside the program, named after it with .started added.
    const std::string report = program + ".started";
    // 300 tries of 100 ms make the 30 seconds. A report that never appears reads as empty.
    for (int tries = 0; tries < 300 && !Exists(report); ++tries) Sleep(100);
    return ReadAll(report);
}

struct StartWay {
    const char* name;
    // Starts the program at path with folder as its working folder, and tells whether it started.
    std::function<bool(const std::string& path, const std::string& folder)> start;
    // Whether the way may decline: a desktop shell may not be there or not offer this (wine's
    // is reached only while the desktop process that registered it still runs).
    bool mayDecline = false;
};

class ProgramStartTest : public testing::TestWithParam<StartWay> {};

// A program in a folder whose name holds a space starts as itself, never as the shorter path
// that ends at the space, with the quoted path as its command line, in the folder it is given.
TEST_P(ProgramStartTest, StartsTheProgramItselfInItsFolder) {
    ScratchDir dir("system-test");
    // Unquoted, dir\My Apps\Report.exe could be taken as dir\My followed by arguments, with .exe
    // added, which is where the decoy sits.
    const std::string folder = dir / "My Apps", program = folder + "\\Report.exe", decoy = dir / "My.exe";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // Both copies are the same reporting program, so whichever one runs leaves a report beside
    // itself.
    ASSERT_TRUE(CopyFileA(REPORT_START_EXE, program.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(REPORT_START_EXE, decoy.c_str(), FALSE));
    ComApartment com;
    const bool started = GetParam().start(program, folder);
    // Only a way marked mayDecline may skip; the others must start.
    if (!started && GetParam().mayDecline) GTEST_SKIP() << "the desktop shell declined to start programs";
    ASSERT_TRUE(started);
    // The first line is the command line, the quoted full path, and the second is the working
    // folder.
    EXPECT_EQ(WaitForReport(program), "\"" + program + "\"\n" + folder + "\n");
    EXPECT_FALSE(Exists(decoy + ".started")) << "the decoy at the space ran";
}

// Three ways of starting, and only the desktop shell is marked as one that may decline.
INSTANTIATE_TEST_SUITE_P(
    Ways, ProgramStartTest,
    testing::Values(StartWay{"runProgram", [](const std::string& path, const std::string& folder) {
                                 return Win32System().runProgram(path, folder);
                             }},
                    StartWay{"directly",
                             [](const std::string& path, const std::string& folder) {
                                 return platform::win32::StartDirectly(platform::win32::WideFromGbk(path),
                                                                       platform::win32::WideFromGbk(folder));
                             }},
                    StartWay{"desktop_shell",
                             [](const std::string& path, const std::string& folder) {
                                 return platform::win32::StartFromDesktopShell(platform::win32::WideFromGbk(path),
                                                                               platform::win32::WideFromGbk(folder));
                             },
                             true}),
    [](const auto& way) { return std::string(way.param.name); });

TEST(Win32System, RunProgramOfAMissingProgramFails) {
    Win32System system;
    // A program that does not exist is not started, and the call reports the failure.
    EXPECT_FALSE(system.runProgram("C:\\no\\such\\program.exe", "C:\\"));
}

}  // namespace
