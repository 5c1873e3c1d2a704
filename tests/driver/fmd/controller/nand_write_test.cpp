// Page programs and block erases through the controller layer, checked on the chip model's raw
// pages, in both ECC modes.
#include <gtest/gtest.h>

#include <vector>

#include "controller_fixture.h"
#include "fmd/controller/spare_record.h"
#include "fmd/ecc/bch.h"
#include "fmd/ecc/hamming.h"

namespace {

using platform::hw::FaultPlan;

constexpr DWORD kSector = 200;  // block 3, page 8

// Bus order of this record: bad-block byte, OEM byte, logical sector LE, flag word LE.
const SectorInfo kInfo = makeInfo(0x0001A2B3, 0xFFFB, 0xF7, 0xFF);
const std::vector<BYTE> kInfoBytes = {0xFF, 0xF7, 0xB3, 0xA2, 0x01, 0x00, 0xFB, 0xFF};

class WriteTest : public BothModes {
  protected:
    // The spare area the page should carry: the SectorInfo bytes (kInfoBytes when `info` is
    // kInfo), the data ECC per quarter and the record, 0xFF elsewhere.
    static std::vector<BYTE> expectedSpare(const BYTE* data, const SectorInfo* info) {
        std::vector<BYTE> spare(kSpareBytesPerSector, 0xFF);
        if (info != nullptr) {
            const BYTE bytes[8] = {info->bBadBlock,
                                   info->bOEMReserved,
                                   static_cast<BYTE>(info->dwReserved1),
                                   static_cast<BYTE>(info->dwReserved1 >> 8),
                                   static_cast<BYTE>(info->dwReserved1 >> 16),
                                   static_cast<BYTE>(info->dwReserved1 >> 24),
                                   static_cast<BYTE>(info->wReserved2),
                                   static_cast<BYTE>(info->wReserved2 >> 8)};
            std::copy(bytes, bytes + 8, spare.begin());
        }
        for (int q = 0; data != nullptr && q < 4; ++q) {
            if (fourBit()) {
                bch13Encode(data + 512 * q, &spare[8 + 7 * q]);
            } else {
                eccCalculate(data + 512 * q, 512, &spare[8 + 3 * q]);
            }
        }
        if (info != nullptr) {
            BYTE record[kRecordRegion1Bit];
            buildProtectionRecord(*info, GetParam().eccBits, record);
            const int offset = fourBit() ? 36 : 20;
            const int length = fourBit() ? 24 : 28;
            std::copy(record, record + length, spare.begin() + offset);
        }
        return spare;
    }
};

TEST_P(WriteTest, DataAndSectorInfo) {
    const auto data = randomBytes(kBytesPerSector, 11);
    ASSERT_TRUE(NandWriteSectors(kSector, data.data(), &kInfo, 1));
    EXPECT_TRUE(sameBytes(data, dataOf(kSector)));
    const auto spare = spareOf(kSector);
    EXPECT_TRUE(sameBytes(kInfoBytes, std::span(spare).first(8)));
    EXPECT_EQ(spare, expectedSpare(data.data(), &kInfo));
    EXPECT_EQ(board().counters().pagesProgrammed, 1u);
    expectOperationOver();
}

TEST_P(WriteTest, DataWithoutSectorInfo) {
    const auto data = randomBytes(kBytesPerSector, 12);
    ASSERT_TRUE(NandWriteSectors(kSector, data.data(), nullptr, 1));
    EXPECT_TRUE(sameBytes(data, dataOf(kSector)));
    EXPECT_EQ(spareOf(kSector), expectedSpare(data.data(), nullptr));
}

TEST_P(WriteTest, SectorInfoWithoutData) {
    ASSERT_TRUE(NandWriteSectors(kSector, nullptr, &kInfo, 1));
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(kBytesPerSector, 0xFF), dataOf(kSector)));
    EXPECT_EQ(spareOf(kSector), expectedSpare(nullptr, &kInfo));
}

