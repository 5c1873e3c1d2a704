// Page reads through the controller layer: data ECC correction and its failures in both modes,
// the 1-bit retry rule, erased pages, spare-only reads, the blank test, and the edge cases of
// counts and buffers.
#include <gtest/gtest.h>

#include <vector>

#include "controller_fixture.h"

namespace {

using platform::hw::FaultPlan;
using platform::hw::ReadFlip;

// 300 = 4 * 64 + 44, so the following pages that some tests also use, 301 and 302, lie in the same
// block.
constexpr DWORD kSector = 300;  // block 4, page 44
// 0xFFFB has bit 2 clear. The spare-only test relies on this: flipping that stored bit makes the
// flags read as 0xFFFF.
const SectorInfo kInfo = makeInfo(0x00000321, 0xFFFB);

// Cases whose outcome must be the same in both ECC modes. Expectations that depend on how many
// bits can be corrected, or on retries, belong in the two single-mode fixtures further down.
class ReadTest : public BothModes {
  protected:
    // Returns the bytes written so that the caller can compare them with a later read. The check
    // is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value, so a failed write is recorded and the test runs on.
    std::vector<BYTE> writeRandomPage(DWORD sector, unsigned seed) {
        auto data = randomBytes(kBytesPerSector, seed);
        EXPECT_TRUE(NandWriteSectors(sector, data.data(), &kInfo, 1));
        return data;
    }
};

TEST_P(ReadTest, ErasedPagePasses) {
    // The buffer starts as zeros, so the 0xFF bytes expected below can only have come from the
    // read.
    std::vector<BYTE> data(kBytesPerSector, 0);
    SectorInfo info{};
    EXPECT_TRUE(NandReadSectors(kSector, data.data(), &info, 1));
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(kBytesPerSector, 0xFF), data));
    EXPECT_EQ(info, makeInfo(0xFFFFFFFF, 0xFFFF));
    EXPECT_EQ(debugLog.text(), "");
    expectOperationOver();
}

TEST_P(ReadTest, ConsecutiveSectorsFillConsecutiveBuffers) {
    const auto first = randomBytes(kBytesPerSector, 21);
    const auto second = randomBytes(kBytesPerSector, 22);
    const SectorInfo infos[2] = {kInfo, makeInfo(0x00000322, 0xFFFD)};
    ASSERT_TRUE(NandWriteSectors(kSector, first.data(), &infos[0], 1));
    ASSERT_TRUE(NandWriteSectors(kSector + 1, second.data(), &infos[1], 1));

    std::vector<BYTE> data(2 * kBytesPerSector);
    SectorInfo read[2] = {};
    ASSERT_TRUE(NandReadSectors(kSector, data.data(), read, 2));
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(data.begin(), data.begin() + kBytesPerSector), first));
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(data.begin() + kBytesPerSector, data.end()), second));
    EXPECT_EQ(read[0], infos[0]);
    EXPECT_EQ(read[1], infos[1]);
    // Two sectors cost two page reads in all, so a sector's data and its record come out of the
    // same read.
    EXPECT_EQ(board().counters().pagesRead, 2u);
}

TEST_P(ReadTest, DataWithoutSectorInfo) {
    const auto written = writeRandomPage(kSector, 23);
    std::vector<BYTE> data(kBytesPerSector);
    EXPECT_TRUE(NandReadSectors(kSector, data.data(), nullptr, 1));
    EXPECT_EQ(data, written);
}

// A spare-only read checks no data ECC (the data here is damaged beyond repair) but still runs
// the SectorInfo check (flag bit 2 read as 1 is mended from its copy).
TEST_P(ReadTest, SpareOnlyReadChecksTheRecordButNotTheData) {
    writeRandomPage(kSector, 24);
    FaultPlan plan;
    // Inverts all eight bits of data byte 10, more than either mode corrects in one quarter (one
    // bit or four). A data check would therefore have to fail.
    for (int bit = 0; bit < 8; ++bit) plan.flips.push_back(flip(kSector, 10, bit));
    plan.flips.push_back(flip(kSector, kSpare + 6, 2));
    board().setFaults(plan);
    SectorInfo info{};
    EXPECT_TRUE(NandReadSectors(kSector, nullptr, &info, 1));
    EXPECT_EQ(info, kInfo);
    // No ECC message at all shows that the data check was skipped, not that it ran and its result
    // was ignored.
    EXPECT_EQ(debugLog.count("ECC"), 0u) << debugLog.text();
}

