/*
 * Checks the static description of the installer window and the pictures built into it. Control
 * names must be unique, each parent must come later in the list and be a picture box, and every
 * name the logic addresses must exist. Each event binding must suit its control's kind. inspect
 * reads only a JPEG frame header or an icon directory, so button pictures and table pictures can
 * be matched against their declared format and size without decoding any pixels.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "ui/ControlNames.h"
#include "ui/InstallerWindow.h"
#include "ui/PictureTable.h"

namespace {

using platform::Bytes;
using platform::ControlKind;
using platform::Event;

// format is one of the four listed values, and fields that inspect does not find stay 0.
struct ImageInfo {
    std::string format;  // "jpeg-baseline", "jpeg-other", "icon", "unknown"
    int width = 0, height = 0, components = 0, precision = 0, images = 0;
};

// JPEG segment fields are big-endian, and the icon header fields read by le16 are little-endian.
int be16(Bytes b, size_t at) { return b[at] << 8 | b[at + 1]; }
int le16(Bytes b, size_t at) { return b[at] | b[at + 1] << 8; }

// The JPEG walk starts after the 2-byte start marker, and each segment is FF, marker, then a
// big-endian length that counts itself but not the marker; a byte other than FF ends the walk as
// "unknown".
ImageInfo inspect(Bytes b) {
    ImageInfo info;
    if (b.size() > 4 && b[0] == 0xFF && b[1] == 0xD8) {
        // Requiring at + 9 < size means the frame fields up to the component count at at + 9 are
        // in range before they are read.
        for (size_t at = 2; at + 9 < b.size();) {
            if (b[at] != 0xFF) break;
            int marker = b[at + 1];
            // The first frame header ends the walk: 0xC0 to 0xCF except C4, C8 and CC; precision
            // follows the length, then height, width and the component count.
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                info.format = marker == 0xC0 ? "jpeg-baseline" : "jpeg-other";
                info.precision = b[at + 4];
                info.height = be16(b, at + 5);
                info.width = be16(b, at + 7);
                info.components = b[at + 9];
                return info;
            }
            at += 2 + be16(b, at + 2);
        }
    } else if (b.size() > 22 && le16(b, 0) == 0 && le16(b, 2) == 1) {
        info.format = "icon";
        info.images = le16(b, 4);
        // A stored size byte of 0 stands for 256 pixels.
        info.width = b[6] ? b[6] : 256;
        info.height = b[7] ? b[7] : 256;
        info.precision = le16(b, 12);  // bits per pixel of the first image
        return info;
    }
    info.format = "unknown";
    return info;
}

// The names are mapped to their indexes first, so that each parent can then be looked up and must
// sit at a higher index than its child.
TEST(WindowDescription, NamesAreUniqueAndParentsComeLaterInTheList) {
    const auto& window = ui::InstallerWindow();
    ASSERT_EQ(window.controls.size(), 25u);
    std::map<std::string, size_t> position;
    for (size_t i = 0; i < window.controls.size(); ++i) {
        EXPECT_TRUE(position.emplace(window.controls[i].name, i).second) << "duplicate " << window.controls[i].name;
    }
    for (size_t i = 0; i < window.controls.size(); ++i) {
        const auto& control = window.controls[i];
        if (!control.parent) continue;
        SCOPED_TRACE(control.name);
        ASSERT_TRUE(position.count(control.parent)) << "unknown parent " << control.parent;
        EXPECT_GT(position[control.parent], i);
        auto parentKind = window.controls[position[control.parent]].kind;
        EXPECT_EQ(parentKind, ControlKind::PictureBox) << "only picture boxes hold controls";
    }
    // The window must address exactly as many controls as ui::AddressedControls lists, and each of
    // them must exist.
    EXPECT_EQ(window.addressed.size(), std::size(ui::AddressedControls));
    for (const char* name : window.addressed) EXPECT_TRUE(position.count(name)) << "the logic addresses " << name;
}

// A binding without a control must be the window's Created event; each control and event pair may
// occur once, and the event must suit the control's kind.
TEST(WindowDescription, EveryBindingNamesAControlOfTheRightKind) {
    const auto& window = ui::InstallerWindow();
    std::map<std::string, ControlKind> kinds;
    for (const auto& c : window.controls) kinds[c.name] = c.kind;
    std::set<std::string> bound;
    for (const auto& binding : window.bindings) {
        if (!binding.control) {
            EXPECT_EQ(binding.event, Event::Created);
            continue;
        }
        SCOPED_TRACE(binding.control);
        ASSERT_TRUE(kinds.count(binding.control));
        // The key joins the name and the event's number, so "btn/2" and "btn/3" stay distinct.
        EXPECT_TRUE(bound.insert(std::string(binding.control) + "/" + std::to_string(int(binding.event))).second)
            << "bound twice";
        ControlKind kind = kinds[binding.control];
        switch (binding.event) {
            case Event::Clicked: EXPECT_EQ(kind, ControlKind::PictureButton); break;
            case Event::ExtractProgress: EXPECT_EQ(kind, ControlKind::ZipComponent); break;
            case Event::LeftPressed:
            case Event::LeftReleased: EXPECT_FALSE(platform::isNonVisual(kind)); break;
            case Event::Created: ADD_FAILURE() << "created belongs to the window"; break;
        }
    }
}

// Every picture button needs a normal picture; each state picture that is present must match the
// button's width and height.
TEST(WindowDescription, ButtonPicturesHaveTheSizeOfTheirButton) {
    for (const auto& c : ui::InstallerWindow().controls) {
        if (c.kind != ControlKind::PictureButton) continue;
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.normalPicture.empty());
        for (Bytes picture : {c.normalPicture, c.hotPicture, c.pressedPicture, c.disabledPicture}) {
            if (picture.empty()) continue;
            ImageInfo info = inspect(picture);
            EXPECT_EQ(info.width, c.width);
            EXPECT_EQ(info.height, c.height);
        }
    }
}

// Whether a picture is an icon is decided only by the ".ico" ending of its file name.
bool IsIconFile(const ui::PictureInfo& p) { return std::string_view(p.file).ends_with(".ico"); }

class PictureTest : public testing::TestWithParam<ui::PictureInfo> {};

// JPEG pictures must be baseline with 3 components at 8 bits, and icons must hold a single image
// at 32 bits per pixel.
TEST_P(PictureTest, IsAnImageOfItsFormatAndSize) {
    const auto& p = GetParam();
    EXPECT_EQ(p.block->one, 1u);
    ImageInfo info = inspect(platform::bytesOf(*p.block));
    EXPECT_EQ(info.format, IsIconFile(p) ? "icon" : "jpeg-baseline");
    EXPECT_EQ(info.width, p.width);
    EXPECT_EQ(info.height, p.height);
    if (info.format == "jpeg-baseline") {
        EXPECT_EQ(info.components, 3);
        EXPECT_EQ(info.precision, 8);
    } else {
        EXPECT_EQ(info.images, 1);
        EXPECT_EQ(info.precision, 32);
    }
}

// Each case is named by its symbol, so the symbols must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(Pictures, PictureTest, testing::ValuesIn(ui::PictureTable),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.symbol); });

}  // namespace
