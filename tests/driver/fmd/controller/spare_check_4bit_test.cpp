// The 4-bit read check: the SectorInfo as read against the record built when it was written, with
// chosen record bytes damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fmd/controller/spare_record.h"
#include "platform/debug_log.h"
#include "sector_info_support.h"

namespace {

constexpr DWORD kSector = 77;

// Record offsets: signature 0-3, bit-0 copy 4-7, bit-2 copy 8-11, P1 12-15, P2 16-19, P3 20-23.
struct Check4BitCase {
    const char* name;
    std::optional<SectorInfo> written;  // none: the record region was never programmed
    SectorInfo read;
    std::vector<std::pair<int, BYTE>> damage;  // record offset, byte read there
    SectorInfo expected;
    std::vector<std::string> messages;  // the start of each line printed, in order
};

void PrintTo(const Check4BitCase& c, std::ostream* out) { *out << c.name; }

class Check4BitTest : public Bch8Tables, public ::testing::WithParamInterface<Check4BitCase> {
  protected:
    platform::DebugCapture debugLog;
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end + 2 - start));
        start = end + 2;
    }
    return lines;
}

TEST_P(Check4BitTest, MendsOrReports) {
    const Check4BitCase& c = GetParam();
    BYTE region[kRecordRegion1Bit];
    std::fill(std::begin(region), std::end(region), 0xFF);
    if (c.written) buildProtectionRecord(*c.written, 4, region);
    for (const auto& [offset, value] : c.damage) region[offset] = value;

    SectorInfo info = c.read;
    checkSectorInfo4Bit(kSector, &info, region);
    EXPECT_EQ(info, c.expected);
    const std::vector<std::string> lines = linesOf(debugLog.text());
    ASSERT_EQ(lines.size(), c.messages.size()) << debugLog.text();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind(c.messages[i], 0), 0u) << lines[i];
    }
}

const SectorInfo kLive = makeInfo(0x00001234, 0xFFFB);
const SectorInfo kProtected = makeInfo(0x00001234, 0xFFFD);
const SectorInfo kFree = makeInfo(0xFFFFFFFF, 0xFFFF);

SectorInfo withFlags(SectorInfo info, WORD flags) {
    info.wReserved2 = flags;
    return info;
}

