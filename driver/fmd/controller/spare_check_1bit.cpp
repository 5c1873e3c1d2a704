// Read check of the 1-bit protection record: the SectorInfo as read is compared with its two
// copies, the signature and the copies of flag bits 0 and 2 are weighed against a running count
// of bit errors, and what cannot be mended is reported by clearing flag bits 12 to 14 (with bit 0
// or bit 2) in the caller's copy. Bits 12 to 14 are 1 on the flash by definition, so they are set
// first: only this check's own findings clear them. The check never touches the device.
#include <algorithm>
#include <bit>

#include "fmd/controller/spare_layout.h"
#include "fmd/controller/spare_record.h"

namespace {

constexpr const WCHAR* kCorrected = TEXT("FMD::Warnning!! Sector%d's SectorInfo is corrected.\r\n");

enum class CopyVerdict { Cleared, Set, Undecided };

struct BitCopyReading {
    CopyVerdict verdict;
    int errors;
};

int fieldDistance(const SectorInfo& a, const SectorInfo& b) {
    return std::popcount(a.dwReserved1 ^ b.dwReserved1) +
           std::popcount(static_cast<unsigned>(a.bOEMReserved ^ b.bOEMReserved)) +
           std::popcount(static_cast<unsigned>(a.bBadBlock ^ b.bBadBlock)) +
           std::popcount(static_cast<unsigned>(a.wReserved2 ^ b.wReserved2));
}

bool isEmptyCopy(const SectorInfo& copy) {
    return copy.dwReserved1 == 0xFFFFFFFF && copy.bBadBlock == 0xFF && copy.bOEMReserved == 0xFF &&
           (copy.wReserved2 == 0xFFFE || copy.wReserved2 == 0xFFFF);
}

// A copy of 32 zero bits says cleared, of 32 one bits set; one stray bit is forgiven only when
// nothing else in the record was wrong.
BitCopyReading readBitCopy(const BYTE* copy, int errorsSoFar) {
    const int zeros = 32 - spare::setBits(copy, spare::kBitCopyBytes);
    if (zeros == 32 || (zeros == 31 && errorsSoFar == 0)) {
        return {CopyVerdict::Cleared, 32 - zeros};
    }
    if (zeros == 0 || (zeros == 1 && errorsSoFar == 0)) return {CopyVerdict::Set, zeros};
    return {CopyVerdict::Undecided, std::min(zeros, 32 - zeros)};
}

void applyBitCopy(DWORD sector, WORD& flags, WORD bit, WORD undecidedReport, CopyVerdict verdict) {
    switch (verdict) {
        case CopyVerdict::Cleared:
            if (flags & bit) {
                flags &= static_cast<WORD>(~bit);
                NKDbgPrintfW(kCorrected, sector);
            }
            break;
        case CopyVerdict::Set:
            if ((flags & spare::kReportBits) == spare::kReportBits && !(flags & bit)) {
                flags |= bit;
                NKDbgPrintfW(kCorrected, sector);
            }
            break;
        case CopyVerdict::Undecided:
            flags &= undecidedReport;
            break;
    }
}

void compareWithCopies(DWORD sector, SectorInfo& info, const BYTE* region) {
    const SectorInfo first = spare::getCopy(region + spare::kFirstCopy1Bit);
    const SectorInfo second = spare::getCopy(region + spare::kSecondCopy1Bit);
    const int d1 = fieldDistance(info, first);
    const int d2 = fieldDistance(info, second);
    const int d12 = fieldDistance(first, second);
    int errors = 0;
    bool copiesAgree = true;
    if (d1 == 1 && d12 == 0) {
        info = first;
        errors = 1;
    } else if ((d1 == 0 || d2 == 0) && d12 == 1) {
        errors = 1;
    } else if (d1 != 0 || d2 != 0 || d12 != 0) {
        info.wReserved2 &= spare::kReportInconsistent;
        errors += (d1 + d2 + d12) / 2;
        copiesAgree = false;
    }
    if (copiesAgree && info.dwReserved1 >= deviceSectors()) {
        info.wReserved2 &= spare::kReportInconsistent;
    }

    const int signatureErrors =
        spare::bitDistance(region + spare::kSignature1Bit, spare::kSignature, 4);
    errors += signatureErrors;
    if (errors > 1 && signatureErrors > 0) info.wReserved2 &= spare::kReportInconsistent;

    const BitCopyReading bit0 = readBitCopy(region + spare::kBit0Copy1Bit, errors);
    errors += bit0.errors;
    applyBitCopy(sector, info.wReserved2, spare::kFlagDirty, spare::kReportBit0Undecided,
                 bit0.verdict);
    const BitCopyReading bit2 = readBitCopy(region + spare::kBit2Copy1Bit, errors);
    applyBitCopy(sector, info.wReserved2, spare::kFlagBit2, spare::kReportBit2Undecided,
                 bit2.verdict);
}

void applyFinalRules(SectorInfo& info, bool recordBlank) {
    WORD& flags = info.wReserved2;
    if (flags == 0xFFFF && info.dwReserved1 != 0xFFFFFFFF) flags = spare::kReportInconsistent;
    if (flags != 0xFFFF && info.dwReserved1 >= deviceSectors()) {
        flags &= spare::kReportInconsistent;
    }
    if (flags == 0xFFFF && info.dwReserved1 == 0xFFFFFFFF && !recordBlank) {
        flags = spare::kReportInconsistent;
    }
}

}  // namespace

void checkSectorInfo1Bit(DWORD sector, SectorInfo* info, const BYTE* region) {
    info->wReserved2 |= spare::kReportBits;
    const bool recordBlank = spare::allBytesAre(region, kRecordBytes1Bit, 0xFF);
    const bool copiesEmpty = isEmptyCopy(spare::getCopy(region + spare::kFirstCopy1Bit)) &&
                             isEmptyCopy(spare::getCopy(region + spare::kSecondCopy1Bit));
    if (info->bOEMReserved == 0xFF && !copiesEmpty) compareWithCopies(sector, *info, region);
    applyFinalRules(*info, recordBlank);
}
