/*
 * Tests how the folder browser's result becomes the install folder. FolderFromBrowse is checked
 * against a table of browse results. The installer fixture then checks several cases through the
 * caption and message boxes: the caption becomes the chosen folder joined with the product name,
 * cancelling leaves the proposal, a folder outside GBK is refused with a message box, and no
 * browser opens while an installation runs. The fixture's system answers browse calls from
 * browseAnswers in order, and it records message boxes and a journal of calls.
 */
#include <gtest/gtest.h>

#include "app/ChooseFolder.h"
#include "tests/host/InstallerFixture.h"

namespace {

using platform::FolderBrowseResult;

// browsed is fed to FolderFromBrowse and expected is its return, which is empty when the result
// gives no folder.
struct BrowseCase {
    const char* what;
    FolderBrowseResult browsed;
    const char* expected;
};

void PrintTo(const BrowseCase& c, std::ostream* os) { *os << c.what; }

class FolderFromBrowseTest : public testing::TestWithParam<BrowseCase> {};

TEST_P(FolderFromBrowseTest, AppliesTheResultRules) {
    EXPECT_EQ(app::FolderFromBrowse(GetParam().browsed), GetParam().expected);
}

// A name of 260 spaces, which the cancel cases give and which must come to nothing.
const std::string Spaces(260, ' ');

INSTANTIATE_TEST_SUITE_P(Cases, FolderFromBrowseTest, testing::Values(
    BrowseCase{"cancel", {false, Spaces, std::nullopt}, ""},
    BrowseCase{"question_mark_with_item", {true, "Some?Name", std::string("C:\\Apps")}, ""},
    BrowseCase{"question_mark_without_item", {false, "a?b", std::nullopt}, ""},
    BrowseCase{"drive_root", {true, "Local Disk (E:)", std::string("E:\\")}, "E:"},
    BrowseCase{"program_files", {true, "Program Files", std::string("C:\\Program Files")}, "C:\\Program Files"},
    BrowseCase{"no_file_system_path", {true, "Network", std::nullopt}, ""},
    BrowseCase{"name_only_trimmed", {false, " \xA1\xA1server\\share \xA1\xA1  ", std::nullopt}, "\\\\server\\share"},
    BrowseCase{"gbk_name_kept", {true, "软件", std::string("D:\\软件")}, "D:\\软件"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.what); });

using ChooserTest = InstallerFixture;

// Two presses use the two browse answers in order. The first, E:\Apps, gives E:\Apps\Quorvane. The
// second, the drive root, becomes E: first, so joining the product name gives E:\Quorvane with a
// single separator.
TEST_F(ChooserTest, ChosenFolderPlusProductNameReplacesTheWholeCaption) {
    startWithDriveD();
    system.browseAnswers = {{true, "Apps", std::string("E:\\Apps")}, {true, "E:", std::string("E:\\")}};
    installer.handle(ui::Handler::ChooseInstallLocation, {3, 4, 0, 0});
    EXPECT_TRUE(journalHas("browseForFolder 请选择安装位置"));
    EXPECT_EQ(caption("标签_安装目录"), "E:\\Apps\\Quorvane");
    installer.OnInstallDirPressed();
    EXPECT_EQ(caption("标签_安装目录"), "E:\\Quorvane");
}

TEST_F(ChooserTest, CancelLeavesTheCaption) {
    startWithDriveD();
    // Cancelling gives no folder, so the caption keeps the proposal from startWithDriveD and no
    // message box opens.
    system.browseAnswers = {{false, Spaces, std::nullopt}};
    installer.OnInstallDirPressed();
    EXPECT_EQ(caption("标签_安装目录"), "D:\\Tovrask软件\\Quorvane");
    EXPECT_TRUE(system.boxes.empty());
}

// A folder the browser could only give with characters GBK cannot hold (a Korean name, say)
// would be installed into under another name: it is refused with a message, whatever the rest of
// the result says, and the proposal stays.
TEST_F(ChooserTest, FolderOutsideGbkIsRefusedWithAMessage) {
    startWithDriveD();
    const platform::FolderBrowseResult outside[] = {
        {true, "?", std::nullopt, true},                  // the path has no GBK form
        {true, "??", std::string("C:\\Users"), true},   // only the display name has none
        {false, "server\\?", std::nullopt, true},       // a typed name without an item
    };
    for (const platform::FolderBrowseResult& result : outside) {
        // boxes is cleared on each pass so the size check counts only this press's box. ASSERT_EQ
        // ends the test at the first pass that does not show exactly one.
        system.boxes.clear();
        system.browseAnswers = {result};
        installer.OnInstallDirPressed();
        ASSERT_EQ(system.boxes.size(), 1u) << result.displayName;
        EXPECT_EQ(system.boxes[0].text,
                  "无法安装到此文件夹！文件夹的路径中有安装程序无法使用的字符。\r\n请选择其他安装位置。");
        EXPECT_EQ(system.boxes[0].title, "");
        EXPECT_EQ(caption("标签_安装目录"), "D:\\Tovrask软件\\Quorvane");
    }
}

TEST_F(ChooserTest, BrowserStaysClosedWhileAnInstallationRuns) {
    startWithDriveD();
    // The worker is left unfinished, so the installer is still busy when the button is pressed.
    // The browse answer queued after it is never used, and the caption keeps the proposal.
    installer.OnInstallClicked();  // worker started, not yet finished
    system.browseAnswers = {{true, "Apps", std::string("E:\\Apps")}};
    installer.OnInstallDirPressed();
    EXPECT_FALSE(journalHas("browseForFolder 请选择安装位置"));
    EXPECT_EQ(caption("标签_安装目录"), "D:\\Tovrask软件\\Quorvane");
}

}  // namespace
