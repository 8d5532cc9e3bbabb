/*
 * Drives the installer through InstallerFixture and the fake platform: the running-copy check, the
 * install click, the worker's steps from archive copy to completion, the message chosen for each
 * failed extraction, and the checks made before anything is written. The worker routine that
 * startThread stores is run on the test thread, and a thrown Ended is taken as the installer
 * having ended. The tests read the order of calls from the shared journal by prefix, and read the
 * boxes shown, the scratch files left in System::files and what the extraction was given. A
 * scripted extraction report and progress events stand in for the real extraction.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/host/InstallerFixture.h"

namespace {

using platform::MessageResult;

// Compared whole with the first box after a click, so any change to this text, down to its line
// breaks, fails the notice test.
const char* const Notice =
    "由于系列正版软件都作了加壳加密处理\r\n如果部分杀毒软件提示警告，请允许即可！\r\n\r\n"
    "软件干净无毒无木马~~支持正版 谢谢大家\r\n"
    "软件安装好后，建议把安装的软件目录加入杀毒软件信任，再运行软件，以免影响部分功能使用。\r\n"
    "可以阅读软件安装说明";

// An empty optional stands for a failed snapshot; `running` is the answer expected for it.
struct ProcessCase {
    std::optional<std::vector<std::string>> processes;
    bool running;
};

void PrintTo(const ProcessCase& c, std::ostream* os) {
    if (!c.processes) *os << "no snapshot";
    else for (const auto& n : *c.processes) *os << n << " ";
}

class RunningCopyTest : public InstallerFixture, public testing::WithParamInterface<ProcessCase> {};

// Suffixes (.bak), truncations (.ex) and prefixes (x…) all fail, so the match is on the whole
// name; upper and lower case letters both match, and a failed snapshot counts as not running.
TEST_P(RunningCopyTest, MatchesTheWholeNameWithoutRegardToLatinCase) {
    system.processes = GetParam().processes;
    EXPECT_EQ(installer.IsProcessRunning("Quorvane.exe"), GetParam().running);
}

using List = std::vector<std::string>;
INSTANTIATE_TEST_SUITE_P(Cases, RunningCopyTest, testing::Values(
    ProcessCase{List{"explorer.exe", "Quorvane.exe"}, true},
    ProcessCase{List{"QUORVANE.EXE"}, true},
    ProcessCase{List{"quorvane.exe"}, true},
    ProcessCase{List{"Quorvane.exe.bak"}, false},
    ProcessCase{List{"Quorvane.ex"}, false},
    ProcessCase{List{"xQuorvane.exe"}, false},
    ProcessCase{List{}, false},
    ProcessCase{std::nullopt, false}));

using InstallCommandTest = InstallerFixture;

// A running copy shows exactly one box, with flags 0, and stops there: no thread, no notice, no
// scratch file.
TEST_F(InstallCommandTest, RunningCopyIsRefusedWithItsMessageAndNothingElse) {
    startWithDriveD();
    system.processes = List{"QUORVANE.EXE"};
    installer.OnInstallClicked();
    ASSERT_EQ(system.boxes.size(), 1u);
    EXPECT_EQ(system.boxes[0].text, "请先关闭原来的软件再开始安装，否则无法安装！");
    EXPECT_EQ(system.boxes[0].flags, 0u);
    EXPECT_EQ(system.boxes[0].title, "Quorvane<没有关闭>");
    EXPECT_TRUE(system.threads.empty());
    EXPECT_TRUE(system.files.empty());
}

TEST_F(InstallCommandTest, NoticeWithDefaultTitleComesBeforeTheWorker) {
    startWithDriveD();
    installer.OnInstallClicked();
    ASSERT_EQ(system.boxes.size(), 1u);
    EXPECT_EQ(system.boxes[0].text, Notice);
    EXPECT_EQ(system.boxes[0].flags, 0u);
    EXPECT_EQ(system.boxes[0].title, "") << "the platform gives an untitled box its default title";
    // Checks that the notice is shown before the worker is started, not only that both happen.
    EXPECT_LT(journalIndex("messageBox "), journalIndex("startThread"));
    EXPECT_EQ(system.threads.size(), 1u);
}

// The first worker is stored but never run, so the installation is still under way at the second
// click, which shows nothing and starts nothing.
TEST_F(InstallCommandTest, ClickDuringAnInstallationStartsNoSecondWorker) {
    startWithDriveD();
    installer.OnInstallClicked();
    installer.OnInstallClicked();
    EXPECT_EQ(system.threads.size(), 1u);
    EXPECT_EQ(system.boxes.size(), 1u);
}

// A failed thread start must clear the installing state, or every later click would be ignored.
TEST_F(InstallCommandTest, AThreadThatCannotStartLetsTheUserClickAgain) {
    startWithDriveD();
    system.threadsStart = false;
    installer.OnInstallClicked();
    EXPECT_FALSE(installer.installing());
    system.threadsStart = true;
    installer.OnInstallClicked();
    EXPECT_EQ(system.threads.size(), 1u);
}

using WorkerTest = InstallerFixture;

TEST_F(WorkerTest, LogLinesProgressBarAndExtractionInOrder) {
    startWithDriveD();
    script.events = {0, 50};
    system.boxAnswer = MessageResult::Ok;
    installAndRunWorker();
    size_t com = journalIndex("comInitialize");
    size_t log1 = journalIndex("caption 标签_日志 = 1.释放压缩包..");
    size_t write = journalIndex("writeScratchFile C:\\Temp\\tool.zip");
    size_t bar = journalIndex("visible 进度条1 = yes");
    size_t log2 = journalIndex("caption 标签_日志 = 2.开始解压..");
    EXPECT_LT(com, log1);
    EXPECT_LT(log1, write);
    EXPECT_LT(write, bar);
    EXPECT_LT(bar, log2);
    EXPECT_EQ(extractedArchive, "C:\\Temp\\tool.zip");
    EXPECT_EQ(extractedTarget, "D:\\Tovrask软件\\Quorvane");
    EXPECT_EQ(system.files.count("C:\\Temp\\tool.zip"), 0u) << "the archive copy stayed behind";
}

TEST_F(WorkerTest, ArchiveCopyFallsBackToTheInstallDrivesRoot) {
    startWithDriveD();
    system.unwritable = {"C:\\Temp\\"};
    installAndRunWorker();
    EXPECT_EQ(extractedArchive, "D:\\tool.zip");
    EXPECT_TRUE(ended);
}

// An empty temp path is refused by writeScratchFile too, so it takes the same fallback.
TEST_F(WorkerTest, NoTempDirectoryAlsoFallsBack) {
    startWithDriveD();
    system.temp = "";
    installAndRunWorker();
    EXPECT_EQ(extractedArchive, "D:\\tool.zip");
}

// With both places refused, the second box is the write failure, no extraction runs, the bar is
// never shown, and the log stays at step 1.
TEST_F(WorkerTest, BothWritesFailingEndsAfterTheMessageWithoutExtracting) {
    startWithDriveD();
    system.unwritable = {"C:\\Temp\\", "D:\\"};
    installAndRunWorker();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(extractedArchive.empty());
    ASSERT_EQ(system.boxes.size(), 2u);
    EXPECT_EQ(system.boxes[1].text, "写入失败！Windows7请以管理员身份运行，建议关闭杀毒，再重试\r\n《确定》后将关闭本安装程序");
    EXPECT_EQ(system.boxes[1].title, "");
    EXPECT_FALSE(toolkit.window().visible("进度条1"));
    EXPECT_EQ(caption("标签_日志"), "1.释放压缩包..");
}

TEST_F(WorkerTest, WritesThePayloadWhole) {
    startWithDriveD();
    installAndRunWorker();
    // The copy is deleted at completion; the extraction saw it whole, from the one write that succeeded.
    EXPECT_EQ(extractedBytes, std::vector<uint8_t>(payload.begin(), payload.end()));
    EXPECT_TRUE(journalHas("writeScratchFile C:\\Temp\\tool.zip"));
    EXPECT_FALSE(journalHas("writeScratchFile D:\\tool.zip"));
}

// COM is released only when the worker had it: a failed initialisation is not undone.
class WorkerComTest : public InstallerFixture, public testing::WithParamInterface<bool> {};

// script.report {0} makes the extraction fail, so the worker returns normally rather than through
// Ended, and comUninitialize follows only a comInitialize that succeeded.
TEST_P(WorkerComTest, ReleasesComOnlyWhenItWasHad) {
    system.comWorks = GetParam();
    script.report = {0};  // a failed extraction: the worker returns and its scope ends
    startWithDriveD();
    installAndRunWorker();
    EXPECT_TRUE(journalHas("comInitialize"));
    EXPECT_EQ(journalHas("comUninitialize"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(ComHadOrRefused, WorkerComTest, testing::Bool());

// The copy never takes the place of a file that was there: the user's own tool.zip files stay,
// and the copy goes under the next free name.
TEST_F(WorkerTest, ArchiveCopyLeavesFilesOfTheSameNameAlone) {
    startWithDriveD();
    const std::vector<uint8_t> mine{'m', 'i', 'n', 'e'};
    system.files["C:\\Temp\\tool.zip"] = mine;
    system.files["C:\\Temp\\tool-2.zip"] = mine;
    system.files["D:\\tool.zip"] = mine;
    installAndRunWorker();
    EXPECT_TRUE(ended);
    EXPECT_EQ(extractedArchive, "C:\\Temp\\tool-3.zip");
    EXPECT_EQ(extractedBytes, std::vector<uint8_t>(payload.begin(), payload.end()));
    using Files = std::map<std::string, std::vector<uint8_t>>;
    EXPECT_EQ(system.files, (Files{{"C:\\Temp\\tool.zip", mine}, {"C:\\Temp\\tool-2.zip", mine}, {"D:\\tool.zip", mine}}));
    for (const auto& e : journal.entries) EXPECT_NE(e.rfind("delete", 0), 0u) << e;
}

// `positions` holds the raw value followed by value times maximum divided by 100, truncated: 37 of
// 200 gives 74, 50 of 3 gives 150/100 = 1, 7 of 33 gives 231/100 = 2.
struct ProgressCase {
    int maximum;
    int value;
    std::vector<int> positions;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.value << " of " << c.maximum; }

class ProgressTest : public InstallerFixture, public testing::WithParamInterface<ProgressCase> {};

// Values of -5 and 101 are passed through unclamped, and neither one sets the completion picture.
TEST_P(ProgressTest, SetsTheValueThenTheScaledValue) {
    startWithDriveD();
    toolkit.window().maximum = GetParam().maximum;
    installer.OnExtractProgress(GetParam().value);
    EXPECT_EQ(toolkit.window().positions, GetParam().positions);
    EXPECT_FALSE(journalHas("normalPicture 图形按钮1")) << "only 100 completes";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressTest, testing::Values(
    ProgressCase{100, 37, {37, 37}}, ProgressCase{200, 37, {37, 74}}, ProgressCase{100, 99, {99, 99}},
    ProgressCase{3, 50, {50, 1}}, ProgressCase{100, -5, {-5, -5}}, ProgressCase{100, 101, {101, 101}},
    ProgressCase{33, 7, {7, 2}}));

using CompletionTest = InstallerFixture;

// The last nine journal lines fix the completion order, from picture to ending; flags 68 is the
// Yes/No question box, and `raised` is every progress value handed to the component, from 0 to
// 100.
TEST_F(CompletionTest, CompletesInOrderAndStartsTheProductOnYes) {
    startWithDriveD();
    system.boxAnswer = MessageResult::Yes;
    installAndRunWorker();
    ASSERT_TRUE(ended);
    std::vector<std::string> tail(journal.entries.end() - 9, journal.entries.end());
    std::vector<std::string> expected = {
        "normalPicture 图形按钮1",
        "hotPicture 图形按钮1",
        "createShortcut C:\\Users\\me\\Desktop\\Quorvane -> D:\\Tovrask软件\\Quorvane\\Quorvane.exe in "
        "D:\\Tovrask软件\\Quorvane",
        "caption 标签_日志 = 3.创建快捷方式..成功",
        "messageBox 温馨提示：",
        "runProgram D:\\Tovrask软件\\Quorvane\\Quorvane.exe in D:\\Tovrask软件\\Quorvane",
        "visible 进度条1 = no",
        "endInstaller",
        "comUninitialize",  // the double's end unwinds the worker; the real one never returns
    };
    EXPECT_EQ(tail, expected);
    const auto& question = system.boxes.back();
    EXPECT_EQ(question.text, "安装完成！\r\n点<是>将启动软件\r\n点<否>不启动,可以在桌面启动软件");
    EXPECT_EQ(question.flags, 68u);
    EXPECT_EQ(toolkit.window().normalPictures["图形按钮1"], completionPicture.data());
    EXPECT_EQ(toolkit.window().hotPictures["图形按钮1"], completionPicture.data());
    EXPECT_EQ(toolkit.window().raised, (std::vector<int>{0, 11, 22, 33, 44, 55, 66, 77, 88, 100}));
}

// A system close ends the loop and runs the exit cleanup on the main thread while the worker
// goes on until the process ends: the worker still names the shortcut after the product.
TEST_F(CompletionTest, ExitCleanupDuringTheWorkerLeavesWhatTheWorkerReads) {
    startWithDriveD();
    system.boxAnswer = MessageResult::No;
    installer.OnInstallClicked();
    ASSERT_EQ(system.threads.size(), 1u);
    toolkit.exitCleanup();
    EXPECT_EQ(installer.state().productName, "");
    try {
        system.threads.back()();
    } catch (const fake::Ended&) {
        ended = true;
    }
    ASSERT_TRUE(ended);
    EXPECT_NE(std::find(journal.entries.begin(), journal.entries.end(),
                        "createShortcut C:\\Users\\me\\Desktop\\Quorvane -> D:\\Tovrask软件\\Quorvane\\Quorvane.exe in "
                        "D:\\Tovrask软件\\Quorvane"),
              journal.entries.end());
}

// With No, nothing is started; a failed shortcut changes only the log line, and the completion box
// still appears.
TEST_F(CompletionTest, NoStartsNothingAndAFailedShortcutIsLogged) {
    startWithDriveD();
    system.boxAnswer = MessageResult::No;
    system.shortcutWorks = false;
    installAndRunWorker();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(journalHas("caption 标签_日志 = 3.创建快捷方式..失败"));
    EXPECT_TRUE(journalHas("messageBox 温馨提示："));
    for (const auto& e : journal.entries) EXPECT_NE(e.rfind("runProgram", 0), 0u) << e;
}

// With no desktop folder, no shortcut is tried at all, and the failure is logged just as a failed
// creation is.
TEST_F(CompletionTest, NoDesktopDirectoryIsAFailedShortcut) {
    startWithDriveD();
    system.desktop = "";
    installAndRunWorker();
    EXPECT_TRUE(journalHas("caption 标签_日志 = 3.创建快捷方式..失败"));
    EXPECT_EQ(std::count_if(journal.entries.begin(), journal.entries.end(),
                            [](const std::string& e) { return e.rfind("createShortcut", 0) == 0; }),
              0);
}

// `events` are the scripted progress values and `report` is the extraction report; `message` is
// the second box expected.
struct FailedCase {
    const char* what;
    std::vector<int32_t> events;
    app::ExtractionReport report;
    const char* message;
};

void PrintTo(const FailedCase& c, std::ostream* os) { *os << c.what; }

class FailedExtractionTest : public InstallerFixture, public testing::WithParamInterface<FailedCase> {};

// Every failure shows its message, sets the failure log line, removes the copy, hides the bar,
// releases COM and clears installing, so a later click starts a second thread.
TEST_P(FailedExtractionTest, IsReportedAndNeverCompleted) {
    startWithDriveD();
    script.events = GetParam().events;
    script.report = GetParam().report;
    installAndRunWorker();
    EXPECT_FALSE(ended);
    EXPECT_FALSE(journalHas("normalPicture 图形按钮1"));
    EXPECT_FALSE(journalHas("messageBox 温馨提示："));
    for (const auto& e : journal.entries) EXPECT_NE(e.rfind("createShortcut", 0), 0u) << e;
    ASSERT_EQ(system.boxes.size(), 2u);
    EXPECT_EQ(system.boxes[1].text, GetParam().message);
    EXPECT_EQ(caption("标签_日志"), "安装失败，请重试");
    EXPECT_TRUE(system.files.empty()) << "an archive copy stayed behind";
    EXPECT_FALSE(toolkit.window().visible("进度条1"));
    EXPECT_TRUE(journalHas("comUninitialize"));
    // The window stays usable: a new click starts a new attempt.
    EXPECT_FALSE(installer.installing());
    installer.OnInstallClicked();
    EXPECT_EQ(system.threads.size(), 2u);
}

const char* const InUse = "安装失败！部分文件未能写入，安装目录中的文件可能不完整。\r\n"
                         "请关闭正在使用这些文件的程序后，再点击安装重试。";
const char* const DiskFull = "安装失败！磁盘空间已满，部分文件未能写入。\r\n"
                             "请清理磁盘或选择其他安装位置后，再点击安装重试。";
const char* const AccessDenied = "安装失败！没有写入安装目录的权限。\r\n"
                                 "请以管理员身份运行，或选择其他安装位置后，再点击安装重试。";
const char* const PathTooLong = "安装失败！安装位置的路径太长，部分文件未能写入。\r\n"
                                "请选择较短的安装位置后，再点击安装重试。";
const char* const Damaged = "安装失败！安装包已损坏，文件未能完整解压。\r\n"
                            "请重新下载安装程序后再安装。";
const char* const LinkOnTheWay = "安装失败！安装位置中有指向其他位置的链接，文件会被写到别处。\r\n"
                                 "请选择其他安装位置后，再点击安装重试。";

// The message goes by cause: sharing violations and causes with no system code get the in-use
// text; both disk-full codes get the disk text; access denied and write protection get the
// permissions text; damage gets its own text unless a system code is also set, as "disk full beats
// damage" shows.
INSTANTIATE_TEST_SUITE_P(Cases, FailedExtractionTest, testing::Values(
    FailedCase{"an entry failed", {0, 11, 100}, {0}, InUse},
    FailedCase{"file in use", {0, 11, 100}, {0, false, false, platform::error::SharingViolation}, InUse},
    FailedCase{"disk full", {0, 11, 100}, {0, false, false, platform::error::DiskFull}, DiskFull},
    FailedCase{"handle disk full", {0, 100}, {0, false, false, platform::error::HandleDiskFull}, DiskFull},
    FailedCase{"access denied", {0}, {0, false, false, platform::error::AccessDenied}, AccessDenied},
    FailedCase{"write protected", {0}, {0, false, false, platform::error::WriteProtected}, AccessDenied},
    FailedCase{"path too long", {0, 11}, {0, false, false, platform::error::PathTooLong}, PathTooLong},
    FailedCase{"link on the way before any entry", {0}, {0, false, false, platform::error::StoppedOnLink}, LinkOnTheWay},
    FailedCase{"link on the way of an entry", {0, 11, 100}, {0, false, false, platform::error::StoppedOnLink},
               LinkOnTheWay},
    FailedCase{"damaged data", {0, 11, 100}, {0, false, true}, Damaged},
    FailedCase{"entries left out", {0, 11, 100}, {1, false, true}, Damaged},
    FailedCase{"disk full beats damage", {0, 100}, {0, false, true, platform::error::DiskFull}, DiskFull},
    FailedCase{"no readable entry", {0}, {1, false}, InUse},
    FailedCase{"archive missing", {0}, {-1, false}, InUse},
    FailedCase{"target cannot be created", {0}, {0, false}, InUse}),
    [](const auto& paramInfo) {
        // Spaces become underscores because test names must be identifiers; the descriptions here
        // hold no other characters that need changing.
        std::string name = paramInfo.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A gone component answers no progress event, so the worker never reaches completion and the
// installer does not end.
TEST_F(FailedExtractionTest, ComponentWindowGoneMeansNoCompletion) {
    startWithDriveD();
    toolkit.window().componentAlive = false;
    installAndRunWorker();
    EXPECT_FALSE(ended);
    EXPECT_FALSE(journalHas("normalPicture 图形按钮1"));
}

}  // namespace

namespace {

// Holds checks made before the archive copy is written; the helper expects the notice box first,
// then exactly one refusal box.
class BeforeWritingTest : public InstallerFixture {
protected:
    // The box after the notice says `text`; no archive copy was written, nothing extracted.
    void expectRefusedWith(const std::string& text) {
        ASSERT_EQ(system.boxes.size(), 2u);
        EXPECT_EQ(system.boxes[1].text, text);
        for (const auto& e : journal.entries) EXPECT_NE(e.rfind("writeScratchFile", 0), 0u) << e;
        EXPECT_TRUE(extractedArchive.empty());
    }
};

// The extraction is handed the payload's own digest, against which it checks the copy.
TEST_F(BeforeWritingTest, TheCopyIsExtractedAgainstThePayloadsDigest) {
    startWithDriveD();
    installAndRunWorker();
    EXPECT_EQ(extractedDigest, payloadDigest);
}

TEST_F(BeforeWritingTest, DamagedProgramFileEndsAfterItsMessageWithNothingWritten) {
    // Flipping one bit in the middle of the payload makes its digest check fail, so the installer
    // ends after its message without writing a copy.
    payload[payload.size() / 2] ^= 1;  // the program file's archive, damaged after the build
    startWithDriveD();
    installAndRunWorker();
    EXPECT_TRUE(ended);
    expectRefusedWith("安装程序已损坏，无法安装！请重新下载安装程序。\r\n《确定》后将关闭本安装程序");
}

TEST_F(BeforeWritingTest, ShortOfSpaceSaysHowMuchAndLeavesTheWindowForAnotherFolder) {
    startWithDriveD();
    // With 1000 bytes free, the message shows 0 MB available; the refusal is not fatal, so the
    // window stays and the next click starts a second thread.
    system.disk = fake::System::Disk{1000, 5000 * MB, 1000};  // 1000 bytes free everywhere
    installAndRunWorker();
    EXPECT_FALSE(ended);
    expectRefusedWith("磁盘空间不足！安装需要 1 MB，D: 盘只有 0 MB 可用。\r\n请选择其他安装位置后，再点击安装。");
    EXPECT_FALSE(toolkit.window().visible("进度条1"));
    EXPECT_TRUE(journalHas("comUninitialize"));
    EXPECT_FALSE(installer.installing());
    installer.OnInstallClicked();
    EXPECT_EQ(system.threads.size(), 2u);
}

}  // namespace