// The check runs only for normal blocks: here a report bit read as 0 stays as read.
TEST_P(ReadTest, RecordCheckSkippedOutsideNormalBlocks) {
    struct Row {
        const char* name;
        BYTE oem;
        BYTE bad;
    };
    // Each row moves one of the two marker bytes away from 0xFF, which is enough to take the block
    // out of the normal kind.
    const Row rows[] = {{"bad", 0xFF, 0x00}, {"reserved", 0xFE, 0xFF}, {"read_only", 0xFD, 0xFF}};
    // Each row gets a page of its own, 300 to 302, because a programmed NAND page cannot simply be
    // written again without an erase.
    DWORD sector = kSector;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SectorInfo written = makeInfo(0x00000100, 0xFFFB, row.oem, row.bad);
        ASSERT_TRUE(NandWriteSectors(sector, nullptr, &written, 1));
        // Spare byte 7 is the high byte of the 16-bit flags, so its bit 5 is bit 13 of the value:
        // 0xFFFB with 0x2000 cleared reads as 0xDFFB.
        board().setFaults(flipsPlan({flip(sector, kSpare + 7, 5)}));
        SectorInfo info{};
        EXPECT_TRUE(NandReadSectors(sector, nullptr, &info, 1));
        EXPECT_EQ(info, makeInfo(0x00000100, 0xDFFB, row.oem, row.bad));
        ++sector;
    }
}

TEST_P(ReadTest, CountZeroTouchesNothing) {
    std::vector<BYTE> data(kBytesPerSector);
    SectorInfo info{};
    EXPECT_TRUE(NandReadSectors(kSector, data.data(), &info, 0));
    // The call has to return before its first register access, although both buffers are valid.
    EXPECT_EQ(board().counters().registerAccesses, 0u);
    EXPECT_TRUE(namedLockIsFree());
}

TEST_P(ReadTest, NeitherBufferOnlyPollsAndTogglesChipEnable) {
    // The set-up and earlier operations may have written these registers too, so the test compares
    // against counts taken just before the call.
    const auto commands = board().slcWrites(platform::hw::slc::kCommand).count;
    const auto configWrites = board().slcWrites(platform::hw::slc::kConfig).count;
    EXPECT_TRUE(NandReadSectors(kSector, nullptr, nullptr, 2));
    EXPECT_EQ(board().counters().pagesRead, 0u);
    EXPECT_EQ(board().slcWrites(platform::hw::slc::kCommand).count, commands);
    // Two sectors with two configuration writes each, chip enable on and then off, give the four
    // extra writes. No command goes out in between.
    EXPECT_EQ(board().slcWrites(platform::hw::slc::kConfig).count, configWrites + 4);
    expectOperationOver();
}

TEST_P(ReadTest, ChipNotReadyTimesOut) {
    writeRandomPage(kSector, 25);
    // Armed only after the page is written, since the write itself needs a chip that becomes
    // ready.
    board().setFaults(neverReadyPlan());
    std::vector<BYTE> data(kBytesPerSector);
    EXPECT_FALSE(NandReadSectors(kSector, data.data(), nullptr, 1));
    EXPECT_FALSE(NandCheckErased(kSector, kBytesPerSector, 64));
    // The count covers both calls above, the read and the blank test, which share this message.
    EXPECT_EQ(debugLog.count("FMD: Timeout reading sector\r\n"), 2u);
    EXPECT_EQ(board().counters().pagesRead, 0u);
    expectOperationOver();
}

