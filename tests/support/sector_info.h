// SectorInfo records for the driver tests: one way to build them (the fields most tests set
// first, the block marks defaulting to "good, not reserved"), comparison of all four fields, and
// a printer so that a failed comparison shows the fields rather than raw object bytes.
#pragma once

#include <cstdio>
#include <ostream>

#include "fmd/nand_context.h"

namespace testsupport {

inline SectorInfo makeInfo(DWORD logical, WORD flags, BYTE oem = 0xFF, BYTE bad = 0xFF) {
    SectorInfo info{};
    info.dwReserved1 = logical;
    info.bOEMReserved = oem;
    info.bBadBlock = bad;
    info.wReserved2 = flags;
    return info;
}

}  // namespace testsupport

inline bool operator==(const SectorInfo& a, const SectorInfo& b) {
    return a.dwReserved1 == b.dwReserved1 && a.bOEMReserved == b.bOEMReserved &&
           a.bBadBlock == b.bBadBlock && a.wReserved2 == b.wReserved2;
}

inline void PrintTo(const SectorInfo& info, std::ostream* out) {
    char text[80];
    std::snprintf(text, sizeof text, "{logical %08X, flags %04X, oem %02X, bad %02X}",
                  info.dwReserved1, info.wReserved2, info.bOEMReserved, info.bBadBlock);
    *out << text;
}
