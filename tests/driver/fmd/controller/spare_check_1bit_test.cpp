// The 1-bit read check: the SectorInfo as read against the record built when it was written,
// with chosen record bytes damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "fmd/controller/spare_record.h"
#include "platform/debug_log.h"
#include "sector_info_support.h"

namespace {

// Checks how checkSectorInfo1Bit mends or reports a SectorInfo, working on a record region in
// memory with no chip involved. Each case builds the region from the info as written, overwrites
// chosen bytes, then passes it with the info as read, which the check edits in place. The edited
// info and the number of correction messages are compared with the case. The accepted range of
// logical sectors depends on the global totalBlocks, so the fixture sets it before the check runs.
constexpr DWORD kSector = 77;
// Sector77 is kSector written out, so the two must change together. The spelling must stay as the
// driver prints it, or the cases expecting one message would count none.
const char* const kCorrected = "FMD::Warnning!! Sector77's SectorInfo is corrected.\r\n";

// Record offsets: copies at 0 and 8 (bad-block, logical LE, OEM, flags LE), signature at 16, the
// bit-0 copy at 20 and the bit-2 copy at 24.
struct Check1BitCase {
    // Also used as the test name suffix, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // Without a value the region stays all 0xFF, yet damage can still put bytes in it, as
    // blank_info_with_signature does.
    std::optional<SectorInfo> written;  // none: the record region was never programmed
    // A difference from written stands for bit errors in the info bytes: 0x1274 against 0x1234 is
    // bit 6 flipped.
    SectorInfo read;
    // The value replaces the whole byte: {9, 0x35} changes the low logical byte of the second copy
    // from 0x34, a single-bit error.
    std::vector<std::pair<int, BYTE>> damage;  // record offset, byte read there
    // Reports appear as cleared flag bits. From 0xFFFB, 0xEFFA has lost bits 12 and 0, 0xBFFA bits
    // 14 and 0, and 0xDFFB only bit 13.
    SectorInfo expected;
    // Not every repair counts: info_mended_from_copies expects 0, while a flag bit overruled by
    // its copy expects 1.
    std::size_t corrections;  // "is corrected" messages
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Check1BitCase.
void PrintTo(const Check1BitCase& c, std::ostream* out) { *out << c.name; }

// With 2048 * 64 = 131072 sectors, 131071 is the last logical sector accepted and 131072 the first
// reported.
class Check1BitTest : public ::testing::TestWithParam<Check1BitCase> {
  protected:
    // The device size the range checks use: 2048 blocks of 64 sectors.
    void SetUp() override { totalBlocks = 2048; }
    platform::DebugCapture debugLog;
};

TEST_P(Check1BitTest, MendsOrReports) {
    const Check1BitCase& c = GetParam();
    BYTE region[kRecordRegion1Bit];
    // 0xFF is the erased state, which stands for a region never programmed.
    std::fill(std::begin(region), std::end(region), 0xFF);
    if (c.written) buildProtectionRecord(*c.written, 1, region);
    // Damage goes in after the record is built, since building could overwrite it.
    for (const auto& [offset, value] : c.damage) region[offset] = value;

    // The case is const and the check changes its argument, so it works on a copy.
    SectorInfo info = c.read;
    checkSectorInfo1Bit(kSector, &info, region);
    EXPECT_EQ(info, c.expected);
    EXPECT_EQ(debugLog.count(kCorrected), c.corrections) << debugLog.text();
}

const SectorInfo kLive = makeInfo(0x00001234, 0xFFFB);

// Replaces the whole flag word, so bits already cleared must be repeated: 0xBFFA keeps bit 2 of
// kLive cleared.
SectorInfo withFlags(SectorInfo info, WORD flags) {
    info.wReserved2 = flags;
    return info;
}

SectorInfo withLogical(SectorInfo info, DWORD logical) {
    info.dwReserved1 = logical;
    return info;
}

// The copies of flag bits 0 and 2 are 32 bits each. Four bytes of 0x0F leave 16 ones and 16 zeros,
// so bit 0 is undecided. A lone 0xFE has one stray zero and is forgiven, but with a further stray
// bit in the bit-2 copy, that copy is reported through bit 13. A damaged signature alone changes
// nothing; together with a wrong logical sector, the sector is still restored to 0x1234 but bits
// 12 and 0 are cleared.
INSTANTIATE_TEST_SUITE_P(
    Cases, Check1BitTest,
    ::testing::Values(
        Check1BitCase{"erased_page",
                      std::nullopt,
                      makeInfo(0xFFFFFFFF, 0xFFFF),
                      {},
                      makeInfo(0xFFFFFFFF, 0xFFFF),
                      0},
        Check1BitCase{"consistent", kLive, kLive, {}, kLive, 0},
        Check1BitCase{
            "info_mended_from_copies", kLive, withLogical(kLive, 0x00001274), {}, kLive, 0},
        Check1BitCase{"one_copy_differs", kLive, kLive, {{9, 0x35}}, kLive, 0},
        Check1BitCase{"copies_disagree",
                      kLive,
                      kLive,
                      {{1, 0x04}, {3, 0x07}, {10, 0x1D}, {12, 0x80}},
                      withFlags(kLive, 0xEFFA),
                      0},
        Check1BitCase{"bit0_copy_cleared",
                      withFlags(kLive, 0xFFF9),
                      withFlags(kLive, 0xFFF9),
                      {{20, 0x00}, {21, 0x00}, {22, 0x00}, {23, 0x00}},
                      withFlags(kLive, 0xFFF8),
                      1},
        Check1BitCase{"bit0_copy_undecided",
                      kLive,
                      kLive,
                      {{20, 0x0F}, {21, 0x0F}, {22, 0x0F}, {23, 0x0F}},
                      withFlags(kLive, 0xBFFA),
                      0},
        Check1BitCase{
            "bit2_copy_undecided", kLive, kLive, {{24, 0xF0}}, withFlags(kLive, 0xDFFB), 0},
        Check1BitCase{"bit2_copy_cleared",
                      withFlags(kLive, 0xFFFF),
                      withFlags(kLive, 0xFFFF),
                      {{24, 0x00}, {25, 0x00}, {26, 0x00}, {27, 0x00}},
                      kLive,
                      1},
        Check1BitCase{"bit0_copy_set",
                      withFlags(kLive, 0xFFFA),
                      withFlags(kLive, 0xFFFA),
                      {{20, 0xFF}, {21, 0xFF}, {22, 0xFF}, {23, 0xFF}},
                      kLive,
                      1},
        Check1BitCase{"stray_copy_bit_forgiven", kLive, kLive, {{20, 0xFE}}, kLive, 0},
        Check1BitCase{"second_stray_bit_undecided",
                      kLive,
                      kLive,
                      {{20, 0xFE}, {24, 0x01}},
                      withFlags(kLive, 0xDFFB),
                      0},
        Check1BitCase{"logical_out_of_range",
                      withLogical(kLive, 2048 * 64),
                      withLogical(kLive, 2048 * 64),
                      {},
                      withFlags(withLogical(kLive, 131072), 0xEFFA),
                      0},
        Check1BitCase{"last_sector_in_range",
                      withLogical(kLive, 2048 * 64 - 1),
                      withLogical(kLive, 2048 * 64 - 1),
                      {},
                      withLogical(kLive, 131071),
                      0},
        Check1BitCase{"signature_and_info_damaged",
                      kLive,
                      withLogical(kLive, 0x00001274),
                      {{17, 0xAB}},
                      withFlags(kLive, 0xEFFA),
                      0},
        Check1BitCase{"signature_damaged_alone", kLive, kLive, {{17, 0xAB}}, kLive, 0},
        Check1BitCase{"free_flags_with_logical",
                      withFlags(withLogical(kLive, 5), 0xFFFF),
                      withFlags(withLogical(kLive, 5), 0xFFFF),
                      {},
                      withFlags(withLogical(kLive, 5), 0xEFFE),
                      0},
        Check1BitCase{"blank_info_with_signature",
                      std::nullopt,
                      makeInfo(0xFFFFFFFF, 0xFFFF),
                      {{16, 0x55}, {17, 0xAA}, {18, 0x55}, {19, 0xAA}},
                      makeInfo(0xFFFFFFFF, 0xEFFE),
                      0},
        // Bits 12 to 14 are 1 on the flash; one read as 0 is a bit error, not a report.
        Check1BitCase{"report_bit_flipped_on_flash", kLive, withFlags(kLive, 0xBFFB), {}, kLive, 0},
        // The final range rule on its own, where no comparison runs before it: an OEM byte
        // with a bit other than 0 and 1 cleared, or a record whose copies are empty.
        Check1BitCase{"out_of_range_without_compare",
                      makeInfo(2048 * 64, 0xFFFB, 0xF7, 0xFF),
                      makeInfo(2048 * 64, 0xFFFB, 0xF7, 0xFF),
                      {},
                      makeInfo(2048 * 64, 0xEFFA, 0xF7, 0xFF),
                      0},
        Check1BitCase{"last_sector_without_compare",
                      makeInfo(2048 * 64 - 1, 0xFFFB, 0xF7, 0xFF),
                      makeInfo(2048 * 64 - 1, 0xFFFB, 0xF7, 0xFF),
                      {},
                      makeInfo(2048 * 64 - 1, 0xFFFB, 0xF7, 0xFF),
                      0},
        Check1BitCase{"no_logical_sector_with_flags_without_compare",
                      makeInfo(0xFFFFFFFF, 0xFFFB, 0xF7, 0xFF),
                      makeInfo(0xFFFFFFFF, 0xFFFB, 0xF7, 0xFF),
                      {},
                      makeInfo(0xFFFFFFFF, 0xEFFA, 0xF7, 0xFF),
                      0},
        Check1BitCase{"out_of_range_with_empty_copies",
                      std::nullopt,
                      withLogical(kLive, 2048 * 64),
                      {},
                      withFlags(withLogical(kLive, 2048 * 64), 0xEFFA),
                      0},
        Check1BitCase{"report_bit_flipped_without_compare",
                      makeInfo(0x00001234, 0xFFFB, 0xF7, 0xFF),
                      makeInfo(0x00001234, 0xDFFB, 0xF7, 0xFF),
                      {},
                      makeInfo(0x00001234, 0xFFFB, 0xF7, 0xFF),
                      0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
