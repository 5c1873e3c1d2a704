// Chip identification: reads the three ID bytes, looks them up in the table of supported chips and
// fills the geometry, the address cycles, the ECC mode, the write-enable mask and totalBlocks.
//
// A chip that never shows ready is given up on after 50 sleeps of 1 ms and kBusyPollLimit further
// polls, and is treated as absent (unsupported). 4-bit mode needs both BCH codecs: when their
// tables cannot be allocated the codecs refuse to work, so identification then fails instead of
// running a chip without ECC.
#include <cstring>

#include "fmd/controller/nand_bus.h"
#include "fmd/controller/nand_controller.h"
#include "fmd/controller/nand_registers.h"
#include "fmd/ecc/bch.h"

namespace {

constexpr int kIdentifySleeps = 50;
constexpr DWORD kAnyThirdByte = 0x100;

struct ChipRow {
    BYTE maker;
    BYTE device;
    DWORD third;  // kAnyThirdByte matches every value
    DWORD numBlocks;
    DWORD addressCycles;
    DWORD writeEnableMask;
    DWORD eccBits;
};

// Ordered so that the Micron row with third byte 0x90 is found before its catch-all.
constexpr ChipRow kSupportedChips[] = {
    {0xEC, 0xF1, kAnyThirdByte, 1024, 4, 0x4000, 1},  // Samsung
    {0xEC, 0xDA, kAnyThirdByte, 2048, 5, 0x4000, 1},  // Samsung
    {0x20, 0xAA, kAnyThirdByte, 2048, 5, 0x4000, 1},  // ST
    {0x2C, 0xAA, 0x90, 2048, 5, 0x20, 4},             // Micron, needs 4-bit correction
    {0x2C, 0xAA, kAnyThirdByte, 2048, 5, 0x20, 1},    // Micron
};

// Makers whose chips report the ECC mode even when the device is not supported.
bool reportsEccMode(BYTE maker) { return maker == 0x2C || maker == 0x20; }

const ChipRow* findChip(const BYTE* id) {
    for (const ChipRow& row : kSupportedChips) {
        if (row.maker == id[0] && row.device == id[1] &&
            (row.third == kAnyThirdByte || row.third == id[2])) {
            return &row;
        }
    }
    return nullptr;
}

bool waitReadyWhileIdentifying() {
    for (int sleeps = 0; sleeps < kIdentifySleeps; ++sleeps) {
        if (nand::pollReady(1)) return true;
        Sleep(1);
    }
    return nand::waitReady(1);
}

// Decoding a known codeword with one flipped bit uses every table of a codec, so it tells whether
// the codec got its tables. The codewords are the parities of all-0xFF messages.
bool bch13Works() {
    BYTE data[512];
    std::memset(data, 0xFF, sizeof data);
    data[0] ^= 0x01;
    BYTE parity[7] = {0x97, 0x38, 0x79, 0xAB, 0x9D, 0x49, 0xD0};
    int errors = 0;
    return bch13Decode(data, parity, &errors) == 1 && errors == 1 && data[0] == 0xFF;
}

bool bch8Works() {
    BYTE data[12];
    std::memset(data, 0xFF, sizeof data);
    data[0] ^= 0x01;
    BYTE parity[4] = {0x78, 0x72, 0xF6, 0xE8};
    int errors = 0;
    return bch8Decode(data, 8 * sizeof data, parity, &errors) == 1 && errors == 1 &&
           data[0] == 0xFF;
}

bool useChip(const ChipRow& row) {
    nandContext.sectorsPerBlock = kSectorsPerBlock;
    nandContext.bytesPerSector = kBytesPerSector;
    nandContext.numBlocks = row.numBlocks;
    nandContext.addressCycles = row.addressCycles;
    totalBlocks = row.numBlocks;
    writeEnableMask = row.writeEnableMask;
    if (row.eccBits != 4) return true;
    nandContext.eccBits = 4;
    bch13Init();
    bch8Init();
    return bch13Works() && bch8Works();
}

}  // namespace

BOOL NandReadId() {
    nand::ChipEnableHold chipEnable;
    nand::sendCommand(nand::kCmdReadId);
    const BYTE idAddress = 0x00;
    NandWriteAddress(&idAddress, 1);
    if (!waitReadyWhileIdentifying()) return FALSE;

    BYTE id[3];
    NandReadBytes(id, 3);
    nandContext.eccBits = 1;
    const ChipRow* row = findChip(id);
    const bool usable = row != nullptr && useChip(*row);
    if (row != nullptr || reportsEccMode(id[0])) {
        NKDbgPrintfW(TEXT("FMD: Using %dbit ECC.\r\n"), nandContext.eccBits);
    }
    nandContext.bytesPerBlock = DWORD{nandContext.sectorsPerBlock} * nandContext.bytesPerSector;
    return usable ? TRUE : FALSE;
}