TEST_P(ReadTest, CheckErasedReadsFromTheColumn) {
    const auto written = writeRandomPage(kSector, 26);
    EXPECT_TRUE(NandCheckErased(kSector + 1, kBytesPerSector, 64));
    // The whole raw page, 2048 data bytes plus 64 spare bytes, is the largest range accepted. Page
    // 301 was not written, so it is still erased.
    EXPECT_TRUE(NandCheckErased(kSector + 1, 0, kBytesPerRawPage));
    EXPECT_FALSE(NandCheckErased(kSector, kBytesPerSector, 64));
    const auto page = board().readPage(kSector);
    // The bytes tested land at the start of pageBuffer whatever the column was. Compare them
    // before the next blank test, which overwrites the same buffer.
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(nandContext.pageBuffer, nandContext.pageBuffer + 64),
                          std::vector<BYTE>(page.begin() + kBytesPerSector, page.end())));
    EXPECT_FALSE(NandCheckErased(kSector, 0, 16));
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(nandContext.pageBuffer, nandContext.pageBuffer + 16),
                          std::vector<BYTE>(written.begin(), written.begin() + 16)));
    expectOperationOver();
}

TEST_P(ReadTest, CheckErasedOfNoBytesIsTrue) {
    // The page is programmed on purpose: the true result must come from the zero length and not
    // from erased contents.
    writeRandomPage(kSector, 27);
    EXPECT_TRUE(NandCheckErased(kSector, 0, 0));
}

// A request beyond the page and its spare would run past pageBuffer and the page.
TEST_P(ReadTest, CheckErasedRefusesARangeBeyondThePage) {
    EXPECT_FALSE(NandCheckErased(kSector, 0, kBytesPerRawPage + 1));
    // Column and length are checked together: 2048 + 65 is one byte past the 2112 of the raw page,
    // though each value alone would fit.
    EXPECT_FALSE(NandCheckErased(kSector, kBytesPerSector, 65));
    EXPECT_EQ(board().counters().registerAccesses, 0u);
    EXPECT_TRUE(namedLockIsFree());
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadTest, ::testing::Values(kHammingMode, kBchMode), modeName);

class HammingReadTest : public ControllerFixture {
  protected:
    // This chip type selects the 1-bit mode, in which a failed check is followed by another read
    // of the page.
    HammingReadTest() : ControllerFixture(platform::hw::kChipEcDa) {}

    // Two flipped bits in quarter 1 of `sector`: detected, not correctable.
    static std::vector<ReadFlip> uncorrectable(DWORD sector, int reads) {
        // Bytes 600 and 700 both lie in 512 to 1023. `reads` is the number of page reads the flips
        // last: with 1, the next read of the sector is clean.
        return {flip(sector, 600, 1, reads), flip(sector, 700, 5, reads)};
    }

    std::vector<BYTE> writeRandomPage(DWORD sector, unsigned seed) {
        auto data = randomBytes(kBytesPerSector, seed);
        EXPECT_TRUE(NandWriteSectors(sector, data.data(), &kInfo, 1));
        return data;
    }
};

TEST_F(HammingReadTest, OneFlipPerQuarterIsCorrected) {
    const auto written = writeRandomPage(kSector, 31);
    // The flips fall at bytes 5, 812, 1535 and 1536. The last two are neighbours on either side of
    // a quarter boundary, so a wrong split would put two errors in one quarter.
    board().setFaults(flipsPlan({flip(kSector, 5, 0), flip(kSector, 512 + 300, 7),
                                 flip(kSector, 1024 + 511, 3), flip(kSector, 1536, 6)}));
    std::vector<BYTE> data(kBytesPerSector);
    SectorInfo info{};
    EXPECT_TRUE(NandReadSectors(kSector, data.data(), &info, 1));
    EXPECT_EQ(data, written);
    EXPECT_EQ(info, kInfo);
    // A single page read shows that the data was repaired in the buffer and not by reading again.
    EXPECT_EQ(board().counters().pagesRead, 1u);
}

