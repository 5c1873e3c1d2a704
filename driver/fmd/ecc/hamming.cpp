// Hamming ECC of 512-byte blocks in the SmartMedia manner. Three ECC bytes hold the line parities
// (parity of the bytes whose index has bit k set, LO, and clear, LE, for k = 0-8) and the column
// parities CP0-CP5 of the XOR of all bytes, every bit stored inverted so that an erased block
// (0xFF) and a zeroed one both read FF FF FF.
//
// eccCalculate works on 64-byte chunks of eight machine words. XORs of the words chosen by their
// place in the chunk give index bits 3-5; the XOR of each chunk, kept apart by chunk number
// (modulo 8), gives index bits 6-8 and the XOR of all words, whose byte lanes give the column
// parities and index bits 0-2. Each is folded to one parity bit after the loop; bytes past the
// last whole chunk take the byte-wise path. The result equals one table lookup per byte with the
// index XOR of the odd-parity bytes.
//
// The codec keeps no state and says nothing: eccCorrectBlock returns what it found, and the
// driver's page check words the messages.
#include "fmd/ecc/hamming.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr BYTE parityOf(unsigned value, unsigned mask) {
    return static_cast<BYTE>(std::popcount(value & mask) & 1);
}

constexpr std::array<BYTE, 256> makeParityTable() {
    constexpr unsigned groups[] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0, 0xFF};
    std::array<BYTE, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        for (unsigned bit = 0; bit < 7; ++bit) {
            table[value] |= static_cast<BYTE>(parityOf(value, groups[bit]) << bit);
        }
    }
    return table;
}

constexpr BYTE kColumnBits = 0x3F;
constexpr BYTE kOddParityBit = 0x40;
constexpr unsigned kLineBits = 0x1FF;  // byte index bits 0-8

constexpr int kEccBytes = 3;
constexpr unsigned kWordBytes = sizeof(std::uint64_t);
constexpr unsigned kChunkBytes = 8 * kWordBytes;

std::uint64_t loadWord(const BYTE* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Parity of all bits of `word`.
unsigned wordParity(std::uint64_t word) {
    word ^= word >> 32;
    word ^= word >> 16;
    word ^= word >> 8;
    return (eccParityTable[word & 0xFF] & kOddParityBit) != 0 ? 1 : 0;
}

// What the ECC is made of: the XOR of all bytes and the XOR of the indices of the bytes with odd
// parity (only bits 0-8 count).
struct BlockParity {
    BYTE columns = 0;
    unsigned oddIndices = 0;
};

BlockParity accumulateChunks(const BYTE* data, unsigned chunks) {
    std::uint64_t byWordPlace[3] = {};    // index bits 3-5
    std::uint64_t byChunkNumber[8] = {};  // XOR of the chunks numbered 8k + c, index bits 6-8
    for (unsigned chunk = 0; chunk < chunks; ++chunk) {
        const BYTE* at = data + chunk * kChunkBytes;
        std::uint64_t w[8];
        for (unsigned i = 0; i < 8; ++i) w[i] = loadWord(at + i * kWordBytes);
        const std::uint64_t place1 = w[1] ^ w[3] ^ w[5] ^ w[7];
        const std::uint64_t place2 = w[2] ^ w[3] ^ w[6] ^ w[7];
        const std::uint64_t place4 = w[4] ^ w[5] ^ w[6] ^ w[7];
        byWordPlace[0] ^= place1;
        byWordPlace[1] ^= place2;
        byWordPlace[2] ^= place4;
        byChunkNumber[chunk % 8] ^= w[0] ^ w[1] ^ w[2] ^ w[3] ^ place4;
    }
    const std::uint64_t* c = byChunkNumber;
    const std::uint64_t chunk1 = c[1] ^ c[3] ^ c[5] ^ c[7];
    const std::uint64_t chunk2 = c[2] ^ c[3] ^ c[6] ^ c[7];
    const std::uint64_t chunk4 = c[4] ^ c[5] ^ c[6] ^ c[7];
    const std::uint64_t all = c[0] ^ c[1] ^ c[2] ^ c[3] ^ chunk4;

    BYTE lane[kWordBytes];  // lane[b]: XOR of the bytes whose index is b modulo 8
    std::memcpy(lane, &all, sizeof lane);
    BlockParity result;
    for (unsigned b = 0; b < kWordBytes; ++b) result.columns ^= lane[b];
    const BYTE lanes1 = lane[1] ^ lane[3] ^ lane[5] ^ lane[7];
    const BYTE lanes2 = lane[2] ^ lane[3] ^ lane[6] ^ lane[7];
    const BYTE lanes4 = lane[4] ^ lane[5] ^ lane[6] ^ lane[7];
    result.oddIndices = wordParity(lanes1) | wordParity(lanes2) << 1 | wordParity(lanes4) << 2;
    for (unsigned bit = 0; bit < 3; ++bit) {
        result.oddIndices |= wordParity(byWordPlace[bit]) << (3 + bit);
    }
    result.oddIndices |=
        wordParity(chunk1) << 6 | wordParity(chunk2) << 7 | wordParity(chunk4) << 8;
    return result;
}

// Four LO/LE pairs of line bits first..first+3, LO in the upper bit of each pair.
BYTE linePairs(unsigned lo, unsigned le, unsigned first) {
    BYTE pairs = 0;
    for (unsigned k = 0; k < 4; ++k) {
        pairs |= static_cast<BYTE>(((lo >> (first + k)) & 1) << (2 * k + 1));
        pairs |= static_cast<BYTE>(((le >> (first + k)) & 1) << (2 * k));
    }
    return pairs;
}

// Bits 7, 5, 3, 1 of `value` as a 4-bit number.
unsigned upperBitsOfPairs(unsigned value) {
    return ((value >> 7) & 1) << 3 | ((value >> 5) & 1) << 2 | ((value >> 3) & 1) << 1 |
           ((value >> 1) & 1);
}

bool isSingleDataBitError(unsigned d0, unsigned line, unsigned column) {
    return ((d0 ^ d0 >> 1) & 0x55) == 0x55 && ((line ^ line >> 1) & 0x155) == 0x155 &&
           ((column ^ column >> 1) & 0x54) == 0x54;
}

}  // namespace

