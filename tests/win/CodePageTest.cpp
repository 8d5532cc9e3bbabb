// The platform under any ANSI code page: the logic's GBK texts and names reach the system in
// UTF-16 read through code page 936, and come back from it the same way. These tests run with the
// other Windows tests under the GBK code page, and again under 1252, 932 and 65001. What they
// expect is written as GBK literals (this file is compiled to GBK) and as wide literals, and they
// look at the system only through its wide-character functions.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/Gbk.h"
#include "platform/win32/Handles.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32System.h"
#include "platform/win32/Win32Toolkit.h"
#include "tests/win/ScratchDir.h"
#include "tests/win/ToolkitTestSupport.h"
#include "tests/win/UserFolders.h"

namespace {

using platform::win32::GbkFromUtf8;
using platform::win32::GbkFromWide;
using platform::win32::GbkFromWideMarked;
using platform::win32::ownFile;
using platform::win32::UniqueHandle;
using platform::win32::WideFromGbk;
using testing_support::ScratchDir;

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

platform::Bytes BytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The scratch folder's path is plain ASCII under every code page the tests run in.
std::wstring WideOf(const ScratchDir& dir, const std::wstring& name) {
    return std::wstring(dir.path.begin(), dir.path.end()) + L"\\" + name;
}

bool ExistsWide(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadWide(const std::wstring& path) {
    UniqueHandle file = ownFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
    char buffer[4096];
    DWORD got = 0;
    if (!file || !ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return "<unreadable>";
    return std::string(buffer, got);
}

void WriteWide(const std::wstring& path, const std::string& text) {
    UniqueHandle file = ownFile(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(file && WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

std::set<std::wstring> NamesIn(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.insert(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string ReadThrough(platform::InputFile& file) {
    std::string bytes(static_cast<size_t>(file.size().value_or(0)), '\0');
    const auto got = file.readAt(0, {reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()});
    return got && *got == bytes.size() ? bytes : std::string("(unreadable)");
}

class ComApartment {
public:
    ComApartment() { CoInitialize(nullptr); }
    ~ComApartment() { CoUninitialize(); }
};

// --- the conversions -------------------------------------------------------------------

struct TextCase {
    const char* gbk;
    const wchar_t* wide;
};

// 錦 (E5 5C) ends in a backslash's byte; the katakana is in GBK too.
TEST(CodePageGbk, TextsGoBothWaysThroughCodePage936) {
    const TextCase cases[] = {{"", L""},
                              {"Quorvane", L"Quorvane"},
                              {"D:\\Tovrask软件\\Quorvane", L"D:\\Tovrask软件\\Quorvane"},
                              {"themes\\默认.ini", L"themes\\默认.ini"},
                              {"錦\\a", L"錦\\a"},
                              {"アイ", L"アイ"},
                              {"安装目录：", L"安装目录："}};
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.gbk);
        EXPECT_EQ(WideFromGbk(c.gbk), c.wide);
        EXPECT_EQ(GbkFromWide(c.wide), std::optional<std::string>(c.gbk));
        EXPECT_EQ(GbkFromWideMarked(c.wide), c.gbk);
    }
}

// A character GBK has no form for gives no GBK text, never a look-alike or "?"; for display it
// is marked "?", as the system's ANSI functions show it on a Chinese Windows.
TEST(CodePageGbk, CharactersOutsideGbkGiveNoText) {
    const std::wstring korean = L"C:\\Users\\김철수";
    for (const std::wstring& outside : {korean, std::wstring(L"笑\U0001F600"), std::wstring(L"\u00C0.txt"),
                                       std::wstring(L"a\xD800")})
        EXPECT_EQ(GbkFromWide(outside), std::nullopt) << GbkFromWideMarked(outside);
    EXPECT_EQ(GbkFromWideMarked(korean), "C:\\Users\\???");
    EXPECT_EQ(GbkFromWideMarked(L"\u00C0.txt"), "?.txt");
}

// UTF-8 in, GBK out (the plain literals are GBK, the u8 ones UTF-8), exactly or not at all.
TEST(CodePageGbk, Utf8BecomesGbkOnlyWhenEveryCharacterFits) {
    platform::win32::Win32FileSystem fs;
    EXPECT_EQ(fs.gbkFromUtf8(Utf8(u8"世界/乗车.txt")), std::optional<std::string>("世界/乗车.txt"));
    EXPECT_EQ(fs.gbkFromUtf8(Utf8(u8"plain.txt")), std::optional<std::string>("plain.txt"));
    EXPECT_EQ(fs.gbkFromUtf8(""), std::optional<std::string>(""));
    EXPECT_EQ(fs.gbkFromUtf8(Utf8(u8"笑\U0001F600.txt")), std::nullopt);
    EXPECT_EQ(fs.gbkFromUtf8(Utf8(u8"\u00C0.txt")), std::nullopt);  // best fit would give "A"
    const std::string korean = Utf8(u8"한.txt");
    EXPECT_EQ(fs.gbkFromUtf8(korean), std::nullopt);
    EXPECT_EQ(fs.gbkFromUtf8("\xE4\xB8.txt"), std::nullopt);  // a UTF-8 sequence cut short
    EXPECT_EQ(GbkFromUtf8(Utf8(u8"软件")), std::optional<std::string>("软件"));
}

// GBK's lead bytes, whatever the system's code page has for lead bytes (1252 none, 932 others).
TEST(CodePageGbk, LeadBytesAreGbks) {
    platform::win32::Win32FileSystem fs;
    for (const uint8_t lead : std::initializer_list<uint8_t>{0x81, 0x9F, 0xA0, 0xE0, 0xFE})
        EXPECT_TRUE(fs.isGbkLeadByte(lead)) << int{lead};
    for (const uint8_t single : std::initializer_list<uint8_t>{0x00, 0x5C, 0x61, 0x7F, 0x80, 0xFF})
        EXPECT_FALSE(fs.isGbkLeadByte(single)) << int{single};
}

// --- files and folders -----------------------------------------------------------------

class CodePageFiles : public testing::Test {
protected:
    ScratchDir dir{"code-page-test"};
    platform::win32::Win32FileSystem fs;
};

TEST_F(CodePageFiles, GbkNamesAreMadeUnderTheirTrueNames) {
    ASSERT_TRUE(fs.createDirectory(dir / "Tovrask软件"));
    ASSERT_TRUE(fs.createDirectory(dir / "Tovrask软件\\錦"));
    auto created = fs.createFile(dir / "Tovrask软件\\錦\\默认.ini", platform::attr::Normal);
    ASSERT_TRUE(created.file);
    ASSERT_TRUE(created.file->write(BytesOf("ini")));
    created.file.reset();

    EXPECT_EQ(NamesIn(std::wstring(dir.path.begin(), dir.path.end())), std::set<std::wstring>{L"Tovrask软件"});
    EXPECT_EQ(NamesIn(WideOf(dir, L"Tovrask软件")), std::set<std::wstring>{L"錦"});
    EXPECT_EQ(ReadWide(WideOf(dir, L"Tovrask软件\\錦\\默认.ini")), "ini");
    EXPECT_TRUE(fs.exists(dir / "Tovrask软件\\錦\\默认.ini"));
    EXPECT_FALSE(fs.isLink(dir / "Tovrask软件\\錦\\"));

    ASSERT_TRUE(fs.setAttributes(dir / "Tovrask软件\\錦\\默认.ini", platform::attr::ReadOnly));
    EXPECT_TRUE(GetFileAttributesW(WideOf(dir, L"Tovrask软件\\錦\\默认.ini").c_str()) & FILE_ATTRIBUTE_READONLY);
    auto opened = fs.openForReading(dir / "Tovrask软件\\錦\\默认.ini");
    ASSERT_TRUE(opened.file);
    EXPECT_EQ(ReadThrough(*opened.file), "ini");
}

// The new file takes the old one's name through its handle: the name it gets is the true one.
TEST_F(CodePageFiles, AFileUnderAGbkNameIsReplacedUnderThatName) {
    WriteWide(WideOf(dir, L"软件.txt"), "old");
    auto created = fs.createFile(dir / "软件.txt", platform::attr::Normal);
    ASSERT_TRUE(created.file);
    ASSERT_TRUE(created.file->write(BytesOf("new")));
    created.file.reset();
    EXPECT_EQ(NamesIn(std::wstring(dir.path.begin(), dir.path.end())), std::set<std::wstring>{L"软件.txt"});
    EXPECT_EQ(ReadWide(WideOf(dir, L"软件.txt")), "new");
}

// A current folder GBK cannot hold is none the logic could name.
TEST_F(CodePageFiles, CurrentDirectoryComesBackInGbkOrNotAtAll) {
    wchar_t saved[MAX_PATH] = {};
    ASSERT_TRUE(GetCurrentDirectoryW(MAX_PATH, saved));
    const std::wstring korean = WideOf(dir, L"한국");
    ASSERT_TRUE(CreateDirectoryW(WideOf(dir, L"软件").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(korean.c_str(), nullptr));
    SetCurrentDirectoryW(WideOf(dir, L"软件").c_str());
    const std::string gbk = fs.currentDirectory();
    SetCurrentDirectoryW(korean.c_str());
    const std::string outside = fs.currentDirectory();
    SetCurrentDirectoryW(saved);
    EXPECT_EQ(gbk, dir / "软件");
    EXPECT_EQ(outside, "");
}

// --- the system's services -------------------------------------------------------------

class CodePageSystem : public testing::Test {
protected:
    ScratchDir dir{"code-page-test"};
    platform::win32::Win32System system;
};

TEST_F(CodePageSystem, ScratchCopyAndFreeSpaceTakeGbkFolders) {
    ASSERT_TRUE(CreateDirectoryW(WideOf(dir, L"软件").c_str(), nullptr));
    auto copy = system.writeScratchFile(dir / "软件\\", "tool.zip", BytesOf("PK copy"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->path(), dir / "软件\\tool.zip");
    EXPECT_TRUE(ExistsWide(WideOf(dir, L"软件\\tool.zip")));
    int64_t caller = 0, total = 0, free = 0;
    EXPECT_TRUE(system.diskFreeSpace(dir / "软件\\", caller, total, free));
    EXPECT_GT(total, 0);
}

// Reads the report that report_start writes (UTF-8) once it runs; empty when it does not within 30 s.
std::string WaitForReport(const std::wstring& program) {
    const std::wstring report = program + L".started";
    for (int tries = 0; tries < 300 && !ExistsWide(report); ++tries) Sleep(100);
    return ReadWide(report);
}

// The temporary-files and desktop folders are only passed on: one GBK cannot hold (a user folder
// in Korean) reaches the logic as a folder it can join names to, and the files made through it
// land in the folder itself.
TEST_F(CodePageSystem, TempAndDesktopFoldersOutsideGbkAreKeptWhole) {
    const std::wstring temp = WideOf(dir, L"임시"), desktop = WideOf(dir, L"바탕 화면");
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(desktop.c_str(), nullptr));
    testing_support::TempFolderAt tempThere(temp + L"\\");
    testing_support::DesktopFolderAt desktopThere(desktop);
    ComApartment com;

    const std::string tempFolder = system.tempDirectory(), desktopFolder = system.desktopDirectory();
    ASSERT_FALSE(tempFolder.empty());
    ASSERT_FALSE(desktopFolder.empty());
    EXPECT_EQ(tempFolder.back(), '\\');
    EXPECT_EQ(desktopFolder.back(), '\\');

    auto copy = system.writeScratchFile(tempFolder, "tool.zip", BytesOf("PK copy"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(ExistsWide(temp + L"\\tool.zip"));
    EXPECT_EQ(ReadThrough(*copy->reader()), "PK copy");
    int64_t caller = 0, total = 0, free = 0;
    EXPECT_TRUE(system.diskFreeSpace(tempFolder, caller, total, free));

    ASSERT_TRUE(system.createShortcut(desktopFolder + "Quorvane", "C:\\Quorvane\\Quorvane.exe", "C:\\Quorvane"));
    EXPECT_EQ(NamesIn(desktop), std::set<std::wstring>{L"Quorvane.lnk"});
}

// The shortcut lies under its GBK name and, opened through the shell as a user would, starts the
// product by its true path in its folder.
TEST_F(CodePageSystem, ShortcutStartsTheProductByItsTrueNames) {
    const std::wstring folder = WideOf(dir, L"Tovrask软件\\Quorvane"), program = folder + L"\\Quorvane.exe";
    for (const std::wstring& made : {WideOf(dir, L"Tovrask软件"), folder, WideOf(dir, L"桌面")})
        ASSERT_TRUE(CreateDirectoryW(made.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(WideFromGbk(REPORT_START_EXE).c_str(), program.c_str(), FALSE));
    ComApartment com;
    ASSERT_TRUE(system.createShortcut(dir / "桌面\\软件", dir / "Tovrask软件\\Quorvane\\Quorvane.exe",
                                      dir / "Tovrask软件\\Quorvane"));
    const std::wstring link = WideOf(dir, L"桌面\\软件.lnk");
    ASSERT_TRUE(ExistsWide(link)) << "no shortcut under its true name";
    const HINSTANCE opened = ShellExecuteW(nullptr, L"open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    ASSERT_GT(reinterpret_cast<INT_PTR>(opened), 32) << "the shell could not open the shortcut";
    const std::string folderUtf8 = dir.path + Utf8(u8"\\Tovrask软件\\Quorvane");
    const std::string report = WaitForReport(program);
    EXPECT_NE(report.find(folderUtf8 + "\\Quorvane.exe"), std::string::npos) << report;
    EXPECT_EQ(report.substr(report.find('\n') + 1), folderUtf8 + "\n");
}

TEST_F(CodePageSystem, ProductInAGbkFolderStartsAsItself) {
    const std::wstring folder = WideOf(dir, L"我的 软件"), program = folder + L"\\Quorvane.exe";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(WideFromGbk(REPORT_START_EXE).c_str(), program.c_str(), FALSE));
    ComApartment com;
    ASSERT_TRUE(system.runProgram(dir / "我的 软件\\Quorvane.exe", dir / "我的 软件"));
    const std::string folderUtf8 = dir.path + Utf8(u8"\\我的 软件");
    EXPECT_EQ(WaitForReport(program), "\"" + folderUtf8 + "\\Quorvane.exe\"\n" + folderUtf8 + "\n");
}

// A running program whose name is in GBK is found under that name; one GBK cannot hold is left
// out, as it can be no product of the installer's.
TEST_F(CodePageSystem, ProcessNamesComeInGbk) {
    const std::wstring program = WideOf(dir, L"软件测试.exe");
    ASSERT_TRUE(CopyFileW(WideFromGbk(REPORT_START_EXE).c_str(), program.c_str(), FALSE));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                               &startup, &info));
    UniqueHandle process(info.hProcess), thread(info.hThread);
    const auto names = system.processNames();
    TerminateProcess(process.get(), 0);
    WaitForSingleObject(process.get(), 10000);
    ASSERT_TRUE(names);
    EXPECT_NE(std::find(names->begin(), names->end(), "软件测试.exe"), names->end());
}

// --- the window ------------------------------------------------------------------------

TEST(CodePageWindow, CaptionsReachTheWindowsInUtf16) {
    ASSERT_TRUE(toolkit_test::canCreateWindows()) << "no display: run the Windows tests under Xvfb";
    using namespace platform;
    const std::vector<ControlDesc> controls = {
        {.name = "label", .kind = ControlKind::Label, .parent = nullptr, .left = 10, .top = 10, .width = 100,
         .height = 20, .background = 0x1683C4, .text = "安装目录："},
    };
    const WindowDesc desc{.caption = "安装程序", .width = 200, .height = 100, .background = 0x1683C4,
                          .controls = controls, .bindings = {}};
    toolkit_test::RecordingSink sink;
    platform::win32::Win32Toolkit toolkit;
    ASSERT_TRUE(toolkit.load(desc, sink));
    auto text = [](HWND w) {
        wchar_t buffer[64] = {};
        GetWindowTextW(w, buffer, 64);
        return std::wstring(buffer);
    };
    EXPECT_EQ(text(toolkit.mainWindow()), L"安装程序");
    EXPECT_EQ(text(toolkit.controlWindow("label")), L"安装目录：");
    toolkit.setCaption("label", "D:\\Tovrask软件\\Quorvane");
    EXPECT_EQ(text(toolkit.controlWindow("label")), L"D:\\Tovrask软件\\Quorvane");
    EXPECT_EQ(toolkit.caption("label"), "D:\\Tovrask软件\\Quorvane");
}

}  // namespace
