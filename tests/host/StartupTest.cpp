/*
 * Tests the start-up path in two layers. The first layer calls plain functions directly:
 * disk-space figures and the drive chosen from them, the brand table's rows, the index bound
 * check, and the fatal error text. The second layer runs the installer through InstallerFixture
 * over the platform doubles and checks the journal for the order of calls the created handler
 * makes, the proposed install folder with and without drive D, and exit cleanup. It also covers a
 * window that cannot be loaded, brand choices the table cannot satisfy, and the exit and
 * background controls.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/BrandTable.h"
#include "app/StartupRules.h"
#include "app/TextRules.h"
#include "tests/host/InstallerFixture.h"

namespace {

constexpr int64_t MB = 1048576;

// An empty disk makes the query fail; used, free and total are the expected whole megabytes, and
// drive is the expected choice.
struct DiskCase {
    const char* what;
    std::optional<fake::System::Disk> disk;
    int64_t used, free, total;
    const char* drive;
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.what; }

class DiskSpaceTest : public testing::TestWithParam<DiskCase> {};

TEST_P(DiskSpaceTest, GivesWholeMegabytesAndTheDrive) {
    fake::Journal journal;
    fake::System system(journal);
    system.disk = GetParam().disk;
    int64_t used = 0, free = 0, total = 0;
    // Worked case "exactly 1000 MB": used is 4000 − 10 = 3990, free is the volume's 1000, and 1000
    // is enough for D; "fractions truncate" gives (1.5 − 0.5) MB → 1 used, 1.33 MB → 1 free.
    bool ok = app::DiskSpaceMegabytes(system, "d:", used, free, total);
    // When the query fails, the outputs stay 0, and ChooseInstallDrive(0) falls back to C.
    EXPECT_EQ(ok, GetParam().disk.has_value());
    // The drive text reaches the platform exactly as passed, lower case included.
    EXPECT_EQ(system.queriedDrive, "d:");
    EXPECT_EQ(used, GetParam().used);
    EXPECT_EQ(free, GetParam().free);
    EXPECT_EQ(total, GetParam().total);
    EXPECT_EQ(app::ChooseInstallDrive(free), GetParam().drive);
}

// The caller's free space differs from the volume's on purpose: the drive choice follows the
// volume's total free space; "used" is total minus the caller's free space.
INSTANTIATE_TEST_SUITE_P(Cases, DiskSpaceTest, testing::Values(
    DiskCase{"999.9 MB free", fake::System::Disk{10 * MB, 4000 * MB, 999 * MB + MB * 9 / 10}, 3990, 999, 4000, "C:\\"},
    DiskCase{"exactly 1000 MB", fake::System::Disk{10 * MB, 4000 * MB, 1000 * MB}, 3990, 1000, 4000, "D:\\"},
    DiskCase{"one byte short of 1000 MB", fake::System::Disk{0, 2000 * MB, 1000 * MB - 1}, 2000, 999, 2000, "C:\\"},
    DiskCase{"failed query", std::nullopt, 0, 0, 0, "C:\\"},
    DiskCase{"fractions truncate", fake::System::Disk{MB / 2, 3 * MB / 2, MB + MB / 3}, 1, 1, 1, "C:\\"}));

// The rows are expected in table order, not sorted (code 9 comes before 7); each folder ends in a
// backslash, and each product list splits on '|' into non-empty names with no separator at either
// end.
TEST(BrandTableTest, RowsCodesAndCountsAsShipped) {
    const std::vector<std::pair<int, size_t>> expected = {
        {0, 24}, {1, 11}, {2, 1}, {3, 1}, {4, 24}, {5, 1}, {9, 1}, {7, 1}, {8, 11}, {10, 1},
        {11, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {19, 1}, {20, 1}, {21, 1}, {22, 1},
        {23, 1}, {24, 16}, {25, 19}, {28, 19}, {29, 19}, {33, 19}, {34, 20}, {35, 20}, {36, 20}, {38, 20}};
    auto rows = app::BrandTable();
    ASSERT_EQ(rows.size(), expected.size());
    std::set<int> codes;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].code);
        EXPECT_EQ(rows[i].code, expected[i].first);
        EXPECT_TRUE(codes.insert(rows[i].code).second) << "duplicate code";
        std::string folder = rows[i].companyFolder, list = rows[i].productList;
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.back(), '\\');
        auto names = app::SplitText(list, '|');
        EXPECT_EQ(names.size(), expected[i].second);
        for (const auto& name : names) EXPECT_FALSE(name.empty());
        EXPECT_NE(list.front(), '|');
        EXPECT_NE(list.back(), '|');
    }
    EXPECT_STREQ(rows[0].companyFolder, "Tovrask软件\\");
    // Product index 6 of the shipped brand maps to element 5 here, so product indexes count from
    // one.
    EXPECT_EQ(app::SplitText(rows[0].productList, '|').at(5), "Quorvane");
}

// A code of 4 marks an index below one, and a code of 1 marks an index above the count.
struct IndexCase {
    int32_t index;
    size_t count;
    int code;  // 0: in range
};

class CheckIndexTest : public testing::TestWithParam<IndexCase> {};

// {0, 0} gives 4 and not 1, so the below-one test runs before the count test; INT32_MIN and
// INT32_MAX show that the extreme values take the same two paths.
TEST_P(CheckIndexTest, BelowOneComesFirstThenTheUpperBound) {
    auto error = app::CheckIndex(GetParam().index, GetParam().count);
    if (GetParam().code == 0) {
        EXPECT_FALSE(error);
        return;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, GetParam().code);
    EXPECT_STREQ(error->message, GetParam().code == 4 ? "数组成员引用下标必须大于等于1" : "数组成员引用下标超出定义范围");
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckIndexTest, testing::Values(
    IndexCase{6, 24, 0}, IndexCase{1, 1, 0}, IndexCase{24, 24, 0},
    IndexCase{6, 1, 1}, IndexCase{25, 24, 1}, IndexCase{1, 0, 1},
    IndexCase{0, 24, 4}, IndexCase{-3, 24, 4}, IndexCase{0, 0, 4},
    IndexCase{INT32_MIN, 5, 4}, IndexCase{INT32_MAX, 5, 1}));

// A code of 0 drops the code line; the lines are joined with CRLF pairs.
TEST(FatalErrorTextTest, CodeLineOnlyWithACode) {
    EXPECT_EQ(app::FatalErrorText(1, "数组成员引用下标超出定义范围"),
              "运行时出错!\r\n\r\n错误代码：1\r\n\r\n错误信息：数组成员引用下标超出定义范围\r\n");
    EXPECT_EQ(app::FatalErrorText(0, "载入启动窗口失败"), "运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n");
}

using StartupTest = InstallerFixture;

// Drive D here has 2000 MB free on the volume, which is at least 1000, so D is proposed; the
// journal shows sizing, then placement, then the caption, with the message loop last.
TEST_F(StartupTest, CreatedHandlerSizesThenPlacesThenProposesOnD) {
    startWithDriveD();
    std::vector<std::string> expected = {"width 250", "height 400", "top 300",
                                         "caption 标签_安装目录 = D:\\Tovrask软件\\Quorvane", "messageLoop"};
    EXPECT_EQ(journal.entries, expected);
    EXPECT_EQ(installer.state().productIndex, 6);
    EXPECT_EQ(installer.state().productName, "Quorvane");
    EXPECT_EQ(installer.state().productNames.size(), 24u);
}

// With no disk set, the query fails and the proposal falls back to C.
TEST_F(StartupTest, ProposesDriveCWithoutDriveD) {
    start();
    EXPECT_EQ(caption("标签_安装目录"), "C:\\Tovrask软件\\Quorvane");
}

// The toolkit receives exitCleanup during start, and calling it empties the installer's name list,
// name and product list.
TEST_F(StartupTest, ExitCleanupReleasesTheState) {
    startWithDriveD();
    ASSERT_TRUE(toolkit.exitCleanup);
    toolkit.exitCleanup();
    EXPECT_TRUE(installer.state().productNames.empty());
    EXPECT_TRUE(installer.state().productName.empty());
    EXPECT_TRUE(installer.state().productList.empty());
}

// The load failure ends start-up through FatalExit, with code 0, so the report has no code line.
TEST_F(StartupTest, WindowThatCannotBeLoadedIsAFatalErrorWithoutCode) {
    toolkit.loads = false;
    try {
        start();
        FAIL() << "start-up went on";
    } catch (const fake::FatalExit& fatal) {
        EXPECT_EQ(fatal.text, "运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n");
    }
}

// Another brand and product proposes its own folder; a choice the table cannot satisfy ends in
// the fatal report of the bounds test (the build refuses such choices before any program exists).
struct BrandCase {
    app::BrandChoice brand;
    // For cases that must succeed, fatal is the empty string, and caption is only compared when no
    // FatalExit occurs.
    const char* caption;  // empty: a fatal report
    const char* fatal;
};

void PrintTo(const BrandCase& c, std::ostream* os) {
    *os << "brand " << c.brand.brandCode << " product " << c.brand.productIndex;
}

// Each case builds its own installer from the chosen brand; its extraction returns an empty report
// and is never expected to run.
class BrandChoiceTest : public InstallerFixture, public testing::WithParamInterface<BrandCase> {};

TEST_P(BrandChoiceTest, ProposesTheChosenProductOrStopsWithTheReport) {
    app::Extraction noExtraction = [](platform::ScratchFile&, const std::string&,
                                      const std::optional<payload::Sha256Digest>&,
                                      app::ProgressHandler) { return app::ExtractionReport{}; };
    app::Installer chosen(system, toolkit, noExtraction, GetParam().brand, payload, payloadDigest, completionPicture);
    system.disk = fake::System::Disk{2000 * MB, 5000 * MB, 2000 * MB};
    try {
        app::RunInstaller(system, toolkit, chosen, ui::InstallerWindow());
        // Reaching this line means start-up finished, so the case must not expect a fatal report.
        EXPECT_STREQ(GetParam().fatal, "");
        EXPECT_EQ(caption("标签_安装目录"), GetParam().caption);
    } catch (const fake::FatalExit& fatal) {
        EXPECT_EQ(fatal.text, GetParam().fatal);
    }
}

constexpr const char* AboveTheRow = "运行时出错!\r\n\r\n错误代码：1\r\n\r\n错误信息：数组成员引用下标超出定义范围\r\n";
constexpr const char* BelowOne = "运行时出错!\r\n\r\n错误代码：4\r\n\r\n错误信息：数组成员引用下标必须大于等于1\r\n";

// Brand 2 has one product, so index 2 is above the row; brand 0 has 24, so 25 is above it; no row
// has code 6, and that too ends in code 1; index 0 gives code 4.
INSTANTIATE_TEST_SUITE_P(Cases, BrandChoiceTest, testing::Values(
    BrandCase{{24, 3}, "D:\\Vortro工作室\\Qunukal", ""},
    BrandCase{{38, 20}, "D:\\Dridri数码\\Tavormar", ""},
    BrandCase{{6, 1}, "", AboveTheRow},
    BrandCase{{2, 2}, "", AboveTheRow},
    BrandCase{{0, 25}, "", AboveTheRow},
    BrandCase{{0, 0}, "", BelowOne}));

TEST_F(StartupTest, ExitControlsEndTheInstallerAndTheBackgroundDoesNothing) {
    startWithDriveD();
    // Both exit controls end the run through fake::Ended instead of returning.
    EXPECT_THROW(installer.handle(ui::Handler::OnCloseCrossReleased, {}), fake::Ended);
    EXPECT_THROW(installer.handle(ui::Handler::OnExitButtonClicked, {}), fake::Ended);
    size_t before = journal.entries.size();
    // Pressing on the background returns no value and adds nothing to the journal.
    EXPECT_EQ(installer.handle(ui::Handler::OnBackgroundPressed, {1, 2, 3, 0}), std::nullopt);
    EXPECT_EQ(journal.entries.size(), before);
}

}  // namespace