extern constexpr std::array<BYTE, 256> eccParityTable = makeParityTable();
static_assert(eccParityTable[0] == 0x00 && eccParityTable[1] == 0x55 && eccParityTable[2] == 0x56 &&
              eccParityTable[3] == 0x03 && eccParityTable[0xFF] == 0x00);

void eccCalculate(const BYTE* data, unsigned length, BYTE* ecc) {
    const unsigned chunks = length / kChunkBytes;
    BlockParity parity = accumulateChunks(data, chunks);
    for (unsigned i = chunks * kChunkBytes; i < length; ++i) {
        parity.columns ^= data[i];
        if ((eccParityTable[data[i]] & kOddParityBit) != 0) parity.oddIndices ^= i;
    }
    const BYTE columnParity = eccParityTable[parity.columns];
    const unsigned lo = parity.oddIndices & kLineBits;
    const unsigned le = (columnParity & kOddParityBit) != 0 ? lo ^ kLineBits : lo;

    ecc[0] = static_cast<BYTE>(~linePairs(lo, le, 5));
    ecc[1] = static_cast<BYTE>(~linePairs(lo, le, 0));
    ecc[2] = static_cast<BYTE>(
        ~((columnParity & kColumnBits) << 2 | ((lo >> 4) & 1) << 1 | ((le >> 4) & 1)));
}

int eccCorrectBlock(BYTE* data, BYTE* readEcc, const BYTE* calcEcc) {
    const unsigned d0 = readEcc[0] ^ calcEcc[0];
    const unsigned d1 = readEcc[1] ^ calcEcc[1];
    const unsigned d2 = readEcc[2] ^ calcEcc[2];
    if ((d0 | d1 | d2) == 0) return kEccClean;

    const unsigned line = (d2 & 0x03) << 8 | d1;
    const unsigned column = d2 & 0xFC;
    if (isSingleDataBitError(d0, line, column)) {
        const unsigned byteAddress =
            upperBitsOfPairs(d0) << 5 | ((d2 >> 1) & 1) << 4 | upperBitsOfPairs(d1);
        const unsigned bitNumber = upperBitsOfPairs(d2) >> 1;
        data[byteAddress] ^= static_cast<BYTE>(1u << bitNumber);
        return kEccDataBitCorrected;
    }
    if (std::popcount(d0) + std::popcount(line) + std::popcount(column) == 1) {
        std::memcpy(readEcc, calcEcc, kEccBytes);
        return kEccCodeBitCorrected;
    }
    return kEccUncorrectable;
}