TEST_P(WriteTest, ConsecutiveSectorsTakeTheirOwnRecords) {
    const auto data = randomBytes(3 * kBytesPerSector, 13);
    const SectorInfo infos[3] = {makeInfo(1, 0xFFFD), kInfo, makeInfo(3, 0xFFF8)};
    ASSERT_TRUE(NandWriteSectors(kSector, data.data(), infos, 3));
    for (DWORD i = 0; i < 3; ++i) {
        const BYTE* sectorData = data.data() + i * kBytesPerSector;
        EXPECT_TRUE(sameBytes(std::vector<BYTE>(sectorData, sectorData + kBytesPerSector),
                              dataOf(kSector + i)));
        EXPECT_EQ(spareOf(kSector + i), expectedSpare(sectorData, &infos[i])) << "sector " << i;
    }
    EXPECT_EQ(board().counters().pagesProgrammed, 3u);
}

TEST_P(WriteTest, SameRecordTwiceLeavesSpareUnchanged) {
    const auto data = randomBytes(kBytesPerSector, 14);
    const SectorInfo protectedInfo = makeInfo(0x00000042, 0xFFFD);
    ASSERT_TRUE(NandWriteSectors(kSector, data.data(), &protectedInfo, 1));
    const auto before = board().readPage(kSector);
    ASSERT_TRUE(NandWriteSectors(kSector, nullptr, &protectedInfo, 1));
    EXPECT_TRUE(sameBytes(before, board().readPage(kSector)));
    EXPECT_EQ(board().counters().pagesProgrammed, 2u);
}

TEST_P(WriteTest, CountZeroDrivesEnablesAndProgramsNothing) {
    const auto configWrites = board().slcWrites(platform::hw::slc::kConfig).count;
    const auto commands = board().slcWrites(platform::hw::slc::kCommand).count;
    const BYTE data[1] = {0};
    EXPECT_TRUE(NandWriteSectors(kSector, data, &kInfo, 0));
    EXPECT_EQ(board().slcWrites(platform::hw::slc::kConfig).count, configWrites + 2);
    EXPECT_EQ(board().slcWrites(platform::hw::slc::kCommand).count, commands);
    EXPECT_EQ(board().counters().pagesProgrammed, 0u);
    expectOperationOver();
}

// The lock is held by the test: a call that took it would never return.
TEST_P(WriteTest, NoDataAndNoInfoIsRefusedWithoutTakingTheLock) {
    ASSERT_EQ(WaitForSingleObject(nandContext.lock, 0), WAIT_OBJECT_0);
    const auto accesses = board().counters().registerAccesses;
    EXPECT_FALSE(NandWriteSectors(kSector, nullptr, nullptr, 1));
    EXPECT_EQ(board().counters().registerAccesses, accesses);
    EventModify(nandContext.lock, EVENT_SET);
}

TEST_P(WriteTest, FailedProgramStopsTheCall) {
    injectsFaults();
    board().setFaults(programFailurePlan(kSector + 1));
    const auto data = randomBytes(3 * kBytesPerSector, 15);
    EXPECT_FALSE(NandWriteSectors(kSector, data.data(), nullptr, 3));
    // The chip model's status after a failed program: fail, ready (bits 5 and 6), writable.
    EXPECT_TRUE(debugLog.contains("FMD: Write sector 201 failure, status = 0xe1\r\n"))
        << debugLog.text();
    EXPECT_EQ(board().counters().pagesProgrammed, 1u);
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(data.begin(), data.begin() + kBytesPerSector),
                          dataOf(kSector)));
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(kBytesPerSector, 0xFF), dataOf(kSector + 2)));
    expectOperationOver();
}

TEST_P(WriteTest, EraseSetsOnlyItsBlockBlank) {
    const auto data = randomBytes(kBytesPerSector, 16);
    ASSERT_TRUE(NandWriteSectors(kSector, data.data(), &kInfo, 1));
    ASSERT_TRUE(NandWriteSectors(4 * 64, data.data(), &kInfo, 1));
    const auto neighbours = board().snapshot(2, 3);

    EXPECT_TRUE(NandEraseBlock(kSector / 64));
    EXPECT_TRUE(sameBytes(platform::hw::erasedPage(), board().readPage(kSector)));
    EXPECT_EQ(board().changedPages(neighbours), std::vector<std::size_t>{kSector});
    EXPECT_EQ(board().counters().blocksErased, 1u);
    expectOperationOver();
}

TEST_P(WriteTest, FailedEraseReportsItsStatus) {
    injectsFaults();
    board().setFaults(eraseFailurePlan(7));
    EXPECT_FALSE(NandEraseBlock(7));
    EXPECT_TRUE(debugLog.contains("FMD: Failed block erase (status = 0xe1)\r\n"))
        << debugLog.text();
    EXPECT_EQ(board().counters().blocksErased, 0u);
    expectOperationOver();
}

