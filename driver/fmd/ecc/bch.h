// Binary BCH codecs correcting up to four bit errors: bch13 over GF(2^13) protects 512-byte page
// quarters with 7 parity bytes, bch8 over GF(2^8) protects short records with 4 parity bytes.
// The tables are built by Init and released by Free; the codecs refuse to work without them:
// encode leaves the parity untouched, decode returns 0 (with *errors 0) and changes nothing.
#pragma once

#include <windows.h>

void bch13Init();
void bch13Free();
void bch13Encode(const BYTE* data, BYTE* parity);
// 1 = clean or corrected in place, 0 = uncorrectable. *errors (when given) = 0 for a clean
// codeword, else the degree of the error locator found.
int bch13Decode(BYTE* data, BYTE* parity, int* errors);

// bch13's two encoders give the same parity: the byte tables, and carry-less multiplication
// (PCLMULQDQ) on x86-64 processors that have it. bch13Encode and bch13Decode use the carry-less
// one where the processor has it; both are open to callers so that each can be checked anywhere.
enum class Bch13Encoder { Table, CarryLess };
bool bch13HasEncoder(Bch13Encoder encoder);
// bch13Encode with the given encoder; refused like a missing table when the processor lacks it.
void bch13EncodeWith(Bch13Encoder encoder, const BYTE* data, BYTE* parity);

void bch8Init();
void bch8Free();
// `lengthBits` is a whole number of bytes given in bits, at most 27 bytes; only lengthBits / 8
// whole bytes count, in encode and decode alike. A negative length or one above 27 bytes is
// refused like a missing table.
void bch8Encode(const BYTE* data, int lengthBits, BYTE* parity);
int bch8Decode(BYTE* data, int lengthBits, BYTE* parity, int* errors);

// The error positions the decoders use: where the error locator 1 + locator[1] x + ... +
// locator[degree] x^degree (polynomial form; locator[0] stands for 1) vanishes, as codeword
// positions (0 = bit 7 of parity byte 0, parity bits first, then the data bits), highest first,
// at most `degree` (0-4) of them; `positions` holds `degree` entries. Returns how many were
// found, or -1 when the codec has no tables or an argument is out of range. The result is the
// one a Chien search over the codeword would give.
int bch13FindErrors(const int* locator, int degree, int* positions);
int bch8FindErrors(const int* locator, int degree, int lengthBits, int* positions);
