// DrawTextW and GetTextExtentPoint32W of the preview's loading text in a memory DC. The
// cached cases draw with glyphs already in the glyph cache, as every drawing after the first
// does; the last one gives the cache no room, so every glyph is hinted and rendered each time.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/font_cache.h"
#include "windows.h"

namespace {

constexpr const char16_t* kText = u"System is loading......";

struct TextDc {
    explicit TextDc(LONG height) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, 240, 40);
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
        font = fontOf(height);
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
    }
    ~TextDc() {
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(reinterpret_cast<HGDIOBJ>(font));
        DeleteDC(dc);
        DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    }
    static HFONT fontOf(LONG height) {
        LOGFONTW logFont{};
        logFont.lfHeight = height;
        logFont.lfWeight = FW_NORMAL;
        const std::u16string face = u"DejaVu Sans";
        face.copy(logFont.lfFaceName, face.size());
        return CreateFontIndirectW(&logFont);
    }
    HDC dc;
    HBITMAP bitmap;
    HFONT font;
};

void DrawCachedLine(benchmark::State& state) {
    TextDc text(12);
    RECT area{0, 0, 240, 40};
    for (auto _ : state) benchmark::DoNotOptimize(DrawTextW(text.dc, kText, -1, &area, 0));
}
BENCHMARK(DrawCachedLine);

void MeasureCachedLine(benchmark::State& state) {
    TextDc text(12);
    SIZE size{};
    for (auto _ : state) benchmark::DoNotOptimize(GetTextExtentPoint32W(text.dc, kText, 23, &size));
}
BENCHMARK(MeasureCachedLine);

void DrawLineWithoutTheCache(benchmark::State& state) {
    TextDc text(12);
    RECT area{0, 0, 240, 40};
    platform::FontCache::setGlyphCapacity(0);  // every glyph hinted and rendered again
    for (auto _ : state) benchmark::DoNotOptimize(DrawTextW(text.dc, kText, -1, &area, 0));
    platform::FontCache::setGlyphCapacity(platform::FontCache::kDefaultGlyphCapacity);
}
BENCHMARK(DrawLineWithoutTheCache);

}  // namespace
