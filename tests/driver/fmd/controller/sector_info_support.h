// SectorInfo helpers for the controller tests (the record builder, comparison and printer of the
// driver tests, raw byte ranges) and the bch8 codec's tables for tests that run the record code
// without the board.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "fmd/ecc/bch.h"
#include "fmd/nand_context.h"
#include "support/same_bytes.h"
#include "support/sector_info.h"

using testsupport::makeInfo;
using testsupport::sameBytes;

inline std::vector<BYTE> bytesOf(const BYTE* bytes, std::size_t count) {
    return {bytes, bytes + count};
}

// Builds the bch8 tables for the test and frees them after it.
class Bch8Tables : public ::testing::Test {
  protected:
    void SetUp() override { bch8Init(); }
    void TearDown() override { bch8Free(); }
};
