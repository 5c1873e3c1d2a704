// A BCH codec written plainly from the codec description, byte at a time: byte-wise shift
// register encoder, syndromes from every nonzero byte of the codeword, Berlekamp's algorithm in
// its tabular form (one row per syndrome, odd discrepancies taken as zero) and a Chien search
// over the shortened codeword. The driver's fast codecs must give the same results bit for bit.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <vector>

class ReferenceBch {
  public:
    ReferenceBch(int fieldBits, unsigned primitivePolynomial, std::uint64_t reflectedGenerator,
                 int parityBits);

    int fieldSize() const { return n_; }
    int parityBits() const { return d_; }
    int parityBytes() const { return (d_ + 7) / 8; }

    void encode(const BYTE* data, int dataBytes, BYTE* parity) const;
    int decode(BYTE* data, int dataBytes, BYTE* parity, int* errors) const;
    // Positions p, from codewordBits - 1 down, where the locator (polynomial form, locator[0]
    // standing for 1) vanishes at alpha^-p; stops after `degree` of them.
    std::vector<int> chienSearch(const int* locator, int degree, int codewordBits) const;

    int alphaPower(int exponent) const { return power_[exponent % n_]; }
    int multiply(int a, int b) const;

  private:
    int berlekamp(const int* syndrome, int* locator) const;

    int m_;
    int n_;
    int d_;
    std::uint64_t reflectedGenerator_;
    std::vector<int> power_;
    std::vector<int> log_;
    std::array<std::uint64_t, 256> encoder_{};
    std::vector<std::array<int, 9>> syndrome_;  // [byte][j], j = 1-8, logarithm or -1
};

// The two codecs of the driver, with the constants of their description.
const ReferenceBch& referenceBch13();
const ReferenceBch& referenceBch8();
