// bch8: the BCH codec over GF(2^8) that protects the short messages of the SectorInfo protection
// record (up to 27 bytes) with 4 parity bytes. Holds the codec's driver-wide tables.
//
// Lengths arrive in bits; only whole bytes count, and the codeword is those bytes plus the 32
// parity bits, in encode and decode alike. A negative length or one above 27 bytes is refused.
#include "fmd/ecc/bch.h"
#include "fmd/ecc/bch_engine.h"

namespace {

constinit BchEngine<Bch8Params> bch8;

// -1 (refused by the engine) for a negative length.
int wholeBytes(int lengthBits) { return lengthBits < 0 ? -1 : lengthBits / 8; }

}  // namespace

void bch8Init() { bch8.init(); }

void bch8Free() { bch8.release(); }

void bch8Encode(const BYTE* data, int lengthBits, BYTE* parity) {
    bch8.encode(data, wholeBytes(lengthBits), parity);
}

int bch8Decode(BYTE* data, int lengthBits, BYTE* parity, int* errors) {
    return bch8.decode(data, wholeBytes(lengthBits), parity, errors);
}

int bch8FindErrors(const int* locator, int degree, int lengthBits, int* positions) {
    return bch8.findErrors(locator, degree, wholeBytes(lengthBits), positions);
}
