/*
 * Builds the parity table from its bit groups and folds a block's bytes through it into three ECC
 * bytes, using the XOR of the addresses of odd-parity bytes.
 */
#include "driver/fmd/ecc/reference_hamming.h"

namespace {

unsigned bitOf(unsigned value, unsigned bit) { return (value >> bit) & 1; }

unsigned parityOfBits(unsigned value, std::initializer_list<unsigned> bits) {
    unsigned parity = 0;
    for (unsigned bit : bits) parity ^= bitOf(value, bit);
    return parity;
}

}  // namespace

// Bits 0 to 5 hold three pairs of column parities and bit 6 the parity of the whole byte.
std::array<BYTE, 256> referenceParityTable() {
    std::array<BYTE, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = static_cast<BYTE>(
            parityOfBits(b, {0, 2, 4, 6}) | parityOfBits(b, {1, 3, 5, 7}) << 1 |
            parityOfBits(b, {0, 1, 4, 5}) << 2 | parityOfBits(b, {2, 3, 6, 7}) << 3 |
            parityOfBits(b, {0, 1, 2, 3}) << 4 | parityOfBits(b, {4, 5, 6, 7}) << 5 |
            parityOfBits(b, {0, 1, 2, 3, 4, 5, 6, 7}) << 6);
    }
    return table;
}

void referenceEccCalculate(const BYTE* data, unsigned length, BYTE* ecc) {
    static const std::array<BYTE, 256> table = referenceParityTable();
    std::uint32_t col = 0;
    std::uint32_t lo = 0;
    std::uint32_t le = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        const BYTE t = table[data[i]];
        col ^= t & 0x3F;
        if ((t & 0x40) != 0) {
            // Only bytes of odd parity count: lo gathers their addresses and le the complements.
            lo ^= i;
            le ^= ~i;
        }
    }
    BYTE bytes[3] = {};
    for (unsigned k = 0; k < 4; ++k) {
        bytes[0] |=
            static_cast<BYTE>(bitOf(lo, 5 + k) << (2 * k + 1) | bitOf(le, 5 + k) << (2 * k));
        bytes[1] |= static_cast<BYTE>(bitOf(lo, k) << (2 * k + 1) | bitOf(le, k) << (2 * k));
    }
    // Address bits 0 to 8 are used, so bit 4 lands here beside the columns.
    bytes[2] = static_cast<BYTE>(col << 2 | bitOf(lo, 4) << 1 | bitOf(le, 4));
    // Inverted, so an erased block gets FF FF FF.
    for (unsigned i = 0; i < 3; ++i) ecc[i] = static_cast<BYTE>(~bytes[i]);
}