// The read-back of FMD_WriteSector's verification (writeVerify 1) words the corrections its own
// way; the part number is the quarter.
TEST_F(HammingReadTest, CorrectionsAreWordedByTheWriteVerification) {
    struct Row {
        const char* name;
        DWORD writeVerify;
        const char* messages;
    };
    // The log is compared as a whole, so these strings must match the driver's output character
    // for character, spaces and order included.
    const Row rows[] = {
        {"reading", 0,
         "ECC check, one bit is corrected. \r\nECC check, ecc value is corrected 2. \r\n"},
        {"verifying_a_write", 1,
         "ECC check, one bit is corrected when write. \r\n"
         "ECC check, ecc value is corrected when wirte 2 partion. \r\n"},
    };
    const auto written = writeRandomPage(kSector, 38);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One flip is in the data of quarter 0, the other in an ECC byte. The ECC takes three
        // bytes per quarter from spare byte 8, so byte 8 + 3 * 2 = 14 belongs to quarter 2, the
        // part the message names.
        board().setFaults(flipsPlan({flip(kSector, 100, 3), flip(kSector, kSpare + 8 + 3 * 2, 6)}));
        debugLog.clear();
        nandContext.writeVerify = row.writeVerify;
        std::vector<BYTE> data(kBytesPerSector);
        EXPECT_TRUE(NandReadSectors(kSector, data.data(), nullptr, 1));
        // The flag lives in the shared context and would change the wording of later reads, so it
        // is put back before the checks.
        nandContext.writeVerify = 0;
        EXPECT_EQ(data, written);
        EXPECT_EQ(debugLog.text(), row.messages);
    }
}

TEST_F(HammingReadTest, FailedCheckReadsTheSectorAgain) {
    const auto written = writeRandomPage(kSector, 32);
    board().setFaults(flipsPlan(uncorrectable(kSector, 1)));
    std::vector<BYTE> data(kBytesPerSector);
    EXPECT_TRUE(NandReadSectors(kSector, data.data(), nullptr, 1));
    EXPECT_EQ(data, written);
    EXPECT_EQ(debugLog.count("FMD: ECC failure ,sector 300.Retry = 0.\r\n"), 1u);
    // The flips last for one read, so the first read fails and the second delivers the data.
    EXPECT_EQ(board().counters().pagesRead, 2u);
}

TEST_F(HammingReadTest, ThirdFailureEndsTheCall) {
    writeRandomPage(kSector, 33);
    board().setFaults(flipsPlan(uncorrectable(kSector, platform::hw::kForever)));
    std::vector<BYTE> data(kBytesPerSector);
    EXPECT_FALSE(NandReadSectors(kSector, data.data(), nullptr, 1));
    for (int retry = 0; retry < 3; ++retry) {
        const std::string line =
            "FMD: ECC failure ,sector 300.Retry = " + std::to_string(retry) + ".\r\n";
        EXPECT_EQ(debugLog.count(line), 1u) << debugLog.text();
    }
    // The third failure ends the call at once, with no fourth read.
    EXPECT_EQ(board().counters().pagesRead, 3u);
    expectOperationOver();
}

TEST_F(HammingReadTest, FailuresCountAcrossSectors) {
    const auto first = writeRandomPage(kSector, 34);
    writeRandomPage(kSector + 1, 35);
    // Sector 300 fails once and sector 301 twice. Neither reaches three alone, but the count is
    // kept for the whole call, so the second failure of 301 is the third and ends it.
    FaultPlan plan = flipsPlan(uncorrectable(kSector, 1));
    for (const ReadFlip& f : uncorrectable(kSector + 1, 2)) plan.flips.push_back(f);
    board().setFaults(plan);

    std::vector<BYTE> data(2 * kBytesPerSector);
    EXPECT_FALSE(NandReadSectors(kSector, data.data(), nullptr, 2));
    EXPECT_EQ(fmdLines(debugLog.text()),
              "FMD: ECC failure ,sector 300.Retry = 0.\r\n"
              "FMD: ECC failure ,sector 301.Retry = 1.\r\n"
              "FMD: ECC failure ,sector 301.Retry = 2.\r\n");
    // The sector finished before the failure stays in the caller's buffer even though the call
    // returns false.
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(data.begin(), data.begin() + kBytesPerSector), first));
    expectOperationOver();
}

