// Eight accumulators take chunks 8 apart, so the products of one round do not wait for each
// other; at the end each is moved down to chunk 0 by its own distance, they are added, and the
// sum is reduced to the register.
#include "fmd/ecc/bch_carryless.h"

#include <immintrin.h>

namespace bch_carryless {

namespace {

constexpr int kLanes = 8;
constexpr int kChunkBytes = 16;

[[gnu::target("pclmul,ssse3")]] inline __m128i byteReversal() {
    return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

[[gnu::target("pclmul,ssse3")]] inline __m128i loadChunk(const BYTE* data, int chunk,
                                                         __m128i reversal) {
    const auto* at = reinterpret_cast<const __m128i*>(data + kChunkBytes * chunk);
    return _mm_shuffle_epi8(_mm_loadu_si128(at), reversal);
}

// accumulator * x^(128 s) mod g, with `key` = keys[s - 1].
[[gnu::target("pclmul,ssse3")]] inline __m128i moveDown(__m128i accumulator, __m128i key) {
    return _mm_xor_si128(_mm_clmulepi64_si128(accumulator, key, 0x00),
                         _mm_clmulepi64_si128(accumulator, key, 0x11));
}

[[gnu::target("pclmul,ssse3")]] inline __m128i loadKey(const FoldKeys& keys, int distance) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys.keys[distance - 1]));
}

// The low and high 64-bit lanes.
[[gnu::target("pclmul,ssse3")]] inline std::uint64_t lowLane(__m128i value) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(value));
}

[[gnu::target("pclmul,ssse3")]] inline std::uint64_t highLane(__m128i value) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(value, value)));
}

[[gnu::target("pclmul,ssse3")]] inline __m128i product(std::uint64_t a, std::uint64_t b) {
    return _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                                _mm_cvtsi64_si128(static_cast<long long>(b)), 0x00);
}

// x^d * A mod g as the encoder's register. T = x^d * A has its coefficient of x^e at bit
// 127 - e, all of them below x^(64 + d), so T / x^d, reflected, is T's bits 64 - d to 127 - d.
// Products of reflected lanes come out one bit low: (T / x^d) * mu's low terms in the lower
// lane, and the quotient times g's low terms in the upper lane, where T's terms below x^d lie.
[[gnu::target("pclmul,ssse3")]] std::uint64_t toRegister(__m128i accumulator,
                                                         const FoldKeys& keys) {
    const __m128i t =
        moveDown(accumulator, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys.toParity)));
    const int unused = 64 - keys.parityBits;
    const std::uint64_t upper = (lowLane(t) >> unused) | (highLane(t) << keys.parityBits);
    const std::uint64_t quotient = upper ^ (lowLane(product(upper, keys.quotient)) << 1);
    const std::uint64_t subtrahend = highLane(product(quotient, keys.generatorLow)) << 1;
    const std::uint64_t lowTerms = highLane(t) ^ subtrahend;
    return lowTerms >> unused;
}

}  // namespace

bool available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}

[[gnu::target("pclmul,ssse3")]] std::uint64_t remainder(const BYTE* data, int blocks,
                                                        const FoldKeys& keys) {
    const __m128i reversal = byteReversal();
    const int chunks = kLanes * blocks;
    __m128i lane[kLanes];
    for (int r = 0; r < kLanes; ++r) lane[r] = loadChunk(data, chunks - kLanes + r, reversal);
    const __m128i round = loadKey(keys, kLanes);
    for (int base = chunks - 2 * kLanes; base >= 0; base -= kLanes) {
        for (int r = 0; r < kLanes; ++r) {
            lane[r] = _mm_xor_si128(moveDown(lane[r], round), loadChunk(data, base + r, reversal));
        }
    }
    __m128i sum = lane[0];
    for (int r = 1; r < kLanes; ++r) sum = _mm_xor_si128(sum, moveDown(lane[r], loadKey(keys, r)));
    return toRegister(sum, keys);
}

}  // namespace bch_carryless
