// The BCH encoder's remainder by carry-less multiplication. The parity is the remainder of the
// data polynomial modulo the generator g(x), so the data folds as a wide CRC does: a 128-bit
// accumulator A standing for the high end of the data is carried down the buffer as
// A * x^(128 s) mod g, two 64 x 64-bit carry-less products per 16-byte chunk, with constants
// x^k mod g fixed by the code. What is left is 16 bytes with the same remainder as the bytes
// they replace, which the byte table finishes. PCLMULQDQ on x86-64 processors that have it.
//
// Layout in the 128-bit registers: a 16-byte chunk is loaded byte-reversed, so that register
// bit P holds the coefficient of x^(127 - P) relative to the chunk (the reflected form of the
// encoder's shift register, whose bit 0 holds the highest term). The low 64-bit lane is then the
// upper half of the chunk. A carry-less product of two reflected lanes is the reflected product
// times x, so every constant is x^(k - 1) mod g, stored reflected.
#pragma once

#include <windows.h>

#include <cstdint>

namespace bch_carryless {

// Bytes folded per round: eight independent 16-byte accumulators.
inline constexpr int kBlockBytes = 128;

// Constants of one code. keys[s - 1] moves an accumulator down s chunks (s = 1 to 8); lane 0
// multiplies the accumulator's upper half, lane 1 its lower half.
struct FoldKeys {
    std::uint64_t keys[8][2];
};

// x^k mod g(x) of a generator with `degree` (bit i = coefficient of x^i, x^degree included).
constexpr std::uint64_t powerModGenerator(int k, std::uint64_t generator, int degree) {
    std::uint64_t remainder = 1;
    for (int i = 0; i < k; ++i) {
        remainder <<= 1;
        if ((remainder >> degree) & 1) remainder ^= generator;
    }
    return remainder;
}

// Bit p of the result is bit 63 - p of `lane`.
constexpr std::uint64_t reflect64(std::uint64_t lane) {
    std::uint64_t reflected = 0;
    for (int p = 0; p < 64; ++p) reflected |= ((lane >> p) & 1) << (63 - p);
    return reflected;
}

constexpr FoldKeys foldKeys(std::uint64_t generator, int degree) {
    FoldKeys keys{};
    for (int s = 1; s <= 8; ++s) {
        keys.keys[s - 1][0] = reflect64(powerModGenerator(128 * s + 64 - 1, generator, degree));
        keys.keys[s - 1][1] = reflect64(powerModGenerator(128 * s - 1, generator, degree));
    }
    return keys;
}

// Whether this processor has carry-less multiply (and the byte shuffle the fold uses).
bool available();

// Folds `blocks` (at least 1) blocks of kBlockBytes at `data` into the 16 bytes `folded`, in the
// data's own byte and bit layout, whose remainder modulo g equals that of the blocks. Only when
// available().
void fold(const BYTE* data, int blocks, const FoldKeys& keys, BYTE* folded);

}  // namespace bch_carryless
