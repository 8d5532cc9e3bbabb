// Decoding of the window's pictures: JPEG through libjpeg, icon files through the system,
// good files drawn with their colours, damaged ones refused without harm.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/win32/Pictures.h"
#include "tests/win/ToolkitTestSupport.h"
#include "ui/PictureTable.h"

namespace {

using platform::Bytes;
using platform::win32::Picture;
using namespace toolkit_test;

// Hands the decoder the vector's data pointer and length. Every caller keeps the vector in a named
// local for at least the whole decode call.
Bytes bytes(const std::vector<uint8_t>& v) { return Bytes(v.data(), v.size()); }

// --- good pictures -------------------------------------------------------------------

struct JpegCase {
    // Becomes the suffix of the generated test name, through the name lambda of the instantiation
    // below.
    const char* name;
    int width, height;
    // Builds a one-component greyscale file; makeJpeg then stores only each colour's green byte.
    bool grey;
};

class GoodJpeg : public testing::TestWithParam<JpegCase> {};

TEST_P(GoodJpeg, DecodesToItsSizeAndColours) {
    const auto& c = GetParam();
    // Left half orange, right half blue (grey levels for a greyscale file).
    auto colour = [&](int x, int) -> Rgb { return x < c.width / 2 ? 0xF08020 : 0x2040C0; };
    auto file = makeJpeg(c.width, c.height, colour, c.grey);
    auto picture = Picture::decode(bytes(file));
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->isIcon());
    EXPECT_EQ(picture->width(), c.width);
    EXPECT_EQ(picture->height(), c.height);

