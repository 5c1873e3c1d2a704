// The BCH engine behind the bch13 and bch8 codecs: a systematic, shortened binary BCH code over
// GF(2^m) that corrects up to four flipped bits of a codeword made of `dataBytes` data bytes and
// the parity bytes. One engine object holds the tables of one codec; the object itself is the
// codec's driver-wide state, and the mathematics reads nothing else.
//
// Codeword layout: parity byte i, bit 7 - k is the coefficient of x^(8i + k); data byte i,
// bit 7 - k is the coefficient of x^(parityBits + 8i + k). The parity is x^parityBits * D(x)
// mod g(x); unused low bits of the last parity byte are 0.
//
// Every operation refuses to run while a table is missing (after a failed Init or after Free):
// encode leaves the parity untouched, decode returns 0 and touches nothing, findErrors returns
// -1. Nothing is allocated per call.
#pragma once

#include <windows.h>

#include <cstdint>

#include "fmd/ecc/bch_params.h"

template <class Params>
class BchEngine {
  public:
    using Register = typename Params::Register;
    static constexpr int kFieldBits = Params::fieldBits;
    static constexpr int kFieldSize = (1 << kFieldBits) - 1;
    static constexpr int kCorrectable = 4;
    static constexpr int kSyndromes = 2 * kCorrectable;
    static constexpr int kParityBits = Params::parityBits;
    static constexpr int kParityBytes = (kParityBits + 7) / 8;
    static constexpr int kMaxDataBytes = Params::maxDataBytes;

    // The two ways of computing the parity, with the same results: the byte tables, and
    // carry-less multiplication (bch_carryless.h) for whole 128-byte blocks with the tables for
    // the rest, on processors that have it.
    enum class Encoder { Table, CarryLess };

    constexpr BchEngine() = default;

    static bool hasEncoder(Encoder encoder);
    // The encoder that encode and decode use: carry-less where the processor has it.
    static Encoder preferredEncoder();

    // Allocates (LocalAlloc, LPTR) every table that is missing and rebuilds the content of all of
    // them. At the first allocation that fails it prints "Out of memory.\r\n" and returns; the
    // tables already allocated are kept for a later Init or Free.
    void init();
    // LocalFrees every allocated table and forgets it.
    void release();
    bool ready() const;

    // Writes the kParityBytes parity bytes of `dataBytes` (0 to kMaxDataBytes) data bytes.
    void encode(const BYTE* data, int dataBytes, BYTE* parity) const;
    // The same with a chosen encoder; refused like a missing table when the processor lacks it.
    void encodeWith(Encoder encoder, const BYTE* data, int dataBytes, BYTE* parity) const;

    // Checks the codeword and corrects it in place. 1 = clean or corrected, 0 = uncorrectable
    // (or refused: not ready, bad length). *errors (when given) = 0 for a clean codeword or a
    // refusal, else the degree of the error locator. Clears the unused bits of the last parity
    // byte before anything else.
    int decode(BYTE* data, int dataBytes, BYTE* parity, int* errors) const;

    // Positions of the codeword of `dataBytes` data bytes at which the error locator
    // 1 + locator[1] x + ... + locator[degree] x^degree (polynomial form; locator[0] is taken as
    // 1) vanishes, as a Chien search from the last position down records them: highest first,
    // at most `degree` of them. Returns how many; -1 when not ready or degree or length is out
    // of range. `positions` holds at least `degree` entries.
    int findErrors(const int* locator, int degree, int dataBytes, int* positions) const;

  private:
    static constexpr int kSliceBytes = sizeof(Register);
    // Berlekamp's working polynomials: degree up to t plus a shift of up to 2t.
    static constexpr int kLocatorLength = 3 * kCorrectable + 1;

    // Tables.
    bool allocateTables();
    void buildField();
    void buildEncoder();
    void buildSyndromeTable();

    // Field arithmetic (polynomial form).
    int modFieldSize(int exponent) const;
    int multiply(int a, int b) const;
    int divide(int a, int b) const;
    int inverse(int a) const;
    int squareRoot(int a) const;
    int scaledPower(int coefficient, int exponent) const;

    // Encode.
    const Register* encoderSlice(int zeroBytesAfter) const;
    Register remainder(Encoder encoder, const BYTE* data, int dataBytes) const;
    Register tableRemainder(Register reg, const BYTE* data, int dataBytes) const;
    Register carryLessRemainder(const BYTE* data, int dataBytes) const;
    static void storeParity(Register remainder, BYTE* parity);

    // Syndromes and locator.
    void syndromes(const BYTE* parityDifference, int* syndrome) const;
    int berlekamp(const int* syndrome, int* locator) const;

    // Roots and correction.
    int solveLinearized(int c4, int c2, int c1, int value, int* solutions) const;
    int quarticCandidates(const int* locator, int* candidates) const;
    int rootCandidates(const int* locator, int degree, int* candidates) const;
    int evaluateReversed(const int* locator, int degree, int x) const;
    int locateRoots(const int* locator, int degree, int codewordBits, int* positions) const;
    static void flipCodewordBit(BYTE* data, BYTE* parity, int position);
    static bool validLength(int dataBytes) { return dataBytes >= 0 && dataBytes <= kMaxDataBytes; }

    std::int16_t* power_ = nullptr;     // alpha^i, 2^m entries
    std::int16_t* log_ = nullptr;       // logarithm, -1 for 0, 2^m entries
    Register* encoder_ = nullptr;       // remainder of one byte, 256 entries
    std::int16_t* syndrome_ = nullptr;  // 256 rows of 8: log of byte b at alpha^j, j = 1-8
    // Slices 1 to kSliceBytes - 1 of the encoder, 256 entries each: remainder of a byte followed
    // by that many zero bytes.
    Register* wideEncoder_ = nullptr;
};

extern template class BchEngine<Bch13Params>;
extern template class BchEngine<Bch8Params>;
