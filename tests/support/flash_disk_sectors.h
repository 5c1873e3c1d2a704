// Flash-disk sectors as the system's own flash driver leaves them, written with the driver's
// FMD_WriteSector in the file system's two steps: the SectorInfo alone with the logical sector
// and the flag word "being written" (bit 1 cleared), then the data with the SectorInfo "in use"
// (bit 2 cleared too), which FMD_WriteSector verifies against the first. The spare then holds
// what the flash disk's pages hold on a device. The caller has set the flash media driver up.
#pragma once

#include <vector>

#include "fmd/fmd.h"

namespace testsupport {

inline constexpr WORD kFlashDiskWriting = 0xFFFD;
// Flag word of a sector holding live data: bits 1 and 2 cleared, bit 0 (dirty) still set.
inline constexpr WORD kFlashDiskInUse = 0xFFF9;

// Writes `count` sectors from page `firstPage` of `block` on, with logical sectors
// `firstLogical` onward; their data is a pattern of the logical sector number. True when every
// write succeeded.
inline bool writeFlashDiskSectors(DWORD block, DWORD firstPage, DWORD count, DWORD firstLogical) {
    std::vector<BYTE> data(kBytesPerSector);
    for (DWORD i = 0; i < count; ++i) {
        const DWORD logical = firstLogical + i;
        for (DWORD b = 0; b < kBytesPerSector; ++b) data[b] = static_cast<BYTE>(logical * 7 + b);
        const DWORD sector = block * kSectorsPerBlock + firstPage + i;
        SectorInfo writing{logical, 0xFF, 0xFF, kFlashDiskWriting};
        SectorInfo inUse{logical, 0xFF, 0xFF, kFlashDiskInUse};
        if (!FMD_WriteSector(sector, nullptr, &writing, 1) ||
            !FMD_WriteSector(sector, data.data(), &inUse, 1))
            return false;
    }
    return true;
}

}  // namespace testsupport
