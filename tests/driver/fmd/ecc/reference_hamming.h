// The Hamming ECC calculation in its plain form, one table lookup per byte, to check the
// word-at-a-time calculation of the driver against.
#pragma once

#include <windows.h>

#include <array>

// The parity table built bit by bit from its definition.
std::array<BYTE, 256> referenceParityTable();

void referenceEccCalculate(const BYTE* data, unsigned length, BYTE* ecc);
