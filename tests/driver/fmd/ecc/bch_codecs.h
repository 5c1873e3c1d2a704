// The BCH codecs as the tests see them: each codec (bch8 at each message length the driver uses)
// behind one set of function pointers, with its plain reference, and a codeword held between
// guard bytes so that a write outside the data or parity shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/fmd/ecc/reference_bch.h"
#include "fmd/ecc/bch.h"

// Plain function pointers, so a row holds no state: the tables behind them are built by init and
// dropped by free, and a test must call init before encode or decode.
struct BchCodec {
    const char* name;
    int dataBytes;
    int parityBits;
    void (*init)();
    void (*free)();
    void (*encode)(const BYTE* data, BYTE* parity);
    int (*decode)(BYTE* data, BYTE* parity, int* errors);
    int (*findErrors)(const int* locator, int degree, int* positions);
    // A function instead of an object, so building a row only stores an address and does not touch
    // the reference codec.
    const ReferenceBch& (*reference)();

    // Rounds up to whole bytes: 52 bits give 59 / 8 = 7, and 32 bits give 4.
    int parityBytes() const { return (parityBits + 7) / 8; }
    // Counts real bits only: bch13 has 4096 + 52 = 4148, without the four spare bits of its
    // seventh parity byte.
    int codewordBits() const { return 8 * dataBytes + parityBits; }
};

// A function pointer cannot carry a length, so the template fixes it at compile time and gives
// bch8 the same signature as bch13.
template <int Bits>
void bch8EncodeAt(const BYTE* data, BYTE* parity) {
    bch8Encode(data, Bits, parity);
}
template <int Bits>
int bch8DecodeAt(BYTE* data, BYTE* parity, int* errors) {
    return bch8Decode(data, Bits, parity, errors);
}
// Here the length goes third, before the output positions, unlike in the two wrappers above.
template <int Bits>
int bch8FindErrorsAt(const int* locator, int degree, int* positions) {
    return bch8FindErrors(locator, degree, Bits, positions);
}

// The bch13 functions fit the pointers directly, since their message length is fixed and not an
// argument.
inline const BchCodec kBch13{.name = "bch13",
                             .dataBytes = 512,
                             .parityBits = 52,
                             .init = bch13Init,
                             .free = bch13Free,
                             .encode = bch13Encode,
                             .decode = bch13Decode,
                             .findErrors = bch13FindErrors,
                             .reference = referenceBch13};
// The SectorInfo record's two message lengths.
inline const BchCodec kBch8Message96{.name = "bch8_96",
                                     .dataBytes = 12,
                                     .parityBits = 32,
                                     .init = bch8Init,
                                     .free = bch8Free,
                                     .encode = bch8EncodeAt<96>,
                                     .decode = bch8DecodeAt<96>,
                                     .findErrors = bch8FindErrorsAt<96>,
                                     .reference = referenceBch8};
// dataBytes and the template argument must describe the same length, here 8 bytes and 64 bits: the
// reference is given the first, the fast codec the second.
inline const BchCodec kBch8Message64{.name = "bch8_64",
                                     .dataBytes = 8,
                                     .parityBits = 32,
                                     .init = bch8Init,
                                     .free = bch8Free,
                                     .encode = bch8EncodeAt<64>,
                                     .decode = bch8DecodeAt<64>,
                                     .findErrors = bch8FindErrorsAt<64>,
                                     .reference = referenceBch8};

inline const BchCodec kAllBchCodecs[] = {kBch13, kBch8Message96, kBch8Message64};

// The result becomes part of the test name, so codec names must be unique and hold only letters,
// digits and underscores.
inline std::string codecName(const testing::TestParamInfo<BchCodec>& info) {
    return info.param.name;
}

// Data and parity of one codeword, each between guard bytes.
class GuardedCodeword {
  public:
    // Only writes within 16 bytes of either end of a buffer can be noticed.
    static constexpr std::size_t kGuardBytes = 16;
    static constexpr BYTE kGuard = 0xA5;

    // The parity area starts out holding the guard value and means nothing until the caller
    // encodes or copies a parity into it.
    GuardedCodeword(const std::vector<BYTE>& data, int parityBytes, int parityBits)
        : dataBytes_(data.size()),
          parityBytes_(parityBytes),
          parityBits_(parityBits),
          dataBuffer_(data.size() + 2 * kGuardBytes, kGuard),
          parityBuffer_(parityBytes + 2 * kGuardBytes, kGuard) {
        // The parameter hides the method of the same name, hence this->.
        std::copy(data.begin(), data.end(), this->data());
    }

    // Points into this object's own vector. A copied codeword has separate buffers, which lets
    // tests damage or decode a copy and keep the original.
    BYTE* data() { return dataBuffer_.data() + kGuardBytes; }
    BYTE* parity() { return parityBuffer_.data() + kGuardBytes; }
    std::vector<BYTE> dataBytes() const {
        return {dataBuffer_.begin() + kGuardBytes,
                dataBuffer_.begin() + kGuardBytes + static_cast<long>(dataBytes_)};
    }
    std::vector<BYTE> parityBytes() const {
        return {parityBuffer_.begin() + kGuardBytes,
                parityBuffer_.begin() + kGuardBytes + parityBytes_};
    }

    // Flips the coefficient of x^position: parity bits first, then data bits, most significant
    // bit of each byte first.
    void flip(int position) {
        // In bch13, position 51 is parity byte 6 with mask 0x10, and position 52 is data byte 0
        // with mask 0x80. The position must lie below the codeword's bit count, which is not
        // checked here.
        if (position < parityBits_) {
            parity()[position / 8] ^= static_cast<BYTE>(0x80 >> (position % 8));
        } else {
            const int bit = position - parityBits_;
            data()[bit / 8] ^= static_cast<BYTE>(0x80 >> (bit % 8));
        }
    }

    bool guardsIntact() const {
        return intact(dataBuffer_, dataBytes_) && intact(parityBuffer_, parityBytes_);
    }

  private:
    // inner is the length between the guards. With an empty message it is 0 and the two guards
    // simply meet.
    static bool intact(const std::vector<BYTE>& buffer, std::size_t inner) {
        return std::all_of(buffer.begin(), buffer.begin() + kGuardBytes,
                           [](BYTE b) { return b == kGuard; }) &&
               std::all_of(buffer.begin() + static_cast<long>(kGuardBytes + inner), buffer.end(),
                           [](BYTE b) { return b == kGuard; });
    }

    std::size_t dataBytes_;
    int parityBytes_;
    int parityBits_;
    std::vector<BYTE> dataBuffer_;
    std::vector<BYTE> parityBuffer_;
};

// A codeword of `data` with the parity the codec under test computes.
inline GuardedCodeword encodedCodeword(const BchCodec& codec, const std::vector<BYTE>& data) {
    GuardedCodeword codeword(data, codec.parityBytes(), codec.parityBits);
    // The codec's init must have run. The parity is only as good as the encoder under test, which
    // is why that encoder is compared with the reference separately.
    codec.encode(codeword.data(), codeword.parity());
    return codeword;
}
