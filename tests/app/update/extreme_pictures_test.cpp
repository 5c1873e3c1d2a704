// Pictures and screens at the edges of the placement rule, each through the preview and the
// update of the running program: pictures one pixel thin, 1 x 1 and exactly the fitted size,
// screens 240 x 21 (one usable row) and 4096 x 4096, and a top-down 16-bit BMP. The update must
// store the fitted size; the preview must open and close with its display copy, showing the
// picture where neither the bar covers it nor the fixed 240 x 320 conversion surface cut it off.
#include <gtest/gtest.h>

#include <cstring>

#include "../program_fixture.h"
#include "platform/screen.h"
#include "test_pictures.h"
#include "update_fixture.h"

namespace updatetest {
namespace {

namespace fs = std::filesystem;
using imagingtest::encodePng;
using imagingtest::kRed;
using imagingtest::TestImage;

constexpr char16_t kPicture[] = u"\\My Documents\\picture";
constexpr std::uint16_t kRed565 = 0xF800;
constexpr std::uint16_t kBlue565 = 0x001F;

// A 2 x 2 16-bit BI_RGB BMP whose first stored row holds red in 5-5-5 (0x7C00) and whose
// second holds blue (0x001F). Stored top-down (negative height) it is converted; stored
// bottom-up it is ready and sent as it is.
std::string smallBmp(bool topDown) {
    std::string bytes(62, '\0');
    auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&bytes[at], &v, 2); };
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 62);
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, topDown ? static_cast<std::uint32_t>(-2) : 2u);
    put16(26, 1);
    put16(28, 16);
    put32(34, 8);
    for (std::size_t i = 0; i < 2; ++i) {
        put16(54 + 2 * i, 0x7C00);  // red in 5-5-5
        put16(58 + 2 * i, 0x001F);  // blue
    }
    return bytes;
}

struct ExtremeCase {
    const char* name;
    emulator::ScreenSize screen;
    std::string picture;  // file bytes
    std::int32_t width;   // what the update stores
    std::int32_t height;
    POINT shownAt;  // a screen point of the preview that shows the picture's top-left pixel,
                    // or {-1, -1} where the bar covers it or the surface cut it off
    std::uint16_t topLeft;
    std::uint16_t bottomLeft;  // the stored picture's first pixel of its last row
    bool ready = false;        // used unchanged, not converted
};

void PrintTo(const ExtremeCase& row, std::ostream* out) { *out << row.name; }

class ExtremePictures : public apptest::ProgramFixture,
                        public testing::WithParamInterface<ExtremeCase> {
  protected:
    void SetUp() override {
        options.screen = GetParam().screen;
        // A 4096 x 4096 screen composes sixteen-megapixel windows at every step, which takes
        // far longer under the thread checker than the usual wait allows.
        runnerSettings.timeoutMs = 120'000;
        start();
        fs::create_directories(hostPath(kPicture).parent_path());
        apptest::writeFile(hostPath(kPicture), GetParam().picture);
        SetWindowTextW(pathField(), kPicture);
    }
    void TearDown() override {
        EXPECT_EQ(platform::hw::Board::instance().violationCount(), 0u);
        apptest::ProgramFixture::TearDown();
    }
};

TEST_P(ExtremePictures, PreviewAndUpdateAgree) {
    const ExtremeCase& row = GetParam();
    // The preview's display copy: of the converted ".tmp" file, or of a ready file itself.
    const std::u16string copy = std::u16string(kPicture) + (row.ready ? u".tmp" : u".tmp.tmp");

    steps("command 1007");
    EXPECT_NE(GetForegroundWindow(), mainWindow()) << "the preview is open";
    EXPECT_TRUE(fs::exists(hostPath(copy))) << "the display copy";
    if (row.shownAt.x >= 0) {
        EXPECT_EQ(platform::Screen::pixel(row.shownAt.x, row.shownAt.y), row.topLeft);
    }
    steps("key esc");
    EXPECT_EQ(GetForegroundWindow(), mainWindow());
    EXPECT_FALSE(fs::exists(hostPath(copy)));

    steps("command 1002\nexpect-message Windows CE Boot picture updated successfully!\nanswer ok");
    const std::size_t pixelBytes = static_cast<std::size_t>(row.width) * row.height * 2;
    const std::vector<std::uint8_t> stored = pictureArea(8 + pixelBytes);
    std::int32_t width = 0, height = 0;
    std::memcpy(&width, stored.data(), 4);
    std::memcpy(&height, stored.data() + 4, 4);
    EXPECT_EQ(width, row.width);
    EXPECT_EQ(height, row.height);
    auto pixel = [&](std::size_t index) {
        return static_cast<std::uint16_t>(stored[8 + 2 * index] | stored[9 + 2 * index] << 8);
    };
    EXPECT_EQ(pixel(0), row.topLeft);
    EXPECT_EQ(pixel(static_cast<std::size_t>(row.height - 1) * row.width), row.bottomLeft);
    EXPECT_FALSE(fs::exists(hostPath(std::u16string(kPicture) + u".tmp")));
    expectDriverGone();
}

const emulator::ScreenSize kQvga{240, 320};
const emulator::ScreenSize kLowest{240, 21};
const emulator::ScreenSize kLargest{4096, 4096};

// On 240 x 320 the bar covers x < 150 from y = 299; on 240 x 21 it covers x < 150 everywhere.
// On 4096 x 4096 the placement lies far outside the 240 x 320 surface: the stored pixels there
// are the buffer's black.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExtremePictures,
    testing::Values(
        ExtremeCase{"WideThin",
                    kQvga,
                    encodePng(TestImage(1000, 1, kRed)),
                    240,
                    1,
                    {0, 146},
                    kRed565,
                    kRed565},
        ExtremeCase{"TallThin",
                    kQvga,
                    encodePng(TestImage(1, 1000, kRed)),
                    1,
                    287,
                    {119, 3},
                    kRed565,
                    kRed565},
        ExtremeCase{"OnePixel",
                    kQvga,
                    encodePng(TestImage(1, 1, kRed)),
                    1,
                    1,
                    {119, 146},
                    kRed565,
                    kRed565},
        ExtremeCase{"ExactlyTheFittedSize",
                    kQvga,
                    encodePng(TestImage(240, 287, kRed)),
                    240,
                    287,
                    {0, 3},
                    kRed565,
                    kRed565},
        ExtremeCase{"TopDown16BitBmp", kQvga, smallBmp(true), 2, 2, {119, 146}, kRed565, kBlue565},
        ExtremeCase{"LowestScreen",
                    kLowest,
                    encodePng(TestImage(100, 50, kRed)),
                    2,
                    1,
                    {-1, -1},
                    kRed565,
                    kRed565},
        ExtremeCase{"LowestScreenWideThin",
                    kLowest,
                    encodePng(TestImage(1000, 1, kRed)),
                    240,
                    1,
                    {200, 10},
                    kRed565,
                    kRed565},
        // No usable height at all: the placement is empty, a ready file still goes.
        ExtremeCase{"ReadyFileOnAScreenTooLowForAnyPicture",
                    {240, 19},
                    smallBmp(false),
                    2,
                    2,
                    {-1, -1},
                    0x7C00,
                    0x001F,
                    true},
        ExtremeCase{"LargestScreen",
                    kLargest,
                    encodePng(TestImage(100, 50, kRed)),
                    100,
                    50,
                    {-1, -1},
                    0,
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace updatetest
