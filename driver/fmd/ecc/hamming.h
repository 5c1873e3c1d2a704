// Hamming ECC of 512-byte blocks: three bytes of line and column parity that correct one flipped
// data bit, recognise one flipped ECC bit and detect two-bit errors.
#pragma once

#include <windows.h>

// Writes the three ECC bytes of the first `length` bytes of `data` (the driver passes 512).
void eccCalculate(const BYTE* data, unsigned length, BYTE* ecc);

// Compares the stored ECC of one 512-byte block with the one calculated from the data as read.
// 0 = clean, 1 = one data bit corrected in `data`, 2 = one stored ECC bit was wrong (readEcc is
// overwritten with calcEcc), -1 = uncorrectable.
int ffsCorrectData(BYTE* data, BYTE* readEcc, const BYTE* calcEcc);

// Checks and corrects a page (2048 bytes, 12 ECC bytes) or one block (512 bytes, 3 ECC bytes).
// TRUE = data usable.
BOOL eccCorrect(BYTE* data, int length, BYTE* readEcc, int eccLength);
