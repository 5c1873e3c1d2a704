// The BCH encoder's remainder by carry-less multiplication. The parity is the remainder of the
// data polynomial modulo the generator g(x) of degree d, so the data folds as a wide CRC does: a
// 128-bit accumulator A standing for the high end of the data is carried down the buffer as
// A * x^(128 s) mod g, two 64 x 64-bit carry-less products per 16-byte chunk, with constants
// x^k mod g fixed by the code. The last accumulator A becomes x^d * A mod g in two steps: one
// more fold to T = x^d * A (of degree below 64 + d), then Barrett's reduction of T, whose
// quotient by g is floor(floor(T / x^d) * mu / x^64) with mu = floor(x^(64 + d) / g). The result
// is the encoder's shift register after the blocks. PCLMULQDQ on x86-64 processors that have it.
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

// Constants of one code. Each pair of keys multiplies an accumulator's upper half (lane 0) and
// lower half (lane 1): keys[s - 1] moves it down s chunks (s = 1 to 8), toParity multiplies it
// by x^d. The rest are Barrett's: mu without its x^64 term and g without its x^d term.
struct FoldKeys {
    std::uint64_t keys[8][2];
    std::uint64_t toParity[2];
    std::uint64_t quotient;
    std::uint64_t generatorLow;
    int parityBits;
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

// floor(x^(64 + degree) / g(x)) without its x^64 term, by long division from the top bit down:
// a subtraction of g while bit i is brought in is the quotient's term x^i.
constexpr std::uint64_t barrettQuotient(std::uint64_t generator, int degree) {
    std::uint64_t remainder = 0;
    std::uint64_t quotient = 0;
    for (int i = 64 + degree; i >= 0; --i) {
        remainder = remainder << 1 | (i == 64 + degree ? 1 : 0);
        if ((remainder >> degree) & 1) {
            remainder ^= generator;
            if (i < 64) quotient |= std::uint64_t{1} << i;
        }
    }
    return quotient;
}

// Bit p of the result is bit 63 - p of `lane`.
constexpr std::uint64_t reflect64(std::uint64_t lane) {
    std::uint64_t reflected = 0;
    for (int p = 0; p < 64; ++p) reflected |= ((lane >> p) & 1) << (63 - p);
    return reflected;
}

// For a generator of degree 1 to 63.
constexpr FoldKeys foldKeys(std::uint64_t generator, int degree) {
    FoldKeys keys{};
    for (int s = 1; s <= 8; ++s) {
        keys.keys[s - 1][0] = reflect64(powerModGenerator(128 * s + 64 - 1, generator, degree));
        keys.keys[s - 1][1] = reflect64(powerModGenerator(128 * s - 1, generator, degree));
    }
    keys.toParity[0] = reflect64(powerModGenerator(64 + degree - 1, generator, degree));
    keys.toParity[1] = reflect64(powerModGenerator(degree - 1, generator, degree));
    keys.quotient = reflect64(barrettQuotient(generator, degree));
    keys.generatorLow = reflect64(generator ^ std::uint64_t{1} << degree);
    keys.parityBits = degree;
    return keys;
}

// Whether the fold is in this build. It is built for x86-64 alone (bch_carryless.cpp is compiled
// there only): the other processors the driver is built for, the device's ARM926 among them, have
// no carry-less multiply, and there the engine never calls the two functions below.
#if defined(__x86_64__)
inline constexpr bool kBuilt = true;
#else
inline constexpr bool kBuilt = false;
#endif

// Whether this processor has carry-less multiply (and the byte shuffle the fold uses).
bool available();

// The encoder's shift register (bit d - 1 - j = coefficient of x^j of the remainder) after the
// `blocks` (at least 1) blocks of kBlockBytes at `data`. Only when available().
std::uint64_t remainder(const BYTE* data, int blocks, const FoldKeys& keys);

}  // namespace bch_carryless
