// FMD_ReadSector: range checks, multi-sector reads, and the dirty marking of sectors whose
// SectorInfo the read check could not decide.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "fmd_fixture.h"

namespace {

using namespace fmdtest;

// Checks FMD_ReadSector against prepared flash contents: which requests it accepts, what it hands
// back, and when reading a damaged SectorInfo makes it program the page. Most tests write a
// sector, damage raw bytes around the driver, switch the sector cache off so that the read reaches
// the flash, and then compare the result, the debug log and the board's counters. The order
// matters: damage or an injected program failure has to come after the preparing write. An
// undecided flag bit leads to a dirty mark, whereas a record that merely disagrees with itself
// gets a warning.
class SectorReadTest : public FmdFixture {};

struct RangeCase {
    const char* name;
    DWORD start;
    DWORD count;
    bool accepted;
    const char* message;
};

class SectorReadRangeTest : public FmdFixture, public ::testing::WithParamInterface<RangeCase> {};

// The whole request is checked before the first page is loaded: a refused one must cost no page
// load, even when its first sector is legal.
TEST_P(SectorReadRangeTest, ChecksTheRequestAgainstTheDevice) {
    const RangeCase& row = GetParam();
    // With the cache out of the way each sector costs one page load, so the load count can be
    // compared with the request's count.
    switchCacheOff();
    std::vector<BYTE> data(2 * kBytesPerSector);
    SectorInfo info[2];

    EXPECT_EQ(FMD_ReadSector(row.start, data.data(), info, row.count) != FALSE, row.accepted);

    EXPECT_EQ(counters().pagesRead, row.accepted ? row.count : 0u);
    if (row.message != nullptr) {
        EXPECT_TRUE(debugLog.contains(row.message)) << debugLog.text();
    }
}

// The message names the first sector outside the device: two sectors from 131071 are refused
// because of 131072. FarPastTheEnd guards against overflow, since 0xFFFFFFFF + 1 wraps to 0 in a
// DWORD and would pass a check made on the sum alone.
INSTANTIATE_TEST_SUITE_P(
    Sectors, SectorReadRangeTest,
    ::testing::Values(RangeCase{"LastSector", kLastSector, 1, true, nullptr},
                      RangeCase{"PastTheEnd", kDeviceSectors, 1, false,
                                "FMD_ReadSector::illegle sector addr 131072,failed!\r\n"},
                      RangeCase{"FarPastTheEnd", 0xFFFFFFFF, 1, false,
                                "FMD_ReadSector::illegle sector addr 4294967295,failed!\r\n"},
                      RangeCase{"RunningPastTheEnd", kLastSector, 2, false,
                                "FMD_ReadSector::illegle sector addr 131072,failed!\r\n"}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

// Succeeds without a single register access, so an empty request never selects the chip.
TEST_F(SectorReadTest, CountZeroSucceedsWithoutFlashAccess) {
    SectorInfo info;
    EXPECT_TRUE(FMD_ReadSector(500, nullptr, &info, 0));
    EXPECT_EQ(counters().registerAccesses, 0u);
}

TEST_F(SectorReadTest, ReadsSeveralSectorsWithDataAndInfo) {
    constexpr DWORD kStart = 3000;
    constexpr std::uint32_t kSeed = 11;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::vector<BYTE> written = patternData(kSeed, 3);
    SectorInfo infos[3] = {makeInfo(1, kFlagsLive), makeInfo(2, kFlagsLive),
                           makeInfo(3, kFlagsLive)};
    // Data and SectorInfo go in as two calls. One call with both would be a verified write, which
    // fails for a sector with a logical number whose first record is not in the flash yet.
    ASSERT_TRUE(FMD_WriteSector(kStart, written.data(), nullptr, 3));
    ASSERT_TRUE(FMD_WriteSector(kStart, nullptr, infos, 3));
    switchCacheOff();

    std::vector<BYTE> read(3 * kBytesPerSector);
    SectorInfo readInfos[3];
    ASSERT_TRUE(FMD_ReadSector(kStart, read.data(), readInfos, 3));

    EXPECT_EQ(read, written);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readInfos[i], infos[i]) << "sector " << kStart + i;
    }
    // One page load delivers both the data and the SectorInfo of a sector.
    EXPECT_EQ(counters().pagesRead, 3u);
}

struct DirtyCase {
    const char* name;
    WORD flags;                          // as written
    // Offset in the raw page of a 32-bit field that repeats one flag bit. With 16 bits set and 16
    // cleared, a majority vote has no winner.
    std::size_t undecidedCopy;           // bit copy made undecided (16 of 32 bits cleared)
    std::map<std::size_t, BYTE> marked;  // raw bytes expected to change, with their new value
};

class DirtyMarkingTest : public FmdFixture, public ::testing::WithParamInterface<DirtyCase> {};

// Returns an empty string when the page changed exactly as described. A byte listed in marked must
// hold its new value and every other byte its old one, so both a missing and an unexpected change
// show up, one line per byte.
std::string describeDifferences(const RawPage& before, const RawPage& after,
                                const std::map<std::size_t, BYTE>& marked) {
    std::ostringstream out;
    for (std::size_t i = 0; i < before.size(); ++i) {
        auto found = marked.find(i);
        BYTE expected = found == marked.end() ? before[i] : found->second;
        if (after[i] != expected) {
            // The conversion to int prints the byte as a number; a BYTE would be streamed as a
            // character.
            out << "byte " << i << ": " << int{after[i]} << " expected " << int{expected} << '\n';
        }
    }
    return out.str();
}

TEST_P(DirtyMarkingTest, MarksTheFlagWordAndItsCopiesOnly) {
    constexpr DWORD kSector = 5000;
    const DirtyCase& row = GetParam();
    writeInfo(kSector, makeInfo(77, row.flags));
    // Each 0x0F has four bits set and four cleared, which makes 16 against 16 over the four bytes.
    setRawBytes(kSector, row.undecidedCopy, {0x0F, 0x0F, 0x0F, 0x0F});
    switchCacheOff();
    // Taken after the damage, so that only the driver's own changes count as differences.
    RawPage before = board().readPage(kSector);

    SectorInfo info;
    ASSERT_TRUE(FMD_ReadSector(kSector, nullptr, &info, 1));

    EXPECT_TRUE(debugLog.contains("FMD::Warnning!!Sector 5000 is corrupted, mark as dirty.\r\n"))
        << debugLog.text();
    EXPECT_EQ(info.wReserved2 & 1, 0) << "the caller's copy is dirty too";
    EXPECT_EQ(describeDifferences(before, board().readPage(kSector), row.marked), "");
    // The flag word, its copies and the bit copies are all marked in one program operation.
    EXPECT_EQ(counters().pagesProgrammed, 1u);

    // The mark has settled the tie, so a second read finds nothing to repair and the program count
    // stays at 1.
    ASSERT_TRUE(FMD_ReadSector(kSector, nullptr, &info, 1));
    EXPECT_EQ(counters().pagesProgrammed, 1u) << "a marked sector is consistent again";
}

// Marking only clears bits, as programming flash requires. A live low byte 0xF9 becomes 0xF8 by
// losing bit 0, and the tied copy goes from 0x0F to 0x00. In the second row 0xFD loses bit 0 for
// the mark and also the undecided bit 2, which gives 0xF8 again, so the copies of both bits end up
// as 0x00.
INSTANTIATE_TEST_SUITE_P(Copies, DirtyMarkingTest,
                         ::testing::Values(DirtyCase{"Bit0Undecided",
                                                     kFlagsLive,
                                                     kBit0Copy,
                                                     {{kSpareFlagsLow, 0xF8},
                                                      {kCopy0FlagsLow, 0xF8},
                                                      {kCopy1FlagsLow, 0xF8},
                                                      {kBit0Copy, 0x00},
                                                      {kBit0Copy + 1, 0x00},
                                                      {kBit0Copy + 2, 0x00},
                                                      {kBit0Copy + 3, 0x00}}},
                                           DirtyCase{"Bit2Undecided",
                                                     kFlagsWriting,
                                                     kBit2Copy,
                                                     {{kSpareFlagsLow, 0xF8},
                                                      {kCopy0FlagsLow, 0xF8},
                                                      {kCopy1FlagsLow, 0xF8},
                                                      {kBit0Copy, 0x00},
                                                      {kBit0Copy + 1, 0x00},
                                                      {kBit0Copy + 2, 0x00},
                                                      {kBit0Copy + 3, 0x00},
                                                      {kBit2Copy, 0x00},
                                                      {kBit2Copy + 1, 0x00},
                                                      {kBit2Copy + 2, 0x00},
                                                      {kBit2Copy + 3, 0x00}}}),
                         [](const ::testing::TestParamInfo<DirtyCase>& info) {
                             return info.param.name;
                         });

// Five flipped bits in one record byte make the record disagree with itself but leave no flag bit
// undecided. The read succeeds and the flash is left alone.
TEST_F(SectorReadTest, InconsistentRecordIsOnlyWarnedAbout) {
    constexpr DWORD kSector = 5100;
    writeInfo(kSector, makeInfo(77, kFlagsLive));
    RawPage raw = board().readPage(kSector);
    setRawBytes(kSector, kRecord + 9, {static_cast<BYTE>(raw[kRecord + 9] ^ 0x1F)});
    switchCacheOff();

    SectorInfo info;
    ASSERT_TRUE(FMD_ReadSector(kSector, nullptr, &info, 1));

    EXPECT_TRUE(debugLog.contains("FMD::Warnning sector5100 is corrupt, ignore...\r\n"))
        << debugLog.text();
    EXPECT_EQ(counters().pagesProgrammed, 0u);
}

// Has the same tie in the bit 0 copy as the Bit0Undecided row; the 0xFE given to makeInfo is what
// keeps the driver from programming the page.
TEST_F(SectorReadTest, SectorsOfReservedBlocksAreNeverMarked) {
    constexpr DWORD kSector = 5200;
    writeInfo(kSector, makeInfo(77, kFlagsLive, 0xFE));
    setRawBytes(kSector, kBit0Copy, {0x0F, 0x0F, 0x0F, 0x0F});
    switchCacheOff();

    SectorInfo info;
    ASSERT_TRUE(FMD_ReadSector(kSector, nullptr, &info, 1));
    EXPECT_EQ(counters().pagesProgrammed, 0u);
    EXPECT_FALSE(debugLog.contains("mark as dirty"));
}

TEST_F(SectorReadTest, FailedDirtyMarkFailsTheRead) {
    constexpr DWORD kSector = 5300;
    writeInfo(kSector, makeInfo(77, kFlagsLive));
    setRawBytes(kSector, kBit0Copy, {0x0F, 0x0F, 0x0F, 0x0F});
    switchCacheOff();
    // Injected last, because the preparing write of the record would otherwise fail instead of the
    // mark.
    injectProgramFailure(kSector);

    SectorInfo info;
    EXPECT_FALSE(FMD_ReadSector(kSector, nullptr, &info, 1));
    EXPECT_TRUE(debugLog.contains("FMD::fail to mark as dirty!\r\n")) << debugLog.text();
}

class SectorRead4BitTest : public FmdFixture {
  protected:
    SectorRead4BitTest() : FmdFixture(platform::hw::kChip2cAa90) {}
};

// The same 16 to 16 tie that triggers a mark on the default chip leads to no program operation
// here. The bit 0 copy sits elsewhere in this layout, 40 bytes into the spare area, so the shared
// kBit0Copy offset cannot be used.
TEST_F(SectorRead4BitTest, NeverMarksDirty) {
    constexpr DWORD kSector = 5400;
    constexpr std::size_t kBit0Copy4Bit = kSpare + 36 + 4;
    writeInfo(kSector, makeInfo(77, kFlagsLive));
    setRawBytes(kSector, kBit0Copy4Bit, {0x0F, 0x0F, 0x0F, 0x0F});
    switchCacheOff();

    SectorInfo info;
    ASSERT_TRUE(FMD_ReadSector(kSector, nullptr, &info, 1));
    EXPECT_EQ(counters().pagesProgrammed, 0u);
    EXPECT_FALSE(debugLog.contains("mark as dirty"));
}

}  // namespace