    Canvas canvas(c.width, c.height);
    picture->draw(canvas.dc(), RECT{0, 0, c.width, c.height}, false);
    // The colour samples sit at x=2 and x=width-3. The threshold keeps both clear of the split at
    // width/2, where lossy blocks blend the two halves. For OddWidth (17) the split is at 8 and
    // the samples are at 2 and 14. OnePixel is checked only for its size; its single pixel has
    // x=0, which is not below 1/2=0, so it is blue.
    if (c.width >= 16) {
        Rgb left = c.grey ? 0x808080 : 0xF08020, right = c.grey ? 0x404040 : 0x2040C0;
        EXPECT_TRUE(similar(canvas.pixel(2, c.height / 2), left, 24)) << hex(canvas.pixel(2, c.height / 2));
        EXPECT_TRUE(similar(canvas.pixel(c.width - 3, c.height / 2), right, 24))
            << hex(canvas.pixel(c.width - 3, c.height / 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GoodJpeg,
                         testing::Values(JpegCase{"OnePixel", 1, 1, false}, JpegCase{"OddWidth", 17, 9, false},
                                         JpegCase{"ButtonSized", 220, 80, false},
                                         JpegCase{"Greyscale", 32, 16, true}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A 16x16 picture is drawn into a 64x32 box, once stretched and once at natural size. Stretched,
// x=8 maps back to source x=2 (red) and x=56 to source x=14 (blue).
TEST(Pictures, StretchedFillsTheBoxNaturalKeepsItsSize) {
    auto file = makeJpeg(16, 16, [](int x, int) -> Rgb { return x < 8 ? 0xE00000 : 0x0000E0; });
    auto picture = Picture::decode(bytes(file));
    ASSERT_TRUE(picture);
    Canvas stretched(64, 32, 0x00FF00);
    picture->draw(stretched.dc(), RECT{0, 0, 64, 32}, true);
    EXPECT_TRUE(similar(stretched.pixel(8, 16), 0xE00000, 30)) << hex(stretched.pixel(8, 16));
    EXPECT_TRUE(similar(stretched.pixel(56, 16), 0x0000E0, 30)) << hex(stretched.pixel(56, 16));

    Canvas natural(64, 32, 0x00FF00);
    picture->draw(natural.dc(), RECT{0, 0, 64, 32}, false);
    EXPECT_TRUE(similar(natural.pixel(3, 8), 0xE00000, 30));
    EXPECT_TRUE(similar(natural.pixel(12, 8), 0x0000E0, 30));
    // Exact equality is used because pixels outside the 16x16 natural area are never painted and
    // keep the green fill.
    EXPECT_EQ(natural.pixel(40, 8), 0x00FF00u) << "drawn beyond its natural size";
    EXPECT_EQ(natural.pixel(8, 24), 0x00FF00u) << "drawn beyond its natural size";
}

TEST(Pictures, IconFileTakesItsLargestImageAndStretches) {
    // The images are listed as 16, 48, 32, so the 48 is neither first nor last in the directory.
    auto file = makeIconFile({{16, 0xFF0000}, {48, 0x00C000}, {32, 0x0000FF}});
    auto picture = Picture::decode(bytes(file));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->isIcon());
    EXPECT_EQ(picture->width(), 48);
    EXPECT_EQ(picture->height(), 48);
    Canvas canvas(24, 24, 0x000000);
    picture->draw(canvas.dc(), RECT{0, 0, 24, 24}, true);
    // The 48-pixel image is drawn shrunk into 24x24. Both the top-left and the bottom-right
    // corners must still show its green.
    EXPECT_TRUE(similar(canvas.pixel(1, 1), 0x00C000, 8)) << hex(canvas.pixel(1, 1));
    EXPECT_TRUE(similar(canvas.pixel(22, 22), 0x00C000, 8)) << hex(canvas.pixel(22, 22));
}

TEST(Pictures, IconAlphaLetsTheBackgroundThrough) {
    // A leftAlpha of 0 makes the left half fully transparent, with its premultiplied colour bytes
    // zero. The right half stays opaque white.
    auto file = makeIconFile({{32, 0xFFFFFF, 0}});
    auto picture = Picture::decode(bytes(file));
    ASSERT_TRUE(picture);
    Canvas canvas(32, 32, 0x123456);
    picture->draw(canvas.dc(), RECT{0, 0, 32, 32}, true);
    // x=8 lies in the transparent left half, so the canvas fill 0x123456 must show through. x=24
    // lies in the opaque right half.
    EXPECT_TRUE(similar(canvas.pixel(8, 16), 0x123456, 4)) << hex(canvas.pixel(8, 16));
    EXPECT_TRUE(similar(canvas.pixel(24, 16), 0xFFFFFF, 4)) << hex(canvas.pixel(24, 16));
}

// The committed artwork, as the installer carries it.
// A picture kept stretched for its box draws there exactly as stretching it on the spot does,
// and a box of another size still gets its own stretch.
TEST(Pictures, KeptStretchedCopyDrawsTheSamePixels) {
    const Bytes logo = platform::bytesOf(FlameLogoPicture);
    auto plain = Picture::decode(logo);
    // Decoded with a 211x211 size to keep a stretched copy for. The 211x211 box uses that copy;
    // the 100x150 box must fall back to stretching on the spot.
    auto kept = Picture::decode(logo, SIZE{211, 211});
    ASSERT_TRUE(plain && kept);
    for (const SIZE box : {SIZE{211, 211}, SIZE{100, 150}}) {
        Canvas expected(box.cx, box.cy), got(box.cx, box.cy);
        plain->draw(expected.dc(), RECT{0, 0, box.cx, box.cy}, true);
        kept->draw(got.dc(), RECT{0, 0, box.cx, box.cy}, true);
        // Counts every mismatched pixel, so a single difference fails the comparison.
        int differing = 0;
        for (int y = 0; y < box.cy; ++y)
            for (int x = 0; x < box.cx; ++x) differing += expected.pixel(x, y) != got.pixel(x, y);
        EXPECT_EQ(differing, 0) << box.cx << "x" << box.cy;
    }
}

class CommittedArt : public testing::TestWithParam<ui::PictureInfo> {};

TEST_P(CommittedArt, DecodesAtItsSize) {
    const auto& c = GetParam();
    auto picture = Picture::decode(platform::bytesOf(*c.block));
    ASSERT_TRUE(picture);
    // The picture kind must match the table entry's file name: only names ending in .ico decode as
    // icons.
    EXPECT_EQ(picture->isIcon(), std::string_view(c.file).ends_with(".ico"));
    EXPECT_EQ(picture->width(), c.width);
    EXPECT_EQ(picture->height(), c.height);
}

// Each PictureTable entry becomes one test, named after its symbol.
INSTANTIATE_TEST_SUITE_P(Ui, CommittedArt, testing::ValuesIn(ui::PictureTable),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.symbol); });

// --- damaged pictures ----------------------------------------------------------------

std::vector<uint8_t> goodJpeg() { return makeJpeg(64, 48, [](int x, int y) -> Rgb { return (x * 4) << 16 | y * 5; }); }

// Offset of the first header segment with this marker (its 0xFF byte), or the file's size.
size_t segmentAt(const std::vector<uint8_t>& jpeg, uint8_t marker) {
    // The search starts at 2, past the FF D8 start marker. Each segment is FF, a marker byte, then
    // a big-endian length that counts itself. A segment at i with length 0x0011 is therefore
    // followed by the next one at i+19. The bound i+3 keeps the two length bytes inside the
    // vector.
    for (size_t i = 2; i + 3 < jpeg.size();) {
        if (jpeg[i + 1] == marker) return i;
        i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    }
    return jpeg.size();
}

// Offset of the first byte after the start-of-scan segment.
size_t scanStart(const std::vector<uint8_t>& jpeg) {
    const size_t sos = segmentAt(jpeg, 0xDA);
    // The first scan byte is SOS plus 2 plus the stated length. If no SOS is found, the file's
    // size is returned.
    return sos < jpeg.size() ? sos + 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]) : jpeg.size();
}

