// The space an installation needs on each drive it writes to, against the space free there.
#include <gtest/gtest.h>

#include <map>

#include "app/SpaceCheck.h"
#include "tests/host/FakePlatform.h"

namespace {

constexpr int64_t MB = 1048576;

// Answers free space by drive letter; a drive not listed cannot be asked.
class DrivesSystem : public fake::System {
public:
    explicit DrivesSystem(fake::Journal& journal) : fake::System(journal) {}
    // Only the directory's first character picks the entry, and the rest of the path is ignored; a
    // letter missing from the map makes the query fail, which is how the cases model an
    // unanswerable drive.
    bool diskFreeSpace(const std::string& directory, int64_t& freeToCaller, int64_t& total, int64_t& totalFree) override {
        auto it = free.find(directory.substr(0, 1));
        if (it == free.end()) return false;
        freeToCaller = it->second;
        total = totalFree = 100000 * MB;  // not what the check goes by
        return true;
    }
    std::map<std::string, int64_t> free;
};

// An empty temp means there is no temp directory, and an empty shortage means the check must find
// none.
struct SpaceCase {
    const char* what;
    std::string temp;
    std::map<std::string, int64_t> free;
    std::optional<app::SpaceShortage> shortage;
};

// Lets gtest show a failing case by its description rather than by its raw bytes.
void PrintTo(const SpaceCase& c, std::ostream* os) { *os << c.what; }

class SpaceCheckTest : public testing::TestWithParam<SpaceCase> {};

// The copy takes 3 MB, the files 10 MB, the install directory is on D:.
TEST_P(SpaceCheckTest, FindsTheDriveThatIsShort) {
    fake::Journal journal;
    DrivesSystem system(journal);
    system.free = GetParam().free;
    // Worked case "temp full": C has 1 MB, less than the 3 MB copy, so the copy counts against D
    // with the files; 13 MB are needed, and 12 MB plus 5 bytes rounds down to 12, giving the
    // shortage D: 13 against 12.
    const auto shortage = app::FindSpaceShortage(system, "d:\\Tovrask软件\\Quorvane", GetParam().temp, 3 * MB, 10 * MB);
    // Presence is compared first and asserted, so the lines below never dereference an empty
    // optional.
    ASSERT_EQ(shortage.has_value(), GetParam().shortage.has_value());
    if (!shortage) return;
    EXPECT_EQ(shortage->drive, GetParam().shortage->drive);
    EXPECT_EQ(shortage->requiredMegabytes, GetParam().shortage->requiredMegabytes);
    EXPECT_EQ(shortage->freeMegabytes, GetParam().shortage->freeMegabytes);
}

using Free = std::map<std::string, int64_t>;
// The two unanswerable-drive cases show that a failed query yields no shortage, even where C has 0
// bytes or D alone could not also hold the copy.
INSTANTIATE_TEST_SUITE_P(Cases, SpaceCheckTest, testing::Values(
    SpaceCase{"room on both drives", "C:\\Temp\\", Free{{"C", 3 * MB}, {"D", 10 * MB}}, std::nullopt},
    SpaceCase{"install drive short of the files", "C:\\Temp\\", Free{{"C", 50 * MB}, {"D", 10 * MB - 1}},
              app::SpaceShortage{"D:", 10, 9}},
    SpaceCase{"temp full: the copy goes to the install drive too", "C:\\Temp\\",
              Free{{"C", 1 * MB}, {"D", 12 * MB + 5}}, app::SpaceShortage{"D:", 13, 12}},
    SpaceCase{"temp full, install drive holds both", "C:\\Temp\\", Free{{"C", 0}, {"D", 13 * MB}}, std::nullopt},
    SpaceCase{"temp on the install drive", "D:\\Temp\\", Free{{"D", 12 * MB}}, app::SpaceShortage{"D:", 13, 12}},
    SpaceCase{"no temp directory", "", Free{{"D", 12 * MB}}, app::SpaceShortage{"D:", 13, 12}},
    SpaceCase{"temp cannot be asked", "C:\\Temp\\", Free{{"D", 10 * MB}}, std::nullopt},
    SpaceCase{"install drive cannot be asked", "C:\\Temp\\", Free{{"C", 0}}, std::nullopt},
    SpaceCase{"sizes rounded: needed up, free down", "D:\\Temp\\", Free{{"D", 13 * MB - 1}},
              app::SpaceShortage{"D:", 13, 12}}),
    [](const auto& paramInfo) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'; "temp full: the copy…" becomes "temp_full__the_copy…", and the descriptions
        // must stay unique after that replacement.
        std::string name = paramInfo.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
