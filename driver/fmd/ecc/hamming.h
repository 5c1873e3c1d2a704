// Hamming ECC of 512-byte blocks: three bytes of line and column parity that correct one flipped
// data bit, recognise one flipped ECC bit and detect two-bit errors. Pure arithmetic on the
// caller's buffers; the driver's page check (fmd/controller/hamming_check.h) reports.
#pragma once

#include <windows.h>

#include <array>

// The SmartMedia parity table, indexed by a byte value. Bits 0-5: parities of the bit groups
// 0,2,4,6 / 1,3,5,7 / 0,1,4,5 / 2,3,6,7 / 0-3 / 4-7; bit 6: parity of all eight bits; bit 7: 0.
extern const std::array<BYTE, 256> eccParityTable;

// Results of eccCorrectBlock.
constexpr int kEccClean = 0;
constexpr int kEccDataBitCorrected = 1;
constexpr int kEccCodeBitCorrected = 2;
constexpr int kEccUncorrectable = -1;

// Writes the three ECC bytes of the first `length` bytes of `data` (the driver passes 512).
void eccCalculate(const BYTE* data, unsigned length, BYTE* ecc);

// Compares the stored ECC of one 512-byte block with the one calculated from the data as read.
// 0 = clean, 1 = one data bit corrected in `data`, 2 = one stored ECC bit was wrong (readEcc is
// overwritten with calcEcc), -1 = uncorrectable (nothing changed).
int eccCorrectBlock(BYTE* data, BYTE* readEcc, const BYTE* calcEcc);