// The good picture with one header byte changed: `at` counts from the segment's 0xFF byte.
std::vector<uint8_t> withHeaderByte(uint8_t marker, size_t at, uint8_t value) {
    auto v = goodJpeg();
    // .at throws if the marker was not found, since segmentAt then returns the size. It also
    // throws if the offset runs past the end.
    v.at(segmentAt(v, marker) + at) = value;
    return v;
}

struct DamageCase {
    const char* name;
    // Rebuilds the damaged bytes afresh for each run.
    std::function<std::vector<uint8_t>()> make;
    bool decodes;  // scan damage still gives a picture of the stated size; header damage none
};

class DamagedPicture : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedPicture, NeverCrashes) {
    const auto& c = GetParam();
    auto file = c.make();
    auto picture = Picture::decode(bytes(file));
    // The test only compares whether a picture came back with the case's decodes flag. Refused
    // files must not throw or crash.
    EXPECT_EQ(static_cast<bool>(picture), c.decodes);
    // Icons are skipped here: OneGoodIconImageOfTwo decodes but is 16 pixels, not the 64x48 JPEG
    // size.
    if (picture && !picture->isIcon()) {
        EXPECT_EQ(picture->width(), 64);
        EXPECT_EQ(picture->height(), 48);
        Canvas canvas(64, 48);
        picture->draw(canvas.dc(), RECT{0, 0, 64, 48}, true);
    }
}

// Writes value little-endian over four bytes at `at`, leaving a too-short file unchanged. Callers
// use these offsets: 14 is the first directory entry's byte count and 18 its image offset (a
// 6-byte header plus 8 and 12), and 22 is where a lone image's DIB begins.
std::vector<uint8_t> withIconEntry(std::vector<uint8_t> icon, size_t at, uint32_t value) {
    if (icon.size() < at + 4) return icon;
    for (size_t i = 0; i < 4; ++i) icon.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    return icon;
}

