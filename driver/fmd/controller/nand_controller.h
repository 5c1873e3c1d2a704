// The NAND controller layer: the only code of the driver that touches the hardware. It drives the
// LPC32x0 SLC NAND controller by programmed I/O, one byte per register access, with software ECC
// per 512-byte quarter, and serialises every device operation with the driver's NAND lock.
#pragma once

#include "fmd/nand_context.h"

// Controller set-up inside FMD_Init (which already holds the lock): maps the register windows,
// starts the controller, identifies the chip, binds the interrupt and resets the chip.
BOOL NandControllerSetUp();
// Gives back what the set-up took on the host side (interrupt binding, event, codec tables,
// register mappings, lock handle) and writes no register: the controller stays as the last
// operation left it for the system's own flash driver, which shares it.
void NandControllerRelease();

BOOL NandReadId();
BOOL NandEraseBlock(DWORD block);
BOOL NandReadSectors(DWORD startSector, BYTE* data, SectorInfo* info, DWORD count);
BOOL NandWriteSectors(DWORD startSector, const BYTE* data, const SectorInfo* info, DWORD count);
BOOL NandCheckErased(DWORD page, DWORD column, DWORD length);
// The SectorInfo bytes of one page's spare area as the flash holds them: no read check mends or
// reports anything in them. FALSE when the chip does not get ready.
BOOL NandReadSectorInfoRaw(DWORD sector, SectorInfo* info);
void NandWriteAddress(const BYTE* address, int count);
void NandReadBytes(BYTE* buffer, int count);
