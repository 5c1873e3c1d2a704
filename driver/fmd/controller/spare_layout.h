// Byte layout of the SectorInfo protection record, shared by the code that builds it and the two
// read checks. Multi-byte fields are little-endian. Copies of a flag bit are four bytes: 0xFF
// for a set bit, 0x00 for a cleared one, so that a later program of the record can only clear
// them, as the flag bit itself is only ever cleared.
#pragma once

#include <bit>
#include <cstring>

#include "fmd/nand_context.h"

namespace spare {

inline constexpr BYTE kSignature[4] = {0x55, 0xAA, 0x55, 0xAA};
inline constexpr DWORD kSignatureBytes = 4;
inline constexpr DWORD kBitCopyBytes = 4;

// 1-bit record: two 8-byte copies of the SectorInfo, the signature, the bit-0 and bit-2 copies.
inline constexpr DWORD kFirstCopy1Bit = 0;
inline constexpr DWORD kSecondCopy1Bit = 8;
inline constexpr DWORD kSignature1Bit = 16;
inline constexpr DWORD kBit0Copy1Bit = 20;
inline constexpr DWORD kBit2Copy1Bit = 24;

// 4-bit record: the signature, the two bit copies and three bch8 parity words.
inline constexpr DWORD kSignature4Bit = 0;
inline constexpr DWORD kBit0Copy4Bit = 4;
inline constexpr DWORD kBit2Copy4Bit = 8;
inline constexpr DWORD kInfoParity = 12;  // P1: logical sector, OEM and bad-block bytes
inline constexpr DWORD kBit2Parity = 16;  // P2: the bit-2 copy
inline constexpr DWORD kBit0Parity = 20;  // P3: the bit-0 copy
inline constexpr DWORD kParityBytes = 4;

// bch8 messages of the 4-bit record: P1 covers 12 bytes, P2 and P3 cover 8.
inline constexpr DWORD kInfoMessageBytes = 12;
inline constexpr DWORD kBitMessageBytes = 8;

// Flag word bits.
inline constexpr WORD kFlagDirty = 0x0001;   // cleared = stale sector
inline constexpr WORD kFlagBit2 = 0x0004;    // cleared (with bit 0 set) = live data
inline constexpr WORD kReportBits = 0x7000;  // 1 on the flash; cleared only as read reports
inline constexpr WORD kReportInconsistent = 0xEFFE;
inline constexpr WORD kReportBit0Undecided = 0xBFFE;
inline constexpr WORD kReportBit2Undecided = 0xDFFB;
// Flag word of a sector whose whole SectorInfo the 4-bit record protects, and its read-only
// block counterpart.
inline constexpr WORD kFlagsInfoProtected = 0xFFFD;
inline constexpr WORD kFlagsInfoProtectedReadOnly = 0xFFFB;

inline void putLe32(BYTE* to, DWORD value) {
    for (int i = 0; i < 4; ++i) to[i] = static_cast<BYTE>(value >> (8 * i));
}

inline DWORD getLe32(const BYTE* from) {
    return DWORD{from[0]} | DWORD{from[1]} << 8 | DWORD{from[2]} << 16 | DWORD{from[3]} << 24;
}

inline bool allBytesAre(const BYTE* bytes, DWORD count, BYTE value) {
    for (DWORD i = 0; i < count; ++i) {
        if (bytes[i] != value) return false;
    }
    return true;
}

inline int bitDistance(const BYTE* a, const BYTE* b, DWORD count) {
    int bits = 0;
    for (DWORD i = 0; i < count; ++i) bits += std::popcount(static_cast<unsigned>(a[i] ^ b[i]));
    return bits;
}

inline int setBits(const BYTE* bytes, DWORD count) {
    int bits = 0;
    for (DWORD i = 0; i < count; ++i) bits += std::popcount(static_cast<unsigned>(bytes[i]));
    return bits;
}

// One 8-byte SectorInfo copy of the 1-bit record: bad-block byte, logical sector, OEM byte,
// flag word.
inline void putCopy(BYTE* to, const SectorInfo& info) {
    to[0] = info.bBadBlock;
    putLe32(to + 1, info.dwReserved1);
    to[5] = info.bOEMReserved;
    to[6] = static_cast<BYTE>(info.wReserved2);
    to[7] = static_cast<BYTE>(info.wReserved2 >> 8);
}

inline SectorInfo getCopy(const BYTE* from) {
    SectorInfo info{};
    info.bBadBlock = from[0];
    info.dwReserved1 = getLe32(from + 1);
    info.bOEMReserved = from[5];
    info.wReserved2 = static_cast<WORD>(from[6] | from[7] << 8);
    return info;
}

inline void putBitCopy(BYTE* to, bool bitSet) {
    std::memset(to, bitSet ? 0xFF : 0x00, kBitCopyBytes);
}

// The 12-byte message of P1: signature, logical sector, OEM byte, bad-block byte and the flag
// word 0xFFFD, which stands for every later state of the sector too.
inline void putInfoMessage(BYTE* message, const BYTE* signature, const SectorInfo& info) {
    std::memcpy(message, signature, kSignatureBytes);
    putLe32(message + 4, info.dwReserved1);
    message[8] = info.bOEMReserved;
    message[9] = info.bBadBlock;
    message[10] = 0xFD;
    message[11] = 0xFF;
}

// The 8-byte message of P2 and P3: signature and a bit copy.
inline void putBitMessage(BYTE* message, const BYTE* signature, const BYTE* bitCopy) {
    std::memcpy(message, signature, kSignatureBytes);
    std::memcpy(message + kSignatureBytes, bitCopy, kBitCopyBytes);
}

}  // namespace spare
