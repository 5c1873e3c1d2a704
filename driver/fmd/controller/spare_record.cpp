// Builds the protection record sent behind the data ECC of every page written with a SectorInfo.
// Each part of the 4-bit record (the bit copies and the three parity words) is programmed at the
// state change it stands for and is 0xFF before, so a later program of the record for the same
// sector writes the same value or 0xFF into every byte already programmed.
#include <cstring>

#include "fmd/controller/spare_layout.h"
#include "fmd/controller/spare_record.h"
#include "fmd/ecc/bch.h"

namespace {

void build1Bit(const SectorInfo& info, BYTE* record) {
    spare::putCopy(record + spare::kFirstCopy1Bit, info);
    spare::putCopy(record + spare::kSecondCopy1Bit, info);
    std::memcpy(record + spare::kSignature1Bit, spare::kSignature, spare::kSignatureBytes);
    spare::putBitCopy(record + spare::kBit0Copy1Bit, info.wReserved2 & spare::kFlagDirty);
    spare::putBitCopy(record + spare::kBit2Copy1Bit, info.wReserved2 & spare::kFlagBit2);
}

bool protectsWholeInfo(const SectorInfo& info) {
    if (info.wReserved2 == spare::kFlagsInfoProtected) return true;
    const bool readOnlyBlock = (info.bOEMReserved & OEM_BLOCK_READONLY) == 0;
    return readOnlyBlock && info.wReserved2 == spare::kFlagsInfoProtectedReadOnly;
}

void build4Bit(const SectorInfo& info, BYTE* record) {
    std::memcpy(record + spare::kSignature4Bit, spare::kSignature, spare::kSignatureBytes);
    const bool bit0Set = info.wReserved2 & spare::kFlagDirty;
    const bool bit2Set = info.wReserved2 & spare::kFlagBit2;
    spare::putBitCopy(record + spare::kBit0Copy4Bit, bit0Set);
    spare::putBitCopy(record + spare::kBit2Copy4Bit, bit2Set);

    if (protectsWholeInfo(info)) {
        BYTE message[spare::kInfoMessageBytes];
        spare::putInfoMessage(message, spare::kSignature, info);
        bch8Encode(message, 8 * spare::kInfoMessageBytes, record + spare::kInfoParity);
    }
    if (!bit2Set || !bit0Set) {
        // P2 and P3 protect the same message: the signature and a cleared bit copy.
        BYTE clearedCopy[spare::kBitCopyBytes];
        spare::putBitCopy(clearedCopy, false);
        BYTE message[spare::kBitMessageBytes];
        spare::putBitMessage(message, spare::kSignature, clearedCopy);
        BYTE parity[spare::kParityBytes];
        bch8Encode(message, 8 * spare::kBitMessageBytes, parity);
        if (!bit2Set) std::memcpy(record + spare::kBit2Parity, parity, spare::kParityBytes);
        if (!bit0Set) std::memcpy(record + spare::kBit0Parity, parity, spare::kParityBytes);
    }
}

}  // namespace

void buildProtectionRecord(const SectorInfo& info, DWORD eccBits, BYTE* record) {
    std::memset(record, 0xFF, kRecordRegion1Bit);
    if (eccBits == 4) {
        build4Bit(info, record);
    } else {
        build1Bit(info, record);
    }
}
