// FillRect of a whole 240 x 320 screen in a memory DC, beside the floor of setting the same
// number of bytes with memset.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "windows.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;

void BM_FillRectScreen(benchmark::State& state) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x9A, 0xC4));
    const RECT all{0, 0, kWidth, kHeight};
    for (auto _ : state) benchmark::DoNotOptimize(FillRect(dc, &all, brush));
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
    DeleteDC(dc);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
}
BENCHMARK(BM_FillRectScreen)->Unit(benchmark::kMicrosecond);

// The floor: the screen's bytes at two a pixel, set in one call.
void BM_MemsetScreen(benchmark::State& state) {
    std::vector<unsigned char> screen(std::size_t{kWidth} * kHeight * 2);
    for (auto _ : state) {
        std::memset(screen.data(), 0x5A, screen.size());
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_MemsetScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
