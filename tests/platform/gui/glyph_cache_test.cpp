// The glyph cache behind text drawing: each character is rendered once per face, pixel size and
// weight and then taken from the cache, the cache keeps within its byte budget by letting the
// least recently used glyphs go, and a glyph rendered again after it went looks the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dib_test_support.h"
#include "platform/font_cache.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 40;

// Draws `text` in DejaVu Sans of `pixels` character height into a fresh 32-bit DIB and returns
// its pixels.
std::vector<std::uint32_t> draw(const std::u16string& text, int pixels, LONG weight = FW_NORMAL) {
    void* bits = nullptr;
    const HBITMAP bitmap = gui_test::createDib(gui_test::dibInfo(kWidth, -kHeight, 32), &bits);
    const HDC dc = gui_test::dcWith(bitmap);
    LOGFONTW logFont{};
    logFont.lfHeight = -pixels;
    logFont.lfWeight = weight;
    const std::u16string face = u"DejaVu Sans";
    face.copy(logFont.lfFaceName, face.size());
    const HFONT font = CreateFontIndirectW(&logFont);
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    RECT area{0, 0, kWidth, kHeight};
    DrawTextW(dc, text.c_str(), -1, &area, 0);
    const auto* first = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> result(first, first + kWidth * kHeight);
    SelectObject(dc, previous);
    DeleteObject(reinterpret_cast<HGDIOBJ>(font));
    DeleteDC(dc);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    return result;
}

class GlyphCacheTest : public testing::Test {
  protected:
    void TearDown() override {
        platform::FontCache::setGlyphCapacity(platform::FontCache::kDefaultGlyphCapacity);
    }
    static platform::GlyphCacheState now() { return platform::FontCache::glyphs(); }
};

TEST_F(GlyphCacheTest, EachCharacterIsRenderedOncePerSizeAndWeight) {
    // Sizes no other drawing of this process uses.
    const auto before = now();
    const auto first = draw(u"Hello", 31);
    const auto afterFirst = now();
    EXPECT_EQ(afterFirst.rendered - before.rendered, 4u) << "H, e, l and o";

    const auto second = draw(u"Hello", 31);
    const auto afterSecond = now();
    EXPECT_EQ(afterSecond.rendered, afterFirst.rendered) << "all from the cache";
    EXPECT_GE(afterSecond.hits - afterFirst.hits, 5u);
    EXPECT_EQ(first, second);

    draw(u"Hello", 32);
    draw(u"Hello", 31, FW_BOLD);
    EXPECT_EQ(now().rendered - afterSecond.rendered, 8u) << "another size, another weight";
}

TEST_F(GlyphCacheTest, StaysWithinItsBudgetAndRendersAgainWhatWent) {
    const auto reference = draw(u"Budget", 27);
    platform::FontCache::setGlyphCapacity(8 * 1024);
    EXPECT_LE(now().bytes, 8u * 1024) << "a smaller budget applies at once";

    // Many distinct glyphs of a size not drawn before: far more than the budget holds.
    std::u16string many;
    for (char16_t c = u'!'; c <= u'~'; ++c) many += c;
    for (int size = 40; size < 44; ++size) {
        draw(many, size);
        const auto state = now();
        EXPECT_LE(state.bytes, state.capacity);
        EXPECT_EQ(state.capacity, 8u * 1024);
    }
    const auto beforeRedraw = now();
    EXPECT_LT(beforeRedraw.glyphs, 4u * many.size()) << "glyphs went";

    // "Budget" was used least recently: it is rendered again, and looks the same.
    EXPECT_EQ(draw(u"Budget", 27), reference);
    EXPECT_GE(now().rendered - beforeRedraw.rendered, 5u);
}

}  // namespace
