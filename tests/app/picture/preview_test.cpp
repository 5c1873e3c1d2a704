// The preview window on the emulated screen: the picture at its placement, the white bar and
// the loading text, the display copy it writes and deletes, and how it closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "picture/preview.h"
#include "picture_fixture.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "support/same_bytes.h"

namespace picturetest {
namespace {

using testsupport::sameBytes;

// Drives the modal preview from outside: open() runs it on a second thread and waits until it is
// idle, the test thread then compares screen pixels and device files, and close() presses a key
// and joins the thread. The pictures' pixels follow a formula of their position, so a shifted or
// missing row shows as wrong pixels. Each open() needs its close() before the next one, because
// both work on the same thread member.
constexpr char16_t kShown[] = u"\\My Documents\\p.bmp";
constexpr char16_t kCopy[] = u"\\My Documents\\p.bmp.tmp";
constexpr std::uint16_t kWhite565 = 0xFFFF;
constexpr int kIdleTimeoutMs = 10'000;

// A pixel value no neighbour shares and that is never white or black.
std::uint16_t pattern(int x, int y) {
    // Neighbours in a row differ by 37 and neighbours in a column by 1031, so a picture drawn one
    // pixel off fails. The cast keeps the low 16 bits at large coordinates. pattern(0, 50) is 2113
    // + 51550 = 53663.
    return static_cast<std::uint16_t>(0x0841 + x * 37 + y * 1031);
}

std::vector<std::uint16_t> patternPixels(int width, int height) {
    std::vector<std::uint16_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(pattern(x, y));
    return pixels;
}

std::string bootPicture(int width, int height) {
    return bootPictureBytes(width, height, patternPixels(width, height),
                            54 + static_cast<std::uint32_t>(width * height * 2));
}

// The composed screen, read once (each read composes every window).
class ScreenShot {
  public:
    // Pixels and width are taken at construction and do not follow the screen, so make the shot
    // once the preview is idle.
    ScreenShot() : pixels_(platform::Screen::pixels()), width_(platform::Screen::width()) {}
    std::uint16_t operator()(int x, int y) const {
        return pixels_[static_cast<std::size_t>(y) * width_ + x];
    }
    int width() const { return width_; }
    int height() const { return static_cast<int>(pixels_.size()) / width_; }

