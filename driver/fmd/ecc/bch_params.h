// The two BCH codes of the driver: binary, primitive, narrow-sense, shortened codes correcting
// four bit errors. bch13 protects 512-byte page quarters, bch8 the short SectorInfo records.
// The generator g(x) is the product of the minimal polynomials of alpha, alpha^3, alpha^5 and
// alpha^7; the shift register of the encoder holds the coefficient of x^j of the remainder in bit
// parityBits - 1 - j, so the register constant is g without its leading term, reflected.
#pragma once

#include <cstdint>

namespace bch_detail {

// Bit j of the result is the coefficient of x^(bits - 1 - j) of `polynomial`.
constexpr std::uint64_t reflectLowTerms(std::uint64_t polynomial, int bits) {
    std::uint64_t reflected = 0;
    for (int j = 0; j < bits; ++j) {
        reflected |= ((polynomial >> (bits - 1 - j)) & 1) << j;
    }
    return reflected;
}

}  // namespace bch_detail

struct Bch13Params {
    static constexpr int fieldBits = 13;
    static constexpr unsigned primitivePolynomial = 0x25AF;  // x^13+x^10+x^8+x^7+x^5+x^3+x^2+x+1
    static constexpr int parityBits = 52;
    static constexpr std::uint64_t generator = 0x1000061B19E2E9;
    using Register = std::uint64_t;
    static constexpr Register reflectedGenerator = 0x000974798D860000;
    static constexpr int maxDataBytes = 512;
};

struct Bch8Params {
    static constexpr int fieldBits = 8;
    static constexpr unsigned primitivePolynomial = 0x171;  // x^8+x^6+x^5+x^4+1
    static constexpr int parityBits = 32;
    static constexpr std::uint64_t generator = 0x17E85B4EF;
    using Register = std::uint32_t;
    static constexpr Register reflectedGenerator = 0xF72DA17E;
    static constexpr int maxDataBytes = 27;  // the codeword must fit in 255 bits
};

template <class Params>
constexpr bool consistentBchParams() {
    constexpr int n = (1 << Params::fieldBits) - 1;
    return (Params::generator >> Params::parityBits) == 1 &&
           bch_detail::reflectLowTerms(Params::generator, Params::parityBits) ==
               Params::reflectedGenerator &&
           Params::parityBits <= static_cast<int>(8 * sizeof(typename Params::Register)) &&
           (Params::primitivePolynomial >> Params::fieldBits) == 1 &&
           8 * Params::maxDataBytes + Params::parityBits <= n;
}
static_assert(consistentBchParams<Bch13Params>());
static_assert(consistentBchParams<Bch8Params>());
