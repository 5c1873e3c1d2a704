// The sector range check that FMD_ReadSector and FMD_WriteSector make before anything else.
#pragma once

#include "fmd/nand_context.h"

// Whether sectors start to start + count - 1 all lie on the device. A request that would run past
// the device's last sector is refused like one that starts there: the chip does not receive the
// row bits above the device, so such sectors would alias the device's first blocks. A refusal
// prints `message` (one %u) with the start, or with the device's sector count when only the end
// lies past the device.
bool sectorRangeOnDevice(SECTOR_ADDR start, DWORD count, const WCHAR* message);
