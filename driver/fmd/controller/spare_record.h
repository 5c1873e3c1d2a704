// The SectorInfo protection record in a page's spare area: built for every SectorInfo written,
// checked after every SectorInfo read. The check mends what it can and reports the rest through
// flag bits 12 to 14 of the caller's copy (1-bit mode) or the debug output (4-bit mode).
#pragma once

#include "fmd/nand_context.h"

// Spare-area offsets of the two ECC modes.
constexpr DWORD kSpareEccOffset = 8;
constexpr DWORD kHammingEccBytes = 12;
constexpr DWORD kBchEccBytes = 28;
// Data ECC per 512-byte quarter of the page, quarter q at kSpareEccOffset + q * size.
constexpr DWORD kQuarterBytes = 512;
constexpr DWORD kHammingEccPerQuarter = 3;
constexpr DWORD kBchEccPerQuarter = 7;
constexpr DWORD kRecordOffset1Bit = 20;  // record region: spare bytes 20-63
constexpr DWORD kRecordOffset4Bit = 36;  // record region: spare bytes 36-63
constexpr DWORD kRecordBytes1Bit = 28;
constexpr DWORD kRecordBytes4Bit = 24;
constexpr DWORD kRecordRegion1Bit = 44;
constexpr DWORD kRecordRegion4Bit = 28;

// Fills `record` (44 bytes) with 0xFF and then the protection record of `info` for the ECC mode
// `eccBits`; the first 28 (1-bit) or 24 (4-bit) bytes are the ones sent to the chip.
void buildProtectionRecord(const SectorInfo& info, DWORD eccBits, BYTE* record);

// Read checks. `region` is the record region as read: spare bytes 20-63 (44 bytes) in 1-bit
// mode, 36-63 (28 bytes) in 4-bit mode.
void checkSectorInfo1Bit(DWORD sector, SectorInfo* info, const BYTE* region);
void checkSectorInfo4Bit(DWORD sector, SectorInfo* info, const BYTE* region);