// A write-protected chip ignores program and erase and shows no failure, only its status bit 7
// low (0x60: ready and array ready): each still fails, with that status, and nothing changes.
TEST_P(WriteTest, WriteProtectedChipFailsProgramAndEraseWithItsStatus) {
    injectsFaults();
    platform::hw::FaultPlan plan;
    plan.writeProtected = true;
    board().setFaults(plan);
    const auto before = board().snapshot();
    const auto data = randomBytes(kBytesPerSector, 19);
    EXPECT_FALSE(NandWriteSectors(kSector, data.data(), &kInfo, 1));
    EXPECT_TRUE(debugLog.contains("FMD: Write sector 200 failure, status = 0x60\r\n"))
        << debugLog.text();
    expectOperationOver();
    EXPECT_FALSE(NandEraseBlock(kSector / 64));
    EXPECT_TRUE(debugLog.contains("FMD: Failed block erase (status = 0x60)\r\n"))
        << debugLog.text();
    expectOperationOver();
    EXPECT_TRUE(board().changedPages(before).empty());
}

// The chip stays busy longer than the polls the operations are given; no data moves before it
// is ready, and every operation still completes.
TEST_P(WriteTest, ChipBusyLongerThanThePolls) {
    board().setFaults(busyPlan(40));
    const auto data = randomBytes(kBytesPerSector, 17);
    ASSERT_TRUE(NandWriteSectors(kSector, data.data(), &kInfo, 1));
    std::vector<BYTE> readBack(kBytesPerSector);
    SectorInfo info{};
    ASSERT_TRUE(NandReadSectors(kSector, readBack.data(), &info, 1)) << debugLog.text();
    EXPECT_EQ(readBack, data);
    EXPECT_EQ(info, kInfo);
    EXPECT_TRUE(NandEraseBlock(kSector / 64));
    EXPECT_TRUE(sameBytes(platform::hw::erasedPage(), board().readPage(kSector)));
}

// Every command to a chip that never becomes ready is one to a busy chip.
TEST_P(WriteTest, ChipThatNeverFinishesFailsTheOperation) {
    injectsFaults();
    board().setFaults(neverReadyPlan());
    const auto data = randomBytes(kBytesPerSector, 18);
    EXPECT_FALSE(NandWriteSectors(kSector, data.data(), nullptr, 1));
    EXPECT_TRUE(debugLog.contains("FMD: Write sector 200 failure, status = 0x"));
    expectOperationOver();
    EXPECT_FALSE(NandEraseBlock(3));
    EXPECT_TRUE(debugLog.contains("FMD: Failed block erase (status = 0x"));
    expectOperationOver();
}

INSTANTIATE_TEST_SUITE_P(Modes, WriteTest, ::testing::Values(kHammingMode, kBchMode), modeName);

// In 4-bit mode each state change programs its own part of the record: clearing flag bit 0 later
// turns the bit-0 copy to zeros and fills P3, and P1 and P2 keep what they had.
class BchRewriteTest : public ControllerFixture {
  protected:
    BchRewriteTest() : ControllerFixture(platform::hw::kChip2cAa90) {}
};

TEST_F(BchRewriteTest, ClearingBit0FillsOnlyItsCopyAndP3) {
    const SectorInfo live = makeInfo(0x00000042, 0xFFF9);
    ASSERT_TRUE(NandWriteSectors(kSector, nullptr, &live, 1));
    const auto before = spareOf(kSector);
    ASSERT_EQ(std::vector<BYTE>(before.begin() + 52, before.begin() + 56),
              (std::vector<BYTE>{0xC2, 0xA7, 0x2A, 0xC5}))
        << "P2 written for the cleared bit 2";

    SectorInfo dirty = live;
    dirty.wReserved2 = 0xFFF8;
    ASSERT_TRUE(NandWriteSectors(kSector, nullptr, &dirty, 1));
    auto expected = before;
    expected[6] = 0xF8;
    std::fill(expected.begin() + 40, expected.begin() + 44, 0x00);
    const BYTE p3[4] = {0xC2, 0xA7, 0x2A, 0xC5};
    std::copy(p3, p3 + 4, expected.begin() + 56);
    EXPECT_EQ(spareOf(kSector), expected);
}

}  // namespace
