// The flash media driver's shared records and driver-wide state: the per-sector SectorInfo, the
// FlashInfo geometry, block status and OEM bits, the controller context NandContext and the
// values beside it, and the name of the driver's NAND lock.
#pragma once

#include <windows.h>

using SECTOR_ADDR = DWORD;
using BLOCK_ID = DWORD;

// Per-sector record of the flash media driver interface; 8 bytes, in this field order.
struct SectorInfo {
    DWORD dwReserved1;  // logical sector number, 0xFFFFFFFF = none
    BYTE bOEMReserved;  // bit 0 clear = reserved block, bit 1 clear = read-only block
    BYTE bBadBlock;     // 0xFF = good
    WORD wReserved2;    // flag word, 0xFFFF = free sector, bit 0 clear = dirty
};
static_assert(sizeof(SectorInfo) == 8);
static_assert(offsetof(SectorInfo, dwReserved1) == 0);
static_assert(offsetof(SectorInfo, bOEMReserved) == 4);
static_assert(offsetof(SectorInfo, bBadBlock) == 5);
static_assert(offsetof(SectorInfo, wReserved2) == 6);

enum FLASH_TYPE { NAND = 0 };

struct FlashInfo {
    FLASH_TYPE flashType;
    DWORD dwNumBlocks;
    DWORD dwBytesPerBlock;
    WORD wSectorsPerBlock;
    WORD wDataBytesPerSector;
};

#define BLOCK_STATUS_UNKNOWN 0x01
#define BLOCK_STATUS_BAD 0x02
#define BLOCK_STATUS_READONLY 0x04
#define BLOCK_STATUS_RESERVED 0x08

#define OEM_BLOCK_RESERVED 0x01
#define OEM_BLOCK_READONLY 0x02

// Geometry shared by every supported chip.
constexpr DWORD kSectorsPerBlock = 64;
constexpr DWORD kBytesPerSector = 2048;
constexpr DWORD kSpareBytesPerSector = 64;
constexpr DWORD kBytesPerRawPage = kBytesPerSector + kSpareBytesPerSector;

// The controller context; FMD_Init returns its address as the FMD handle.
struct NandContext {
    volatile ULONG* slcRegs;     // SLC NAND controller registers, NULL when not mapped
    volatile ULONG* sysconRegs;  // system control registers
    volatile ULONG* gpioRegs;    // GPIO registers
    DWORD sysIntr;               // logical interrupt, 0xFFFFFFFF = none
    HANDLE intrEvent;            // event bound to the interrupt
    HANDLE lock;                 // the driver-wide NAND lock
    DWORD numBlocks;
    DWORD bytesPerBlock;
    WORD sectorsPerBlock;
    WORD bytesPerSector;
    DWORD addressCycles;  // 4 or 5
    DWORD eccBits;        // 1 = Hamming, 4 = BCH
    DWORD writeVerify;    // 1 while FMD_WriteSector runs; words the page read's ECC messages
    BYTE pageBuffer[kBytesPerRawPage];
};

constexpr DWORD kNoSysIntr = 0xFFFFFFFFu;

extern NandContext nandContext;
// The chip's block count; device size in sectors is totalBlocks * 64.
extern DWORD totalBlocks;
// GPIO output bit that lets the chip be programmed or erased.
extern DWORD writeEnableMask;
// What the 28-byte data-ECC area of an erased page reads as in 4-bit mode.
extern BYTE erasedParity[28];

// The chip needs 4-bit correction: BCH data ECC and the 4-bit protection record.
inline bool fourBitMode() { return nandContext.eccBits == 4; }

// Sectors on the device: totalBlocks * 64.
inline DWORD deviceSectors() { return totalBlocks * kSectorsPerBlock; }

// A block the driver checks records in: bad-block byte 0xFF, OEM bits 0 and 1 set.
inline bool isNormalBlock(const SectorInfo& info) {
    constexpr BYTE kNormalOem = OEM_BLOCK_RESERVED | OEM_BLOCK_READONLY;
    return info.bBadBlock == 0xFF && (info.bOEMReserved & kNormalOem) == kNormalOem;
}

// Name of the auto-reset event every NAND access is serialised with; shared with any other
// component that opens the same name.
inline constexpr WCHAR kNandLockName[] = TEXT("_F_m_d_S_D_L_o_c_k_");
