// Read check of the 4-bit protection record. Where P1 was written, the logical sector, OEM and
// bad-block bytes are decoded with it and mended; flag bits 2 and 0 are taken from their copies,
// decoded with P2 and P3 where the copy says cleared. Findings are printed; report bits 12 to 14
// are never cleared here (they are set first, being 1 on the flash by definition, so a flipped
// report bit on the flash cannot make the sector look damaged).
//
// P1 is decoded only where it was programmed: an unwritten P1 reads FF FF FF FF, and decoding
// against it can land on a codeword within four bits and "mend" a healthy SectorInfo into a
// wrong one. For the same reason a correction is taken only when the corrected message still
// begins with the signature.
#include <cstring>

#include "fmd/controller/spare_layout.h"
#include "fmd/controller/spare_record.h"
#include "fmd/ecc/bch.h"

namespace {

bool signatureIntact(const BYTE* message) {
    return std::memcmp(message, spare::kSignature, spare::kSignatureBytes) == 0;
}

void checkInfoParity(DWORD sector, SectorInfo& info, const BYTE* region) {
    BYTE message[spare::kInfoMessageBytes];
    spare::putInfoMessage(message, region + spare::kSignature4Bit, info);
    BYTE parity[spare::kParityBytes];
    std::memcpy(parity, region + spare::kInfoParity, spare::kParityBytes);
    int errors = 0;
    const int ok = bch8Decode(message, 8 * spare::kInfoMessageBytes, parity, &errors);
    if (ok && signatureIntact(message)) {
        if (errors > 0) {
            NKDbgPrintfW(TEXT("Sector %d info %dbits corrected.\r\n"), sector, errors);
            info.dwReserved1 = spare::getLe32(message + 4);
            info.bOEMReserved = message[8];
            info.bBadBlock = message[9];
        }
        return;
    }
    NKDbgPrintfW(TEXT("Sector %d:eccsp error,bRet %x, errbits %d, signature %02X%02X%02X%02X!\r\n"),
                 sector, ok, errors, message[0], message[1], message[2], message[3]);
    NKDbgPrintfW(TEXT("Warnning::sector %d info:bad %02X, oem %02X, log %X, flag %04X\r\n"), sector,
                 info.bBadBlock, info.bOEMReserved, info.dwReserved1, info.wReserved2);
}

// A copy with more than four bits set says the flag bit is set. Otherwise it was programmed
// cleared together with its parity word, which is decoded to tell a damaged record.
bool bitCopySaysSet(DWORD sector, const BYTE* region, DWORD copyOffset, DWORD parityOffset,
                    const WCHAR* errorFormat) {
    const BYTE* copy = region + copyOffset;
    if (spare::setBits(copy, spare::kBitCopyBytes) > 4) return true;
    BYTE message[spare::kBitMessageBytes];
    spare::putBitMessage(message, region + spare::kSignature4Bit, copy);
    BYTE parity[spare::kParityBytes];
    std::memcpy(parity, region + parityOffset, spare::kParityBytes);
    int errors = 0;
    const int ok = bch8Decode(message, 8 * spare::kBitMessageBytes, parity, &errors);
    if (!ok || !signatureIntact(message)) {
        NKDbgPrintfW(errorFormat, sector, ok, errors, message[0], message[1], message[2],
                     message[3]);
    }
    return spare::allBytesAre(message + spare::kSignatureBytes, spare::kBitCopyBytes, 0xFF);
}

void setFlagBit(WORD& flags, WORD bit, bool set) {
    flags = set ? static_cast<WORD>(flags | bit) : static_cast<WORD>(flags & ~bit);
}

}  // namespace

void checkSectorInfo4Bit(DWORD sector, SectorInfo* info, const BYTE* region) {
    info->wReserved2 |= spare::kReportBits;
    if (info->wReserved2 == 0xFFFF && info->dwReserved1 == 0xFFFFFFFF) return;
    if (spare::bitDistance(region + spare::kSignature4Bit, spare::kSignature, 4) > 4) return;

    if (!spare::allBytesAre(region + spare::kInfoParity, spare::kParityBytes, 0xFF)) {
        checkInfoParity(sector, *info, region);
    }
    setFlagBit(
        info->wReserved2, spare::kFlagBit2,
        bitCopySaysSet(
            sector, region, spare::kBit2Copy4Bit, spare::kBit2Parity,
            TEXT("Sector %d:eccsp2 error,bRet %x, errbits %d, signature %02X%02X%02X%02X!\r\n")));
    setFlagBit(
        info->wReserved2, spare::kFlagDirty,
        bitCopySaysSet(
            sector, region, spare::kBit0Copy4Bit, spare::kBit0Parity,
            TEXT("Sector %d:eccsp3 error,bRet %x, errbits %d, signature %02X%02X%02X%02X!\r\n")));
}
