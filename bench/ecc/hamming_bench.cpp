// Speed of the Hamming ECC: the calculation of one 512-byte block and the driver's check of a
// clean page.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "fmd/controller/hamming_check.h"
#include "fmd/ecc/hamming.h"

namespace {

// The fixed seed gives the same bytes on every run, so two timings never differ because of their
// input.
std::vector<BYTE> randomData(std::size_t count) {
    std::mt19937 random(0xECC0001);
    std::vector<BYTE> data(count);
    for (auto& b : data) b = static_cast<BYTE>(random());
    return data;
}

void BM_EccCalculate512(benchmark::State& state) {
    const std::vector<BYTE> data = randomData(512);
    std::array<BYTE, 3> ecc{};
    for (auto _ : state) {
        eccCalculate(data.data(), 512, ecc.data());
        // These two calls make the compiler assume the code is read and memory changes, so it
        // cannot drop the calculation or do it once outside the loop.
        benchmark::DoNotOptimize(ecc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_EccCalculate512);

void BM_EccCorrectCleanPage(benchmark::State& state) {
    std::vector<BYTE> page = randomData(2048);
    std::array<BYTE, 12> ecc{};
    // One 3-byte code per 512-byte quarter: quarter 2 starts at byte 1024 and its code at byte 6.
    // The codes come from the page itself, so the loop finds nothing to correct.
    for (int q = 0; q < 4; ++q) eccCalculate(page.data() + 512 * q, 512, ecc.data() + 3 * q);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            eccCorrect(page.data(), 2048, ecc.data(), 12, EccWording::Reading));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_EccCorrectCleanPage);

}  // namespace
