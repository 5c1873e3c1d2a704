// Page programs and block erases under the NAND lock, with the write-enable output driven only
// while they run. A page is sent as its data, the SectorInfo, the data ECC and, when a SectorInfo
// is written, its protection record; without data only the spare area is programmed. A program or
// erase counts as failed when the chip reports a failure, when it never showed ready again (its
// outcome is then unknown), and when its status shows the chip write-protected: a protected chip
// ignores program and erase and reports no failure, so the fail bit alone would call an
// operation that never happened a success.
#include <cstring>

#include "fmd/controller/nand_bus.h"
#include "fmd/controller/nand_controller.h"
#include "fmd/controller/nand_registers.h"
#include "fmd/controller/spare_record.h"
#include "fmd/ecc/bch.h"
#include "fmd/ecc/hamming.h"

namespace {

constexpr int kProgramPolls = 2;
constexpr int kErasePolls = 4;

// How a program or erase just started ended: done when the chip showed ready again, with the
// chip's status byte.
struct Outcome {
    bool done;
    BYTE status;
    bool failed() const {
        return !done || (status & nand::kStatusFailed) || !(status & nand::kStatusWritable);
    }
};

Outcome finishOperation(int polls) {
    const bool done = nand::waitReady(polls);
    return {done, nand::readStatus()};
}

// Spare bytes in the order they go to the chip: SectorInfo (bad-block byte, OEM byte, logical
// sector, flag word; 0xFF without a SectorInfo), data ECC, and the record when there is one.
DWORD buildSpare(const BYTE* data, const SectorInfo* info, BYTE* spare) {
    std::memset(spare, 0xFF, kSpareBytesPerSector);
    if (info != nullptr) {
        spare[0] = info->bBadBlock;
        spare[1] = info->bOEMReserved;
        for (int i = 0; i < 4; ++i) spare[2 + i] = static_cast<BYTE>(info->dwReserved1 >> (8 * i));
        spare[6] = static_cast<BYTE>(info->wReserved2);
        spare[7] = static_cast<BYTE>(info->wReserved2 >> 8);
    }
    BYTE* ecc = spare + kSpareEccOffset;
    const DWORD eccBytes = fourBitMode() ? kBchEccBytes : kHammingEccBytes;
    if (data != nullptr) {
        for (DWORD q = 0; q < 4; ++q) {
            if (fourBitMode()) {
                bch13Encode(data + kQuarterBytes * q, ecc + kBchEccPerQuarter * q);
            } else {
                eccCalculate(data + kQuarterBytes * q, kQuarterBytes,
                             ecc + kHammingEccPerQuarter * q);
            }
        }
    }
    DWORD length = kSpareEccOffset + eccBytes;
    if (info != nullptr) {
        BYTE record[kRecordRegion1Bit];
        buildProtectionRecord(*info, nandContext.eccBits, record);
        const DWORD recordBytes = fourBitMode() ? kRecordBytes4Bit : kRecordBytes1Bit;
        std::memcpy(spare + length, record, recordBytes);
        length += recordBytes;
    }
    return length;
}

}  // namespace

BOOL NandWriteSectors(DWORD startSector, const BYTE* data, const SectorInfo* info, DWORD count) {
    if (data == nullptr && info == nullptr) return FALSE;
    nand::LockHold lock;
    nand::WriteEnableHold writeEnable;
    nand::ChipEnableHold chipEnable;
    for (DWORD sector = startSector; count > 0; ++sector, --count) {
        BYTE spare[kSpareBytesPerSector];
        const DWORD spareBytes = buildSpare(data, info, spare);
        nand::sendCommand(nand::kCmdRead);
        nand::sendCommand(nand::kCmdProgram);
        nand::sendPageAddress(data != nullptr ? 0 : nand::kSpareColumn, sector);
        if (data != nullptr) nand::sendData(data, kBytesPerSector);
        nand::sendData(spare, static_cast<int>(spareBytes));
        nand::sendCommand(nand::kCmdProgramStart);
        const Outcome outcome = finishOperation(kProgramPolls);
        if (outcome.failed()) {
            NKDbgPrintfW(TEXT("FMD: Write sector %d failure, status = 0x%02x\r\n"), sector,
                         outcome.status);
            return FALSE;
        }
        if (data != nullptr) data += kBytesPerSector;
        if (info != nullptr) ++info;
    }
    return TRUE;
}

BOOL NandEraseBlock(DWORD block) {
    const DWORD row = block * nandContext.sectorsPerBlock;
    Outcome outcome{};
    {
        nand::LockHold lock;
        nand::WriteEnableHold writeEnable;
        nand::ChipEnableHold chipEnable;
        nand::sendCommand(nand::kCmdErase);
        const BYTE rowCycles[3] = {static_cast<BYTE>(row), static_cast<BYTE>(row >> 8),
                                   static_cast<BYTE>(row >> 16)};
        NandWriteAddress(rowCycles, static_cast<int>(nandContext.addressCycles) - 2);
        nand::sendCommand(nand::kCmdEraseStart);
        outcome = finishOperation(kErasePolls);
    }
    if (outcome.failed()) {
        NKDbgPrintfW(TEXT("FMD: Failed block erase (status = 0x%x)\r\n"), outcome.status);
        return FALSE;
    }
    return TRUE;
}
