// Eight accumulators take chunks 8 apart, so the products of one round do not wait for each
// other; at the end each is moved down to chunk 0 by its own distance and they are added.
#include "fmd/ecc/bch_carryless.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bch_carryless {

#if defined(__x86_64__)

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

}  // namespace

bool available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}

[[gnu::target("pclmul,ssse3")]] void fold(const BYTE* data, int blocks, const FoldKeys& keys,
                                          BYTE* folded) {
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
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), _mm_shuffle_epi8(sum, reversal));
}

#else

bool available() { return false; }

void fold(const BYTE*, int, const FoldKeys&, BYTE*) {}

#endif

}  // namespace bch_carryless