TEST_F(HammingReadTest, TwoFailuresInOneCallStillSucceed) {
    const auto first = writeRandomPage(kSector, 36);
    const auto second = writeRandomPage(kSector + 1, 37);
    FaultPlan plan = flipsPlan(uncorrectable(kSector, 1));
    for (const ReadFlip& f : uncorrectable(kSector + 1, 1)) plan.flips.push_back(f);
    board().setFaults(plan);

    std::vector<BYTE> data(2 * kBytesPerSector);
    EXPECT_TRUE(NandReadSectors(kSector, data.data(), nullptr, 2));
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(data.begin(), data.begin() + kBytesPerSector), first));
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(data.begin() + kBytesPerSector, data.end()), second));
    // Each sector is read twice, once failing and once clean. Two failures stay below the limit of
    // three.
    EXPECT_EQ(board().counters().pagesRead, 4u);
}

class BchReadTest : public ControllerFixture {
  protected:
    // This chip type selects the 4-bit mode, where a failed check ends the call without another
    // read.
    BchReadTest() : ControllerFixture(platform::hw::kChip2cAa90) {}

    std::vector<BYTE> writeRandomPage(DWORD sector, unsigned seed) {
        auto data = randomBytes(kBytesPerSector, seed);
        EXPECT_TRUE(NandWriteSectors(sector, data.data(), &kInfo, 1));
        return data;
    }
};

// Four flips in every quarter, three in its data and one in its parity bytes.
TEST_F(BchReadTest, FourFlipsPerQuarterAreCorrected) {
    const auto written = writeRandomPage(kSector, 41);
    FaultPlan plan;
    for (std::size_t q = 0; q < 4; ++q) {
        plan.flips.push_back(flip(kSector, 512 * q + 3, 2));
        plan.flips.push_back(flip(kSector, 512 * q + 200, 7));
        plan.flips.push_back(flip(kSector, 512 * q + 511, 0));
        // Parity takes seven bytes per quarter from spare byte 8, so these flips hit spare bytes
        // 10, 17, 24 and 31. With the three data flips each quarter reaches the limit of four,
        // parity errors counting like data errors.
        plan.flips.push_back(flip(kSector, kSpare + 8 + 7 * q + 2, 4));
    }
    board().setFaults(plan);
    std::vector<BYTE> data(kBytesPerSector);
    SectorInfo info{};
    EXPECT_TRUE(NandReadSectors(kSector, data.data(), &info, 1));
    EXPECT_EQ(data, written);
    EXPECT_EQ(info, kInfo);
    EXPECT_EQ(board().counters().pagesRead, 1u);
}

TEST_F(BchReadTest, UncorrectableQuarterFailsWithoutRetry) {
    writeRandomPage(kSector, 42);
    FaultPlan plan;
    // Bytes 1024, 1121, 1218, 1315 and 1412 all lie in quarter 2 (1024 to 1535), one flip more
    // than the four that can be corrected.
    for (std::size_t i = 0; i < 5; ++i) plan.flips.push_back(flip(kSector, 1024 + 97 * i, 3));
    board().setFaults(plan);
    std::vector<BYTE> data(kBytesPerSector);
    EXPECT_FALSE(NandReadSectors(kSector, data.data(), nullptr, 1));
    EXPECT_EQ(fmdLines(debugLog.text()), "FMD: ECC(4bit) failure at part2 of sector 300.\r\n");
    EXPECT_EQ(board().counters().pagesRead, 1u);
    expectOperationOver();
}

// A page whose parity area reads erased is taken as read, whatever its data bytes.
TEST_F(BchReadTest, ErasedParityLeavesDataUnchecked) {
    const auto data = randomBytes(kBytesPerSector, 43);
    // The page is put on the chip directly, because NandWriteSectors would store parity with the
    // data. Here the spare stays all 0xFF.
    platform::hw::RawPage page = platform::hw::erasedPage();
    std::copy(data.begin(), data.end(), page.begin());
    board().writePage(kSector, page);
    board().setFaults(flipsPlan({flip(kSector, 77, 1)}));

    std::vector<BYTE> read(kBytesPerSector);
    EXPECT_TRUE(NandReadSectors(kSector, read.data(), nullptr, 1));
    auto expected = data;
    // Bit 1 of byte 77 is still flipped in the result. With the check running, a single flip would
    // not come through unchanged in a successful read.
    expected[77] ^= 0x02;
    EXPECT_EQ(read, expected);
}

}  // namespace
