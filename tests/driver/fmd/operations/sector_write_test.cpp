// FMD_WriteSector: range and logical sector checks, single-call writes, and the verified write
// with its one retry per call.
#include <gtest/gtest.h>

#include <algorithm>

#include "fmd_fixture.h"

namespace {

using namespace fmdtest;
using platform::hw::kSlcBase;

// Checks FMD_WriteSector in its two forms. With only data or only SectorInfo, the sectors are
// programmed in one controller call and not read back. With both, each sector's data is
// programmed, read back and compared, and its record is written only after that passes. The tests
// follow this through the board's page counts, the raw pages, the debug log and lastFailedSector.
// A sector with a logical number needs a first record in the flash before its verified write, so
// tests that expect success write that one beforehand or use kNoSector.
class SectorWriteTest : public FmdFixture {};

// The read tests have a struct of the same name; both are in unnamed namespaces, so the two can
// change independently.
struct RangeCase {
    const char* name;
    DWORD start;
    DWORD count;
    bool accepted;
    const char* message;
};

class SectorWriteRangeTest : public FmdFixture, public ::testing::WithParamInterface<RangeCase> {};

// A refused request must program nothing. For two sectors from 131071 this means that the legal
// first sector stays unwritten as well.
TEST_P(SectorWriteRangeTest, ChecksTheRequestAgainstTheDevice) {
    const RangeCase& row = GetParam();
    std::vector<BYTE> data = patternData(3, 2);

    EXPECT_EQ(FMD_WriteSector(row.start, data.data(), nullptr, row.count) != FALSE, row.accepted);

    EXPECT_EQ(counters().pagesProgrammed, row.accepted ? row.count : 0u);
    if (row.message != nullptr) {
        EXPECT_TRUE(debugLog.contains(row.message)) << debugLog.text();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sectors, SectorWriteRangeTest,
    ::testing::Values(RangeCase{"LastSector", kLastSector, 1, true, nullptr},
                      RangeCase{"PastTheEnd", kDeviceSectors, 1, false,
                                "FMD_WriteSector::illegle sector addr 131072,failed!\r\n"},
                      RangeCase{"RunningPastTheEnd", kLastSector, 2, false,
                                "FMD_WriteSector::illegle sector addr 131072,failed!\r\n"}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

struct LogicalCase {
    const char* name;
    DWORD logical;
    bool accepted;
};

class LogicalSectorTest : public FmdFixture, public ::testing::WithParamInterface<LogicalCase> {};

// The third of three entries carries the logical sector under test.
TEST_P(LogicalSectorTest, EveryEntryIsCheckedBeforeAnythingIsWritten) {
    constexpr DWORD kStart = 640;
    const LogicalCase& row = GetParam();
    SectorInfo infos[3] = {makeInfo(10, kFlagsWriting), makeInfo(11, kFlagsWriting),
                           makeInfo(row.logical, kFlagsWriting)};

    EXPECT_EQ(FMD_WriteSector(kStart, nullptr, infos, 3) != FALSE, row.accepted);

    if (row.accepted) {
        EXPECT_EQ(counters().pagesProgrammed, 3u);
        EXPECT_EQ(lastFailedSector, kNoSector);
    } else {
        EXPECT_EQ(counters().pagesProgrammed, 0u);
        // lastFailedSector names the physical sector of the bad entry, 640 + 2 = 642, while the
        // message below gives the start of the request, 640.
        EXPECT_EQ(lastFailedSector, kStart + 2);
        std::string message = "FMD_WriteSector::illegle logic sector addr " +
                              std::to_string(row.logical) + "(phy 640),failed!\r\n";
        EXPECT_TRUE(debugLog.contains(message)) << debugLog.text();
    }
}

// Legal numbers end at 131071. 0xFFFFFFFF is accepted as having no logical sector, and 0xFFFFFFFE
// shows that this exception covers one value and not a range.
INSTANTIATE_TEST_SUITE_P(Entries, LogicalSectorTest,
                         ::testing::Values(LogicalCase{"None", 0xFFFFFFFF, true},
                                           LogicalCase{"LastSector", kLastSector, true},
                                           LogicalCase{"DeviceSize", kDeviceSectors, false},
                                           LogicalCase{"Huge", 0xFFFFFFFE, false}),
                         [](const ::testing::TestParamInfo<LogicalCase>& info) {
                             return info.param.name;
                         });

// The check also comes before the data: sector 700 has a legal entry and still must not be
// programmed, because the entry of 701 is illegal.
TEST_F(SectorWriteTest, IllegalLogicalSectorRefusesAVerifiedWriteToo) {
    std::vector<BYTE> data = patternData(5, 2);
    SectorInfo infos[2] = {makeInfo(1, kFlagsLive), makeInfo(kDeviceSectors, kFlagsLive)};
    EXPECT_FALSE(FMD_WriteSector(700, data.data(), infos, 2));
    EXPECT_EQ(counters().pagesProgrammed, 0u);
    EXPECT_EQ(lastFailedSector, 701u);
}

struct SingleCallCase {
    const char* name;
    bool withData;
    bool withInfo;
};

class SingleCallWriteTest : public FmdFixture,
                            public ::testing::WithParamInterface<SingleCallCase> {};

// Covers the two forms with exactly one buffer. Four programmed pages and no page load show that
// nothing is verified.
TEST_P(SingleCallWriteTest, WritesAllSectorsInOneControllerCallWithoutReadBack) {
    constexpr DWORD kStart = 1280;
    constexpr std::uint32_t kSeed = 21;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::vector<BYTE> data = patternData(kSeed, 4);
    SectorInfo infos[4] = {makeInfo(1, kFlagsWriting), makeInfo(2, kFlagsWriting),
                           makeInfo(3, kFlagsWriting), makeInfo(4, kFlagsWriting)};
    // The set-up has already written this register, so only the increase over this value belongs
    // to the request.
    std::size_t configWrites = board().slcWrites(platform::hw::slc::kConfig).count;

    ASSERT_TRUE(FMD_WriteSector(kStart, GetParam().withData ? data.data() : nullptr,
                                GetParam().withInfo ? infos : nullptr, 4));

    EXPECT_EQ(counters().pagesProgrammed, 4u);
    EXPECT_EQ(counters().pagesRead, 0u);
    // One write forces the chip enable and one releases it. A separate controller call for each of
    // the four sectors would give 8.
    EXPECT_EQ(board().slcWrites(platform::hw::slc::kConfig).count - configWrites, 2u)
        << "chip enable forced once for the whole request";
    EXPECT_EQ(nandContext.writeVerify, 0u);
    for (DWORD i = 0; i < 4; ++i) {
        RawPage raw = board().readPage(kStart + i);
        if (GetParam().withData) {
            EXPECT_TRUE(sameBytes(std::span(data).subspan(i * kBytesPerSector, kBytesPerSector),
                                  std::span(raw).first(kBytesPerSector)))
                << "sector " << i;
        } else {
            // Compares a single byte of the logical number, which is enough because the numbers 1
            // to 4 fit in it.
            EXPECT_EQ(raw[kSpareLogical], i + 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Buffers, SingleCallWriteTest,
                         ::testing::Values(SingleCallCase{"DataOnly", true, false},
                                           SingleCallCase{"InfoOnly", false, true}),
                         [](const ::testing::TestParamInfo<SingleCallCase>& info) {
                             return info.param.name;
                         });

// With neither buffer there is nothing to write; the call fails before it touches a register.
TEST_F(SectorWriteTest, NeitherDataNorInfoFails) {
    EXPECT_FALSE(FMD_WriteSector(1280, nullptr, nullptr, 1));
    EXPECT_EQ(counters().registerAccesses, 0u);
}

// The file system's order: SectorInfo with flags 0xFFFD first, then data with the final record.
TEST_F(SectorWriteTest, VerifiedWriteReadsEverySectorBackBeforeItsRecord) {
    constexpr DWORD kStart = 2560;
    constexpr std::uint32_t kSeed = 31;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::vector<BYTE> data = patternData(kSeed, 3);
    // Both sets of records carry the same logical numbers, because the read-back also has to match
    // what the first record left in the spare area.
    SectorInfo writing[3] = {makeInfo(100, kFlagsWriting), makeInfo(101, kFlagsWriting),
                             makeInfo(102, kFlagsWriting)};
    SectorInfo live[3] = {makeInfo(100, kFlagsLive), makeInfo(101, kFlagsLive),
                          makeInfo(102, kFlagsLive)};
    ASSERT_TRUE(FMD_WriteSector(kStart, nullptr, writing, 3));
    switchCacheOff();

    ASSERT_TRUE(FMD_WriteSector(kStart, data.data(), live, 3));

    EXPECT_EQ(counters().pagesRead, 3u);
    // 3 sectors times 2 programs; the three first records written above are not part of this
    // count.
    EXPECT_EQ(counters().pagesProgrammed, 6u) << "data, then record, per sector";
    EXPECT_FALSE(debugLog.contains("FMD_WriteSector: Verify"));
    EXPECT_EQ(nandContext.writeVerify, 0u);
    std::vector<BYTE> read(3 * kBytesPerSector);
    SectorInfo readInfos[3];
    ASSERT_TRUE(FMD_ReadSector(kStart, read.data(), readInfos, 3));
    EXPECT_EQ(read, data);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readInfos[i], live[i]) << i;
}

// Unlike a sector with a logical number, this one needs no first record: the blank spare area
// already matches kNoSector. The low flag byte 0xF9 proves that the final record was written after
// the check.
TEST_F(SectorWriteTest, VerifiedWriteOfASectorWithoutLogicalNumberPasses) {
    std::vector<BYTE> data = patternData(37, 1);
    SectorInfo info = makeInfo(kNoSector, kFlagsLive);
    ASSERT_TRUE(FMD_WriteSector(2600, data.data(), &info, 1));
    EXPECT_EQ(counters().pagesRead, 1u);
    EXPECT_EQ(board().readPage(2600)[kSpareFlagsLow], 0xF9);
}

struct VerifyCase {
    const char* name;
    int flipReads;  // page loads the difference lasts
    bool accepted;
};

class VerifyRetryTest : public FmdFixture, public ::testing::WithParamInterface<VerifyCase> {};

// Both rows load the page exactly twice. A difference lasting one load is gone at the second
// read-back and the write succeeds; a lasting one fails both times, and there is no third attempt.
TEST_P(VerifyRetryTest, RepeatsTheFirstVerificationOnce) {
    constexpr DWORD kSector = 3000;
    constexpr std::uint32_t kSeed = 41;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    const VerifyCase& row = GetParam();
    std::vector<BYTE> data = patternData(kSeed, 1);
    writeInfo(kSector, makeInfo(55, kFlagsWriting));
    switchCacheOff();
    // Flips bit 5 of byte 700 in a way that agrees with the ECC, so the read itself succeeds and
    // only the comparison with the caller's data can notice it.
    injectFlips(eccConsistentDataFlip(kSector, data.data(), 700, 5, row.flipReads));

    SectorInfo info = makeInfo(55, kFlagsLive);
    EXPECT_EQ(FMD_WriteSector(kSector, data.data(), &info, 1) != FALSE, row.accepted);

    EXPECT_EQ(counters().pagesRead, 2u);
    EXPECT_EQ(debugLog.count("FMD_WriteSector: Verify sector 3000 fail, try again........\r\n"), 1u)
        << debugLog.text();
    EXPECT_EQ(debugLog.contains("FMD_WriteSector: Verify sector 3000 fail!\r\n"), !row.accepted)
        << debugLog.text();
    EXPECT_EQ(lastFailedSector, row.accepted ? kNoSector : kSector);
    RawPage raw = board().readPage(kSector);
    // The first record left 0xFD here. The final record clears bit 2 and gives 0xF9, so 0xFD after
    // a failure shows that it was never written.
    EXPECT_EQ(raw[kSpareFlagsLow], row.accepted ? 0xF9 : 0xFD) << "record only after a pass";
    // The flash holds the right data in both rows, since the fault changes only what the driver's
    // page loads return.
    EXPECT_TRUE(sameBytes(data, std::span(raw).first(kBytesPerSector)));
}

INSTANTIATE_TEST_SUITE_P(Differences, VerifyRetryTest,
                         ::testing::Values(VerifyCase{"GoneOnSecondReadBack", 1, true},
                                           VerifyCase{"Persistent", platform::hw::kForever, false}),
                         [](const ::testing::TestParamInfo<VerifyCase>& info) {
                             return info.param.name;
                         });

// The difference on the second sector lasts one load, so a repeated read-back would have passed.
// It still fails the call, because only the first sector's verification may be repeated and that
// one had passed.
TEST_F(SectorWriteTest, OnlyTheCallsFirstVerificationIsRepeated) {
    constexpr DWORD kStart = 3100;
    std::vector<BYTE> data = patternData(43, 2);
    // The flip is computed from the second sector's part of the buffer, since it has to agree with
    // the ECC of that data.
    injectFlips(eccConsistentDataFlip(kStart + 1, data.data() + kBytesPerSector, 10, 0, 1));
    SectorInfo infos[2] = {makeInfo(kNoSector, kFlagsLive), makeInfo(kNoSector, kFlagsLive)};

    EXPECT_FALSE(FMD_WriteSector(kStart, data.data(), infos, 2));

    EXPECT_FALSE(debugLog.contains("try again")) << debugLog.text();
    EXPECT_TRUE(debugLog.contains("FMD_WriteSector: Verify sector 3101 fail!\r\n"));
    EXPECT_EQ(lastFailedSector, kStart + 1);
    EXPECT_EQ(counters().pagesRead, 2u);
}

// The record names logical sector 55 but the spare area is still blank, so the read-back cannot
// match however often it is repeated.
TEST_F(SectorWriteTest, SectorWithoutItsFirstRecordNeverVerifies) {
    std::vector<BYTE> data = patternData(47, 1);
    SectorInfo info = makeInfo(55, kFlagsLive);
    EXPECT_FALSE(FMD_WriteSector(3200, data.data(), &info, 1));
    EXPECT_TRUE(debugLog.contains("FMD_WriteSector: Verify sector 3200 fail!\r\n"));
    EXPECT_EQ(lastFailedSector, 3200u);
}

// Here the page load itself fails, unlike the ECC-consistent flips above, and the call ends with a
// read-back error instead of a failed comparison. The single program is the data.
TEST_F(SectorWriteTest, UnreadableReadBackFails) {
    constexpr DWORD kSector = 3300;
    injectFlips({{kSector, 20, 1}, {kSector, 30, 2}});
    std::vector<BYTE> data = patternData(53, 1);
    SectorInfo info = makeInfo(kNoSector, kFlagsLive);

    EXPECT_FALSE(FMD_WriteSector(kSector, data.data(), &info, 1));

    EXPECT_TRUE(debugLog.contains("FMD_WriteSector: ReadBack sector 3300 error.\r\n"))
        << debugLog.text();
    EXPECT_EQ(lastFailedSector, kSector);
    EXPECT_EQ(counters().pagesProgrammed, 1u) << "no record for unverified data";
}

// A failed program ends the call at once: no page is loaded, and writeVerify must be back at 0 on
// this path too.
TEST_F(SectorWriteTest, FailedDataProgramEndsTheCallWithoutReadBack) {
    constexpr DWORD kSector = 3400;
    injectProgramFailure(kSector);
    std::vector<BYTE> data = patternData(59, 1);
    SectorInfo info = makeInfo(kNoSector, kFlagsLive);

    EXPECT_FALSE(FMD_WriteSector(kSector, data.data(), &info, 1));
    EXPECT_EQ(counters().pagesRead, 0u);
    EXPECT_EQ(nandContext.writeVerify, 0u);
}

}  // namespace
