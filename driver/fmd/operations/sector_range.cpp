/*
 * Refuses requests that run off the device, comparing without a sum that could wrap.
 */
#include "fmd/operations/sector_range.h"

bool sectorRangeOnDevice(SECTOR_ADDR start, DWORD count, const WCHAR* message) {
    const DWORD sectors = deviceSectors();
    if (start < sectors && count <= sectors - start) return true;
    NKDbgPrintfW(message, start >= sectors ? start : sectors);
    return false;
}