SectorInfo withLogical(SectorInfo info, DWORD logical) {
    info.dwReserved1 = logical;
    return info;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Check4BitTest,
    ::testing::Values(
        Check4BitCase{"erased_page", std::nullopt, kFree, {}, kFree, {}},
        Check4BitCase{"free_sector_skipped", kLive, kFree, {}, kFree, {}},
        Check4BitCase{"consistent_live", kLive, kLive, {}, kLive, {}},
        Check4BitCase{"consistent_protected", kProtected, kProtected, {}, kProtected, {}},
        Check4BitCase{"signature_five_bits_wrong_is_no_record",
                      kLive,
                      withFlags(kLive, 0xFFFF),
                      {{0, 0x00}, {1, 0xAB}},
                      withFlags(kLive, 0xFFFF),
                      {}},
        Check4BitCase{"signature_four_bits_wrong_still_a_record",
                      kLive,
                      withFlags(kLive, 0xFFFF),
                      {{0, 0x00}},
                      kLive,
                      {}},
        Check4BitCase{"logical_bit_mended_by_p1",
                      kProtected,
                      withLogical(kProtected, 0x00001235),
                      {},
                      kProtected,
                      {"Sector 77 info 1bits corrected.\r\n"}},
        Check4BitCase{"bad_block_and_oem_mended_by_p1",
                      kProtected,
                      makeInfo(0x00001234, 0xFFFD, 0xEF, 0x7F),
                      {},
                      kProtected,
                      {"Sector 77 info 2bits corrected.\r\n"}},
        Check4BitCase{"signature_bit_corrected_by_p1",
                      kProtected,
                      kProtected,
                      {{1, 0xAB}},
                      kProtected,
                      {"Sector 77 info 1bits corrected.\r\n"}},
        Check4BitCase{"p1_uncorrectable",
                      kProtected,
                      withLogical(kProtected, 0x00F01234 ^ 0x00000003),
                      {},
                      withLogical(kProtected, 0x00F01234 ^ 0x00000003),
                      {"Sector 77:eccsp error,bRet 0, errbits ",
                       "Warnning::sector 77 info:bad FF, oem FF, log F01237, flag FFFD\r\n"}},
        // An unwritten P1 reads FF FF FF FF and is not decoded.
        Check4BitCase{"unwritten_p1_not_decoded",
                      withLogical(kLive, 2753),
                      withLogical(kLive, 2753),
                      {},
                      withLogical(kLive, 2753),
                      {}},
        Check4BitCase{"bit2_from_cleared_copy", kLive, withFlags(kLive, 0xFFFF), {}, kLive, {}},
        Check4BitCase{"bit0_from_cleared_copy",
                      withFlags(kLive, 0xFFF8),
                      withFlags(kLive, 0xFFF9),
                      {},
                      withFlags(kLive, 0xFFF8),
                      {}},
        Check4BitCase{
            "bit2_from_set_copy", kProtected, withFlags(kProtected, 0xFFF9), {}, kProtected, {}},
        Check4BitCase{
            "cleared_copy_with_stray_bits", kLive, kLive, {{8, 0x03}, {10, 0x80}}, kLive, {}},
        Check4BitCase{"p2_damaged",
                      kLive,
                      kLive,
                      {{16, 0x00}, {17, 0x00}, {18, 0x00}, {19, 0x00}},
                      kLive,
                      {"Sector 77:eccsp2 error,bRet 0, errbits "}},
        Check4BitCase{"p3_damaged",
                      withFlags(kLive, 0xFFF8),
                      withFlags(kLive, 0xFFF8),
                      {{20, 0x00}, {21, 0x00}, {22, 0x00}, {23, 0x00}},
                      withFlags(kLive, 0xFFF8),
                      {"Sector 77:eccsp3 error,bRet 0, errbits "}},
        // Bits 12 to 14 are 1 on the flash; one read as 0 must not look like a report.
        Check4BitCase{"bit14_flipped_on_flash", kLive, withFlags(kLive, 0xBFFB), {}, kLive, {}},
        Check4BitCase{"bit13_flipped_on_flash", kLive, withFlags(kLive, 0xDFFB), {}, kLive, {}},
        Check4BitCase{"bit12_flipped_on_flash",
                      kProtected,
                      withFlags(kProtected, 0xEFFD),
                      {},
                      kProtected,
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

class InfoParityTest : public Bch8Tables {
  protected:
    platform::DebugCapture debugLog;
};

// Why an unwritten P1 must not be decoded: for logical sector 2753 the message read against
// FF FF FF FF lies within four bits of a codeword, which "mends" the logical sector into
// 0x00400AC1 and the bad-block byte into 0x7F.
TEST_F(InfoParityTest, UnwrittenParityWouldMisleadTheDecoder) {
    BYTE message[12] = {0x55, 0xAA, 0x55, 0xAA, 0xC1, 0x0A, 0x00, 0x00, 0xFF, 0xFF, 0xFD, 0xFF};
    BYTE parity[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    int errors = 0;
    ASSERT_EQ(bch8Decode(message, 96, parity, &errors), 1);
    EXPECT_EQ(bytesOf(message + 4, 4), (std::vector<BYTE>{0xC1, 0x0A, 0x40, 0x00}));
    EXPECT_EQ(message[9], 0x7F);

    BYTE region[kRecordRegion1Bit];  // the record is built in a 44-byte buffer
    const SectorInfo written = withLogical(kLive, 2753);
    buildProtectionRecord(written, 4, region);
    SectorInfo info = written;
    checkSectorInfo4Bit(kSector, &info, region);
    EXPECT_EQ(info, written);
    EXPECT_EQ(debugLog.text(), "");
}

// A P1 correction is taken only when the corrected message still starts with the signature.
// The parity here belongs to a message whose signature is two bits off and whose logical sector
// differs in one bit, so the decoder "corrects" three bits into that message.
TEST_F(InfoParityTest, CorrectionThatLosesTheSignatureIsRefused) {
    const SectorInfo stored = kProtected;
    BYTE foreign[12] = {0x57, 0xAA, 0x54, 0xAA, 0x34, 0x12, 0x01, 0x00, 0xFF, 0xFF, 0xFD, 0xFF};
    BYTE region[kRecordRegion1Bit];  // the record is built in a 44-byte buffer
    buildProtectionRecord(stored, 4, region);
    bch8Encode(foreign, 96, region + 12);

    SectorInfo info = stored;
    checkSectorInfo4Bit(kSector, &info, region);
    EXPECT_EQ(info, stored);
    EXPECT_TRUE(
        debugLog.contains("Sector 77:eccsp error,bRet 1, errbits 3, signature 57AA54AA!\r\n"))
        << debugLog.text();
    EXPECT_TRUE(
        debugLog.contains("Warnning::sector 77 info:bad FF, oem FF, log 1234, flag FFFD\r\n"))
        << debugLog.text();
}

}  // namespace