// In the two missing-table cases, byte 12 of the SOF0 segment is the first component's table
// selector. Byte 6 of the SOS segment holds its DC and AC table selectors.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedPicture,
    testing::Values(
        DamageCase{"Empty", [] { return std::vector<uint8_t>{}; }, false},
        DamageCase{"OnlyStartMarker", [] { return std::vector<uint8_t>{0xFF, 0xD8}; }, false},
        DamageCase{"StartMarkerThenNoise",
                   [] {
                       std::vector<uint8_t> v{0xFF, 0xD8};
                       // Gives a fixed byte pattern, (i*73+11) truncated to eight bits, so each
                       // run sees the same noise.
                       for (int i = 0; i < 500; ++i) v.push_back(static_cast<uint8_t>(i * 73 + 11));
                       return v;
                   },
                   false},
        DamageCase{"CutInsideTheHeader",
                   [] {
                       auto v = goodJpeg();
                       // Cuts the 40-byte prefix, which stays within the header segments, before
                       // any scan data.
                       v.resize(40);
                       return v;
                   },
                   false},
        DamageCase{"CutInsideTheScan",
                   [] {
                       auto v = goodJpeg();
                       // Keeps only 20 entropy-coded bytes after the scan header.
                       v.resize(scanStart(v) + 20);
                       return v;
                   },
                   true},
        DamageCase{"NoiseInTheScan",
                   [] {
                       auto v = goodJpeg();
                       // Flips every seventh scan byte from 10 bytes in. The bound stops at
                       // size-3, so the final two bytes are never touched.
                       for (size_t i = scanStart(v) + 10; i + 2 < v.size(); i += 7) v[i] ^= 0x5A;
                       return v;
                   },
                   true},
        DamageCase{"HugeStatedSize",
                   [] {
                       auto v = goodJpeg();
                       const size_t frame = segmentAt(v, 0xC0);  // the SOF0 frame's height and width
                       // Bytes 5-6 and 7-8 after the segment's FF hold the height and width; each
                       // becomes 0xFFF0, which is 65520.
                       v.at(frame + 5) = 0xFF, v.at(frame + 6) = 0xF0, v.at(frame + 7) = 0xFF, v.at(frame + 8) = 0xF0;
                       return v;
                   },
                   false},
        // Found only once decoding starts, deep inside libjpeg and after the bitmap was made:
        // the first component's quantisation table, and the scan's Huffman tables, are not in
        // the file.
        DamageCase{"MissingQuantisationTable", [] { return withHeaderByte(0xC0, 12, 3); }, false},
        DamageCase{"MissingHuffmanTables", [] { return withHeaderByte(0xDA, 6, 0x33); }, false},
        DamageCase{"NotAPicture", [] { return std::vector<uint8_t>{'B', 'M', 0, 0, 0, 0}; }, false},
        DamageCase{"IconWithoutImages", [] { return std::vector<uint8_t>{0, 0, 1, 0, 0, 0}; }, false},
        DamageCase{"IconDirectoryCut",
                   [] {
                       auto v = makeIconFile({{16, 0xFF0000}});
                       // A one-image directory ends at byte 22, so cutting to 12 leaves its entry
                       // unfinished.
                       v.resize(12);
                       return v;
                   },
                   false},
        DamageCase{"IconImageBeyondTheEnd", [] { return withIconEntry(makeIconFile({{16, 0xFF0000}}), 18, 1u << 30); },
                   false},
        DamageCase{"IconImageLongerThanTheFile",
                   [] { return withIconEntry(makeIconFile({{16, 0xFF0000}}), 14, 1u << 20); }, false},
        DamageCase{"IconImageClaimsMoreRows",
                   [] {
                       auto v = makeIconFile({{16, 0xFF0000}});
                       // Icon DIB heights count the colour rows plus the mask rows, as iconDib
                       // writes size*2. So 400 claims 200 rows of a 16-pixel-wide image.
                       return withIconEntry(v, 22 + 8, 2 * 200);  // the DIB header's height
                   },
                   false},
        DamageCase{"IconImageCutShort",
                   [] {
                       auto v = makeIconFile({{16, 0xFF0000}});
                       v.resize(v.size() - 100);
                       // A 16-pixel image takes 40+1024+64 = 1128 bytes; after the cut 1028
                       // remain. The entry's byte count is set to match the shortened file, so
                       // only the DIB itself is too small.
                       return withIconEntry(v, 14, static_cast<uint32_t>(v.size() - 22));
                   },
                   false},
        DamageCase{"OneGoodIconImageOfTwo",
                   [] {
                       auto v = makeIconFile({{16, 0xFF0000}, {32, 0x00FF00}});
                       // Entries start at 6 and 22, so 34 is the second entry's offset field. Only
                       // the 16-pixel image stays readable, and a picture is still expected.
                       return withIconEntry(v, 6 + 16 + 12, 1u << 30);  // the 32-pixel image's offset
                   },
                   true}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
