// Binary BCH codecs correcting up to four bit errors: bch13 over GF(2^13) protects 512-byte page
// quarters with 7 parity bytes, bch8 over GF(2^8) protects short records with 4 parity bytes.
// The tables are built by Init and released by Free; the codecs refuse to work without them.
#pragma once

#include <windows.h>

void bch13Init();
void bch13Free();
void bch13Encode(const BYTE* data, BYTE* parity);
// 1 = clean or corrected in place, 0 = uncorrectable. *errors (when given) = 0 for a clean
// codeword, else the degree of the error locator found.
int bch13Decode(BYTE* data, BYTE* parity, int* errors);

void bch8Init();
void bch8Free();
// `lengthBits` is a whole number of bytes given in bits, at most 27 bytes.
void bch8Encode(const BYTE* data, int lengthBits, BYTE* parity);
int bch8Decode(BYTE* data, int lengthBits, BYTE* parity, int* errors);