  private:
    std::vector<std::uint16_t> pixels_;
    int width_;
};

// Right and bottom are exclusive: {70, 122, 170, 172} holds x = 169 but not x = 170. An empty
// rectangle holds no point.
bool inside(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

constexpr RECT kBar{0, 299, 150, 320};

// White pixels outside `picture` and the bar: the loading text.
struct TextSpan {
    int count = 0;
    // These start values lie outside the screen, so the first text pixel found replaces all four.
    // Right and bottom end one past the last pixel. Without any text the start values remain, so
    // check `count` first.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

TextSpan textPixels(const RECT& picture) {
    const ScreenShot screen;
    TextSpan span;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            if (inside(picture, x, y) || inside(kBar, x, y)) continue;
            // Everything that is not black counts, so a picture pixel outside its expected
            // rectangle would widen the span too.
            if (screen(x, y) == 0) continue;
            ++span.count;
            span.left = std::min(span.left, x);
            span.right = std::max(span.right, x + 1);
            span.top = std::min(span.top, y);
            span.bottom = std::max(span.bottom, y + 1);
        }
    return span;
}

// The preview, telling the test its window once the screen is composed.
class ObservedPreview : public CPreview {
  public:
    ObservedPreview(const CString& path, std::promise<HWND>& started)
        : CPreview(nullptr, path), started_(started) {}

  protected:
    BOOL OnInitDialog() override {
        const BOOL result = CPreview::OnInitDialog();
        // Runs on the preview's thread. The window is handed over only after the base class has
        // set the dialog up, and the promise can be set only once, so each preview needs a new
        // one.
        started_.set_value(m_hWnd);
        return result;
    }

  private:
    std::promise<HWND>& started_;
};

class PreviewTest : public PictureFixture {
  protected:
    void TearDown() override {
        // A test that left early through a failed ASSERT may still have its preview running. It
        // must end before the base TearDown takes the device away, and destroying a joinable
        // std::thread would end the process.
        if (thread_.joinable()) close(VK_ESCAPE);
        PictureFixture::TearDown();
    }
    // Runs a preview of `path` on a user-interface thread of its own until it is idle.
    void open(const std::u16string& path) {
        std::promise<HWND> started;
        std::future<HWND> window = started.get_future();
        thread_ = std::thread([this, path, &started] {
            ObservedPreview preview(CString(path.c_str()), started);
            // The result needs no lock, since close() reads it only after join().
            returned_ = preview.DoModal();
        });
        ASSERT_EQ(window.wait_for(std::chrono::milliseconds(kIdleTimeoutMs)),
                  std::future_status::ready);
        window_ = window.get();
        ASSERT_TRUE(platform::Input::waitIdle(kIdleTimeoutMs));
    }
    // Blocks until the dialog has ended, so `key` must be one that closes it.
    INT_PTR close(UINT key) {
        platform::Input::pressKey(key);
        thread_.join();
        return returned_;
    }

    // Counts the differing pixels and checks once, so a misplaced picture gives one failure
    // instead of thousands. The pattern starts at the top-left corner of `at`, which fits an
    // unscaled picture only; `sourceWidth` serves the message alone.
    void expectPicture(const RECT& at, int sourceWidth) {
        const ScreenShot screen;
        int wrong = 0;
        for (int y = at.top; y < at.bottom; ++y)
            for (int x = at.left; x < at.right; ++x)
                wrong += screen(x, y) != pattern(x - at.left, y - at.top);
        EXPECT_EQ(wrong, 0) << "picture pixels differing, source width " << sourceWidth;
    }
    void expectBar() {
        const ScreenShot screen;
        int wrong = 0;
        for (int y = kBar.top; y < kBar.bottom; ++y)
            for (int x = kBar.left; x < kBar.right; ++x) wrong += screen(x, y) != kWhite565;
        EXPECT_EQ(wrong, 0) << "bar pixels not white";
        // One pixel just right of the bar and one just above it must not be white, so a bar drawn
        // too large fails as well.
        EXPECT_NE(screen(150, 319), kWhite565) << "the bar is 150 wide";
        EXPECT_NE(screen(10, 298), kWhite565) << "the bar starts at y = 299";
    }

    HWND window_ = nullptr;

  private:
    std::thread thread_;
    INT_PTR returned_ = 0;
};

TEST_F(PreviewTest, ShowsPictureBarAndTextBelowThePicture) {
    struct Row {
        const char* name;
        int width, height;
        RECT at;
    };
    const Row rows[] = {
        {"100 x 50", 100, 50, {70, 122, 170, 172}},
        {"odd width 101 x 51", 101, 51, {69, 121, 170, 172}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        put(kShown, bootPicture(row.width, row.height));
        open(kShown);
        RECT window{};
        GetWindowRect(window_, &window);
        EXPECT_EQ(window.left, 0);
        EXPECT_EQ(window.top, 0);
        EXPECT_EQ(window.right, 240);
        EXPECT_EQ(window.bottom, 320);
        expectPicture(row.at, row.width);
        expectBar();
        const TextSpan text = textPixels(row.at);
        EXPECT_GT(text.count, 20);
        EXPECT_GE(text.top, row.at.bottom) << "the text starts right below the picture";
        EXPECT_LT(text.top, row.at.bottom + 4);
        EXPECT_LT(text.bottom, row.at.bottom + 20);
        // For centred text left + right equals the screen width, 240; the tolerance lets the ink
        // sit slightly unevenly in its box.
        EXPECT_NEAR(text.left + text.right, 240, 3) << "centred";
        close(VK_ESCAPE);
    }
}

TEST_F(PreviewTest, ShowsTheTopLeftOfALargeReadyPictureUnscaled) {
    // A ready 16-bit file of 300 x 400: fitted to 215 x 287 at (12, 3), not scaled.
    put(kShown, bootPicture(300, 400));
    open(kShown);
    const ScreenShot screen;
    int wrong = 0;
    // The fitted width is 300 * 287 / 400 = 215.25, cut to 215. Screen pixel (12 + x, 3 + y) must
    // be source pixel (x, y); scaling would bring other source pixels there.
    for (int y = 0; y < 287; ++y)
        for (int x = 0; x < 215; ++x) wrong += screen(12 + x, 3 + y) != pattern(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(screen(11, 100), 0) << "left of the picture: the unfilled bitmap";
    EXPECT_EQ(screen(227, 100), 0) << "right of the picture";
    // The text (from y = 290) reaches into the bar (from y = 299); both are white.
    expectBar();
}

TEST_F(PreviewTest, WritesABottomUpBitFieldDisplayCopyAndDeletesIt) {
    const std::string shown = bootPicture(101, 51);
    put(kShown, shown);
    open(kShown);
    // Read while the preview is open, since closing it deletes the copy.
    const std::vector<std::uint8_t> copy = read(kCopy);
    const BootPicture c = parseBootPicture(copy);
    // The 66 bytes are a 14-byte file header, a 40-byte info header and three 4-byte masks. A row
    // takes 101 * 2 = 202 bytes plus 2 to reach a multiple of 4, so the file has 66 + 51 * 204 =
    // 10470 bytes.
    EXPECT_EQ(copy.size(), 66u + 51 * (202 + 2));
    EXPECT_EQ(c.fileSize, 66u + 51 * (202 + 2));
    EXPECT_EQ(c.pixelOffset, 66u);
    EXPECT_EQ(c.compression, 3u);
    EXPECT_EQ(c.imageSize, 101u * 51 * 2 + 2 * 51);
    EXPECT_EQ(c.width, 101);
    EXPECT_EQ(c.height, 51);
    ASSERT_GE(copy.size(), 66u + 204 * 2);
    // The masks 0xF800, 0x07E0 and 0x001F as little-endian 32-bit values, red first.
    const std::uint8_t masks[12] = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    EXPECT_TRUE(sameBytes(masks, std::span(copy).subspan(54, std::size(masks)), 54));
    // First the shown file's last row, then its padding.
    const auto at = [&](std::size_t offset) {
        return std::uint16_t(copy[offset] | copy[offset + 1] << 8);
    };
    // Offset 66 starts row 50, the last one; 266 is its pixel x = 100, 268 its padding, and 270
    // starts row 49.
    EXPECT_EQ(at(66), pattern(0, 50));
    EXPECT_EQ(at(66 + 200), pattern(100, 50));
    EXPECT_EQ(at(66 + 202), 0);
    EXPECT_EQ(at(66 + 204), pattern(0, 49));
    close(VK_ESCAPE);
    EXPECT_FALSE(exists(kCopy));
    const std::vector<std::uint8_t> after = read(kShown);
    EXPECT_EQ(std::string(after.begin(), after.end()), shown) << "the shown file is never changed";
}

TEST_F(PreviewTest, ClosesWithEnterOrEscapeAndRemovesTheCopy) {
    struct Row {
        const char* name;
        std::u16string shown;
        UINT key;
        INT_PTR result;
    };
    // The last row shows that ".tmp" is appended even to a name that already ends in it: the copy
    // is sea.jpg.tmp.tmp, and closing must not delete sea.jpg.tmp in its place.
    const Row rows[] = {
        {"Enter", kShown, VK_RETURN, IDOK},
        {"Escape", kShown, VK_ESCAPE, IDCANCEL},
        {"a converted file", u"\\My Documents\\sea.jpg.tmp", VK_RETURN, IDOK},
    };
    for (const Row& row : rows) {
        put(row.shown, bootPicture(20, 10));
        open(row.shown);
        const std::u16string copy = row.shown + u".tmp";
        EXPECT_TRUE(exists(copy)) << row.name;
        EXPECT_EQ(close(row.key), row.result) << row.name;
        EXPECT_FALSE(exists(copy)) << row.name;
        EXPECT_TRUE(exists(row.shown)) << row.name << ": the shown file stays";
    }
}

TEST_F(PreviewTest, WithoutAPictureShowsBarAndCentredText) {
    struct Row {
        const char* name;
        std::string bytes;  // "missing": no file
    };
    // The cut file keeps 40 of the 54 header bytes. The file with the negative height has the
    // fitting size of 54 + 400 = 454 bytes, so the height alone is what rules it out.
    const Row rows[] = {
        {"missing file", "missing"},
        {"header cut short", bootPicture(20, 10).substr(0, 40)},
        {"negative height", bootPictureBytes(20, -10, patternPixels(20, 10), 454)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(hostPath(kShown));
        if (row.bytes != "missing") put(kShown, row.bytes);
        open(kShown);
        expectBar();
        // The placement is unset (or empty, for a header without a picture): the text stands
        // at the top of the screen.
        const TextSpan text = textPixels(RECT{0, 0, 0, 0});
        EXPECT_GT(text.count, 20);
        EXPECT_LT(text.top, 4);
        // The empty rectangle leaves nothing out, so picture pixels lower on the screen would push
        // `bottom` past 20.
        EXPECT_LT(text.bottom, 20);
        EXPECT_NEAR(text.left + text.right, 240, 3);
        EXPECT_FALSE(exists(kCopy));
        close(VK_ESCAPE);
    }
}

// What the text looks like in `logFont`: white on black, as the preview draws it over its
// unfilled bitmap, `width` x `height` pixels from the text's top-left corner.
std::vector<std::uint16_t> renderedText(const LOGFONTW& logFont, int width, int height) {
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    const HGDIOBJ previousBitmap = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
    const HFONT font = CreateFontIndirectW(&logFont);
    const HGDIOBJ previousFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT text = all;
    DrawTextW(dc, u"System is loading......", -1, &text, 0);
    std::vector<std::uint16_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(static_cast<std::uint16_t>((GetRValue(GetPixel(dc, x, y)) >> 3) << 11 |
                                                        (GetGValue(GetPixel(dc, x, y)) >> 2) << 5 |
                                                        GetBValue(GetPixel(dc, x, y)) >> 3));
    // The previous bitmap and font go back first, because a GDI object must not be deleted while
    // it is selected into a device context.
    SelectObject(dc, previousFont);
    SelectObject(dc, previousBitmap);
    DeleteObject(reinterpret_cast<HGDIOBJ>(font));
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    DeleteDC(dc);
    return pixels;
}

TEST_F(PreviewTest, TheTextIsDrawnTwelvePixelsHighWithWeightEight) {
    // 100 x 50 stands at (70, 122) to (170, 172); the text's box starts at x = (240 - cx) / 2.
    put(kShown, bootPicture(100, 50));
    open(kShown);
    LOGFONTW font{};
    GetObjectW(GetStockObject(SYSTEM_FONT), sizeof font, &font);
    font.lfHeight = 12;
    font.lfWeight = 8;
    const TextSpan span = textPixels(RECT{70, 122, 170, 172});
    ASSERT_GT(span.count, 20);
    // Centred text whose ink starts at span.left is about 240 - 2 * span.left wide; the 2 more
    // give one column on each side. Ink from x = 60 gives 122 columns, 59 to 180.
    const int width = 240 - 2 * span.left + 2, height = 16;
    const ScreenShot screen;
    auto onScreen = [&] {
        std::vector<std::uint16_t> pixels;
        for (int y = 172; y < 172 + height; ++y)
            for (int x = span.left - 1; x < span.left - 1 + width; ++x)
                pixels.push_back(screen(x, y));
        return pixels;
    };
    // The rendering starts at the box's left edge, which is the ink's left edge or one pixel
    // before it; try both.
    const std::vector<std::uint16_t> expected = renderedText(font, width, height);
    const std::vector<std::uint16_t> shown = onScreen();
    // The rendering moved one pixel right, with column 0 left black: this is what the screen shows
    // when the box starts at span.left and not at span.left - 1.
    std::vector<std::uint16_t> shifted(width * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 1; x < width; ++x) shifted[y * width + x] = expected[y * width + x - 1];
    EXPECT_TRUE(shown == expected || shown == shifted) << "the text's pixels differ";

    // The check tells the Part's font from its near misses.
    LOGFONTW bold = font;
    bold.lfWeight = 800;
    LOGFONTW taller = font;
    taller.lfHeight = 16;
    // If bold or taller text rendered the same pixels, the match above would prove nothing about
    // weight or height.
    for (const LOGFONTW& other : {bold, taller}) {
        const auto pixels = renderedText(other, width, height);
        EXPECT_NE(pixels, expected);
    }
    close(VK_ESCAPE);
}

TEST_F(PreviewTest, TheWindowIsTopmostAndCoversTheScreen) {
    put(kShown, bootPicture(20, 10));
    open(kShown);
    EXPECT_NE(GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(GetForegroundWindow(), window_);
    RECT window{};
    GetWindowRect(window_, &window);
    EXPECT_EQ(window.right - window.left, 240);
    EXPECT_EQ(window.bottom - window.top, 320);
    close(VK_ESCAPE);
}

TEST_F(PreviewTest, ADisplayCopyThatCannotBeWrittenLeavesBarAndTextOnly) {
    // The shown file in a read-only folder: no copy can be created beside it.
    put(u"\\My Documents\\Locked\\p.bmp", bootPicture(100, 50));
    const std::filesystem::path locked = hostPath(u"\\My Documents\\Locked");
    // Reading and entering the folder stay allowed, so the preview can load the picture but cannot
    // create a file beside it.
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    open(u"\\My Documents\\Locked\\p.bmp");
    // Restored before the checks, so that a failing one does not leave a folder that cannot be
    // emptied.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    const RECT at{70, 122, 170, 172};
    const ScreenShot screen;
    int picture = 0;
    for (int y = at.top; y < at.bottom; ++y)
        for (int x = at.left; x < at.right; ++x) picture += screen(x, y) != 0;
    EXPECT_EQ(picture, 0) << "no picture pixels";
    expectBar();
    const TextSpan text = textPixels(at);
    EXPECT_GT(text.count, 20);
    EXPECT_GE(text.top, at.bottom) << "the placement was computed from the headers";
    EXPECT_LT(text.top, at.bottom + 4);
    EXPECT_FALSE(exists(u"\\My Documents\\Locked\\p.bmp.tmp"));
    EXPECT_TRUE(boxes().empty());
    close(VK_ESCAPE);
    EXPECT_TRUE(boxes().empty()) << "nothing to delete, nothing to report";
}

}  // namespace
}  // namespace picturetest
