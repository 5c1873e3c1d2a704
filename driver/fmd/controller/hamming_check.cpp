// The page check calculates the ECC of all four quarters before comparing any, and stops at the
// first quarter that cannot be corrected; the quarters before it keep their corrections.
#include "fmd/controller/hamming_check.h"

#include "fmd/ecc/hamming.h"

namespace {

constexpr int kBlockBytes = 512;
constexpr int kPageBytes = 2048;
// Four quarters of 512 bytes, so a full page carries 4 * 3 = 12 ECC bytes.
constexpr int kQuarters = kPageBytes / kBlockBytes;
constexpr int kEccBytes = 3;

// The messages of ffsCorrectData; the last two carry the part number.
struct Messages {
    const WCHAR* dataBitCorrected;
    const WCHAR* eccBitCorrected;
    const WCHAR* uncorrectable;
};

constexpr Messages kReadingMessages{
    TEXT("ECC check, one bit is corrected. \r\n"),
    TEXT("ECC check, ecc value is corrected %d. \r\n"),
    TEXT("ERROR: ffsCorrectData(), can't correct ECC error %d. \r\n"),
};

constexpr Messages kVerifyingWriteMessages{
    TEXT("ECC check, one bit is corrected when write. \r\n"),
    TEXT("ECC check, ecc value is corrected when wirte %d partion. \r\n"),
    TEXT("ERROR: ffsCorrectData(), can't correct ECC error when write %d partion. \r\n"),
};

void printEcc(const BYTE* ecc) {
    NKDbgPrintfW(TEXT("0x%x, 0x%x, 0x%x \r\n"), ecc[0], ecc[1], ecc[2]);
}

}  // namespace

// Prints at most one message and hands the codec's result back unchanged; a clean block prints
// nothing. The caller decides what a failure means.
int ffsCorrectData(BYTE* data, BYTE* readEcc, const BYTE* calcEcc, EccWording wording, int part) {
    const Messages& messages =
        wording == EccWording::VerifyingWrite ? kVerifyingWriteMessages : kReadingMessages;
    const int result = eccCorrectBlock(data, readEcc, calcEcc);
    if (result == kEccDataBitCorrected) {
        NKDbgPrintfW(messages.dataBitCorrected);
    } else if (result == kEccCodeBitCorrected) {
        NKDbgPrintfW(messages.eccBitCorrected, part);
    } else if (result == kEccUncorrectable) {
        NKDbgPrintfW(messages.uncorrectable, part);
    }
    return result;
}

// Chooses the page or the single-block path from both lengths together and corrects in the
// caller's buffer.
BOOL eccCorrect(BYTE* data, int length, BYTE* readEcc, int eccLength, EccWording wording) {
    if (length == kPageBytes && eccLength == kQuarters * kEccBytes) {
        BYTE calcEcc[kQuarters][kEccBytes];
        // Quarter q covers data from q * 512 and ECC from q * 3: for q = 2, data bytes 1024 to
        // 1535 and ECC bytes 6 to 8.
        for (int q = 0; q < kQuarters; ++q) {
            eccCalculate(data + q * kBlockBytes, kBlockBytes, calcEcc[q]);
        }
        for (int q = 0; q < kQuarters; ++q) {
            BYTE* quarterEcc = readEcc + q * kEccBytes;
            // Only an uncorrectable result fails the page; a corrected data bit or ECC bit counts
            // as success and the loop goes on.
            if (ffsCorrectData(data + q * kBlockBytes, quarterEcc, calcEcc[q], wording, q) ==
                kEccUncorrectable) {
                NKDbgPrintfW(TEXT("ERROR: Cal ECC is: "));
                printEcc(calcEcc[q]);
                NKDbgPrintfW(TEXT("ERROR: Read ECC is:"));
                printEcc(quarterEcc);
                // The buffer may now hold a mix of corrected and uncorrected quarters.
                // NandReadSectors copes with this because its retry reads the whole page into the
                // buffer again.
                return FALSE;
            }
        }
        return TRUE;
    }
    // A lone block has no quarter index, so its messages carry part 0.
    if (length == kBlockBytes && eccLength == kEccBytes) {
        BYTE calcEcc[kEccBytes];
        eccCalculate(data, kBlockBytes, calcEcc);
        return ffsCorrectData(data, readEcc, calcEcc, wording, 0) != kEccUncorrectable;
    }
    // Mismatched pairs end here too, such as 2048 data bytes with 3 ECC bytes.
    NKDbgPrintfW(TEXT("ERROR: eccCorrect(), input param is error. \r\n"));
    return FALSE;
}
