// Protection records as built for writing, byte by byte, in both ECC modes.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fmd/controller/spare_record.h"
#include "sector_info_support.h"

namespace {

// One row of the 1-bit table: the sector info to build from and the 28 bytes it must give. Those
// are two equal 8-byte copies (bad-block byte, logical sector in little endian, OEM byte, 16-bit
// word in little endian), then 55 AA 55 AA, then bit 0 and bit 2 of that word, each spread over
// four bytes as FF for 1 and 00 for 0.
struct Record1BitCase {
    const char* name;
    SectorInfo info;
    std::array<BYTE, 28> expected;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside the
// struct; without it a failing row would be printed as raw bytes.
void PrintTo(const Record1BitCase& c, std::ostream* out) { *out << c.name; }

class Record1BitTest : public ::testing::TestWithParam<Record1BitCase> {};

TEST_P(Record1BitTest, BuildsCopiesSignatureAndBitCopies) {
    BYTE record[kRecordRegion1Bit];
    buildProtectionRecord(GetParam().info, 1, record);
    EXPECT_EQ(bytesOf(record, 28), bytesOf(GetParam().expected.data(), 28));
    // The array starts uninitialised, so these 16 bytes read FF reliably only if the builder also
    // fills the region past the record.
    EXPECT_EQ(bytesOf(record + 28, 16), std::vector<BYTE>(16, 0xFF)) << "beyond the record";
}

// In 0xFFFB bit 0 is 1 and bit 2 is 0, so "live" ends in four FF and four 00; 0x7FFE is the
// reverse and ends in four 00 and four FF. The last row also sets both single bytes, which shows
// 0x00 landing at offset 0 and 0xFE at offset 5 of each copy.
INSTANTIATE_TEST_SUITE_P(
    Records, Record1BitTest,
    ::testing::Values(Record1BitCase{"live",
                                     makeInfo(0x00012345, 0xFFFB),
                                     {0xFF, 0x45, 0x23, 0x01, 0x00, 0xFF, 0xFB, 0xFF, 0xFF, 0x45,
                                      0x23, 0x01, 0x00, 0xFF, 0xFB, 0xFF, 0x55, 0xAA, 0x55, 0xAA,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
                      Record1BitCase{"dirty",
                                     makeInfo(0x00000007, 0xFFF8),
                                     {0xFF, 0x07, 0x00, 0x00, 0x00, 0xFF, 0xF8, 0xFF, 0xFF, 0x07,
                                      0x00, 0x00, 0x00, 0xFF, 0xF8, 0xFF, 0x55, 0xAA, 0x55, 0xAA,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
                      Record1BitCase{"free",
                                     makeInfo(0xFFFFFFFF, 0xFFFF),
                                     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0xAA, 0x55, 0xAA,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                      Record1BitCase{"bad_reserved_block",
                                     makeInfo(0xA1B2C3D4, 0x7FFE, 0xFE, 0x00),
                                     {0x00, 0xD4, 0xC3, 0xB2, 0xA1, 0xFE, 0xFE, 0x7F, 0x00, 0xD4,
                                      0xC3, 0xB2, 0xA1, 0xFE, 0xFE, 0x7F, 0x55, 0xAA, 0x55, 0xAA,
                                      0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

// Parity words of the 4-bit record. P2 and P3 protect 55 AA 55 AA 00 00 00 00, whose bch8 parity
// is C2 A7 2A C5.
constexpr std::array<BYTE, 4> kClearedCopyParity{0xC2, 0xA7, 0x2A, 0xC5};
// A parity that the state does not call for is expected as FF, not as the parity of some message.
constexpr std::array<BYTE, 4> kUnwritten{0xFF, 0xFF, 0xFF, 0xFF};

struct Record4BitCase {
    const char* name;
    SectorInfo info;
    BYTE bit0Copy;
    BYTE bit2Copy;
    bool infoParity;
    // Kept in record order: the parity of the bit 2 copies comes before that of the bit 0 copies,
    // although the copies themselves lie the other way round.
    std::array<BYTE, 4> bit2Parity;
    std::array<BYTE, 4> bit0Parity;
};

void PrintTo(const Record4BitCase& c, std::ostream* out) { *out << c.name; }

// Bch8Tables already brings the GoogleTest base class, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class Record4BitTest : public Bch8Tables, public ::testing::WithParamInterface<Record4BitCase> {};

// P1 is the parity of signature, logical sector (LE), OEM byte, bad-block byte, FD, FF.
std::array<BYTE, 4> infoParityOf(const SectorInfo& info) {
    const DWORD l = info.dwReserved1;
    // The last two bytes are constant and do not come from the info: read_only_fffb carries
    // 0xFFFB, yet its P1 is still computed over FD FF. Sector 0x00012345 gives 45 23 01 00 in
    // bytes 4 to 7.
    BYTE message[12] = {0x55,
                        0xAA,
                        0x55,
                        0xAA,
                        static_cast<BYTE>(l),
                        static_cast<BYTE>(l >> 8),
                        static_cast<BYTE>(l >> 16),
                        static_cast<BYTE>(l >> 24),
                        info.bOEMReserved,
                        info.bBadBlock,
                        0xFD,
                        0xFF};
    std::array<BYTE, 4> parity{};
    // The length is in bits: 12 bytes are 96.
    bch8Encode(message, 96, parity.data());
    return parity;
}

TEST_P(Record4BitTest, WritesEachPartForItsState) {
    const Record4BitCase& c = GetParam();
    // Both modes use the same region size: 24 record bytes and 20 of fill make 44 here, as 28 and
    // 16 do in the 1-bit test.
    BYTE record[kRecordRegion1Bit];
    buildProtectionRecord(c.info, 4, record);
    std::vector<BYTE> expected = {0x55, 0xAA, 0x55, 0xAA};
    expected.insert(expected.end(), 4, c.bit0Copy);
    expected.insert(expected.end(), 4, c.bit2Copy);
    const std::array<BYTE, 4> p1 = c.infoParity ? infoParityOf(c.info) : kUnwritten;
    expected.insert(expected.end(), p1.begin(), p1.end());
    expected.insert(expected.end(), c.bit2Parity.begin(), c.bit2Parity.end());
    expected.insert(expected.end(), c.bit0Parity.begin(), c.bit0Parity.end());
    EXPECT_EQ(bytesOf(record, 24), expected);
    EXPECT_EQ(bytesOf(record + 24, 20), std::vector<BYTE>(20, 0xFF)) << "beyond the record";
}

// 0xFFFC has bit 0 clear and bit 2 set, so dirty_protected expects 00 in the bit 0 copies, FF in
// the bit 2 copies and P3 as the one parity written. The two rows with 0xFFFB and sector 0x22
// differ only in the OEM byte, and only the one with 0xFD expects P1.
INSTANTIATE_TEST_SUITE_P(
    Records, Record4BitTest,
    ::testing::Values(Record4BitCase{"info_protected", makeInfo(0x00012345, 0xFFFD), 0xFF, 0xFF,
                                     true, kUnwritten, kUnwritten},
                      Record4BitCase{"live", makeInfo(0x00012345, 0xFFFB), 0xFF, 0x00, false,
                                     kClearedCopyParity, kUnwritten},
                      Record4BitCase{"dirty_live", makeInfo(0x00012345, 0xFFF8), 0x00, 0x00, false,
                                     kClearedCopyParity, kClearedCopyParity},
                      Record4BitCase{"dirty_protected", makeInfo(0x00000011, 0xFFFC), 0x00, 0xFF,
                                     false, kUnwritten, kClearedCopyParity},
                      Record4BitCase{"read_only_fffb", makeInfo(0x00000022, 0xFFFB, 0xFD, 0xFF),
                                     0xFF, 0x00, true, kClearedCopyParity, kUnwritten},
                      Record4BitCase{"normal_fffb_has_no_p1", makeInfo(0x00000022, 0xFFFB), 0xFF,
                                     0x00, false, kClearedCopyParity, kUnwritten},
                      Record4BitCase{"read_only_fffd", makeInfo(0x00000033, 0xFFFD, 0xFD, 0xFF),
                                     0xFF, 0xFF, true, kUnwritten, kUnwritten},
                      Record4BitCase{"free", makeInfo(0xFFFFFFFF, 0xFFFF), 0xFF, 0xFF, false,
                                     kUnwritten, kUnwritten}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
