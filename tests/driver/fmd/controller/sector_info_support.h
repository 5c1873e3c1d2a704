// SectorInfo helpers for the controller tests: construction in reading order, comparison and
// printing, and the bch8 codec's tables for tests that run the record code without the board.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <vector>

#include "fmd/ecc/bch.h"
#include "fmd/nand_context.h"

inline SectorInfo sectorInfo(DWORD logical, BYTE oem, BYTE bad, WORD flags) {
    SectorInfo info{};
    info.dwReserved1 = logical;
    info.bOEMReserved = oem;
    info.bBadBlock = bad;
    info.wReserved2 = flags;
    return info;
}

inline bool operator==(const SectorInfo& a, const SectorInfo& b) {
    return a.dwReserved1 == b.dwReserved1 && a.bOEMReserved == b.bOEMReserved &&
           a.bBadBlock == b.bBadBlock && a.wReserved2 == b.wReserved2;
}

inline void PrintTo(const SectorInfo& info, std::ostream* out) {
    char text[80];
    std::snprintf(text, sizeof text, "{logical %08X, oem %02X, bad %02X, flags %04X}",
                  info.dwReserved1, info.bOEMReserved, info.bBadBlock, info.wReserved2);
    *out << text;
}

inline std::vector<BYTE> bytesOf(const BYTE* bytes, std::size_t count) {
    return {bytes, bytes + count};
}

// Builds the bch8 tables for the test and frees them after it.
class Bch8Tables : public ::testing::Test {
  protected:
    void SetUp() override { bch8Init(); }
    void TearDown() override { bch8Free(); }
};
