// Speed of the BCH codecs: bch13 encode (with the encoder chosen for the processor and with each
// encoder by name) and decode of a 512-byte quarter (clean, one error, four errors) and bch8
// encode and decode of a 96-bit message. Decoding benchmarks restore the damaged codeword from a
// copy before every decode.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "fmd/ecc/bch.h"

namespace {

std::vector<BYTE> randomData(std::size_t count) {
    std::mt19937 random(0xB0C0001);
    std::vector<BYTE> data(count);
    for (auto& b : data) b = static_cast<BYTE>(random());
    return data;
}

void flipDataBit(std::vector<BYTE>& data, int bit) {
    data[bit / 8] ^= static_cast<BYTE>(0x80 >> (bit % 8));
}

void BM_Bch13Encode(benchmark::State& state) {
    bch13Init();
    const std::vector<BYTE> data = randomData(512);
    std::array<BYTE, 7> parity{};
    for (auto _ : state) {
        bch13Encode(data.data(), parity.data());
        benchmark::DoNotOptimize(parity);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
    bch13Free();
}
BENCHMARK(BM_Bch13Encode);

// Each of bch13's encoders by name; BM_Bch13Encode runs the one chosen for this processor.
void BM_Bch13EncodeWith(benchmark::State& state, Bch13Encoder encoder) {
    if (!bch13HasEncoder(encoder)) {
        state.SkipWithError("this processor has no carry-less multiply");
        return;
    }
    bch13Init();
    const std::vector<BYTE> data = randomData(512);
    std::array<BYTE, 7> parity{};
    for (auto _ : state) {
        bch13EncodeWith(encoder, data.data(), parity.data());
        benchmark::DoNotOptimize(parity);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
    bch13Free();
}
BENCHMARK_CAPTURE(BM_Bch13EncodeWith, table, Bch13Encoder::Table);
BENCHMARK_CAPTURE(BM_Bch13EncodeWith, carry_less, Bch13Encoder::CarryLess);

// state.range(0): data bits flipped before each decode. The time per iteration is the time per
// 512-byte block; it includes restoring the 519 damaged bytes, which costs far less than the
// decode and less than pausing the clock would.
void BM_Bch13Decode(benchmark::State& state) {
    bch13Init();
    const std::vector<BYTE> original = randomData(512);
    std::array<BYTE, 7> parity{};
    bch13Encode(original.data(), parity.data());
    std::vector<BYTE> damaged = original;
    const int flips[] = {7, 1300, 2601, 4095};
    for (int i = 0; i < state.range(0); ++i) flipDataBit(damaged, flips[i]);

    std::vector<BYTE> data(512);
    std::array<BYTE, 7> readParity{};
    int errors = 0;
    for (auto _ : state) {
        std::memcpy(data.data(), damaged.data(), 512);
        readParity = parity;
        benchmark::DoNotOptimize(bch13Decode(data.data(), readParity.data(), &errors));
        benchmark::ClobberMemory();
    }
    if (errors != state.range(0) || data != original) state.SkipWithError("not corrected");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
    bch13Free();
}
BENCHMARK(BM_Bch13Decode)->Arg(0)->Arg(1)->Arg(4);

void BM_Bch8Encode96(benchmark::State& state) {
    bch8Init();
    const std::vector<BYTE> data = randomData(12);
    std::array<BYTE, 4> parity{};
    for (auto _ : state) {
        bch8Encode(data.data(), 96, parity.data());
        benchmark::DoNotOptimize(parity);
        benchmark::ClobberMemory();
    }
    bch8Free();
}
BENCHMARK(BM_Bch8Encode96);

// state.range(0): data bits flipped before each decode.
void BM_Bch8Decode96(benchmark::State& state) {
    bch8Init();
    const std::vector<BYTE> original = randomData(12);
    std::array<BYTE, 4> parity{};
    bch8Encode(original.data(), 96, parity.data());
    std::vector<BYTE> damaged = original;
    const int flips[] = {3, 40, 77, 95};
    for (int i = 0; i < state.range(0); ++i) flipDataBit(damaged, flips[i]);

    std::vector<BYTE> data(12);
    std::array<BYTE, 4> readParity{};
    int errors = 0;
    for (auto _ : state) {
        std::memcpy(data.data(), damaged.data(), 12);
        readParity = parity;
        benchmark::DoNotOptimize(bch8Decode(data.data(), 96, readParity.data(), &errors));
        benchmark::ClobberMemory();
    }
    if (errors != state.range(0) || data != original) state.SkipWithError("not corrected");
    bch8Free();
}
BENCHMARK(BM_Bch8Decode96)->Arg(0)->Arg(1)->Arg(4);

}  // namespace
