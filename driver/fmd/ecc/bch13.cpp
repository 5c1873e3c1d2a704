// bch13: the BCH codec over GF(2^13) that protects each 512-byte quarter of a page with 7 parity
// bytes (codeword of 4148 bits). Holds the codec's driver-wide tables.
#include "fmd/ecc/bch.h"
#include "fmd/ecc/bch_engine.h"

namespace {

constexpr int kQuarterBytes = 512;

constinit BchEngine<Bch13Params> bch13;

using Engine = BchEngine<Bch13Params>;

Engine::Encoder engineEncoder(Bch13Encoder encoder) {
    return encoder == Bch13Encoder::CarryLess ? Engine::Encoder::CarryLess : Engine::Encoder::Table;
}

}  // namespace

void bch13Init() { bch13.init(); }

void bch13Free() { bch13.release(); }

void bch13Encode(const BYTE* data, BYTE* parity) { bch13.encode(data, kQuarterBytes, parity); }

bool bch13HasEncoder(Bch13Encoder encoder) { return Engine::hasEncoder(engineEncoder(encoder)); }

void bch13EncodeWith(Bch13Encoder encoder, const BYTE* data, BYTE* parity) {
    bch13.encodeWith(engineEncoder(encoder), data, kQuarterBytes, parity);
}

int bch13Decode(BYTE* data, BYTE* parity, int* errors) {
    return bch13.decode(data, kQuarterBytes, parity, errors);
}

int bch13FindErrors(const int* locator, int degree, int* positions) {
    return bch13.findErrors(locator, degree, kQuarterBytes, positions);
}
