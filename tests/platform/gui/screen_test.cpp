// The screen: its size, composition of windows by z-order with topmost windows above, and the
// PNG snapshot read back with libpng.
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>

#include "gui_test_support.h"
#include "platform/screen.h"
#include "support/temporary_folder.h"

namespace {

using platform::Screen;

LRESULT solidProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, m, wp, lp);
}

HWND solidWindow(const char16_t* className, COLORREF color, int x, int y, int size, DWORD exStyle) {
    WNDCLASSW c{};
    c.lpfnWndProc = solidProcedure;
    c.lpszClassName = className;
    c.hbrBackground = CreateSolidBrush(color);
    RegisterClassW(&c);
    return CreateWindowExW(exStyle, className, u"", WS_POPUP | WS_VISIBLE, x, y, size, size,
                           nullptr, nullptr, nullptr, nullptr);
}

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// Every test leaves the screen at the device's default size, which the others expect.
class ScreenTest : public ::testing::Test {
  protected:
    void TearDown() override { ASSERT_TRUE(Screen::setSize(240, 320)); }
};

TEST_F(ScreenTest, SizeIsWhatMetricsReport) {
    EXPECT_EQ(Screen::width(), 240);
    EXPECT_EQ(Screen::height(), 320);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    EXPECT_FALSE(Screen::setSize(0, 100));
    EXPECT_FALSE(Screen::setSize(100, 5000));
    ASSERT_TRUE(Screen::setSize(480, 272));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 272);
    EXPECT_EQ(Screen::pixels().size(), 480u * 272u);
}

TEST_F(ScreenTest, TopmostWindowsStayAboveLaterOnes) {
    const std::uint16_t desktop = Screen::pixel(200, 300);
    HWND topmost = solidWindow(u"Red", RGB(255, 0, 0), 0, 0, 100, WS_EX_TOPMOST);
    HWND later = solidWindow(u"Blue", RGB(0, 0, 255), 50, 50, 100, 0);
    pump();
    EXPECT_EQ(Screen::pixel(10, 10), 0xF800);
    EXPECT_EQ(Screen::pixel(75, 75), 0xF800);  // overlap: the topmost window wins
    EXPECT_EQ(Screen::pixel(120, 120), 0x001F);
    EXPECT_EQ(Screen::pixel(200, 300), desktop);
    EXPECT_FALSE(GetWindowLongPtrW(later, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ASSERT_TRUE(SetWindowPos(later, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(GetWindowLongPtrW(later, GWL_EXSTYLE) & WS_EX_TOPMOST);
    pump();
    EXPECT_EQ(Screen::pixel(75, 75), 0x001F);
    // The style follows the band; only SetWindowPos moves a window between bands.
    SetWindowLongPtrW(later, GWL_EXSTYLE, 0);
    EXPECT_TRUE(GetWindowLongPtrW(later, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ASSERT_TRUE(SetWindowPos(later, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_FALSE(GetWindowLongPtrW(later, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(Screen::pixel(75, 75), 0xF800);
    SetWindowLongPtrW(later, GWL_EXSTYLE, WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLongPtrW(later, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ASSERT_TRUE(SetWindowPos(later, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(Screen::pixel(75, 75), 0x001F);
    ShowWindow(later, SW_HIDE);
    EXPECT_EQ(Screen::pixel(75, 75), 0xF800);
    DestroyWindow(topmost);
    DestroyWindow(later);
}

TEST_F(ScreenTest, PngSnapshotReadsBackAsTheScreen) {
    HWND window = solidWindow(u"Green", RGB(0, 255, 0), 10, 20, 30, 0);
    pump();
    const testsupport::TemporaryFolder folder;
    const auto file = folder.path() / "screen.png";
    ASSERT_TRUE(Screen::savePng(file));
    const std::vector<std::uint16_t> screen = Screen::pixels();

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
    EXPECT_EQ(image.width, 240u);
    EXPECT_EQ(image.height, 320u);
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // Channels widened by bit replication: the channel's bits, then its top bits again.
    for (std::size_t i = 0; i < screen.size(); ++i) {
        const int r = (screen[i] >> 11) & 31, g = (screen[i] >> 5) & 63, b = screen[i] & 31;
        ASSERT_EQ(rgb[3 * i], (r << 3) | (r >> 2)) << "pixel " << i;
        ASSERT_EQ(rgb[3 * i + 1], (g << 2) | (g >> 4)) << "pixel " << i;
        ASSERT_EQ(rgb[3 * i + 2], (b << 3) | (b >> 2)) << "pixel " << i;
    }
    EXPECT_EQ(rgb[3 * (25 * 240 + 15) + 1], 255);  // inside the green window
    EXPECT_FALSE(Screen::savePng("/nonexistent-dir/x.png"));
    DestroyWindow(window);
}

// A screenshot appears whole or not at all: it is written aside and renamed onto its name, so a
// reader that waits for the file never reads half a PNG, and a failed save leaves no stray file.
TEST_F(ScreenTest, PngSnapshotAppearsWholeAndAFailedOneLeavesNothing) {
    const testsupport::TemporaryFolder folder;
    const auto file = folder.path() / "shot.png";
    ASSERT_TRUE(Screen::savePng(file));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
    png_image_free(&image);

    const auto occupied = folder.path() / "occupied.png";
    std::filesystem::create_directory(occupied);
    EXPECT_FALSE(Screen::savePng(occupied));
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        entries.push_back(entry.path().filename());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::filesystem::path>{"occupied.png", "shot.png"}));
}

struct Widening {
    std::uint16_t pixel;
    platform::HostRgb rgb;
};

TEST(Widen565Test, RepeatsEachChannelsTopBitsInItsLowBits) {
    const Widening rows[] = {
        {0x0000, {0, 0, 0}},       {0xFFFF, {255, 255, 255}},
        {0xF800, {255, 0, 0}},     {0x07E0, {0, 255, 0}},
        {0x001F, {0, 0, 255}},     {0x0841, {8, 8, 8}},  // 1, 2, 1: the same as rounding
        {0x1863, {24, 12, 24}},     // 3, 3, 3: rounding would give 25 for the 5-bit channels
        {0xC618, {198, 195, 198}},  // 24, 48, 24: rounding would give 197, 194, 197
        {0x8410, {132, 130, 132}},  // the middle values 16, 32, 16
    };
    for (const Widening& row : rows)
        EXPECT_EQ(platform::widen565(row.pixel), row.rgb) << std::hex << row.pixel;
}

}  // namespace
