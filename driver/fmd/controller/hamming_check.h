// The 1-bit mode data check of a page read: the Hamming ECC of each 512-byte quarter compared
// and corrected by the codec, with the driver's messages on the kernel debug output. The wording
// of the correction messages tells a plain read from the read-back of a write verification; the
// part number they carry is the quarter being checked.
#pragma once

#include <windows.h>

enum class EccWording { Reading, VerifyingWrite };

// One 512-byte block: the codec's result (kEccClean, kEccDataBitCorrected, kEccCodeBitCorrected,
// kEccUncorrectable) with its message, `part` being the quarter it belongs to.
int ffsCorrectData(BYTE* data, BYTE* readEcc, const BYTE* calcEcc, EccWording wording, int part);

// Checks and corrects a page (2048 bytes, 12 ECC bytes) or one block (512 bytes, 3 ECC bytes).
// TRUE = data usable. Any other pair of lengths is reported and changes nothing.
BOOL eccCorrect(BYTE* data, int length, BYTE* readEcc, int eccLength, EccWording wording);
