// Page reads under the NAND lock: whole pages with their data ECC checked and corrected in the
// caller's buffer, spare-only reads, and the blank test of NandCheckErased. Every SectorInfo read
// from a normal block goes through the read check of its ECC mode. In 1-bit mode a page whose ECC
// check fails is read again; the third failure in one call, on whichever sectors, ends the call.
// A 4-bit quarter that cannot be corrected ends the call at once. NandReadSectorInfoRaw reads a
// page's SectorInfo bytes as the flash holds them, without the read check.
#include <cstring>

#include "fmd/controller/hamming_check.h"
#include "fmd/controller/nand_bus.h"
#include "fmd/controller/nand_controller.h"
#include "fmd/controller/nand_registers.h"
#include "fmd/controller/spare_layout.h"
#include "fmd/controller/spare_record.h"
#include "fmd/ecc/bch.h"

namespace {

constexpr int kReadPolls = 2;
constexpr int kMaxEccFailures = 3;

enum class PageRead { Done, Retry, Failed };

struct SpareTail {
    BYTE ecc[kBchEccBytes];
    BYTE region[kRecordRegion1Bit];
};

DWORD eccBytes() { return fourBitMode() ? kBchEccBytes : kHammingEccBytes; }
DWORD regionBytes() { return fourBitMode() ? kRecordRegion4Bit : kRecordRegion1Bit; }

// The read-back of FMD_WriteSector's verification reports its corrections in its own words.
EccWording hammingWording() {
    return nandContext.writeVerify == 1 ? EccWording::VerifyingWrite : EccWording::Reading;
}

// The SectorInfo travels as bad-block byte, OEM byte, logical sector and flag word.
void readSectorInfo(SectorInfo* info) {
    BYTE bytes[8];
    NandReadBytes(bytes, 8);
    if (info == nullptr) return;
    info->bBadBlock = bytes[0];
    info->bOEMReserved = bytes[1];
    info->dwReserved1 =
        DWORD{bytes[2]} | DWORD{bytes[3]} << 8 | DWORD{bytes[4]} << 16 | DWORD{bytes[5]} << 24;
    info->wReserved2 = static_cast<WORD>(bytes[6] | bytes[7] << 8);
}

void readSpareTail(SpareTail& tail) {
    NandReadBytes(tail.ecc, static_cast<int>(eccBytes()));
    NandReadBytes(tail.region, static_cast<int>(regionBytes()));
}

bool openPage(DWORD column, DWORD sector) {
    nand::sendCommand(nand::kCmdRead);
    nand::sendPageAddress(column, sector);
    nand::sendCommand(nand::kCmdReadStart);
    if (nand::waitReady(kReadPolls)) return true;
    NKDbgPrintfW(TEXT("FMD: Timeout reading sector\r\n"));
    return false;
}

bool correct4Bit(DWORD sector, BYTE* data, BYTE* parity) {
    if (std::memcmp(parity, erasedParity, kBchEccBytes) == 0) return true;
    for (DWORD q = 0; q < 4; ++q) {
        int errors = 0;
        if (!bch13Decode(data + kQuarterBytes * q, parity + kBchEccPerQuarter * q, &errors)) {
            NKDbgPrintfW(TEXT("FMD: ECC(4bit) failure at part%d of sector %d.\r\n"), q, sector);
            return false;
        }
    }
    return true;
}

PageRead readPage(DWORD sector, BYTE* data, SectorInfo* info, SpareTail& tail, int& eccFailures) {
    if (!openPage(0, sector)) return PageRead::Failed;
    NandReadBytes(data, kBytesPerSector);
    readSectorInfo(info);
    readSpareTail(tail);
    if (fourBitMode()) {
        return correct4Bit(sector, data, tail.ecc) ? PageRead::Done : PageRead::Failed;
    }
    if (eccCorrect(data, kBytesPerSector, tail.ecc, kHammingEccBytes, hammingWording())) {
        return PageRead::Done;
    }
    NKDbgPrintfW(TEXT("FMD: ECC failure ,sector %d.Retry = %d.\r\n"), sector, eccFailures);
    return ++eccFailures == kMaxEccFailures ? PageRead::Failed : PageRead::Retry;
}

void checkRecord(DWORD sector, SectorInfo* info, const BYTE* region) {
    if (!isNormalBlock(*info)) return;
    if (fourBitMode()) {
        checkSectorInfo4Bit(sector, info, region);
    } else {
        checkSectorInfo1Bit(sector, info, region);
    }
}

}  // namespace

BOOL NandReadSectors(DWORD startSector, BYTE* data, SectorInfo* info, DWORD count) {
    nand::LockHold lock;
    int eccFailures = 0;
    for (DWORD sector = startSector; count > 0;) {
        if (!nand::pollReady(kReadPolls)) {
            NKDbgPrintfW(TEXT("FMD: Timeout reading sector\r\n"));
            return FALSE;
        }
        nand::ChipEnableHold chipEnable;
        SpareTail tail;
        if (data != nullptr) {
            const PageRead outcome = readPage(sector, data, info, tail, eccFailures);
            if (outcome == PageRead::Failed) return FALSE;
            if (outcome == PageRead::Retry) continue;
            data += kBytesPerSector;
        } else if (info != nullptr) {
            if (!openPage(nand::kSpareColumn, sector)) return FALSE;
            readSectorInfo(info);
            readSpareTail(tail);
        }
        if (info != nullptr) {
            checkRecord(sector, info, tail.region);
            ++info;
        }
        ++sector;
        --count;
    }
    return TRUE;
}

BOOL NandCheckErased(DWORD page, DWORD column, DWORD length) {
    // A request that does not fit the page and its spare is refused before the device is touched.
    if (column > kBytesPerRawPage || length > kBytesPerRawPage - column) return FALSE;
    nand::LockHold lock;
    if (!nand::pollReady(kReadPolls)) {
        NKDbgPrintfW(TEXT("FMD: Timeout reading sector\r\n"));
        return FALSE;
    }
    {
        nand::ChipEnableHold chipEnable;
        if (!openPage(column & 0x0FFF, page)) return FALSE;
        NandReadBytes(nandContext.pageBuffer, static_cast<int>(length));
    }
    return spare::allBytesAre(nandContext.pageBuffer, length, 0xFF) ? TRUE : FALSE;
}

BOOL NandReadSectorInfoRaw(DWORD sector, SectorInfo* info) {
    nand::LockHold lock;
    if (!nand::pollReady(kReadPolls)) {
        NKDbgPrintfW(TEXT("FMD: Timeout reading sector\r\n"));
        return FALSE;
    }
    nand::ChipEnableHold chipEnable;
    if (!openPage(nand::kSpareColumn, sector)) return FALSE;
    readSectorInfo(info);
    return TRUE;
}
