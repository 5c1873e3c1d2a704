// The SectorInfo read checks as NandReadSectors runs them on records written to the chip, with
// bit errors injected on the way back.
#include <gtest/gtest.h>

#include <vector>

#include "controller_fixture.h"

namespace {

using platform::hw::FaultPlan;

constexpr DWORD kSector = 500;

class ReadCheckOnChipTest : public BothModes {
  protected:
    SectorInfo writeAndReadBack(const SectorInfo& written, FaultPlan faults) {
        EXPECT_TRUE(NandWriteSectors(kSector, nullptr, &written, 1));
        const auto spare = spareOf(kSector);
        board().setFaults(std::move(faults));
        SectorInfo info{};
        EXPECT_TRUE(NandReadSectors(kSector, nullptr, &info, 1));
        EXPECT_EQ(spareOf(kSector), spare) << "a read check never writes";
        return info;
    }
};

// A report bit read as 0 from the flash is a bit error: the record comes back whole and
// FMD_ReadSector has nothing to mark dirty.
TEST_P(ReadCheckOnChipTest, ReportBitFlippedOnTheFlash) {
    const SectorInfo live = makeInfo(0x00000777, 0xFFFB);
    for (int bit : {4, 5, 6}) {
        SCOPED_TRACE(bit + 8);
        EXPECT_EQ(writeAndReadBack(live, flipsPlan({flip(kSector, kSpare + 7, bit)})), live);
    }
    EXPECT_EQ(debugLog.text(), "");
}

// Flag bit 0 read as 1 is mended from its copy in both modes.
TEST_P(ReadCheckOnChipTest, DirtyBitMendedFromItsCopy) {
    const SectorInfo dirty = makeInfo(0x00000777, 0xFFF8);
    EXPECT_EQ(writeAndReadBack(dirty, flipsPlan({flip(kSector, kSpare + 6, 0)})), dirty);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadCheckOnChipTest, ::testing::Values(kHammingMode, kBchMode),
                         modeName);

class HammingCheckOnChipTest : public ReadCheckOnChipTest {};

TEST_P(HammingCheckOnChipTest, LogicalSectorMendedFromTheCopies) {
    const SectorInfo live = makeInfo(0x00012345, 0xFFFB);
    EXPECT_EQ(writeAndReadBack(live, flipsPlan({flip(kSector, kSpare + 4, 0)})), live);
}

// Sixteen of the 32 bits of the bit-0 copy (spare bytes 40-43) read inverted.
TEST_P(HammingCheckOnChipTest, UndecidedCopyIsReported) {
    const SectorInfo live = makeInfo(0x00012345, 0xFFFB);
    FaultPlan plan;
    for (std::size_t byte = 40; byte < 44; ++byte) {
        for (int bit = 0; bit < 4; ++bit) plan.flips.push_back(flip(kSector, kSpare + byte, bit));
    }
    SectorInfo expected = live;
    expected.wReserved2 = 0xBFFA;
    EXPECT_EQ(writeAndReadBack(live, plan), expected);
}

INSTANTIATE_TEST_SUITE_P(Hamming, HammingCheckOnChipTest, ::testing::Values(kHammingMode),
                         modeName);

class BchCheckOnChipTest : public ReadCheckOnChipTest {};

TEST_P(BchCheckOnChipTest, LogicalSectorMendedByP1) {
    const SectorInfo protectedInfo = makeInfo(0x00012345, 0xFFFD);
    EXPECT_EQ(writeAndReadBack(protectedInfo, flipsPlan({flip(kSector, kSpare + 3, 6)})),
              protectedInfo);
    EXPECT_EQ(debugLog.text(), "Sector 500 info 1bits corrected.\r\n");
}

// Logical sector 2753 with flags other than 0xFFFD has no P1; decoding against the unwritten
// FF FF FF FF would turn it into 0x00400AC1 with bad-block byte 0x7F.
TEST_P(BchCheckOnChipTest, UnwrittenP1LeavesAHealthyRecordAlone) {
    const SectorInfo live = makeInfo(2753, 0xFFFB);
    EXPECT_EQ(writeAndReadBack(live, FaultPlan{}), live);
    EXPECT_EQ(debugLog.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Bch, BchCheckOnChipTest, ::testing::Values(kBchMode), modeName);

}  // namespace
